// The level map without pixels: the road file, node positions and states, the scroll limits,
// taps against drags, the fling and the top bar's title fit. Road files are written to a
// folder of this process's own; the layout is drawn on a null render device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/canvas.h"
#include "engine/canvas_device.h"
#include "rules/solo_rules.h"
#include "ui/map_view.h"

namespace {

using engine::PointerAction;
using engine::PointerEvent;
using engine::Rect;
using engine::Vec2;

// A data root whose art/painted/road.json holds text (no file at all when text is null).
std::string root_with(const char* name, const char* text) {
    // The process id keeps two runs at the same time out of each other's files, but tests within
    // one run share a folder when they pass the same name. Nothing deletes an old road.json, so a
    // name used with null text must never be used with real text as well.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("vantu_map_test_" + std::to_string(::getpid())) / name;
    std::filesystem::create_directories(dir / "art/painted");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before any MapView can read it.
    if (text) std::ofstream(dir / "art/painted/road.json") << text;
    return dir.string() + "/";
}

PointerEvent ev(PointerAction a, Vec2 p) {
    PointerEvent e;
    e.action = a;
    e.x = p.x;
    e.y = p.y;
    // A motion stands for a drag with the button held: it names no button but sets buttons_down.
    // Press and release name button 1 and leave buttons_down false.
    e.button = a == PointerAction::MOTION ? 0 : 1;
    e.buttons_down = a == PointerAction::MOTION;
    return e;
}

// A road with nodes zig-zagging at a 0.3 / 0.7 x, one every 0.015 of the height from 0.96 up.
std::string zigzag_road() {
    std::string s = R"({"w": 667, "h": 4000, "step": 8, "worlds": [1.0, 0.75, 0.5, 0.25, 0.0], "nodes": [)";
    for (int i = 0; i < 60; ++i) {
        // The longest entry, such as ",[0.300, 0.9600]", takes 16 characters, so 48 leaves ample
        // room.
        char buf[48];
        // Index i belongs to level i + 1, so odd levels lie at x 0.3 and even ones at 0.7. The
        // last, level 60, is at 0.96 - 59 * 0.015 = 0.075.
        std::snprintf(buf, sizeof buf, "%s[%.3f, %.4f]", i ? "," : "", i % 2 ? 0.7 : 0.3, 0.96 - i * 0.015);
        s += buf;
    }
    return s + "]}";
}

// A placed map with its callbacks recorded. The device is declared before the canvas because the
// canvas is built from it, and members are destroyed in reverse order. The callbacks hold this, so
// a Harness has to stay where it was built.
struct Harness {
    std::unique_ptr<engine::RenderDevice> device = engine::make_null_device();
    engine::Canvas canvas{*device};
    MapView map;
    std::vector<int> chosen;
    int homes = 0;

