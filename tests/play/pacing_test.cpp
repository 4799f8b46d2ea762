// The player's side: aim limits, the shot rhythm and its refusals, boosters, and the flight
// itself (walls, sub-steps, fire shots).
#include <algorithm>
#include <numbers>

#include "game/play_flight.h"
#include "play_fixture.h"

namespace {

constexpr double PI = std::numbers::pi;

class Pacing : public PlayTest {
protected:
    void SetUp() override {
        // One bubble low on the field, just above the muzzle: a shot straight up lands within a
        // few frames, so the reload rhythm, not the flight, decides when the next shot may go.
        SoloBoard board;
        for (int r = 0; r <= 12; ++r) board.push_back({r, 4, r % 2 ? 3 : 4, BubbleKind::plain});
        start_board(board, 30, 1, 1, 2);
    }
};

TEST_F(Pacing, AimsAreClampedToTheAllowedFanAndBelowTheMuzzleToTheNearerSide) {
    const struct {
        double x, y, angle;
    } cases[] = {
        {200, 100, -PI / 2},            // straight up
        {400, 576, VantuPlay::AIM_MAX},  // level, right
        {0, 576, VantuPlay::AIM_MIN},    // level, left
        {390, 700, VantuPlay::AIM_MAX},  // below, right
        {10, 700, VantuPlay::AIM_MIN},   // below, left
        {390, 560, VantuPlay::AIM_MAX},  // just above the horizon, right
        {10, 560, VantuPlay::AIM_MIN},
    };
    for (const auto& c : cases) {
        play.aim_at(c.x, c.y);
        EXPECT_DOUBLE_EQ(play.angle, c.angle) << c.x << "," << c.y;
    }
    // The mascot leans into the aim unless it worries.
    play.aim_at(0, 576);
    EXPECT_EQ(play.kelo_pose, "push");
    play.aim_at(400, 576);
    EXPECT_EQ(play.kelo_pose, "pull");
    play.aim_at(200, 0);
    EXPECT_EQ(play.kelo_pose, "point");
}

TEST_F(Pacing, TheNextShotWaitsForTheLandingAnd285MsIntoTheReloadCycle) {
    play.angle = -PI / 2;
    play.fire();
    ASSERT_TRUE(play.projectile);
    const double fired = sim.now();
    EXPECT_EQ(play.load_start, fired + 60);
    EXPECT_TRUE(play.await_next);
    EXPECT_TRUE(play.reload_cycle(sim.now()));
    play.fire();  // in flight
    EXPECT_EQ(play.moves_left, 29);
    fly();
    ASSERT_LT(sim.now() - fired, 200);  // a short flight: the reload rhythm decides from here
    EXPECT_FALSE(play.await_next);
    EXPECT_EQ(play.reload_at, fired + 60 + 285);  // the launcher is loaded 285 ms into the cycle

    wait(fired + 344 - sim.now());
    play.swap();
    play.fire();
    EXPECT_FALSE(play.projectile);
    EXPECT_EQ(play.swap_at, VantuPlay::NEVER);
    EXPECT_EQ(play.moves_left, 29);
    wait(1);
    play.fire();
    EXPECT_TRUE(play.projectile);
    EXPECT_EQ(play.moves_left, 28);
    EXPECT_EQ(play.shots, 2);
}

TEST_F(Pacing, RefusedShotsChangeNothing) {
    const struct {
        const char* why;
        std::function<void(PlayTest&, VantuPlay&, RecordingShell&)> arrange;
    } cases[] = {
        {"no moves left", [](PlayTest&, VantuPlay& p, RecordingShell&) { p.moves_left = 0; }},
        {"lobby open", [](PlayTest&, VantuPlay&, RecordingShell& s) { s.lobby = true; }},
        {"dialog open", [](PlayTest&, VantuPlay& p, RecordingShell&) { enter(p, Mode::pause); }},
        {"ceiling dropping",
         [](PlayTest&, VantuPlay& p, RecordingShell&) { p.drop_anim = DropAnim{0, 10, 0}; }},
        {"just swapped", [](PlayTest&, VantuPlay& p, RecordingShell&) { p.swap(); }},
        {"armed booster used up",
         [](PlayTest&, VantuPlay& p, RecordingShell&) {
             p.select_booster("fire");
             p.booster_counts["fire"] = 0;
         }},
    };
    for (const auto& c : cases) {
        start_board(play.board, 30, 1, 1, 2);
        wait(400);
        c.arrange(*this, play, shell);
        const int moves = play.moves_left;
        const int shots = play.shots;
        play.fire();
        EXPECT_FALSE(play.projectile) << c.why;
        EXPECT_EQ(play.moves_left, moves) << c.why;
        EXPECT_EQ(play.shots, shots) << c.why;
        shell.lobby = false;
    }
}

TEST_F(Pacing, SwapExchangesColoursAndPowersAndHoldsTheLauncherForTheSwapTime) {
    play.current_power = "bomb";
    play.swap();
    EXPECT_EQ(play.current, 2);
    EXPECT_EQ(play.next_colour, 1);
    EXPECT_EQ(play.next_power, "bomb");
    EXPECT_EQ(play.current_power, "");
    EXPECT_TRUE(play.swapping());
    EXPECT_EQ(sounds.cues.back(), "swap");
    play.swap();  // still swapping: no swap back
    EXPECT_EQ(play.current, 2);
    wait(VantuPlay::SWAP_MS);
    EXPECT_FALSE(play.swapping());
    play.fire();
    ASSERT_TRUE(play.projectile);
    play.swap();  // a shot in flight
    EXPECT_EQ(play.current, 2);
}

TEST_F(Pacing, BoostersArmToggleAndAreChargedOnlyWhenFired) {
    play.select_booster("fire");
    EXPECT_EQ(play.selected_booster, "fire");
    play.select_booster("fire");
    EXPECT_EQ(play.selected_booster, "");
    play.booster_counts["lightning"] = 0;
    play.select_booster("lightning");
    EXPECT_EQ(play.selected_booster, "");
    play.select_booster("laser");  // not a booster at all
    EXPECT_EQ(play.selected_booster, "");
    EXPECT_EQ(play.booster_counts.count("laser"), 0u);

    play.select_booster("bomb");
    play.select_booster("rainbow");  // arming another replaces it
    EXPECT_EQ(play.selected_booster, "rainbow");
    EXPECT_EQ(play.booster_counts.at("rainbow"), 2);
    play.next_power = "lightning";
    play.fire();
    ASSERT_TRUE(play.projectile);
    EXPECT_EQ(play.projectile->kind, "rainbow");
    EXPECT_EQ(play.projectile->power_source, "booster");
    EXPECT_TRUE(play.projectile->booster);
    EXPECT_EQ(play.booster_counts.at("rainbow"), 1);
    EXPECT_EQ(play.selected_booster, "");
    play.select_booster("bomb");  // not while a shot flies
    EXPECT_EQ(play.selected_booster, "");
    fly();
    // A booster shot leaves the earned powers where they were.
    EXPECT_EQ(play.next_power, "lightning");
    EXPECT_EQ(play.current_power, "");
}

TEST_F(Pacing, WallBouncesAreTakenSubStepBySubStep) {
    start_board({}, 30);
    play.angle = VantuPlay::AIM_MAX;
    play.fire();
    ASSERT_TRUE(play.projectile);
    // One long step of a second: about 990 units sideways, three walls on the way.
    play.update(1.0);
    ASSERT_TRUE(play.projectile);
    EXPECT_EQ(sounds.count("wallBounce"), 3);
    const Shot& shot = *play.projectile;
    EXPECT_LT(shot.vx, 0);  // last bounce was off the right wall
    EXPECT_NEAR(std::hypot(shot.vx, shot.vy), 1000, 1e-9);
    EXPECT_NEAR(std::abs(shot.vx), 1000 * std::cos(0.14), 1e-9);
    EXPECT_NEAR(shot.y, 576 - 1000 * std::sin(0.14), 1e-6);
    // Unfolded, the shot went 181 units to the right wall, 362 to the left one, 362 back, and
    // 85.2 on from there. Each bounce clamps away at most one sub-step's overshoot (6 units).
    const double after_last_wall = 1000 * std::cos(0.14) - 181 - 2 * 362;
    EXPECT_GE(shot.x, 381 - after_last_wall - 1e-9);
    EXPECT_LE(shot.x, 381 - after_last_wall + 3 * 6.0);
}

TEST_F(Pacing, ReducedMotionFliesTheSamePathWithoutTrailOrSparks) {
    auto positions = [this](bool reduced) {
        start_board({{0, 0, 1, BubbleKind::plain}}, 30, 1, 1, 1);
        play.reduced = reduced;
        play.particles.clear();
        play.angle = -0.6;
        wait(400);
        play.fire();
        std::vector<std::pair<double, double>> seen;
        bool sparks = false;
        bool trail = false;
        while (play.projectile) {
            seen.emplace_back(play.projectile->x, play.projectile->y);
            frame();
            sparks |= !play.particles.empty();
            trail |= !play.trail.empty();
        }
        return std::make_tuple(seen, packed(), sparks, trail);
    };
    const auto [plain_path, plain_board, plain_sparks, plain_trail] = positions(false);
    const auto [calm_path, calm_board, calm_sparks, calm_trail] = positions(true);
    EXPECT_EQ(plain_path, calm_path);
    EXPECT_EQ(plain_board, calm_board);
    EXPECT_TRUE(plain_sparks);
    EXPECT_TRUE(plain_trail);
    EXPECT_FALSE(calm_sparks);
    EXPECT_FALSE(calm_trail);
    EXPECT_GE(sounds.count("wallBounce"), 2);  // the path crossed a wall both times
}

TEST_F(Pacing, AFireShotBurnsThroughBubblesIceAndStonesToTheCeiling) {
    // Four full rows; a stone and an ice bubble stand in the fire's lane (x = 200).
    start_board(solo_board("0123401234"
                           "1234012340"
                           "2340123401"
                           "3401234012",
                           {{1, 4}, {3, 5}}, {{2, 5}}),
                30, 1, 6, 6);
    play.select_booster("fire");
    play.angle = -PI / 2;
    play.fire();
    ASSERT_EQ(play.projectile->kind, "fire");
    double lowest_y = 1e9;
    while (play.projectile) {
        lowest_y = std::min(lowest_y, play.projectile->y);
        frame();
    }
    EXPECT_LE(lowest_y, 40);  // flew on through the rows to the ceiling
    // Columns 4 and 5 of every row burnt, the stone and the ice with them; the fire itself
    // leaves no bubble, and both halves still hang from row 0.
    EXPECT_EQ(play.board.size(), 40u - 8u);
    for (const BubbleRecord& b : play.board) {
        EXPECT_TRUE(b.c != 4 && b.c != 5) << b.r << "," << b.c;
        EXPECT_EQ(b.kind, BubbleKind::plain);
    }
    EXPECT_EQ(play.booster_counts.at("fire"), 0);
    EXPECT_EQ(play.labels.back().text, "+320");  // 8 pops at 40
}

TEST_F(Pacing, PredictedFlightsMatchTheControllersFlight) {
    start_board(solo_board("0123401234" "1234012340"), 30, 1, 3, 3);
    for (const double a : {-2.9, -2.0, -1.2, -0.3}) {
        const std::optional<Shot> predicted =
            ShotFlight::predict(play.board, play.shift_y, a, 3, "", FRAME_MS / 1000.0);
        ASSERT_TRUE(predicted);
        start_board(solo_board("0123401234" "1234012340"), 30, 1, 3, 3);
        wait(400);
        play.angle = a;
        play.fire();
        std::optional<Shot> last;
        while (play.projectile) {
            last = play.projectile;
            frame();
        }
        ASSERT_FALSE(play.landing_ripples.empty());
        EXPECT_DOUBLE_EQ(play.landing_ripples.back().x, predicted->x) << a;
        EXPECT_DOUBLE_EQ(play.landing_ripples.back().y, predicted->y) << a;
    }
}

}  // namespace
