/*
 * Each next_u64 call advances the four seeded state words once; below and next only reshape its
 * result.
 */
#include "engine/random.h"

#include <chrono>
#include <random>

namespace {

uint64_t splitmix64(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// k must stay within 1 to 63, as a shift by 64 is undefined.
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

void EngineRandom::seed(uint64_t seed_value) {
    // splitmix64 spreads any seed, 0 included, into a state that is never all zero.
    for (uint64_t& word : _s) word = splitmix64(seed_value);
}

uint64_t EngineRandom::next_u64() {
    const uint64_t result = rotl(_s[1] * 5, 7) * 9;
    // Saved before _s[1] changes; the xors below depend on their order too.
    const uint64_t t = _s[1] << 17;
    _s[2] ^= _s[0];
    _s[3] ^= _s[1];
    _s[1] ^= _s[2];
    _s[0] ^= _s[3];
    _s[2] ^= t;
    _s[3] = rotl(_s[3], 45);
    return result;
}

uint32_t EngineRandom::below(uint32_t limit) {
    // Avoids % 0 and makes no draw, so the sequence does not advance.
    if (limit <= 1) return 0;
    return static_cast<uint32_t>((next_u64() >> 32) % limit);
}

// The 53 bits kept fit a double exactly, so nothing rounds up to 1.
double EngineRandom::next() { return static_cast<double>(next_u64() >> 11) * 0x1.0p-53; }

uint64_t machine_seed() {
    std::random_device device;
    const uint64_t from_device = (uint64_t{device()} << 32) ^ device();
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    // The ticks can still vary the seed if the device repeats its values.
    return from_device ^ static_cast<uint64_t>(ticks);
}
