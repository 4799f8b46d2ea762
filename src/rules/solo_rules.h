#pragma once
// rules/solo_rules: the solo campaign, as pure functions over plain records.
//
//   what a level looks like ......... world_for, colors_for, rows_for, shape_for_level, ...,
//                                      solo_level (its world, size, outline, stones, ice, moves)
//   what one shot does ............... solo_settle (ordinary shots), apply_powerup (power shots)
//   what it is worth ................. fever_tier, score_shot, meter_after, earned_powerup,
//                                      stars_for, coins_for
//   how misses press the ceiling ..... ceiling_every_for, ceiling_step
//   how a lost board greys and falls . fail_delay, fail_gray, fail_fall_at, fail_total
//
// Everything is stateless. The play controller hands in the board it holds, gets a result record
// back and applies it: it moves the bubbles, plays the pops and keeps the running score, fever
// meter and miss count. Nothing here changes its arguments or keeps anything between calls.
//
// Failures: no exceptions. Odd input (levels below 1 or far past the map, points that are NaN or
// infinite, two records on one cell, colours outside 0..6) gives the nearest sensible answer, as
// each call says. The one caller mistake that is reported is an unknown power-up kind: it goes to
// rules_log as "Unknown power-up: <kind>" and comes back as a PowerResult whose `error` holds that
// same text, so a caller can tell it from a power that simply hit nothing.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rules/geometry.h"
#include "rules/rng.h"

// Stones never match and leave only when a power hits them or they fall; ice never matches until
// a neighbour pops, which cracks it into an ordinary bubble of its colour.
enum class BubbleKind : uint8_t { plain, stone, ice };

// One bubble of the solo board (on the wire: "r", "c", "color", "kind" with "" / "stone" / "ice").
// Stones and ice keep the colour they were generated with.
struct BubbleRecord {
    int32_t r = 0;
    int32_t c = 0;
    int32_t color = 0;
    BubbleKind kind = BubbleKind::plain;

    friend bool operator==(const BubbleRecord&, const BubbleRecord&) = default;
};

// The solo board: records in a meaningful order, at most one per (row, column). Where a caller
// hands in two records on one cell, the rules use the first and leave the later one out.
using SoloBoard = std::vector<BubbleRecord>;

// One entry of the world table. The key picks the day or night look, the art the backdrops.
struct SoloWorld {
    int index;
    std::string_view key;
    std::string_view art;
    std::string_view name;
};

// The world of one level, with the level's number inside that world (1..15, more past level 60).
struct WorldInfo {
    int index = 0;
    int local = 1;
    std::string_view key;
    std::string_view art;
    std::string_view name;

    friend bool operator==(const WorldInfo&, const WorldInfo&) = default;
};

// A freshly built level. The controller plays `board` with `moves` shots.
struct SoloLevel {
    SoloBoard board;
    int rows = 0;
    int colors = 0;
    std::string_view shape;  // one of VantuSolo::SHAPES
    std::string_view world;  // the world's key, "day" or "night"
    int moves = 0;
};

// Where a shot or power lands: the point (x, y) when both are present, else the centre of the
// cell (r, c), a missing one reading as 0. Power-ups that aim at a cell (lightning) use (r, c)
// directly when both are present.
struct FieldSpot {
    std::optional<double> x;
    std::optional<double> y;
    std::optional<int32_t> r;
    std::optional<int32_t> c;

    static FieldSpot point(double x, double y) { return {x, y, std::nullopt, std::nullopt}; }
    static FieldSpot cell(int32_t r, int32_t c) { return {std::nullopt, std::nullopt, r, c}; }
};

// An ordinary shot. A shot that carries a kind (a stone or ice bubble fired by the controller)
// matches nothing and just comes to rest as that kind.
struct SoloShot {
    FieldSpot at;
    int32_t color = 0;
    BubbleKind kind = BubbleKind::plain;
};

struct SoloSettleResult {
    SoloBoard board;                     // what stays, in order; the shot last if it stayed
    SoloBoard popped;                    // the matched group, the shot first
    SoloBoard dropped;                   // what lost its hold on the ceiling, in board order
    std::optional<BubbleRecord> placed;  // the shot where it came to rest; none if no cell was free
    SoloBoard cracked;                   // the ice that cracked, as it was before the shot
};

struct PowerResult {
    std::string kind;                    // the power, as asked for
    SoloBoard board;                     // what stays, in order
    SoloBoard popped;
    SoloBoard dropped;
    std::optional<int> color;            // rainbow only: the colour it took
    std::optional<BubbleRecord> placed;  // rainbow only: where it came to rest
    std::string error;                   // "Unknown power-up: <kind>", else empty
};

struct CeilingStep {
    bool drop = false;  // lower the ceiling now (the controller then resets its misses)
    bool warn = false;  // light the warning: the next miss lowers it

    friend bool operator==(const CeilingStep&, const CeilingStep&) = default;
};

