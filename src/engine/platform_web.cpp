// The web backend of engine/platform: emscripten's html5 events, a WebGL 2 context on the page's
// <canvas id="canvas">, Web Audio output and browser storage. Implements:
//   - the frame loop on requestAnimationFrame (emscripten_set_main_loop), driving the scheduler;
//     a hidden tab gets no animation frames, so a page timer drives the scheduler alone while
//     frames stay away (network replies and the race's polls go on in a background tab)
//   - canvas size from its CSS size x devicePixelRatio, resize, focus and page-visibility notices
//     (a hidden tab is "paused")
//   - mouse, touch, wheel and keys; printable keys also arrive as UTF-8 text, or, between
//     start_text_input() and stop_text_input(), text comes from a hidden textarea (accents,
//     compositions, phone keyboards); Ctrl+V waits for the browser's paste event so the
//     clipboard holds the pasted text when the key arrives
//   - audio: the mixer at 44.1 kHz played by an AudioWorklet from a ring kept ~93 ms ahead
//     (a SharedArrayBuffer on a cross-origin isolated page, messages elsewhere), or by a
//     ScriptProcessor where there is no AudioWorklet, made after the first frame; browsers
//     start it suspended, so the first press or key resumes it
//   - another tab's change of the settings (the storage event) told to the app at once
//   - vibration (navigator.vibrate) and the top safe-area inset (CSS env(safe-area-inset-top))
//   - the page's origin and query; window.vantu_frames and window.vantu_draw_calls for tests,
//     and vantu_read_pixel(x, y) to read the last frame
// run_app() never returns here: the page keeps running it (the app object must live on, which
// it does because main's frame is never unwound).
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstring>
#include <map>
#include <optional>

#include "engine/audio.h"
#include "engine/canvas_gl.h"
#include "engine/engine.h"
#include "engine/frame_shots.h"
#include "engine/gl_headers.h"
#include "engine/platform.h"

