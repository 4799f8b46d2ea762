// The solo campaign's layout: worlds, what a level number decides, board outlines, and how a
// level's board, stones and ice are built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "board_fixtures.h"
#include "rules/board.h"
#include "rules/solo_rules.h"

namespace {

constexpr int INT_HI = std::numeric_limits<int>::max();
constexpr int INT_LO = std::numeric_limits<int>::min();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A full rectangular board of `rows` rows of colour 0: the outline filter's input.
GridBoard full_rows(int rows) {
    GridBoard board;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < VantuGeometry::COLS; ++c) board.push_back({r, c, 0});
    }
    return board;
}

// The board as rows of text, "." for a gap, trailing gaps cut.
std::vector<std::string> picture(const GridBoard& board) {
    std::vector<std::string> rows;
    for (const GridCell& cell : board) {
        if (static_cast<int>(rows.size()) <= cell.r) rows.resize(cell.r + 1);
        std::string& row = rows[cell.r];
        if (static_cast<int>(row.size()) <= cell.c) row.resize(cell.c + 1, '.');
        row[cell.c] = static_cast<char>('0' + cell.color);
    }
    return rows;
}

GridBoard cells_of(const SoloBoard& board) {
    GridBoard cells;
    for (const BubbleRecord& b : board) cells.push_back({b.r, b.c, b.color});
    return cells;
}

std::vector<std::pair<int, int>> where(const SoloBoard& board, BubbleKind kind) {
    std::vector<std::pair<int, int>> found;
    for (const BubbleRecord& b : board) {
        if (b.kind == kind) found.emplace_back(b.r, b.c);
    }
    return found;
}

// Answers the board generator with a steady 0.5 for its first `board_draws` calls, then replays
// `script`, then 0. Counts every call, so a test can tell how many draws a level took.
class ScriptedRandom final : public VantuRandom {
public:
    ScriptedRandom(int board_draws, std::vector<double> script)
        : _board_draws(board_draws), _script(std::move(script)) {}

    double next() override {
        const int i = calls++;
        if (i < _board_draws) return 0.5;
        const size_t k = static_cast<size_t>(i - _board_draws);
        return k < _script.size() ? _script[k] : 0.0;
    }

    int calls = 0;

private:
    int _board_draws;
    std::vector<double> _script;
};

}  // namespace

TEST(SoloWorlds, LevelNumbersMapToWorlds) {
    struct Case {
        int level;
        int index;
        int local;
        const char* key;
        const char* art;
        const char* name;
    };
    const Case cases[] = {
        {1, 0, 1, "day", "day", "Candy Coast"},
        {15, 0, 15, "day", "day", "Candy Coast"},
        {16, 1, 1, "night", "night", "Moonlit Garden"},
        {30, 1, 15, "night", "night", "Moonlit Garden"},
        {31, 2, 1, "day", "fp", "Frosted Peaks"},
        {45, 2, 15, "day", "fp", "Frosted Peaks"},
        {46, 3, 1, "night", "lcc", "Lava-Cake Canyon"},
        {60, 3, 15, "night", "lcc", "Lava-Cake Canyon"},
        // Past the map the last world goes on counting.
        {61, 3, 16, "night", "lcc", "Lava-Cake Canyon"},
        {INT_HI, 3, INT_HI - 45, "night", "lcc", "Lava-Cake Canyon"},
        // Nonsense numbers read as level 1.
        {0, 0, 1, "day", "day", "Candy Coast"},
        {-7, 0, 1, "day", "day", "Candy Coast"},
        {INT_LO, 0, 1, "day", "day", "Candy Coast"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.level);
        const WorldInfo w = VantuSolo::world_for(k.level);
        EXPECT_EQ(w.index, k.index);
        EXPECT_EQ(w.local, k.local);
        EXPECT_EQ(w.key, k.key);
        EXPECT_EQ(w.art, k.art);
        EXPECT_EQ(w.name, k.name);
    }
    EXPECT_EQ(VantuSolo::world_for(), VantuSolo::world_for(1));
}

TEST(SoloWorlds, BossIsTheLastLevelOfEachWorld) {
    for (int level : {15, 30, 45, 60, 75}) EXPECT_TRUE(VantuSolo::is_boss_level(level)) << level;
    for (int level : {1, 14, 16, 29, 59, 61, 0, -15, INT_LO, INT_HI}) {
        EXPECT_FALSE(VantuSolo::is_boss_level(level)) << level;
    }
}

