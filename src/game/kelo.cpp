/*
 * Stateless rules that turn the caller's mode, clock and aim into a pose name, a lean and a danger
 * level.
 */
#include "game/kelo.h"

#include <algorithm>
#include <cmath>

std::optional<double> Kelo::hold_ms(std::string_view pose) {
    for (const auto& [name, ms] : HOLD_MS) {
        if (name == pose) return ms;
    }
    return std::nullopt;
}

std::string_view Kelo::pose_for(Mode mode, bool danger, int popped, double now,
                                std::string_view prev_pose, double pose_at) {
    if (mode == Mode::win) return "dance";
    if (mode == Mode::loss) return "sad";
    if (danger) return "worried";
    const std::optional<double> hold = hold_ms(prev_pose);
    // Until its 550 ms are up, a held "cheer" is kept even against a pop of 12.
    if (hold && now - pose_at < *hold) return prev_pose;
    if (popped >= 12) return "wow";
    if (popped >= 6) return "cheer";
    return "idle";
}

double Kelo::lean_for(double angle, double reach) {
    if (!std::isfinite(angle) || !(reach > 0.0)) return 0.0;
    // Straight up is -pi/2, so adding pi/2 centres the lean on 0.
    return std::clamp((angle + std::numbers::pi / 2) / reach, -1.0, 1.0);
}

double Kelo::danger_near(double lowest_y, double limit, double band) {
    if (!(band > 0.0)) return lowest_y >= limit ? 1.0 : 0.0;
    // With limit 500 and band 110, a lowest_y of 445 gives 55 / 110 = 0.5.
    const double k = (lowest_y - (limit - band)) / band;
    // NaN would pass through clamp unchanged.
    if (std::isnan(k)) return 0.0;
    return std::clamp(k, 0.0, 1.0);
}
