// bench_frame: the cost of the game's real frames, the shell run headless as a player sees it.
//   build/release/bench/bench_frame [--frames N] [--only solo|race|dialog|world] [--dump K]
// (--dump K lists the draw commands of the K-th measured frame of each scene.)
// Three scenes, each in the real VantuApp on the real platform (SDL offscreen, Mesa llvmpipe):
//   solo ..... level 45 played by the autoplay (simulated time, so every run is the same game)
//   race ..... a practice race against the bot of a real race_server on a free loopback port
//              (real time, as races run on the server's clock), up to its result panel
//   dialog ... level 1 played by the autoplay until the win dialog appears, then that dialog;
//              its first frames are where glyphs and pictures first appear
//   world .... level 15 played, then level 16 started: a world change, 240 frames in all
// Per frame it reads the app's own CPU (the update, and the building of the draw list, apart)
// and the canvas's counters of what the frame asks of the GPU: draw calls, triangles and the
// painted area (summed triangle areas, an upper bound of the fill) against the frame's area.
// It prints one table: mean and worst of each, and the frame with the worst own CPU.
// Targets: own CPU under 1 ms on average and no frame over 4 ms; draw calls under 20 solo,
// under 30 in a race, under 40 with a dialog open; painted area under 3x the frame's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/command_line.h"
#include "engine/canvas_device.h"
#include "engine/engine.h"
#include "engine/platform.h"
#include "engine/sim_engine.h"
#include "server_process.h"
#include "ui/app.h"

using namespace engine;

namespace {

struct Sample {
    double update_ms = 0, draw_ms = 0;
    FrameStats gpu;
};

// Mean and worst of one column.
struct Summary {
    double mean = 0, worst = 0;
    size_t worst_at = 0;
};

template <class F>
Summary summarise(const std::vector<Sample>& s, F&& value) {
    Summary out;
    for (size_t i = 0; i < s.size(); ++i) {
        const double v = value(s[i]);
        out.mean += v;
        if (v > out.worst) out.worst = v, out.worst_at = i;
    }
    if (!s.empty()) out.mean /= double(s.size());
    return out;
}

// One line per draw command: what it draws with, how much, and the area it paints (as a
// multiple of the frame's), to see where batches break and which layers overlap.
void dump(const FrameData& f) {
    FrameData one;
    one.width = f.width, one.height = f.height;
    one.vertices = f.vertices;
    one.indices = f.indices;
    for (const Command& c : f.commands) {
        static const char* KINDS[] = {"target", "draw", "clip+", "clip-", "backdrop"};
        one.commands.assign(1, c);
        const FrameStats st = measure_frame(one);
        std::printf("  %-8s target %u tex %u blend %d effect %d clip %d scissor %d  %6u indices  %5.2fx\n",
                    KINDS[int(c.kind)], c.target, c.state.texture, int(c.state.blend), int(c.state.effect),
                    int(c.state.clip_depth), int(c.state.scissor), c.count, st.pixels / std::max(1.0, st.frame_pixels));
    }
}

// Wraps the shell: each frame's own CPU comes from the app, its GPU counters from the canvas
// once it has been submitted (so they are read at the start of the next frame).
struct Probe final : App {
    VantuApp app;
    std::function<bool(VantuApp&)> counts;  // whether this frame belongs to the measured scene
    std::function<bool(VantuApp&)> done;
    std::function<void(VantuApp&, int)> script;  // called before each frame with its number
    int max_frames = 0;
    bool real_time = false;
    std::vector<Sample> samples;
    bool pending = false;
    int frames = 0;
    int dump_at = -1;  // prints this measured frame's draw commands (to see where batches break)

