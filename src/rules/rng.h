#pragma once
// rules/rng: the random sources of the rules.
//
// `VantuRandom` is what the board generator draws from: next() in [0, 1) and next_int(limit).
// `VantuRng` is the seeded one (Mulberry32): the race server and every client must produce the
// same sequence from the same seed, bit for bit, so its arithmetic is exact 32-bit integer work.
// The solo game passes an unseeded source of its own with the same two calls.

#include <cstdint>

class VantuRandom {
public:
    virtual ~VantuRandom() = default;
    // A real in [0, 1).
    virtual double next() = 0;
    // The whole part of next() * limit (truncated toward zero): 0 .. limit - 1. Always one draw,
    // whatever the limit. Limits below 2 give 0, and a source that strays outside [0, 1) is
    // held to the range instead of overflowing the conversion.
    int next_int(int limit) {
        const double scaled = next() * limit;
        if (limit <= 1) return 0;
        if (!(scaled >= 0)) return 0;  // negative or NaN
        return scaled < limit ? static_cast<int>(scaled) : limit - 1;
    }
};

class VantuRng final : public VantuRandom {
public:
    static constexpr int64_t MASK = 4294967295;

    // The low 32 bits of the seed (two's complement for negative seeds) start the state.
    explicit VantuRng(int64_t seed_value = 0) : _state(seed_value & MASK) {}

    double next() override;
    int64_t state() const { return _state; }

    friend bool operator==(const VantuRng& a, const VantuRng& b) { return a._state == b._state; }

private:
    int64_t _state;  // always within 0 .. MASK
};
