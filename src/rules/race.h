#pragma once
// rules/race: the rules of the online two-player race.
//
// Both players of a round start from the same seeded layout, masked by the round's arena. Each
// player's whole round lives in one RacerState: board, score, streaks, the colours in the
// launcher, garbage waiting to land, and the generator that every later draw comes from.
//
// Who calls what:
//   - The race server holds one RacerState per player and changes it only through `shoot` and
//     `land_garbage`; sending a shot's attack to the rival (raising its `incoming`) and timing
//     the landing are the server's own work.
//   - The game runs `predict` at the moment a shot touches the board, to show its outcome before
//     the server's answer arrives. For the same board, colour, combo and angle, `predict` and
//     `shoot` must give the same popped, dropped, placed, gain and attack, bit for bit on every
//     machine: the flight is stepped in plain double arithmetic and the generator is exact
//     32-bit integer work, so build with -ffp-contract=off everywhere.
//
// Everything is a static function over plain data; only `shoot` and `land_garbage` change the
// state they are given. Refusals come back as a RaceShot whose `error` holds the text to show
// (REFUSE_FINISHED, REFUSE_AIM, REFUSE_UNRESOLVED) and whose other fields keep their defaults;
// a refused shot changes nothing.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "rules/geometry.h"
#include "rules/rng.h"

struct RaceLayout;
struct RaceShot;
struct RacerState;

enum class RaceStatus : uint8_t { playing, cleared, lost };

// "playing", "cleared" or "lost".
std::string_view status_name(RaceStatus status);

class VantuRace {
public:
    static constexpr int RACE_ROWS = 7;     // rows of a race board before the arena mask
    static constexpr int RACE_COLOURS = 5;  // colours of a race board and of garbage
    // Base attack by popped count (index = popped, capped at 6).
    static constexpr std::array<int, 7> ATTACK_MATCH{0, 0, 0, 0, 1, 2, 3};
    static constexpr int ATTACK_DROP_DIVISOR = 2;  // dropped bubbles per extra attack point
    // Bonus for a shot that sends anything, by streak (index = streak, capped at 3).
    static constexpr std::array<int, 4> ATTACK_COMBO{0, 0, 2, 4};
    static constexpr int POP_POINTS = 100;        // per popped bubble
    static constexpr int DROP_POINTS = 150;       // per dropped bubble
    static constexpr int MAX_COMBO = 5;           // largest score multiplier
    static constexpr int MISSES_BEFORE_PUSH = 5;  // misses in a row that push the board down
    static constexpr int CLEAR_BONUS_SHOTS = 40;  // clearing in fewer shots than this earns ...
    static constexpr int CLEAR_BONUS_POINTS = 25;  // ... this much per shot to spare
    static constexpr double SHOT_STEP = 4.0;      // length of one step of the simulated flight
    static constexpr int SHOT_LIMIT = 3000;       // most steps of a simulated flight
    static constexpr double AIM_MARGIN = 0.14;    // closest an aim may come to the horizontal
    // Arena of rounds 1, 2, 3, 4, then repeating.
    static constexpr std::array<std::string_view, 4> ARENA_SHAPES{"full", "mirror", "towers",
                                                                  "fortress"};

    static constexpr std::string_view REFUSE_FINISHED = "Your board is finished.";
    static constexpr std::string_view REFUSE_AIM = "Aim toward the bubbles.";
    static constexpr std::string_view REFUSE_UNRESOLVED = "The shot could not be resolved.";

    // The arena of a round; round 0 and negative rounds count as round 1.
    static std::string_view arena_shape_for(int round);

    // The masked starting board of a round, the generator that made it, and the arena.
    static RaceLayout race_layout(int64_t seed_value, int round);

    // Garbage a shot sends: nothing for a plain 3-pop, more for bigger pops, drops and streaks.
    static int attack_for(int popped, int dropped, int combo);

    // Most garbage bubbles that land at once: one per column.
    static constexpr int per_landing() { return VantuGeometry::COLS; }

    // A fresh racer for a round: the layout, start values, and the first two colours drawn.
    static RacerState new_player(int64_t seed_value, int round = 1);

    // What a shot of colour `current` at `angle` would do to `board`, with the shooter's
    // current streak `combo`. Changes nothing.
    static RaceShot predict(const GridBoard& board, int current, int combo, double angle);

    // Fires the loaded colour at `angle` and updates the state: board, score, streaks, the next
    // colours, the push after repeated misses, and the round's end.
    static RaceShot shoot(RacerState& state, double angle);

    // Lands up to per_landing() of the waiting garbage from below; returns the placed cells.
    static GridBoard land_garbage(RacerState& state);
};

struct RaceLayout {
    GridBoard board;  // the masked board, in generator order
    VantuRng rng;     // the generator after drawing that board, for the racer to continue
    std::string_view shape = VantuRace::ARENA_SHAPES[0];  // one of ARENA_SHAPES
};

// One racer's round. On the wire `colors` and `last_landing` are called "colors" and
// "lastLanding"; `rng`, `garbage_sent`, `status` and `shape` stay on the server.
struct RacerState {
    GridBoard board;
    int score = 0;         // points this round
    int shots = 0;         // shots fired
    int misses = 0;        // shots in a row that popped nothing
    int combo = 0;         // popping shots in a row
    int initial = 0;       // bubbles at the start
    RaceStatus status = RaceStatus::playing;
    int colors = VantuRace::RACE_COLOURS;  // colours of garbage and pushed rows
    int incoming = 0;      // garbage waiting to land on this board
    int garbage_sent = 0;  // attack points sent so far
    int landed = 0;        // garbage landings so far
    GridBoard last_landing;  // the cells placed by the latest landing
    VantuRng rng;            // every draw after the layout
    std::string_view shape = VantuRace::ARENA_SHAPES[0];  // one of ARENA_SHAPES
    int current = 0;  // colour loaded
    int next = 0;     // colour that comes next

    friend bool operator==(const RacerState&, const RacerState&) = default;
};

// The outcome of one shot. `shoot` fills it exactly as `predict` would have: `board` is the
// board as the shot left it, before any push (the state holds the pushed one).
struct RaceShot {
    std::string error;  // set only on a refusal; then every other field keeps its default
    GridBoard board;
    GridBoard popped;   // the matched group, the placed cell first
    GridBoard dropped;  // cells that lost their hold, in board order
    GridCell placed = VantuGeometry::INVALID;  // INVALID when there was no free cell
    int gain = 0;    // points, streak multiplier included (a clear bonus is not part of it)
    int attack = 0;  // garbage the shot sends
    int sent = 0;    // same as attack
    int combo = 0;   // the streak the shot leaves

    bool ok() const { return error.empty(); }
};