TEST(SoloLevelParameters, EachLevelNumberFixesItsBoard) {
    struct Case {
        int level;
        int colours, rows, stones, ice;
        size_t pool;
        const char* shape;
        double slack;
    };
    const Case cases[] = {
        {1, 3, 5, 0, 0, 1, "full", 1.0},
        {4, 3, 5, 0, 0, 1, "full", 0.961429},
        {5, 4, 5, 1, 0, 1, "full", 0.948571},   // first stone, fourth colour
        {6, 4, 6, 1, 0, 2, "full", 0.935714},   // sixth row, hourglass unlocked
        {9, 4, 6, 1, 0, 2, "hourglass", 0.897143},
        {10, 5, 6, 1, 1, 2, "full", 0.884286},  // first ice, fifth colour
        {11, 5, 7, 2, 1, 2, "hourglass", 0.871429},
        {12, 5, 7, 2, 1, 3, "full", 0.858571},  // diamond unlocked
        {15, 5, 8, 3, 4, 3, "full", 0.79},      // boss: an extra row, stone, two ice, less slack
        {19, 4, 6, 3, 2, 3, "hourglass", 0.941429},
        {20, 5, 6, 3, 3, 4, "full", 0.928571},  // towers unlocked
        {61, 6, 8, 8, 10, 4, "hourglass", 0.747143},
        {0, 3, 5, 0, 0, 1, "full", 1.0},
        {-3, 3, 5, 0, 0, 1, "full", 1.0},
        {INT_LO, 3, 5, 0, 0, 1, "full", 1.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.level);
        EXPECT_EQ(VantuSolo::colors_for(k.level), k.colours);
        EXPECT_EQ(VantuSolo::rows_for(k.level), k.rows);
        EXPECT_EQ(VantuSolo::stone_count_for(k.level), k.stones);
        EXPECT_EQ(VantuSolo::ice_count_for(k.level), k.ice);
        const auto pool = VantuSolo::shape_pool_for(k.level);
        ASSERT_EQ(pool.size(), k.pool);
        for (size_t i = 0; i < pool.size(); ++i) EXPECT_EQ(pool[i], VantuSolo::SHAPES[i]);
        EXPECT_EQ(VantuSolo::shape_for_level(k.level), k.shape);
        EXPECT_NEAR(VantuSolo::moves_slack_for(k.level), k.slack, 1e-6);
    }
}

TEST(SoloLevelParameters, FarPastTheMapEverythingIsCapped) {
    EXPECT_EQ(VantuSolo::colors_for(INT_HI), 6);
    EXPECT_EQ(VantuSolo::rows_for(INT_HI), VantuSolo::MAX_ROWS);
    EXPECT_EQ(VantuSolo::stone_count_for(INT_HI), 8);
    EXPECT_EQ(VantuSolo::ice_count_for(INT_HI), 10);
    EXPECT_EQ(VantuSolo::shape_pool_for(INT_HI).size(), 4u);
    const double slack = VantuSolo::moves_slack_for(INT_HI);
    EXPECT_TRUE(std::isfinite(slack));
    EXPECT_LT(slack, 0.0);  // harmless: the move budget has a floor
}

TEST(SoloLevelParameters, RawMoveBudget) {
    struct Case {
        int bubbles;
        int moves;
    };
    const Case cases[] = {
        {INT_LO, 18}, {-5, 18}, {0, 18}, {24, 18},
        {25, 19},  // 18.5 rounds away from zero
        {35, 24},  {50, 31}, {80, 46},
        {INT_HI, 1073741830},
    };
    for (const Case& k : cases) EXPECT_EQ(VantuSolo::moves_for(k.bubbles), k.moves) << k.bubbles;
}

TEST(SoloLevel, TellingRowsOfTheLevelTable) {
    struct Case {
        int level;
        int rows, colours;
        const char* shape;
        size_t bubbles;
        size_t stones, ice;
        int moves;
        const char* world;
    };
    const Case cases[] = {
        {1, 5, 3, "full", 50, 0, 0, 31, "day"},
        {5, 5, 4, "full", 50, 1, 0, 29, "day"},
        {7, 6, 4, "hourglass", 50, 1, 0, 29, "day"},
        {10, 6, 5, "full", 60, 1, 1, 32, "day"},
        {14, 7, 5, "diamond", 35, 2, 1, 20, "day"},
        {15, 8, 5, "full", 80, 3, 4, 36, "day"},
        {16, 6, 4, "hourglass", 50, 2, 2, 30, "night"},
        {17, 6, 4, "diamond", 27, 3, 2, 19, "night"},
        {23, 7, 5, "towers", 55, 4, 3, 30, "night"},
        {30, 8, 6, "diamond", 44, 6, 7, 22, "night"},
        {45, 8, 6, "hourglass", 59, 8, 10, 27, "day"},
        {60, 8, 6, "full", 80, 8, 10, 34, "night"},
    };
    // The colours change with the seed; nothing in the table may.
    for (int64_t seed : {1, 2024, -77}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << "level " << k.level << " seed " << seed);
            VantuRng rng(seed);
            const SoloLevel level = VantuSolo::solo_level(k.level, rng);
            EXPECT_EQ(level.rows, k.rows);
            EXPECT_EQ(level.colors, k.colours);
            EXPECT_EQ(level.shape, k.shape);
            EXPECT_EQ(level.board.size(), k.bubbles);
            EXPECT_EQ(where(level.board, BubbleKind::stone).size(), k.stones);
            EXPECT_EQ(where(level.board, BubbleKind::ice).size(), k.ice);
            EXPECT_EQ(level.moves, k.moves);
            EXPECT_EQ(level.world, k.world);
        }
    }
}