    explicit Harness(const std::string& root, Rect frame = {0, 0, 390, 844}) : map(root) {
        map.place(frame);
        map.level_chosen = [this](int n) { chosen.push_back(n); };
        map.home_pressed = [this] { ++homes; };
    }
    void draw() {
        const Vec2 size{390, 844};
        canvas.begin_frame(static_cast<int>(size.x), static_cast<int>(size.y), 1);
        map.draw(canvas, {0, 0, 390, 844}, 0);
        canvas.end_frame();
    }
    // Press and release fall on the same point with no frame between them, so the gesture has
    // neither distance nor duration.
    void tap(Vec2 p) {
        map.pointer(ev(PointerAction::PRESS, p));
        map.pointer(ev(PointerAction::RELEASE, p));
    }
};

TEST(MapRoad, ReadsEveryMemberAndIgnoresBadOnes) {
    struct Case {
        const char* what;
        const char* text;
        float w, h_or_0, step;
        size_t nodes, x, worlds;
    } cases[] = {
        {"not json", "{oops", 667, 0, 8, 0, 0, 0},
        {"an array", "[1, 2, 3]", 667, 0, 8, 0, 0, 0},
        {"empty object", "{}", 667, 0, 8, 0, 0, 0},
        {"plain numbers", R"({"w": 500, "h": 3000, "step": 4, "x": [0.5, 0.4]})", 500, 3000, 4, 0, 2, 0},
        {"59 nodes, 4 worlds", R"({"nodes": [[0.5, 0.5]], "worlds": [1, 0.7, 0.4, 0.1]})", 667, 0, 8, 0, 0, 0},
        {"wrong types", R"({"w": "wide", "h": null, "x": "no", "worlds": {}})", 667, 0, 8, 0, 0, 0},
        {"five worlds", R"({"worlds": [1, 0.75, 0.5, 0.25, 0]})", 667, 0, 8, 0, 0, 5},
    };
    // Each member falls back by itself: w to 667, step to 8, the lists to empty and h to no value,
    // which the table writes as 0. The short lists of one node and four worlds are dropped whole,
    // while five worlds are kept.
    for (const Case& k : cases) {
        const MapRoad r = MapRoad::parse(k.text);
        EXPECT_FLOAT_EQ(r.w, k.w) << k.what;
        EXPECT_FLOAT_EQ(r.h.value_or(0), k.h_or_0) << k.what;
        EXPECT_FLOAT_EQ(r.step, k.step) << k.what;
        EXPECT_EQ(r.nodes.size(), k.nodes) << k.what;
        EXPECT_EQ(r.x.size(), k.x) << k.what;
        EXPECT_EQ(r.worlds.size(), k.worlds) << k.what;
    }
    EXPECT_EQ(MapRoad::parse(zigzag_road()).nodes.size(), 60u);
}

TEST(MapView, WithoutARoadFileNodesStandInAMiddleLine) {
    // The cast gives the null the same type as the decayed string literals; a bare nullptr would
    // keep the list from having one element type.
    for (const char* text : {static_cast<const char*>(nullptr), "not json at all", "[]"}) {
        // Both unreadable texts go to the folder "bad", where opening the stream again replaces
        // the earlier content.
        Harness h(root_with(text ? "bad" : "missing", text));
        // The road is 1.3 times as wide as the frame and keeps a 667 by 4000 shape, so its height
        // here is 507 * 4000 / 667, about 3040 units.
        const float cw = 390, ch = cw * 1.3f * 4000 / 667;
        EXPECT_NEAR(h.map.content_h(), ch, 1e-2);
        EXPECT_NEAR(h.map.node_centre(1).y, 0.97f * ch, 1e-2);
        EXPECT_NEAR(h.map.node_centre(60).y, 0.03f * ch, 1e-2);
        for (int n : {1, 30, 60}) EXPECT_NEAR(h.map.node_centre(n).x, cw / 2, 1e-3) << n;
        EXPECT_NEAR(h.map.label_top(0), ch - 44, 1e-2);
        // Levels 1 to 60 have 59 gaps over 0.94 of the height. Fifteen gaps above level 1 is level
        // 16 at about 0.731, and the second world's label goes 0.03 below it, at about 0.761.
        EXPECT_NEAR(h.map.label_top(1), (0.97f - 15 * 0.94f / 59 + 0.03f) * ch, 1e-2);
        h.draw();  // no picture either: draws the blue and the nodes without trouble
    }
}

TEST(MapView, NodePositionsComeFromTheRoad) {
    Harness h(root_with("zigzag", zigzag_road().c_str()));
    const float cw = 390, ch = h.map.content_h();
    // The extra 0.3 of width hangs over equally on both sides, hence the 0.15 taken off: x 0.3
    // becomes 0.24 of the frame, or 93.6 units, and x 0.7 becomes 0.76, or 296.4.
    EXPECT_NEAR(h.map.node_centre(1).x, (0.3f * 1.3f - 0.15f) * cw, 1e-2);
    EXPECT_NEAR(h.map.node_centre(2).x, (0.7f * 1.3f - 0.15f) * cw, 1e-2);
    EXPECT_NEAR(h.map.node_centre(1).y, 0.96f * ch, 1e-2);
    h.map.scroll = 100;
    EXPECT_NEAR(h.map.node_centre(1).y, 0.96f * ch - 100, 1e-2);
    // The scroll is still 100 here and does not appear in the result: label_top counts from the
    // top of the content, while node_centre counts from the frame.
    EXPECT_NEAR(h.map.label_top(1), 0.75f * ch - 22, 1e-2);
}

TEST(MapView, RoadSamplesGiveXWhenThereAreNoNodes) {
    // h is missing, so the lookup uses 2000: y 0.5 -> sample round(0.5 * 2000 / 100) = 10.
    std::string x = R"({"step": 100, "x": [)";
    // Twelve samples run from 0.1 to 0.65. At y 0.99 the lookup rounds 19.8 to 20, far past index
    // 11, which is what the last expectation relies on.
    for (int i = 0; i < 12; ++i) {
        if (i) x += ',';
        x += std::to_string(0.1 + 0.05 * i);
    }
    x += "]}";
    Harness h(root_with("samples", x.c_str()));
    EXPECT_NEAR(h.map.x_fraction(0.5f), 0.1f + 0.05f * 10, 1e-4);
    EXPECT_NEAR(h.map.x_fraction(0.0f), 0.1f, 1e-4);
    EXPECT_NEAR(h.map.x_fraction(0.99f), 0.1f + 0.05f * 11, 1e-4);  // past the last sample: the last
}

TEST(MapView, NodeStatesAndStarsFollowProgress) {
    Harness h(root_with("missing", nullptr));
    h.map.level = 5;
    h.map.unlocked = 8;
    // The keys are level numbers as text. A level without an entry has 0 stars, and the 5 for
    // level 9 is held to 3 even though that level is still locked.
    h.map.stars = {{"1", 3}, {"2", 1}, {"5", 2}, {"9", 5}};
    struct Case {
        int n;
        MapView::NodeState state;
        int stars;
    } cases[] = {{1, MapView::NodeState::OPEN, 3},    {2, MapView::NodeState::OPEN, 1},
                 {3, MapView::NodeState::OPEN, 0},    {5, MapView::NodeState::CURRENT, 2},
                 {8, MapView::NodeState::OPEN, 0},    {9, MapView::NodeState::LOCKED, 3},
                 {60, MapView::NodeState::LOCKED, 0}};
    for (const Case& k : cases) {
        EXPECT_EQ(h.map.state_of(k.n), k.state) << k.n;
        EXPECT_EQ(h.map.stars_of(k.n), k.stars) << k.n;
    }
}

TEST(MapView, ScrollIsClampedByWheelDragAndOpen) {
    Harness h(root_with("missing", nullptr));
    const float top = h.map.max_scroll();
    ASSERT_GT(top, 1000);
    engine::WheelEvent down{0, -1, 200, 400}, up{0, 1, 200, 400};
    // The wheel event counts as handled even when the scroll cannot move any further.
    EXPECT_TRUE(h.map.wheel(up));
    EXPECT_EQ(h.map.scroll, 0);  // already at the top
    h.map.wheel(down);
    EXPECT_EQ(h.map.scroll, 60);
    // One wheel notch is 60 units, so from 30 short of the limit it has to stop at the limit and
    // not 30 beyond it.
    h.map.scroll = top - 30;
    h.map.wheel(down);
    EXPECT_EQ(h.map.scroll, top);
    // Dragging the content down past the top stops at 0.
    h.map.scroll = 50;
    // The content follows the pointer: moving down by 200 from scroll 50 would give -150, which is
    // held to 0.
    h.map.pointer(ev(PointerAction::PRESS, {200, 300}));
    h.map.frame(0.016);
    h.map.pointer(ev(PointerAction::MOTION, {200, 500}));
    EXPECT_EQ(h.map.scroll, 0);
    h.map.pointer(ev(PointerAction::RELEASE, {200, 500}));

    struct Open {
        int level;
        float want;  // scroll, before clamping
    } opens[] = {{1, 0.97f}, {30, 0.97f - 29 * 0.94f / 59}, {60, 0.03f}};
    for (const Open& k : opens) {
        h.map.level = k.level;
        h.map.open();
        // Opening puts the current level 55 % down the frame where the limits allow. Level 30
        // wants about 1544 - 464 = 1080 and gets it, while level 60 wants about 91 - 464 = -373
        // and gets 0.
        const float want = std::clamp(k.want * h.map.content_h() - 0.55f * 844, 0.0f, top);
        EXPECT_NEAR(h.map.scroll, want, 1e-2) << k.level;
        EXPECT_EQ(h.map.velocity(), 0);
    }
    h.map.level = 1;
    h.map.open();
    EXPECT_EQ(h.map.scroll, top);  // level 1 is too low to be raised to 55 %
}

TEST(MapView, SmallMovesAreTapsLargerOnesAreDrags) {
    struct Case {
        const char* what;
        std::vector<float> moves;  // pointer y offsets from the press, in order
        bool chooses;
    } cases[] = {
        {"no move", {}, true},
        {"5 units", {5}, true},
        {"6 units", {6}, true},
        {"7 units and back", {7, 0}, false},
        {"up 7", {-7}, false},
    };
    for (const Case& k : cases) {
        Harness h(root_with("missing", nullptr));
        h.map.level = 1;
        h.map.unlocked = 1;
        h.map.open();
        const Vec2 c = h.map.node_centre(1);
        h.map.pointer(ev(PointerAction::PRESS, c));
        // Six units still count as a tap and seven do not. Once a gesture has become a drag it
        // stays one, so going 7 units away and back to the start chooses nothing.
        for (float dy : k.moves) {
            h.map.frame(0.016);
            h.map.pointer(ev(PointerAction::MOTION, {c.x, c.y + dy}));
        }
        const float end_dy = k.moves.empty() ? 0 : k.moves.back();
        h.map.pointer(ev(PointerAction::RELEASE, {c.x, c.y + end_dy}));
        EXPECT_EQ(h.chosen.size(), k.chooses ? 1u : 0u) << k.what;
        // EXPECT_EQ above does not end the test, so the empty check keeps a failed case from
        // reading chosen[0] out of an empty vector.
        if (k.chooses && !h.chosen.empty()) {
            EXPECT_EQ(h.chosen[0], 1) << k.what;
        }
    }
}

TEST(MapView, TapsChooseUnlockedLevelsOnly) {
    Harness h(root_with("missing", nullptr));
    h.map.level = 3;
    h.map.unlocked = 3;
    h.map.open();
    struct Case {
        const char* what;
        int node;
        Vec2 offset;
        int want;  // 0: nothing
    } cases[] = {
        {"the current level", 3, {0, 0}, 3},
        {"the current level's wide ring", 3, {44, 0}, 3},
        {"an older level", 2, {0, 0}, 2},
        {"just outside an older level's ring", 1, {37, 0}, 0},
        {"a locked level", 4, {0, 0}, 0},
        {"a locked level far up", 40, {0, 0}, 0},
    };
    // The offsets bracket the rings: 44 still hits the current level, but 37 misses an older one.
    // Nodes are about 48 units apart, so the tap on locked level 4 also shows that level 3's wide
    // ring ends before its neighbour's centre.
    for (const Case& k : cases) {
        h.chosen.clear();
        const Vec2 c = h.map.node_centre(k.node);
        h.tap({c.x + k.offset.x, c.y + k.offset.y});
        if (k.want) {
            EXPECT_EQ(h.chosen, std::vector<int>{k.want}) << k.what;
        } else {
            EXPECT_TRUE(h.chosen.empty()) << k.what;
        }
    }
}

TEST(MapView, OverlappingHitCirclesGoToTheLowerLevel) {
    // Fallback nodes are 0.94 / 59 of the content height apart, about 48 units on this frame:
    // a tap 20 units below level 2 is 28 from level 1 and within both rings.
    Harness h(root_with("missing", nullptr));
    // With level 10 current, levels 1 and 2 both have the ordinary ring, so the wider one plays no
    // part.
    h.map.level = 10;
    h.map.unlocked = 10;
    h.map.open();
    const Vec2 two = h.map.node_centre(2), one = h.map.node_centre(1);
    ASSERT_LT(one.y - two.y, 72);
    // The tap is about 22 units from level 2 and 27 from level 1, so a choice by distance would
    // give 2.
    h.tap({two.x, two.y + (one.y - two.y) * 0.45f});  // nearer level 2
    EXPECT_EQ(h.chosen, std::vector<int>{1});
}

TEST(MapView, TheHomeButtonFiresOnATap) {
    Harness h(root_with("missing", nullptr));
    h.draw();
    const Rect r = h.map.home_rect();
    ASSERT_FALSE(r.empty());
    h.tap({r.x + r.w / 2, r.y + r.h / 2});
    EXPECT_EQ(h.homes, 1);
    // A tap on the button must not also reach a level node lying under it.
    EXPECT_TRUE(h.chosen.empty());
}

TEST(MapView, AFlingSlowsDownAndStops) {
    Harness h(root_with("missing", nullptr));
    h.map.scroll = 0;
    h.map.pointer(ev(PointerAction::PRESS, {200, 600}));
    // The events made by ev carry no time, so the speed comes from the time given to frame: 20
    // units over 0.01 s is 2000 units per second.
    h.map.frame(0.01);
    h.map.pointer(ev(PointerAction::MOTION, {200, 580}));  // 20 units up in 10 ms
    EXPECT_NEAR(h.map.velocity(), 2000, 1e-2);
    h.map.pointer(ev(PointerAction::RELEASE, {200, 580}));
    EXPECT_TRUE(h.chosen.empty());
    const float start = h.map.scroll;
    double t = 0;
    while (t < 2.4) h.map.frame(1.0 / 60), t += 1.0 / 60;
    // Losing a factor of 20 each second, the speed is about 1.5 after 2.4 s and would be about 0.6
    // after 2.7 s. The later check for exactly 0 therefore shows that a slow fling is ended and
    // does not creep on.
    EXPECT_GT(std::fabs(h.map.velocity()), 1);
    EXPECT_GT(h.map.scroll, start + 500);  // travelled about 2000 / ln 20 units
    EXPECT_LT(h.map.scroll, start + 700);
    while (t < 2.7) h.map.frame(1.0 / 60), t += 1.0 / 60;
    EXPECT_EQ(h.map.velocity(), 0);
    const float stopped = h.map.scroll;
    h.map.frame(1.0 / 60);
    EXPECT_EQ(h.map.scroll, stopped);
}

TEST(MapView, ANewPressOrOpeningStopsAFling) {
    Harness h(root_with("missing", nullptr));
    auto fling = [&] {
        h.map.pointer(ev(PointerAction::PRESS, {200, 600}));
        h.map.frame(0.01);
        h.map.pointer(ev(PointerAction::MOTION, {200, 580}));
        h.map.pointer(ev(PointerAction::RELEASE, {200, 580}));
        // ASSERT_GT returns from the lambda only, so the test goes on after a failure here.
        ASSERT_GT(h.map.velocity(), 1);
    };
    fling();
    h.map.pointer(ev(PointerAction::PRESS, {200, 600}));
    // The press alone has to stop the map, so this is checked before the release.
    EXPECT_EQ(h.map.velocity(), 0);
    h.map.pointer(ev(PointerAction::RELEASE, {200, 600}));
    fling();
    h.map.open();
    EXPECT_EQ(h.map.velocity(), 0);
}

TEST(MapView, TheWorldTitleShrinksThenIsCut) {
    const std::string title = "World 2 \xc2\xb7 Moonlit Garden";
    const float full = UiKit::text_width(title, 15, "lilita", 0.6f) + 24;
    struct Case {
        float avail;
        float size;
    } cases[] = {{full + 50, 15}, {full, 15}, {full - 1, 14}, {40, 11}};
    // The 24 is room kept around the text. A title that fits exactly stays at 15, one unit less
    // brings it to 14, and 11 is the smallest size: at 40 units the text is cut and the width
    // equals the space given.
    for (const Case& k : cases) {
        const MapView::TitleFit f = MapView::fit_title(title, k.avail);
        EXPECT_EQ(f.size, k.size) << k.avail;
        EXPECT_LE(f.width, k.avail + 1e-3) << k.avail;
        EXPECT_NEAR(f.width, std::min(k.avail, UiKit::text_width(title, f.size, "lilita", 0.6f) + 24), 1e-3);
    }
}

}  // namespace

TEST(MapView, TheTopBarNamesTheWorldInViewAsTheRoadScrolls) {
    Harness h(root_with("missing", nullptr));
    h.map.level = 1;
    h.map.open();  // at the bottom: the first world
    EXPECT_EQ(VantuSolo::world_for(h.map.level_in_view()).index, 0);
    // Scrolled up the road to level 40's node: the third world, whatever the current level is.
    h.map.scroll = h.map.level_fraction(40) * h.map.content_h() - 844 / 2.0f;
    EXPECT_EQ(h.map.level_in_view(), 40);
    EXPECT_EQ(VantuSolo::world_for(h.map.level_in_view()).index, 2);
}
