/*
 * Measures distances on the hexagonal grid and derives level sizes and the danger-line test from
 * the shared constants, keeping no state.
 */
#include "rules/geometry.h"

#include <algorithm>
#include <cmath>

double VantuGeometry::gap(double ax, double ay, double bx, double by) {
    const double dx = ax - bx;
    const double dy = ay - by;
    return std::sqrt(dx * dx + dy * dy);
}

bool VantuGeometry::neighbors(const GridCell& a, const GridCell& b) {
    return gap(px(a.r, a.c), py(a.r), px(b.r, b.c), py(b.r)) < STEP + 1;
}

int VantuGeometry::level_rows(int level) {
    const int n = std::max(1, level);
    // Integer division adds a row every second level: level 4 gives 5 + 3 / 2 = 6.
    return std::min(5 + (n - 1) / 2, 10);
}

int VantuGeometry::level_colors(int level) {
    const int n = std::max(1, level);
    return std::min(4 + (n - 1) / 2, COLORS);
}

bool VantuGeometry::past_line(const GridBoard& board) {
    return std::any_of(board.begin(), board.end(),
                       [](const GridCell& cell) { return py(cell.r) + R >= LIMIT; });
}