class VantuSolo {
public:
    // ---- Campaign layout -----------------------------------------------------------------------
    static constexpr int MAX_ROWS = 8;  // most rows a solo board starts with
    static constexpr int LEVELS_PER_WORLD = 15;
    static constexpr int LEVEL_COUNT = 60;  // levels on the map; later numbers stay in world 3
    // Board outlines, in the order in which levels unlock them.
    static constexpr std::array<std::string_view, 4> SHAPES{"full", "hourglass", "diamond",
                                                            "towers"};
    static constexpr std::array<SoloWorld, 4> WORLDS{{
        {0, "day", "day", "Candy Coast"},
        {1, "night", "night", "Moonlit Garden"},
        {2, "day", "fp", "Frosted Peaks"},
        {3, "night", "lcc", "Lava-Cake Canyon"},
    }};

    // ---- Power reach ---------------------------------------------------------------------------
    static constexpr double BOMB_REACH = 4.6 * VantuGeometry::R;  // 87.4, inclusive
    static constexpr double FIRE_REACH = 2 * VantuGeometry::R;    // 38, inclusive

    // ---- Ceiling pressure and the lost-board animation (ms) -------------------------------------
    static constexpr int CEILING_MAX_DROPS = 5;  // most ceiling drops in one level
    static constexpr double FAIL_STEP = 70.0;    // between one row greying and the row above
    static constexpr double FAIL_FADE = 240.0;   // for one bubble to turn fully grey
    static constexpr double FAIL_HOLD = 260.0;   // the grey board holds still
    static constexpr double FAIL_FALL = 900.0;   // from the fall to the loss dialog

    // ---- Bubble kinds --------------------------------------------------------------------------
    // "", "stone" or "ice".
    static std::string_view kind_name(BubbleKind kind);
    // The kind named by that text; none for any other text.
    static std::optional<BubbleKind> parse_kind(std::string_view name);

    // ---- Levels (every level number below 1 counts as level 1) ---------------------------------
    // The level's world and its number inside it.
    static WorldInfo world_for(int level = 1);
    // The last level of every world: 15, 30, 45, 60 (and every further multiple of 15).
    static bool is_boss_level(int level);
    // Colours on the board, 3..6.
    static int colors_for(int n);
    // Rows of the generated board, 5..MAX_ROWS.
    static int rows_for(int n);
    // Stones to place (from level 5 on) and ice bubbles (from level 10 on).
    static int stone_count_for(int n);
    static int ice_count_for(int n);
    // The outlines unlocked at this level: a prefix of SHAPES.
    static std::span<const std::string_view> shape_pool_for(int n);
    // The outline of the level.
    static std::string_view shape_for_level(int n);
    // The raw move budget for a board of that many bubbles, at least 18.
    static int moves_for(int bubble_count);
    // The factor on the raw budget: tighter later in a world, in later worlds and on bosses.
    static double moves_slack_for(int n);
    // The cells of a full board of `rows` rows that the outline keeps, in order. An outline this
    // build does not know keeps every cell, like "full".
    static GridBoard filter_shape(std::string_view shape, int rows, const GridBoard& board);
    // A new level: its colours come from rng, everything else from the level number.
    static SoloLevel solo_level(int level, VantuRandom& rng);

    // ---- Shots (a point that is NaN or infinite lands nowhere and hits nothing) ---------------
    // An ordinary shot: places it, pops a group of 3+ ordinary bubbles of its colour, cracks the
    // ice beside the pop and drops whatever no longer hangs from row 0.
    static SoloSettleResult solo_settle(const SoloBoard& board, const SoloShot& shot);
    // A power shot: "bomb", "lightning", "fire" (burns along `path`) or "rainbow".
    static PowerResult apply_powerup(std::string_view kind, const SoloBoard& board,
                                     const FieldSpot& at, const std::vector<FieldPoint>& path = {});

    // ---- Score, fever and rewards --------------------------------------------------------------
    // Score multiplier tier of the fever meter (0..100): 1, 2, 3, 5, or 10 in fever.
    static int fever_tier(double meter, bool fever);
    // Points for one shot; counts below 0 read as 0, tiers are held to 1..10, combo to 1..5.
    static int score_shot(int popped, int dropped, int combo, int tier, bool fever);
    // The fever meter after one shot, 0..100.
    static double meter_after(double meter, int popped, int dropped, int combo, bool miss);
    // The power bubble a shot earns: "bomb", "lightning", "rainbow" or "".
    static std::string_view earned_powerup(int popped, int dropped, int combo, bool available);
    // Stars of a won level, 1..3, against the bubbles the level started with.
    static int stars_for(int64_t score, int bubble_count);
    // Coins for a won level: 35, 60, 85 (star counts held to 0..3).
    static int coins_for(int stars);

    // ---- Ceiling pressure ----------------------------------------------------------------------
    // Misses per ceiling drop at level n: 0 (no pressure) below level 3, else 2.
    static int ceiling_every_for(int n);
    // What the ceiling does after `misses` misses in a row, `drops` drops so far this level.
    static CeilingStep ceiling_step(int misses = 0, int every = 0, int drops = 0);

    // ---- Lost-board timing (ms since the failure began) ----------------------------------------
    // When bubble b starts to turn grey; lowest_row is the deepest row when the level was lost.
    static double fail_delay(const BubbleRecord& b, int lowest_row = 0);
    // How grey b is at that moment, 0..1 (NaN reads as "not yet").
    static double fail_gray(const BubbleRecord& b, int lowest_row = 0, double ms = 0.0);
    // When the grey board falls.
    static double fail_fall_at(int lowest_row = 0);
    // When the loss dialog opens.
    static double fail_total(int lowest_row = 0);
};
