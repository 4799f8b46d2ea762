// Ceiling pressure after misses, and the timing of a lost board greying and falling.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "rules/solo_rules.h"

namespace {

constexpr int INT_HI = std::numeric_limits<int>::max();
constexpr int INT_LO = std::numeric_limits<int>::min();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

BubbleRecord at(int r, int c) { return {r, c, 0, BubbleKind::plain}; }

// Plays `shots` misses in a row the way the play controller does (a drop resets the misses) and
// notes, per shot, 'w' for a warning, 'D' for a drop or '.' for neither.
std::string miss_run(int level, int shots) {
    const int every = VantuSolo::ceiling_every_for(level);
    int misses = 0;
    int drops = 0;
    std::string run;
    for (int i = 0; i < shots; ++i) {
        const CeilingStep step = VantuSolo::ceiling_step(++misses, every, drops);
        run += step.drop ? 'D' : step.warn ? 'w' : '.';
        if (step.drop) {
            ++drops;
            misses = 0;
        }
    }
    return run;
}

}  // namespace

TEST(CeilingPressure, MissesPerDropByLevel) {
    struct Case {
        int level;
        int every;
    };
    const Case cases[] = {{1, 0}, {2, 0}, {3, 2},      {60, 2},     {61, 2},
                          {0, 0}, {-5, 0}, {INT_LO, 0}, {INT_HI, 2}};
    for (const Case& k : cases) {
        EXPECT_EQ(VantuSolo::ceiling_every_for(k.level), k.every) << k.level;
    }
}

TEST(CeilingPressure, StepFromMissesAndDrops) {
    struct Case {
        int misses, every, drops;
        bool drop, warn;
    };
    const Case cases[] = {
        {0, 2, 0, false, false},
        {1, 2, 0, false, true},   // one more miss lowers it
        {2, 2, 0, true, false},
        {3, 2, 0, true, false},
        {1, 2, 4, false, true},   // the fifth drop is still to come
        {2, 2, 4, true, false},
        {1, 2, 5, false, false},  // five drops: the ceiling stays put
        {2, 2, 5, false, false},
        {9, 2, 7, false, false},
        {5, 0, 0, false, false},  // no pressure on this level
        {5, -1, 0, false, false},
        {0, 1, 0, false, false},  // every miss drops: nothing to warn about
        {1, 1, 0, true, false},
        {-1, 2, 0, false, false},
        {INT_HI, 2, 0, true, false},
        {0, INT_LO, 0, false, false},
        {INT_HI - 1, INT_HI, 0, false, true},
        {INT_LO, INT_HI, INT_LO, false, false},
    };
    for (const Case& k : cases) {
        const CeilingStep expected{k.drop, k.warn};
        EXPECT_EQ(VantuSolo::ceiling_step(k.misses, k.every, k.drops), expected)
            << k.misses << " " << k.every << " " << k.drops;
    }
    EXPECT_EQ(VantuSolo::ceiling_step(), CeilingStep{});
}

TEST(CeilingPressure, ARunOfMissesOverALevel) {
    // Early levels never press; from level 3 every second miss lowers the ceiling, five times.
    EXPECT_EQ(miss_run(1, 14), "..............");
    EXPECT_EQ(miss_run(2, 14), "..............");
    EXPECT_EQ(miss_run(3, 14), "wDwDwDwDwD....");
    EXPECT_EQ(miss_run(40, 14), "wDwDwDwDwD....");
}

TEST(FailTiming, WhenEachBubbleStartsToGrey) {
    struct Case {
        int r, c, lowest;
        double delay;
    };
    const Case cases[] = {
        {7, 0, 7, 0},    {7, 1, 7, 14},  {7, 2, 7, 28},  {7, 3, 7, 0},  // the bottom row ripples
        {6, 0, 7, 70},   {0, 2, 7, 518}, {0, 9, 7, 490},
        {9, 1, 7, 14},   // below the lowest row: starts at once
        {0, 0, -3, 0},   // a negative lowest row counts as none
        {0, -1, 7, 518},  // columns count modulo 3 from the left, even off the field
        {INT_LO, 0, INT_HI, 4294967295.0 * 70},
    };
    for (const Case& k : cases) {
        EXPECT_DOUBLE_EQ(VantuSolo::fail_delay(at(k.r, k.c), k.lowest), k.delay)
            << k.r << "," << k.c << " lowest " << k.lowest;
    }
    EXPECT_DOUBLE_EQ(VantuSolo::fail_delay(at(0, 2)), 28);
}

TEST(FailTiming, HowGreyABubbleIs) {
    const BubbleRecord b = at(6, 1);  // with lowest row 7 it starts at 84 ms
    struct Case {
        double ms;
        double gray;
    };
    const Case cases[] = {{0, 0},    {84, 0},    {204, 0.5}, {324, 1}, {1000, 1},
                          {-50, 0},  {NaN, 0},   {INF, 1},   {-INF, 0}};
    for (const Case& k : cases) {
        EXPECT_DOUBLE_EQ(VantuSolo::fail_gray(b, 7, k.ms), k.gray) << k.ms;
    }
    // The bottom row's first bubble is fully grey one fade after the loss.
    EXPECT_DOUBLE_EQ(VantuSolo::fail_gray(at(7, 0), 7, 240), 1);
    EXPECT_LT(VantuSolo::fail_gray(at(7, 0), 7, 239), 1);
    EXPECT_DOUBLE_EQ(VantuSolo::fail_gray(at(0, 0)), 0);
}

TEST(FailTiming, FallAndDialog) {
    struct Case {
        int lowest;
        double fall, dialog;
    };
    const Case cases[] = {
        {7, 1018, 1918},
        {0, 528, 1428},
        {-5, 528, 1428},
        {17, 1718, 2618},
        {INT_HI, 2147483647.0 * 70 + 528, 2147483647.0 * 70 + 1428},
    };
    for (const Case& k : cases) {
        EXPECT_DOUBLE_EQ(VantuSolo::fail_fall_at(k.lowest), k.fall) << k.lowest;
        EXPECT_DOUBLE_EQ(VantuSolo::fail_total(k.lowest), k.dialog) << k.lowest;
    }
    EXPECT_DOUBLE_EQ(VantuSolo::fail_fall_at(), 528);
    EXPECT_DOUBLE_EQ(VantuSolo::fail_total(), 1428);

    // The board falls exactly one hold after the top row's last bubble has gone grey.
    for (int lowest : {0, 7, 13}) {
        const double grey_at = VantuSolo::fail_fall_at(lowest) - VantuSolo::FAIL_HOLD;
        EXPECT_DOUBLE_EQ(VantuSolo::fail_gray(at(0, 2), lowest, grey_at), 1) << lowest;
        EXPECT_LT(VantuSolo::fail_gray(at(0, 2), lowest, grey_at - 1), 1) << lowest;
    }
}