namespace engine {
namespace {

constexpr const char* CANVAS = "#canvas";
// Without frames for this long, the page's timer drives the scheduler.
constexpr double BACKGROUND_TICK_MS = 250;

Key key_from_code(const char* code) {
    // Layout-independent physical codes ("KeyA", "Digit1", "ArrowLeft"...).
    if (std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' && !code[4]) {
        return static_cast<Key>(static_cast<int>(Key::A) + (code[3] - 'A'));
    }
    if (std::strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9' && !code[6]) {
        return static_cast<Key>(static_cast<int>(Key::NUM_0) + (code[5] - '0'));
    }
    if (code[0] == 'F' && code[1] >= '1' && code[1] <= '9') {
        const int n = std::atoi(code + 1);
        if (n >= 1 && n <= 12) return static_cast<Key>(static_cast<int>(Key::F1) + n - 1);
    }
    static const struct {
        const char* code;
        Key key;
    } NAMED[] = {
        {"Space", Key::SPACE}, {"Enter", Key::ENTER}, {"NumpadEnter", Key::ENTER}, {"Escape", Key::ESCAPE},
        {"Tab", Key::TAB}, {"Backspace", Key::BACKSPACE}, {"Delete", Key::DELETE}, {"ArrowLeft", Key::LEFT},
        {"ArrowRight", Key::RIGHT}, {"ArrowUp", Key::UP}, {"ArrowDown", Key::DOWN}, {"Home", Key::HOME},
        {"End", Key::END}, {"PageUp", Key::PAGE_UP}, {"PageDown", Key::PAGE_DOWN},
    };
    for (const auto& n : NAMED) {
        if (std::strcmp(code, n.code) == 0) return n.key;
    }
    return Key::UNKNOWN;
}

EM_JS(void, web_publish_stats, (double frames, double draw_calls), {
    window.vantu_frames = frames;
    window.vantu_draw_calls = draw_calls;
});

EM_JS(int, web_origin_length, (), { return lengthBytesUTF8(location.origin) + 1; });
EM_JS(void, web_origin_copy, (char* out, int n), { stringToUTF8(location.origin, out, n); });
EM_JS(int, web_query_length, (), { return lengthBytesUTF8(location.search) + 1; });
EM_JS(void, web_query_copy, (char* out, int n), { stringToUTF8(location.search, out, n); });

// Pasting: the browser hands clipboard text only to a paste event, which comes after the
// Ctrl+V key. The key is held back until then, so an entry field asking the clipboard finds
// the pasted text.
EM_JS(void, web_listen_paste, (void* platform), {
    document.addEventListener("paste", (e) => {
        const t = (e.clipboardData || window.clipboardData).getData("text") || "";
        const n = lengthBytesUTF8(t) + 1;
        const buf = _malloc(n);
        stringToUTF8(t, buf, n);
        Module._vantu_paste(platform, buf);
        _free(buf);
        e.preventDefault();
    });
});

// Text entry: a hidden textarea that takes the focus while an entry field is active, so the
// browser's own text input (accents, compositions, phone keyboards) reaches the game as text.
EM_JS(void, web_text_area_create, (void* platform), {
    const ta = document.createElement("textarea");
    ta.setAttribute("autocomplete", "off");
    ta.setAttribute("autocapitalize", "off");
    ta.setAttribute("spellcheck", "false");
    ta.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;opacity:0;border:0;padding:0;pointer-events:none;";
    document.body.appendChild(ta);
    const send = (t) => {
        if (!t) return;
        const n = lengthBytesUTF8(t) + 1;
        const buf = _malloc(n);
        stringToUTF8(t, buf, n);
        Module._vantu_text(platform, buf);
        _free(buf);
    };
    ta.setAttribute("enterkeyhint", "go");
    ta.addEventListener("input", (e) => {
        if (e.isComposing) return;
        if (e.inputType === "insertText" || e.inputType === "insertReplacementText") send(e.data || "");
        // A phone keyboard's Go/Done key often comes as a line break, without an Enter key.
        if (e.inputType === "insertLineBreak") Module._vantu_enter(platform);
        ta.value = "";
    });
    ta.addEventListener("compositionend", (e) => { send(e.data || ""); ta.value = ""; });
    window.vantu_text_area = ta;
});
EM_JS(void, web_text_area_focus, (int on), {
    const ta = window.vantu_text_area;
    if (!ta) return;
    if (on) ta.focus({preventScroll: true}); else ta.blur();
});
// Focuses the text area over a field the player just tapped (CSS pixels of the canvas), inside
// the tap's own event: a phone opens its keyboard for it, and scrolls the field into view.
EM_JS(void, web_text_area_focus_at, (double x, double y, double w, double h), {
    const ta = window.vantu_text_area;
    if (!ta) return;
    const box = document.getElementById("canvas").getBoundingClientRect();
    ta.style.left = (box.left + x) + "px";
    ta.style.top = (box.top + y) + "px";
    ta.style.width = Math.max(1, w) + "px";
    ta.style.height = Math.max(1, h) + "px";
    ta.focus();
    ta.scrollIntoView({block: "nearest"});
});

// Browsers stop animation frames in a hidden tab but keep its timers (throttled to about one
// a second) and its network callbacks. Both wake the scheduler here while frames stay away.
EM_JS(void, web_background_ticks, (int every_ms), {
    const tick = () => { if (Module._vantu_background_tick) Module._vantu_background_tick(); };
    setInterval(tick, every_ms);
    Module.vantuBackgroundTick = tick;
});

// Another tab of the page wrote the settings (browser storage, entries "vantu:..."): the
// browser tells the other tabs at once.
EM_JS(void, web_listen_storage, (), {
    window.addEventListener("storage", (e) => {
        if (e.key === null || e.key.startsWith("vantu:")) Module._vantu_saved_elsewhere();
    });
});

// A phone: a coarse pointer (a finger) with touch points, or the browser's mobile hint (UA-CH).
EM_JS(int, web_is_phone, (), {
    const hint = navigator.userAgentData && navigator.userAgentData.mobile === true;
    const finger = window.matchMedia && matchMedia("(pointer: coarse)").matches && navigator.maxTouchPoints > 0;
    return hint || finger ? 1 : 0;
});

EM_JS(int, web_online, (), { return navigator.onLine === false ? 0 : 1; });

EM_JS(void, web_vibrate, (int ms), {
    if (navigator.vibrate) navigator.vibrate(ms);
});

// The top safe-area inset (a phone's notch) in CSS pixels, read through a probe element.
EM_JS(double, web_safe_area_top, (), {
    let probe = window.vantu_safe_probe;
    if (!probe) {
        probe = document.createElement("div");
        probe.style.cssText = "position:fixed;top:0;left:0;width:0;height:0;visibility:hidden;padding-top:env(safe-area-inset-top, 0px);";
        document.body.appendChild(probe);
        window.vantu_safe_probe = probe;
    }
    return parseFloat(getComputedStyle(probe).paddingTop) || 0;
});

// Hands a text to the player: the Web Share API's sheet (a phone's) where asked and present,
// else the async clipboard (secure pages only), else the old copy command on a selected field,
// which also works on plain-http pages inside a tap. Each way reports how it went by the
// request's id: 0 copied, 1 shared, 2 the player closed the sheet, 3 nothing took it. Then
// the text is left on the page in a selected field, for the player to copy by hand.
EM_JS(void, web_offer_text, (const char* text, int share, int id), {
    const s = UTF8ToString(text);
    const done = (how) => Module._vantu_offer_done(id, how);
    const byCommand = () => {
        const had = document.activeElement;
        const field = document.createElement("textarea");
        field.value = s;
        field.setAttribute("readonly", "");
        field.style.cssText = "position:fixed;left:0;top:0;opacity:0;";
        document.body.appendChild(field);
        field.select();
        let ok = false;
        try { ok = document.execCommand("copy"); } catch (e) { ok = false; }
        field.remove();
        if (had && had.focus) had.focus({preventScroll: true});
        return ok;
    };
    const byHand = () => {
        let field = document.getElementById("vantu-copy");
        if (!field) {
            field = document.createElement("input");
            field.id = "vantu-copy";
            field.readOnly = true;
            field.style.cssText = "position:fixed;left:8px;right:8px;bottom:calc(8px + env(safe-area-inset-bottom, 0px));" +
                "font:16px sans-serif;padding:10px;border-radius:10px;border:2px solid #FFC83D;z-index:10;";
            document.body.appendChild(field);
            document.getElementById("canvas").addEventListener("pointerdown", () => { field.style.display = "none"; });
        }
        field.value = s;
        field.style.display = "block";
        field.focus({preventScroll: true});
        field.select();
    };
    const copy = () => {
        if (byCommand()) return done(0);
        byHand();
        done(3);
    };
    const clipboard = () => {
        if (window.isSecureContext && navigator.clipboard && navigator.clipboard.writeText) {
            navigator.clipboard.writeText(s).then(() => done(0), copy);
        } else {
            copy();
        }
    };
    if (share && navigator.share) {
        navigator.share({url: s}).then(() => done(1), (e) => (e && e.name === "AbortError" ? done(2) : clipboard()));
    } else {
        clipboard();
    }
});

EM_JS(void, web_clipboard_write, (const char* text), {
    const s = UTF8ToString(text);
    if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(s).catch(() => {});
});

// Web Audio output. The mixer is wasm on the page's main thread (this build has no threads), so
// whatever plays the sound must be fed from there. Where the browser has AudioWorklet, an
// AudioWorkletNode on the audio thread plays from a ring of mixed frames that the main thread
// keeps ahead of it (4096 frames, ~93 ms): topped up on every frame and on every tick the
// worklet posts (each 512 frames played, so the sound goes on in a tab whose frames stop), so a
// main thread stalled by a long frame of up to ~90 ms is not heard. The ring is a SharedArrayBuffer
// that both sides read and write with atomics where the page is cross-origin isolated (the race
// server sends COOP/COEP for it): nothing is allocated or copied per block on the audio thread.
// Elsewhere the blocks travel to the worklet as transferred messages into a ring of its own,
// kept twice as far ahead (messages reach the audio thread later and less evenly).
// Without AudioWorklet (an old browser, or a page not served from a secure origin) a
// ScriptProcessor pulls 1024-frame blocks on the main thread, as before. A cue is heard at most
// the ring's lead after it is played. window.vantu_audio_path says which path runs
// ("worklet-shared", "worklet-port", "script-processor"); window.vantu_audio_played() counts
// the frames the output has taken and window.vantu_audio_dry() those it found no sound for
// (tests, and a look from the browser's console).
EM_JS(void, web_audio_start, (void* platform, float* buffer, int max_frames), {
    const AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return;
    let ctx;
    try { ctx = new AC({sampleRate: 44100}); } catch (e) { ctx = new AC(); }
    window.vantu_audio = ctx;
    window.vantu_audio_path = "starting";
    const resume = () => { if (ctx.state !== "running") ctx.resume(); };
    for (const e of ["pointerdown", "keydown", "touchstart"]) document.addEventListener(e, resume, true);
    resume();
    const mixed = (n) => {
        Module._vantu_audio_mix(platform, buffer, n);
        return HEAPF32.subarray(buffer >> 2, (buffer >> 2) + 2 * n);
    };

    const scriptProcessor = () => {
        const node = ctx.createScriptProcessor(1024, 0, 2);
        let played = 0;
        node.onaudioprocess = (ev) => {
            const out = ev.outputBuffer;
            const n = out.length;
            const mem = mixed(n);
            const l = out.getChannelData(0), r = out.getChannelData(1);
            for (let i = 0; i < n; ++i) { l[i] = mem[2 * i]; r[i] = mem[2 * i + 1]; }
            played += n;
        };
        node.connect(ctx.destination);
        window.vantu_audio_played = () => played;
        window.vantu_audio_path = "script-processor";
    };
    if (!ctx.audioWorklet || typeof AudioWorkletNode === "undefined") return scriptProcessor();

    const RING = 16384, MASK = RING - 1;  // frames
    // Runs on the audio thread: plays what the ring holds, silence where it ran dry.
    const processor = `
    class VantuMixer extends AudioWorkletProcessor {
        constructor(options) {
            super();
            const o = options.processorOptions;
            this.mask = o.ring - 1;
            this.r = 0;
            this.ticks = 0;
            this.dry = 0;
            if (o.shared) {
                this.at = new Int32Array(o.shared, 0, 2);
                this.data = new Float32Array(o.shared, 8, 2 * o.ring);
            } else {
                this.at = null;
                this.w = 0;
                this.data = new Float32Array(2 * o.ring);
                this.port.onmessage = (e) => {
                    const block = e.data, n = block.length >> 1;
                    for (let i = 0; i < n; ++i) {
                        const k = ((this.w + i) & this.mask) * 2;
                        this.data[k] = block[2 * i];
                        this.data[k + 1] = block[2 * i + 1];
                    }
                    this.w = (this.w + n) | 0;
                };
            }
        }
        process(inputs, outputs) {
            const l = outputs[0][0], r = outputs[0][1] || l, n = l.length;
            const w = this.at ? Atomics.load(this.at, 0) : this.w;
            const take = Math.max(0, Math.min(n, (w - this.r) | 0));
            for (let i = 0; i < take; ++i) {
                const k = ((this.r + i) & this.mask) * 2;
                l[i] = this.data[k];
                r[i] = this.data[k + 1];
            }
            l.fill(0, take);
            if (r !== l) r.fill(0, take);
            if (take < n && this.ticks > 0) this.dry += n - take;
            this.r = (this.r + take) | 0;
            if (this.at) Atomics.store(this.at, 1, this.r);
            if (++this.ticks % 4 === 0) this.port.postMessage([this.r, this.dry]);
            return true;
        }
    }
    registerProcessor("vantu-mixer", VantuMixer);`;
    const url = URL.createObjectURL(new Blob([processor], {type: "text/javascript"}));
    ctx.audioWorklet.addModule(url).then(() => {
        const isolated = self.crossOriginIsolated === true && typeof SharedArrayBuffer !== "undefined";
        const shared = isolated ? new SharedArrayBuffer(8 + 8 * RING) : null;
        const node = new AudioWorkletNode(ctx, "vantu-mixer", {
            numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
            processorOptions: {ring: RING, shared},
        });
        // Frames kept ahead of the output: ~93 ms through shared memory; messages reach the
        // audio thread later and less evenly, so they keep twice as much on its way.
        const AHEAD = shared ? 4096 : 8192;
        const at = shared ? new Int32Array(shared, 0, 2) : null;
        const data = shared ? new Float32Array(shared, 8, 2 * RING) : null;
        let written = 0, played = 0, dry = 0;
        // Mixes what the ring lacks to be AHEAD frames ahead of what the output has taken.
        const pump = () => {
            const read = at ? Atomics.load(at, 1) : played;
            let need = AHEAD - ((written - read) | 0);
            while (need > 0) {
                const n = Math.min(need, max_frames);
                const mem = mixed(n);
                if (at) {
                    for (let i = 0; i < n; ++i) {
                        const k = ((written + i) & MASK) * 2;
                        data[k] = mem[2 * i];
                        data[k + 1] = mem[2 * i + 1];
                    }
                    Atomics.store(at, 0, (written + n) | 0);
                } else {
                    const block = mem.slice();
                    node.port.postMessage(block, [block.buffer]);
                }
                written = (written + n) | 0;
                need -= n;
            }
        };
        node.port.onmessage = (e) => { [played, dry] = e.data; pump(); };
        pump();
        node.connect(ctx.destination);
        window.vantu_audio_pump = pump;
        window.vantu_audio_played = () => (at ? Atomics.load(at, 1) : played);
        window.vantu_audio_dry = () => dry;  // frames the output found the ring empty for
        window.vantu_audio_path = shared ? "worklet-shared" : "worklet-port";
    }).catch((e) => {
        console.warn("audio: no AudioWorklet (" + e + "), using a ScriptProcessor");
        scriptProcessor();
    }).finally(() => URL.revokeObjectURL(url));
});

// Tops the worklet's ring up (once per frame; the worklet's ticks do it between frames).
EM_JS(void, web_audio_pump, (), {
    if (window.vantu_audio_pump) window.vantu_audio_pump();
});

class WebPlatform final : public Platform {
public:
    WebPlatform(App& app, const AppOptions& options) : _app(app), _opt(options) {}

