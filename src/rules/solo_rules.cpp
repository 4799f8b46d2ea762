#include "rules/solo_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rules/board.h"
#include "rules/cell_index.h"
#include "rules/rules_log.h"

using G = VantuGeometry;

namespace {

// ---- Points and cells ------------------------------------------------------------------------

// Finite points far off the field are pulled in to this distance: still far from every cell, but
// their squares no longer overflow, so "nearest" keeps its meaning.
constexpr double FAR = 1e6;

// Within a row the lost board greys in a 0 / 14 / 28 ms ripple, so it does not flip as one line.
constexpr double COLUMN_STAGGER = 14.0;

std::optional<FieldPoint> finite_point(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    return FieldPoint{std::clamp(x, -FAR, FAR), std::clamp(y, -FAR, FAR)};
}

// The point a spot stands for; none when it is NaN or infinite, which lands nowhere.
std::optional<FieldPoint> spot_point(const FieldSpot& at) {
    if (at.x && at.y) return finite_point(*at.x, *at.y);
    const int32_t r = at.r.value_or(0);
    const int32_t c = at.c.value_or(0);
    return finite_point(G::px(r, c), G::py(r));
}

// The cell a spot aims at: its (r, c) when both are given, else the slot cell whose centre is
// nearest to its point, free or not (ties to the first in row-major order). A point that is not
// finite has no nearest cell.
std::optional<GridCell> spot_cell(const FieldSpot& at) {
    if (at.r && at.c) return GridCell{*at.r, *at.c, 0};
    const std::optional<FieldPoint> point = spot_point(at);
    if (!point) return std::nullopt;
    std::optional<GridCell> best;
    double best_gap = std::numeric_limits<double>::infinity();
    for (int r = 0; r < G::SLOT_ROWS; ++r) {
        for (int c = 0; c < G::COLS; ++c) {
            const double d = G::gap(G::px(r, c), G::py(r), point->x, point->y);
            if (d < best_gap) {
                best = GridCell{r, c, 0};
                best_gap = d;
            }
        }
    }
    return best;
}

// Distance from p to the segment a-b: to the projection clamped to the ends, or to a when the
// segment has no length.
double segment_gap(FieldPoint p, FieldPoint a, FieldPoint b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = 0.0;
    if (length2 > 0.0) t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0);
    return G::gap(a.x + t * dx, a.y + t * dy, p.x, p.y);
}

FieldPoint centre(const BubbleRecord& b) { return G::point(b.r, b.c); }

// ---- Boards ----------------------------------------------------------------------------------

// The board as the grid rules see it: one record per cell (a later record on a taken cell is
// left out) and, position for position, its GridCell.
struct Grid {
    SoloBoard records;
    GridBoard cells;
};

Grid unique_cells(const SoloBoard& board) {
    Grid grid;
    grid.records.reserve(board.size());
    grid.cells.reserve(board.size());
    CellSet taken;
    for (const BubbleRecord& b : board) {
        if (!taken.insert(b.r, b.c)) continue;
        grid.records.push_back(b);
        grid.cells.push_back({b.r, b.c, b.color});
    }
    return grid;
}

// The drop rule of the power shots: whatever reaches row 0 through neighbours, of any colour or
// kind, stays; the rest falls. Both keep board order.
void split_hanging(const SoloBoard& records, SoloBoard& kept, SoloBoard& dropped) {
    GridBoard cells;
    cells.reserve(records.size());
    for (const BubbleRecord& b : records) cells.push_back({b.r, b.c, b.color});
    const CellSet hanging = reach_from_ceiling(cells);
    for (const BubbleRecord& b : records) {
        (hanging.contains(b.r, b.c) ? kept : dropped).push_back(b);
    }
}

// The colour a stone or ice bubble wears inside the plain settle: far below every real colour and
// never the shot's own, so the shot's group can never take it in. Only equality with the shot's
// colour matters, so clamping a huge index into int range is safe.
int32_t marker_colour(size_t index, int32_t shot_colour) {
    constexpr int64_t LOWEST = std::numeric_limits<int32_t>::min();
    const int64_t wanted = -1000 - static_cast<int64_t>(std::min<size_t>(index, INT32_MAX));
    int64_t marker = std::max(wanted, LOWEST);
    if (marker == shot_colour) ++marker;  // marker <= -1000, so this stays in range
    return static_cast<int32_t>(marker);
}

