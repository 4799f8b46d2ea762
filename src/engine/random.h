#pragma once
// engine/random: the game's global uniform random source.
//
// Colours of a new solo level, shot colours and every decorative effect draw from one
// EngineRandom, reached as engine::random() (engine/engine.h). It is a VantuRandom, so the rules'
// level builder takes it directly as its "unseeded" source. The default one is seeded from the
// machine at start-up; tests and the balance tool seed their own for repeatable runs.
// The generator is xoshiro256** seeded through splitmix64: fast, 64-bit, good enough for play and
// never used where the race server must agree (the race has its own seeded generator).

#include <array>
#include <cstdint>

#include "rules/rng.h"

class EngineRandom final : public VantuRandom {
public:
    explicit EngineRandom(uint64_t seed_value = 0x9E3779B97F4A7C15ull) { seed(seed_value); }

    // Restarts the sequence; the same seed gives the same sequence on every machine.
    void seed(uint64_t seed_value);
    // 64 random bits.
    uint64_t next_u64();
    // A whole number in 0 .. limit - 1 (0 for limit <= 1), by the plain remainder.
    uint32_t below(uint32_t limit);
    // A real in [0, 1) with 53 random bits.
    double next() override;

private:
    std::array<uint64_t, 4> _s{};
};

// A seed from the machine (random device and time), for the default source.
uint64_t machine_seed();