TEST(SoloLevel, OddLevelNumbers) {
    // Level 0 and below are level 1, arrangement and all.
    for (int level : {0, -1, INT_LO}) {
        VantuRng a(5);
        VantuRng b(5);
        const SoloLevel odd = VantuSolo::solo_level(level, a);
        const SoloLevel first = VantuSolo::solo_level(1, b);
        EXPECT_EQ(odd.board, first.board) << level;
        EXPECT_EQ(odd.moves, 31) << level;
    }

    // Level 61, reached by playing on after 60.
    VantuRng rng(3);
    const SoloLevel after = VantuSolo::solo_level(61, rng);
    EXPECT_EQ(after.shape, "hourglass");
    EXPECT_EQ(after.rows, 8);
    EXPECT_EQ(after.colors, 6);
    EXPECT_EQ(after.board.size(), 59u);
    EXPECT_EQ(where(after.board, BubbleKind::stone).size(), 8u);
    EXPECT_EQ(where(after.board, BubbleKind::ice).size(), 10u);
    EXPECT_EQ(after.moves, 27);  // round(36 x 0.7471)
    EXPECT_EQ(after.world, "night");

    // The largest level number: every cap holds and the budget sits on its floor.
    const SoloLevel huge = VantuSolo::solo_level(INT_HI, rng);
    EXPECT_EQ(huge.shape, "towers");
    EXPECT_EQ(huge.board.size(), 62u);
    EXPECT_EQ(huge.moves, 18);
}

TEST(SoloOutline, FiveRowPictures) {
    using Rows = std::vector<std::string>;
    struct Case {
        const char* shape;
        Rows rows;
    };
    const Case cases[] = {
        {"full", {"0000000000", "0000000000", "0000000000", "0000000000", "0000000000"}},
        {"hourglass", {"0000000000", "000000000", "..000000", "000000000", "0000000000"}},
        {"diamond", {"....00", "..00000", "..000000", "..00000", "....00"}},
        {"towers", {"0000000000", "000...0000", "0000..0000", "000...0000", "0000..0000"}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(picture(VantuSolo::filter_shape(k.shape, 5, full_rows(5))), k.rows) << k.shape;
    }
}

TEST(SoloOutline, BubbleCountsByRows) {
    struct Case {
        const char* shape;
        size_t counts[4];  // for 5, 6, 7 and 8 rows
    };
    const Case cases[] = {
        {"full", {50, 60, 70, 80}},
        {"hourglass", {44, 50, 55, 59}},
        {"diamond", {20, 27, 35, 44}},
        {"towers", {40, 47, 55, 62}},
    };
    for (const Case& k : cases) {
        for (int rows = 5; rows <= 8; ++rows) {
            const GridBoard kept = VantuSolo::filter_shape(k.shape, rows, full_rows(rows));
            EXPECT_EQ(kept.size(), k.counts[rows - 5]) << k.shape << " " << rows;
            // Hourglass and towers always keep the whole top row; diamond only its middle two.
            const auto top = std::count_if(kept.begin(), kept.end(),
                                           [](const GridCell& c) { return c.r == 0; });
            EXPECT_EQ(top, std::string_view(k.shape) == "diamond" ? 2 : 10) << k.shape;
        }
    }
}

TEST(SoloOutline, HourglassWaistNeverNarrowsPastItsFloor) {
    // Deeper than any level board, the waist would close up; it stops at 1.6 steps either side.
    const auto rows = picture(VantuSolo::filter_shape("hourglass", 10, full_rows(10)));
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[4], "...0000");
    EXPECT_EQ(rows[5], "...000");
}

