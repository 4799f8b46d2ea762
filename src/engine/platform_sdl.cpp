// The desktop backend of engine/platform: SDL2 for the window, events, clipboard, audio output
// and the per-user folder; a GLES 3.0 context through SDL (EGL) for the canvas. Implements:
//   - window with size changes, focus, minimise/restore as pause/resume, close as quit request
//   - mouse, touch, wheel, keys (with repeat) and UTF-8 text input
//   - the frame loop with the engine scheduler, fixed-step frames when headless
//   - screenshots of the drawn frame (read back from the canvas's framebuffer)
//   - SDL audio output pulling from the mixer (dummy driver when headless)
// Headless runs use SDL's "offscreen" video driver: an EGL context on Mesa's software renderer,
// no window system at all.
#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/audio.h"
#include "engine/canvas_gl.h"
#include "engine/engine.h"
#include "engine/frame_shots.h"
#include "engine/platform.h"

namespace engine {

namespace {

// The three ranges map by offset: SDLK_c is 2 past SDLK_a and becomes Key::A + 2. This needs the
// letters, digits and F1 to F12 to stay consecutive in Key. Keycodes follow the keyboard layout,
// unlike the physical codes the web backend reads.
Key key_from_sdl(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::NUM_0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_SPACE: return Key::SPACE;
        case SDLK_RETURN: case SDLK_KP_ENTER: return Key::ENTER;
        // SDLK_AC_BACK is the system back key, so going back acts as Escape.
        case SDLK_ESCAPE: case SDLK_AC_BACK: return Key::ESCAPE;
        case SDLK_TAB: return Key::TAB;
        case SDLK_BACKSPACE: return Key::BACKSPACE;
        case SDLK_DELETE: return Key::DELETE;
        case SDLK_LEFT: return Key::LEFT;
        case SDLK_RIGHT: return Key::RIGHT;
        case SDLK_UP: return Key::UP;
        case SDLK_DOWN: return Key::DOWN;
        case SDLK_HOME: return Key::HOME;
        case SDLK_END: return Key::END;
        case SDLK_PAGEUP: return Key::PAGE_UP;
        case SDLK_PAGEDOWN: return Key::PAGE_DOWN;
        default: return Key::UNKNOWN;
    }
}

// Each KMOD mask covers the left and right key of its kind, so either one sets the flag. Lock keys
// such as Caps Lock are dropped.
uint16_t mods_from_sdl(Uint16 m) {
    uint16_t out = MOD_NONE;
    if (m & KMOD_SHIFT) out |= MOD_SHIFT;
    if (m & KMOD_CTRL) out |= MOD_CTRL;
    if (m & KMOD_ALT) out |= MOD_ALT;
    if (m & KMOD_GUI) out |= MOD_SUPER;
    return out;
}

// open() must succeed before run(), since the canvas and the window exist only after it. run()
// then loops: _pump() turns SDL events into App callbacks through _event(), and _frame() draws.
// The destructor tears down whatever open() managed to create, so a failed open() needs no
// clean-up of its own.
class SdlPlatform final : public Platform {
public:
    SdlPlatform(App& app, const AppOptions& options) : _app(app), _opt(options) {}
    ~SdlPlatform() override { _shutdown(); }

    bool open();
    int run();

    Vec2 logical_size() const override { return _logical; }
    float pixel_ratio() const override { return _ratio; }
    void set_window_size(int w, int h) override {
        if (_window) SDL_SetWindowSize(_window, w, h);
        // Re-reads the cached sizes at once rather than waiting for the size event.
        _refresh_size();
    }
    Vec2 window_position_desktop() const override {
        int x = 0, y = 0;
        if (_window) SDL_GetWindowPosition(_window, &x, &y);
        return {static_cast<float>(x), static_cast<float>(y)};
    }
    void set_window_position_desktop(int x, int y) override {
        if (_window) SDL_SetWindowPosition(_window, x, y);
    }
    // Only clears the flag that run() tests. Called from frame(), it lets the current frame
    // finish; called from an input callback, it stops the loop before the next frame is drawn.
    void quit(int exit_code) override {
        _running = false;
        _exit_code = exit_code;
    }
    uint64_t frame_count() const override { return _frames; }
    bool focused() const override { return _focused; }
    bool headless() const override { return _headless; }
    Canvas& canvas() override { return *_canvas; }
    // Only queues the request; _frame() writes it once the canvas has been submitted.
    void save_frame_png(const std::string& path, std::function<void(bool)> done) override {
        _shots.add(path, std::move(done));
    }
    void start_text_input() override { SDL_StartTextInput(); }
    void stop_text_input() override { SDL_StopTextInput(); }
    std::string clipboard_text() override {
        if (_headless) return _fake_clipboard;  // the offscreen driver has no clipboard
        char* s = SDL_GetClipboardText();
        std::string out = s ? s : "";
        // SDL allocates the returned string, so it is copied first and then released with SDL's
        // own free.
        SDL_free(s);
        return out;
    }
    void set_clipboard_text(const std::string& text) override {
        if (_headless) _fake_clipboard = text;
        else SDL_SetClipboardText(text.c_str());
    }
    AudioMixer& audio() override { return _mixer; }
    std::string data_dir() override;

private:
    void _refresh_size();
    void _pump();
    void _event(const SDL_Event& e);
    void _frame(double dt);
    void _shutdown();
    static void _audio_callback(void* self, Uint8* stream, int len);