    bool open();
    void loop_once();

    Vec2 logical_size() const override { return _logical; }
    float pixel_ratio() const override { return _ratio; }
    void set_window_size(int, int) override {}  // the page decides
    Vec2 window_position_desktop() const override { return {}; }
    void set_window_position_desktop(int, int) override {}
    void quit(int exit_code) override {
        _running = false;
        _exit_code = exit_code;
    }
    uint64_t frame_count() const override { return _frames; }
    bool focused() const override { return _focused; }
    bool headless() const override { return false; }
    Canvas& canvas() override { return *_canvas; }
    void save_frame_png(const std::string& path, std::function<void(bool)> done) override {
        _shots.add(path, std::move(done));
    }
    void start_text_input() override {
        _text_input = true;
        web_text_area_focus(1);
    }
    void stop_text_input() override {
        _text_input = false;
        web_text_area_focus(0);
    }
    std::string clipboard_text() override { return _clipboard; }
    void set_clipboard_text(const std::string& text) override {
        _clipboard = text;
        web_clipboard_write(text.c_str());
    }
    void offer_text(const std::string& text, bool share, std::function<void(Offered)> done) override {
        _clipboard = text;
        const int id = ++_offer_ids;
        _offers[id] = std::move(done);
        web_offer_text(text.c_str(), share ? 1 : 0, id);
    }
    void offered(int id, int how) {
        auto it = _offers.find(id);
        if (it == _offers.end()) return;
        std::function<void(Offered)> done = std::move(it->second);
        _offers.erase(it);
        static constexpr Offered HOW[] = {Offered::COPIED, Offered::SHARED, Offered::CANCELLED, Offered::FAILED};
        if (done) done(HOW[how >= 0 && how <= 3 ? how : 3]);
    }
    AudioMixer& audio() override { return _mixer; }
    void vibrate(int ms) override {
        if (ms > 0 && _phone) web_vibrate(ms);  // desktop browsers may have the call, not the motor
    }
    bool phone() const override { return _phone; }
    bool online() const override { return web_online() != 0; }
    float safe_area_top() const override { return static_cast<float>(web_safe_area_top()); }
    std::string data_dir() override { return "/vantu/"; }
    std::string page_origin_web() const override {
        std::string s(static_cast<size_t>(web_origin_length()), '\0');
        web_origin_copy(s.data(), static_cast<int>(s.size()));
        s.resize(std::strlen(s.c_str()));
        return s;
    }
    std::string page_query_web() const override {
        std::string s(static_cast<size_t>(web_query_length()), '\0');
        web_query_copy(s.data(), static_cast<int>(s.size()));
        s.resize(std::strlen(s.c_str()));
        return s;
    }

