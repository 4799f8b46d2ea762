/*
 * Picks a shot by brute force: angles spread evenly over the allowed arc are each played out with
 * the race rules, scored and sorted, and a pick is made from the top of that list. A per-strength
 * table of numbers sets how wide the search is and how often and how far the result strays from
 * the best. The remaining functions turn a plan into visible behaviour, adding hand noise, pauses
 * and a turning aim, and keep their angles inside the same arc.
 */
#include "server/bot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "rules/board.h"

namespace {

using G = VantuGeometry;

constexpr double LOW = -std::numbers::pi + VantuRace::AIM_MARGIN;
constexpr double HIGH = -VantuRace::AIM_MARGIN;
constexpr double AIM_SPEED = 2.2;  // radians per second: a quick but visible turn

// The tables in style_of fill these fields by position, so a new or moved field means editing all
// three rows.
struct Style {
    int candidates;       // angles tried across the whole arc
    bool thinks_of_swap;  // also tries the next colour
    double swap_whim;     // chance to swap for no good reason
    double blunder;       // chance to take a weaker shot than its best
    int blunder_pool;     // ... chosen among this many of the best
    double noise;         // standard deviation of its hand, radians
    double pace_low;      // part of the pace window it uses
    double pace_high;
};

const Style& style_of(BotStrength strength) {
    static const Style EASY{28, false, 0.10, 0.35, 12, 0.045, 0.45, 1.0};
    static const Style MEDIUM{64, true, 0.04, 0.15, 5, 0.022, 0.2, 0.85};
    static const Style HARD{120, true, 0.0, 0.05, 3, 0.008, 0.0, 0.55};
    switch (strength) {
        case BotStrength::easy: return EASY;
        case BotStrength::hard: return HARD;
        case BotStrength::medium: break;
    }
    return MEDIUM;
}

double uniform(std::mt19937_64& rng) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); }

struct Candidate {
    double angle;
    bool swap;
    double value;
};

// Every tried angle with its value, best first.
std::vector<Candidate> rank_candidates(const RacerState& state, const Style& style) {
    std::vector<Candidate> ranked;
    // With two equal colours a swap changes nothing, so the second pass is left out.
    const int colours_tried = style.thinks_of_swap && state.next != state.current ? 2 : 1;
    ranked.reserve(static_cast<size_t>(style.candidates * colours_tried));
    for (int k = 0; k < colours_tried; ++k) {
        RacerState trial_state = state;
        if (k == 1) std::swap(trial_state.current, trial_state.next);
        for (int i = 0; i < style.candidates; ++i) {
            // Takes the middle of each of `candidates` equal slices, so no try lands exactly on
            // LOW or HIGH. With 28 candidates the first lies 0.5/28 of the way along the arc.
            const double angle = LOW + (HIGH - LOW) * (i + 0.5) / style.candidates;
            const RaceShot shot =
                VantuRace::predict(state.board, trial_state.current, state.combo, angle);
            // A swap costs a moment, so it must buy a clearly better shot.
            const double cost = k == 1 ? 1.5 : 0.0;
            ranked.push_back({angle, k == 1, RaceBot::value_of(shot, trial_state) - cost});
        }
    }
    // Stable, so equal values keep the order they were tried in: shots without a swap first, then
    // smaller angles.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Candidate& a, const Candidate& b) { return a.value > b.value; });
    return ranked;
}

int same_colour_neighbours(const GridBoard& board, const GridCell& placed) {
    int count = 0;
    for (const GridCell& cell : board) {
        if (cell == placed || cell.color != placed.color) continue;
        if (VantuGeometry::neighbors(cell, placed)) ++count;
    }
    return count;
}

}  // namespace

// Matches the exact lowercase words; on any other text `out` is left as it was.
bool parse_bot_strength(std::string_view text, BotStrength& out) {
    if (text == "easy") out = BotStrength::easy;
    else if (text == "medium") out = BotStrength::medium;
    else if (text == "hard") out = BotStrength::hard;
    else return false;
    return true;
}

std::string_view bot_strength_name(BotStrength strength) {
    switch (strength) {
        case BotStrength::easy: return "easy";
        case BotStrength::hard: return "hard";
        case BotStrength::medium: break;
    }
    return "medium";
}

std::string_view RaceBot::name_for(BotStrength strength) {
    switch (strength) {
        case BotStrength::easy: return "Pip (bot)";
        case BotStrength::hard: return "Blaze (bot)";
        case BotStrength::medium: break;
    }
    return "Bolt (bot)";
}

