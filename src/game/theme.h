#pragma once
// game/theme: which of the eight backdrop themes a race round wears.
//
// Both players of a room must see the same look in a round without the server saying which, so
// the theme is a pure function of the room code and the round number: an FNV-1a hash of
// "CODE:round", chosen so that two consecutive rounds of a room never repeat a theme. An odd
// index is a night theme. Pure functions; no failures.

#include <cstdint>
#include <string_view>

class RaceTheme {
public:
    static constexpr int COUNT = 8;

    // The theme index 0 .. COUNT - 1 of a round. The code is read trimmed and in capitals, so
    // " abcdef " and "ABCDEF" agree; rounds below 1 count as round 1.
    static int for_match(std::string_view code, int round_number);
    // The 32-bit FNV-1a hash of the text's bytes.
    static uint32_t fnv1a(std::string_view text);
};
