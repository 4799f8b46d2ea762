// vantu: the game. Opens a portrait window and plays solo levels; with --headless it renders a
// fixed number of frames offscreen in simulated time and writes the last one as a PNG.
//   vantu [--server URL] [--level N] [--autoplay] [--race-bot] [--seed N] [--size WxH] [--save FILE]
//   vantu --headless --frames N --shot PATH [--every K] [--autoplay] ...
#include <chrono>
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "engine/build_info.h"
#include "engine/engine.h"
#include "engine/platform.h"
#include "engine/sim_engine.h"
#include "app/web_hooks.h"
#include "tools/capture_app.h"
#include "ui/app.h"

#ifndef VANTU_DEFAULT_DATA_DIR
#define VANTU_DEFAULT_DATA_DIR "data/"
#endif

namespace {

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: vantu [options]\n"
                 "  --server URL     race server (default http://127.0.0.1:4173)\n"
                 "  --level N        start straight in this solo level, 1 or more (default: the home screen)\n"
                 "  --autoplay       the game aims and fires by itself\n"
                 "  --race-bot       open the race lobby and start a practice race against the bot\n"
                 "  --seed N         seed of the level colours and the autoplay (headless: default 1)\n"
                 "  --size WxH       window size in logical units, 120 to 8192 a side (default 480x853)\n"
                 "  --data DIR       data root with the pictures (default: the build's)\n"
                 "  --save FILE      save file (default: lumbrel.cfg in the per-user folder)\n"
                 "  --headless       render offscreen, no window (also VANTU_HEADLESS=1)\n"
                 "  --frames N       quit after N frames\n"
                 "  --shot PATH      headless: write the last frame as a PNG\n"
                 "  --every K        with --shot: also write PATH-NNNN.png every K frames\n"
                 "  --safe-top N     pretend the display has a notch N units tall (0..80), as on a phone\n"
                 "  --help           this text\n"
                 "Keys: Left/Right aim, Space fire, S swap, P or Escape pause, M sound, R race lobby.\n"
                 "Everything is reached by pointer or touch too; close the window to quit.\n"
                 "Screenshot tour (environment): QV_CAPTURE=DIR runs it, writes DIR/NAME.png and\n"
                 "DIR/contact-sheet.png, then quits (headless it needs no --frames);\n"
                 "QV_SHOT_SIZE=WxH window size; QV_POLISH=solo|race|companions a polish tour;\n"
                 "QV_RACE=URL the race tour; QV_RACE_URL=URL the server of the race polish tour.\n");
}

bool parse_int(std::string_view s, long long& out) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// Window sizes the game lays itself out in; anything larger no display can show.
constexpr int MIN_SIDE = 120, MAX_SIDE = 8192;

