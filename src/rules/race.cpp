#include "rules/race.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <optional>
#include <vector>

#include "rules/board.h"
#include "rules/cell_index.h"
#include "rules/solo_rules.h"
#include "rules/trig.h"

using G = VantuGeometry;

namespace {

// State fields are plain ints that travel as JSON numbers; a hostile or corrupt state must not
// make the rules overflow, so every sum is taken wide and pinned to the int range.
int pinned(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

void add_to(int& field, int64_t amount) { field = pinned(int64_t{field} + amount); }

RaceShot refusal(std::string_view text) {
    RaceShot shot;
    shot.error = text;
    return shot;
}

// The arenas are the solo outlines under their race names; an unknown arena keeps everything.
GridBoard mask_arena(std::string_view arena, const GridBoard& board) {
    std::string_view outline = "full";
    if (arena == "mirror") outline = "hourglass";
    if (arena == "towers") outline = "towers";
    if (arena == "fortress") outline = "diamond";
    return VantuSolo::filter_shape(outline, VantuRace::RACE_ROWS, board);
}

// The launcher is offered the colours still on the board, so a shot always has a partner;
// an empty board (cleared, or a corrupt state) falls back to the first three colours.
int pick_colour(const GridBoard& board, VantuRng& rng) {
    const std::vector<int> choices = VantuBoard::palette(board);
    if (choices.empty()) return rng.next_int(3);  // [0, 1, 2][i] is i
    return choices[rng.next_int(static_cast<int>(choices.size()))];
}

// Colour of a garbage bubble or of a pushed row's bubble.
int arrival_colour(RacerState& state) { return state.rng.next_int(std::max(state.colors, 1)); }

bool aim_allowed(double angle) {
    return std::isfinite(angle) && angle >= -std::numbers::pi + VantuRace::AIM_MARGIN &&
           angle <= -VantuRace::AIM_MARGIN;
}

// Steps the shot from the muzzle until it meets the ceiling or comes close to a bubble. The
// server and every client step it identically, so the stop point agrees to the last bit.
std::optional<FieldPoint> fly(const GridBoard& board, double angle) {
    const CellIndex index(board);
    // Most of a flight is the climb below the board, where nothing can be near. Once the shot is
    // at least REACH below the lowest centre, every centre is at least REACH away vertically, so
    // the hit test would say no; skipping it there changes no result, only the cost.
    constexpr double REACH = 2 * G::R - 1;
    double lowest = -std::numeric_limits<double>::infinity();
    for (const GridCell& cell : board) lowest = std::max(lowest, G::py(cell.r));
    double x = G::ORIGIN.x;
    double y = G::ORIGIN.y;
    // Our own sine and cosine: the C libraries of the server and of a browser differ in the
    // last bit, and a shot flies hundreds of steps on these two numbers.
    const SinCos heading = VantuTrig::sin_cos(angle);
    double dx = heading.cos * VantuRace::SHOT_STEP;
    const double dy = heading.sin * VantuRace::SHOT_STEP;
    for (int i = 0; i < VantuRace::SHOT_LIMIT; ++i) {
        x += dx;
        y += dy;
        if (x < G::R) {
            x = G::R;
            dx = std::abs(dx);
        }
        if (x > G::W - G::R) {
            x = G::W - G::R;
            dx = -std::abs(dx);
        }
        if (y <= G::TOP) return FieldPoint{x, y};
        if (y - lowest < REACH && index.hits(x, y)) return FieldPoint{x, y};
    }
    return std::nullopt;
}

// The streak a shot leaves. A negative combo (never made by these rules) counts as none.
int streak_after(int combo, bool popped) {
    return popped ? pinned(int64_t{std::max(combo, 0)} + 1) : 0;
}

// Turns a settled shot into the shot result, scored with the shooter's streak before it.
RaceShot score_shot(SettleResult settled, int combo) {
    RaceShot shot;
    const bool popped = !settled.popped.empty();
    shot.combo = streak_after(combo, popped);
    if (popped) {
        const auto popped_count = static_cast<int64_t>(settled.popped.size());
        const auto dropped_count = static_cast<int64_t>(settled.dropped.size());
        const int64_t points =
            popped_count * VantuRace::POP_POINTS + dropped_count * VantuRace::DROP_POINTS;
        shot.gain = pinned(points * std::min(shot.combo, VantuRace::MAX_COMBO));
        shot.attack =
            VantuRace::attack_for(pinned(popped_count), pinned(dropped_count), shot.combo);
    }
    shot.sent = shot.attack;
    shot.board = std::move(settled.board);
    shot.popped = std::move(settled.popped);
    shot.dropped = std::move(settled.dropped);
    shot.placed = settled.placed;
    return shot;
}

// After too many misses the whole board moves two rows down (keeping each row's parity, so the
// hexagonal alignment holds) and two full rows arrive at the ceiling.
void push_board(RacerState& state) {
    for (GridCell& cell : state.board) cell.r = pinned(int64_t{cell.r} + 2);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < G::COLS; ++c) state.board.push_back({r, c, arrival_colour(state)});
    }
}

// Keeps the waiting colour when the board still has it; otherwise it would be a dead shot.
void load_next_colours(RacerState& state) {
    const std::vector<int> colours = VantuBoard::palette(state.board);
    const bool kept = std::find(colours.begin(), colours.end(), state.next) != colours.end();
    state.current = kept ? state.next : pick_colour(state.board, state.rng);
    state.next = pick_colour(state.board, state.rng);
}

void update_status(RacerState& state, const GridCell& placed) {
    if (state.board.empty()) {
        state.status = RaceStatus::cleared;
        const int64_t spare = VantuRace::CLEAR_BONUS_SHOTS - int64_t{state.shots};
        add_to(state.score, std::max<int64_t>(0, spare) * VantuRace::CLEAR_BONUS_POINTS);
    } else if (placed == G::INVALID || G::past_line(state.board)) {
        state.status = RaceStatus::lost;
    }
}

