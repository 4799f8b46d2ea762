// The companions: the table, the carrying path and poses, the pose meshes cut from the real
// painted atlases (and from small fixture descriptions where the fallbacks need showing), and
// real frames drawn headless where every companion must show itself and look like no other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "engine/image.h"
#include "engine/render_helpers.h"
#include "game/companion.h"
#include "game/companion_roster.h"

namespace {

using engine::Color;
using engine::Image;
using engine::Rect;
using engine::Vec2;

const std::string DATA = std::string(VANTU_DATA_DIR) + "/";
constexpr Vec2 POD{114, 600}, ORIGIN{200, 576};

void expect_near(Vec2 got, Vec2 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-3) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3) << what;
}

float distance(Color a, Color b) { return 255 * std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)}); }

TEST(CompanionRoster, TableLookupsAndTheFallback) {
    EXPECT_EQ(CompanionRoster::COMPANIONS.size(), 6u);
    EXPECT_EQ(CompanionRoster::DEFAULT, "peach");
    EXPECT_EQ(CompanionRoster::SAVE_KEY, "qv-companion");
    struct Case {
        const char* id;
        const char* want_id;
        const char* species;
        bool valid;
    } cases[] = {
        {"peach", "peach", "Dragon", true}, {"mint", "mint", "Rabbit", true},    {"berry", "berry", "Fox", true},
        {"citrus", "citrus", "Axolotl", true}, {"cloud", "cloud", "Bear", true}, {"cocoa", "cocoa", "Kitten", true},
        {"Peach", "peach", "Dragon", false},  {"", "peach", "Dragon", false},   {"dragon", "peach", "Dragon", false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(CompanionRoster::is_valid(k.id), k.valid) << k.id;
        EXPECT_EQ(CompanionRoster::by_id(k.id).id, k.want_id) << k.id;
        EXPECT_EQ(CompanionRoster::by_id(k.id).species, k.species) << k.id;
    }
    EXPECT_EQ(CompanionRoster::by_id("cocoa").name, "Cocoa");
}

// The carried bubble waits at the pod while it is picked up, then passes the transfer point,
// the lift point and ends in the launcher, each at its moment of the reload.
TEST(CompanionMotion, LoadingPathPassesItsWaypointsOnTime) {
    struct Case {
        double progress;
        Vec2 want;
        const char* pose;
    } cases[] = {
        {-0.5, POD, "pickup"},
        {0.0, POD, "pickup"},
        {0.28, POD, "push"},
        {0.53, Companion::TRANSFER, "lift"},
        {0.78, Companion::LIFT, "ready"},
        {1.0, ORIGIN, "ready"},
        {1.5, ORIGIN, "ready"},
    };
    for (const Case& k : cases) {
        expect_near(Companion::loading_point(k.progress, POD, ORIGIN), k.want, "waypoint");
        EXPECT_EQ(Companion::loading_pose(k.progress), k.pose) << k.progress;
    }
    EXPECT_EQ(Companion::loading_pose(0.27), "pickup");
    EXPECT_EQ(Companion::loading_pose(0.52), "push");
    EXPECT_EQ(Companion::loading_pose(0.77), "lift");
    // Halfway between two waypoints the path is bowed upward, never straight.
    const Vec2 mid = Companion::loading_point(0.28 + 0.125, POD, ORIGIN);
    EXPECT_NEAR(mid.x, (POD.x + Companion::TRANSFER.x) / 2, 1e-3);
    EXPECT_NEAR(mid.y, (POD.y + Companion::TRANSFER.y) / 2 - 2, 1e-3);
}

TEST(CompanionMotion, ArcLeanAndPoses) {
    expect_near(Companion::arc({0, 100}, {40, 60}, 0.5, 10), {20, 70}, "arc middle");
    expect_near(Companion::arc({0, 100}, {40, 60}, 0, 10), {0, 100}, "arc start");
    expect_near(Companion::arc({0, 100}, {40, 60}, 1, 10), {40, 60}, "arc end");
    const double up = -std::numbers::pi / 2;
    EXPECT_DOUBLE_EQ(Companion::lean(up), 0);
    EXPECT_DOUBLE_EQ(Companion::lean(up + 1.43), 2);
    EXPECT_DOUBLE_EQ(Companion::lean(up - 1.6), -2);
    EXPECT_NEAR(Companion::lean(up + 0.715), 1, 1e-9);
    EXPECT_DOUBLE_EQ(Companion::smooth(0.5), 0.5);
    EXPECT_DOUBLE_EQ(Companion::smooth(-3), 0);
    EXPECT_DOUBLE_EQ(Companion::smooth(7), 1);

    struct Rest {
        const char* event;
        const char* pose;
    } rests[] = {{"match", "happy"}, {"combo", "happy"}, {"fever", "happy"},  {"win", "happy"},  {"miss", "worried"},
                 {"nervous", "worried"}, {"lose", "worried"}, {"idle", "ready"}, {"bogus", "ready"}};
    for (const Rest& r : rests) EXPECT_EQ(Companion::resting_pose(r.event), r.pose) << r.event;
    // The shot's kick shows as a push for 80 ms, then the loading pose takes over.
    EXPECT_EQ(Companion::carry_pose(30, 0.9, true), "push");
    EXPECT_EQ(Companion::carry_pose(80, 0.9, true), "ready");
    EXPECT_EQ(Companion::carry_pose(30, 0.1, false), "pickup");
}

// Every pose of every painted companion is cut to its outline, inside its own atlas cell.
TEST(CompanionArt, EveryPaintedPoseIsCutToItsOutline) {
    Companion::set_data_root(DATA);
    for (const CompanionInfo& info : CompanionRoster::COMPANIONS) {
        ASSERT_TRUE(Companion::ready_to_draw(info.id)) << info.id;
        EXPECT_NEAR(Companion::pixel_scale(info.id), 0.25, 0.1) << info.id;
        for (const char* pose : {"ready", "happy", "worried", "pickup", "push", "lift"}) {
            const Companion::PoseMesh* m = Companion::mesh(info.id, pose);
            ASSERT_NE(m, nullptr);
            EXPECT_TRUE(m->clipped) << info.id << " " << pose;
            EXPECT_GE(m->indices.size(), 3 * (m->points.size() - 2)) << info.id << " " << pose;
            for (size_t i = 0; i < m->points.size(); ++i) {
                const Vec2 q = m->points[i] + m->pivot;  // back into the cell
                EXPECT_TRUE(q.x >= -0.01f && q.y >= -0.01f && q.x <= m->size.x + 0.01f && q.y <= m->size.y + 0.01f);
                EXPECT_TRUE(m->uvs[i].x >= 0 && m->uvs[i].x <= 1 && m->uvs[i].y >= 0 && m->uvs[i].y <= 1);
            }
        }
    }
}

// A description written by hand: one pose without an outline, and a missing companion.
class CompanionFixture : public ::testing::Test {
protected:
    std::filesystem::path root = engine::test::temp_path("companion_fixture");

    void SetUp() override {
        std::filesystem::create_directories(root / "art/companions");
        std::ofstream(root / "art/companions/mint.json")
            << R"({"size": [64, 32], "width": 256,
                  "poses": {"ready": {"rect": [32, 0, 32, 32], "pivot": [16, 30],
                                      "clip": [[0, 0], [1, 1], [2, 2]]}}})";
        Image atlas(64, 32, engine::WHITE);
        engine::write_png(atlas, (root / "art/companions/mint.png").string());
        Companion::set_data_root(root.string() + "/");
    }
    void TearDown() override { Companion::set_data_root(DATA); }
};

