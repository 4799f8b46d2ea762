/*
 * Picks a shot by playing out the candidates and comparing scores. choose() takes the loaded
 * bubble and, if its colour or power differs, the next one, predicts a fan of flights, settles
 * each landing with the rules and hands the resulting board to _judge(). Predicted flights are
 * shared between options where possible, while settling is done anew for each. One noise value is
 * drawn per scored landing, so the generator's state carries over from call to call.
 */
#include "bot.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "game/play_flight.h"
#include "rules/geometry.h"
#include "rules/solo_rules.h"

namespace {

// What the controller's fire() would make of a bubble carrying `power`.
std::string shot_kind(const VantuPlay& play, const std::string& power) {
    // A power outranks fever. An empty result means a plain shot, which choose() sends to
    // solo_settle instead of apply_powerup.
    if (!power.empty()) return power;
    return play.fever_active ? "rainbow" : "";
}

// Same-colour plain neighbours of a resting bubble: a shot that builds a pair is worth a little.
int partners(const SoloBoard& board, const BubbleRecord& b) {
    int n = 0;
    for (const BubbleRecord& o : board) {
        if (o.r == b.r && o.c == b.c) continue;
        if (o.color != b.color || o.kind != BubbleKind::plain) continue;
        if (VantuGeometry::neighbors({o.r, o.c, o.color}, {b.r, b.c, b.color})) ++n;
    }
    return n;
}

}  // namespace

double AimBot::_judge(const VantuPlay& play, const SoloBoard& after, int popped, int dropped,
                      const BubbleRecord* placed) const {
    double value = 0;
    // Three popped and two dropped score 1 + 3 + 3.2 = 7.2, so a dropped bubble counts for more
    // than a popped one.
    if (popped > 0) {
        value += 1.0 + popped + 1.6 * dropped;
        if (after.empty()) value += 100;  // clearing the board ends the level
    } else if (placed != nullptr) {
        // Two partners at row 10 give 0.9 - 0.4 = 0.5.
        value += 0.45 * partners(after, *placed);
        value -= 0.04 * placed->r;  // deep misses bring the line closer
    } else {
        value -= 2;
    }
    // Anything at or past the line loses the level at once.
    double lowest = 0;
    for (const BubbleRecord& b : after) lowest = std::max(lowest, VantuGeometry::py(b.r));
    // Row heights leave out the board's shift, so it is added before comparing with the limit, and
    // R reaches the bubble's lower edge.
    if (lowest + play.shift_goal + VantuGeometry::R >= VantuGeometry::LIMIT) value -= 1000;
    return value;
}

BotChoice AimBot::choose(const VantuPlay& play) {
    struct Option {
        int colour;
        std::string kind;
        bool swap;
    };
    std::vector<Option> options{{play.current, shot_kind(play, play.current_power), false}};
    if (play.next_colour != play.current || play.next_power != play.current_power) {
        options.push_back({play.next_colour, shot_kind(play, play.next_power), true});
    }

    BotChoice best;
    best.value = -1e18;
    const double span = VantuPlay::AIM_MAX - VantuPlay::AIM_MIN;
    // Landing points depend only on whether the shot burns through bubbles, not on its colour.
    std::vector<std::optional<Shot>> landing[2];
    for (const Option& option : options) {
        const int burns = option.kind == "fire";
        std::vector<std::optional<Shot>>& cached = landing[burns];
        // Misses are stored as empty entries, so a fan that lands nowhere still counts as filled.
        if (cached.empty()) {
            cached.resize(AIMS);
            for (int i = 0; i < AIMS; ++i) {
                // Aims sit mid-slice, so the first is span / 112 past AIM_MIN and neither limit is
                // tried. The formula for best.angle below must match this one.
                const double angle = VantuPlay::AIM_MIN + span * (i + 0.5) / AIMS;
                cached[i] = ShotFlight::predict(play.board, play.shift_y, angle, 0, option.kind, _dt);
            }
        }
        for (int i = 0; i < AIMS; ++i) {
            if (!cached[i]) continue;
            const Shot& shot = *cached[i];
            const double x = shot.x;
            // Flight positions include the board's shift; the rules want it taken off, here and
            // for each path point.
            const double y = shot.y - play.shift_goal;
            double value = 0;
            if (option.kind.empty()) {
                const SoloSettleResult r =
                    VantuSolo::solo_settle(play.board, {FieldSpot::point(x, y), option.colour});
                value = _judge(play, r.board, static_cast<int>(r.popped.size()),
                               static_cast<int>(r.dropped.size()), r.placed ? &*r.placed : nullptr);
            } else {
                std::vector<FieldPoint> path;
                for (const FieldPoint& p : shot.path) path.push_back({p.x, p.y - play.shift_goal});
                const PowerResult r =
                    VantuSolo::apply_powerup(option.kind, play.board, FieldSpot::point(x, y), path);
                value = _judge(play, r.board, static_cast<int>(r.popped.size()),
                               static_cast<int>(r.dropped.size()), r.placed ? &*r.placed : nullptr);
            }
            value += _noise.next() * NOISE;
            // The strict comparison keeps the earlier option on a tie, which is the unswapped one.
            if (value > best.value) {
                best.value = value;
                best.angle = VantuPlay::AIM_MIN + span * (i + 0.5) / AIMS;
                best.swap = option.swap;
            }
        }
    }
    // If nothing landed, value is still -1e18 and swap is false.
    return best;
}
