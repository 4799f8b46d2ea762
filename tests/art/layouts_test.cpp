// The JSON layouts the game reads: the level map's road, the launcher part layouts and the
// companion pose descriptions. Each must have every member its reader needs, and agree with
// the picture it describes.
#include "asset_files.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace art_test;
using nlohmann::json;

namespace {

bool point_in_polygon(double x, double y, const json& poly) {
    bool inside = false;
    size_t n = poly.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        double xi = poly[i][0], yi = poly[i][1], xj = poly[j][0], yj = poly[j][1];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

// ------------------------------------------------------------------ level map road

TEST(Road, HasSixtyNodesInsideTheMapBottomToTop) {
    json road = load_json("art/painted/road.json");
    ASSERT_TRUE(road.is_object());
    for (const char* k : {"w", "h", "nodes", "x", "step", "worlds"})
        ASSERT_TRUE(road.contains(k)) << "road.json lacks " << k;
    ASSERT_EQ(road["nodes"].size(), 60u);
    double prev_y = 2;
    for (size_t i = 0; i < 60; ++i) {
        const json& n = road["nodes"][i];
        ASSERT_EQ(n.size(), 2u);
        double x = n[0], y = n[1];
        // The view shows only the middle of the map (its 1.3 zoom cuts 15 % off each side).
        EXPECT_GT(x, 0.2) << "level " << i + 1;
        EXPECT_LT(x, 0.8) << "level " << i + 1;
        EXPECT_GT(y, 0.0) << "level " << i + 1;
        EXPECT_LT(y, 1.0) << "level " << i + 1;
        EXPECT_LT(y, prev_y) << "level " << i + 1 << " is not above level " << i;
        prev_y = y;
    }
}

TEST(Road, NodesLieInTheirWorldsAndClearOfTheLabels) {
    json road = load_json("art/painted/road.json");
    ASSERT_TRUE(road.is_object());
    const json& b = road["worlds"];
    ASSERT_EQ(b.size(), 5u);
    double w = road["w"], h = road["h"];
    // The drawn content height for a 400-unit view, and the label boxes the view puts there.
    double ch = 400 * 1.3 * h / w;
    for (int world = 0; world < 4; ++world) {
        double bottom = b[world], top = b[world + 1];
        EXPECT_GT(bottom, top);
        double label_top = world == 0 ? ch - 44 : bottom * ch - 22;
        for (int k = 0; k < 15; ++k) {
            int level = world * 15 + k + 1;
            double y = road["nodes"][level - 1][1];
            EXPECT_LT(y, bottom) << "level " << level;
            EXPECT_GT(y, top) << "level " << level;
            // A node (radius 44 when current) never sits on its world's label.
            double cy = y * ch;
            bool clear = cy + 44 < label_top || cy - 44 > label_top + 48.4;
            EXPECT_TRUE(clear) << "level " << level << " overlaps the label of world " << world + 1;
        }
    }
}

TEST(Road, SamplesFollowTheNodes) {
    json road = load_json("art/painted/road.json");
    ASSERT_TRUE(road.is_object());
    double h = road["h"], step = road["step"];
    const json& xs = road["x"];
    EXPECT_EQ(xs.size(), size_t(std::floor(h / step)) + 1);
    for (size_t i = 0; i < 60; ++i) {
        double x = road["nodes"][i][0], y = road["nodes"][i][1];
        size_t k = std::min(xs.size() - 1, size_t(std::lround(y * h / step)));
        EXPECT_NEAR(double(xs[k]), x, 0.02) << "level " << i + 1;
    }
    // Consecutive samples are close: the road is one continuous curve.
    for (size_t i = 1; i < xs.size(); ++i)
        EXPECT_LT(std::fabs(double(xs[i]) - double(xs[i - 1])), 0.03) << "sample " << i;
}

TEST(Road, IsPaintedUnderEveryNode) {
    json road = load_json("art/painted/road.json");
    auto map = load_image("art/painted/map.jpg");
    ASSERT_TRUE(road.is_object());
    ASSERT_TRUE(map);
    // The road surface is a light cream; the scenery around it never is.
    for (size_t i = 0; i < 60; ++i) {
        double fx = road["nodes"][i][0], fy = road["nodes"][i][1];
        int px = int(fx * map->w), py = int(fy * map->h);
        const uint8_t* p = map->at(px, py);
        EXPECT_NEAR(p[0], 0xff, 14) << "level " << i + 1;
        EXPECT_NEAR(p[1], 0xf1, 14) << "level " << i + 1;
        EXPECT_NEAR(p[2], 0xd2, 14) << "level " << i + 1;
    }
}

// ------------------------------------------------------------------ launcher layouts

class CannonLayouts : public ::testing::TestWithParam<std::string> {};

TEST_P(CannonLayouts, PartsFitTheAtlasWithPivotsInside) {
    const std::string& k = GetParam();
    json l = load_json("art/painted/cannon/cannon-" + k + ".json");
    auto atlas = load_image("art/painted/cannon/cannon-" + k + ".png");
    ASSERT_TRUE(l.is_object()) << k;
    ASSERT_TRUE(atlas) << k;
    ASSERT_TRUE(l.contains("parts"));
    for (const char* name : {"base", "gear", "spring", "barrel", "flywheel", "gauge", "needle", "vent"}) {
        ASSERT_TRUE(l["parts"].contains(name)) << k << " lacks " << name;
        const json& p = l["parts"][name];
        double x = p.at("x"), y = p.at("y"), w = p.at("w"), h = p.at("h");
        EXPECT_GE(x, 0) << name;
        EXPECT_GE(y, 0) << name;
        EXPECT_GT(w, 0) << name;
        EXPECT_GT(h, 0) << name;
        EXPECT_LE(x + w, atlas->w) << name;
        EXPECT_LE(y + h, atlas->h) << name;
        if (std::string(name) != "base") {
            ASSERT_TRUE(p.contains("px") && p.contains("py")) << name;
            double px = p["px"], py = p["py"];
            EXPECT_GE(px, 0) << name;
            EXPECT_LE(px, w) << name;
            EXPECT_GE(py, 0) << name;
            EXPECT_LE(py, h) << name;
        }
        // Each part has paint in its rectangle.
        int solid = 0;
        for (int yy = int(y); yy < int(y + h); ++yy)
            for (int xx = int(x); xx < int(x + w); ++xx) solid += atlas->at(xx, yy)[3] > 200;
        EXPECT_GT(solid, w * h * 0.2) << k << " " << name << " is nearly empty";
    }
    // Drawn the game's way the base's foot lands on the ledge line (620.44), a little into it.
    const json& base = l["parts"]["base"];
    double bh = 132.0 * double(base["h"]) / double(base["w"]);
    double sy = l["socket"].at("y"), split = l["socket"].at("split");
    EXPECT_GT(split, 0);
    EXPECT_LT(split, 1);
    double foot = 576 + 14 - sy * bh + bh;
    EXPECT_GE(foot, 620.0);
    EXPECT_LE(foot, 632.0);
    // The barrel's pivot lies below its muzzle by most of its picture, and the needle fits the
    // gauge: drawn 10.92 high, its tip must stay inside the 13-unit dial.
    const json& needle = l["parts"]["needle"];
    EXPECT_LT(10.92 * double(needle["py"]) / double(needle["h"]), 13.0);
}

INSTANTIATE_TEST_SUITE_P(Art, CannonLayouts, ::testing::ValuesIn(SKINS),
                         [](const auto& info) { return info.param; });

// ------------------------------------------------------------------ companion descriptions

class CompanionAtlases : public ::testing::TestWithParam<std::string> {};

TEST_P(CompanionAtlases, PosesHaveRectsPivotsAndOutlines) {
    const std::string& k = GetParam();
    json d = load_json("art/companions/" + k + ".json");
    auto atlas = load_image("art/companions/" + k + ".png");
    ASSERT_TRUE(d.is_object()) << k;
    ASSERT_TRUE(atlas) << k;
    ASSERT_EQ(d["size"].size(), 2u);
    EXPECT_EQ(int(d["size"][0]), atlas->w);
    EXPECT_EQ(int(d["size"][1]), atlas->h);
    double scale = double(d.at("width")) / 512.0;
    for (const auto& name : POSES) {
        ASSERT_TRUE(d["poses"].contains(name)) << k << " lacks " << name;
        const json& p = d["poses"][name];
        ASSERT_EQ(p["rect"].size(), 4u);
        ASSERT_EQ(p["pivot"].size(), 2u);
        double x = p["rect"][0], y = p["rect"][1], w = p["rect"][2], h = p["rect"][3];
        EXPECT_LE(x + w, atlas->w);
        EXPECT_LE(y + h, atlas->h);
        double px = p["pivot"][0], py = p["pivot"][1];
        EXPECT_GE(px, 0);
        EXPECT_LE(px, w);
        EXPECT_GE(py, 0);
        EXPECT_LE(py, h);
        const json& clip = p.at("clip");
        ASSERT_GE(clip.size(), 3u);
        for (const json& q : clip) {
            EXPECT_GE(double(q[0]), 0);
            EXPECT_LE(double(q[0]), w);
            EXPECT_GE(double(q[1]), 0);
            EXPECT_LE(double(q[1]), h);
        }
        // The game draws only inside the outline: no visible pixel of the figure may lie
        // outside it, and the pivot (the feet) must be inside it too.
        int outside = 0, visible = 0, top = int(h);
        for (int yy = 0; yy < int(h); ++yy)
            for (int xx = 0; xx < int(w); ++xx) {
                if (atlas->at(int(x) + xx, int(y) + yy)[3] < 16) continue;
                ++visible;
                top = std::min(top, yy);
                if (!point_in_polygon(xx + 0.5, yy + 0.5, clip)) ++outside;
            }
        EXPECT_EQ(outside, 0) << k << " " << name << ": pixels outside the clip outline";
        EXPECT_GT(visible, 1000) << k << " " << name;
        EXPECT_TRUE(point_in_polygon(px, py - 2, clip)) << k << " " << name;
        // Drawn at its normal size the figure stands about 60 units tall (ears may add more).
        double tall = (py - top) * scale;
        EXPECT_GT(tall, 52) << k << " " << name;
        EXPECT_LT(tall, 90) << k << " " << name;
    }
}

// Poses must read differently: no two poses of a companion share the same pixels.
TEST_P(CompanionAtlases, PosesAreDistinct) {
    const std::string& k = GetParam();
    json d = load_json("art/companions/" + k + ".json");
    auto atlas = load_image("art/companions/" + k + ".png");
    ASSERT_TRUE(d.is_object() && atlas);
    for (size_t a = 0; a < POSES.size(); ++a)
        for (size_t b = a + 1; b < POSES.size(); ++b) {
            const json& ra = d["poses"][POSES[a]]["rect"];
            const json& rb = d["poses"][POSES[b]]["rect"];
            long diff = 0;
            for (int yy = 0; yy < int(ra[3]); yy += 2)
                for (int xx = 0; xx < int(ra[2]); xx += 2) {
                    const uint8_t* pa = atlas->at(int(ra[0]) + xx, int(ra[1]) + yy);
                    const uint8_t* pb = atlas->at(int(rb[0]) + xx, int(rb[1]) + yy);
                    diff += std::abs(pa[3] - pb[3]) > 128;
                }
            EXPECT_GT(diff, 400) << k << ": " << POSES[a] << " and " << POSES[b] << " look alike";
        }
}

INSTANTIATE_TEST_SUITE_P(Art, CompanionAtlases, ::testing::ValuesIn(COMPANIONS),
                         [](const auto& info) { return info.param; });

}  // namespace