    void mix_audio(float* out, int frames) { _mixer.mix(out, static_cast<size_t>(frames)); }
    void pasted(const char* text) {
        _clipboard = text;
        if (_held_paste) {
            _app.input(*this, *_held_paste);  // the field asks the clipboard, which now has it
            _held_paste.reset();
        } else if (*text) {
            _app.input(*this, TextEvent{text});  // pasted from the browser's menu: just text
        }
    }
    void typed(const char* text) { _app.input(*this, TextEvent{text}); }
    void enter_pressed() {
        KeyEvent k;
        k.key = Key::ENTER;
        k.down = true;
        _app.input(*this, k);
        k.down = false;
        _app.input(*this, k);
    }
    uint32_t read_pixel(int x, int y);
    void background_tick();
    void saved_elsewhere() { _app.saved_elsewhere(*this); }

private:
    void _refresh_size();
    void _pointer(PointerAction a, float x, float y, int id, int button, bool mouse, bool down);

    static EM_BOOL _on_mouse(int type, const EmscriptenMouseEvent* e, void* self);
    static EM_BOOL _on_wheel(int type, const EmscriptenWheelEvent* e, void* self);
    static EM_BOOL _on_touch(int type, const EmscriptenTouchEvent* e, void* self);
    static EM_BOOL _on_key(int type, const EmscriptenKeyboardEvent* e, void* self);
    static EM_BOOL _on_resize(int type, const EmscriptenUiEvent* e, void* self);
    static EM_BOOL _on_focus(int type, const EmscriptenFocusEvent* e, void* self);
    static EM_BOOL _on_visibility(int type, const EmscriptenVisibilityChangeEvent* e, void* self);