// Pops the records the test picks, then lets whatever lost the ceiling fall.
template <class Hit>
PowerResult pop_where(std::string_view kind, const SoloBoard& board, Hit&& hit) {
    const Grid grid = unique_cells(board);
    PowerResult result;
    result.kind = std::string(kind);
    SoloBoard rest;
    rest.reserve(grid.records.size());
    for (const BubbleRecord& b : grid.records) (hit(b) ? result.popped : rest).push_back(b);
    split_hanging(rest, result.board, result.dropped);
    return result;
}

PowerResult bomb(const SoloBoard& board, const FieldSpot& at) {
    const std::optional<FieldPoint> point = spot_point(at);
    return pop_where("bomb", board, [&](const BubbleRecord& b) {
        const FieldPoint p = centre(b);
        return point && G::gap(p.x, p.y, point->x, point->y) <= VantuSolo::BOMB_REACH;
    });
}

// Clears the aimed row and the row above it: a horizontal strike that cuts the board's hold.
PowerResult lightning(const SoloBoard& board, const FieldSpot& at) {
    const std::optional<GridCell> cell = spot_cell(at);
    return pop_where("lightning", board, [&](const BubbleRecord& b) {
        if (!cell) return false;
        const int64_t row = cell->r;
        return b.r == row || b.r == row - 1;
    });
}

// Burns along the flight path; a path too short to draw becomes a small blast where it landed.
PowerResult fire(const SoloBoard& board, const FieldSpot& at, const std::vector<FieldPoint>& path) {
    std::vector<FieldPoint> line;
    line.reserve(path.size());
    for (const FieldPoint& p : path) {
        if (const auto q = finite_point(p.x, p.y)) line.push_back(*q);
    }
    const std::optional<FieldPoint> point = spot_point(at);
    return pop_where("fire", board, [&](const BubbleRecord& b) {
        const FieldPoint p = centre(b);
        if (line.size() < 2) {
            return point && G::gap(p.x, p.y, point->x, point->y) <= VantuSolo::FIRE_REACH;
        }
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            if (segment_gap(p, line[i], line[i + 1]) <= VantuSolo::FIRE_REACH) return true;
        }
        return false;
    });
}

// The rainbow takes whichever neighbouring colour makes the biggest group; on ties the lowest
// colour, so the outcome never depends on board order.
PowerResult rainbow(const SoloBoard& board, const FieldSpot& at) {
    const Grid grid = unique_cells(board);
    PowerResult result;
    result.kind = "rainbow";
    const std::optional<FieldPoint> point = spot_point(at);
    const GridCell landing =
        point ? VantuBoard::slot_at(grid.cells, point->x, point->y, 0) : G::INVALID;
    if (landing == G::INVALID) {
        result.board = grid.records;
        return result;
    }

    // Only ordinary bubbles of the slot rows lend their colour or join the group. The landing
    // cell goes in last: the flood starts from it and never revisits it, so its colour here is
    // irrelevant.
    GridBoard ordinary;
    ordinary.reserve(grid.cells.size() + 1);
    for (size_t i = 0; i < grid.records.size(); ++i) {
        const BubbleRecord& b = grid.records[i];
        if (b.kind == BubbleKind::plain && b.r >= 0 && b.r < G::SLOT_ROWS) {
            ordinary.push_back(grid.cells[i]);
        }
    }
    ordinary.push_back(landing);
    const CellIndex index(ordinary);

    std::vector<int32_t> candidates;
    index.for_each_neighbor(landing, [&](int pos) { candidates.push_back(ordinary[pos].color); });
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    int32_t colour = 0;
    GridBoard best;
    for (int32_t candidate : candidates) {
        GridBoard group = cluster_in(index, {landing.r, landing.c, candidate}, true);
        if (group.size() > best.size()) {
            best = std::move(group);
            colour = candidate;
        }
    }

    const BubbleRecord placed{landing.r, landing.c, colour, BubbleKind::plain};
    result.color = colour;
    result.placed = placed;
    SoloBoard rest;
    if (best.size() >= 3) {
        const CellIndex by_cell(grid.cells);
        CellSet gone;
        for (const GridCell& cell : best) {
            gone.insert(cell.r, cell.c);
            const int pos = by_cell.find(cell.r, cell.c);
            result.popped.push_back(pos < 0 ? placed : grid.records[pos]);
        }
        for (const BubbleRecord& b : grid.records) {
            if (!gone.contains(b.r, b.c)) rest.push_back(b);
        }
    } else {
        rest = grid.records;
        rest.push_back(placed);
    }
    split_hanging(rest, result.board, result.dropped);
    return result;
}

