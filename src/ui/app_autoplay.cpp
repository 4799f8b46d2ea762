/*
 * Plays by polling: each call to step() reads the play controller and answers with at most one
 * gesture, which the caller must carry out before the state can move on. A shot runs through
 * readiness, a pause, choose(), a press, repeated moves and a release, with the timers and phase
 * kept between calls. To choose, every candidate angle is flown and settled on a copy of the
 * outcome, so the controller itself is only read.
 */
#include "ui/app_autoplay.h"

#include <cmath>

#include "game/play_flight.h"
#include "rules/solo_rules.h"

namespace {

constexpr double FRAME_S = 1.0 / 60;

// Same-colour plain neighbours of a resting bubble.
int partners(const SoloBoard& board, const BubbleRecord& b) {
    // The bubble is already on the board, so its own cell is skipped, or it would be compared with
    // itself.
    int n = 0;
    for (const BubbleRecord& o : board) {
        if ((o.r == b.r && o.c == b.c) || o.color != b.color || o.kind != BubbleKind::plain) continue;
        if (VantuGeometry::neighbors({o.r, o.c, o.color}, {b.r, b.c, b.color})) ++n;
    }
    return n;
}

// A point well along the aim, where a finger would hold it.
engine::Vec2 aim_point(double angle) {
    return {static_cast<float>(VantuPlay::ORIGIN.x + std::cos(angle) * 160),
            static_cast<float>(VantuPlay::ORIGIN.y + std::sin(angle) * 160)};
}

}  // namespace

double AutoPilot::_value_of(const VantuPlay& play, double angle, int colour, const std::string& kind) const {
    const std::optional<Shot> shot = ShotFlight::predict(play.board, play.shift_y, angle, colour, kind, FRAME_S);
    // No predicted landing ranks below ordinary misses, yet above any result that crosses the
    // limit line (-500).
    if (!shot) return -100;
    // The rules hold the board unshifted; the flight ran on the shifted field.
    const FieldSpot at = FieldSpot::point(shot->x, shot->y - play.shift_goal);
    int popped = 0, dropped = 0;
    std::optional<BubbleRecord> placed;
    SoloBoard after;
    if (kind.empty()) {
        SoloSettleResult r = VantuSolo::solo_settle(play.board, {at, colour});
        popped = static_cast<int>(r.popped.size()), dropped = static_cast<int>(r.dropped.size());
        placed = r.placed, after = std::move(r.board);
    } else {
        std::vector<FieldPoint> path;
        for (const FieldPoint& p : shot->path) path.push_back({p.x, p.y - play.shift_goal});
        PowerResult r = VantuSolo::apply_powerup(kind, play.board, at, path);
        popped = static_cast<int>(r.popped.size()), dropped = static_cast<int>(r.dropped.size());
        placed = r.placed, after = std::move(r.board);
    }
    double value = 0;
    if (popped > 0) {
        // Three popped and two dropped give 1 + 3 + 3 = 7; emptying the board outweighs ordinary
        // pops.
        value = 1 + popped + 1.5 * dropped + (after.empty() ? 50 : 0);
    } else if (placed) {
        // Two partners in row 5 score 0.8 - 0.15 = 0.65; none in row 10 scores -0.3.
        value = 0.4 * partners(after, *placed) - 0.03 * placed->r;
    } else {
        value = -2;
    }
    double lowest = 0;
    for (const BubbleRecord& b : after) lowest = std::max(lowest, VantuGeometry::py(b.r));
    // Touching the line with a bubble's lower edge already counts, and the penalty outweighs even
    // the bonus for an empty board.
    if (lowest + play.shift_goal + VantuGeometry::R >= VantuGeometry::LIMIT) value -= 500;
    return value;
}

double AutoPilot::choose(const VantuPlay& play, bool& swap_first) {
    const double span = VantuPlay::AIM_MAX - VantuPlay::AIM_MIN;
    // A loaded power wins over fever's rainbow; an empty kind selects the ordinary settle.
    auto kind_of = [&](const std::string& power) { return !power.empty() ? power : play.fever_active ? "rainbow" : ""; };
    double best = -1e18, best_angle = -std::numbers::pi / 2;
    swap_first = false;
    for (int option = 0; option < 2; ++option) {
        if (option == 1 && play.next_colour == play.current && play.next_power == play.current_power) break;
        const int colour = option == 0 ? play.current : play.next_colour;
        const std::string kind = kind_of(option == 0 ? play.current_power : play.next_power);
        for (int i = 0; i < AIMS; ++i) {
            // Angles are the midpoints of equal slices, so neither end of the aiming range is
            // tried.
            const double angle = VantuPlay::AIM_MIN + span * (i + 0.5) / AIMS;
            // A swap costs a moment, so it must be clearly better to be worth it.
            const double v = _value_of(play, angle, colour, kind) + _noise.next() * 0.3 - (option ? 0.5 : 0);
            // Ties keep the earlier candidate, hence the loaded bubble.
            if (v > best) best = v, best_angle = angle, swap_first = option == 1;
        }
    }
    return best_angle;
}

AutoPilot::Step AutoPilot::step(const VantuPlay& play, double now) {
    if (mode_in(play.mode(), {Mode::win, Mode::loss})) {
        _phase = Phase::idle;
        if (_panel_at < 0) _panel_at = now;
        if (now - _panel_at < TAP_MS) return {};
        // Restarts the wait, so a panel that stays open is tapped again only after another full
        // pause.
        _panel_at = -1;
        return {Gesture::tap_panel, {200, 360}};
    }
    _panel_at = -1;
    if (play.mode() != Mode::play) return {};
    if (_phase == Phase::holding) {
        if (now - _pressed_at < HOLD_MS) return {Gesture::move, aim_point(_angle)};
        _phase = Phase::idle;
        _ready_at = -1;
        return {Gesture::release, aim_point(_angle)};
    }
    const bool ready = !play.projectile && !play.reload_cycle(now) && !play.swapping() && !play.drop_anim;
    // Any interruption restarts the thinking pause.
    if (!ready) {
        _ready_at = -1;
        return {};
    }
    if (_ready_at < 0) _ready_at = now;
    if (now - _ready_at < THINK_MS) return {};
    bool swap = false;
    _angle = choose(play, swap);
    // One swap at most per shot, otherwise the noise could keep swapping back and forth; after it
    // the angle is chosen afresh.
    if (swap && !_swap_done) {
        _swap_done = true;
        _ready_at = -1;
        return {Gesture::tap_pod, {static_cast<float>(VantuPlay::NEXT_POD.x), static_cast<float>(VantuPlay::NEXT_POD.y)}};
    }
    _swap_done = false;
    _phase = Phase::holding;
    _pressed_at = now;
    return {Gesture::press, aim_point(_angle)};
}