    App& _app;
    AppOptions _opt;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE _gl = 0;
    std::unique_ptr<RenderDevice> _device;
    std::unique_ptr<Canvas> _canvas;
    AudioMixer _mixer;
    std::vector<float> _audio_block;
    Vec2 _logical;
    int _px_w = 0, _px_h = 0;
    float _ratio = 1;
    bool _running = true, _focused = true, _paused = false, _stopped = false;
    int _exit_code = 0;
    uint64_t _frames = 0;
    double _last = 0;          // when the last frame began (ms of emscripten_get_now)
    std::string _clipboard;
    std::optional<KeyEvent> _held_paste;
    bool _text_input = false;  // the hidden textarea has the focus and brings the text
    bool _phone = false;       // found once, when the page opens
    std::map<int, std::function<void(Offered)>> _offers;  // texts offered, waiting for the browser
    int _offer_ids = 0;
    FrameShots _shots;
};

WebPlatform* g_platform = nullptr;

bool WebPlatform::open() {
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    attrs.alpha = EM_FALSE;
    attrs.depth = EM_FALSE;
    attrs.stencil = EM_FALSE;  // the canvas draws into framebuffers of its own
    attrs.antialias = EM_FALSE;
    attrs.premultipliedAlpha = EM_TRUE;
    // The canvas uses WebGL 2's core only; switching every extension on costs start-up time.
    attrs.enableExtensionsByDefault = EM_FALSE;
    _gl = emscripten_webgl_create_context(CANVAS, &attrs);
    if (_gl <= 0) {
        log_error("platform: no WebGL 2 context on #canvas");
        return false;
    }
    emscripten_webgl_make_context_current(_gl);
    _refresh_size();
    _device = make_gl_device();
    _canvas = std::make_unique<Canvas>(*_device);

    emscripten_set_mousedown_callback(CANVAS, this, EM_TRUE, &WebPlatform::_on_mouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &WebPlatform::_on_mouse);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &WebPlatform::_on_mouse);
    emscripten_set_wheel_callback(CANVAS, this, EM_TRUE, &WebPlatform::_on_wheel);
    emscripten_set_touchstart_callback(CANVAS, this, EM_TRUE, &WebPlatform::_on_touch);
    emscripten_set_touchend_callback(CANVAS, this, EM_TRUE, &WebPlatform::_on_touch);
    emscripten_set_touchmove_callback(CANVAS, this, EM_TRUE, &WebPlatform::_on_touch);
    emscripten_set_touchcancel_callback(CANVAS, this, EM_TRUE, &WebPlatform::_on_touch);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &WebPlatform::_on_key);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &WebPlatform::_on_key);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, &WebPlatform::_on_resize);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, &WebPlatform::_on_focus);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, &WebPlatform::_on_focus);
    emscripten_set_visibilitychange_callback(this, EM_FALSE, &WebPlatform::_on_visibility);

    web_listen_paste(this);
    web_text_area_create(this);
    web_background_ticks(static_cast<int>(BACKGROUND_TICK_MS));
    web_listen_storage();
    _phone = web_is_phone() != 0;
    _last = emscripten_get_now();
    return true;
}

