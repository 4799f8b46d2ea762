// vantu: the game. Opens a portrait window and plays solo levels; with --headless it renders a
// fixed number of frames offscreen in simulated time and writes the last one as a PNG.
//   vantu [--server URL] [--level N] [--autoplay] [--race-bot] [--seed N] [--size WxH] [--save FILE]
//   vantu --headless --frames N --shot PATH [--every K] [--autoplay] ...
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "cli/command_line.h"
#include "engine/build_info.h"
#include "engine/engine.h"
#include "engine/platform.h"
#include "engine/sim_engine.h"
#include "app/web_hooks.h"
#include "tools/capture_app.h"
#include "ui/app.h"

namespace {

// Where the game's data is when --data does not say: beside the executable, as a build tree
// and an unpacked folder have it (DIR/data/), or as installed (BINDIR/../share/vantu/). The
// web build's data is always at /data/ in its own file system.
std::string default_data_root() {
    if (engine::is_web_build()) return "/data/";
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "data/";
    const std::filesystem::path dir = exe.parent_path();
    for (const std::filesystem::path& candidate : {dir / "data", dir / ".." / "share" / "vantu"}) {
        if (std::filesystem::is_directory(candidate, ec)) return candidate.lexically_normal().string() + "/";
    }
    return (dir / ".." / "share" / "vantu").lexically_normal().string() + "/";
}

// Whether `root` holds the game's data: its fonts and its pictures, each a folder with files.
// Without them the game would open a blank window, so it says so and stops instead.
std::string missing_data(const std::string& root) {
    std::error_code ec;
    for (const char* part : {"fonts", "art"}) {
        const std::filesystem::path folder = std::filesystem::path(root) / part;
        if (!std::filesystem::is_directory(folder, ec) || std::filesystem::is_empty(folder, ec)) {
            return "vantu: the game's data is not in " + root + " (no " + part +
                   "/ there); give the folder that holds it with --data DIR";
        }
    }
    return {};
}

// Window sizes the game lays itself out in; anything larger no display can show.
constexpr int MIN_SIDE = 120, MAX_SIDE = 8192;
// Counts and seeds above this are refused: a guard against overflow, not a rule to state.
constexpr long long BIGGEST = 1000000000;

std::string read_size(const std::string& v, engine::AppOptions& opt) {
    int w = 0, h = 0;
    char tail = 0;
    if (std::sscanf(v.c_str(), "%dx%d%c", &w, &h, &tail) != 2) {
        return "--size wants WIDTHxHEIGHT, such as 480x853, not '" + v + "'";
    }
    if (w < MIN_SIDE || h < MIN_SIDE || w > MAX_SIDE || h > MAX_SIDE) {
        return "--size " + v + " is outside " + std::to_string(MIN_SIDE) + "x" + std::to_string(MIN_SIDE) + " to " +
               std::to_string(MAX_SIDE) + "x" + std::to_string(MAX_SIDE);
    }
    opt.width = w, opt.height = h;
    return {};
}

// The game's whole command line, writing into the shell's and the platform's settings.
void add_options(cli::CommandLine& line, AppConfig& cfg, engine::AppOptions& opt, bool& seeded, bool& level_given) {
    line.option("--server", "URL",
                "race server (default: the one last raced on, else this build's, " +
                    std::string(engine::default_race_server()) + ")",
                cli::text(cfg.server));
    line.option("--level", "N", "start straight in this solo level, 1 or more (default: the home screen)",
                cli::whole_number("--level", 1, BIGGEST, [&](long long n) { cfg.level = static_cast<int>(n), level_given = true; },
                                  cli::Say::low));
    line.flag("--autoplay", "the game aims and fires by itself", cfg.autoplay);
    line.flag("--race-bot", "open the race lobby and start a practice race against the bot", cfg.race_bot);
    line.option("--seed", "N", "seed of the level colours and the autoplay (headless: default 1)",
                cli::whole_number("--seed", 0, BIGGEST, [&](long long n) { cfg.seed = static_cast<uint64_t>(n), seeded = true; },
                                  cli::Say::low));
    line.option("--size", "WxH", "window size in logical units, 120 to 8192 a side (default 480x853)",
                [&opt](const std::string& v) { return read_size(v, opt); });
    line.option("--data", "DIR",
                "the game's data: pictures, fonts, sounds and music (default: data/ beside the\n"
                "program, else ../share/vantu/ from it, as installed)",
                [&cfg](const std::string& v) {
        cfg.data_dir = v.ends_with('/') ? v : v + '/';
        return std::string();
    });
    line.option("--save", "FILE", "save file (default: lumbrel.cfg in the per-user folder)", cli::text(cfg.save_path));
    line.group("Headless runs");
    line.flag("--headless", "render offscreen, no window (also VANTU_HEADLESS=1)", opt.headless);
    line.option("--frames", "N", "quit after N frames",
                cli::whole_number("--frames", 0, BIGGEST, [&](long long n) { cfg.frames = static_cast<int>(n); }, cli::Say::low));
    line.option("--shot", "PATH", "headless: write the last frame as a PNG", cli::text(cfg.shot));
    line.option("--every", "K", "with --shot: also write PATH-NNNN.png every K frames",
                cli::whole_number("--every", 0, BIGGEST, [&](long long n) { cfg.every = static_cast<int>(n); }, cli::Say::low));
    line.option("--safe-top", "N", "pretend the display has a notch N units tall (0..80), as on a phone",
                cli::whole_number("--safe-top", 0, 80, [&cfg](long long n) { cfg.safe_top = static_cast<float>(n); }));
    line.footer("Keys: Left/Right aim, Space fire, S swap, P or Escape pause, M sound, R race lobby.\n"
                "Everything is reached by pointer or touch too; close the window to quit.\n"
                "Screenshot tour (environment): QV_CAPTURE=DIR runs it, writes DIR/NAME.png and\n"
                "DIR/contact-sheet.png, then quits (headless it needs no --frames);\n"
                "QV_SHOT_SIZE=WxH window size; QV_POLISH=solo|race|companions a polish tour;\n"
                "QV_RACE=URL the race tour; QV_RACE_URL=URL the server of the race polish tour.");
}

// A refused command line: one line saying why, then where the options are explained.
int refuse(const std::string& why) {
    return *cli::finish("vantu", {cli::Parsed::Action::refuse, why}, std::string());
}

}  // namespace

int main(int argc, char** argv) {
    AppConfig cfg;
    cfg.data_dir = default_data_root();
    engine::AppOptions opt;
    opt.title = "Vantu";
    bool seeded = false;
    bool level_given = false;
    cli::CommandLine line("vantu", "vantu: a portrait bubble-shooter with solo levels and online races.");
    add_options(line, cfg, opt, seeded, level_given);
    if (const std::optional<int> status = line.finish(line.parse(argc, argv))) return *status;
    if (engine::env_var("VANTU_HEADLESS").value_or("") == "1") opt.headless = true;
    if (!engine::is_web_build()) {
        if (const std::string why = missing_data(cfg.data_dir); !why.empty()) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return 1;
        }
    }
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
    VantuApp app(cfg);
    attach_web_hooks(app);
    // The capture tour, when the environment asks for one, wraps the game: the shell runs as
    // always and the tour drives it from outside.
    std::optional<CaptureRun> tour;
    if (capture) tour.emplace(app, *capture);
    const int rc = tour ? engine::run_app(*tour, opt) : engine::run_app(app, opt);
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
