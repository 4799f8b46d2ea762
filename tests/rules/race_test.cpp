// Tests of the race rules: arenas and layouts, attack and scoring, the simulated flight, the push
// after repeated misses, the clear bonus, garbage landings, odd states, and a pinned hash of a
// long seeded race that the server and every client must reproduce bit for bit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/board.h"
#include "rules/board_fixtures.h"
#include "rules/race_hash.h"
#include "rules/race.h"

namespace {

using G = VantuGeometry;

constexpr double PI = std::numbers::pi;
constexpr double UP = -PI / 2;
constexpr int MAX_INT = std::numeric_limits<int>::max();

// The first `rows` rows filled with alternating colours 0 and 1, so that no shot of colour 2 or
// above ever pops anything.
GridBoard top_rows(int rows) {
    GridBoard board;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < G::COLS; ++c) board.push_back({r, c, (r + c) % 2});
    }
    return board;
}

// A racer on a fixture board with a chosen launcher colour; the rest are start values.
RacerState racer_on(GridBoard board, int current, int next = 0) {
    RacerState state;
    state.board = std::move(board);
    state.initial = static_cast<int>(state.board.size());
    state.current = current;
    state.next = next;
    state.rng = VantuRng(99);
    return state;
}

VantuRng advanced(VantuRng rng, int draws) {
    for (int i = 0; i < draws; ++i) rng.next();
    return rng;
}

// Occupancy of rows 0..6 as pictures: "x" where the board has a cell, "." where not.
std::vector<std::string> occupancy(const GridBoard& board) {
    std::vector<std::string> rows(VantuRace::RACE_ROWS, std::string(G::COLS, '.'));
    for (const GridCell& cell : board) rows.at(cell.r).at(cell.c) = 'x';
    return rows;
}

// A shot that pops three and drops two. Straight up, it first comes near (2, 4) and rests at
// (3, 4); with colour 3 that joins (2, 4) and (1, 4). The 2s at (2, 3) and (3, 3) hang only from
// that group, so they fall; the 1s in row 0 stay.
GridBoard drop_fixture() {
    return rows_board({"....11", "....3", "...23", "...2"});
}

// ---------------------------------------------------------------------------------------------
// Arenas and layouts

TEST(RaceArena, ShapeByRound) {
    struct Case {
        int round;
        std::string_view shape;
    };
    const Case cases[] = {
        {1, "full"},   {2, "mirror"}, {3, "towers"},  {4, "fortress"}, {5, "full"},
        {6, "mirror"}, {12, "fortress"}, {0, "full"}, {-1, "full"},    {-6, "full"},
        {std::numeric_limits<int>::min(), "full"},    {MAX_INT, "towers"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VantuRace::arena_shape_for(c.round), c.shape) << "round " << c.round;
    }
}

TEST(RaceArena, MasksKeepTheOutlineCells) {
    struct Case {
        int round;
        size_t bubbles;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {1, 70, {"xxxxxxxxxx", "xxxxxxxxxx", "xxxxxxxxxx", "xxxxxxxxxx", "xxxxxxxxxx",
                 "xxxxxxxxxx", "xxxxxxxxxx"}},
        // The hourglass narrows toward the middle row; the top row is always whole.
        {2, 55, {"xxxxxxxxxx", "xxxxxxxxx.", "..xxxxxx..", "..xxxxx...", "..xxxxxx..",
                 "xxxxxxxxx.", "xxxxxxxxxx"}},
        // Two towers either side of a gap, hanging from a whole top row.
        {3, 55, {"xxxxxxxxxx", "xxx...xxxx", "xxxx..xxxx", "xxx...xxxx", "xxxx..xxxx",
                 "xxx...xxxx", "xxxx..xxxx"}},
        // The diamond hangs from just two cells.
        {4, 35, {"....xx....", "..xxxxx...", "..xxxxxx..", "xxxxxxxxx.", "..xxxxxx..",
                 "..xxxxx...", "....xx...."}},
    };
    for (const Case& c : cases) {
        for (int64_t seed : {1, 42, 777}) {
            const RaceLayout layout = VantuRace::race_layout(seed, c.round);
            EXPECT_EQ(layout.shape, VantuRace::arena_shape_for(c.round));
            EXPECT_EQ(layout.board.size(), c.bubbles) << "round " << c.round;
            EXPECT_EQ(occupancy(layout.board), c.rows) << "round " << c.round;

            // The kept cells are the generator's own cells, colours and order untouched.
            VantuRng rng(seed);
            GridBoard expected;
            for (const GridCell& cell : VantuBoard::create_level(1, rng, 7, 5)) {
                if (c.rows[cell.r][cell.c] == 'x') expected.push_back(cell);
            }
            EXPECT_EQ(layout.board, expected);
        }
    }
}