// Timers and replies go on without frames (a hidden tab, a page whose frames the browser holds
// back): the scheduler still runs, so requests complete and the room keeps being polled. The
// game's own frame step waits for the frames to come back.
void WebPlatform::background_tick() {
    if (!_running || emscripten_get_now() - _last < BACKGROUND_TICK_MS) return;  // frames drive
    scheduler().frame(now_ms());
}

void WebPlatform::_refresh_size() {
    double w = 0, h = 0;
    emscripten_get_element_css_size(CANVAS, &w, &h);
    if (w <= 0 || h <= 0) w = _opt.width, h = _opt.height;
    _ratio = static_cast<float>(emscripten_get_device_pixel_ratio());
    if (!(_ratio > 0)) _ratio = 1;
    _logical = {static_cast<float>(w), static_cast<float>(h)};
    _px_w = static_cast<int>(std::lround(w * _ratio));
    _px_h = static_cast<int>(std::lround(h * _ratio));
    emscripten_set_canvas_element_size(CANVAS, _px_w, _px_h);
}

void WebPlatform::_pointer(PointerAction a, float x, float y, int id, int button, bool mouse, bool down) {
    PointerEvent p;
    p.action = a;
    p.x = x;
    p.y = y;
    p.id = id;
    p.button = button;
    p.is_mouse = mouse;
    p.buttons_down = down;
    _app.input(*this, p);
    // Still inside the browser's event: a tap that left a text field focused opens the keyboard.
    Rect field;
    if (a == PointerAction::RELEASE && _text_input && _app.focused_text_field(*this, field)) {
        web_text_area_focus_at(field.x, field.y, field.w, field.h);
    }
}