// ---- Levels ----------------------------------------------------------------------------------

// floor(next() * size) held to 0 .. size - 1, whatever the source returns (NaN reads as 0).
size_t draw_index(VantuRandom& rng, size_t size) {
    const double v = std::floor(rng.next() * static_cast<double>(size));
    if (!(v > 0.0)) return 0;
    if (v >= static_cast<double>(size)) return size - 1;
    return static_cast<size_t>(v);
}

// Turns `count` records drawn from those the filter admits (in board order) into `kind`.
template <class Admit>
void place_kind(SoloBoard& board, VantuRandom& rng, int count, BubbleKind kind, Admit&& admit) {
    if (count <= 0) return;
    std::vector<size_t> pool;
    for (size_t i = 0; i < board.size(); ++i) {
        if (admit(board[i])) pool.push_back(i);
    }
    for (int k = 0; k < count && !pool.empty(); ++k) {
        const size_t ix = draw_index(rng, pool.size());
        board[pool[ix]].kind = kind;
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(ix));
    }
}

bool outline_keeps(std::string_view shape, int rows, int32_t r, int32_t c) {
    // x: the cell's offset from the field's centre line in steps; k: rows to the nearer edge.
    const double x = static_cast<double>(c) + (r % 2 != 0 ? 0.5 : 0.0) - 4.5;
    const double ax = std::abs(x);
    const double k = static_cast<double>(std::min<int64_t>(r, int64_t{rows} - 1 - r));
    if (shape == "hourglass") return r == 0 || ax <= std::max(1.6, 5 - 0.9 * k);
    if (shape == "diamond") return ax <= 1 + 1.1 * k;
    if (shape == "towers") return r == 0 || ax >= 1.4;
    return true;
}

}  // namespace

// ---- Bubble kinds ------------------------------------------------------------------------------

std::string_view VantuSolo::kind_name(BubbleKind kind) {
    switch (kind) {
        case BubbleKind::stone: return "stone";
        case BubbleKind::ice: return "ice";
        case BubbleKind::plain: break;
    }
    return "";
}

std::optional<BubbleKind> VantuSolo::parse_kind(std::string_view name) {
    if (name.empty()) return BubbleKind::plain;
    if (name == "stone") return BubbleKind::stone;
    if (name == "ice") return BubbleKind::ice;
    return std::nullopt;
}

// ---- Levels ------------------------------------------------------------------------------------

WorldInfo VantuSolo::world_for(int level) {
    const int n = std::max(1, level);
    const int index = std::min(3, (n - 1) / LEVELS_PER_WORLD);
    const SoloWorld& world = WORLDS[index];
    return {index, n - LEVELS_PER_WORLD * index, world.key, world.art, world.name};
}

bool VantuSolo::is_boss_level(int level) { return std::max(1, level) % LEVELS_PER_WORLD == 0; }

int VantuSolo::colors_for(int n) {
    const WorldInfo w = world_for(n);
    return std::min(6, 3 + w.index + (w.local >= 5) + (w.local >= 10));
}

int VantuSolo::rows_for(int n) {
    // One more row every five levels of a world, one more again for its boss.
    const WorldInfo w = world_for(n);
    const int64_t fifths = (int64_t{w.local} + 4) / 5;
    return static_cast<int>(std::min<int64_t>(MAX_ROWS, 4 + w.index + fifths + (w.local == 15)));
}

int VantuSolo::stone_count_for(int n) {
    n = std::max(1, n);
    if (n < 5) return 0;
    return std::min(8, (n - 5) / 6 + 1 + is_boss_level(n));
}

int VantuSolo::ice_count_for(int n) {
    n = std::max(1, n);
    if (n < 10) return 0;
    return std::min(10, (n - 10) / 5 + 1 + 2 * is_boss_level(n));
}

std::span<const std::string_view> VantuSolo::shape_pool_for(int n) {
    n = std::max(1, n);
    const size_t unlocked = n < 6 ? 1 : n < 12 ? 2 : n < 20 ? 3 : 4;
    return {SHAPES.data(), unlocked};
}

std::string_view VantuSolo::shape_for_level(int n) {
    n = std::max(1, n);
    const std::span<const std::string_view> pool = shape_pool_for(n);
    return pool[static_cast<size_t>(n) % pool.size()];
}