bool occupied(const GridBoard& board, const GridCell& cell) {
    return CellIndex(board).find(cell.r, cell.c) >= 0;
}

// A landing of one colour throughout would hand the victim a free pop, so the first of three
// or more alike is moved to a different colour.
void break_uniform_landing(RacerState& state, GridBoard& placed, size_t first_in_board) {
    if (placed.size() <= 2 || state.colors <= 1) return;
    const int colour = placed.front().color;
    const bool alike = std::all_of(placed.begin(), placed.end(),
                                   [&](const GridCell& cell) { return cell.color == colour; });
    if (!alike) return;
    const int64_t shifted = int64_t{colour} + 1 + state.rng.next_int(state.colors - 1);
    const int recoloured = static_cast<int>(shifted % state.colors);
    placed.front().color = recoloured;
    state.board[first_in_board].color = recoloured;
}

}  // namespace

std::string_view status_name(RaceStatus status) {
    switch (status) {
        case RaceStatus::playing: return "playing";
        case RaceStatus::cleared: return "cleared";
        case RaceStatus::lost: return "lost";
    }
    return "playing";
}

std::string_view VantuRace::arena_shape_for(int round) {
    const int index = round <= 1 ? 0 : (round - 1) % static_cast<int>(ARENA_SHAPES.size());
    return ARENA_SHAPES[index];
}

RaceLayout VantuRace::race_layout(int64_t seed_value, int round) {
    RaceLayout layout;
    layout.rng = VantuRng(seed_value);
    layout.shape = arena_shape_for(round);
    layout.board = mask_arena(layout.shape,
                              VantuBoard::create_level(1, layout.rng, RACE_ROWS, RACE_COLOURS));
    return layout;
}

int VantuRace::attack_for(int popped, int dropped, int combo) {
    if (popped <= 0) return 0;
    const int64_t base = ATTACK_MATCH[std::min<size_t>(popped, ATTACK_MATCH.size() - 1)] +
                         std::max(dropped, 0) / ATTACK_DROP_DIVISOR;
    if (base == 0) return 0;
    const int top_streak = static_cast<int>(ATTACK_COMBO.size()) - 1;
    return pinned(base + ATTACK_COMBO[static_cast<size_t>(std::clamp(combo, 0, top_streak))]);
}

RacerState VantuRace::new_player(int64_t seed_value, int round) {
    RaceLayout layout = race_layout(seed_value, round);
    RacerState state;
    state.initial = pinned(static_cast<int64_t>(layout.board.size()));
    state.board = std::move(layout.board);
    state.rng = layout.rng;
    state.shape = layout.shape;
    state.current = pick_colour(state.board, state.rng);
    state.next = pick_colour(state.board, state.rng);
    return state;
}

RaceShot VantuRace::predict(const GridBoard& board, int current, int combo, double angle) {
    if (!aim_allowed(angle)) return refusal(REFUSE_AIM);
    const std::optional<FieldPoint> stop = fly(board, angle);
    if (!stop) return refusal(REFUSE_UNRESOLVED);
    return score_shot(VantuBoard::settle_at(board, stop->x, stop->y, current), combo);
}

RaceShot VantuRace::shoot(RacerState& state, double angle) {
    if (state.status != RaceStatus::playing) return refusal(REFUSE_FINISHED);
    RaceShot shot = predict(state.board, state.current, state.combo, angle);
    if (!shot.ok()) return shot;

    state.board = shot.board;
    add_to(state.shots, 1);
    state.combo = shot.combo;
    if (!shot.popped.empty()) {
        state.misses = 0;
        add_to(state.score, shot.gain);
        add_to(state.garbage_sent, shot.attack);
    } else {
        add_to(state.misses, 1);
        // ">=" rather than "==" so a state that arrives with too many misses still pushes.
        if (state.misses >= MISSES_BEFORE_PUSH) {
            state.misses = 0;
            push_board(state);
        }
    }
    load_next_colours(state);
    update_status(state, shot.placed);
    return shot;
}

GridBoard VantuRace::land_garbage(RacerState& state) {
    if (state.status != RaceStatus::playing || state.incoming <= 0) return {};
    const int count = std::min(state.incoming, per_landing());

    std::array<int, G::COLS> columns;
    std::iota(columns.begin(), columns.end(), 0);
    for (int i = G::COLS - 1; i >= 1; --i) {
        std::swap(columns[i], columns[state.rng.next_int(i + 1)]);
    }

    // Every bubble of one landing rises against the board as it was before the landing, so they
    // spread along the underside instead of stacking on one another; only when that spot is
    // already taken does a bubble rise against the board as it is now.
    const GridBoard before = state.board;
    GridBoard placed;
    for (int i = 0; i < count; ++i) {
        // A quarter step right of an even row's centre, so the bubble leans into a fixed column.
        const double x = G::px(0, columns[i]) + G::STEP / 4;
        const int colour = arrival_colour(state);  // drawn whether or not a cell is found
        GridCell cell = VantuBoard::rise(before, x, colour).placed;
        if (cell == G::INVALID || occupied(state.board, cell)) {
            cell = VantuBoard::rise(state.board, x, colour).placed;
        }
        if (cell == G::INVALID) continue;
        state.board.push_back(cell);
        placed.push_back(cell);
    }
    break_uniform_landing(state, placed, before.size());

    state.incoming -= count;
    add_to(state.landed, 1);
    state.last_landing = placed;
    if (G::past_line(state.board)) state.status = RaceStatus::lost;
    return placed;
}
