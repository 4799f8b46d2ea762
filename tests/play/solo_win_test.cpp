// A solo level played frame by frame from its first shot to the win dialog, and what a win
// leaves for the next level.
#include <algorithm>

#include "play_fixture.h"

namespace {

// Row 0 holds everything up. The 1s of row 1 carry rows 2 and 3, so popping them drops 11; the
// two 4s of row 1 make a 3-pop with one more 4.
constexpr std::string_view LEVEL =
    "2222222222"
    "1111111.44"
    ".333333..."
    ".55555....";

class SoloWin : public PlayTest {
protected:
    void SetUp() override {
        play.best = 1000;
        start_board(solo_board(LEVEL), 12, 1, 1, 4);
    }
    int rockets_after(double ms) {
        wait(ms);
        return static_cast<int>(play.rockets.size());
    }
};

TEST_F(SoloWin, ALevelPlaysToTheWinDialog) {
    ASSERT_EQ(play.initial, 30);

    // A: eight 1s pop (the shot included) and the eleven bubbles they carried fall.
    shoot(1, 7, 1);
    EXPECT_EQ(packed(), "2222222222........44");
    EXPECT_EQ(play.score, 40 * 8 + 90 * 11);
    EXPECT_EQ(play.meter, 3 * 8 + 6 * 11);
    EXPECT_EQ(play.moves_left, 11);
    ASSERT_EQ(play.labels.size(), 1u);
    EXPECT_EQ(play.labels[0].text, "+1,310");
    // Falling bubbles at once; the pops crackle out 16 ms apart.
    EXPECT_EQ(std::count_if(play.particles.begin(), play.particles.end(),
                            [](const Particle& p) { return p.bubble; }),
              11);
    EXPECT_EQ(play.rings.size(), 1u);
    wait(16 * 3);
    EXPECT_EQ(play.rings.size(), 4u);
    wait(16 * 4);
    EXPECT_EQ(play.rings.size(), 8u);
    EXPECT_EQ(shell.shown, std::vector<std::string>{"GREAT!"});
    EXPECT_EQ(shell.toasts, std::vector<std::string>{"BOMB earned!"});
    EXPECT_EQ(play.next_power, "bomb");
    EXPECT_EQ(play.current_power, "");
    EXPECT_EQ(sounds.cues.back(), "combo(3)");

    // B: a 3-pop in a combo; the earned bomb moves up to the loaded bubble, and the meter fills.
    shoot(1, 7, 4);
    EXPECT_EQ(play.combo, 2);
    EXPECT_EQ(play.score, 1310 + 40 * 3 * 5 * 2);  // meter at 90 scores at tier 5
    EXPECT_EQ(play.current_power, "bomb");
    EXPECT_EQ(play.next_power, "");
    EXPECT_TRUE(play.fever_active);
    EXPECT_EQ(play.meter, 100);
    EXPECT_EQ(play.kelo_pose, "dance");
    EXPECT_EQ(shell.shown.back(), "FEVER!");
    EXPECT_EQ(shell.count("fever_changed"), 1);
    const double fever_began = sim.now();

    // C: the loaded bomb wins over the fever's rainbow. Its "COMBO ×3" comes within 1.5 s of
    // "FEVER!" and is dropped.
    ASSERT_TRUE(fire_at(1, 4, 2));
    EXPECT_EQ(play.projectile->kind, "bomb");
    EXPECT_EQ(play.projectile->power_source, "ammo");
    fly();
    EXPECT_EQ(packed(), "222....222");
    EXPECT_EQ(play.score, 2510 + 40 * 4 * 10 * 3);
    EXPECT_EQ(shell.dropped, std::vector<std::string>{"COMBO ×3"});
    EXPECT_EQ(sounds.count("boom"), 1);

    // D and E: fever shots are rainbows. A fourth pop in a row earns a rainbow bubble.
    ASSERT_TRUE(fire_at(1, 0, 2));
    EXPECT_EQ(play.projectile->kind, "rainbow");
    EXPECT_EQ(play.projectile->power_source, "fever");
    fly();
    EXPECT_EQ(packed(), ".......222");
    EXPECT_EQ(shell.shown.back(), "COMBO ×4");  // 1.9 s after the fever: shown
    EXPECT_EQ(shell.toasts.back(), "RAINBOW earned!");
    shoot(1, 8, 2);
    EXPECT_TRUE(play.board.empty());
    EXPECT_EQ(play.score, 13710 + 40 * 4 * 10 * 5);

    // The board is clear: the rush turns the 7 spare moves into rockets, 500 points each.
    EXPECT_EQ(play.mode(), Mode::rush);
    EXPECT_EQ(shell.shown.back(), "BOARD CLEAR!");  // forced, though the gap has not passed
    const int64_t before_rush = play.score;
    EXPECT_EQ(rockets_after(899), 0);
    EXPECT_EQ(rockets_after(1), 1);
    EXPECT_EQ(play.moves_left, 6);
    EXPECT_EQ(play.score, before_rush + 500);
    EXPECT_EQ(rockets_after(150), 2);
    wait(150 * 5);
    EXPECT_EQ(play.moves_left, 0);
    EXPECT_EQ(play.score, before_rush + 7 * 500);
    EXPECT_EQ(sounds.count("firework"), 7);

    // The dialog opens 900 ms after the step that found no moves left (150 ms after the last
    // rocket).
    wait(150 + 899);
    EXPECT_EQ(play.mode(), Mode::rush);
    wait(1);
    EXPECT_EQ(play.mode(), Mode::win);
    ASSERT_EQ(shell.modals.size(), 1u);
    EXPECT_EQ(shell.modals[0].first, "win");
    EXPECT_EQ(shell.modals[0].second.stars, 3);  // 25210 >= 620 x 30
    EXPECT_EQ(shell.modals[0].second.award, 85);
    EXPECT_TRUE(shell.modals[0].second.new_best);
    EXPECT_EQ(play.coins, 85);
    EXPECT_EQ(play.unlocked, 2);
    EXPECT_EQ(play.level_stars.at("1"), 3);
    EXPECT_EQ(play.reward_bombs, 1);
    EXPECT_EQ(play.best, 21710);  // raised at every landing; the rush points reach it via sync_ui

    // The six progress keys, in order, then the score report.
    std::vector<std::string> keys;
    for (const auto& [key, value] : shell.saved) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"qv-shooter", "qv-shooters-owned", "qv-unlocked",
                                              "qv-stars", "qv-coins", "lumbrel-best"}));
    EXPECT_EQ(shell.calls.back(), "report_score");
    EXPECT_EQ(std::get<SaveMap>(shell.saved[3].second), (SaveMap{{"1", 3}}));
    EXPECT_EQ(std::get<int64_t>(shell.saved[4].second), 85);
    EXPECT_EQ(std::get<SaveList>(shell.saved[1].second), (SaveList{0, 1, 2, 3}));

    // Fever still ends on time behind the dialog, and empties the meter.
    wait(fever_began + 8000 - sim.now() - 1);
    EXPECT_TRUE(play.fever_active);
    wait(16);
    EXPECT_FALSE(play.fever_active);
    EXPECT_EQ(play.meter, 0);
    EXPECT_EQ(shell.count("fever_changed"), 2);
}

