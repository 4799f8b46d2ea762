#pragma once
// Shared helpers of the server tests: a seeded entropy source (so unit-tested rooms come out
// the same every run), fixture boards, and the search for a shot angle with a wanted outcome.

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <optional>

#include "rules/race.h"
#include "server/entropy.h"

// splitmix64: plenty for tests; never used for real tokens.
class SeededEntropy final : public EntropySource {
public:
    explicit SeededEntropy(uint64_t seed) : _state(seed) {}
    void fill(uint8_t* out, size_t count) override {
        for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(step() >> 56);
    }

private:
    uint64_t step() {
        uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint64_t _state;
};

constexpr double AIM_LOW = -std::numbers::pi + VantuRace::AIM_MARGIN;
constexpr double AIM_HIGH = -VantuRace::AIM_MARGIN;

// `rows` full rows of colours 0 and 1 alternating, so a shot of colour 2 or above pops nothing.
inline GridBoard striped_rows(int rows) {
    GridBoard board;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < VantuGeometry::COLS; ++c) board.push_back({r, c, (r + c) % 2});
    }
    return board;
}

// The first of many evenly spread allowed angles whose predicted shot satisfies `wanted`.
inline std::optional<double> angle_where(const GridBoard& board, int current, int combo,
                                         const std::function<bool(const RaceShot&)>& wanted,
                                         int tries = 1500) {
    for (int i = 0; i < tries; ++i) {
        const double angle = AIM_LOW + (AIM_HIGH - AIM_LOW) * (i + 0.5) / tries;
        const RaceShot shot = VantuRace::predict(board, current, combo, angle);
        if (shot.ok() && wanted(shot)) return angle;
    }
    return std::nullopt;
}