double RaceBot::value_of(const RaceShot& shot, const RacerState& state) {
    // Far below the -1000 of a losing shot, so a shot that cannot be played ranks last even when
    // every other one loses.
    if (!shot.ok() || shot.placed == G::INVALID) return -1e9;
    if (G::past_line(shot.board)) return -1000.0;  // never lose the board by its own hand
    const double popped = static_cast<double>(shot.popped.size());
    const double dropped = static_cast<double>(shot.dropped.size());
    // Popping 3 and dropping 2 with an attack of 1 scores 9 + 8 + 6 = 23, before the row costs
    // below.
    double value = 3.0 * popped + 4.0 * dropped + 6.0 * shot.attack;
    if (shot.board.empty()) value += 500.0;  // the winning shot
    if (popped == 0) {
        // A quiet shot should at least build toward a group and stay well clear of the line.
        value += 1.2 * same_colour_neighbours(shot.board, shot.placed);
        // Applies when this miss would bring the count to MISSES_BEFORE_PUSH. A quiet shot
        // touching two of its colour then scores 2.4 - 6 = -3.6.
        if (state.misses + 1 >= VantuRace::MISSES_BEFORE_PUSH) value -= 6.0;
    }
    // Row 9 costs 2.5 and row 11 costs 7.5. The small cost per row after it mostly settles near
    // ties in favour of lower row numbers.
    if (shot.placed.r >= 9) value -= 2.5 * (shot.placed.r - 8);
    value -= 0.05 * shot.placed.r;
    return value;
}

BotPlan RaceBot::choose(const RacerState& state, BotStrength strength, std::mt19937_64& rng) {
    const Style& style = style_of(strength);
    const std::vector<Candidate> ranked = rank_candidates(state, style);
    size_t pick = 0;
    // The pool includes the best shot, so an easy bot that blunders still takes it one time in 12.
    // The list is never empty, as every style tries at least 28 angles, so `pool - 1` cannot wrap
    // around.
    if (uniform(rng) < style.blunder) {
        const size_t pool = std::min<size_t>(ranked.size(), static_cast<size_t>(style.blunder_pool));
        pick = std::uniform_int_distribution<size_t>(0, pool - 1)(rng);
    }
    BotPlan plan{ranked[pick].angle, ranked[pick].swap};
    // Keeps the angle that was chosen for the other colour, which is what makes the swap a
    // mistake. For the easy style this is the only way to swap. A whim of 0.0 never fires, as the
    // draw is never below 0.
    if (!plan.swap && uniform(rng) < style.swap_whim) plan.swap = true;
    return plan;
}

double RaceBot::with_noise(double angle, BotStrength strength, std::mt19937_64& rng) {
    std::normal_distribution<double> hand(0.0, style_of(strength).noise);
    return std::clamp(angle + hand(rng), LOW, HIGH);
}

int64_t RaceBot::pause_ms(BotStrength strength, int64_t min_ms, int64_t max_ms, std::mt19937_64& rng) {
    const Style& style = style_of(strength);
    const double span = static_cast<double>(std::max<int64_t>(0, max_ms - min_ms));
    // For a window of 1000 to 3000 ms, easy pauses about 1900 to 3000 ms and hard about 1000 to
    // 2100 ms. If max_ms is below min_ms the span is 0 and the pause is min_ms.
    const double u = style.pace_low + (style.pace_high - style.pace_low) * uniform(rng);
    return min_ms + static_cast<int64_t>(std::llround(span * u));
}

double RaceBot::aim_toward(double aim, double target, int64_t dt_ms) {
    // A step of 100 ms allows a turn of 0.22 radians, and a nearer target is reached exactly,
    // without overshoot. Negative time counts as 0, because std::clamp needs its lower bound not
    // to exceed the upper.
    const double reach = AIM_SPEED * static_cast<double>(std::max<int64_t>(0, dt_ms)) / 1000.0;
    const double delta = std::clamp(target - aim, -reach, reach);
    return std::clamp(aim + delta, LOW, HIGH);
}

double RaceBot::drift_target(double aim, std::mt19937_64& rng) {
    const double swing = std::uniform_real_distribution<double>(-0.6, 0.6)(rng);
    // Stays 0.2 radians inside the arc's ends, so an idle aim does not wander right up to the
    // limit.
    return std::clamp(aim + swing, LOW + 0.2, HIGH - 0.2);
}
