#pragma once
// rules/board: the core rules of the hexagonal bubble board, as pure functions over a
// GridBoard (an ordered list of cells; the order decides tie-breaks).
//
//   which cells form a same-colour group ........ cluster, largest_group
//   where a flying shot stops and comes to rest .. hits, slot_at / slot
//   what a landing pops and drops ................ settle_at / settle
//   how a bubble climbs from below (race garbage)  rise
//   a freshly generated board .................... create_level
//   the two travel forms ......................... pack / unpack (text), from_json (cell list)
//
// No function changes the board it is given; each returns new lists. Nothing here allocates
// beyond its results, so the race server can call these thousands of times a second.

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "rules/geometry.h"
#include "rules/rng.h"

struct SettleResult {
    GridBoard board;    // after the shot: kept cells in order, the placed cell last if it stayed
    GridBoard popped;   // the matched group, placed cell first; empty when nothing popped
    GridBoard dropped;  // cells that lost their hold on the ceiling, in board order
    GridCell placed = VantuGeometry::INVALID;  // resting cell with the shot's colour, or INVALID
};

struct RiseResult {
    GridBoard board;  // with the risen cell appended, or unchanged
    GridCell placed = VantuGeometry::INVALID;
};

class VantuBoard {
public:
    // Distinct colours in order of first appearance.
    static std::vector<int> palette(const GridBoard& board);

    // Colour of the first cell at (r, c), or -1.
    static int at(const GridBoard& board, int r, int c);

    // Breadth-first group from `start` (which need not be on the board): start first, then layer
    // by layer, each layer's additions in board order. With same_colour only cells of start's
    // colour join.
    static GridBoard cluster(const GridBoard& board, const GridCell& start, bool same_colour = true);

    // True if some cell's centre is closer than 2 R - 1 = 37 to (sx, sy).
    static bool hits(const GridBoard& board, double sx, double sy);

    // The free cell nearest to the point among row 0 and the cells touching a bubble, carrying
    // `colour`; ties go to the lower row, then the lower column. INVALID when none is free.
    static GridCell slot_at(const GridBoard& board, double sx, double sy, int colour);
    static GridCell slot(const GridBoard& board, FieldPoint shot, int colour) {
        return slot_at(board, shot.x, shot.y, colour);
    }

    // Places the shot; a group of three or more of its colour pops and whatever then has no path
    // to row 0 drops.
    static SettleResult settle_at(const GridBoard& board, double sx, double sy, int colour);
    static SettleResult settle(const GridBoard& board, FieldPoint shot, int colour) {
        return settle_at(board, shot.x, shot.y, colour);
    }

    // A bubble climbing from the bottom of the field at x until it meets the board.
    static RiseResult rise(const GridBoard& board, double x, int colour);

    // A fresh rectangular board of `rows` rows of ten. Negative rows or colours mean the level's
    // defaults (level_rows, level_colors); rows are capped at SLOT_ROWS, colours kept in
    // 1 .. COLORS. Each cell uses exactly colours - 1 next_int calls and then one next call.
    static GridBoard create_level(int level, VantuRandom& rng, int rows = -1, int colours = -1);

    // Size of the largest same-colour group; 0 for the empty board.
    static int largest_group(const GridBoard& board);

    // The board text form: 180 positions row-major, "." or one colour digit, trailing "." cut.
    // Cells outside rows 0..17 and columns 0..9, and colours that are not one digit, are left out.
    static std::string pack(const GridBoard& board);
    // Reads the text form; a character that is not a digit reads as colour 0, and text longer
    // than 180 characters yields rows beyond 17.
    static GridBoard unpack(std::string_view text);
    // Reads a JSON list of {"r", "c", "color"} objects, in order; fractions are truncated.
    // Entries that are not objects, or lack one of the three as a number in 32-bit range, are
    // skipped; anything but a list gives the empty board.
    static GridBoard from_json(const nlohmann::json& list);
};