EM_BOOL WebPlatform::_on_mouse(int type, const EmscriptenMouseEvent* e, void* self) {
    auto* p = static_cast<WebPlatform*>(self);
    // Window-level events report page coordinates; make them relative to the canvas.
    double cx = 0, cy = 0;
    cx = static_cast<double>(e->targetX), cy = static_cast<double>(e->targetY);
    if (type != EMSCRIPTEN_EVENT_MOUSEDOWN) {
        const double left = EM_ASM_DOUBLE({ return document.getElementById("canvas").getBoundingClientRect().left; });
        const double top = EM_ASM_DOUBLE({ return document.getElementById("canvas").getBoundingClientRect().top; });
        cx = e->clientX - left;
        cy = e->clientY - top;
    }
    const float x = static_cast<float>(cx), y = static_cast<float>(cy);
    switch (type) {
        case EMSCRIPTEN_EVENT_MOUSEDOWN: p->_pointer(PointerAction::PRESS, x, y, 0, e->button + 1, true, true); break;
        case EMSCRIPTEN_EVENT_MOUSEUP: p->_pointer(PointerAction::RELEASE, x, y, 0, e->button + 1, true, false); break;
        default: p->_pointer(PointerAction::MOTION, x, y, 0, 0, true, e->buttons != 0); break;
    }
    return type == EMSCRIPTEN_EVENT_MOUSEDOWN;
}

EM_BOOL WebPlatform::_on_wheel(int, const EmscriptenWheelEvent* e, void* self) {
    auto* p = static_cast<WebPlatform*>(self);
    // Browsers report pixels (or lines); a notch of a desktop wheel is about 100 pixels.
    const float k = e->deltaMode == DOM_DELTA_PIXEL ? 0.01f : e->deltaMode == DOM_DELTA_LINE ? 1.0f / 3 : 1.0f;
    WheelEvent w;
    w.dx = static_cast<float>(-e->deltaX) * k;
    w.dy = static_cast<float>(-e->deltaY) * k;
    w.x = static_cast<float>(e->mouse.targetX);
    w.y = static_cast<float>(e->mouse.targetY);
    p->_app.input(*p, w);
    return EM_TRUE;
}

EM_BOOL WebPlatform::_on_touch(int type, const EmscriptenTouchEvent* e, void* self) {
    auto* p = static_cast<WebPlatform*>(self);
    const PointerAction a = type == EMSCRIPTEN_EVENT_TOUCHSTART ? PointerAction::PRESS
                          : type == EMSCRIPTEN_EVENT_TOUCHEND   ? PointerAction::RELEASE
                          : type == EMSCRIPTEN_EVENT_TOUCHCANCEL ? PointerAction::CANCEL
                                                                 : PointerAction::MOTION;
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged) continue;
        // A touch presses and releases the primary button.
        p->_pointer(a, static_cast<float>(t.targetX), static_cast<float>(t.targetY), static_cast<int>(t.identifier) + 1,
                    a == PointerAction::MOTION ? 0 : 1, false, a == PointerAction::PRESS || a == PointerAction::MOTION);
    }
    return EM_TRUE;  // no emulated mouse events after touches
}

EM_BOOL WebPlatform::_on_key(int type, const EmscriptenKeyboardEvent* e, void* self) {
    auto* p = static_cast<WebPlatform*>(self);
    KeyEvent k;
    k.key = key_from_code(e->code);
    k.down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    k.repeat = e->repeat;
    k.mods = (e->shiftKey ? MOD_SHIFT : 0) | (e->ctrlKey ? MOD_CTRL : 0) | (e->altKey ? MOD_ALT : 0) |
             (e->metaKey ? MOD_SUPER : 0);
    if (k.down && k.key == Key::V && (k.mods & (MOD_CTRL | MOD_SUPER))) {
        p->_held_paste = k;
        return EM_FALSE;  // let the browser go on to its paste event
    }
    p->_app.input(*p, k);
    // A key whose `key` is one character (not "Enter", "Shift"...) types that character. While
    // the text area takes text input, the browser must be let to type it there instead.
    const bool printable = !e->ctrlKey && !e->metaKey && utf8_length(e->key) == 1 &&
                           static_cast<unsigned char>(e->key[0]) >= 0x20;
    if (printable && p->_text_input) return EM_FALSE;
    if (printable && k.down) p->_app.input(*p, TextEvent{e->key});
    // Keep the browser's own shortcuts (reload, devtools) but not Tab, Backspace or arrows.
    return k.key != Key::UNKNOWN && k.key != Key::F5 && k.key != Key::F12 && !(k.mods & (MOD_CTRL | MOD_SUPER));
}

EM_BOOL WebPlatform::_on_resize(int, const EmscriptenUiEvent*, void* self) {
    auto* p = static_cast<WebPlatform*>(self);
    const Vec2 before = p->_logical;
    p->_refresh_size();
    if (!(before == p->_logical)) p->_app.resized(*p, p->_logical);
    return EM_FALSE;
}

EM_BOOL WebPlatform::_on_focus(int type, const EmscriptenFocusEvent*, void* self) {
    auto* p = static_cast<WebPlatform*>(self);
    p->_focused = type == EMSCRIPTEN_EVENT_FOCUS;
    p->_app.focus_changed(*p, p->_focused);
    return EM_FALSE;
}