    explicit Probe(AppConfig cfg) : app(std::move(cfg)) {}
    void start(Platform& p) override { app.start(p); }
    void input(Platform& p, const InputEvent& e) override { app.input(p, e); }
    void resized(Platform& p, Vec2 size) override { app.resized(p, size); }
    void stop(Platform& p) override { app.stop(p); }
    void frame(Platform& p, Canvas& c, double dt) override {
        if (pending) samples.back().gpu = c.stats();
        pending = false;
        if (real_time) std::this_thread::sleep_for(std::chrono::milliseconds(4));
        if (script) script(app, frames);
        app.frame(p, c, dt);
        ++frames;
        if (counts(app)) {
            if (int(samples.size()) == dump_at) dump(c.frame());
            samples.push_back({app.stats().update_ms, app.stats().draw_ms, {}});
            pending = true;
        }
        if (frames >= max_frames || done(app)) p.quit();
    }
};

int g_dump = -1;

void print_row(const char* scene, std::vector<Sample> s) {
    // The last sample's counters arrive with a frame that never came: leave it out.
    if (!s.empty() && s.back().gpu.frame_pixels == 0) s.pop_back();
    if (s.empty()) {
        std::printf("%-7s  (no frames)\n", scene);
        return;
    }
    const Summary upd = summarise(s, [](const Sample& x) { return x.update_ms; });
    const Summary drw = summarise(s, [](const Sample& x) { return x.draw_ms; });
    const Summary own = summarise(s, [](const Sample& x) { return x.update_ms + x.draw_ms; });
    const Summary calls = summarise(s, [](const Sample& x) { return double(x.gpu.draw_calls); });
    const Summary tris = summarise(s, [](const Sample& x) { return double(x.gpu.triangles); });
    const Summary paint = summarise(s, [](const Sample& x) { return x.gpu.pixels / x.gpu.frame_pixels; });
    std::printf("%-7s %6zu  %5.3f/%6.3f  %5.3f/%6.3f  %5.3f/%6.3f @%-5zu  %5.1f/%4.0f  %6.0f/%6.0f  %4.2f/%5.2f\n",
                scene, s.size(), upd.mean, upd.worst, drw.mean, drw.worst, own.mean, own.worst, own.worst_at,
                calls.mean, calls.worst, tris.mean, tris.worst, paint.mean, paint.worst);
}

AppOptions headless_options() {
    AppOptions o;
    o.width = 480;
    o.height = 853;
    o.headless = true;
    o.audio = false;
    o.fixed_dt = 1.0 / 60;
    return o;
}

std::string scratch(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / "vantu_bench_frame";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / name).string();
    std::filesystem::remove(path);
    return path;
}

AppConfig config(const std::string& save) {
    AppConfig cfg;
    cfg.data_dir = VANTU_DATA_DIR "/";
    cfg.save_path = scratch(save);
    cfg.autoplay = true;
    return cfg;
}

std::vector<Sample> run_solo(int frames) {
    SimulatedEngine sim(1);
    AppConfig cfg = config("solo.cfg");
    cfg.level = 45;
    cfg.advance_clock = [&sim](double ms) { sim.advance(ms); };
    Probe probe(cfg);
    probe.max_frames = frames;
    probe.dump_at = g_dump;
    probe.counts = [](VantuApp& a) { return a.modal_kind().empty(); };
    probe.done = [](VantuApp&) { return false; };
    run_app(probe, headless_options());
    return probe.samples;
}

std::vector<Sample> run_dialog(int frames) {
    SimulatedEngine sim(1);
    AppConfig cfg = config("dialog.cfg");
    cfg.level = 1;
    cfg.advance_clock = [&sim](double ms) { sim.advance(ms); };
    Probe probe(cfg);
    probe.max_frames = 60 * 600;  // ten simulated minutes at most to win level 1
    int shown = 0;
    probe.dump_at = g_dump >= 0 ? 5 : -1;
    probe.counts = [](VantuApp& a) { return a.modal_kind() == "win"; };
    probe.done = [&shown, frames](VantuApp& a) { return a.modal_kind() == "win" && ++shown >= frames; };
    run_app(probe, headless_options());
    return probe.samples;
}