TEST(RaceArena, LayoutIsSeededAndHandsOnItsGenerator) {
    for (int round : {1, 4}) {
        const RaceLayout a = VantuRace::race_layout(5, round);
        EXPECT_EQ(VantuRace::race_layout(5, round).board, a.board);
        // Only the low 32 bits of a seed count, as the server's generator sees them.
        EXPECT_EQ(VantuRace::race_layout(5 + (int64_t{1} << 32), round).board, a.board);
        EXPECT_EQ(VantuRace::race_layout(-1, round).board,
                  VantuRace::race_layout(4294967295, round).board);
        EXPECT_NE(VantuRace::race_layout(6, round).board, a.board);
        // 70 cells of five colours: four next_int draws and one next each, masked or not.
        EXPECT_EQ(a.rng, advanced(VantuRng(5), 70 * 5));
    }
}

TEST(RacePlayer, StartValues) {
    struct Case {
        int64_t seed;
        int round;
        size_t bubbles;
    };
    const Case cases[] = {{3, 1, 70}, {3, 2, 55}, {-9, 3, 55}, {123456789012, 4, 35}};
    for (const Case& c : cases) {
        const RacerState state = VantuRace::new_player(c.seed, c.round);
        const RaceLayout layout = VantuRace::race_layout(c.seed, c.round);
        EXPECT_EQ(state.board, layout.board);
        EXPECT_EQ(state.board.size(), c.bubbles);
        EXPECT_EQ(state.initial, static_cast<int>(c.bubbles));
        EXPECT_EQ(state.shape, layout.shape);
        EXPECT_EQ(state.score, 0);
        EXPECT_EQ(state.shots, 0);
        EXPECT_EQ(state.misses, 0);
        EXPECT_EQ(state.combo, 0);
        EXPECT_EQ(state.status, RaceStatus::playing);
        EXPECT_EQ(state.colors, 5);
        EXPECT_EQ(state.incoming, 0);
        EXPECT_EQ(state.garbage_sent, 0);
        EXPECT_EQ(state.landed, 0);
        EXPECT_TRUE(state.last_landing.empty());

        // The two colours are picked from the board's palette by the continued generator.
        const std::vector<int> palette = VantuBoard::palette(layout.board);
        VantuRng rng = layout.rng;
        EXPECT_EQ(state.current, palette[rng.next_int(static_cast<int>(palette.size()))]);
        EXPECT_EQ(state.next, palette[rng.next_int(static_cast<int>(palette.size()))]);
        EXPECT_EQ(state.rng, rng);
    }
    EXPECT_EQ(VantuRace::new_player(8), VantuRace::new_player(8, 1));
}

TEST(RaceStatusName, Names) {
    EXPECT_EQ(status_name(RaceStatus::playing), "playing");
    EXPECT_EQ(status_name(RaceStatus::cleared), "cleared");
    EXPECT_EQ(status_name(RaceStatus::lost), "lost");
}

// ---------------------------------------------------------------------------------------------
// Attack and scoring

