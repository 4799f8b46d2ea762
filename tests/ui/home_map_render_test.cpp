// The home screen and the level map drawn for real, headless on the software renderer, with the
// data root's pictures. Each test writes its frame under screens/ in the data root so it can be
// looked at, then checks pixels at chosen places, with a tolerance for rasteriser rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "engine/image.h"
#include "engine/render_helpers.h"
#include "ui/home_view.h"
#include "ui/map_view.h"

namespace {

using engine::Canvas;
using engine::Color;
using engine::hex;
using engine::Image;
using engine::Rect;
using engine::Vec2;
using engine::test::near_colour;
using engine::test::render_frame;

const std::string DATA = std::string(VANTU_DATA_DIR) + "/";

Image render(int w, int h, const std::function<void(Canvas&)>& draw, const std::string& png) {
    Image img = render_frame(w, h, [&](Canvas& c) {
        draw(c);
        UiKit::release_textures();
    });
    if (!img.empty()) {
        std::filesystem::create_directories(DATA + "screens");
        engine::write_png(img, DATA + "screens/" + png);
    }
    return img;
}

// Largest channel difference on the 0..255 scale, alpha left out.
float distance(Color a, Color b) {
    return 255 * std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
}

Color mix(const char* a, const char* b, float f) {
    const Color p = hex(a), q = hex(b);
    return {p.r + (q.r - p.r) * f, p.g + (q.g - p.g) * f, p.b + (q.b - p.b) * f, 1};
}

Vec2 mid(const Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

TEST(HomeRender, ButtonsPillsAndBadgeOnAPhoneFrame) {
    HomeView home(DATA);
    home.coins = 1250;
    home.level = 7;
    const Image img = render(390, 844, [&](Canvas& c) { home.draw(c, {0, 0, 390, 844}, 0); }, "home.png");
    ASSERT_FALSE(img.empty());
    const Rect play = home.button_rect("play"), race = home.button_rect("race"), gear = home.button_rect("settings"),
               chest = home.button_rect("chest");
    struct Probe {
        const char* what;
        Vec2 at;
        Color want;
        int tol;
    } probes[] = {
        // The Play face halfway down its gradient, left of the label.
        {"play face", {play.x + 24, play.y + play.h / 2}, mix("#68e548", "#17a924", 0.5f), 18},
        {"race face", {race.x + 12, race.y + race.h / 2}, mix("#70afff", "#1d4faf", 0.5f), 18},
        {"play border", {play.x + 1.5f, play.y + play.h / 2}, hex("#0d325e"), 20},
        {"gear face", {gear.x + 8, gear.y + 8}, hex("#215ccc"), 10},
        {"gear rim", {gear.x + gear.w / 2, gear.y + 1.5f}, hex("#ffcc3b"), 20},
        {"lives pill", {195 + 28, 0.02f * 844 + 5.5f + 18}, hex("#17356b"), 10},
        {"chest badge", {mid(chest).x + 21 - 7, mid(chest).y - 19}, hex("#FF3B5C"), 16},
        {"badge ring", {mid(chest).x + 21 + 11.5f, mid(chest).y - 19}, hex("#ffffff"), 30},
    };
    for (const Probe& k : probes) {
        EXPECT_TRUE(near_colour(img, static_cast<int>(k.at.x), static_cast<int>(k.at.y), k.want, k.tol)) << k.what;
    }
    // "Play" is white in the middle of the button's upper half.
    int white = 0;
    for (int x = static_cast<int>(play.x); x < static_cast<int>(play.right()); ++x) {
        white += distance(img.get(x, static_cast<int>(play.y + 38)), engine::WHITE) < 20;
    }
    EXPECT_GT(white, 20);
}

TEST(HomeRender, AnOpenedChestHasNoBadge) {
    HomeView home(DATA);
    home.coins = 1200000;
    home.level = 60;
    home.chest_ready = false;
    const Image img = render(470, 940, [&](Canvas& c) { home.draw(c, {0, 0, 470, 940}, 0.75 * 2400); }, "home-desktop.png");
    ASSERT_FALSE(img.empty());
    const Vec2 badge{mid(home.button_rect("chest")).x + 21 - 7, mid(home.button_rect("chest")).y - 19};
    EXPECT_GT(distance(img.get(static_cast<int>(badge.x), static_cast<int>(badge.y)), hex("#FF3B5C")), 60);
    // The widened coin pill: navy between the text and its right end.
    const float w = HomeView::coin_pill_width(1200000);
    EXPECT_TRUE(near_colour(img, static_cast<int>(0.04f * 470 + w - 8), static_cast<int>(0.02f * 940 + 5.5f + 18),
                            hex("#17356b"), 10));
}

TEST(HomeRender, WithoutPicturesTheBlueGroundShows) {
    HomeView home("/nonexistent/");
    home.paint_companion = nullptr;
    const Image img = render(390, 844, [&](Canvas& c) { home.draw(c, {0, 0, 390, 844}, 0); }, "home-bare.png");
    ASSERT_FALSE(img.empty());
    EXPECT_TRUE(near_colour(img, 20, 300, hex("#2f7fe0"), 14));
    EXPECT_TRUE(near_colour(img, 195, 450, hex("#2f7fe0"), 14));  // where the logo and companion would be
}

// A map without road file or picture: nodes on the middle line over the plain blue.
TEST(MapRender, NodeStatesOnTheBareMap) {
    MapView map("/nonexistent/");
    map.level = 3;
    map.unlocked = 3;
    map.stars = {{"1", 1}};
    map.place({0, 0, 390, 844});
    map.open();
    const Image img = render(390, 844, [&](Canvas& c) { map.draw(c, {0, 0, 390, 844}, 0); }, "map-bare.png");
    ASSERT_FALSE(img.empty());
    const Vec2 one = map.node_centre(1), three = map.node_centre(3), four = map.node_centre(4);
    const Rect home = map.home_rect();
    struct Probe {
        const char* what;
        Vec2 at;
        Color want;
        int tol;
    } probes[] = {
        {"ground", {30, 600}, hex("#306fd0"), 6},
        {"home button", {home.x + 8, home.y + 8}, hex("#215ccc"), 10},
        // Body gradients: centre (0.35, 0.3), reach 0.955, probed left of the number or lock.
        {"current body", {three.x - 25, three.y}, mix("#8AF06A", "#46CB3C", 0.55f), 22},
        {"locked body", {four.x - 13, four.y}, mix("#C9D6F2", "#8EA2CF", 0.68f), 22},
        {"open body", {one.x - 20, one.y}, mix("#FFF1A6", "#FFC83D", 0.78f), 22},
        {"current rim", {three.x - 42, three.y}, hex("#0B1D4D"), 20},
        {"lock", {four.x, four.y + 4}, hex("#ffffff"), 40},
    };
    for (const Probe& k : probes) {
        EXPECT_TRUE(near_colour(img, static_cast<int>(k.at.x), static_cast<int>(k.at.y), k.want, k.tol)) << k.what;
    }
    // One star earned: the first star is gold, the third grey.
    const Color first = img.get(static_cast<int>(one.x - 31 + 10), static_cast<int>(one.y + 21 + 11));
    const Color third = img.get(static_cast<int>(one.x + 11 + 10), static_cast<int>(one.y + 21 + 11));
    EXPECT_GT(first.r - first.b, 0.4f) << "first star is not gold";
    EXPECT_LT(std::fabs(third.r - third.b), 0.1f) << "third star is not grey";
}

TEST(MapRender, TheBossGlowsGold) {
    MapView map("/nonexistent/");
    map.level = 15;
    map.unlocked = 15;
    map.place({0, 0, 390, 844});
    map.open();
    const Image img = render(390, 844, [&](Canvas& c) { map.draw(c, {0, 0, 390, 844}, 0); }, "map-bare-boss.png");
    ASSERT_FALSE(img.empty());
    // Level 14 is an ordinary open node; the current level 15 has a solid gold ring just outside its rim.
    const Vec2 boss = map.node_centre(15);
    EXPECT_TRUE(near_colour(img, static_cast<int>(boss.x - 46), static_cast<int>(boss.y - 8), UiKit::GOLD, 20));
    const Vec2 plain = map.node_centre(13);
    EXPECT_GT(distance(img.get(static_cast<int>(plain.x - 29), static_cast<int>(plain.y - 8)), UiKit::GOLD), 60);
}

TEST(MapRender, ThePaintedMapAtLevelSeven) {
    MapView map(DATA);
    map.coins = 1250;
    map.level = 7;
    map.unlocked = 7;
    map.stars = {{"1", 3}, {"2", 2}, {"3", 1}, {"4", 3}, {"5", 2}, {"6", 1}};
    map.place({0, 0, 390, 844});
    map.open();
    const Image img = render(390, 844, [&](Canvas& c) { map.draw(c, {0, 0, 390, 844}, 600); }, "map.png");
    ASSERT_FALSE(img.empty());
    if (!std::filesystem::exists(DATA + "art/painted/map.jpg")) GTEST_SKIP() << "no map picture in the data root";
    // The picture covers the blue ground: most sample points along the left edge differ from it.
    int painted = 0;
    for (int y = 100; y < 800; y += 35) painted += distance(img.get(8, y), hex("#306fd0")) > 30;
    EXPECT_GE(painted, 15);
    // The current node stands on the road where the file puts it.
    const Vec2 seven = map.node_centre(7);
    EXPECT_TRUE(near_colour(img, static_cast<int>(seven.x - 35), static_cast<int>(seven.y), hex("#46CB3C"), 50));
}

TEST(MapRender, BossAndWorldLabelOnThePaintedMap) {
    MapView map(DATA);
    map.level = 16;
    map.unlocked = 16;
    for (int n = 1; n < 16; ++n) map.stars[std::to_string(n)] = 1 + n % 3;
    map.place({0, 0, 390, 844});
    map.open();
    const Image img = render(390, 844, [&](Canvas& c) { map.draw(c, {0, 0, 390, 844}, 0); }, "map-boss.png");
    ASSERT_FALSE(img.empty());
}

TEST(MapRender, LevelOneStandsClearOfTheFirstWorldsName) {
    // Level 1 sits just above the first world's name pill at the map's bottom: on every frame
    // the pin (the companion and its "YOU") stands clear of every name pill, and the current
    // level's node is drawn over its locked neighbour where the road bends tight.
    for (const Vec2 size : {Vec2{320, 569}, Vec2{360, 640}, Vec2{480, 853}, Vec2{400, 800}}) {
        MapView map(DATA);
        map.paint_companion = [](Canvas& c, std::string_view, Rect box, bool, const Color* tint) {
            if (!tint) c.fill_rect(box, hex("#ff00ff"));
        };
        const Rect view{0, 0, size.x, size.y};
        map.place(view);
        map.open();
        const Image img = render(int(size.x), int(size.y), [&](Canvas& c) { map.draw(c, view, 0); },
                                 "map-level1-" + std::to_string(int(size.x)) + ".png");
        ASSERT_FALSE(img.empty());
        const Rect pin = map.pin_rect();
        ASSERT_FALSE(pin.empty()) << size.x;
        for (int w = 0; w < 4; ++w) {
            const Rect pill = map.label_pill(w);
            const bool overlap = pill.x < pin.right() && pin.x < pill.right() && pill.y < pin.bottom() && pin.y < pill.bottom();
            EXPECT_FALSE(overlap) << "at " << size.x << "x" << size.y << " the pin covers world " << w + 1 << "'s name";
        }
        const Vec2 one = map.node_centre(1), two = map.node_centre(2);
        const Vec2 d{two.x - one.x, two.y - one.y};
        const float len = std::hypot(d.x, d.y);
        if (len < 44 + 19) {
            // Inside both discs, on the line between the centres: the current node's green.
            const float k = std::max(len - 15, 0.0f) / len;
            const Vec2 probe{one.x + d.x * k, one.y + d.y * k};
            if (std::hypot(probe.x - one.x, probe.y - one.y) < 36) {
                EXPECT_TRUE(near_colour(img, int(probe.x), int(probe.y), hex("#46CB3C"), 70))
                    << "locked node 2 covers the current node at " << size.x;
            }
        }
    }
    // Replaying level 1 with level 2 open: the open node stays in sight over the current one.
    MapView map(DATA);
    map.unlocked = 2;
    const Rect view{0, 0, 320, 569};
    map.place(view);
    map.open();
    const Image img = render(320, 569, [&](Canvas& c) { map.draw(c, view, 0); }, "map-replay-320.png");
    ASSERT_FALSE(img.empty());
    const Vec2 two = map.node_centre(2);
    EXPECT_TRUE(near_colour(img, int(two.x), int(two.y + 15), hex("#FFC83D"), 80)) << "open node 2 is hidden";
}

}  // namespace
