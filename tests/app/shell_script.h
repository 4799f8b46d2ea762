#pragma once
// A scripted headless run of the real shell for the app tests: a list of steps, each run a few
// frames after the one before, so every tap is drawn, pressed and released the way a player's
// would be. Steps reach the shell only through its input path (taps at the rectangles the
// screens drew, keys) and the links the controllers use; they may read anything back.
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/image.h"
#include "engine/platform.h"
#include "engine/sim_engine.h"
#include "pixel_checks.h"
#include "ui/app.h"

namespace app_tests {

using Step = std::function<void(VantuApp&, engine::Platform&)>;

struct ShellScript {
    std::string name;                 // scratch file names
    std::vector<Step> steps;
    int gap = 4;                      // frames between steps
    int width = 400, height = 711;    // window size (board units are window units at this size)
    std::function<void(AppConfig&)> configure;
    std::function<void(VantuApp&, engine::Platform&)> setup;  // right after start-up
    bool fresh_save = true;           // start without a save file
    std::vector<std::string> log_lines;  // the error log of the run, filled when it ends

    std::string save_path() const { return temp_path("vantu_shell_tests", name + ".cfg"); }
    std::string shot_path(const std::string& tag) const { return temp_path("vantu_shell_tests", name + "-" + tag + ".png"); }

    // Runs every step; false if the engine could not start.
    bool run() {
        SimulatedEngine sim(7);
        AppConfig cfg;
        cfg.data_dir = VANTU_DATA_DIR "/";
        cfg.save_path = save_path();
        if (fresh_save) std::filesystem::remove(cfg.save_path);
        cfg.home = true;
        cfg.advance_clock = [&sim](double ms) { sim.advance(ms); };
        if (configure) configure(cfg);
        Runner r(std::move(cfg), *this);
        engine::AppOptions o = headless_options(width, height);
        o.max_frames = uint64_t(gap) * (steps.size() + 3);
        const bool ok = engine::run_app(r, o) == 0;
        log_lines = sim.log().lines();
        return ok;
    }

private:
    struct Runner final : engine::App {
        VantuApp app;
        ShellScript& script;
        int frame_no = 0;
        Runner(AppConfig cfg, ShellScript& s) : app(std::move(cfg)), script(s) {}
        void start(engine::Platform& p) override {
            app.start(p);
            if (script.setup) script.setup(app, p);
        }
        void frame(engine::Platform& p, engine::Canvas& c, double dt) override {
            const int n = frame_no++;
            if (n > 0 && n % script.gap == 0 && size_t(n / script.gap - 1) < script.steps.size()) {
                script.steps[size_t(n / script.gap - 1)](app, p);
            }
            app.frame(p, c, dt);
        }
        void input(engine::Platform& p, const engine::InputEvent& e) override { app.input(p, e); }
        // The window's own focus changes are not passed on: a busy machine's offscreen window
        // may report them at any moment, and a script calls focus_changed itself where it wants one.
        void stop(engine::Platform& p) override { app.stop(p); }
    };
};

inline engine::PointerEvent pointer_at(engine::PointerAction action, engine::Vec2 at) {
    engine::PointerEvent e;
    e.action = action;
    e.x = at.x, e.y = at.y;
    e.button = action == engine::PointerAction::MOTION ? 0 : 1;
    e.is_mouse = false;
    e.buttons_down = action != engine::PointerAction::RELEASE;
    return e;
}

// A finger's tap at the centre of a rectangle in window units (nothing for an empty one).
inline void tap(VantuApp& a, engine::Platform& p, engine::Rect r) {
    if (r.empty()) return;
    const engine::Vec2 at{r.x + r.w / 2, r.y + r.h / 2};
    a.input(p, pointer_at(engine::PointerAction::PRESS, at));
    a.input(p, pointer_at(engine::PointerAction::RELEASE, at));
}

inline void key(VantuApp& a, engine::Platform& p, engine::Key k) {
    engine::KeyEvent e;
    e.key = k;
    e.down = true;
    a.input(p, e);
}

// A home-screen button in window units.
inline engine::Rect home_button(VantuApp& a, std::string_view id) {
    const engine::Rect r = a.home().button_rect(id);
    const engine::Rect f = a.frame_rect();
    return r.empty() ? r : engine::Rect{r.x + f.x, r.y + f.y, r.w, r.h};
}

}  // namespace app_tests
