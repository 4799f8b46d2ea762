#pragma once
// rules/cell_index: constant-time lookup of "which board entry sits at (row, column)", the
// building block that keeps the board rules linear instead of quadratic.
//
// Internal to the rules. An index is built on the stack over one board and borrows it: the board
// must outlive the index and stay unchanged. Cells inside the grid window (rows 0..GRID_ROWS-1,
// columns 0..9) go into a flat table; anything else a caller may hand in (negative rows, columns
// off the field, very deep rows) goes to a small overflow list that is searched linearly, so odd
// boards give the same answers as ordinary ones, only slower.

#include <array>
#include <cstdint>
#include <vector>

#include "rules/geometry.h"

class CellIndex {
public:
    static constexpr int GRID_ROWS = 32;

    explicit CellIndex(const GridBoard& board);

    // Board position of the first entry at (r, c), or -1.
    int find(int64_t r, int64_t c) const {
        if (!_large && _in_grid(r, c)) return _pos[r * VantuGeometry::COLS + c];
        return _find_outside(r, c);
    }

    // Calls f(position) for every board entry that is a hexagonal neighbour of `a` (a itself
    // excluded), in scan order: row offsets -1, 0, 1, and for each column offsets -1, 0, 1.
    template <class F>
    void for_each_neighbor(const GridCell& a, F&& f) const;

    // True when `a` has at least one neighbour on the board.
    bool touches(const GridCell& a) const {
        bool any = false;
        for_each_neighbor(a, [&](int) { any = true; });
        return any;
    }

    // True when some entry's centre is closer than 2 R - 1 to (sx, sy): the point where a flying
    // bubble stops. Only the cells that can possibly be that close are measured.
    bool hits(double sx, double sy) const;

    const GridBoard& board() const { return *_board; }

private:
    static bool _in_grid(int64_t r, int64_t c) {
        return r >= 0 && r < GRID_ROWS && c >= 0 && c < VantuGeometry::COLS;
    }

    int _find_outside(int64_t r, int64_t c) const;

    const GridBoard* _board;
    std::array<int16_t, GRID_ROWS * VantuGeometry::COLS> _pos;  // 640 bytes, -1 = empty
    std::vector<int> _outside;  // positions of first entries outside the grid window
    double _lowest_y;           // largest centre y of any entry; -infinity when empty
    bool _large = false;        // board too long for 16-bit positions: use the slow path
};

// A set of (row, column) pairs with the same grid window and overflow as CellIndex.
class CellSet {
public:
    CellSet() { _bits.fill(0); }
    bool contains(int64_t r, int64_t c) const {
        if (_in_grid(r, c)) return (_bits[r] >> c) & 1u;
        return _contains_outside(r, c);
    }
    // Inserts; returns false when the pair was already there.
    bool insert(int64_t r, int64_t c) {
        if (!_in_grid(r, c)) return _insert_outside(r, c);
        const uint16_t bit = static_cast<uint16_t>(1u << c);
        if (_bits[r] & bit) return false;
        _bits[r] = static_cast<uint16_t>(_bits[r] | bit);
        return true;
    }

private:
    friend CellSet reach_from_ceiling(const GridBoard& board);

    static bool _in_grid(int64_t r, int64_t c) {
        return r >= 0 && r < CellIndex::GRID_ROWS && c >= 0 && c < VantuGeometry::COLS;
    }
    bool _contains_outside(int64_t r, int64_t c) const;
    bool _insert_outside(int64_t r, int64_t c);

    std::array<uint16_t, CellIndex::GRID_ROWS> _bits;  // one bit per column
    std::vector<std::pair<int64_t, int64_t>> _outside;
};

template <class F>
void CellIndex::for_each_neighbor(const GridCell& a, F&& f) const {
    // For rows from 1 down every candidate row is non-negative, and then the hexagonal
    // neighbours are exactly these six offsets (the other two of the 3 x 3 block are 65.8 away).
    // Row 0 and anything odd take the distance test itself.
    static constexpr int EVEN[6][2] = {{-1, -1}, {-1, 0}, {0, -1}, {0, 1}, {1, -1}, {1, 0}};
    static constexpr int ODD[6][2] = {{-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, 0}, {1, 1}};
    if (a.r >= 1) {
        const auto& offsets = (a.r % 2 == 0) ? EVEN : ODD;
        for (const auto& o : offsets) {
            const int pos = find(int64_t{a.r} + o[0], int64_t{a.c} + o[1]);
            if (pos >= 0) f(pos);
        }
        return;
    }
    for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
            if (dr == 0 && dc == 0) continue;
            const int pos = find(int64_t{a.r} + dr, int64_t{a.c} + dc);
            if (pos >= 0 && VantuGeometry::neighbors(a, (*_board)[pos])) f(pos);
        }
    }
}

// Breadth-first group from `start` over an indexed board (see VantuBoard::cluster).
GridBoard cluster_in(const CellIndex& index, const GridCell& start, bool same_colour);

// The (row, column) pairs reachable from the board's row-0 cells through chains of neighbours,
// whatever their colour: the cells that still hang from the ceiling.
CellSet reach_from_ceiling(const GridBoard& board);
