// How a solo level is lost: out of moves, over the line after a ceiling drop, the failure
// sequence's timing, and reduced motion.
#include <algorithm>

#include "play_fixture.h"

namespace {

// A column of alternating colours hanging from (0, 4) down to row `rows - 1`: nothing matches.
SoloBoard column(int rows) {
    SoloBoard board;
    for (int r = 0; r < rows; ++r) board.push_back({r, 4, r % 2, BubbleKind::plain});
    return board;
}

class SoloLoss : public PlayTest {};

TEST_F(SoloLoss, TheLastMoveMissingStartsTheFailureAndThenTheLossDialog) {
    start_board(column(8), 1, 1);
    shoot(0, 9, 5);  // lands at the ceiling, far from the column: a miss
    EXPECT_EQ(play.moves_left, 0);
    EXPECT_EQ(play.mode(), Mode::failing);
    EXPECT_EQ(play.fail_reason, "moves");
    EXPECT_EQ(play.fail_row, 7);
    EXPECT_EQ(play.kelo_pose, "sad");
    EXPECT_EQ(shell.buzzes.back(), (BuzzPattern{40, 30, 40}));
    EXPECT_TRUE(shell.modals.empty());
    // Out of moves, nothing more can be fired.
    enter(play, Mode::play);
    play.current = 0;
    wait(400);
    play.fire();
    EXPECT_FALSE(play.projectile);
}

TEST_F(SoloLoss, FailureSequenceGreysThenDropsAt1018MsAndOpensTheDialogAt1918Ms) {
    start_board(column(8), 1, 1);
    ASSERT_TRUE(fire_at(0, 9, 5));
    fly();
    const double began = play.fail_at;
    ASSERT_GT(began, 0);
    EXPECT_EQ(sim.now(), began);  // the sequence starts in the landing frame

    wait(1017);
    EXPECT_FALSE(play.fail_fallen);
    EXPECT_FALSE(play.hide_board);
    frame(1);
    EXPECT_TRUE(play.fail_fallen);
    EXPECT_TRUE(play.hide_board);
    EXPECT_EQ(sounds.cues.back(), "drop(8)");
    const auto falling = std::count_if(play.particles.begin(), play.particles.end(),
                                       [](const Particle& p) { return p.bubble && p.gray; });
    EXPECT_EQ(falling, 9);  // the column and the missed shot, all grey
    // The bottom row lets go first: row 7 at once, row 0 seven steps later.
    const auto held = [&](int row) {
        for (const Particle& p : play.particles) {
            if (p.bubble && std::abs(p.y - play.point(row, 4).y) < 1) return p.hold;
        }
        return -1.0;
    };
    EXPECT_NEAR(held(7), 0.0, 1e-9);
    EXPECT_NEAR(held(0), 7 * 0.045, 0.02);

    wait(1918 - 1018 - 1);
    EXPECT_EQ(play.mode(), Mode::failing);
    frame(1);
    EXPECT_EQ(play.mode(), Mode::loss);
    EXPECT_EQ(play.fail_at, 0);
    ASSERT_EQ(shell.modals.size(), 1u);
    EXPECT_EQ(shell.modals[0].first, "loss");
    EXPECT_EQ(shell.modals[0].second.reason, "moves");
    EXPECT_EQ(shell.buzzes.back(), (BuzzPattern{70, 40, 140}));
    EXPECT_EQ(sounds.cues.back(), "gameOver");
    // The records stay, for a paid continue.
    EXPECT_EQ(play.board.size(), 9u);
}

TEST_F(SoloLoss, ACeilingDropThatPushesTheBoardOverTheLineLosesInTheSameLanding) {
    // Level 3 lowers the ceiling every second miss. Row 13 is clear of the line until the
    // ceiling moves one row down.
    start_board(column(14), 20, 3);
    ASSERT_EQ(play.ceil_every, 2);
    shoot(0, 9, 5);
    EXPECT_EQ(play.mode(), Mode::play);
    EXPECT_EQ(play.misses, 1);
    frame();
    EXPECT_TRUE(play.ceil_warn);
    EXPECT_EQ(sounds.count("warning"), 1);

    shoot(0, 8, 6);  // wide of the column, so it sticks beside the first miss
    // Nothing but the ceiling's move takes the board to the line: every bubble is still at row
    // 13 or above, clear of it where it hangs now.
    for (const BubbleRecord& b : play.board) EXPECT_LE(b.r, 13) << "a miss stuck low, over the line anyway";
    EXPECT_EQ(play.ceil_rows, 1);
    EXPECT_DOUBLE_EQ(play.shift_goal, VantuPlay::ROW_H);
    EXPECT_TRUE(play.drop_anim.has_value());  // still animating...
    EXPECT_LT(play.shift_y, play.shift_goal);
    EXPECT_EQ(play.mode(), Mode::failing);  // ...but the level is already lost
    EXPECT_EQ(play.fail_reason, "danger");
    EXPECT_EQ(sounds.count("ceiling"), 1);
    EXPECT_EQ(play.comp_event, "nervous");

    wait(VantuPlay::DROP_MS);
    EXPECT_FALSE(play.drop_anim.has_value());
    EXPECT_DOUBLE_EQ(play.shift_y, VantuPlay::ROW_H);
    wait(2500);
    EXPECT_EQ(shell.modals.at(0).second.reason, "danger");
}

// Misses in a row lower the ceiling; a popping shot starts the count again, and what comes next
// in the launcher is what was shown as next.
class SoloMisses : public PlayTest {};

TEST_F(SoloMisses, APopStartsTheCountOfMissesAgain) {
    // Level 3 lowers the ceiling every second miss in a row: miss, pop, miss lowers nothing.
    SoloBoard board = column(8);
    board.push_back({0, 0, 2, BubbleKind::plain});
    board.push_back({0, 1, 2, BubbleKind::plain});
    start_board(board, 20, 3);
    shoot(0, 9, 5);
    EXPECT_EQ(play.misses, 1);
    shoot(0, 2, 2);  // beside the pair: three of a colour
    EXPECT_EQ(play.board.size(), 9u) << "the pair and the shot popped";
    EXPECT_EQ(play.misses, 0);
    shoot(0, 8, 6);
    EXPECT_EQ(play.misses, 1);
    EXPECT_EQ(play.ceil_rows, 0);
    EXPECT_EQ(play.mode(), Mode::play);
}

TEST_F(SoloMisses, TheColourShownAsNextIsTheOneLoadedAfterALanding) {
    start_board(column(8), 20, 1);
    const int shown[] = {1, 0, 1};
    const int cells[] = {9, 8, 7};
    const int shot_colours[] = {5, 6, 5};
    for (int i = 0; i < 3; ++i) {
        play.next_colour = shown[i];
        shoot(0, cells[i], shot_colours[i]);
        EXPECT_EQ(play.current, shown[i]) << "shot " << i;
    }
}

TEST_F(SoloLoss, WithReducedMotionTheLossDialogOpensAtOnceWithoutAFall) {
    play.reduced = true;
    start_board(column(8), 1, 1);
    shoot(0, 9, 5);
    EXPECT_EQ(play.mode(), Mode::loss);
    EXPECT_EQ(play.fail_at, 0);
    ASSERT_EQ(shell.modals.size(), 1u);
    EXPECT_EQ(shell.modals[0].second.reason, "moves");
    EXPECT_TRUE(play.particles.empty());
    EXPECT_FALSE(play.hide_board);
}

TEST_F(SoloLoss, ReducedMotionJumpsTheCeilingAndAnEmptyBoardLosesAtOnce) {
    play.reduced = true;
    start_board(column(3), 20, 3);
    play.lower_ceiling();
    EXPECT_FALSE(play.drop_anim.has_value());
    EXPECT_DOUBLE_EQ(play.shift_y, VantuPlay::ROW_H);

    play.reduced = false;
    start_board({}, 20, 3);
    play.finish_lose("danger");
    EXPECT_EQ(play.mode(), Mode::loss);
    EXPECT_EQ(shell.modals.back().second.reason, "danger");
    // A second loss while none runs opens the dialog again only through a new failure.
    start_board(column(3), 20, 3);
    play.finish_lose();
    const double began = play.fail_at;
    wait(10);
    play.finish_lose("danger");  // ignored: a failure already runs
    EXPECT_EQ(play.fail_at, began);
    EXPECT_EQ(play.fail_reason, "moves");
}

}  // namespace