// A refused command line: one line saying why, then where the options are explained.
int refuse(const std::string& why) {
    std::fprintf(stderr, "vantu: %s\nRun 'vantu --help' for the options.\n", why.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    AppConfig cfg;
    cfg.data_dir = VANTU_DEFAULT_DATA_DIR;
    engine::AppOptions opt;
    opt.title = "Vantu";
    bool seeded = false;
    bool level_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const bool more = i + 1 < argc;
        long long n = 0;
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--headless") {
            opt.headless = true;
        } else if (a == "--autoplay") {
            cfg.autoplay = true;
        } else if (a == "--race-bot") {
            cfg.race_bot = true;
        } else if (a == "--server" || a == "--data" || a == "--save" || a == "--shot" || a == "--size" ||
                   a == "--level" || a == "--frames" || a == "--seed" || a == "--every" || a == "--safe-top") {
            if (!more) return refuse(std::string(a) + " needs a value");
            const std::string v = argv[++i];
            if (a == "--server") cfg.server = v;
            if (a == "--data") cfg.data_dir = v.ends_with('/') ? v : v + '/';
            if (a == "--save") cfg.save_path = v;
            if (a == "--shot") cfg.shot = v;
            if (a == "--size") {
                int w = 0, h = 0;
                char tail = 0;
                if (std::sscanf(v.c_str(), "%dx%d%c", &w, &h, &tail) != 2) {
                    return refuse("--size wants WIDTHxHEIGHT, such as 480x853, not '" + v + "'");
                }
                if (w < MIN_SIDE || h < MIN_SIDE || w > MAX_SIDE || h > MAX_SIDE) {
                    return refuse("--size " + v + " is outside " + std::to_string(MIN_SIDE) + "x" + std::to_string(MIN_SIDE) +
                                  " to " + std::to_string(MAX_SIDE) + "x" + std::to_string(MAX_SIDE));
                }
                opt.width = w, opt.height = h;
            }
            if (a == "--safe-top") {
                if (!parse_int(v, n) || n < 0 || n > 80) {
                    return refuse("--safe-top wants a whole number from 0 to 80, not '" + v + "'");
                }
                cfg.safe_top = static_cast<float>(n);
            }
            if (a == "--level" || a == "--frames" || a == "--seed" || a == "--every") {
                const long long lowest = a == "--level" ? 1 : 0;
                if (!parse_int(v, n) || n < lowest || n > 1000000000) {
                    return refuse(std::string(a) + " wants a whole number from " + std::to_string(lowest) + ", not '" + v + "'");
                }
                if (a == "--level") cfg.level = static_cast<int>(n), level_given = true;
                if (a == "--frames") cfg.frames = static_cast<int>(n);
                if (a == "--every") cfg.every = static_cast<int>(n);
                if (a == "--seed") cfg.seed = static_cast<uint64_t>(n), seeded = true;
            }
        } else {
            return refuse("unknown option '" + std::string(a) + "'");
        }
    }
    if (engine::env_var("VANTU_HEADLESS").value_or("") == "1") opt.headless = true;
    // A plain start opens on the home screen; a chosen level, the autoplay or a race go straight in.
    cfg.home = !level_given && !cfg.autoplay && !cfg.race_bot;
    // A capture tour ends the run itself once its last picture is taken.
    const std::optional<CaptureConfig> capture = CaptureConfig::from_env();
    if (opt.headless && cfg.frames <= 0 && !capture) return refuse("--headless needs --frames N (and usually --shot PATH)");
    // Without a display a window would open nowhere; say how to run instead. A video driver
    // chosen by hand (SDL_VIDEODRIVER=offscreen, say) is the user's call.
    if (!opt.headless && !engine::is_web_build() && !engine::env_var("DISPLAY") && !engine::env_var("WAYLAND_DISPLAY") &&
        !engine::env_var("SDL_VIDEODRIVER")) {
        std::fprintf(stderr,
                     "vantu: no display to open a window on. Run it headless instead, for example:\n"
                     "  vantu --headless --autoplay --frames 600 --shot vantu.png\n");
        return 1;
    }

    // Headless runs go in simulated time with a seeded random source, so the same flags always
    // play the same game; each frame moves the clock on by exactly its fixed length.
    std::unique_ptr<SimulatedEngine> sim;
    if (opt.headless) {
        sim = std::make_unique<SimulatedEngine>(cfg.seed);
        // A capture tour steps the shell's longest frame (33 ms): the same game clock and the
        // same pictures as at 60 frames a second, for half the software renderer's work.
        opt.fixed_dt = capture ? VantuApp::MAX_DT : 1.0 / 60;
        opt.audio = false;
        if (cfg.race_bot || (capture && capture->online())) {
            // A race runs on the server's real clock: simulated time may not run ahead of it.
            // A capture tour's waits must not fall behind it either, or a slow software
            // renderer would see the server's countdown and round end early: there the clock
            // catches up with real time whenever a frame took longer than its step.
            const bool keep_up = capture && capture->online();
            // Real time counts from the first frame: start-up (pictures, fonts, the GL context)
            // is no time the game or the server have seen go by.
            std::optional<std::chrono::steady_clock::time_point> began;
            cfg.advance_clock = [s = sim.get(), began, keep_up, total = 0.0](double ms) mutable {
                const auto now = std::chrono::steady_clock::now();
                if (!began) began = now - std::chrono::microseconds(static_cast<int64_t>(ms * 1000));
                total += ms;
                const double real = std::chrono::duration<double, std::milli>(now - *began).count();
                if (keep_up && real > total) {
                    ms += real - total;
                    total = real;
                } else {
                    std::this_thread::sleep_until(*began + std::chrono::microseconds(static_cast<int64_t>(total * 1000)));
                }
                s->advance(ms);
            };
        } else {
            cfg.advance_clock = [s = sim.get()](double ms) { s->advance(ms); };
        }
    } else if (seeded) {
        engine::random().seed(cfg.seed);
    }
    // The tour drives the game from outside, as a player would: the shell only starts it.
    if (capture) {
        cfg.driver = [tour = *capture](VantuApp& shell, engine::Platform& p) {
            auto driver = std::make_unique<CaptureApp>(shell, p, tour);
            driver->run();
            return driver;
        };
    }
    VantuApp app(cfg);
    attach_web_hooks(app);
    const int rc = engine::run_app(app, opt);
    if (rc != 0) {
        std::fprintf(stderr, "vantu: could not start the %s (see the lines above)\n", opt.headless ? "offscreen renderer" : "window");
        return rc;
    }
    if (!cfg.shot.empty() && !app.stats().saved_png) {
        std::fprintf(stderr, "vantu: could not write %s\n", cfg.shot.c_str());
        return 1;
    }
    return 0;
}
