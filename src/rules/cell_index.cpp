#include "rules/cell_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

using G = VantuGeometry;

CellIndex::CellIndex(const GridBoard& board)
    : _board(&board), _lowest_y(-std::numeric_limits<double>::infinity()) {
    _pos.fill(-1);
    _large = board.size() > INT16_MAX;
    for (size_t i = 0; i < board.size(); ++i) {
        const GridCell& cell = board[i];
        _lowest_y = std::max(_lowest_y, G::py(cell.r));
        if (!_large && _in_grid(cell.r, cell.c)) {
            int16_t& slot = _pos[cell.r * G::COLS + cell.c];
            if (slot < 0) slot = static_cast<int16_t>(i);
        } else if (find(cell.r, cell.c) < 0) {
            _outside.push_back(static_cast<int>(i));
        }
    }
}

int CellIndex::_find_outside(int64_t r, int64_t c) const {
    for (int pos : _outside) {
        const GridCell& cell = (*_board)[pos];
        if (cell.r == r && cell.c == c) return pos;
    }
    return -1;
}

bool CellIndex::hits(double sx, double sy) const {
    constexpr double REACH = 2 * G::R - 1;  // 37
    auto close = [&](const GridCell& cell) {
        return G::gap(G::px(cell.r, cell.c), G::py(cell.r), sx, sy) < REACH;
    };
    if (!std::isfinite(sx) || !std::isfinite(sy)) return false;  // nothing is near such a point
    // Well below the lowest bubble nothing can be near: the common case of a shot or a rising
    // bubble still on its way. The extra unit keeps rounding in the distance on the safe side.
    if (sy - _lowest_y >= REACH + 1) return false;
    for (int pos : _outside) {
        if (close((*_board)[pos])) return true;
    }
    if (_large) return false;  // every entry went to the overflow list
    // Only rows whose centre line is within REACH of sy, and columns within REACH of sx (either
    // row parity), can be close; one extra row and column on each side absorbs rounding.
    auto clamp_index = [](double v, int hi) {
        return static_cast<int>(std::clamp(v, -1.0, static_cast<double>(hi)));
    };
    const int r0 = clamp_index(std::floor((sy - REACH - G::TOP) / G::dy()) - 1, GRID_ROWS);
    const int r1 = clamp_index(std::ceil((sy + REACH - G::TOP) / G::dy()) + 1, GRID_ROWS);
    const int c0 = clamp_index(std::floor((sx - REACH - G::STEP) / G::STEP) - 1, G::COLS);
    const int c1 = clamp_index(std::ceil((sx + REACH) / G::STEP) + 1, G::COLS);
    for (int r = std::max(r0, 0); r <= std::min(r1, GRID_ROWS - 1); ++r) {
        for (int c = std::max(c0, 0); c <= std::min(c1, G::COLS - 1); ++c) {
            const int pos = _pos[r * G::COLS + c];
            if (pos >= 0 && close((*_board)[pos])) return true;
        }
    }
    return false;
}

bool CellSet::_contains_outside(int64_t r, int64_t c) const {
    return std::find(_outside.begin(), _outside.end(), std::pair{r, c}) != _outside.end();
}

bool CellSet::_insert_outside(int64_t r, int64_t c) {
    if (_contains_outside(r, c)) return false;
    _outside.emplace_back(r, c);
    return true;
}

GridBoard cluster_in(const CellIndex& index, const GridCell& start, bool same_colour) {
    const GridBoard& board = index.board();
    GridBoard found{start};
    CellSet seen;
    seen.insert(start.r, start.c);
    for (size_t i = 0; i < found.size(); ++i) {
        const GridCell a = found[i];
        std::array<int, 8> layer;
        int count = 0;
        index.for_each_neighbor(a, [&](int pos) {
            const GridCell& b = board[pos];
            if (seen.contains(b.r, b.c)) return;
            if (same_colour && b.color != start.color) return;
            // Keep the layer in board order as it grows (at most 8 entries).
            int k = count++;
            for (; k > 0 && layer[k - 1] > pos; --k) layer[k] = layer[k - 1];
            layer[k] = pos;
        });
        for (int k = 0; k < count; ++k) {
            found.push_back(board[layer[k]]);
            seen.insert(board[layer[k]].r, board[layer[k]].c);
        }
    }
    return found;
}

namespace {

using RowMasks = std::array<uint16_t, CellIndex::GRID_ROWS>;
constexpr uint16_t FULL_ROW = (1u << G::COLS) - 1;

// The columns of an adjacent row that the cells `mask` of row r touch: an even row reaches
// columns c - 1 and c of the rows beside it, an odd row columns c and c + 1.
uint16_t reach_across(uint16_t mask, int r) {
    const unsigned spread = (r % 2 == 0) ? (mask | (mask >> 1)) : (mask | (mask << 1));
    return static_cast<uint16_t>(spread & FULL_ROW);
}

// Grows `seed` along the runs of `occupied` in one row.
uint16_t fill_row(uint16_t seed, uint16_t occupied) {
    seed &= occupied;
    for (;;) {
        const uint16_t grown = static_cast<uint16_t>((seed | ((seed << 1) | (seed >> 1))) & occupied);
        if (grown == seed) return seed;
        seed = grown;
    }
}

// Flood over row bitmasks: sweep down and up until nothing changes. The same set as a
// breadth-first search, without a queue or a branch per neighbour.
RowMasks reach_by_rows(const RowMasks& occupied, int rows) {
    RowMasks reached{};
    reached[0] = fill_row(occupied[0], occupied[0]);
    bool changed = true;
    auto grow = [&](int r) {
        uint16_t seed = reached[r];
        if (r > 0) seed |= reach_across(reached[r - 1], r - 1);
        if (r + 1 < rows) seed |= reach_across(reached[r + 1], r + 1);
        const uint16_t grown = fill_row(seed, occupied[r]);
        if (grown != reached[r]) {
            reached[r] = grown;
            changed = true;
        }
    };
    while (changed) {
        changed = false;
        for (int r = 1; r < rows; ++r) grow(r);
        for (int r = rows - 2; r >= 1; --r) grow(r);
    }
    return reached;
}

}  // namespace

CellSet reach_from_ceiling(const GridBoard& board) {
    // Ordinary boards lie inside the grid window: flood their row masks.
    RowMasks occupied{};
    int rows = 1;
    bool in_grid = true;
    for (const GridCell& cell : board) {
        if (!CellSet::_in_grid(cell.r, cell.c)) {
            in_grid = false;
            break;
        }
        occupied[cell.r] = static_cast<uint16_t>(occupied[cell.r] | (1u << cell.c));
        rows = std::max(rows, cell.r + 1);
    }
    if (in_grid) {
        CellSet reached;
        reached._bits = reach_by_rows(occupied, rows);
        return reached;
    }

    // Anything else: breadth-first over the index, whose neighbour scan handles odd cells.
    CellIndex index(board);
    CellSet reached;
    std::vector<int> queue;
    queue.reserve(board.size());
    for (size_t i = 0; i < board.size(); ++i) {
        if (board[i].r == 0 && reached.insert(board[i].r, board[i].c)) {
            queue.push_back(static_cast<int>(i));
        }
    }
    for (size_t i = 0; i < queue.size(); ++i) {
        index.for_each_neighbor(board[queue[i]], [&](int pos) {
            if (reached.insert(board[pos].r, board[pos].c)) queue.push_back(pos);
        });
    }
    return reached;
}
