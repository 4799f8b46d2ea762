#include "rules/rng.h"

double VantuRng::next() {
    // Mulberry32 on unsigned 32-bit values; unsigned overflow wraps exactly like the "AND MASK"
    // of the 64-bit formulation.
    uint32_t state = static_cast<uint32_t>(_state) + 0x6D2B79F5u;
    _state = state;
    uint32_t t = state;
    t = (t ^ (t >> 15)) * (t | 1u);
    t ^= t + (t ^ (t >> 7)) * (t | 61u);
    return static_cast<double>(t ^ (t >> 14)) / 4294967296.0;
}
