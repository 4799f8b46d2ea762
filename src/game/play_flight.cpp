/*
 * Decides where a shot starts and when it stops, and flies whole trial shots for aiming. The
 * constructor turns a board into a cell index; launch() builds a shot, advance() moves it and asks
 * landed() after each sub-step, and predict() chains these until a landing.
 */
#include "game/play_flight.h"

#include <cmath>

namespace {

GridBoard cells_of(const SoloBoard& board) {
    GridBoard cells;
    cells.reserve(board.size());
    for (const BubbleRecord& b : board) cells.push_back({b.r, b.c, b.color});
    return cells;
}

}  // namespace

// _index is built from _cells, so _cells must stay declared before it in the class.
ShotFlight::ShotFlight(const SoloBoard& board, double shift_y)
    : _cells(cells_of(board)), _index(_cells), _shift(shift_y) {}

Shot ShotFlight::launch(double angle, int colour, std::string kind) {
    Shot shot;
    shot.x = VantuGeometry::ORIGIN.x;
    shot.y = VantuGeometry::ORIGIN.y;
    shot.vx = std::cos(angle) * SHOT_SPEED;
    shot.vy = std::sin(angle) * SHOT_SPEED;
    shot.color = colour;
    shot.path = {VantuGeometry::ORIGIN};
    shot.kind = std::move(kind);
    return shot;
}

bool ShotFlight::landed(const Shot& shot) const {
    // The ceiling test comes first because it is the only one that can stop a fire shot.
    if (shot.y <= VantuGeometry::TOP + _shift) return true;
    if (shot.kind == "fire") return false;
    // The board is drawn shift_y lower; measuring the shot shift_y higher against the unshifted
    // cells is the same test.
    return _index.hits(shot.x, shot.y - _shift);
}

std::optional<Shot> ShotFlight::predict(const SoloBoard& board, double shift_y, double angle,
                                        int colour, const std::string& kind, double dt,
                                        int max_frames) {
    const ShotFlight flight(board, shift_y);
    Shot shot = launch(angle, colour, kind);
    for (int frame = 0; frame < max_frames; ++frame) {
        if (flight.advance(shot, dt, [](double, double) {})) return shot;
    }
    return std::nullopt;
}
