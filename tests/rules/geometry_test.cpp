// The playfield's constants and cell geometry, and the two travel forms of a board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "rules/board.h"
#include "rules/geometry.h"

using G = VantuGeometry;

TEST(Geometry, CellCentres) {
    struct Case { int r, c; double x, y; };
    const Case cases[] = {
        {0, 0, 19.0, 24.0}, {0, 9, 361.0, 24.0}, {1, 0, 38.0, 24.0 + G::dy()},
        {1, 9, 380.0, 24.0 + G::dy()}, {13, 4, 190.0, 451.817}, {14, 0, 19.0, 484.726},
        {17, 5, 228.0, 583.452},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "cell " << k.r << "," << k.c);
        EXPECT_DOUBLE_EQ(G::px(k.r, k.c), k.x);
        EXPECT_NEAR(G::py(k.r, k.c), k.y, 0.001);
        EXPECT_EQ(G::point(k.r, k.c), (FieldPoint{G::px(k.r, k.c), G::py(k.r, k.c)}));
    }
    EXPECT_NEAR(G::dy(), 32.909, 0.001);
    for (int c = 0; c < G::COLS; ++c) EXPECT_EQ(G::py(0, c), 24.0);
    EXPECT_EQ(G::ORIGIN, (FieldPoint{G::W / 2, G::H - 135}));
}

TEST(Geometry, HexagonalNeighbourhood) {
    struct Case { GridCell a, b; bool near; };
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, true},  {{0, 0, 0}, {1, 1, 0}, false},
        {{1, 0, 0}, {0, 1, 0}, true},  {{0, 0, 0}, {0, 2, 0}, false},
        {{0, 4, 0}, {0, 5, 0}, true},  {{2, 4, 0}, {1, 3, 0}, true},
        {{2, 4, 0}, {1, 5, 0}, false}, {{3, 4, 0}, {2, 5, 0}, true},
        {{3, 4, 0}, {4, 3, 0}, false}, {{3, 4, 0}, {3, 4, 5}, true},  // itself; callers skip it
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.a.r << "," << k.a.c << " ~ " << k.b.r << "," << k.b.c);
        EXPECT_EQ(G::neighbors(k.a, k.b), k.near);
        EXPECT_EQ(G::neighbors(k.b, k.a), k.near);
    }
}

TEST(Geometry, LevelDefaults) {
    struct Case { int level, rows, colors; };
    const Case cases[] = {
        {1, 5, 4}, {2, 5, 4}, {3, 6, 5}, {7, 8, 7}, {11, 10, 7}, {60, 10, 7},
        // Levels below 1 count as level 1; huge levels stay at the caps.
        {0, 5, 4}, {-7, 5, 4}, {INT32_MIN, 5, 4}, {INT32_MAX, 10, 7},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(G::level_rows(k.level), k.rows) << "level " << k.level;
        EXPECT_EQ(G::level_colors(k.level), k.colors) << "level " << k.level;
    }
}

TEST(Geometry, PastTheLine) {
    EXPECT_FALSE(G::past_line({}));
    EXPECT_FALSE(G::past_line({{0, 0, 1}, {13, 9, 2}}));
    EXPECT_TRUE(G::past_line({{0, 0, 1}, {13, 9, 2}, {14, 0, 3}}));
    EXPECT_TRUE(G::past_line({{17, 4, 0}}));
}

TEST(BoardText, PacksRowMajorAndCutsTrailingDots) {
    EXPECT_EQ(VantuBoard::pack({}), "");
    EXPECT_EQ(VantuBoard::pack({{0, 0, 3}, {1, 2, 5}}), "3...........5");
    // Later cells at one position overwrite earlier ones; board order does not matter otherwise.
    EXPECT_EQ(VantuBoard::pack({{1, 2, 5}, {0, 0, 3}, {1, 2, 6}}), "3...........6");
    EXPECT_EQ(VantuBoard::pack({{17, 9, 4}}), std::string(179, '.') + "4");
}

TEST(BoardText, LeavesOutWhatTheFormCannotHold) {
    // Rows past 17, columns off the field and colours that are not one digit would land on
    // another cell's position or break the one-character rule, so they are left out.
    const GridBoard odd{{18, 0, 1}, {-1, 3, 1}, {0, 10, 1}, {0, -1, 1}, {0, 1, -1}, {0, 2, 10}};
    EXPECT_EQ(VantuBoard::pack(odd), "");
    EXPECT_EQ(VantuBoard::pack({{0, 3, 9}, {2, 0, 12}}), "...9");
}

TEST(BoardText, Unpacks) {
    EXPECT_TRUE(VantuBoard::unpack("").empty());
    EXPECT_EQ(VantuBoard::unpack("3...........5"), (GridBoard{{0, 0, 3}, {1, 2, 5}}));
    // A character that is not a digit reads as colour 0.
    EXPECT_EQ(VantuBoard::unpack(".x"), (GridBoard{{0, 1, 0}}));
    // Text past 180 characters yields rows beyond 17.
    const GridBoard deep = VantuBoard::unpack(std::string(185, '.') + "7");
    EXPECT_EQ(deep, (GridBoard{{18, 5, 7}}));
}

TEST(BoardText, RoundTripKeepsSlotRowsInRowMajorOrder) {
    const GridBoard board{{5, 5, 2}, {0, 9, 6}, {17, 0, 1}, {0, 0, 4}, {19, 0, 3}};
    const GridBoard expected{{0, 0, 4}, {0, 9, 6}, {5, 5, 2}, {17, 0, 1}};
    EXPECT_EQ(VantuBoard::unpack(VantuBoard::pack(board)), expected);
}

TEST(BoardText, SurvivesHostileText) {
    // 10,000 characters of everything, invalid UTF-8 included: every byte is one position.
    std::string text;
    for (int i = 0; i < 10000; ++i) text += static_cast<char>(i % 256);
    const GridBoard board = VantuBoard::unpack(text);
    EXPECT_EQ(board.size(), text.size() - std::count(text.begin(), text.end(), '.'));
    EXPECT_EQ(board.back(), (GridCell{999, 9, 0}));
    EXPECT_EQ(VantuBoard::unpack("\xff\xfe\xc3"), (GridBoard{{0, 0, 0}, {0, 1, 0}, {0, 2, 0}}));
}

TEST(BoardJson, ReadsCellListsInOrder) {
    const auto list = nlohmann::json::parse(
        R"([{"r": 2, "c": 3, "color": 4, "kind": "ice"}, {"color": 1, "c": 0, "r": 0},
            {"r": 1.9, "c": 5.2, "color": 6.99}])");
    EXPECT_EQ(VantuBoard::from_json(list), (GridBoard{{2, 3, 4}, {0, 0, 1}, {1, 5, 6}}));
}

TEST(BoardJson, SkipsWhatIsNotACell) {
    const auto list = nlohmann::json::parse(
        R"([7, "x", null, {"r": 1, "c": 1}, {"r": "1", "c": 1, "color": 1},
            {"r": 1e12, "c": 1, "color": 1}, {"r": -2.5, "c": 0, "color": 3}, [1, 2, 3]])");
    EXPECT_EQ(VantuBoard::from_json(list), (GridBoard{{-2, 0, 3}}));
    EXPECT_TRUE(VantuBoard::from_json(nlohmann::json::object()).empty());
    EXPECT_TRUE(VantuBoard::from_json(nlohmann::json("board")).empty());
    EXPECT_TRUE(VantuBoard::from_json(nlohmann::json()).empty());
}
