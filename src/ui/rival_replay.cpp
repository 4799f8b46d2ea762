/*
 * Turns sparse board states into continuous motion. update() compares the incoming shot counter
 * with _seen: a higher one launches a shot and holds the new board in _pending, while a board that
 * comes with no shot in flight shows at once. step() flies the shot, and _land() then swaps the
 * held board in and bursts the cells that vanished.
 */
#include "ui/rival_replay.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "rules/board.h"

using G = VantuGeometry;
using json = nlohmann::json;

RivalReplay::RivalReplay() : _random(std::random_device{}()) {}

// Setting _seen to -1 makes the next state count as first sight, so its board is shown without a
// shot. reduced_motion is left as it was.
void RivalReplay::reset() {
    board.clear();
    aim = target = -std::numbers::pi / 2;
    current = -1;
    shot.reset();
    particles.clear();
    _pending.clear();
    _has_pending = false;
    _seen = -1;
}

void RivalReplay::update(const json& rival) {
    if (!rival.is_object() || rival.empty()) {
        reset();
        return;
    }
    update(wire_read<WireRival>(rival).value);
}

void RivalReplay::update(const std::optional<WireRival>& rival) {
    if (!rival) {
        reset();
        return;
    }
    current = rival->current.value_or(-1);
    target = rival->aim.value_or(target);
    GridBoard next = VantuBoard::unpack(rival->board);
    const WireRivalShot& fired = rival->shot;
    const int n = fired.n;

    if (_seen < 0) {  // first sight: what happened before is not replayed
        _seen = n;
        board = std::move(next);
        return;
    }
    if (n > _seen) {
        // The older shot lands early, so its held board and bursts are shown before _pending is
        // overwritten. If the counter jumped by several, one shot stands for them all.
        if (shot) _land();
        _seen = n;
        _pending = std::move(next);
        _has_pending = true;
        // The aim snaps rather than eases here, because the shot's velocity is taken from it on
        // the next line.
        if (fired.angle) aim = target = *fired.angle;
        shot = Shot{G::ORIGIN, {std::cos(aim) * SPEED, std::sin(aim) * SPEED}, fired.color};
    } else if (shot) {
        _pending = std::move(next);  // waits for the landing of the shot in flight
        _has_pending = true;
    } else {
        board = std::move(next);
    }
}

void RivalReplay::step(double dt) {
    // Written this way round, the test also turns away a NaN dt.
    if (!(dt > 0)) return;
    aim += (target - aim) * std::min(1.0, dt * AIM_EASE);
    if (shot) {
        // Sub-steps of at most 6 units, so the shot never skips past a bubble.
        const int k = std::max(1, static_cast<int>(std::ceil(dt * SPEED / 6)));
        // For example, a dt of 0.016 covers 16 units, so k is 3 and each sub-step moves about 5.3.
        const double h = dt / k;
        for (int i = 0; i < k && shot; ++i) {
            shot->pos.x += shot->vel.x * h;
            shot->pos.y += shot->vel.y * h;
            if (shot->pos.x < G::R) {
                shot->pos.x = G::R;
                // The sign is forced rather than flipped, so the shot always leaves the wall
                // inward.
                shot->vel.x = std::abs(shot->vel.x);
            } else if (shot->pos.x > G::W - G::R) {
                shot->pos.x = G::W - G::R;
                shot->vel.x = -std::abs(shot->vel.x);
            }
            if (shot->pos.y <= G::TOP || VantuBoard::hits(board, shot->pos.x, shot->pos.y)) _land();
        }
    }
    for (Particle& p : particles) {
        p.pos.x += p.vel.x * dt;
        p.pos.y += p.vel.y * dt;
        p.vel.y += GRAVITY * dt;
        p.life -= dt;
    }
    std::erase_if(particles, [](const Particle& p) { return p.life <= 0; });
}

void RivalReplay::_land() {
    GridBoard after = _has_pending ? std::move(_pending) : board;
    // Only cells of the old board are looked up, so a bubble that is new in the landed board does
    // not burst.
    for (const GridCell& cell : board) {
        if (std::find(after.begin(), after.end(), cell) == after.end()) _burst(cell);
    }
    board = std::move(after);
    _pending.clear();
    _has_pending = false;
    shot.reset();
}

void RivalReplay::_burst(const GridCell& gone) {
    const FieldPoint at = G::point(gone.r, gone.c);
    const int count = reduced_motion ? 2 : 6;
    for (int i = 0; i < count; ++i) {
        const double a = _uniform() * 2 * std::numbers::pi;
        const double speed = 60 + 160 * _uniform();
        particles.push_back({at, {std::cos(a) * speed, std::sin(a) * speed}, gone.color,
                             0.35 + 0.3 * _uniform(), 3 + 4 * _uniform()});
    }
}
