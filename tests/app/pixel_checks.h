#pragma once
// Helpers the app's headless tests share: a scratch folder per test program, and the pixel
// measures they judge frames by.
#include <cmath>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "engine/canvas.h"

namespace app_tests {

// A path in this test process's scratch folder under the system's temporary directory. The
// process id keeps runs that happen at the same time (other checkouts, parallel ctest) apart.
inline std::string temp_path(const std::string& folder, const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / (folder + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

inline float luminance(engine::Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// Every channel within tol of the wanted colour.
inline bool near(engine::Color got, engine::Color want, float tol) {
    return std::fabs(got.r - want.r) <= tol && std::fabs(got.g - want.g) <= tol &&
           std::fabs(got.b - want.b) <= tol;
}

}  // namespace app_tests
