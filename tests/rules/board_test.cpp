// Groups, resting cells, pops and drops, rising garbage and the board generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "board_fixtures.h"
#include "rules/board.h"
#include "rules/cell_index.h"

using G = VantuGeometry;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// A shot that stops right on a cell's centre.
FieldPoint on(int r, int c) { return G::point(r, c); }

// Counts the draws the generator makes, to pin its consumption per cell.
class CountingRandom final : public VantuRandom {
public:
    explicit CountingRandom(int64_t seed) : _rng(seed) {}
    double next() override {
        ++draws;
        return _rng.next();
    }
    int draws = 0;

private:
    VantuRng _rng;
};

}  // namespace

TEST(Board, PaletteKeepsFirstAppearance) {
    EXPECT_EQ(VantuBoard::palette({{0, 0, 4}, {0, 1, 2}, {0, 2, 4}}), (std::vector<int>{4, 2}));
    EXPECT_TRUE(VantuBoard::palette({}).empty());
}

TEST(Board, AtFindsTheFirstEntry) {
    const GridBoard board{{0, 1, 3}, {2, 2, 5}, {2, 2, 6}};
    EXPECT_EQ(VantuBoard::at(board, 2, 2), 5);
    EXPECT_EQ(VantuBoard::at(board, 0, 1), 3);
    EXPECT_EQ(VantuBoard::at(board, 0, 0), -1);
    EXPECT_EQ(VantuBoard::at(board, -1, -1), -1);
}