TEST(RaceAttack, Table) {
    struct Case {
        int popped, dropped, combo, attack;
    };
    const Case cases[] = {
        {3, 0, 1, 0},     // a plain 3-pop sends nothing ...
        {3, 0, 3, 0},     // ... whatever the streak
        {3, 1, 3, 0},     // one dropped bubble is not yet a point
        {3, 2, 1, 1},     // every two dropped add one
        {3, 2, 2, 3},     // the second streak shot adds 2
        {4, 0, 1, 1},     {5, 0, 1, 2},     {6, 0, 1, 3},
        {7, 4, 3, 9},     // popped capped at 6: 3 + 2 + 4
        {40, 0, 50, 7},   // streak capped at 3
        {4, 3, 0, 2},     {4, 0, 2, 3},
        {0, 10, 3, 0},    // nothing popped, nothing sent
        {-2, 10, 3, 0},
        {4, -6, 0, 1},    // nonsense inputs count as none
        {4, 0, -5, 1},
        {MAX_INT, MAX_INT, MAX_INT, 3 + MAX_INT / 2 + 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VantuRace::attack_for(c.popped, c.dropped, c.combo), c.attack)
            << c.popped << " popped, " << c.dropped << " dropped, combo " << c.combo;
    }
    EXPECT_EQ(VantuRace::per_landing(), 10);
}

TEST(RaceScore, PopsDropsAndStreak) {
    struct Case {
        int combo;  // streak before the shot
        int gain, attack, streak;
    };
    // 3 popped and 2 dropped: 300 + 300 points times the streak (at most 5), and attack
    // 0 + 2 / 2 = 1 plus the streak bonus.
    const Case cases[] = {
        {0, 600, 1, 1}, {1, 1200, 3, 2}, {2, 1800, 5, 3}, {4, 3000, 5, 5},
        {9, 3000, 5, 10}, {-3, 600, 1, 1},
    };
    for (const Case& c : cases) {
        const RaceShot shot = VantuRace::predict(drop_fixture(), 3, c.combo, UP);
        ASSERT_TRUE(shot.ok()) << shot.error;
        EXPECT_EQ(shot.placed, (GridCell{3, 4, 3}));
        EXPECT_EQ(shot.popped, (GridBoard{{3, 4, 3}, {2, 4, 3}, {1, 4, 3}}));
        EXPECT_EQ(shot.dropped, (GridBoard{{2, 3, 2}, {3, 3, 2}}));
        EXPECT_EQ(shot.board, (GridBoard{{0, 4, 1}, {0, 5, 1}}));
        EXPECT_EQ(shot.gain, c.gain) << "combo " << c.combo;
        EXPECT_EQ(shot.attack, c.attack) << "combo " << c.combo;
        EXPECT_EQ(shot.sent, shot.attack);
        EXPECT_EQ(shot.combo, c.streak);
    }

    // The same shot in another colour pops nothing: no points, and the streak breaks.
    const RaceShot miss = VantuRace::predict(drop_fixture(), 4, 3, UP);
    EXPECT_TRUE(miss.popped.empty());
    EXPECT_TRUE(miss.dropped.empty());
    EXPECT_EQ(miss.gain, 0);
    EXPECT_EQ(miss.attack, 0);
    EXPECT_EQ(miss.combo, 0);
    EXPECT_EQ(miss.board.size(), drop_fixture().size() + 1);
}

TEST(RaceShoot, PoppingShotUpdatesTheState) {
    for (int combo : {0, 2, 7}) {
        RacerState state = racer_on(drop_fixture(), 3, 1);
        state.combo = combo;
        state.misses = 3;
        state.score = 50;
        state.garbage_sent = 4;
        state.shots = 6;
        const RaceShot expected = VantuRace::predict(state.board, 3, combo, UP);

        const RaceShot shot = VantuRace::shoot(state, UP);
        ASSERT_TRUE(shot.ok());
        EXPECT_EQ(state.board, expected.board);
        EXPECT_EQ(state.score, 50 + expected.gain);
        EXPECT_EQ(state.garbage_sent, 4 + expected.attack);
        EXPECT_EQ(state.combo, combo + 1);
        EXPECT_EQ(state.misses, 0);
        EXPECT_EQ(state.shots, 7);
        EXPECT_EQ(state.status, RaceStatus::playing);
    }
}