int VantuSolo::moves_for(int bubble_count) {
    // About one shot per two bubbles plus a cushion, never fewer than 18.
    const double raw = std::round(6 + 0.5 * std::max(0, bubble_count));
    return static_cast<int>(std::max(18.0, raw));
}

double VantuSolo::moves_slack_for(int n) {
    const WorldInfo w = world_for(n);
    const double boss = w.local == 15 ? 0.03 : 0.0;
    return 1.0 - 0.18 * (w.local - 1) / 14 - 0.02 * w.index - boss;
}

GridBoard VantuSolo::filter_shape(std::string_view shape, int rows, const GridBoard& board) {
    GridBoard kept;
    kept.reserve(board.size());
    for (const GridCell& cell : board) {
        if (outline_keeps(shape, rows, cell.r, cell.c)) kept.push_back(cell);
    }
    return kept;
}

SoloLevel VantuSolo::solo_level(int level, VantuRandom& rng) {
    const int n = std::max(1, level);
    SoloLevel out;
    out.rows = rows_for(n);
    out.colors = colors_for(n);
    out.shape = shape_for_level(n);
    out.world = world_for(n).key;

    const GridBoard full = VantuBoard::create_level(n, rng, out.rows, out.colors);
    for (const GridCell& cell : filter_shape(out.shape, out.rows, full)) {
        out.board.push_back({cell.r, cell.c, cell.color, BubbleKind::plain});
    }
    // Stones stay clear of the top two rows so the board always has a breakable hold; ice only
    // keeps off row 0.
    place_kind(out.board, rng, stone_count_for(n), BubbleKind::stone,
               [](const BubbleRecord& b) { return b.r >= 2; });
    place_kind(out.board, rng, ice_count_for(n), BubbleKind::ice,
               [](const BubbleRecord& b) { return b.r >= 1 && b.kind == BubbleKind::plain; });

    const double budget = moves_for(static_cast<int>(out.board.size())) * moves_slack_for(n);
    out.moves = static_cast<int>(std::max(18.0, std::round(budget)));
    return out;
}

// ---- Shots -------------------------------------------------------------------------------------

SoloSettleResult VantuSolo::solo_settle(const SoloBoard& board, const SoloShot& shot) {
    Grid grid = unique_cells(board);
    SoloSettleResult result;
    const std::optional<FieldPoint> point = spot_point(shot.at);
    if (!point) {
        result.board = std::move(grid.records);
        return result;
    }

    // A stone or ice shot matches nothing, so all it does is come to rest.
    if (shot.kind != BubbleKind::plain) {
        const GridCell cell = VantuBoard::slot_at(grid.cells, point->x, point->y, shot.color);
        result.board = std::move(grid.records);
        if (cell != G::INVALID) {
            result.placed = BubbleRecord{cell.r, cell.c, shot.color, shot.kind};
            result.board.push_back(*result.placed);
        }
        return result;
    }

    for (size_t i = 0; i < grid.records.size(); ++i) {
        if (grid.records[i].kind != BubbleKind::plain) {
            grid.cells[i].color = marker_colour(i, shot.color);
        }
    }
    const SettleResult settled = VantuBoard::settle_at(grid.cells, point->x, point->y, shot.color);
    if (settled.placed == G::INVALID) {
        result.board = std::move(grid.records);
        return result;
    }
    const BubbleRecord shot_record{settled.placed.r, settled.placed.c, shot.color,
                                   BubbleKind::plain};
    result.placed = shot_record;

    // Ice cracks when any popped bubble touches it, whether the ice then stays or falls. Ice never
    // matches, so it is never among the popped.
    std::vector<char> cracks(grid.records.size(), 0);
    if (!settled.popped.empty()) {
        const CellIndex popped(settled.popped);
        for (size_t i = 0; i < grid.records.size(); ++i) {
            if (grid.records[i].kind == BubbleKind::ice && popped.touches(grid.cells[i])) {
                cracks[i] = 1;
                result.cracked.push_back(grid.records[i]);
            }
        }
    }

    // Every cell of the plain result is either the shot's or sits where one record sat.
    const CellIndex by_cell(grid.cells);
    auto record_of = [&](const GridCell& cell) {
        const int pos = by_cell.find(cell.r, cell.c);
        if (pos < 0) return shot_record;
        BubbleRecord b = grid.records[pos];
        if (cracks[pos]) b.kind = BubbleKind::plain;
        return b;
    };
    auto records_of = [&](const GridBoard& cells) {
        SoloBoard out;
        out.reserve(cells.size());
        for (const GridCell& cell : cells) out.push_back(record_of(cell));
        return out;
    };
    result.board = records_of(settled.board);
    result.popped = records_of(settled.popped);
    result.dropped = records_of(settled.dropped);
    return result;
}

