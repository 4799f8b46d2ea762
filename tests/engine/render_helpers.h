#pragma once
// Headless rendering for engine tests: draws one frame through the real platform (SDL's
// offscreen driver, GLES 3 on the software renderer) and hands back the frame as an Image,
// read back through the PNG writer and decoder the screenshots use.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/image.h"
#include "engine/platform.h"

namespace engine::test {

// A file in a folder of this process's own: ctest runs tests as parallel processes.
inline std::string temp_path(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / ("vantu_engine_tests_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// Runs `draw` for one frame of w x h logical units and returns the frame.
inline Image render_frame(int w, int h, const std::function<void(Canvas&)>& draw, Color clear = BLACK) {
    struct OneFrame final : App {
        std::function<void(Canvas&)> draw;
        std::string path;
        bool saved = false;
        void frame(Platform& p, Canvas& c, double) override {
            draw(c);
            p.save_frame_png(path, [this](bool ok) { saved = ok; });
            p.quit();
        }
    } app;
    app.draw = draw;
    app.path = temp_path(std::string("frame_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png");
    AppOptions o;
    o.width = w;
    o.height = h;
    o.headless = true;
    o.audio = false;
    o.clear = clear;
    if (run_app(app, o) != 0 || !app.saved) return {};
    return load_image(app.path).value_or(Image{});
}

// Each channel within tol (0..255 scale) of the expected colour.
inline ::testing::AssertionResult near_colour(const Image& img, int x, int y, Color want, int tol = 6) {
    const Color got = img.get(x, y);
    const float d = std::max({std::fabs(got.r - want.r), std::fabs(got.g - want.g), std::fabs(got.b - want.b)}) * 255;
    if (d <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is (" << got.r * 255 << ", "
                                         << got.g * 255 << ", " << got.b * 255 << "), wanted (" << want.r * 255
                                         << ", " << want.g * 255 << ", " << want.b * 255 << ") within " << tol;
}

}  // namespace engine::test
