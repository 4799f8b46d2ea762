#pragma once
// game/kelo: the mascot's reactions, as pure rules.
//
// The mascot beside the launcher picks a pose from the game mode, danger, the size of a pop and
// how long its last pose has been held; it leans with the aim. The play controller asks these
// functions and keeps the result in its kelo_* fields; the launcher dock draws it. Nothing here
// changes an outcome or keeps state.
//
// Poses: "idle", "point", "push", "pull", "worried", "wow", "cheer", "sad", "dance".

#include <array>
#include <numbers>
#include <optional>
#include <string_view>
#include <utility>

#include "game/navigation.h"

class Kelo {
public:
    // How long a pose is held before an ordinary reaction may replace it (ms). A big pop's
    // "wow" must be seen before the next small pop turns it into "cheer"; sadness and the
    // victory dance linger longer.
    static constexpr std::array<std::pair<std::string_view, double>, 4> HOLD_MS{{
        {"wow", 550.0},
        {"cheer", 550.0},
        {"sad", 1300.0},
        {"dance", 1300.0},
    }};
    // The farthest an aim turns from straight up: the allowed aims end 0.14 above the horizon.
    static constexpr double REACH = std::numbers::pi / 2 - 0.14;

    // The hold time of a pose; none for poses that give way at once.
    static std::optional<double> hold_ms(std::string_view pose);

    // The pose for this moment: the mode's own pose, then danger, then a pose still being held,
    // then the size of the pop.
    static std::string_view pose_for(Mode mode, bool danger, int popped = 0,
                                     double now = 0.0, std::string_view prev_pose = "idle",
                                     double pose_at = 0.0);
    // -1 (leftmost aim) .. 1 (rightmost); 0 straight up and for an angle that is not finite.
    static double lean_for(double angle, double reach = REACH);
    // 0 while the lowest lower edge is a band or more above the line, rising to 1 at the line.
    static double danger_near(double lowest_y, double limit, double band = 110.0);
};
