#pragma once
// engine/platform: the window, the frame loop and the services that need the operating system.
//
// Use: write an App (the callbacks below) and hand it to run_app() from main(). run_app() opens
// the window (or, headless, an offscreen surface), calls start(), then once per frame: delivers
// the input and window events that arrived, drives the engine scheduler (engine/scheduler.h)
// with the monotonic clock, calls frame() with the elapsed time and the canvas, submits what was
// drawn, writes any screenshot asked for during the frame, and shows it. It returns the exit
// code when the app quits or the window is closed (desktop), and never returns on the web.
//
//   Window ...... logical_size(), pixel_ratio(), set_window_size(), window_position_desktop()
//   Loop ........ quit(), frame_count(), focused(), headless()
//   Frame ....... save_frame_png(path): the frame being drawn, written after it is submitted
//   Text entry .. start_text_input() / stop_text_input(), clipboard_text(), set_clipboard_text()
//   Places ...... data_dir(): per-user data folder (created); env_var(): environment variables
//   Web page .... page_origin_web(), page_query_web() (empty on the desktop), mark_startup_web()
//
// Headless: AppOptions::headless, or the environment variable VANTU_HEADLESS=1, renders with
// SDL's offscreen video driver (EGL, Mesa's llvmpipe) and the dummy audio driver, with no
// window and no X server; frames advance by fixed_dt when it is set, so runs repeat exactly.
//
// Lifetimes: the Platform and its Canvas live for the whole of run_app(); every Picture and
// Layer the app made must be released by the time stop() returns. Errors (no GL context, no
// window) are logged and make run_app() return non-zero before start() is ever called.
//
// Backends: platform_sdl.cpp (desktop, SDL2 + GLES 3) and platform_web.cpp (emscripten,
// WebGL 2); CMake compiles exactly one of them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/canvas.h"
#include "engine/geometry2d.h"
#include "engine/input.h"

namespace engine {

class AudioMixer;

struct AppOptions {
    std::string title = "Vantu";
    int width = 480, height = 853;   // logical units
    bool resizable = true;
    bool headless = false;           // also switched on by VANTU_HEADLESS=1
    double fixed_dt = 0;             // seconds per frame; 0 = real time
    uint64_t max_frames = 0;         // quit after this many frames; 0 = never
    bool audio = true;               // open an audio device (the dummy driver when headless)
    std::string org = "vantu", app = "vantu";  // names of the per-user data folder
    Color clear = {0.043f, 0.114f, 0.302f, 1};  // window background before anything is drawn
};

class Platform {
public:
    virtual ~Platform() = default;

    // ---- Window --------------------------------------------------------------------------
    virtual Vec2 logical_size() const = 0;
    virtual float pixel_ratio() const = 0;
    virtual void set_window_size(int w, int h) = 0;
    // Desktop only; (0, 0) elsewhere.
    virtual Vec2 window_position_desktop() const = 0;
    virtual void set_window_position_desktop(int x, int y) = 0;
    // Top safe-area inset in logical units (notches); 0 on the desktop and the web.
    virtual float safe_area_top() const { return 0; }
    // Runs on a phone: a phone build, or a web page on a phone (found at run time: a coarse
    // pointer with touch, or the browser's own mobile hint). Phones vibrate and send the usage
    // ping; desktop browsers do neither.
    virtual bool phone() const;
    // Whether the device has a network connection at all (a browser's navigator.onLine).
    virtual bool online() const { return true; }

    // ---- Loop ----------------------------------------------------------------------------
    virtual void quit(int exit_code = 0) = 0;
    virtual uint64_t frame_count() const = 0;
    virtual bool focused() const = 0;
    virtual bool headless() const = 0;
    virtual Canvas& canvas() = 0;

    // ---- Frame capture -------------------------------------------------------------------
    // Writes this frame as a PNG once it is drawn; done(ok) is told then, if given.
    virtual void save_frame_png(const std::string& path, std::function<void(bool)> done = {}) = 0;

    // ---- Text entry and clipboard --------------------------------------------------------
    virtual void start_text_input() = 0;
    virtual void stop_text_input() = 0;
    virtual std::string clipboard_text() = 0;
    virtual void set_clipboard_text(const std::string& text) = 0;
    // Hands a text to the player: the share sheet where asked and there is one, else the
    // clipboard. done(how) follows, at once or after the browser has answered; FAILED when
    // the text could not be put anywhere (the caller then shows it to be copied by hand).
    virtual void offer_text(const std::string& text, bool share, std::function<void(Offered)> done) {
        (void)share;
        set_clipboard_text(text);
        if (done) done(Offered::COPIED);
    }
    Clipboard clipboard();

    // ---- Services ------------------------------------------------------------------------
    // The audio mixer feeding the output device (engine/audio.h).
    virtual AudioMixer& audio() = 0;
    // Vibrates a phone for ms milliseconds; nothing elsewhere.
    virtual void vibrate(int ms) { (void)ms; }

    // ---- Places --------------------------------------------------------------------------
    // The per-user data folder, ending in a slash; created on first use.
    virtual std::string data_dir() = 0;
    // Web only: the page's origin ("http://host:port") and query string ("?room=AB12CD").
    virtual std::string page_origin_web() const { return {}; }
    virtual std::string page_query_web() const { return {}; }
};

class App {
public:
    virtual ~App() = default;
    // Once, before the first frame.
    virtual void start(Platform& p) { (void)p; }
    // Every frame: dt in seconds since the previous frame; draw on canvas in logical units.
    virtual void frame(Platform& p, Canvas& canvas, double dt) = 0;
    // Pointer, wheel, key and text events, before the frame they arrive in.
    virtual void input(Platform& p, const InputEvent& event) { (void)p, (void)event; }
    // The window's logical size changed.
    virtual void resized(Platform& p, Vec2 size) { (void)p, (void)size; }
    // The window gained or lost the keyboard focus.
    virtual void focus_changed(Platform& p, bool focused) { (void)p, (void)focused; }
    // Sent to the background / back to the foreground (minimised window, hidden tab, phone app).
    virtual void paused(Platform& p) { (void)p; }
    virtual void resumed(Platform& p) { (void)p; }
    // The text field that takes typed text now, in window units; false when none has the focus.
    // A phone opens its keyboard only for a focus given inside the tap itself, so the platform
    // asks this right after each tap.
    virtual bool focused_text_field(Platform& p, Rect& where) { (void)p, (void)where; return false; }
    // Another copy of the program changed the settings files (another tab of the same page).
    virtual void saved_elsewhere(Platform& p) { (void)p; }
    // The user asked to close; return false to stay open.
    virtual bool quit_requested(Platform& p) { (void)p; return true; }
    // Once, after the last frame, with the canvas still alive.
    virtual void stop(Platform& p) { (void)p; }
};

// Runs the app until it quits; the exit code.
int run_app(App& app, const AppOptions& options = {});

// The environment variable's value; none when unset (on the web: always none).
std::optional<std::string> env_var(const std::string& name);

// Web only: a named moment of start-up on the page's performance timeline ("vantu:" + phase),
// for the first-frame benchmark to split the load into its parts. A mark costs microseconds;
// nothing on the desktop.
void mark_startup_web(const char* phase);

}  // namespace engine