    // Held by reference: the app must outlive the platform, while the options below are copied.
    App& _app;
    AppOptions _opt;
    bool _headless = false;
    SDL_Window* _window = nullptr;
    SDL_GLContext _gl = nullptr;
    SDL_AudioDeviceID _audio_dev = 0;
    std::unique_ptr<RenderDevice> _device;
    // Built on *_device, so it has to be released before the device.
    std::unique_ptr<Canvas> _canvas;
    // Used from two sides: the app through audio(), and SDL's audio thread through
    // _audio_callback().
    AudioMixer _mixer;
    // Window size in logical units, cached by _refresh_size() along with the pixel size and ratio
    // below.
    Vec2 _logical;
    int _px_w = 0, _px_h = 0;
    float _ratio = 1;
    bool _running = true, _focused = true, _paused = false;
    int _exit_code = 0;
    // Frames finished so far; it still reads 0 while the first App::frame() runs.
    uint64_t _frames = 0;
    std::string _data_dir, _fake_clipboard;
    FrameShots _shots;
};

// Returns false, with the reason logged, when SDL, the window or the GL context fails. Missing
// audio is not a failure.
bool SdlPlatform::open() {
    const auto env = env_var("VANTU_HEADLESS");
    // The variable counts as set unless it is empty or exactly "0", so "1" and "yes" both switch
    // headless on.
    _headless = _opt.headless || (env && !env->empty() && *env != "0");
    if (_headless) {
        // The drivers are picked when SDL's subsystems start, so these hints must come before
        // SDL_Init().
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    }
    // Touches arrive as touches, and the mouse as the mouse: no synthesised duplicates.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        log_error(std::string("platform: SDL cannot start: ") + SDL_GetError());
        return false;
    }
    // SDL applies these attributes while creating the window and context, so they have to be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);  // the canvas draws into its own framebuffer
    // High-DPI lets the drawable have more pixels than the window has units; _refresh_size() turns
    // the difference into _ratio.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (_opt.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (_headless) flags |= SDL_WINDOW_HIDDEN;
    _window = SDL_CreateWindow(_opt.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               _opt.width, _opt.height, flags);
    if (!_window) {
        log_error(std::string("platform: no window: ") + SDL_GetError());
        return false;
    }
    _gl = SDL_GL_CreateContext(_window);
    if (!_gl) {
        log_error(std::string("platform: no GLES 3 context: ") + SDL_GetError());
        return false;
    }
    SDL_GL_MakeCurrent(_window, _gl);
    // With an interval of 1 the buffer swap waits for the display and so paces run(). Headless
    // frames follow each other without waiting.
    SDL_GL_SetSwapInterval(_headless ? 0 : 1);
    // Needs the context made current above, and the canvas in turn needs the device.
    _device = make_gl_device();
    _canvas = std::make_unique<Canvas>(*_device);
    _refresh_size();

    if (_opt.audio && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{}, have{};
        want.freq = AUDIO_RATE;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &SdlPlatform::_audio_callback;
        want.userdata = this;
        // The final 0 allows no changes to the format, so SDL converts where the hardware differs
        // and the callback still gets stereo floats.
        _audio_dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!_audio_dev) {
            // No sound card: play into the dummy driver, so voices still run their course and
            // whoever waits for a sound to end is not kept waiting.
            log_error(std::string("platform: no audio output (") + SDL_GetError() + "); playing silently");
            SDL_AudioQuit();
            if (SDL_AudioInit("dummy") == 0) _audio_dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        }
        // SDL opens devices paused; the callback starts running only from here, before
        // App::start() is called.
        if (_audio_dev) SDL_PauseAudioDevice(_audio_dev, 0);
    }
    return true;
}

