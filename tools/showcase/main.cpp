// vantu_showcase: the engine's feature scene. In a window it follows the pointer (click for the
// tone, Escape quits); with --headless it draws a few frames offscreen and writes the last one:
//   vantu_showcase --headless --out showcase.png [--frames N] [--size 400x711]
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/build_info.h"
#include "showcase.h"

int main(int argc, char** argv) {
    showcase::Options opt;
    if (engine::is_web_build()) opt.font_dir = "/fonts/";  // packaged with the page
    engine::AppOptions app;
    app.title = "Vantu engine showcase";
    app.width = 400;
    app.height = 711;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--headless") opt.headless = true;
        else if (a == "--out" && more) opt.out = argv[++i];
        else if (a == "--frames" && more) opt.frames = std::max(1, std::atoi(argv[++i]));
        else if (a == "--size" && more) std::sscanf(argv[++i], "%dx%d", &app.width, &app.height);
        else {
            std::fprintf(stderr, "usage: %s [--headless] [--out file.png] [--frames N] [--size WxH]\n", argv[0]);
            return 2;
        }
    }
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
