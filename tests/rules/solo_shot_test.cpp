// What one solo shot does: ordinary shots with stones and ice, the four power shots, and what a
// shot is worth (score, fever meter, earned power, stars, coins).
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "board_fixtures.h"
#include "rules/rules_log.h"
#include "rules/solo_rules.h"

using G = VantuGeometry;

namespace {

// Comparisons with NaN come out false, so a check written as "too far" lets it through where one
// written as "near enough" stops it. The tests below pass it as a coordinate and as a fever meter
// for that reason.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
// The two ends of int. One step past either overflows, which C++ leaves undefined for signed
// numbers, so code given these values has to check its limits before it adds or subtracts.
constexpr int INT_HI = std::numeric_limits<int>::max();
constexpr int INT_LO = std::numeric_limits<int>::min();

using Rows = std::vector<std::string>;

// These three helpers fill row, column, colour and kind in that order. Expected results are
// compared as whole records, so a bubble with the right cell and colour but the wrong kind still
// fails a test.
BubbleRecord plain(int r, int c, int colour) { return {r, c, colour, BubbleKind::plain}; }
BubbleRecord stone(int r, int c, int colour) { return {r, c, colour, BubbleKind::stone}; }
BubbleRecord ice(int r, int c, int colour) { return {r, c, colour, BubbleKind::ice}; }

// A fixture board from rows of ten positions: a digit is a bubble of that colour. In `kinds`, at
// the same positions, "s" makes it a stone and "i" ice.
SoloBoard fixture(std::initializer_list<std::string_view> colours,
                  std::initializer_list<std::string_view> kinds = {}) {
    // An initializer_list cannot be indexed, so the views are copied to a vector. The callers pass
    // string literals, whose text outlives this call.
    const std::vector<std::string_view> marks(kinds);
    SoloBoard board;
    for (const GridCell& cell : rows_board(colours)) {
        BubbleRecord b = plain(cell.r, cell.c, cell.color);
        // The marks may have fewer rows than the colours, or shorter ones; whatever they don't
        // cover stays plain. With colours "1122" and marks "..s", (0, 2) becomes a stone and (0,
        // 3) lies past the end of the marks. A mark over a gap does nothing, because the loop
        // visits bubbles only.
        if (static_cast<size_t>(cell.r) < marks.size() &&
            static_cast<size_t>(cell.c) < marks[cell.r].size()) {
            const char mark = marks[cell.r][cell.c];
            if (mark == 's') b.kind = BubbleKind::stone;
            if (mark == 'i') b.kind = BubbleKind::ice;
        }
        board.push_back(b);
    }
    return board;
}

// Every slot cell filled, no three of a colour touching.
SoloBoard full_solo_board() {
    SoloBoard board;
    for (const GridCell& cell : full_board()) board.push_back(plain(cell.r, cell.c, cell.color));
    return board;
}

// The board as rows of text: a digit for an ordinary bubble, "S" a stone, "I" ice, "." a gap.
Rows picture(const SoloBoard& board) {
    Rows rows;
    for (const BubbleRecord& b : board) {
        // Rows and columns grow as records arrive, so their order doesn't matter and gaps at the
        // end of a row are not shown. A skipped row stays an empty string. Records need rows and
        // columns of 0 or more and a colour from 0 to 9 to be drawn properly.
        if (static_cast<int>(rows.size()) <= b.r) rows.resize(b.r + 1);
        std::string& row = rows[b.r];
        if (static_cast<int>(row.size()) <= b.c) row.resize(b.c + 1, '.');
        // The letter replaces the digit, so a picture can't tell the colour of a stone or ice.
        // Tests that depend on it compare records instead.
        row[b.c] = b.kind == BubbleKind::stone ? 'S'
                   : b.kind == BubbleKind::ice ? 'I'
                                               : static_cast<char>('0' + b.color);
    }
    return rows;
}

// The distinct rows of a list, ascending.
std::vector<int> rows_of(const SoloBoard& board) {
    std::vector<int> rows;
    for (const BubbleRecord& b : board) rows.push_back(b.r);
    std::sort(rows.begin(), rows.end());
    // std::unique removes only equal neighbours, so the sort has to come first. Popped lists can
    // start at the shot and work outwards, which leaves their rows in no particular order.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

std::vector<std::pair<int, int>> cells(const SoloBoard& board) {
    std::vector<std::pair<int, int>> out;
    for (const BubbleRecord& b : board) out.emplace_back(b.r, b.c);
    return out;
}

// Aim exactly at a cell's centre.
FieldSpot on(int r, int c) { return FieldSpot::point(G::px(r, c), G::py(r)); }

// The board is taken by value, so the caller's copy is unchanged. The new record goes last, which
// is where the tests expect a resting shot to appear in the resulting board.
SoloBoard with(SoloBoard board, const BubbleRecord& b) {
    board.push_back(b);
    return board;
}

}  // namespace

// ---- Ordinary shots ----------------------------------------------------------------------------

TEST(SoloSettle, PopCracksTouchingIceWhichMatchesFromTheNextShotOn) {
    // Row 0 has plain 1s at columns 0, 1, 2 and 6 and ice at 4 and 9; ice of colour 3 hangs at (1,
    // 0). The shot fills (0, 3) and joins the three on its left. The ice at (0, 4) has the same
    // colour but doesn't count, so (0, 6) isn't reached through it.
    const SoloBoard board = fixture({"111.1.1..1", "3"}, {"....i....i", "i"});
    const SoloSettleResult first = VantuSolo::solo_settle(board, {on(0, 3), 1});

    EXPECT_EQ(first.placed, plain(0, 3, 1));
    // The order is part of the check: the shot comes first, then the group outwards from it, not
    // left to right as on the board.
    EXPECT_EQ(first.popped, (SoloBoard{plain(0, 3, 1), plain(0, 2, 1), plain(0, 1, 1),
                                       plain(0, 0, 1)}));
    // The ice beside the pop is ordinary now and stays; the far one is untouched; the one hanging
    // under the group cracks too, and falls.
    EXPECT_EQ(first.board, (SoloBoard{plain(0, 4, 1), plain(0, 6, 1), ice(0, 9, 1)}));
    EXPECT_EQ(first.dropped, (SoloBoard{plain(1, 0, 3)}));
    // The cracked list holds the records as they were, still ice, while the same cells appear as
    // plain in the board or dropped list. It therefore repeats bubbles listed elsewhere and must
    // not be added when bubbles are counted.
    EXPECT_EQ(first.cracked, (SoloBoard{ice(0, 4, 1), ice(1, 0, 3)}));

    // Now (0, 4) is plain, so the shot at (0, 5) links it with (0, 6) for a group of three. The
    // ice at (0, 9) is three cells from the nearest popped bubble and stays frozen.
    const SoloSettleResult second = VantuSolo::solo_settle(first.board, {on(0, 5), 1});
    EXPECT_EQ(cells(second.popped), (std::vector<std::pair<int, int>>{{0, 5}, {0, 4}, {0, 6}}));
    EXPECT_EQ(second.board, (SoloBoard{ice(0, 9, 1)}));
    EXPECT_TRUE(second.cracked.empty());
}

TEST(SoloSettle, StoneHangingFromThePoppedGroupFalls) {
    const SoloBoard board = fixture({"22", "2", "4"}, {"", "s"});
    // The stone at (1, 0) has the shot's colour and touches the group, yet it goes to the dropped
    // list, not the popped one. Four bubbles and the shot make five: three popped and two dropped.
    const SoloSettleResult result = VantuSolo::solo_settle(board, {on(0, 2), 2});
    EXPECT_EQ(result.popped, (SoloBoard{plain(0, 2, 2), plain(0, 1, 2), plain(0, 0, 2)}));
    // What hung from the stone goes down with it.
    EXPECT_EQ(result.dropped, (SoloBoard{stone(1, 0, 2), plain(2, 0, 4)}));
    EXPECT_TRUE(result.board.empty());
    EXPECT_TRUE(result.cracked.empty());
}

TEST(SoloSettle, StonesIceAndSpecialShotsNeverJoinAGroup) {
    struct Case {
        const char* name;
        SoloBoard board;
        SoloShot shot;
        BubbleRecord placed;
    };
    const Case cases[] = {
        {"two stones of the shot's colour", fixture({"33"}, {"ss"}), {on(0, 2), 3},
         plain(0, 2, 3)},
        {"one ice, one plain of the shot's colour", fixture({"33"}, {".i"}),
         {FieldSpot::cell(1, 0), 3}, plain(1, 0, 3)},
        // -1000 is what a stone at position 0 wears inside the plain settle.
        {"a shot colour equal to a stone's marker", {stone(0, 0, 5), plain(0, 1, -1000)},
         {FieldSpot::cell(1, 0), -1000}, plain(1, 0, -1000)},
        {"a stone shot beside its colour", fixture({"44"}), {FieldSpot::cell(1, 0), 4,
         BubbleKind::stone}, stone(1, 0, 4)},
        {"an ice shot beside odd colours", {plain(0, 0, -1000000), plain(0, 1, -1000000)},
         {FieldSpot::cell(1, 0), 1, BubbleKind::ice}, ice(1, 0, 1)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const SoloSettleResult result = VantuSolo::solo_settle(k.board, k.shot);
        EXPECT_EQ(result.placed, k.placed);
        EXPECT_EQ(result.board, with(k.board, k.placed));
        EXPECT_TRUE(result.popped.empty());
        EXPECT_TRUE(result.dropped.empty());
        EXPECT_TRUE(result.cracked.empty());
    }
}

TEST(SoloSettle, WhereTheShotComesToRest) {
    struct Case {
        const char* name;
        SoloBoard board;
        FieldSpot at;
        int r, c;
    };
    // A FieldSpot lists x, y, row and column. A point needs both x and y; otherwise the cell is
    // used, and a missing cell reads as (0, 0). Large finite coordinates still have a nearest
    // column, so 1e300 lands in column 9 and -1e300 in column 0.
    const Case cases[] = {
        {"a point", {}, on(0, 5), 0, 5},
        {"a cell", {}, FieldSpot::cell(0, 7), 0, 7},
        {"nothing given reads as cell (0, 0)", {}, FieldSpot{}, 0, 0},
        {"x alone is no point", {}, {300.0, std::nullopt, std::nullopt, std::nullopt}, 0, 0},
        {"y alone falls back to the cell", {}, {std::nullopt, 99.0, 0, 8}, 0, 8},
        {"a cell under a bubble", fixture({"1"}), FieldSpot::cell(1, 0), 1, 0},
        {"far to the right", {}, FieldSpot::point(1e300, 24), 0, 9},
        {"far to the left", {}, FieldSpot::point(-1e300, 24), 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const SoloSettleResult result = VantuSolo::solo_settle(k.board, {k.at, 6});
        // The value is read on the next line, and reading an empty optional is undefined, so the
        // test has to stop here if the shot found no place.
        ASSERT_TRUE(result.placed.has_value());
        EXPECT_EQ(*result.placed, plain(k.r, k.c, 6));
        EXPECT_EQ(result.board, with(k.board, *result.placed));
    }
}

TEST(SoloSettle, NoRestingPlaceLeavesTheBoardAsItWas) {
    struct Case {
        const char* name;
        SoloBoard board;
        FieldSpot at;
    };
    // This board mixes plain bubbles, a stone and ice, so comparing it afterwards also shows that
    // the kinds survive when the shot is given up.
    const SoloBoard small = fixture({"1122", "3"}, {"..s", "i"});
    const Case cases[] = {
        {"full board", full_solo_board(), on(5, 5)},
        {"NaN x", small, FieldSpot::point(NaN, 100)},
        {"NaN y", small, FieldSpot::point(100, NaN)},
        {"infinite y", small, FieldSpot::point(100, INF)},
        {"minus infinite x", small, FieldSpot::point(-INF, 100)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Both a plain shot and a stone are tried, since only the plain one can form a group.
        // Without a resting place the two must give the same answer, and an empty placed is how
        // the caller learns of it.
        for (BubbleKind kind : {BubbleKind::plain, BubbleKind::stone}) {
            const SoloSettleResult result = VantuSolo::solo_settle(k.board, {k.at, 1, kind});
            EXPECT_FALSE(result.placed.has_value());
            EXPECT_EQ(result.board, k.board);
            EXPECT_TRUE(result.popped.empty());
            EXPECT_TRUE(result.dropped.empty());
            EXPECT_TRUE(result.cracked.empty());
        }
    }
}

TEST(SoloRules, RepeatedCellsKeepTheFirstRecord) {
    // Cell (0, 0) is listed twice, first as a plain 1 and then as a stone. If the stone won, the
    // shot at (0, 2) would find only (0, 1) and nothing would pop.
    const SoloBoard doubled{plain(0, 0, 1), stone(0, 0, 2), plain(0, 1, 1), plain(0, 5, 3)};

    const SoloSettleResult popped = VantuSolo::solo_settle(doubled, {on(0, 2), 1});
    EXPECT_EQ(popped.popped, (SoloBoard{plain(0, 2, 1), plain(0, 1, 1), plain(0, 0, 1)}));
    EXPECT_EQ(popped.board, (SoloBoard{plain(0, 5, 3)}));
    EXPECT_TRUE(popped.dropped.empty());

    // The repeat is removed even when nothing pops, so the resulting board can be shorter than the
    // input plus one: four records and a shot give four.
    const SoloSettleResult quiet = VantuSolo::solo_settle(doubled, {on(0, 8), 4});
    EXPECT_EQ(quiet.board,
              (SoloBoard{plain(0, 0, 1), plain(0, 1, 1), plain(0, 5, 3), plain(0, 8, 4)}));

    const PowerResult bomb = VantuSolo::apply_powerup("bomb", doubled, on(0, 0));
    EXPECT_EQ(bomb.popped, (SoloBoard{plain(0, 0, 1), plain(0, 1, 1)}));
    EXPECT_EQ(bomb.board, (SoloBoard{plain(0, 5, 3)}));
}

TEST(SoloRules, RecordsFarOffTheGridAreCarriedAlong) {
    const SoloBoard board{plain(0, 0, 1), plain(INT_HI, INT_HI, 2), stone(INT_LO, INT_LO, 3),
                          ice(-1, 4, 1), plain(0, 1, 99)};
    // Every record comes back exactly once, in one of the lists; the shot or rainbow adds one.
    auto total = [](const auto& result) {
        return result.board.size() + result.popped.size() + result.dropped.size();
    };

    const SoloSettleResult quiet = VantuSolo::solo_settle(board, {on(0, 5), 6});
    // Records with no hold on row 0 stay where they are here. Loose bubbles fall as the result of
    // a pop, not because a shot was settled.
    EXPECT_EQ(quiet.board, with(board, plain(0, 5, 6)));

    const SoloSettleResult pop = VantuSolo::solo_settle(board, {on(1, 0), 1});
    EXPECT_EQ(total(pop), board.size() + 1);

    for (const char* kind : {"bomb", "lightning", "fire"}) {
        const PowerResult result = VantuSolo::apply_powerup(kind, board, on(0, 0));
        EXPECT_EQ(total(result), board.size()) << kind;
    }
    const PowerResult rainbow = VantuSolo::apply_powerup("rainbow", board, on(0, 2));
    EXPECT_EQ(total(rainbow), board.size() + 1);

    // With row 0 cleared nothing is left to hang from.
    const PowerResult bomb = VantuSolo::apply_powerup("bomb", board, on(0, 0));
    // The colour 99 bubble is popped like the rest, as the bomb goes by distance alone. The ice in
    // row -1 is above the grid but isn't in row 0, so it doesn't count as attached and falls with
    // the others, in board order.
    EXPECT_EQ(bomb.popped, (SoloBoard{plain(0, 0, 1), plain(0, 1, 99)}));
    EXPECT_TRUE(bomb.board.empty());
    EXPECT_EQ(bomb.dropped,
              (SoloBoard{plain(INT_HI, INT_HI, 2), stone(INT_LO, INT_LO, 3), ice(-1, 4, 1)}));
}

// ---- Power shots -------------------------------------------------------------------------------

TEST(PowerBomb, PopsEverythingInReachStonesAndIceIncluded) {
    const SoloBoard board = fixture({"1234512345", "2345123451", "3451234512", "4512345123"},
                                    {"", ".s", ".i"});
    const PowerResult result = VantuSolo::apply_powerup("bomb", board, on(0, 0));
    EXPECT_EQ(result.kind, "bomb");
    // Centres in a row are 38 apart and the reach is a little over 87. From (0, 0), (0, 2) is 76
    // away and pops, while (0, 3) is 114 away and stays. In row 1, (1, 2) is already 95 to the
    // side and stays too. Ice goes in one blast and is listed as ice, without cracking first.
    EXPECT_EQ(result.popped, (SoloBoard{plain(0, 0, 1), plain(0, 1, 2), plain(0, 2, 3),
                                        plain(1, 0, 2), stone(1, 1, 3), plain(2, 0, 3),
                                        ice(2, 1, 4)}));
    EXPECT_EQ(picture(result.board),
              (Rows{"...4512345", "..45123451", "..51234512", "4512345123"}));
    EXPECT_TRUE(result.dropped.empty());
    EXPECT_FALSE(result.color.has_value());
    EXPECT_FALSE(result.placed.has_value());
    EXPECT_TRUE(result.error.empty());
}

TEST(PowerBomb, ReachEdgeAndMisses) {
    const SoloBoard one = fixture({"5"});
    struct Case {
        const char* name;
        SoloBoard board;
        FieldSpot at;
        size_t popped;
    };
    // The bubble's centre is at (19, 24), so the first two points pin the reach between 87.3 and
    // 87.5. The square of 1e300 doesn't fit in a double, and such a point must still count as out
    // of reach.
    const Case cases[] = {
        {"just inside the reach", one, FieldSpot::point(19 + 87.3, 24), 1},
        {"just outside", one, FieldSpot::point(19 + 87.5, 24), 0},
        {"NaN", one, FieldSpot::point(NaN, 24), 0},
        {"infinite", one, FieldSpot::point(INF, INF), 0},
        {"far away", one, FieldSpot::point(1e300, -1e300), 0},
        {"empty board", {}, on(0, 0), 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const PowerResult result = VantuSolo::apply_powerup("bomb", k.board, k.at);
        EXPECT_EQ(result.popped.size(), k.popped);
        EXPECT_EQ(result.board.size(), k.board.size() - k.popped);
        EXPECT_TRUE(result.dropped.empty());
    }
}

TEST(PowerLightning, ClearsTheAimedRowAndTheRowAboveThenDrops) {
    const SoloBoard board = fixture(
        {"1111111111", "2222222222", "3333333333", "4444444444", "5555555555"}, {"", "s"});
    struct Case {
        const char* name;
        FieldSpot at;
        std::vector<int> popped_rows;
        size_t dropped;
        Rows left;
    };
    const Rows all{"1111111111", "S222222222", "3333333333", "4444444444", "5555555555"};
    // Popped, dropped and remaining bubbles add up to 50 in all these cases. Aiming at row 2 pops
    // rows 1 and 2, drops rows 3 and 4 and leaves row 0. The lowest row number is there because
    // the row above it can't be held in an int.
    const Case cases[] = {
        {"aimed at row 2", on(2, 3), {1, 2}, 20, {"1111111111"}},
        {"nearest to row 0: no row above", FieldSpot::point(100, 10), {0}, 40, {}},
        {"a given cell", FieldSpot::cell(4, 0), {3, 4}, 0,
         {"1111111111", "S222222222", "3333333333"}},
        {"a given cell wins over the point", {19.0, 24.0, 3, 0}, {2, 3}, 10,
         {"1111111111", "S222222222"}},
        {"far below: the empty bottom rows", FieldSpot::point(200, 5000), {}, 0, all},
        {"NaN has no nearest cell", FieldSpot::point(NaN, 100), {}, 0, all},
        {"lowest row number", FieldSpot::cell(INT_LO, 0), {}, 0, all},
        {"highest row number", FieldSpot::cell(INT_HI, 3), {}, 0, all},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const PowerResult result = VantuSolo::apply_powerup("lightning", board, k.at);
        EXPECT_EQ(rows_of(result.popped), k.popped_rows);
        // The list of rows hides repeats, so one bubble would be enough to name a row. Ten per row
        // shows that the full row went, the stone in row 1 included.
        EXPECT_EQ(result.popped.size(), 10 * k.popped_rows.size());
        EXPECT_EQ(result.dropped.size(), k.dropped);
        EXPECT_EQ(picture(result.board), k.left);
    }
}

TEST(PowerLightning, AnEvenTieGoesToTheLowerRow) {
    // Halfway between the centres of (5, 0) and (6, 0): both are exactly as near.
    const FieldPoint a = G::point(5, 0);
    const FieldPoint b = G::point(6, 0);
    const FieldPoint mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
    // The tie has to be exact to the last bit. With any rounding difference one centre would be
    // nearer, and the test would no longer reach the tie rule.
    ASSERT_EQ(G::gap(a.x, a.y, mid.x, mid.y), G::gap(b.x, b.y, mid.x, mid.y));

    const SoloBoard board = fixture({"1111111111", "2222222222", "3333333333", "4444444444",
                                     "5555555555", "6666666666", "7777777777"});
    const PowerResult result =
        VantuSolo::apply_powerup("lightning", board, FieldSpot::point(mid.x, mid.y));
    // Lower means the smaller row number: row 5 wins, so rows 4 and 5 pop and row 6 loses its
    // hold. Had row 6 won, rows 5 and 6 would have popped and nothing would have dropped.
    EXPECT_EQ(rows_of(result.popped), (std::vector<int>{4, 5}));
    EXPECT_EQ(rows_of(result.dropped), (std::vector<int>{6}));
}

TEST(PowerFire, BurnsAlongThePathOrBlastsWhereItLands) {
    using Cells = std::vector<std::pair<int, int>>;
    const SoloBoard tall = fixture({"1111111111", "2222222222", "3333333333", "4444444444",
                                    "5555555555", "6666666666"});
    const SoloBoard top = fixture({"1234567890"});
    struct Case {
        const char* name;
        SoloBoard board;
        FieldSpot at;
        std::vector<FieldPoint> path;
        Cells popped;
    };
    // With two or more usable points the path decides and the landing point is ignored; with
    // fewer, the blast is centred on the landing point. At (0, 1) that takes columns 0 to 2, as 38
    // is within reach and 76 is not. Two equal points still make a path, so (0, 5) burns instead
    // of (0, 1), although the segment's length is 0.
    const Case cases[] = {
        // Straight down from (0, 0) to the height of row 3: centres 38 away count, and the end
        // of the path still burns what is within reach of it, (4, 0) here.
        {"a path", tall, on(5, 9), {G::point(0, 0), {G::px(0, 0), G::py(3)}},
         {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}, {3, 0}, {4, 0}}},
        {"no path", top, on(0, 1), {}, {{0, 0}, {0, 1}, {0, 2}}},
        {"one point is no path", top, on(0, 1), {G::point(0, 8)}, {{0, 0}, {0, 1}, {0, 2}}},
        {"unusable points are left out", top, on(0, 1), {G::point(0, 8), {NaN, NaN}},
         {{0, 0}, {0, 1}, {0, 2}}},
        {"a path of no length", top, on(0, 1), {G::point(0, 5), G::point(0, 5)},
         {{0, 4}, {0, 5}, {0, 6}}},
        {"the path ignores the landing point", top, FieldSpot::point(NaN, NaN),
         {G::point(0, 7), G::point(0, 9)}, {{0, 6}, {0, 7}, {0, 8}, {0, 9}}},
        {"no path and no point", top, FieldSpot::point(NaN, 0), {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const PowerResult result = VantuSolo::apply_powerup("fire", k.board, k.at, k.path);
        EXPECT_EQ(result.kind, "fire");
        EXPECT_EQ(cells(result.popped), k.popped);
        EXPECT_EQ(result.board.size() + result.popped.size(), k.board.size());
        EXPECT_TRUE(result.dropped.empty());
    }
}

TEST(PowerRainbow, TakesTheColourOfTheLargestGroup) {
    struct Case {
        const char* name;
        SoloBoard board;
        FieldSpot at;
        int colour;
        SoloBoard popped;
        SoloBoard dropped;
        Rows left;
    };
    // The colour is picked from the groups beside the landing cell. In "22.555" the 5s win by
    // three to two, and the rainbow makes four. In the stone and ice case, colours 2 and 3 have
    // one plain bubble each, so the lower wins; with the rainbow that makes only two, and nothing
    // pops.
    const Case cases[] = {
        {"equal groups: the lower colour", fixture({"22.55"}), on(0, 2), 2,
         {plain(0, 2, 2), plain(0, 1, 2), plain(0, 0, 2)}, {}, {"...55"}},
        {"the larger group wins", fixture({"22.555"}), on(0, 2), 5,
         {plain(0, 2, 5), plain(0, 3, 5), plain(0, 4, 5), plain(0, 5, 5)}, {}, {"22"}},
        {"nothing near: colour 0, it stays", {}, on(0, 6), 0, {}, {}, {"......0"}},
        // Counting the stone and the ice would make a group of four.
        {"stones and ice lend no colour", fixture({"12.3", ".22"}, {"", ".si"}), on(0, 2), 2,
         {}, {}, {"1223", ".SI"}},
        {"a pop drops what hung from it", fixture({"1.1..3", "4"}, {"", "s"}), on(0, 1), 1,
         {plain(0, 1, 1), plain(0, 0, 1), plain(0, 2, 1)}, {stone(1, 0, 4)}, {".....3"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const PowerResult result = VantuSolo::apply_powerup("rainbow", k.board, k.at);
        EXPECT_EQ(result.kind, "rainbow");
        EXPECT_EQ(result.color, k.colour);
        ASSERT_TRUE(result.placed.has_value());
        EXPECT_EQ(result.placed->kind, BubbleKind::plain);
        EXPECT_EQ(result.placed->color, k.colour);
        EXPECT_EQ(result.popped, k.popped);
        EXPECT_EQ(result.dropped, k.dropped);
        EXPECT_EQ(picture(result.board), k.left);
    }
}

TEST(PowerRainbow, NoFreeCellOrNoPointChangesNothing) {
    const SoloBoard small = fixture({"11", "2"}, {"", "i"});
    // A full board has no free cell, and NaN or infinite points have no nearest one. The kind is
    // still filled in and there is no error text, so the missing placed value is what shows that
    // the rainbow wasn't used.
    for (const auto& [board, at] : {std::pair{full_solo_board(), on(3, 3)},
                                    std::pair{small, FieldSpot::point(NaN, 30)},
                                    std::pair{small, FieldSpot::point(30, -INF)}}) {
        const PowerResult result = VantuSolo::apply_powerup("rainbow", board, at);
        EXPECT_EQ(result.kind, "rainbow");
        EXPECT_EQ(result.board, board);
        EXPECT_TRUE(result.popped.empty());
        EXPECT_TRUE(result.dropped.empty());
        EXPECT_FALSE(result.color.has_value());
        EXPECT_FALSE(result.placed.has_value());
    }
}

namespace {
// keep_log is a plain function with no object to store into, so the messages collect here. It
// copies the text, since a string_view may point at memory that is gone after the call.
std::vector<std::string> g_logged;
void keep_log(std::string_view message) { g_logged.emplace_back(message); }
}  // namespace

TEST(PowerUp, UnknownKindIsLoggedAndComesBackAsAnError) {
    g_logged.clear();
    set_rules_log(keep_log);
    const SoloBoard board = fixture({"1111"});
    for (const char* kind : {"laser", "Bomb", ""}) {
        SCOPED_TRACE(kind);
        const PowerResult result = VantuSolo::apply_powerup(kind, board, on(0, 0));
        const std::string text = std::string("Unknown power-up: ") + kind;
        EXPECT_EQ(result.error, text);
        // Calling back() on an empty vector is undefined, so the test stops here if nothing was
        // logged.
        ASSERT_FALSE(g_logged.empty());
        EXPECT_EQ(g_logged.back(), text);
        EXPECT_TRUE(result.kind.empty());
        // An unknown kind returns an empty board, not the one passed in. A caller has to look at
        // the error before it takes over the result, or the level's bubbles are lost.
        EXPECT_TRUE(result.board.empty());
        EXPECT_TRUE(result.popped.empty());
        EXPECT_TRUE(result.dropped.empty());
    }
    // Cleared so that the final check covers only the four known names and not the messages logged
    // above.
    g_logged.clear();
    for (const char* kind : {"bomb", "lightning", "fire", "rainbow"}) {
        EXPECT_TRUE(VantuSolo::apply_powerup(kind, board, on(0, 0)).error.empty()) << kind;
    }
    EXPECT_TRUE(g_logged.empty());
    // Takes the hook away again, so that tests run later in the same process don't add to this
    // list.
    set_rules_log(nullptr);
}

// ---- Score, fever and rewards ------------------------------------------------------------------

TEST(SoloScore, ShotPoints) {
    struct Case {
        int popped, dropped, combo, tier;
        bool fever;
        int points;
    };
    // A popped bubble is worth 40 and a dropped one 90; the sum is multiplied by the combo and the
    // tier. The second row is (3 x 40 + 2 x 90) x 2 x 2 = 1200. Fever replaces the tier's factor
    // with 10 and isn't multiplied on top of it, so tier 5 in fever also gives 1200.
    const Case cases[] = {
        {3, 0, 1, 1, false, 120},
        {3, 2, 2, 2, false, 1200},
        {1, 1, 1, 3, false, 390},
        {3, 0, 1, 1, true, 1200},   // fever multiplies by 10 whatever the tier
        {3, 0, 1, 5, true, 1200},
        {3, 0, 9, 1, false, 600},   // combo counts up to 5
        {3, 0, 0, 1, false, 120},   // and at least 1
        {3, 0, -4, 1, false, 120},
        {3, 0, 1, 0, false, 120},   // tiers are held to 1..10
        {3, 0, 1, 50, false, 1200},
        {-3, -1, 1, 1, false, 0},   // negative counts read as none
        {0, 0, 5, 10, true, 0},
        {INT_HI, INT_HI, 5, 10, true, INT_HI},  // saturates instead of wrapping
    };
    for (const Case& k : cases) {
        EXPECT_EQ(VantuSolo::score_shot(k.popped, k.dropped, k.combo, k.tier, k.fever), k.points)
            << k.popped << " " << k.dropped << " " << k.combo << " " << k.tier << " " << k.fever;
    }
}

TEST(SoloScore, FeverTier) {
    struct Case {
        double meter;
        bool fever;
        int tier;
    };
    // The tier steps up at 25, 50, 75 and 100, and the limit itself belongs to the higher tier.
    // Fever gives 10 whatever the meter holds, even NaN; without fever NaN falls to tier 1.
    const Case cases[] = {
        {0, false, 1},     {24.99, false, 1}, {25, false, 2},   {49.99, false, 2},
        {50, false, 3},    {74.99, false, 3}, {75, false, 5},   {99.99, false, 5},
        {100, false, 10},  {150, false, 10},  {0, true, 10},    {-5, false, 1},
        {NaN, false, 1},   {NaN, true, 10},   {INF, false, 10}, {-INF, false, 1},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(VantuSolo::fever_tier(k.meter, k.fever), k.tier) << k.meter << " " << k.fever;
    }
}

TEST(SoloScore, FeverMeter) {
    struct Case {
        double meter;
        int popped, dropped, combo;
        bool miss;
        double after;
    };
    // A popped bubble adds 3 and a dropped one 6, so 10 + 2 x 3 + 6 = 22. A miss takes 6 and earns
    // no combo bonus: 50 becomes 44. The limits apply to the result, not the starting value:
    // infinity less 6 is still infinity and is cut to 100, where cutting it first would give 94.
    const Case cases[] = {
        {95, 3, 0, 1, false, 100},  // full at 100
        {5, 0, 0, 0, true, 0},      // empty at 0
        {10, 2, 1, 1, false, 22},
        {10, 2, 1, 2, false, 26},   // a combo adds 4
        {50, 0, 0, 3, true, 44},
        {40.5, 1, 0, 1, false, 43.5},
        {0, -5, -5, 1, false, 0},
        {NaN, 1, 0, 1, false, 3},   // NaN reads as an empty meter
        {INF, 0, 0, 0, true, 100},
        {-INF, 9, 9, 9, false, 0},
    };
    for (const Case& k : cases) {
        EXPECT_DOUBLE_EQ(VantuSolo::meter_after(k.meter, k.popped, k.dropped, k.combo, k.miss),
                         k.after)
            << k.meter << " " << k.popped << " " << k.dropped << " " << k.combo;
    }
}

TEST(SoloScore, EarnedPower) {
    struct Case {
        int popped, dropped, combo;
        bool available;
        const char* power;
    };
    // The rules are tried in order: 7 popped give a bomb, then 6 dropped give lightning, then a
    // combo of 4 gives a rainbow. The first row meets all three and earns only the bomb. With
    // available false, even 7 popped earn nothing.
    const Case cases[] = {
        {7, 6, 4, true, "bomb"},  {7, 0, 1, false, ""},       {6, 6, 4, true, "lightning"},
        {6, 5, 4, true, "rainbow"}, {6, 5, 3, true, ""},     {0, 0, 0, true, ""},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(VantuSolo::earned_powerup(k.popped, k.dropped, k.combo, k.available), k.power)
            << k.popped << " " << k.dropped << " " << k.combo << " " << k.available;
    }
}

TEST(SoloRewards, StarsAgainstTheBubbleCount) {
    struct Case {
        int64_t score;
        int bubbles;
        int stars;
    };
    // The limits are 260 points per bubble for two stars and 620 for three, so 50 bubbles need
    // 13000 and 31000. For the largest bubble count the limit is about 1.3 million million, far
    // beyond an int, so the product has to be worked out in 64 bits.
    const Case cases[] = {
        {12999, 50, 1}, {13000, 50, 2}, {30999, 50, 2}, {31000, 50, 3},
        {259, 0, 1},    {260, 0, 2},    {620, 0, 3},    {620, -10, 3},  // no bubbles counts as one
        {0, 50, 1},     {-500, 50, 1},  // a won level earns at least one star
        {std::numeric_limits<int64_t>::max(), INT_HI, 3},
        {620LL * INT_HI - 1, INT_HI, 2},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(VantuSolo::stars_for(k.score, k.bubbles), k.stars) << k.score << " " << k.bubbles;
    }
}

TEST(SoloRewards, Coins) {
    struct Case {
        int stars;
        int coins;
    };
    // Ten coins plus 25 for each star, with the stars held to 0 through 3 first: 2 stars give 10 +
    // 50 = 60. Holding them before multiplying also keeps the largest int from overflowing.
    const Case cases[] = {{1, 35}, {2, 60}, {3, 85}, {0, 10}, {-2, 10}, {4, 85}, {INT_HI, 85}};
    for (const Case& k : cases) EXPECT_EQ(VantuSolo::coins_for(k.stars), k.coins) << k.stars;
}
