#pragma once
// Helpers the app's headless tests share: a scratch folder per test program, the headless
// window they run in, and the pixel measures they judge frames by.
#include <cmath>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "engine/canvas.h"
#include "engine/platform.h"

namespace app_tests {

// A path in this test process's scratch folder under the system's temporary directory. The
// folder's name carries the process id: the machine's other test runs (another checkout, the
// same test under another build) must never share a save file with this one.
inline std::string temp_path(const std::string& folder, const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / (folder + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// An offscreen window of w x h logical units, 60 fixed frames a second, no sound device.
inline engine::AppOptions headless_options(int w = 400, int h = 711) {
    engine::AppOptions o;
    o.width = w;
    o.height = h;
    o.headless = true;
    o.audio = false;
    o.fixed_dt = 1.0 / 60;
    return o;
}

inline float luminance(engine::Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// Every channel within tol of the wanted colour.
inline bool near(engine::Color got, engine::Color want, float tol) {
    return std::fabs(got.r - want.r) <= tol && std::fabs(got.g - want.g) <= tol &&
           std::fabs(got.b - want.b) <= tol;
}

}  // namespace app_tests
