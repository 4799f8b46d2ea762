#pragma once
// game/play_flight: how a fired bubble crosses the field.
//
// The shot moves in sub-steps of at most SUB_STEP units, so one test never skips past the
// 37-unit contact distance: it bounces off the side walls (mirroring its sideways speed) and
// stops at the ceiling or when it comes closer than 2 R - 1 to a bubble; a "fire" shot burns
// through bubbles and stops only at the ceiling, recording its path. The play controller steps
// its projectile with this every frame; the balance bot calls predict() to see where an aim
// would land, frame by frame exactly as the controller will fly it.
//
// A ShotFlight borrows nothing: it copies the board's cells when made. It is neither copied nor
// moved (its index points into its own cells). No failures: a shot that never lands within the
// frame limit gives no prediction.

#include <cmath>
#include <optional>
#include <string>

#include "game/play_effects.h"
#include "rules/cell_index.h"
#include "rules/geometry.h"
#include "rules/solo_rules.h"

class ShotFlight {
public:
    static constexpr double SUB_STEP = 6.0;                         // longest move per test
    static constexpr double CONTACT = 2 * VantuGeometry::R - 1;     // 37
    static constexpr double SHOT_SPEED = 1000.0;                    // units per second

    // A flight over this board (unshifted coordinates) drawn shift_y lower on the field.
    ShotFlight(const SoloBoard& board, double shift_y);
    ShotFlight(const ShotFlight&) = delete;
    ShotFlight& operator=(const ShotFlight&) = delete;

    // A new shot at the muzzle, moving along angle at SHOT_SPEED.
    static Shot launch(double angle, int colour, std::string kind = "");

    // Sub-steps the shot through dt seconds; stops at the sub-step where it lands and returns
    // true then. on_wall(x, y) is called at every bounce, with the clamped position.
    template <class OnWall>
    bool advance(Shot& shot, double dt, OnWall&& on_wall) const;

    // Whether the shot at its position has landed.
    bool landed(const Shot& shot) const;

    // Where a shot fired now would land when flown in frames of dt seconds (as the controller
    // flies it): the shot record at its landing sub-step, or none within max_frames.
    static std::optional<Shot> predict(const SoloBoard& board, double shift_y, double angle,
                                       int colour, const std::string& kind, double dt,
                                       int max_frames = 2000);

private:
    GridBoard _cells;
    CellIndex _index;
    double _shift;
};

template <class OnWall>
bool ShotFlight::advance(Shot& shot, double dt, OnWall&& on_wall) const {
    if (!(dt > 0.0)) return false;
    const int steps = static_cast<int>(std::ceil(dt * SHOT_SPEED / SUB_STEP));
    const bool burns = shot.kind == "fire";
    for (int i = 0; i < steps; ++i) {
        shot.x += shot.vx * dt / steps;
        shot.y += shot.vy * dt / steps;
        if (shot.x < VantuGeometry::R) {
            shot.x = VantuGeometry::R;
            shot.vx = std::abs(shot.vx);
            on_wall(shot.x, shot.y);
        }
        if (shot.x > VantuGeometry::W - VantuGeometry::R) {
            shot.x = VantuGeometry::W - VantuGeometry::R;
            shot.vx = -std::abs(shot.vx);
            on_wall(shot.x, shot.y);
        }
        if (burns) shot.path.push_back({shot.x, shot.y});
        if (landed(shot)) return true;
    }
    return false;
}