EM_BOOL WebPlatform::_on_visibility(int, const EmscriptenVisibilityChangeEvent* e, void* self) {
    auto* p = static_cast<WebPlatform*>(self);
    if (e->hidden && !p->_paused) {
        p->_paused = true;
        p->_app.paused(*p);
    } else if (!e->hidden && p->_paused) {
        p->_paused = false;
        p->_app.resumed(*p);
    }
    return EM_FALSE;
}

void WebPlatform::loop_once() {
    if (!_running) {
        if (!_stopped) {
            _stopped = true;
            _app.stop(*this);
            emscripten_cancel_main_loop();
        }
        return;
    }
    const double now = emscripten_get_now();
    const double dt = _opt.fixed_dt > 0 ? _opt.fixed_dt : (now - _last) / 1000.0;
    _last = now;
    emscripten_webgl_make_context_current(_gl);
    scheduler().frame(now_ms());
    _canvas->begin_frame(_px_w, _px_h, _ratio, _opt.clear);
    if (_opt.audio) web_audio_pump();
    _app.frame(*this, *_canvas, dt);
    _canvas->end_frame();
    ++_frames;
    _shots.write(*_device);
    _device->present(_px_w, _px_h);
    if (_frames == 1) mark_startup_web("first-frame");
    // Making the AudioContext costs a tenth of a second on a slow phone, and browsers hold it
    // suspended until the first touch anyway: it comes once the first frame is on the screen.
    if (_frames == 2 && _opt.audio) {
        _audio_block.assign(2 * 4096, 0.0f);
        web_audio_start(this, _audio_block.data(), static_cast<int>(_audio_block.size() / 2));
    }
    web_publish_stats(static_cast<double>(_frames), _canvas->stats().draw_calls);
    if (_opt.max_frames && _frames >= _opt.max_frames) _running = false;
}

uint32_t WebPlatform::read_pixel(int x, int y) {
    const Image img = _device->read_frame();
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return 0;
    const uint8_t* p = img.data() + (static_cast<size_t>(y) * img.width() + x) * 4;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void main_loop(void* self) { static_cast<WebPlatform*>(self)->loop_once(); }

}  // namespace

int run_app(App& app, const AppOptions& options) {
    // Lives for the rest of the page: the main loop below never hands control back.
    mark_startup_web("main");
    auto* platform = new WebPlatform(app, options);
    if (!platform->open()) return 1;
    g_platform = platform;
    mark_startup_web("context");
    app.start(*platform);
    mark_startup_web("started");
    emscripten_set_main_loop_arg(&main_loop, platform, 0, EM_TRUE);
    return 0;
}

std::optional<std::string> env_var(const std::string&) { return std::nullopt; }

EM_JS(void, web_performance_mark, (const char* phase), {
    if (window.performance && performance.mark) performance.mark("vantu:" + UTF8ToString(phase));
});

void mark_startup_web(const char* phase) { web_performance_mark(phase); }

}  // namespace engine

extern "C" {

// Called by the Web Audio processor for each block.
EMSCRIPTEN_KEEPALIVE void vantu_audio_mix(void* platform, float* out, int frames) {
    static_cast<engine::WebPlatform*>(platform)->mix_audio(out, frames);
}

// The hidden text area hands typed text over here.
EMSCRIPTEN_KEEPALIVE void vantu_text(void* platform, const char* text) {
    static_cast<engine::WebPlatform*>(platform)->typed(text);
}

// The browser's answer to an offered text.
EMSCRIPTEN_KEEPALIVE void vantu_offer_done(int id, int how) {
    if (engine::g_platform) engine::g_platform->offered(id, how);
}

// The text area's Go/Done key, as a line break.
EMSCRIPTEN_KEEPALIVE void vantu_enter(void* platform) {
    static_cast<engine::WebPlatform*>(platform)->enter_pressed();
}

// The page's paste listener hands the clipboard text over here.
EMSCRIPTEN_KEEPALIVE void vantu_paste(void* platform, const char* text) {
    static_cast<engine::WebPlatform*>(platform)->pasted(text);
}

// The page's timer and network replies wake the scheduler here while frames stay away.
EMSCRIPTEN_KEEPALIVE void vantu_background_tick() {
    if (engine::g_platform) engine::g_platform->background_tick();
}

// Another tab changed the settings.
EMSCRIPTEN_KEEPALIVE void vantu_saved_elsewhere() {
    if (engine::g_platform) engine::g_platform->saved_elsewhere();
}

// Tests read the last frame through this: packed RGBA (red in the low byte).
EMSCRIPTEN_KEEPALIVE uint32_t vantu_read_pixel(int x, int y) {
    return engine::g_platform ? engine::g_platform->read_pixel(x, y) : 0;
}

}