TEST(SoloOutline, KeepsOrderAndColoursAndToleratesOddInput) {
    GridBoard reversed = rows_board({"0123456789", "9876543210", "0123456789", "9876543210"});
    std::reverse(reversed.begin(), reversed.end());
    const GridBoard kept = VantuSolo::filter_shape("diamond", 4, reversed);
    ASSERT_FALSE(kept.empty());
    for (size_t i = 1; i < kept.size(); ++i) {
        EXPECT_TRUE(kept[i - 1].r * 10 + kept[i - 1].c > kept[i].r * 10 + kept[i].c);
    }
    for (const GridCell& cell : kept) {
        EXPECT_EQ(cell.color, VantuBoard::at(reversed, cell.r, cell.c));
    }

    // An outline this build does not know keeps everything.
    EXPECT_EQ(VantuSolo::filter_shape("spiral", 5, full_rows(5)), full_rows(5));
    // Degenerate row counts and cells far off the grid are measured, never a crash.
    const GridBoard odd{{INT_HI, INT_HI, 1}, {INT_LO, INT_LO, 2}, {0, 4, 3}};
    for (int rows : {0, -1, INT_LO, INT_HI}) {
        for (std::string_view shape : VantuSolo::SHAPES) {
            const GridBoard out = VantuSolo::filter_shape(shape, rows, odd);
            EXPECT_LE(out.size(), odd.size());
        }
    }
}

TEST(SoloLevel, BoardIsTheGeneratedBoardCutToTheOutline) {
    for (int level : {1, 7, 14, 23, 45}) {
        SCOPED_TRACE(level);
        VantuRng a(99);
        const SoloLevel built = VantuSolo::solo_level(level, a);
        VantuRng b(99);
        const GridBoard full = VantuBoard::create_level(level, b, built.rows, built.colors);
        EXPECT_EQ(cells_of(built.board), VantuSolo::filter_shape(built.shape, built.rows, full));

        // With a seeded source the whole level, stones and ice included, comes back identical.
        VantuRng c(99);
        EXPECT_EQ(VantuSolo::solo_level(level, c).board, built.board);
    }
}

TEST(SoloLevel, StonesAndIceKeepToTheirRows) {
    for (int level = 1; level <= 61; ++level) {
        for (int64_t seed : {11, 12}) {
            SCOPED_TRACE(testing::Message() << "level " << level << " seed " << seed);
            VantuRng rng(seed);
            const SoloLevel built = VantuSolo::solo_level(level, rng);
            const auto stones = where(built.board, BubbleKind::stone);
            const auto ice = where(built.board, BubbleKind::ice);
            // Exact counts also prove that no ice landed on a stone.
            EXPECT_EQ(static_cast<int>(stones.size()), VantuSolo::stone_count_for(level));
            EXPECT_EQ(static_cast<int>(ice.size()), VantuSolo::ice_count_for(level));
            for (const auto& [r, c] : stones) EXPECT_GE(r, 2);
            for (const auto& [r, c] : ice) EXPECT_GE(r, 1);
        }
    }
}

TEST(SoloLevel, StonesAndIceAreDrawnFromTheirPoolsInBoardOrder) {
    // Level 15: 8 full rows of 5 colours, so the board takes 8 x 10 x 5 draws; then 3 stones
    // and 4 ice, one draw each.
    ScriptedRandom rng(400, {
                                0.0,    // first of the 60 records from row 2 on: (2, 0)
                                0.999,  // last of 59: (7, 9)
                                1.0,    // out of range, held to the last of 58: (7, 8)
                                0.0,    // ice: first of 67 plain records from row 1 on: (1, 0)
                                0.0,    // (1, 1)
                                NaN,    // reads as 0: (1, 2)
                                7.5 / 64,  // index 7 skips the stone at (2, 0): (2, 1)
                            });
    const SoloLevel built = VantuSolo::solo_level(15, rng);
    EXPECT_EQ(rng.calls, 407);
    using Cells = std::vector<std::pair<int, int>>;
    EXPECT_EQ(where(built.board, BubbleKind::stone), (Cells{{2, 0}, {7, 8}, {7, 9}}));
    EXPECT_EQ(where(built.board, BubbleKind::ice), (Cells{{1, 0}, {1, 1}, {1, 2}, {2, 1}}));
}

TEST(SoloKinds, NamesReadBack) {
    for (BubbleKind kind : {BubbleKind::plain, BubbleKind::stone, BubbleKind::ice}) {
        EXPECT_EQ(VantuSolo::parse_kind(VantuSolo::kind_name(kind)), kind);
    }
    EXPECT_EQ(VantuSolo::kind_name(BubbleKind::plain), "");
    EXPECT_EQ(VantuSolo::kind_name(BubbleKind::stone), "stone");
    EXPECT_EQ(VantuSolo::kind_name(BubbleKind::ice), "ice");
    for (const char* text : {"Stone", "ICE", "rock", " "}) {
        EXPECT_FALSE(VantuSolo::parse_kind(text).has_value()) << text;
    }
}