TEST_F(SoloWin, AWinGivesOneExtraBombAtTheNextStartOnly) {
    play.finish_win();
    EXPECT_EQ(play.reward_bombs, 1);
    play.start();
    EXPECT_EQ(play.booster_counts.at("bomb"), 3);
    EXPECT_EQ(play.reward_bombs, 0);
    play.start();
    EXPECT_EQ(play.booster_counts.at("bomb"), 2);
}

TEST_F(SoloWin, ARestartReturnsTheScoreToTheLevelStartAndAPlainStartKeepsIt) {
    play.level_start_score = 500;
    play.score = 2000;
    play.start();
    EXPECT_EQ(play.score, 2000);
    play.start(true);
    EXPECT_EQ(play.score, 500);
}

TEST_F(SoloWin, StarsCountOnlyThePointsOfThisLevel) {
    // A running score carried in from earlier levels does not buy stars here.
    play.level_start_score = 100000;
    play.score = 100000 + 260 * 30;  // exactly two stars' worth for 30 bubbles
    play.best = 500000;
    play.finish_win();
    EXPECT_EQ(shell.modals.back().second.stars, 2);
    EXPECT_EQ(shell.modals.back().second.award, 60);
    EXPECT_FALSE(shell.modals.back().second.new_best);
    // A worse result later never lowers the stars kept for the level.
    play.level_stars["1"] = 3;
    play.finish_win();
    EXPECT_EQ(play.level_stars.at("1"), 3);
}

TEST_F(SoloWin, RestartingDuringFeverTakesTheFeverWashDown) {
    play.start_fever();
    EXPECT_EQ(shell.count("fever_changed"), 1);
    play.start(true);
    EXPECT_FALSE(play.fever_active);
    EXPECT_EQ(shell.count("fever_changed"), 2);
}

}  // namespace
