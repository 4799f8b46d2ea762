// vantu_showcase: the engine's feature scene. In a window it follows the pointer (click for the
// tone, Escape quits); with --headless it draws a few frames offscreen and writes the last one:
//   vantu_showcase --headless --out showcase.png [--frames N] [--size 400x711]
#include <cstdio>
#include <optional>
#include <string>

#include "cli/command_line.h"
#include "engine/build_info.h"
#include "showcase.h"

int main(int argc, char** argv) {
    showcase::Options opt;
    if (engine::is_web_build()) opt.font_dir = "/fonts/";  // packaged with the page
    engine::AppOptions app;
    app.title = "Vantu engine showcase";
    app.width = 400;
    app.height = 711;
    cli::CommandLine line("vantu_showcase", "vantu_showcase: the engine's feature scene.");
    line.flag("--headless", "draw offscreen, no window", opt.headless);
    line.option("--out", "FILE", "headless: write the last frame as this PNG", cli::text(opt.out));
    line.option("--frames", "N", "headless: frames to draw, 1 or more",
                cli::whole_number("--frames", 1, 1000000, [&opt](long long n) { opt.frames = static_cast<int>(n); }));
    line.option("--size", "WxH", "window size (default 400x711)", [&app](const std::string& v) -> std::string {
        int w = 0, h = 0;
        char tail = 0;
        if (std::sscanf(v.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1 || w > 8192 || h > 8192) {
            return "--size wants WIDTHxHEIGHT, 1 to 8192 a side, not '" + v + "'";
        }
        app.width = w, app.height = h;
        return {};
    });
    if (const std::optional<int> status = line.finish(line.parse(argc, argv))) return *status;
    app.headless = opt.headless;
    app.fixed_dt = opt.headless ? 1.0 / 60 : 0;
    showcase::ShowcaseApp showcase(opt);
    const int rc = engine::run_app(showcase, app);
    if (opt.headless && !opt.out.empty()) {
        if (!showcase.saved()) return 1;
        const engine::FrameStats s = showcase.last_stats();
        std::printf("wrote %s: %u draw calls, %u vertices\n", opt.out.c_str(), s.draw_calls, s.vertices);
    }
    return rc;
}
