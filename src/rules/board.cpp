/*
 * Applies the bubble rules to plain cell lists, mostly by building a CellIndex over a board once
 * and passing it to the searches in cell_index. Settling a shot chains three steps: find a slot,
 * gather the colour group, then keep what still reaches the ceiling. A rising bubble uses the same
 * slot search after its climb. The level generator works on its own fixed colour grid instead, and
 * the text and JSON readers only build lists.
 */
#include "rules/board.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <nlohmann/json.hpp>

#include "rules/cell_index.h"

using G = VantuGeometry;

std::vector<int> VantuBoard::palette(const GridBoard& board) {
    std::vector<int> colours;
    for (const GridCell& cell : board) {
        // The linear search keeps first-appearance order, which a sorted set would lose.
        if (std::find(colours.begin(), colours.end(), cell.color) == colours.end()) {
            colours.push_back(cell.color);
        }
    }
    return colours;
}

int VantuBoard::at(const GridBoard& board, int r, int c) {
    for (const GridCell& cell : board) {
        if (cell.r == r && cell.c == c) return cell.color;
    }
    return -1;
}

GridBoard VantuBoard::cluster(const GridBoard& board, const GridCell& start, bool same_colour) {
    // The temporary index lives until cluster_in returns, and the result holds copies of cells, so
    // nothing refers to the index afterwards.
    return cluster_in(CellIndex(board), start, same_colour);
}

bool VantuBoard::hits(const GridBoard& board, double sx, double sy) {
    return CellIndex(board).hits(sx, sy);
}

namespace {

GridCell slot_in(const CellIndex& index, double sx, double sy, int colour) {
    GridCell best = G::INVALID;
    // A NaN or infinite distance never compares less than this, so a non-finite point ends with
    // INVALID. The strict comparison also keeps the earlier cell on a tie, which makes the scan
    // order the tie-break.
    double best_gap = std::numeric_limits<double>::infinity();
    for (int r = 0; r < G::SLOT_ROWS; ++r) {
        for (int c = 0; c < G::COLS; ++c) {
            if (index.find(r, c) >= 0) continue;
            const double d = G::gap(G::px(r, c), G::py(r), sx, sy);
            // Measure first: the touch test is the dearer half and only matters for a new best.
            if (!(d < best_gap)) continue;
            const GridCell cell{r, c, colour};
            // Row 0 hangs from the ceiling and needs no neighbour, so even an empty board offers a
            // slot.
            if (r > 0 && !index.touches(cell)) continue;
            best = cell;
            best_gap = d;
        }
    }
    return best;
}

}  // namespace

GridCell VantuBoard::slot_at(const GridBoard& board, double sx, double sy, int colour) {
    return slot_in(CellIndex(board), sx, sy, colour);
}

SettleResult VantuBoard::settle_at(const GridBoard& board, double sx, double sy, int colour) {
    SettleResult result;
    result.placed = slot_at(board, sx, sy, colour);
    if (result.placed == G::INVALID) {
        result.board = board;
        return result;
    }
    GridBoard filled;
    // Room for one more cell is reserved before the copy, so that push_back need not reallocate.
    filled.reserve(board.size() + 1);
    filled = board;
    filled.push_back(result.placed);

    GridBoard group = cluster_in(CellIndex(filled), result.placed, true);
    // The group includes the shot itself: one matching neighbour makes 2 and stays, two make 3 and
    // pop. Without a pop the ceiling check is skipped, so nothing drops.
    if (group.size() < 3) {
        result.board = std::move(filled);
        return result;
    }

    // Group cells sit at distinct (row, column), so a cell is in the group exactly when the
    // group's entry at its position has its colour.
    const CellIndex group_index(group);
    GridBoard standing;
    standing.reserve(filled.size());
    for (const GridCell& cell : filled) {
        const int pos = group_index.find(cell.r, cell.c);
        if (pos < 0 || group[pos].color != cell.color) standing.push_back(cell);
    }

    // Support is worked out after the group is removed, so cells whose only path ran through it
    // count as loose.
    const CellSet supported = reach_from_ceiling(standing);
    result.board.reserve(standing.size());
    for (const GridCell& cell : standing) {
        (supported.contains(cell.r, cell.c) ? result.board : result.dropped).push_back(cell);
    }
    // Moved only now, because group_index borrows this list and the filter loop reads it.
    result.popped = std::move(group);
    return result;
}