PowerResult VantuSolo::apply_powerup(std::string_view kind, const SoloBoard& board,
                                     const FieldSpot& at, const std::vector<FieldPoint>& path) {
    if (kind == "bomb") return bomb(board, at);
    if (kind == "lightning") return lightning(board, at);
    if (kind == "fire") return fire(board, at, path);
    if (kind == "rainbow") return rainbow(board, at);
    PowerResult result;
    result.error = "Unknown power-up: " + std::string(kind);
    rules_log(result.error);
    return result;
}

// ---- Score, fever and rewards ------------------------------------------------------------------

int VantuSolo::fever_tier(double meter, bool fever) {
    if (fever || meter >= 100) return 10;
    if (!(meter >= 25)) return 1;  // NaN reads as an empty meter
    if (meter < 50) return 2;
    if (meter < 75) return 3;
    return 5;
}

int VantuSolo::score_shot(int popped, int dropped, int combo, int tier, bool fever) {
    // Drops pay more than pops: cutting a branch loose is the skilful shot.
    const int64_t base = 40 * int64_t{std::max(0, popped)} + 90 * int64_t{std::max(0, dropped)};
    const int64_t multiplier = fever ? 10 : std::clamp(tier, 1, 10);
    const int64_t total = base * multiplier * std::clamp(combo, 1, 5);
    return static_cast<int>(std::min<int64_t>(total, std::numeric_limits<int>::max()));
}

double VantuSolo::meter_after(double meter, int popped, int dropped, int combo, bool miss) {
    const double start = std::isnan(meter) ? 0.0 : meter;
    const double gained = 3.0 * std::max(0, popped) + 6.0 * std::max(0, dropped) +
                          (combo > 1 ? 4.0 : 0.0) - (miss ? 10.0 : 0.0);
    return std::clamp(start + gained, 0.0, 100.0);
}

std::string_view VantuSolo::earned_powerup(int popped, int dropped, int combo, bool available) {
    if (!available) return "";
    if (popped >= 7) return "bomb";
    if (dropped >= 6) return "lightning";
    if (combo >= 4) return "rainbow";
    return "";
}

int VantuSolo::stars_for(int64_t score, int bubble_count) {
    const int64_t n = std::max(1, bubble_count);
    if (score >= 620 * n) return 3;
    if (score >= 260 * n) return 2;
    return 1;
}

int VantuSolo::coins_for(int stars) { return std::clamp(stars, 0, 3) * 25 + 10; }

// ---- Ceiling pressure --------------------------------------------------------------------------

int VantuSolo::ceiling_every_for(int n) { return std::max(1, n) < 3 ? 0 : 2; }

CeilingStep VantuSolo::ceiling_step(int misses, int every, int drops) {
    if (every <= 0 || drops >= CEILING_MAX_DROPS) return {};
    return {misses >= every, misses > 0 && int64_t{misses} == int64_t{every} - 1};
}

// ---- Lost-board timing -------------------------------------------------------------------------

double VantuSolo::fail_delay(const BubbleRecord& b, int lowest_row) {
    const int64_t rows_up = std::max<int64_t>(0, int64_t{lowest_row} - b.r);
    const int column_step = ((b.c % 3) + 3) % 3;
    return static_cast<double>(rows_up) * FAIL_STEP + column_step * COLUMN_STAGGER;
}

double VantuSolo::fail_gray(const BubbleRecord& b, int lowest_row, double ms) {
    if (std::isnan(ms)) return 0.0;
    return std::clamp((ms - fail_delay(b, lowest_row)) / FAIL_FADE, 0.0, 1.0);
}

double VantuSolo::fail_fall_at(int lowest_row) {
    // The top row's last bubble starts at lowest_row steps plus the widest stagger; once it is
    // fully grey the board holds a moment before it goes.
    return std::max(0, lowest_row) * FAIL_STEP + 2 * COLUMN_STAGGER + FAIL_FADE + FAIL_HOLD;
}

double VantuSolo::fail_total(int lowest_row) { return fail_fall_at(lowest_row) + FAIL_FALL; }