TEST(RaceShoot, NextColourStaysWhileTheBoardHasIt) {
    // After the drop shot only colour 1 is left. A waiting 1 moves up with one draw (for the new
    // next); a waiting 2 has vanished from the board, so the launcher gets a fresh pick as well.
    struct Case {
        int next;
        int draws;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 2}}) {
        RacerState state = racer_on(drop_fixture(), 3, c.next);
        const VantuRng before = state.rng;
        VantuRace::shoot(state, UP);
        EXPECT_EQ(state.current, 1);
        EXPECT_EQ(state.next, 1);
        EXPECT_EQ(state.rng, advanced(before, c.draws)) << "next " << c.next;
    }
}

// ---------------------------------------------------------------------------------------------
// Aim limits and refusals

TEST(RaceAim, Limits) {
    struct Case {
        double angle;
        bool allowed;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {-0.14, true},         {-0.13, false},          {-PI + 0.14, true},
        {-PI + 0.13, false},   {UP, true},              {-1.0, true},
        {0.0, false},          {-PI, false},            {1.0, false},
        {PI / 2, false},       {std::nan(""), false},   {inf, false},
        {-inf, false},
    };
    for (const Case& c : cases) {
        const RaceShot predicted = VantuRace::predict(drop_fixture(), 3, 0, c.angle);
        RacerState state = racer_on(drop_fixture(), 3);
        const RacerState before = state;
        const RaceShot shot = VantuRace::shoot(state, c.angle);
        if (c.allowed) {
            EXPECT_TRUE(predicted.ok()) << c.angle;
            EXPECT_TRUE(shot.ok()) << c.angle;
            EXPECT_EQ(state.shots, 1);
            continue;
        }
        for (const RaceShot* refused : {&predicted, &shot}) {
            EXPECT_EQ(refused->error, "Aim toward the bubbles.") << c.angle;
            EXPECT_TRUE(refused->board.empty());
            EXPECT_TRUE(refused->popped.empty());
            EXPECT_EQ(refused->placed, G::INVALID);
            EXPECT_EQ(refused->gain, 0);
            EXPECT_EQ(refused->attack, 0);
        }
        EXPECT_EQ(state, before) << "a refused shot changes nothing";
    }
}

