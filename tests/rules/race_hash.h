#pragma once
// Test support shared by the rules' tests and the determinism probe (native and WebAssembly):
// a long seeded race between two players, run as the server runs it, folded into one FNV-1a
// hash, and a hash of the shared sine and cosine over the aim range. The race test pins the
// first; the probe prints both so the web build can be checked against the native one.

#include <cstdint>
#include <cstring>
#include <numbers>
#include <string_view>
#include <vector>

#include "rules/race.h"
#include "rules/rng.h"
#include "rules/trig.h"

namespace race_hash {

constexpr double PI = std::numbers::pi;


// FNV-1a, 64 bits, over little-endian 64-bit words.
class Fnv {
public:
    void word(int64_t value) {
        auto bits = static_cast<uint64_t>(value);
        for (int i = 0; i < 8; ++i) {
            _hash = (_hash ^ ((bits >> (8 * i)) & 0xFF)) * 1099511628211ull;
        }
    }
    void text(std::string_view s) {
        word(static_cast<int64_t>(s.size()));
        for (unsigned char ch : s) _hash = (_hash ^ ch) * 1099511628211ull;
    }
    void cell(const GridCell& c) {
        word(c.r);
        word(c.c);
        word(c.color);
    }
    void board(const GridBoard& b) {
        word(static_cast<int64_t>(b.size()));
        for (const GridCell& c : b) cell(c);
    }
    uint64_t value() const { return _hash; }

private:
    uint64_t _hash = 14695981039346656037ull;
};

inline void hash_state(Fnv& h, const RacerState& s) {
    h.board(s.board);
    for (int v : {s.score, s.shots, s.misses, s.combo, s.initial}) h.word(v);
    h.word(static_cast<int64_t>(s.status));
    for (int v : {s.colors, s.incoming, s.garbage_sent, s.landed}) h.word(v);
    h.board(s.last_landing);
    h.word(s.rng.state());
    h.text(s.shape);
    h.word(s.current);
    h.word(s.next);
}

inline void hash_shot(Fnv& h, const RaceShot& shot) {
    h.board(shot.popped);
    h.board(shot.dropped);
    h.cell(shot.placed);
    h.word(shot.gain);
    h.word(shot.attack);
    h.word(shot.sent);
}

struct RaceRun {
    uint64_t hash = 0;
    std::vector<RacerState> finals;  // both players of every round
};

// Eight rounds (every arena twice). Each turn a player first takes the garbage waiting for it,
// then fires the best of six seeded angles by predicted gain, and its attack goes to the rival.
inline RaceRun seeded_race() {
    constexpr int ROUNDS = 8;
    constexpr int TURNS = 150;
    constexpr int CANDIDATES = 6;
    RaceRun run;
    Fnv h;
    for (int round = 1; round <= ROUNDS; ++round) {
        const int64_t seed = int64_t{1000003} * round + 77;
        RacerState players[2] = {VantuRace::new_player(seed, round),
                                 VantuRace::new_player(seed, round)};
        VantuRng aims(seed ^ 0x5A5A5A5A);
        for (int turn = 0; turn < TURNS; ++turn) {
            for (int p = 0; p < 2; ++p) {
                RacerState& me = players[p];
                if (me.status != RaceStatus::playing) continue;
                VantuRace::land_garbage(me);
                if (me.status != RaceStatus::playing) continue;
                double angle = 0;
                int best = -1;
                for (int k = 0; k < CANDIDATES; ++k) {
                    const double a = -PI + 0.14 + aims.next() * (PI - 0.28);
                    const int gain = VantuRace::predict(me.board, me.current, me.combo, a).gain;
                    if (gain > best) {
                        best = gain;
                        angle = a;
                    }
                }
                const RaceShot shot = VantuRace::shoot(me, angle);
                hash_shot(h, shot);
                players[1 - p].incoming += shot.sent;
            }
        }
        for (const RacerState& s : players) {
            hash_state(h, s);
            run.finals.push_back(s);
        }
    }
    run.hash = h.value();
    return run;
}


// The bits of sin_cos at 20,001 evenly spaced aims from -pi to 0, and at a few far angles.
inline uint64_t trig_hash() {
    Fnv h;
    auto bits = [](double v) {
        int64_t b = 0;
        std::memcpy(&b, &v, sizeof b);  // the web build's libc++ has no std::bit_cast yet
        return b;
    };
    auto add = [&](double a) {
        const SinCos sc = VantuTrig::sin_cos(a);
        h.word(bits(sc.sin));
        h.word(bits(sc.cos));
    };
    for (int i = 0; i <= 20000; ++i) add(-PI + PI * i / 20000);
    for (double a : {1e-300, 0.5, 3.0, 10.0, -1234.5, 98765.4321}) add(a);
    return h.value();
}

}  // namespace race_hash