TEST_F(CompanionFixture, MissingPosesAndBadOutlinesFallBack) {
    EXPECT_TRUE(Companion::ready_to_draw("mint"));
    EXPECT_DOUBLE_EQ(Companion::pixel_scale("mint"), 0.5);
    // The outline is degenerate (three points on a line): the whole cell is used instead.
    const Companion::PoseMesh* lift = Companion::mesh("mint", "lift");
    ASSERT_NE(lift, nullptr);
    EXPECT_FALSE(lift->clipped);
    ASSERT_EQ(lift->points.size(), 4u);
    EXPECT_EQ(lift->indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    expect_near(lift->points[0], {-16, -30}, "top-left relative to the foot");
    expect_near(lift->uvs[0], {0.5f, 0}, "uv of the cell's corner");
    expect_near(lift->uvs[2], {1, 1}, "uv of the far corner");
    // Cached under the requested name: the same mesh comes back.
    EXPECT_EQ(Companion::mesh("mint", "lift"), lift);
    // Nothing painted for peach under this root: nothing to draw, and the default scale.
    EXPECT_FALSE(Companion::ready_to_draw("peach"));
    EXPECT_EQ(Companion::mesh("peach", "ready"), nullptr);
    EXPECT_DOUBLE_EQ(Companion::pixel_scale("peach"), 0.14);
    // An unknown id is drawn as the first companion, which is missing here too.
    EXPECT_FALSE(Companion::ready_to_draw("nobody"));
}

// All six at their normal size in one frame over a plain backdrop, and one fitted twice, the
// second time mirrored.
TEST(CompanionRender, EachCompanionShowsAndLooksLikeNoOther) {
    Companion::set_data_root(DATA);
    const Color back = engine::hex("#3a7a5a");
    constexpr float CELL = 80;
    const Image img = engine::test::render_frame(6 * CELL, 200, [&](engine::Canvas& c) {
        c.fill_rect({0, 0, 6 * CELL, 200}, back);
        for (size_t i = 0; i < 6; ++i) {
            Companion::draw(c, CompanionRoster::COMPANIONS[i].id, "ready", {CELL * i + CELL / 2, 90});
        }
        Companion::draw_fit(c, "berry", "happy", {0, 100, 100, 100});
        Companion::draw_fit(c, "berry", "happy", {200, 100, 100, 100}, true);
    });
    ASSERT_FALSE(img.empty());
    engine::write_png(img, engine::test::temp_path("companions.png"));
    // Inside each figure: the body a little above the foot, where every figure has fur.
    std::vector<Color> body;
    for (size_t i = 0; i < 6; ++i) {
        int changed = 0;
        Color sum{0, 0, 0, 0};
        for (int dy = 14; dy <= 30; dy += 4) {
            for (int dx = -6; dx <= 6; dx += 6) {
                const Color got = img.get(int(CELL * i + CELL / 2 + dx), 90 - dy);
                changed += distance(got, back) > 40;
                sum = {sum.r + got.r, sum.g + got.g, sum.b + got.b, 1};
            }
        }
        EXPECT_GE(changed, 12) << CompanionRoster::COMPANIONS[i].id << " is not drawn where it stands";
        body.push_back(sum);
    }
    for (size_t i = 0; i < 6; ++i) {
        for (size_t j = i + 1; j < 6; ++j) {
            EXPECT_GT(distance(body[i], body[j]) / 15, 12) << CompanionRoster::COMPANIONS[i].id << " looks like "
                                                            << CompanionRoster::COMPANIONS[j].id;
        }
    }
    // Outside the figures, the backdrop is untouched: the outline cut keeps the cell's corners away.
    EXPECT_LT(distance(img.get(int(CELL / 2), 4), back), 3);
    // The mirrored fit is the same figure reflected about its box's centre line.
    int same = 0, probes = 0;
    for (int y = 110; y < 200; y += 6) {
        for (int x = 4; x < 100; x += 6) {
            const Color a = img.get(x, y), b = img.get(200 + 99 - x, y);
            if (distance(a, back) < 20 && distance(b, back) < 20) continue;
            ++probes;
            same += distance(a, b) < 40;
        }
    }
    EXPECT_GT(probes, 20);
    EXPECT_GE(same, probes * 8 / 10);
}

TEST(CompanionRender, AFigureFitFillsItsBoxWithTheFigureItself) {
    // Home and the map fit the figure, not its atlas cell with the margins around it: each
    // companion, plain and mirrored, spans its box's width or height and stays inside it.
    Companion::set_data_root(DATA);
    const Color back = engine::hex("#3a7a5a");
    constexpr float CELL = 100;
    const Rect box_at0{5, 10, 90, 110};
    for (const bool flip : {false, true}) {
        const Image img = engine::test::render_frame(6 * CELL, 130, [&](engine::Canvas& c) {
            c.fill_rect({0, 0, 6 * CELL, 130}, back);
            for (size_t i = 0; i < 6; ++i) {
                const Rect box{box_at0.x + CELL * i, box_at0.y, box_at0.w, box_at0.h};
                Companion::draw_figure_fit(c, CompanionRoster::COMPANIONS[i].id, "ready", box, flip);
            }
        });
        ASSERT_FALSE(img.empty());
        for (size_t i = 0; i < 6; ++i) {
            const char* id = CompanionRoster::COMPANIONS[i].id.data();
            int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
            for (int y = 0; y < 130; ++y) {
                for (int x = int(CELL * i); x < int(CELL * (i + 1)); ++x) {
                    if (distance(img.get(x, y), back) < 30) continue;
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
            }
            ASSERT_GE(x1, 0) << id << " is not drawn";
            const float left = box_at0.x + CELL * i;
            EXPECT_GE(x0, left - 1) << id;
            EXPECT_LE(x1, left + box_at0.w + 1) << id;
            EXPECT_GE(y0, box_at0.y - 1) << id;
            EXPECT_LE(y1, box_at0.bottom() + 1) << id << ": it stands below its box";
            const bool spans_width = x1 - x0 + 1 >= box_at0.w - 6, spans_height = y1 - y0 + 1 >= box_at0.h - 6;
            EXPECT_TRUE(spans_width || spans_height)
                << id << (flip ? " mirrored" : "") << " fills " << x1 - x0 + 1 << " x " << y1 - y0 + 1 << " of its box";
        }
    }
}

}  // namespace