TEST(Board, ClusterGrowsLayerByLayerInBoardOrder) {
    // A same-colour snake: start at (0, 0); layer 1 is (0, 1) and (1, 0); layer 2 follows the
    // board order, not the geometry.
    const GridBoard board = rows_board({"111.2", "11..2", "1"});
    const GridBoard group = VantuBoard::cluster(board, {0, 0, 1});
    const GridBoard expected{{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {0, 2, 1}, {1, 1, 1}, {2, 0, 1}};
    EXPECT_EQ(group, expected);

    // Ignoring colour changes nothing here: the 2s do not touch the 1s.
    EXPECT_EQ(VantuBoard::cluster(board, {0, 0, 1}, false).size(), 6u);
    EXPECT_EQ(VantuBoard::cluster(board, {0, 4, 2}, false), (GridBoard{{0, 4, 2}, {1, 4, 2}}));
    // A start that is not on the board matches by its own colour.
    EXPECT_EQ(VantuBoard::cluster(board, {0, 3, 2}).size(), 3u);
    EXPECT_EQ(VantuBoard::cluster({}, {4, 4, 4}), (GridBoard{{4, 4, 4}}));
}

TEST(Board, HitsWithinThirtySevenUnits) {
    const GridBoard board{{0, 0, 1}};
    EXPECT_TRUE(VantuBoard::hits(board, 19, 24 + 36.999));
    EXPECT_FALSE(VantuBoard::hits(board, 19, 24 + 37));
    EXPECT_FALSE(VantuBoard::hits({}, 19, 24));
    EXPECT_FALSE(VantuBoard::hits(board, NaN, 24));
    EXPECT_FALSE(VantuBoard::hits(board, 19, INF));
}

TEST(Board, IndexedHitsAgreeWithAPlainScan) {
    // The index only measures nearby cells; it must answer exactly as measuring every cell.
    VantuRng rng(5);
    for (int trial = 0; trial < 40; ++trial) {
        GridBoard board;
        for (int i = 0; i < 60; ++i) {
            board.push_back({rng.next_int(40) - 3, rng.next_int(14) - 2, rng.next_int(5)});
        }
        const CellIndex index(board);
        for (int p = 0; p < 500; ++p) {
            const double x = rng.next() * 500 - 50;
            const double y = rng.next() * 1400 - 100;
            const bool plain = std::any_of(board.begin(), board.end(), [&](const GridCell& cell) {
                return G::gap(G::px(cell.r, cell.c), G::py(cell.r), x, y) < 37;
            });
            ASSERT_EQ(index.hits(x, y), plain) << "point " << x << "," << y;
        }
    }
}

TEST(Board, SlotTieBreaksAndLegalCells) {
    // Midway between (0, 0) and (0, 1) on the empty board: the lower column wins the tie.
    EXPECT_EQ(VantuBoard::slot_at({}, 38, 24, 3), (GridCell{0, 0, 3}));
    // Between two touching cells of row 1 the lower column wins too.
    EXPECT_EQ(VantuBoard::slot_at({{0, 3, 0}, {0, 4, 0}}, G::px(1, 3) - 19, G::py(1) + 20, 2),
              (GridCell{1, 2, 2}));
    // A touching cell of row 1 beats row 0 when it is nearer.
    EXPECT_EQ(VantuBoard::slot_at({{0, 3, 0}}, G::px(1, 3), G::py(1), 2), (GridCell{1, 3, 2}));
    // With nothing hanging, row 1 and below are never candidates, however near.
    EXPECT_EQ(VantuBoard::slot_at({}, G::px(5, 5), G::py(5), 1), (GridCell{0, 5, 1}));
    // A point far below everything still finds the nearest legal cell; straight below (0, 4)
    // its two lower neighbours tie and the lower column wins.
    EXPECT_EQ(VantuBoard::slot_at({{0, 4, 2}}, G::px(0, 4), 700, 1), (GridCell{1, 3, 1}));
    EXPECT_EQ(VantuBoard::slot_at({{0, 4, 2}}, -1000, 24, 1), (GridCell{0, 0, 1}));
}

TEST(Board, SlotWithNoUsablePoint) {
    // No distance is smaller than "infinitely far", so such a shot finds no cell.
    for (double v : {NaN, INF, -INF}) {
        EXPECT_EQ(VantuBoard::slot_at({{0, 4, 2}}, v, 100, 1), G::INVALID);
        EXPECT_EQ(VantuBoard::slot_at({{0, 4, 2}}, 100, v, 1), G::INVALID);
        const SettleResult settled = VantuBoard::settle_at({{0, 4, 2}}, v, v, 1);
        EXPECT_EQ(settled.placed, G::INVALID);
        EXPECT_EQ(settled.board, (GridBoard{{0, 4, 2}}));
    }
}

TEST(Board, ThreeOfAColourPop) {
    const GridBoard board = rows_board({"11"});
    const SettleResult three = VantuBoard::settle(board, on(0, 2), 1);
    EXPECT_EQ(three.placed, (GridCell{0, 2, 1}));
    EXPECT_EQ(three.popped, (GridBoard{{0, 2, 1}, {0, 1, 1}, {0, 0, 1}}));
    EXPECT_TRUE(three.board.empty());
    EXPECT_TRUE(three.dropped.empty());

    // With only one partner the shot just stays, placed last.
    const SettleResult two = VantuBoard::settle(rows_board({"1.2"}), on(0, 1), 1);
    EXPECT_TRUE(two.popped.empty());
    EXPECT_EQ(two.board, (GridBoard{{0, 0, 1}, {0, 2, 2}, {0, 1, 1}}));
}

TEST(Board, DropsWhatLostItsHold) {
    // (2, 1) and (3, 1) hang only through the 1s of row 1; the 3 at (1, 3) has its own path.
    const GridBoard board = rows_board({"2...2", "11.3", ".4", ".5"});
    const SettleResult shot = VantuBoard::settle(board, on(1, 2), 1);
    ASSERT_EQ(shot.popped.size(), 3u);
    EXPECT_EQ(shot.popped.front(), (GridCell{1, 2, 1}));
    EXPECT_EQ(shot.dropped, (GridBoard{{2, 1, 4}, {3, 1, 5}}));
    EXPECT_EQ(shot.board, (GridBoard{{0, 0, 2}, {0, 4, 2}, {1, 3, 3}}));
}

TEST(Board, AnyOtherPathKeepsABubble) {
    // (2, 1) hangs through the popped 1s and also through (1, 0) of another colour: it stays.
    const GridBoard board = rows_board({"6.", "311", ".4"});
    const SettleResult shot = VantuBoard::settle(board, on(1, 3), 1);
    EXPECT_EQ(shot.popped.size(), 3u);
    EXPECT_TRUE(shot.dropped.empty());
    EXPECT_EQ(shot.board, (GridBoard{{0, 0, 6}, {1, 0, 3}, {2, 1, 4}}));
}

TEST(Board, FullBoardHasNoRestingCell) {
    const GridBoard full = full_board();
    const SettleResult shot = VantuBoard::settle_at(full, 200, 300, 2);
    EXPECT_EQ(shot.placed, G::INVALID);
    EXPECT_EQ(shot.board, full);
    EXPECT_TRUE(shot.popped.empty());
    EXPECT_TRUE(shot.dropped.empty());
}

TEST(Board, DuplicateCellsDoNotConfuseSettling) {
    // Boards from outside may repeat a cell. Lookups use the first entry; nothing breaks.
    const GridBoard board{{0, 0, 1}, {0, 0, 2}, {0, 1, 1}, {0, 1, 1}};
    const SettleResult shot = VantuBoard::settle(board, on(0, 2), 1);
    EXPECT_EQ(shot.placed, (GridCell{0, 2, 1}));
    EXPECT_EQ(shot.popped.size(), 3u);
    // Both copies of a popped cell leave; the other-coloured twin at (0, 0) stays on row 0.
    EXPECT_EQ(shot.board, (GridBoard{{0, 0, 2}}));
}

TEST(Board, OddCellsOffTheGrid) {
    // Negative rows and columns off the field still get their geometric neighbours.
    const GridBoard board{{-1, 0, 1}, {0, 0, 1}, {0, 12, 3}};
    EXPECT_EQ(VantuBoard::cluster(board, {0, 0, 1}).size(), 2u);
    const SettleResult shot = VantuBoard::settle(board, on(0, 1), 1);
    EXPECT_EQ(shot.popped.size(), 3u);
    EXPECT_EQ(shot.board, (GridBoard{{0, 12, 3}}));
}

TEST(Board, RiseFromBelow) {
    // On the empty board the climb ends at the ceiling, in the row-0 cell nearest to x.
    EXPECT_EQ(VantuBoard::rise({}, 100, 4).placed, (GridCell{0, 2, 4}));
    EXPECT_EQ(VantuBoard::rise({}, 19 + 38 * 6 + 9.5, 4).placed, (GridCell{0, 6, 4}));
    // Under a hanging column it stops below the lowest bubble.
    const GridBoard column = rows_board({"..1", "..2", "..3"});
    const RiseResult risen = VantuBoard::rise(column, G::px(2, 2), 0);
    EXPECT_EQ(risen.placed.r, 3);
    EXPECT_EQ(risen.board.size(), 4u);
    EXPECT_EQ(risen.board.back(), risen.placed);
    // Nowhere to go: unchanged.
    EXPECT_EQ(VantuBoard::rise(full_board(), 200, 0).placed, G::INVALID);
    EXPECT_EQ(VantuBoard::rise(full_board(), 200, 0).board, full_board());
    EXPECT_EQ(VantuBoard::rise({}, NaN, 0).placed, G::INVALID);
}

TEST(Board, CreateLevelIsSeededAndCapsGroups) {
    for (int64_t seed = 1; seed <= 200; ++seed) {
        VantuRng a(seed);
        VantuRng b(seed);
        const GridBoard board = VantuBoard::create_level(3, a, 8, 5);
        ASSERT_EQ(board, VantuBoard::create_level(3, b, 8, 5));
        ASSERT_EQ(board.size(), 80u);
        ASSERT_LE(VantuBoard::largest_group(board), G::MAX_GROUP) << "seed " << seed;
        for (size_t i = 0; i < board.size(); ++i) {
            ASSERT_EQ(board[i].r, static_cast<int>(i) / 10);
            ASSERT_EQ(board[i].c, static_cast<int>(i) % 10);
            ASSERT_GE(board[i].color, 0);
            ASSERT_LT(board[i].color, 5);
        }
    }
}

TEST(Board, CreateLevelPinnedLayout) {
    // The exact layout of one seed: any change to the generator's draws or choices shows here.
    VantuRng rng(42);
    EXPECT_EQ(VantuBoard::pack(VantuBoard::create_level(1, rng, 3, 4)),
              "022222311100333311000011110002");
}

TEST(Board, CreateLevelDrawsPerCell) {
    struct Case { int colours, draws_per_cell; };
    for (const Case k : {Case{1, 1}, Case{4, 4}, Case{7, 7}}) {
        CountingRandom rng(3);
        VantuBoard::create_level(1, rng, 2, k.colours);
        EXPECT_EQ(rng.draws, 20 * k.draws_per_cell) << k.colours << " colours";
    }
}

TEST(Board, CreateLevelDefaultsAndLimits) {
    VantuRng rng(9);
    EXPECT_EQ(VantuBoard::create_level(1, rng).size(), 50u);        // level_rows(1) = 5
    EXPECT_EQ(VantuBoard::create_level(60, rng).size(), 100u);      // level_rows(60) = 10
    EXPECT_EQ(VantuBoard::create_level(1, rng, 0, 4).size(), 0u);
    EXPECT_EQ(VantuBoard::create_level(1, rng, 1000, 4).size(), 180u);  // capped at the slot rows
    const GridBoard mono = VantuBoard::create_level(1, rng, 4, 1);
    EXPECT_TRUE(std::all_of(mono.begin(), mono.end(), [](const GridCell& c) { return c.color == 0; }));
    for (int colours : {0, -5 + 4, 99}) {
        const GridBoard board = VantuBoard::create_level(1, rng, 3, colours);
        for (const GridCell& cell : board) {
            ASSERT_GE(cell.color, 0);
            ASSERT_LT(cell.color, G::COLORS);
        }
    }
}

TEST(Board, LargestGroup) {
    EXPECT_EQ(VantuBoard::largest_group({}), 0);
    EXPECT_EQ(VantuBoard::largest_group(rows_board({"1122", "2221"})), 5);
    EXPECT_EQ(VantuBoard::largest_group(full_board()), 1);
}

TEST(Board, RowMaskFloodAgreesWithBreadthFirstSearch) {
    // Ordinary boards are flooded over row bitmasks; a board with one cell off the grid takes
    // the breadth-first path. A far-away extra cell touches nothing, so both must agree.
    VantuRng rng(17);
    for (int trial = 0; trial < 300; ++trial) {
        GridBoard board;
        const int density = 3 + rng.next_int(7);
        for (int r = 0; r < G::SLOT_ROWS; ++r) {
            for (int c = 0; c < G::COLS; ++c) {
                if (rng.next_int(10) < density) board.push_back({r, c, 0});
            }
        }
        GridBoard with_stray = board;
        with_stray.push_back({900, 4, 0});
        const CellSet fast = reach_from_ceiling(board);
        const CellSet slow = reach_from_ceiling(with_stray);
        for (int r = 0; r < CellIndex::GRID_ROWS; ++r) {
            for (int c = 0; c < G::COLS; ++c) {
                ASSERT_EQ(fast.contains(r, c), slow.contains(r, c)) << "trial " << trial << " cell " << r << "," << c;
            }
        }
        EXPECT_FALSE(slow.contains(900, 4));
    }
}
