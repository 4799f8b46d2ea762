#pragma once
// rules/geometry: the one fixed playfield and its hexagonal grid.
//
// Every rule, controller and renderer shares these constants and the mapping from a grid cell to
// a point on the field. Coordinates are playfield units: x to the right, y downward, 400 x 711.
// Angles are radians with 0 along +x, so straight up is -pi/2. Everything here is a pure
// function of its arguments.

#include <cstdint>
#include <vector>

// One cell of a board: row (0 hangs from the ceiling), column 0..9, colour 0..6 (the solo rules
// also use negative marker colours internally). (-1, -1, -1) stands for "no cell".
struct GridCell {
    int32_t r = -1;
    int32_t c = -1;
    int32_t color = -1;

    friend bool operator==(const GridCell&, const GridCell&) = default;
};

// A board of the rules: cells in a meaningful order (it decides tie-breaks), at most one per
// (row, column).
using GridBoard = std::vector<GridCell>;

struct FieldPoint {
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const FieldPoint&, const FieldPoint&) = default;
};

class VantuGeometry {
public:
    static constexpr double W = 400.0;             // field width
    static constexpr double H = 711.0;             // field height
    static constexpr int COLS = 10;                // cells in every row
    static constexpr double STEP = 38.0;           // centre distance of neighbouring cells
    static constexpr double R = 19.0;              // bubble radius
    static constexpr double TOP = 24.0;            // y of the centres of row 0
    static constexpr double LIMIT = 502.0;         // danger line: a lower edge reaching it is past
    static constexpr int COLORS = 7;               // bubble colours 0..6
    static constexpr int SLOT_ROWS = 18;           // rows a bubble can rest in (0..17)
    static constexpr FieldPoint ORIGIN{200.0, 576.0};  // launcher muzzle: W / 2, H - 135
    static constexpr GridCell INVALID{-1, -1, -1};
    static constexpr int MAX_GROUP = 5;            // largest group the board generator allows
    static constexpr double SIDEWAYS = 0.62;       // generator: chance to copy the left colour
    static constexpr double DOWNWARD = 0.14;       // generator: added chance to copy the one above

    // Row distance: STEP * sqrt(3) / 2, about 32.909.
    static constexpr double dy() { return STEP * 0.8660254037844386; }

    // Cell centre. Odd rows sit half a step to the right (r mod 2 keeps the sign of r).
    static constexpr double px(int32_t r, int32_t c) {
        return STEP / 2 + c * STEP + (r % 2) * STEP / 2;
    }
    static constexpr double py(int32_t r, int32_t /*c*/ = 0) { return TOP + r * dy(); }
    static constexpr FieldPoint point(int32_t r, int32_t c) { return {px(r, c), py(r, c)}; }

    // Straight-line distance. Always sqrt of the sum of squares: sqrt is correctly rounded on
    // every platform, so the server and every client agree to the last bit.
    static double gap(double ax, double ay, double bx, double by);

    // Hexagonal neighbours: centres closer than STEP + 1. A cell is its own neighbour.
    static bool neighbors(const GridCell& a, const GridCell& b);

    // Default generator sizes by level: min(5 + (level - 1) / 2, 10) rows and
    // min(4 + (level - 1) / 2, COLORS) colours. Levels below 1 count as level 1.
    static int level_rows(int level);
    static int level_colors(int level);

    // True when any bubble's lower edge reaches the danger line (a bubble in row 14 or below).
    static bool past_line(const GridBoard& board);
};