RiseResult VantuBoard::rise(const GridBoard& board, double x, int colour) {
    const CellIndex index(board);
    // Climbs in steps of 4, small against the hit distance of 37. If nothing is met, y stops at
    // 711 - 172 * 4 = 23, just past TOP, and the slot is sought from there.
    double y = G::H;
    while (y > G::TOP && !index.hits(x, y)) y -= 4;
    RiseResult result{board, slot_in(index, x, y, colour)};
    if (result.placed != G::INVALID) result.board.push_back(result.placed);
    return result;
}

namespace {

// The generator's board under construction: colours on the grid, -1 where empty. Every cell it
// makes is inside rows 0..SLOT_ROWS-1, so plain parity offsets are exact here.
struct LevelGrid {
    std::array<int8_t, G::SLOT_ROWS * G::COLS> colour;

    // Empty has to be -1 because 0 is a real colour.
    LevelGrid() { colour.fill(-1); }

    int get(int r, int c) const {
        if (r < 0 || r >= G::SLOT_ROWS || c < 0 || c >= G::COLS) return -1;
        return colour[r * G::COLS + c];
    }

    // Size of the same-colour group that (r, c) would join with colour `col`.
    int group_size(int r, int c, int col) const {
        // Cells are marked when pushed, not when popped, so each enters the stack at most once and
        // the fixed array cannot overflow. The start is counted without reading its colour, as it
        // is still empty.
        std::array<int8_t, G::SLOT_ROWS * G::COLS> seen{};
        std::array<int16_t, G::SLOT_ROWS * G::COLS> stack;
        int top = 0;
        int size = 0;
        stack[top++] = static_cast<int16_t>(r * G::COLS + c);
        seen[r * G::COLS + c] = 1;
        while (top > 0) {
            const int at = stack[--top];
            ++size;
            const int ar = at / G::COLS;
            const int ac = at % G::COLS;
            // For example, (3, 4) touches columns 4 and 5 of rows 2 and 4, while (2, 4) touches
            // columns 3 and 4 of rows 1 and 3.
            const int shift = ar % 2;  // odd rows reach one column further right
            const int offsets[6][2] = {{-1, shift - 1}, {-1, shift}, {0, -1},
                                       {0, 1},          {1, shift - 1}, {1, shift}};
            for (const auto& o : offsets) {
                const int nr = ar + o[0];
                const int nc = ac + o[1];
                // Off-grid positions read as -1 and stop here before seen is indexed, which relies
                // on col being non-negative.
                if (get(nr, nc) != col || seen[nr * G::COLS + nc]) continue;
                seen[nr * G::COLS + nc] = 1;
                stack[top++] = static_cast<int16_t>(nr * G::COLS + nc);
            }
        }
        return size;
    }
};

}  // namespace

