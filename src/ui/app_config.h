#pragma once
// ui/app_config: what the program asks of the app shell (AppConfig, from the command line) and
// what a run did (AppStats, for tests and the headless summary line).

#include <cstdint>
#include <functional>
#include <string>

struct AppConfig {
    std::string data_dir;        // data root of the pictures, ending in '/'
    std::string save_path;       // empty: "lumbrel.cfg" in the platform's per-user folder
    std::string server;          // race server; empty: the build's default
    int level = 0;               // the solo level to start at; 0: where the save file left off
    bool autoplay = false;       // the game aims and fires by itself
    uint64_t seed = 1;           // the autopilot's seed
    int frames = 0;              // headless: quit after this many frames (0: run on)
    std::string shot;            // headless: PNG of the last frame
    int every = 0;               // with shot: also a PNG every this many frames (shot-NNNN.png)
    bool race_bot = false;       // open the lobby and start a practice race against the bot
    bool home = false;           // open on the home screen (a plain start); else straight into play
    float safe_top = -1;         // the top safe-area inset in units; below 0: the platform's
    // Moves a simulated clock on by the frame's milliseconds (headless runs, so they repeat).
    std::function<void(double)> advance_clock;
    // Milliseconds since the Unix epoch for the calendar (the daily chest); empty: the wall clock.
    std::function<double()> utc_ms;
};

// What a run did, for tests and the headless summary line.
struct AppStats {
    int frames = 0;
    int shots_fired = 0;     // shots that left the launcher
    int shots_landed = 0;    // shots that came to rest (or popped)
    int levels_won = 0;
    int levels_lost = 0;
    bool saved_png = false;
    // The last frame's own CPU time on the frame thread, in milliseconds: the update
    // (controllers, effects, loading) and the building of the draw list, measured apart
    // (bench_frame reads them).
    double update_ms = 0;
    double draw_ms = 0;
};
