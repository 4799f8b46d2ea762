// The rival's pip: boards follow room states, new shots fly and land, gone bubbles burst.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include <nlohmann/json.hpp>

#include "rules/board.h"
#include "ui/rival_replay.h"

using json = nlohmann::json;
using G = VantuGeometry;

namespace {

json rival(std::string board, int n, double angle = -std::numbers::pi / 2, int color = 2) {
    return json{{"name", "Ben"}, {"board", std::move(board)}, {"current", 1},
                {"aim", angle}, {"shot", {{"n", n}, {"angle", angle}, {"color", color}}}};
}

// Steps of one frame until the shot has landed (at most 2 s).
void fly(RivalReplay& replay) {
    for (int i = 0; i < 120 && replay.shot; ++i) replay.step(1.0 / 60);
}

}  // namespace

TEST(RivalReplay, FirstSightShowsTheBoardWithoutReplayingThePast) {
    RivalReplay replay;
    replay.update(rival("12", 7));
    EXPECT_EQ(replay.board, (GridBoard{{0, 0, 1}, {0, 1, 2}}));
    EXPECT_FALSE(replay.shot);
    EXPECT_TRUE(replay.particles.empty());
    EXPECT_EQ(replay.current, 1);
    // Without a new shot the board simply follows.
    replay.update(rival("123", 7));
    EXPECT_EQ(replay.board.size(), 3u);
    EXPECT_FALSE(replay.shot);
}

TEST(RivalReplay, AShotFliesThenTheNewBoardAppearsWithBursts) {
    RivalReplay replay;
    replay.update(rival("", 0));
    // Straight up on an empty board, while the server already reports the board after it.
    replay.update(rival("..44", 1));
    ASSERT_TRUE(replay.shot);
    EXPECT_EQ(replay.shot->pos, G::ORIGIN);
    EXPECT_EQ(replay.shot->colour, 2);
    EXPECT_TRUE(replay.board.empty());  // the pending board waits for the landing
    replay.update(rival("..4", 1));     // a later state while it flies also waits
    EXPECT_TRUE(replay.board.empty());
    fly(replay);
    EXPECT_FALSE(replay.shot);
    EXPECT_EQ(replay.board, (GridBoard{{0, 2, 4}}));
    EXPECT_TRUE(replay.particles.empty());  // nothing left the board

    // Now the bubble at (0, 2) goes: it bursts in its colour at its cell.
    replay.update(rival("", 2));
    fly(replay);
    ASSERT_EQ(replay.particles.size(), 6u);
    for (const auto& p : replay.particles) {
        EXPECT_EQ(p.colour, 4);
        EXPECT_GT(p.life, 0.3);
    }
    // Particles fall and fade away.
    for (int i = 0; i < 60; ++i) replay.step(1.0 / 60);
    EXPECT_TRUE(replay.particles.empty());
}

TEST(RivalReplay, AQuickSecondShotLandsTheFirstAtOnce) {
    RivalReplay replay;
    replay.update(rival("5", 3));
    replay.update(rival("", 4, -1.2));
    replay.step(0.05);
    ASSERT_TRUE(replay.shot);
    replay.update(rival("6", 6, -2.0, 3));  // the counter jumps: only the latest shot replays
    EXPECT_EQ(replay.particles.size(), 6u);  // the first landed, bursting the 5
    ASSERT_TRUE(replay.shot);
    EXPECT_EQ(replay.shot->pos, G::ORIGIN);
    EXPECT_EQ(replay.shot->colour, 3);
    EXPECT_DOUBLE_EQ(replay.aim, -2.0);
}

TEST(RivalReplay, RecolouredBubblesCountAsGone) {
    RivalReplay replay;
    replay.update(rival("12", 1));
    replay.update(rival("13", 2));
    fly(replay);
    ASSERT_EQ(replay.particles.size(), 6u);
    EXPECT_EQ(replay.particles.front().colour, 2);  // the old colour bursts
    EXPECT_EQ(replay.board, (GridBoard{{0, 0, 1}, {0, 1, 3}}));
}

TEST(RivalReplay, ShotsBounceOffTheWalls) {
    RivalReplay replay;
    replay.update(rival("", 0));
    replay.update(rival("", 1, -std::numbers::pi + 0.3));  // a low shot to the left wall
    double lowest_x = G::W;
    bool turned = false;
    for (int i = 0; i < 120 && replay.shot; ++i) {
        replay.step(1.0 / 60);
        if (!replay.shot) break;
        lowest_x = std::min(lowest_x, replay.shot->pos.x);
        turned = turned || replay.shot->vel.x > 0;
    }
    EXPECT_GE(lowest_x, G::R);  // never through the wall
    EXPECT_LT(lowest_x, G::R + 10);
    EXPECT_TRUE(turned);
}

TEST(RivalReplay, AimEasesAndIgnoresNonsense) {
    RivalReplay replay;
    replay.update(rival("", 0, -1.0));
    EXPECT_DOUBLE_EQ(replay.target, -1.0);
    const double start = replay.aim;
    replay.step(0.01);
    EXPECT_GT(replay.aim, start);  // from straight up toward -1
    EXPECT_LT(replay.aim, -1.0);
    json odd = rival("", 0);
    odd["aim"] = std::numeric_limits<double>::quiet_NaN();
    replay.update(odd);
    EXPECT_DOUBLE_EQ(replay.target, -1.0);
    odd["aim"] = "up";
    replay.update(odd);
    EXPECT_DOUBLE_EQ(replay.target, -1.0);
    for (int i = 0; i < 100; ++i) replay.step(1.0 / 60);
    EXPECT_NEAR(replay.aim, -1.0, 1e-6);
}

TEST(RivalReplay, NoRivalResets) {
    RivalReplay replay;
    replay.update(rival("123", 2));
    replay.update(rival("12", 3));
    replay.update(json::object());
    EXPECT_TRUE(replay.board.empty());
    EXPECT_FALSE(replay.shot);
    EXPECT_EQ(replay.current, -1);
    // After a reset the next state is a first sight again.
    replay.update(rival("1", 9));
    EXPECT_FALSE(replay.shot);
    replay.update(json(nullptr));
    EXPECT_TRUE(replay.board.empty());
}

// Counters and colours an int cannot hold (a broken server's 1e300) are held to the int range
// instead of converted blindly.
TEST(RivalReplay, NumbersOutOfRangeAreHeldToRange) {
    RivalReplay replay;
    replay.update(rival("", 0));
    json odd = rival("", 1);
    odd["current"] = 1e300;
    odd["shot"]["color"] = -1e300;
    replay.update(odd);
    EXPECT_EQ(replay.current, std::numeric_limits<int>::max());
    ASSERT_TRUE(replay.shot);
    EXPECT_EQ(replay.shot->colour, std::numeric_limits<int>::min());
    fly(replay);
    odd["shot"]["n"] = 1e300;  // the largest counter: one more shot, then no more
    replay.update(odd);
    EXPECT_TRUE(replay.shot);
    fly(replay);
    replay.update(odd);
    EXPECT_FALSE(replay.shot);
}