GridBoard VantuBoard::create_level(int level, VantuRandom& rng, int rows, int colours) {
    rows = rows < 0 ? G::level_rows(level) : std::min(rows, G::SLOT_ROWS);
    colours = colours < 0 ? G::level_colors(level) : std::clamp(colours, 1, G::COLORS);

    GridBoard board;
    board.reserve(static_cast<size_t>(rows) * G::COLS);
    LevelGrid grid;
    std::array<int, G::COLORS> order;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < G::COLS; ++c) {
            std::iota(order.begin(), order.begin() + colours, 0);
            // Shuffles the first `colours` entries. The draws happen for every cell, even when a
            // copied colour wins, so their number never depends on the board.
            for (int i = colours - 1; i >= 1; --i) std::swap(order[i], order[rng.next_int(i + 1)]);
            const double roll = rng.next();

            // Copying a neighbour's colour makes the runs and pairs that feel hand-made.
            const int left = grid.get(r, c - 1);
            const int up = grid.get(r - 1, c);
            int wish = -1;
            // A roll of 0.70 skips left and copies up, being below 0.76. In column 0 there is no
            // left, so a roll of 0.30 also copies up.
            if (left >= 0 && roll < G::SIDEWAYS) {
                wish = left;
            } else if (up >= 0 && roll < G::SIDEWAYS + G::DOWNWARD) {
                wish = up;
            }

            // First colour that keeps its group within MAX_GROUP; else the smallest group seen.
            int chosen = -1;
            int fallback = order[0];
            int fallback_size = std::numeric_limits<int>::max();
            auto consider = [&](int col) {
                const int size = grid.group_size(r, c, col);
                if (size <= G::MAX_GROUP) {
                    chosen = col;
                } else if (size < fallback_size) {
                    fallback = col;
                    fallback_size = size;
                }
            };
            // The wish passes the same size test: a sixth cell joining a group of five is refused
            // and the shuffled colours are tried.
            if (wish >= 0) consider(wish);
            for (int k = 0; k < colours && chosen < 0; ++k) consider(order[k]);
            // With a single colour, the limit must give way once a group passes five.
            if (chosen < 0) chosen = fallback;

            grid.colour[r * G::COLS + c] = static_cast<int8_t>(chosen);
            board.push_back({r, c, chosen});
        }
    }
    return board;
}

int VantuBoard::largest_group(const GridBoard& board) {
    const CellIndex index(board);
    GridBoard counted;  // cells compare by all three fields, as everywhere in the rules
    int largest = 0;
    for (const GridCell& cell : board) {
        if (std::find(counted.begin(), counted.end(), cell) != counted.end()) continue;
        const GridBoard group = cluster_in(index, cell, true);
        counted.insert(counted.end(), group.begin(), group.end());
        largest = std::max(largest, static_cast<int>(group.size()));
    }
    return largest;
}

std::string VantuBoard::pack(const GridBoard& board) {
    std::string text(G::SLOT_ROWS * G::COLS, '.');
    for (const GridCell& cell : board) {
        const bool on_grid = cell.r >= 0 && cell.r < G::SLOT_ROWS && cell.c >= 0 && cell.c < G::COLS;
        if (!on_grid || cell.color < 0 || cell.color > 9) continue;
        text[cell.r * G::COLS + cell.c] = static_cast<char>('0' + cell.color);
    }
    // When only dots remain, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // text is erased.
    text.erase(text.find_last_not_of('.') + 1);
    return text;
}

GridBoard VantuBoard::unpack(std::string_view text) {
    GridBoard board;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '.') continue;
        const int colour = (ch >= '0' && ch <= '9') ? ch - '0' : 0;
        // Index 23 becomes row 2, column 3. Cells come out row-major, so a packed board loses its
        // original order.
        board.push_back({static_cast<int32_t>(i / G::COLS), static_cast<int32_t>(i % G::COLS), colour});
    }
    return board;
}

namespace {

bool read_whole(const nlohmann::json& obj, const char* key, int32_t& out) {
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_number()) return false;
    const double v = std::trunc(it->get<double>());
    // Written as a negated range test so that NaN fails too. Casting an out-of-range double to
    // int32_t would be undefined.
    if (!(v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())) {
        return false;
    }
    out = static_cast<int32_t>(v);
    return true;
}

}  // namespace

GridBoard VantuBoard::from_json(const nlohmann::json& list) {
    GridBoard board;
    if (!list.is_array()) return board;
    for (const nlohmann::json& item : list) {
        // A fresh cell for each item, so a partly read entry leaves nothing behind.
        GridCell cell;
        if (item.is_object() && read_whole(item, "r", cell.r) && read_whole(item, "c", cell.c) &&
            read_whole(item, "color", cell.color)) {
            board.push_back(cell);
        }
    }
    return board;
}