// The last level of the first world, then straight to the first of the second (as its win's
// "Next" does): the frames around a world change, whose pictures were decoded ahead.
std::vector<Sample> run_world(int frames) {
    SimulatedEngine sim(1);
    AppConfig cfg = config("world.cfg");
    cfg.level = 15;
    cfg.advance_clock = [&sim](double ms) { sim.advance(ms); };
    Probe probe(cfg);
    probe.max_frames = frames;
    probe.counts = [](VantuApp& a) { return a.modal_kind().empty(); };
    probe.done = [](VantuApp&) { return false; };
    probe.script = [frames](VantuApp& a, int n) {
        if (n != frames / 3) return;
        a.play()->level = 16;
        a.play()->start(true);
        a.world_changed();
    };
    run_app(probe, headless_options());
    return probe.samples;
}

std::vector<Sample> run_race(int frames) {
    TempDir data;
    std::vector<std::string> flags = ServerProcess::quick_timings();
    flags.insert(flags.end(), {"--race", "8", "--bot-pace", "0.4:0.7"});
    ServerProcess server(data.path(), flags);
    if (!server.started()) {
        std::fprintf(stderr, "bench_frame: the race server did not start:\n%s\n", server.output().c_str());
        return {};
    }
    SimulatedEngine sim(1);
    AppConfig cfg = config("race.cfg");
    cfg.server = "http://127.0.0.1:" + std::to_string(server.port());
    cfg.race_bot = true;
    // A race runs on the server's real clock: simulated time may not run ahead of it.
    const auto began = std::chrono::steady_clock::now();
    cfg.advance_clock = [&sim, began, total = 0.0](double ms) mutable {
        total += ms;
        std::this_thread::sleep_until(began + std::chrono::microseconds(static_cast<int64_t>(total * 1000)));
        sim.advance(ms);
    };
    Probe probe(cfg);
    probe.real_time = true;
    probe.dump_at = g_dump;
    probe.max_frames = 60 * 60;
    int result_frames = 0;
    probe.counts = [](VantuApp& a) { return a.duel().status() == "playing" || a.modal_kind() == "race-result"; };
    probe.done = [&](VantuApp& a) {
        if (a.modal_kind() == "race-result") ++result_frames;
        return result_frames >= 60 || int(probe.samples.size()) >= frames;
    };
    run_app(probe, headless_options());
    return probe.samples;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 900;
    std::string only;
    cli::CommandLine line("bench_frame", "bench_frame: the cost of the game's real frames (see the top of bench/bench_frame.cpp).");
    line.option("--frames", "N", "frames measured in the solo and race scenes, 10 or more (default 900)",
                cli::whole_number("--frames", 10, 1000000, [&](long long n) { frames = static_cast<int>(n); }));
    line.option("--only", "SCENE", "runs one scene: solo, race, dialog or world", [&](const std::string& v) {
        only = v;
        return v == "solo" || v == "race" || v == "dialog" || v == "world"
                   ? std::string()
                   : "--only wants solo, race, dialog or world, not '" + v + "'";
    });
    line.option("--dump", "K", "lists the draw commands of the K-th measured frame of each scene",
                cli::whole_number("--dump", 0, 1000000, [](long long n) { g_dump = static_cast<int>(n); }));
    if (const std::optional<int> status = line.finish(line.parse(argc, argv))) return *status;
    std::printf("scene    frames  update ms     draw list ms  own CPU ms (worst @frame)  draw calls  triangles      painted x frame\n");
    std::printf("                 mean/worst    mean/worst    mean/worst                 mean/worst  mean/worst     mean/worst\n");
    if (only.empty() || only == "solo") print_row("solo", run_solo(frames));
    if (only.empty() || only == "race") print_row("race", run_race(frames));
    if (only.empty() || only == "dialog") print_row("dialog", run_dialog(120));
    if (only.empty() || only == "world") print_row("world", run_world(240));
    return 0;
}