// Runs on SDL's audio thread. len is in bytes, and a stereo float frame takes 8 of them: a block
// of 8192 bytes asks the mixer for 1024 frames.
void SdlPlatform::_audio_callback(void* self, Uint8* stream, int len) {
    auto* p = static_cast<SdlPlatform*>(self);
    p->_mixer.mix(reinterpret_cast<float*>(stream), static_cast<size_t>(len) / (2 * sizeof(float)));
}

void SdlPlatform::_refresh_size() {
    int w = 0, h = 0;
    SDL_GetWindowSize(_window, &w, &h);
    SDL_GL_GetDrawableSize(_window, &_px_w, &_px_h);
    // Without a usable drawable size, one pixel per logical unit is assumed.
    if (_px_w <= 0 || _px_h <= 0) _px_w = w, _px_h = h;
    // For example, a 480-unit window with a 960-pixel drawable gives 2. A zero width gives 1
    // instead of a division by zero.
    _ratio = w > 0 ? static_cast<float>(_px_w) / static_cast<float>(w) : 1.0f;
    _logical = {static_cast<float>(w), static_cast<float>(h)};
}

// Works the folder out on the first call and returns the stored path afterwards, so later changes
// to the environment variable have no effect.
std::string SdlPlatform::data_dir() {
    if (!_data_dir.empty()) return _data_dir;
    // Tests and tools point the folder elsewhere instead of touching the player's own.
    if (auto over = env_var("VANTU_DATA_DIR"); over && !over->empty()) {
        _data_dir = *over;
        // Keeps the promised trailing slash: "/tmp/t" becomes "/tmp/t/". The emptiness check above
        // makes back() valid.
        if (_data_dir.back() != '/') _data_dir += '/';
        std::error_code ec;
        // The error_code overload does not throw when the folder cannot be created; the path is
        // returned either way.
        std::filesystem::create_directories(_data_dir, ec);
        return _data_dir;
    }
    char* p = SDL_GetPrefPath(_opt.org.c_str(), _opt.app.c_str());
    // SDL creates its folder and ends the path with a separator. When it has none to offer, the
    // working directory is used.
    _data_dir = p ? p : "./";
    SDL_free(p);
    return _data_dir;
}

void SdlPlatform::_event(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            // The app may refuse; then the flag stays set and the loop goes on.
            if (_app.quit_requested(*this)) _running = false;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED: {
                    const Vec2 before = _logical;
                    _refresh_size();
                    // A change in pixel density alone updates _px_w, _px_h and _ratio but does not
                    // call resized(), which reports logical size only.
                    if (!(before == _logical)) _app.resized(*this, _logical);
                    break;
                }
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    _focused = true;
                    _app.focus_changed(*this, true);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    _focused = false;
                    _app.focus_changed(*this, false);
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    // Minimising and the background events further down share _paused, so the app
                    // gets paused() and resumed() strictly in turn even when both kinds arrive.
                    if (!_paused) _paused = true, _app.paused(*this);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                    if (_paused) _paused = false, _app.resumed(*this);
                    break;
                default: break;
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            if (!_paused) _paused = true, _app.paused(*this);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            if (_paused) _paused = false, _app.resumed(*this);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Skips mouse events that SDL made from a touch; the finger cases below already
            // deliver that touch.
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            PointerEvent p;
            p.action = e.type == SDL_MOUSEBUTTONDOWN ? PointerAction::PRESS : PointerAction::RELEASE;
            p.x = static_cast<float>(e.button.x);
            p.y = static_cast<float>(e.button.y);
            // SDL counts buttons from 1 (left), the same numbering the web backend reaches by
            // adding 1.
            p.button = e.button.button;
            p.buttons_down = e.type == SDL_MOUSEBUTTONDOWN;
            _app.input(*this, p);
            break;
        }
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            PointerEvent p;
            p.x = static_cast<float>(e.motion.x);
            p.y = static_cast<float>(e.motion.y);
            p.buttons_down = e.motion.state != 0;
            _app.input(*this, p);
            break;
        }
        case SDL_MOUSEWHEEL: {
            WheelEvent w;
            w.dx = e.wheel.preciseX;
            w.dy = e.wheel.preciseY;
            // A flipped wheel reports reversed signs ("natural" scrolling), so both axes are
            // turned back.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) w.dx = -w.dx, w.dy = -w.dy;
            int mx = 0, my = 0;
            // The position comes from the mouse's current state, in window coordinates.
            SDL_GetMouseState(&mx, &my);
            w.x = static_cast<float>(mx);
            w.y = static_cast<float>(my);
            _app.input(*this, w);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            PointerEvent p;
            p.action = e.type == SDL_FINGERDOWN ? PointerAction::PRESS
                     : e.type == SDL_FINGERUP   ? PointerAction::RELEASE
                                                : PointerAction::MOTION;
            // With a window 480 units wide, a finger at 0.25 lands at x = 120.
            p.x = e.tfinger.x * _logical.x;  // fingers come in 0..1 of the window
            p.y = e.tfinger.y * _logical.y;
            // Shifts finger 0 to id 1, as the web backend does, where 0 is the mouse.
            p.id = static_cast<int>(e.tfinger.fingerId) + 1;
            p.button = e.type == SDL_FINGERMOTION ? 0 : 1;  // a touch is the primary button
            p.is_mouse = false;
            p.buttons_down = e.type != SDL_FINGERUP;
            _app.input(*this, p);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            KeyEvent k;
            // Keys without a mapping are still delivered, as Key::UNKNOWN. Typed characters come
            // separately, through SDL_TEXTINPUT.
            k.key = key_from_sdl(e.key.keysym.sym);
            k.down = e.type == SDL_KEYDOWN;
            k.repeat = e.key.repeat != 0;
            k.mods = mods_from_sdl(e.key.keysym.mod);
            _app.input(*this, k);
            break;
        }
        case SDL_TEXTINPUT:
            _app.input(*this, TextEvent{e.text.text});
            break;
        default: break;
    }
}

