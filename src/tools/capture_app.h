#pragma once
// tools/capture_app: the screenshot capture tour, a developer tool that drives the running game
// through a fixed script and saves a named PNG of every screen (and a few stress runs of many
// shots), so that a look at one folder, or a test over it, shows whether every screen still
// works.
//
// Off unless the environment variable QV_CAPTURE names an output folder. The program's main asks
// CaptureConfig::from_env(); when a tour is wanted it runs the game wrapped in a CaptureRun,
// which passes every engine call on to the app shell and, once the shell has started, creates
// the CaptureApp and calls run(); the tour goes before the shell stops. The shell knows nothing
// of the tour. The tour then plays alongside the normal
// frame loop, as a coroutine on the engine's scheduler: every wait is a timer on the game clock,
// so a headless run (simulated time, any machine speed) takes the same pictures as a fast
// windowed one. It presses the screens' buttons through the shell's own input path, at the
// rectangles the views registered when they were last drawn, and otherwise uses the shell's
// public operations and the play and duel controllers' own calls, as a player or the screens
// would. When its last step is done it writes the contact sheet (contact-sheet.png, every shot
// of the run with its name) and quits the program.
//
//   QV_CAPTURE     output folder (created); its presence starts the tour
//   QV_SHOT_SIZE   "WxH": the window is resized to it and moved to the top-left, then 0.8 s pass
//   QV_POLISH      "solo", "race" or "companions": that polish tour instead of the main tour
//   QV_RACE        a race server address: the race tour instead of the main tour
//   QV_RACE_URL    the race server address of the "race" polish tour
//
// Standard output gets the tour's report lines ("CAPTURE home=…", "SOAK shots done mode=…",
// "RACE status=…"), one "CAPTURE shot NAME" per picture written and one "CAPTURE skipped NAME:
// WHY" per step this build cannot take yet.
//
// Failures: none stop the tour. A missing server makes the race tours wait out their bounded
// loops and take pictures of whatever shows; a picture that cannot be written is left out (and
// shows as missing on the contact sheet).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/geometry2d.h"
#include "engine/input.h"
#include "engine/platform.h"
#include "engine/task.h"

class VantuApp;

// What the environment asks of the capture tour.
struct CaptureConfig {
    std::string out;         // QV_CAPTURE, the output folder
    std::string shot_size;   // QV_SHOT_SIZE, "WxH" or ""
    std::string polish;      // QV_POLISH
    std::string race;        // QV_RACE
    std::string race_url;    // QV_RACE_URL

    // The tour the environment asks for; none when QV_CAPTURE is unset or empty.
    static std::optional<CaptureConfig> from_env();
    // Which tour runs: "solo", "race-polish", "companions" (QV_POLISH), "race" (QV_RACE) or "main".
    std::string tour() const;
    // The tour races on a real server, whose clock is the wall clock: a simulated game clock may
    // not run ahead of it.
    bool online() const;
    // QV_SHOT_SIZE as numbers; none when unset or not "WxH" with both at least 64.
    std::optional<engine::Vec2> size() const;
};

class CaptureApp {
public:
    CaptureApp(VantuApp& app, engine::Platform& platform, CaptureConfig config);
    ~CaptureApp();
    CaptureApp(const CaptureApp&) = delete;
    CaptureApp& operator=(const CaptureApp&) = delete;

    // Starts the chosen tour; it ends by writing the contact sheet and quitting the program.
    void run();

    // The shots asked for so far, in order (without ".png").
    const std::vector<std::string>& shots() const { return _shots; }

private:
    Task<void> _tour();
    Task<void> _main_tour();
    Task<void> _race_tour();
    Task<void> _solo_polish();
    Task<void> _race_polish();
    Task<void> _companion_polish();

    // ---- Steps ----------------------------------------------------------------------------------
    Task<void> _wait(double seconds);
    // Waits until the frame being drawn now is on screen and saves it as out/name.png.
    Task<void> _shot(std::string name);
    // A step this build has no screen for: one clear line instead of a picture.
    void _skipped(std::string_view name, std::string_view why);
    // Taps the open dialog's control of this action id ("primary", "sw:sound", "customize",
    // "companion:berry"...) where the dialog drew it, once the dialog has been drawn.
    Task<void> _action(std::string id);

    // ---- A player's hands -------------------------------------------------------------------------
    void _tap(engine::Vec2 window);
    void _pointer(engine::PointerAction action, engine::Vec2 window);
    // A home screen button by id ("play", "settings", "race", ...); false when it is not drawn.
    bool _press_home(std::string_view id);
    void _press_pause();
    void _press_drawer_toggle();

    // ---- Game operations shared by the tours ------------------------------------------------------
    void _start_level(int level);
    void _aim();
    void _fire_at(double offset);
    void _win(long long score);
    void _lose(std::string_view reason);
    void _open_map();
    std::string _mode() const;
    bool _home_shown() const;
    bool _map_shown() const;
    Task<void> _wait_until(std::string_view status, double step_s, int tries);
    void _finish();

    VantuApp& _app;
    engine::Platform& _p;
    CaptureConfig _cfg;
    std::vector<std::string> _shots;
    // Declared last: the tour's coroutine uses everything above, so it goes first.
    TaskScope _tasks;
};

// The game with its tour: what the engine runs in place of the shell when a tour is wanted.
class CaptureRun final : public engine::App {
public:
    CaptureRun(VantuApp& app, CaptureConfig config);
    ~CaptureRun() override;

    void start(engine::Platform& p) override;
    void frame(engine::Platform& p, engine::Canvas& c, double dt) override;
    void input(engine::Platform& p, const engine::InputEvent& e) override;
    void resized(engine::Platform& p, engine::Vec2 size) override;
    void focus_changed(engine::Platform& p, bool focused) override;
    void paused(engine::Platform& p) override;
    void resumed(engine::Platform& p) override;
    bool quit_requested(engine::Platform& p) override;
    void stop(engine::Platform& p) override;

    // The tour, once the game has started.
    const CaptureApp* tour() const { return _tour.get(); }

private:
    VantuApp& _app;
    CaptureConfig _cfg;
    std::unique_ptr<CaptureApp> _tour;
};
