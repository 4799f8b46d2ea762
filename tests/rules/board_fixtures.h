#pragma once
// Small readable boards for the rules tests and benchmarks. Rows are written one text per row,
// ten positions each: "." for empty or a colour digit.
#include <initializer_list>
#include <string>
#include <string_view>

#include "rules/board.h"

inline GridBoard rows_board(std::initializer_list<std::string_view> rows) {
    std::string text;
    for (std::string_view row : rows) {
        std::string line(row);
        line.resize(VantuGeometry::COLS, '.');
        text += line;
    }
    return VantuBoard::unpack(text);
}

// All 180 slot cells filled, colours cycling so that no three of a colour touch.
inline GridBoard full_board() {
    GridBoard board;
    for (int r = 0; r < VantuGeometry::SLOT_ROWS; ++r) {
        for (int c = 0; c < VantuGeometry::COLS; ++c) board.push_back({r, c, (c + 2 * r) % 5});
    }
    return board;
}

// The first 13 rows filled (the deepest a board gets before it is past the line), with a seeded
// layout: the realistic "full board" of a long race or a big solo level.
inline GridBoard deep_board(int64_t seed = 7) {
    VantuRng rng(seed);
    return VantuBoard::create_level(1, rng, 13, 5);
}
