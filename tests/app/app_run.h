#pragma once
// The app shell run headless for tests: a scripted run of the real shell on the real platform
// (SDL offscreen, software GL) in simulated time, what it left behind, and pointer events.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/image.h"
#include "engine/platform.h"
#include "engine/sim_engine.h"
#include "pixel_checks.h"
#include "ui/app.h"

namespace app_tests {

using namespace engine;

inline std::string temp_path(const std::string& name) { return app_tests::temp_path("vantu_app_tests", name); }

// A run of the real shell with a script: `setup` after start-up, `each` before every frame.
struct Scripted final : App {
    VantuApp app;
    std::function<void(VantuApp&, Platform&)> setup;
    std::function<void(VantuApp&, Platform&, int)> each;
    int frame_no = 0;
    explicit Scripted(AppConfig cfg) : app(std::move(cfg)) {}
    void start(Platform& p) override {
        app.start(p);
        if (setup) setup(app, p);
    }
    void frame(Platform& p, Canvas& c, double dt) override {
        if (each) each(app, p, frame_no);
        ++frame_no;
        app.frame(p, c, dt);
    }
    void input(Platform& p, const InputEvent& e) override { app.input(p, e); }
    void stop(Platform& p) override { app.stop(p); }
};

struct RunResult {
    Image img;
    AppStats stats;
    uint64_t redraws = 0;
    int fired_by_play = 0;  // the controller's own shot count this level
    std::string toast;
    int current = 0;
    int next_colour = 0;
    int start_current = 0;
    Vec2 origin;    // where board point (0, 0) was in the window
    float fit = 1;  // board units to window units
};

// The pixel of the last frame at a board point.
inline Color at(const RunResult& r, Vec2 board) {
    return r.img.get(int(r.origin.x + board.x * r.fit), int(r.origin.y + board.y * r.fit));
}

// Runs `frames` frames in a window (400 x 711 unless given) and returns the last one.
inline RunResult run(const std::string& name, int frames, bool autoplay,
                     std::function<void(VantuApp&, Platform&)> setup = {},
                     std::function<void(VantuApp&, Platform&, int)> each = {},
                     std::function<void(AppConfig&)> configure = {}, Vec2 window = {400, 711}) {
    SimulatedEngine sim(7);
    AppConfig cfg;
    cfg.data_dir = VANTU_DATA_DIR "/";
    cfg.save_path = temp_path(name + ".cfg");
    std::filesystem::remove(cfg.save_path);
    cfg.autoplay = autoplay;
    cfg.seed = 3;
    cfg.frames = frames;
    cfg.shot = temp_path(name + ".png");
    cfg.advance_clock = [&sim](double ms) { sim.advance(ms); };
    if (configure) configure(cfg);
    Scripted s(cfg);
    RunResult out;
    s.setup = [&](VantuApp& a, Platform& p) {
        if (setup) setup(a, p);
        out.start_current = a.play()->current;
    };
    s.each = each;
    AppOptions o;
    o.width = static_cast<int>(window.x);
    o.height = static_cast<int>(window.y);
    o.headless = true;
    o.audio = false;
    o.fixed_dt = 1.0 / 60;
    if (run_app(s, o) != 0) return out;
    out.stats = s.app.stats();
    out.redraws = s.app.board_view().layer_redraws();
    out.fired_by_play = s.app.play()->shots;
    out.toast = s.app.last_toast();
    out.current = s.app.play()->current;
    out.next_colour = s.app.play()->next_colour;
    out.origin = s.app.plane_to_window({0, 0});
    out.fit = s.app.plane_to_window({1, 0}).x - out.origin.x;
    if (out.stats.saved_png) out.img = load_image(cfg.shot).value_or(Image{});
    return out;
}



inline PointerEvent pointer(PointerAction action, Vec2 at) {
    PointerEvent e;
    e.action = action;
    e.x = at.x, e.y = at.y;
    e.button = action == PointerAction::MOTION ? 0 : 1;
    e.is_mouse = false;
    e.buttons_down = action != PointerAction::RELEASE;
    return e;
}

}  // namespace app_tests
