// The mascot's rules and how the controller applies them, and the race theme index.
#include <numbers>

#include "game/kelo.h"
#include "game/theme.h"
#include "play_fixture.h"

namespace {

// Checks the mascot at two levels: the static Kelo functions with literal inputs, then a VantuPlay
// driven through the PlayTest fixture, where simulated frames and shots change the board, the aim
// and the miss count, and the resulting pose and lean are read back. The race theme tests stand
// apart: they need no board or clock, only a room code and a round number.
constexpr double PI = std::numbers::pi;

// The mode comes before danger, danger before a held pose, and a held pose before what the pops
// would give. With 6 popped, a wow set at 0 still shows at 100 ms and turns into cheer at 550.
TEST(KeloRules, PoseForPicksTheFirstRuleThatApplies) {
    const struct {
        Mode mode;
        bool danger;
        int popped;
        double now;
        const char* prev;
        double at;
        const char* pose;
    } cases[] = {
        {Mode::win, true, 0, 0, "idle", 0, "dance"},  // the mode wins even over danger
        {Mode::loss, false, 20, 0, "idle", 0, "sad"},
        {Mode::play, true, 20, 0, "wow", 0, "worried"},
        {Mode::play, false, 12, 0, "idle", 0, "wow"},
        {Mode::play, false, 6, 100, "wow", 0, "wow"},  // held 550 ms
        {Mode::play, false, 6, 550, "wow", 0, "cheer"},
        {Mode::play, false, 3, 1299, "sad", 0, "sad"},  // held 1300 ms
        {Mode::play, false, 3, 1300, "sad", 0, "idle"},
        {Mode::play, false, 5, 0, "point", 0, "idle"},  // no hold: gives way at once
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Kelo::pose_for(c.mode, c.danger, c.popped, c.now, c.prev, c.at), c.pose)
            << c.mode << " " << c.popped << " " << c.prev << " @" << c.now;
    }
}

TEST(KeloRules, LeanFollowsTheAimAndDangerRisesOverTheLastBand) {
    EXPECT_DOUBLE_EQ(Kelo::lean_for(-PI / 2), 0);
    EXPECT_DOUBLE_EQ(Kelo::lean_for(-0.14), 1);
    EXPECT_DOUBLE_EQ(Kelo::lean_for(-PI + 0.14), -1);
    // NaN needs its own answer: comparisons with it are false, so a plain clamp would let it
    // through.
    EXPECT_DOUBLE_EQ(Kelo::lean_for(std::nan("")), 0);
    EXPECT_DOUBLE_EQ(Kelo::lean_for(5.0), 1);
    EXPECT_DOUBLE_EQ(Kelo::danger_near(392, 502), 0);
    // The band runs from 392 to 502, 110 units deep, so 452.5 gives 60.5 / 110 = 0.55.
    EXPECT_DOUBLE_EQ(Kelo::danger_near(452.5, 502), 0.55);
    EXPECT_DOUBLE_EQ(Kelo::danger_near(600, 502), 1);
}

class Mascot : public PlayTest {};

TEST_F(Mascot, TheMascotWorriesWhileTheBoardIsNearTheLineAndRelaxesAfter) {
    // Row 13's lower edge is at 470.8, inside the worry band.
    SoloBoard deep;
    for (int r = 0; r <= 13; ++r) deep.push_back({r, 4, r % 2, BubbleKind::plain});
    start_board(deep, 20);
    frame();
    EXPECT_EQ(play.kelo_pose, "worried");
    play.aim_at(0, 576);  // aiming does not lift the worry
    EXPECT_EQ(play.kelo_pose, "worried");
    // The records were pushed from row 0 down, so this keeps rows 0 to 4 and removes the low ones.
    play.board.resize(5);
    frame();
    EXPECT_EQ(play.kelo_pose, "idle");
    // The lean always follows the aim.
    play.angle = VantuPlay::AIM_MAX;
    frame();
    EXPECT_DOUBLE_EQ(play.kelo_lean, 1);
}

TEST_F(Mascot, MissesMakeTheMascotSadAndTheCompanionReacts) {
    SoloBoard column;
    for (int r = 0; r < 4; ++r) column.push_back({r, 4, r % 2, BubbleKind::plain});
    start_board(column, 20);
    // Colours 5 and 6 match nothing in a column of 0 and 1, so both shots miss; only the second
    // miss in a row brings the sad pose.
    shoot(0, 9, 5);
    EXPECT_EQ(play.kelo_pose, "idle");
    EXPECT_EQ(play.comp_event, "miss");
    // fly() stops right after the landing frame, so the clock still reads the landing time.
    EXPECT_EQ(play.comp_event_at, sim.now());
    shoot(0, 7, 6);
    EXPECT_EQ(play.kelo_pose, "sad");
    play.fire();
    EXPECT_EQ(play.comp_event, "idle");  // every shot fired
}

TEST(RaceThemeIndex, RoundsOfARoomFollowTheHashAndNeverRepeatInARow) {
    // The values fit steps of 3 modulo 8: 3, 6, 9 mod 8 = 1, 4, 7, 10 mod 8 = 2.
    const int expected[] = {3, 6, 1, 4, 7, 2};
    for (int round = 1; round <= 6; ++round) {
        EXPECT_EQ(RaceTheme::for_match("ABCDEF", round), expected[round - 1]) << round;
    }
    // Outer whitespace and letter case must not matter, or players typing the same room code would
    // see different themes.
    EXPECT_EQ(RaceTheme::for_match(" abcdef\t", 2), 6);
    EXPECT_EQ(RaceTheme::for_match("ABCDEF", 0), 3);
    EXPECT_EQ(RaceTheme::for_match("ABCDEF", -4), 3);
    for (const char* code : {"QWERTY", "ZZZZZZ", "", "K7P2MX"}) {
        for (int round = 2; round <= 40; ++round) {
            const int now = RaceTheme::for_match(code, round);
            ASSERT_GE(now, 0);
            ASSERT_LT(now, RaceTheme::COUNT);
            ASSERT_NE(now, RaceTheme::for_match(code, round - 1)) << code << " " << round;
        }
    }
}

TEST(RaceThemeIndex, Fnv1aIsThe32BitHash) {
    EXPECT_EQ(RaceTheme::fnv1a(""), 2166136261u);
    EXPECT_EQ(RaceTheme::fnv1a("a"), 0xE40C292Cu);
    EXPECT_EQ(RaceTheme::fnv1a("foobar"), 0xBF9CF968u);
    // Bytes above 0x7F must enter the hash unsigned; a sign-extended 0xC3 would flip the upper 24
    // bits in the xor.
    EXPECT_EQ(RaceTheme::fnv1a("\xC3\x97"), (((2166136261u ^ 0xC3u) * 16777619u) ^ 0x97u) * 16777619u);
}

}  // namespace