TEST(RaceAim, FinishedBoardIsRefusedFirst) {
    for (RaceStatus status : {RaceStatus::lost, RaceStatus::cleared}) {
        for (double angle : {UP, 0.0, std::nan("")}) {
            RacerState state = racer_on(drop_fixture(), 3);
            state.status = status;
            const RacerState before = state;
            const RaceShot shot = VantuRace::shoot(state, angle);
            EXPECT_EQ(shot.error, "Your board is finished.");
            EXPECT_FALSE(shot.ok());
            EXPECT_EQ(state, before);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The simulated flight

TEST(RaceFlight, WhereShotsComeToRest) {
    struct Case {
        const char* what;
        GridBoard board;
        double angle;
        GridCell placed;
    };
    const Case cases[] = {
        // From x = 200 straight to the ceiling: (0, 5) at x = 209 is the nearest top cell.
        {"straight up, empty", {}, UP, {0, 5, 2}},
        // Stops 37 short of the bubble at (0, 5), at (200, 56), right beside (1, 4).
        {"straight up, one bubble", rows_board({".....1"}), UP, {1, 4, 2}},
        // Off the left wall, across to the right wall, and back a little before the ceiling.
        {"two banks, leftward", {}, -3 * PI / 4, {0, 9, 2}},
        {"two banks, rightward", {}, -PI / 4, {0, 0, 2}},
        {"flattest left", {}, -PI + 0.14, {0, 2, 2}},
        {"flattest right", {}, -0.14, {0, 7, 2}},
    };
    for (const Case& c : cases) {
        const RaceShot shot = VantuRace::predict(c.board, 2, 0, c.angle);
        ASSERT_TRUE(shot.ok()) << c.what;
        EXPECT_EQ(shot.placed, c.placed) << c.what;
    }
}

TEST(RaceFlight, PredictAndShootAgreeShotForShot) {
    VantuRng aims(2024);
    for (int64_t seed = 1; seed <= 12; ++seed) {
        RacerState state = VantuRace::new_player(seed * 7919, static_cast<int>(seed));
        for (int turn = 0; turn < 60 && state.status == RaceStatus::playing; ++turn) {
            // Some garbage now and then, so the boards are not only the layouts shot apart.
            if (turn % 7 == 3) {
                state.incoming += 3;
                VantuRace::land_garbage(state);
                if (state.status != RaceStatus::playing) break;
            }
            const double angle = -PI + 0.14 + aims.next() * (PI - 0.28);
            const RaceShot predicted =
                VantuRace::predict(state.board, state.current, state.combo, angle);
            const RaceShot shot = VantuRace::shoot(state, angle);
            ASSERT_TRUE(shot.ok());
            EXPECT_EQ(shot.popped, predicted.popped);
            EXPECT_EQ(shot.dropped, predicted.dropped);
            EXPECT_EQ(shot.placed, predicted.placed);
            EXPECT_EQ(shot.gain, predicted.gain);
            EXPECT_EQ(shot.attack, predicted.attack);
            EXPECT_EQ(shot.sent, predicted.sent);
            EXPECT_EQ(shot.combo, predicted.combo);
            EXPECT_EQ(shot.board, predicted.board);
            EXPECT_EQ(state.combo, predicted.combo);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Misses and the push

TEST(RacePush, FifthMissInARowPushesTheBoard) {
    struct Case {
        int misses_before;
        bool pushed;
    };
    for (const Case& c : {Case{0, false}, Case{3, false}, Case{4, true}, Case{9, true}}) {
        // Colour 2 beside a lone 1 pops nothing; it rests at (1, 4).
        RacerState state = racer_on(rows_board({".....1"}), 2, 2);
        state.misses = c.misses_before;
        state.combo = 2;
        const RaceShot shot = VantuRace::shoot(state, UP);
        ASSERT_TRUE(shot.ok());
        EXPECT_EQ(shot.board, (GridBoard{{0, 5, 1}, {1, 4, 2}}));
        EXPECT_EQ(state.combo, 0);
        if (!c.pushed) {
            EXPECT_EQ(state.misses, c.misses_before + 1);
            EXPECT_EQ(state.board, shot.board);
            continue;
        }
        EXPECT_EQ(state.misses, 0);
        ASSERT_EQ(state.board.size(), 22u);
        // The old cells, two rows down in their old order, then rows 0 and 1 whole.
        EXPECT_EQ(state.board[0], (GridCell{2, 5, 1}));
        EXPECT_EQ(state.board[1], (GridCell{3, 4, 2}));
        for (int i = 0; i < 20; ++i) {
            const GridCell& cell = state.board[2 + i];
            EXPECT_EQ(cell.r, i / 10);
            EXPECT_EQ(cell.c, i % 10);
            EXPECT_GE(cell.color, 0);
            EXPECT_LT(cell.color, state.colors);
        }
        EXPECT_EQ(state.status, RaceStatus::playing);
    }
}

TEST(RacePush, PushedRowsTakeTheStateColours) {
    struct Case {
        int colors;
        int limit;  // pushed colours are below this
    };
    const Case cases[] = {{0, 1}, {-4, 1}, {1, 1}, {3, 3}, {MAX_INT, MAX_INT}};
    for (const Case& c : cases) {
        RacerState state = racer_on(rows_board({".....1"}), 2, 2);
        state.misses = 4;
        state.colors = c.colors;
        VantuRace::shoot(state, UP);
        ASSERT_EQ(state.board.size(), 22u);
        std::set<int> seen;
        for (int i = 2; i < 22; ++i) {
            EXPECT_GE(state.board[i].color, 0);
            EXPECT_LT(state.board[i].color, c.limit) << "colors " << c.colors;
            seen.insert(state.board[i].color);
        }
        if (c.limit > 1) {
            EXPECT_GT(seen.size(), 1u) << "colors " << c.colors;
        }
    }
}

TEST(RacePush, PushPastTheLineLoses) {
    // A chain down column 0 to the given row; the shot goes straight up, far from it.
    struct Case {
        int lowest_row;
        RaceStatus status;
    };
    for (const Case& c : {Case{11, RaceStatus::playing}, Case{12, RaceStatus::lost}}) {
        GridBoard chain;
        for (int r = 0; r <= c.lowest_row; ++r) chain.push_back({r, 0, r % 2});
        RacerState state = racer_on(chain, 3, 3);
        state.misses = 4;
        const RaceShot shot = VantuRace::shoot(state, UP);
        EXPECT_EQ(shot.placed, (GridCell{0, 5, 3}));
        EXPECT_FALSE(G::past_line(shot.board));
        EXPECT_EQ(state.status, c.status) << "lowest row " << c.lowest_row;
    }
}

// ---------------------------------------------------------------------------------------------
// Clearing the board

TEST(RaceClear, BonusForSpareShots) {
    struct Case {
        int shots_before;
        int bonus;
    };
    // Straight up between the two 3s: the shot rests at (1, 4) and pops all three.
    const Case cases[] = {{11, 700}, {0, 975}, {38, 25}, {39, 0}, {45, 0}};
    for (const Case& c : cases) {
        RacerState state = racer_on(rows_board({"....33"}), 3);
        state.shots = c.shots_before;
        const RaceShot shot = VantuRace::shoot(state, UP);
        ASSERT_TRUE(shot.ok());
        EXPECT_EQ(shot.gain, 300) << "the bonus is not part of the shot's gain";
        EXPECT_EQ(state.score, 300 + c.bonus) << "shot " << c.shots_before + 1;
        EXPECT_EQ(state.status, RaceStatus::cleared);
        EXPECT_TRUE(state.board.empty());
        // An empty board offers the first three colours.
        EXPECT_LT(state.current, 3);
        EXPECT_LT(state.next, 3);
        EXPECT_EQ(VantuRace::shoot(state, UP).error, "Your board is finished.");
    }
}

// ---------------------------------------------------------------------------------------------
// Garbage

TEST(RaceGarbage, OneLandingIsCapped) {
    struct Case {
        int incoming;
        size_t placed;
        int left;
    };
    const Case cases[] = {
        {1, 1, 0}, {9, 9, 0}, {10, 10, 0}, {14, 10, 4}, {MAX_INT, 10, MAX_INT - 10},
    };
    for (const Case& c : cases) {
        RacerState state = racer_on(rows_board({"0101010101"}), 0);
        state.incoming = c.incoming;
        state.landed = 2;
        const GridBoard before = state.board;
        const GridBoard placed = VantuRace::land_garbage(state);
        EXPECT_EQ(placed.size(), c.placed) << "incoming " << c.incoming;
        EXPECT_EQ(state.incoming, c.left);
        EXPECT_EQ(state.landed, 3);
        EXPECT_EQ(state.last_landing, placed);
        GridBoard expected = before;
        expected.insert(expected.end(), placed.begin(), placed.end());
        EXPECT_EQ(state.board, expected) << "placed cells are appended in order";
        EXPECT_EQ(state.status, RaceStatus::playing);
    }
}

TEST(RaceGarbage, LandsAlongTheUndersideWithoutStacking) {
    for (int64_t seed : {1, 2, 3}) {
        RacerState state = racer_on(top_rows(1), 0);
        state.rng = VantuRng(seed);
        state.incoming = 10;
        const GridBoard placed = VantuRace::land_garbage(state);
        ASSERT_EQ(placed.size(), 10u);
        std::set<int> columns;
        for (const GridCell& cell : placed) {
            EXPECT_EQ(cell.r, 1) << "every bubble rests right under row 0";
            columns.insert(cell.c);
        }
        EXPECT_EQ(columns.size(), 10u);
    }
}

TEST(RaceGarbage, AUniformLandingHasItsFirstBubbleRecoloured) {
    struct Case {
        int colors;
        int incoming;
        bool can_recolour;  // more than two bubbles and more than one colour
    };
    const Case cases[] = {{2, 3, true}, {2, 4, true}, {3, 3, true}, {5, 10, true},
                          {2, 2, false}, {1, 5, false}};
    for (const Case& c : cases) {
        int recoloured = 0;
        for (int64_t seed = 0; seed < 100; ++seed) {
            RacerState state = racer_on({}, 0);
            state.rng = VantuRng(seed);
            state.colors = c.colors;
            state.incoming = c.incoming;
            const GridBoard placed = VantuRace::land_garbage(state);

            // The draws: nine for the column shuffle, then one colour per bubble.
            VantuRng rng = advanced(VantuRng(seed), 9);
            std::vector<int> colours;
            for (int i = 0; i < c.incoming; ++i) colours.push_back(rng.next_int(c.colors));
            const bool alike = std::set<int>(colours.begin(), colours.end()).size() == 1;
            if (c.can_recolour && alike) {
                colours[0] = (colours[0] + 1 + rng.next_int(c.colors - 1)) % c.colors;
                ++recoloured;
            }

            ASSERT_EQ(placed.size(), colours.size());
            for (size_t i = 0; i < placed.size(); ++i) {
                EXPECT_EQ(placed[i].color, colours[i]) << "seed " << seed << ", bubble " << i;
            }
            EXPECT_EQ(state.board, placed) << "the recolouring shows on the board too";
            EXPECT_EQ(state.rng, rng);
            if (c.can_recolour) {
                EXPECT_GT(std::set<int>(colours.begin(), colours.end()).size(), 1u);
            }
        }
        // Uniform draws are common with two colours; make sure the rule was put to work.
        if (c.can_recolour && c.colors == 2) {
            EXPECT_GT(recoloured, 0);
        }
    }
}

TEST(RaceGarbage, NeverTwoBubblesInOneCell) {
    // A full board with two holes in its last row: every bubble rising from below finds the same
    // two free cells. One that picks a taken cell rises against the board as it is now and gets
    // the other hole; the third finds nothing and is lost with the landing.
    GridBoard board = full_board();
    std::erase_if(board, [](const GridCell& cell) {
        return cell.r == 17 && (cell.c == 2 || cell.c == 7);
    });
    for (int64_t seed : {1, 2, 3, 4}) {
        RacerState state = racer_on(board, 0);
        state.rng = VantuRng(seed);
        state.incoming = 3;
        const GridBoard placed = VantuRace::land_garbage(state);
        ASSERT_EQ(placed.size(), 2u);
        const std::set<std::pair<int, int>> cells{{placed[0].r, placed[0].c},
                                                  {placed[1].r, placed[1].c}};
        EXPECT_EQ(cells, (std::set<std::pair<int, int>>{{17, 2}, {17, 7}}));
        EXPECT_EQ(state.incoming, 0);
        EXPECT_EQ(state.status, RaceStatus::lost);
    }
}

TEST(RaceGarbage, NothingLandsWithoutCause) {
    struct Case {
        RaceStatus status;
        int incoming;
    };
    const Case cases[] = {{RaceStatus::playing, 0},  {RaceStatus::playing, -5},
                          {RaceStatus::lost, 4},     {RaceStatus::cleared, 4},
                          {RaceStatus::lost, MAX_INT}};
    for (const Case& c : cases) {
        RacerState state = racer_on(drop_fixture(), 1);
        state.status = c.status;
        state.incoming = c.incoming;
        state.last_landing = {{1, 1, 1}};
        const RacerState before = state;
        EXPECT_TRUE(VantuRace::land_garbage(state).empty());
        EXPECT_EQ(state, before) << "incoming " << c.incoming;
    }
}

TEST(RaceGarbage, LandingBelowTheLineLoses) {
    // Fourteen full rows: the next bubble from below rests in row 14, past the line.
    RacerState state = racer_on(top_rows(14), 0);
    state.incoming = 1;
    const GridBoard placed = VantuRace::land_garbage(state);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].r, 14);
    EXPECT_EQ(state.status, RaceStatus::lost);

    // Thirteen rows: row 13 is still above the line.
    RacerState safe = racer_on(top_rows(13), 0);
    safe.incoming = 1;
    ASSERT_EQ(VantuRace::land_garbage(safe).size(), 1u);
    EXPECT_EQ(safe.status, RaceStatus::playing);
}

TEST(RaceGarbage, FullBoardTakesNothing) {
    RacerState state = racer_on(full_board(), 0);
    state.incoming = 12;
    EXPECT_TRUE(VantuRace::land_garbage(state).empty());
    EXPECT_EQ(state.board, full_board());
    EXPECT_EQ(state.incoming, 2);
    EXPECT_EQ(state.landed, 1);
    EXPECT_EQ(state.status, RaceStatus::lost);
}

// ---------------------------------------------------------------------------------------------
// Odd boards and states: no crash, no overflow, and still one answer

TEST(RaceRobustness, EmptyAndFullBoards) {
    RacerState empty = racer_on({}, 1, 1);
    const RaceShot first = VantuRace::shoot(empty, UP);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(empty.board, (GridBoard{{0, 5, 1}}));
    EXPECT_EQ(empty.status, RaceStatus::playing);
    EXPECT_EQ(empty.current, 1) << "the waiting 1 is on the board now";
    EXPECT_EQ(empty.next, 1);

    // No free cell anywhere: the shot has nowhere to rest and the board is lost.
    RacerState full = racer_on(full_board(), 2, 2);
    const RaceShot shot = VantuRace::shoot(full, UP);
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(shot.placed, G::INVALID);
    EXPECT_TRUE(shot.popped.empty());
    EXPECT_EQ(full.board, full_board());
    EXPECT_EQ(full.misses, 1);
    EXPECT_EQ(full.status, RaceStatus::lost);
}

TEST(RaceRobustness, DuplicateCellsAndExtremeNumbers) {
    // The same cell listed twice, beside its twin colour: the pop takes both copies.
    const GridBoard twins = rows_board({"....33"});
    GridBoard doubled = twins;
    doubled.push_back(twins[1]);
    RacerState state = racer_on(doubled, 3);
    state.combo = MAX_INT;
    state.score = MAX_INT - 10;
    state.garbage_sent = MAX_INT;
    state.shots = MAX_INT;
    const RaceShot predicted = VantuRace::predict(doubled, 3, MAX_INT, UP);
    const RaceShot shot = VantuRace::shoot(state, UP);
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(shot.popped, predicted.popped);
    EXPECT_EQ(shot.gain, predicted.gain);
    EXPECT_EQ(shot.gain, 3 * 100 * 5);
    EXPECT_EQ(state.combo, MAX_INT);
    EXPECT_EQ(state.score, MAX_INT);
    EXPECT_EQ(state.garbage_sent, MAX_INT);
    EXPECT_EQ(state.shots, MAX_INT);
    EXPECT_TRUE(state.board.empty());
    EXPECT_EQ(state.status, RaceStatus::cleared);

    // Colours far beyond the palette: shots and landings still work.
    RacerState wide = VantuRace::new_player(31);
    wide.colors = MAX_INT;
    wide.incoming = MAX_INT;
    wide.misses = 4;
    VantuRace::land_garbage(wide);
    EXPECT_EQ(wide.incoming, MAX_INT - 10);
    for (double angle : {-0.5, -1.0, -2.0, -2.5}) VantuRace::shoot(wide, angle);
    for (const GridCell& cell : wide.board) EXPECT_GE(cell.color, 0);
}

// ---------------------------------------------------------------------------------------------
// Determinism: a long seeded race between two players, run as the server runs it (the same run
// is compiled to WebAssembly and must give the same hash there; see race_hash.h)
using race_hash::RaceRun;
using race_hash::seeded_race;

TEST(RaceDeterminism, LongSeededRaceIsPinned) {
    const RaceRun first = seeded_race();
    const RaceRun second = seeded_race();
    EXPECT_EQ(first.finals, second.finals);
    EXPECT_EQ(first.hash, second.hash);

    // The race must be long and varied enough to mean something.
    int shots = 0;
    bool cleared = false;
    bool lost = false;
    for (const RacerState& s : first.finals) {
        shots += s.shots;
        cleared = cleared || s.status == RaceStatus::cleared;
        lost = lost || s.status == RaceStatus::lost;
    }
    EXPECT_GT(shots, 500);
    EXPECT_TRUE(cleared);
    EXPECT_TRUE(lost);

    // Any change to a rule, the flight, the board operations or the generator moves this.
    EXPECT_EQ(first.hash, 0xb8e3c464f7db3abdull) << std::hex << first.hash;
}

}  // namespace