void SdlPlatform::_pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) _event(e);
}

// Scheduled work runs first, so the app draws with its results. The canvas must be ended before
// _shots reads the frame back, and that happens before the frame is presented. Headless runs skip
// presenting, since there is nothing to show it on.
void SdlPlatform::_frame(double dt) {
    scheduler().frame(now_ms());
    _canvas->begin_frame(_px_w, _px_h, _ratio, _opt.clear);
    _app.frame(*this, *_canvas, dt);
    _canvas->end_frame();
    ++_frames;
    _shots.write(*_device);
    if (!_headless) {
        _device->present(_px_w, _px_h);
        SDL_GL_SwapWindow(_window);
    }
}

// If start() already calls quit(), the loop body never runs, but stop() is still called and the
// exit code returned.
int SdlPlatform::run() {
    _app.start(*this);
    double last = now_ms();
    while (_running) {
        _pump();
        // An event may have ended the run; no further frame is drawn then.
        if (!_running) break;
        const double now = now_ms();
        // now_ms() counts milliseconds and dt is in seconds: 16 ms gives 0.016. A fixed_dt above 0
        // replaces the measured time.
        double dt = _opt.fixed_dt > 0 ? _opt.fixed_dt : (now - last) / 1000.0;
        // Updated even while paused, so the first frame after a restore sees roughly one 50 ms
        // wait and not the whole time spent minimised.
        last = now;
        if (_paused && !_headless) {
            SDL_Delay(50);  // minimised: no frames, little CPU
            continue;
        }
        _frame(dt);
        // With max_frames = 3, the third frame brings _frames to 3 and the loop ends; 0 sets no
        // limit.
        if (_opt.max_frames && _frames >= _opt.max_frames) _running = false;
    }
    _app.stop(*this);
    return _exit_code;
}

// The order matters. Closing the audio device first ends the callbacks into _mixer; the canvas and
// device release their GL objects while the context still exists; the context goes before its
// window, and SDL itself last. The checks and resets let it run after a partly finished open().
void SdlPlatform::_shutdown() {
    if (_audio_dev) SDL_CloseAudioDevice(_audio_dev);
    _audio_dev = 0;
    _canvas.reset();
    _device.reset();
    if (_gl) SDL_GL_DeleteContext(_gl);
    _gl = nullptr;
    if (_window) SDL_DestroyWindow(_window);
    _window = nullptr;
    SDL_Quit();
}

}  // namespace

// The platform lives on this stack frame, so its destructor shuts everything down on both paths,
// after App::stop() has returned in a normal run.
int run_app(App& app, const AppOptions& options) {
    SdlPlatform platform(app, options);
    if (!platform.open()) return 1;
    return platform.run();
}

}  // namespace engine
