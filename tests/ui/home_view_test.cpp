// The home screen without pixels: which presses fire which events, the texts and widths the
// layout is made of, and the chest's wobble. A null render device gives the canvas the view
// lays its buttons out on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/canvas.h"
#include "engine/canvas_device.h"
#include "ui/home_view.h"

namespace {

using engine::PointerAction;
using engine::PointerEvent;
using engine::Rect;
using engine::Vec2;

// A motion carries button 0 whatever the caller passes, since no button changes on a move; presses
// and releases default to 1, the primary button.
PointerEvent ev(PointerAction a, Vec2 p, int button = 1) {
    PointerEvent e;
    e.action = a;
    e.x = p.x;
    e.y = p.y;
    e.button = a == PointerAction::MOTION ? 0 : button;
    return e;
}

Vec2 mid(const Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

// A home view wired to record its events, laid out once on a null canvas.
struct Harness {
    // Declared ahead of the canvas because members are built in order: the canvas takes *device in
    // its initialiser. Destruction runs backwards, so the canvas goes before the device.
    std::unique_ptr<engine::RenderDevice> device = engine::make_null_device();
    engine::Canvas canvas{*device};
    HomeView home{"/nonexistent/"};
    std::vector<std::string> fired;
    Rect frame{0, 0, 390, 844};

    // The handlers capture this harness by address, so it must stay where it was built; copying or
    // moving it would leave them writing to the old one.
    Harness() {
        home.play_pressed = [this] { fired.push_back("play"); };
        home.race_pressed = [this] { fired.push_back("race"); };
        home.settings_pressed = [this] { fired.push_back("settings"); };
        home.leaderboard_pressed = [this] { fired.push_back("leaderboard"); };
        home.chest_pressed = [this] { fired.push_back("chest"); };
    }
    // Drawing is also what lays the buttons out, so button_rect() and pointer() answer for the
    // frame of the latest draw().
    void draw() {
        canvas.begin_frame(static_cast<int>(frame.w), static_cast<int>(frame.h), 1);
        home.draw(canvas, frame, 0);
        canvas.end_frame();
    }
    // The redraw between press and release stands for the frames that pass while a finger is down:
    // the held button must survive a new layout.
    void tap(Vec2 down, Vec2 up) {
        home.pointer(ev(PointerAction::PRESS, down));
        draw();
        home.pointer(ev(PointerAction::RELEASE, up));
    }
};

TEST(HomeView, EachButtonFiresItsEventOnReleaseOverIt) {
    struct Case {
        const char* id;
    } cases[] = {{"play"}, {"race"}, {"settings"}, {"leaderboard"}, {"chest"}};
    // A fresh harness for each id keeps one button's events out of the next one's record.
    for (const Case& k : cases) {
        Harness h;
        h.draw();
        const Rect r = h.home.button_rect(k.id);
        // A button that was not laid out gives an empty rectangle; stopping here keeps the presses
        // below from landing on a meaningless point.
        ASSERT_FALSE(r.empty()) << k.id;
        h.home.pointer(ev(PointerAction::PRESS, mid(r)));
        EXPECT_TRUE(h.fired.empty()) << k.id << " fired on the press";
        h.home.pointer(ev(PointerAction::RELEASE, mid(r)));
        EXPECT_EQ(h.fired, std::vector<std::string>{k.id}) << k.id;
        EXPECT_EQ(h.home.pressed(), "");
    }
}

TEST(HomeView, SlidingOffTheButtonOrAPressElsewhereFiresNothing) {
    Harness h;
    h.draw();
    const Rect play = h.home.button_rect("play"), race = h.home.button_rect("race");
    // The point {5, 400} is empty ground: play starts at 0.09 * 390 = 35.1, well to the right of x
    // = 5.
    struct Case {
        const char* what;
        Vec2 down, up;
    } cases[] = {
        {"play to race", mid(play), mid(race)},
        {"race to play", mid(race), mid(play)},
        {"play to nowhere", mid(play), {5, 400}},
        {"nowhere to play", {5, 400}, mid(play)},
    };
    for (const Case& k : cases) {
        // One harness serves all the cases, so the record is emptied first; a leftover held button
        // would also show up in the next case.
        h.fired.clear();
        h.tap(k.down, k.up);
        EXPECT_TRUE(h.fired.empty()) << k.what;
        EXPECT_EQ(h.home.pressed(), "") << k.what;
    }
}

TEST(HomeView, OnlyThePrimaryButtonIsHandledAndItIsConsumed) {
    Harness h;
    h.draw();
    const Vec2 p = mid(h.home.button_rect("play"));
    // The result of pointer() says whether the view took the event. Button 3 is left for others
    // even right over a button.
    EXPECT_FALSE(h.home.pointer(ev(PointerAction::PRESS, p, 3)));
    EXPECT_FALSE(h.home.pointer(ev(PointerAction::RELEASE, p, 3)));
    EXPECT_TRUE(h.fired.empty());
    // A primary press on empty ground is still consumed: nothing beneath sees it.
    EXPECT_TRUE(h.home.pointer(ev(PointerAction::PRESS, {5, 400})));
    EXPECT_TRUE(h.home.pointer(ev(PointerAction::RELEASE, {5, 400})));
}

TEST(HomeView, APressBeforeTheFirstDrawHitsNothing) {
    Harness h;
    // There are no rectangles to hit yet, so this press holds nothing. The release below lands on
    // play once it exists, and still must not fire, because a release counts only for the button
    // its press began on.
    h.home.pointer(ev(PointerAction::PRESS, {195, 650}));
    h.draw();
    h.home.pointer(ev(PointerAction::RELEASE, mid(h.home.button_rect("play"))));
    EXPECT_TRUE(h.fired.empty());
}

TEST(HomeView, ButtonsFollowAFrameThatDoesNotStartAtTheOrigin) {
    Harness h;
    h.frame = {725, 70, 470, 940};
    h.draw();
    const Rect play = h.home.button_rect("play");  // view units
    // Pointer events come in window coordinates while button_rect() is relative to the frame, so
    // the frame's origin is added: a centre at view x 235 is pressed at 725 + 235 = 960.
    const Vec2 at{play.x + play.w / 2 + 725, play.y + play.h / 2 + 70};
    h.tap(at, at);
    EXPECT_EQ(h.fired, std::vector<std::string>{"play"});
}

TEST(HomeView, LayoutOnAPhoneFrame) {
    Harness h;
    h.draw();
    const float W = 390, H = 844;
    const float rw = HomeView::race_width(W);
    // The width follows the label plus 62 units around it, but does not go below 179.088.
    EXPECT_FLOAT_EQ(rw, std::max(179.088f, UiKit::text_width("Race online", 20, "lilita") + 62));
    const Rect race = h.home.button_rect("race"), chest = h.home.button_rect("chest");
    EXPECT_NEAR(race.w, rw, 1e-3);
    // The bottom row hangs from the frame's height: 0.95 * 844 - 50 = 751.8. Play is then stacked
    // on it, ending 14 higher at 737.8.
    EXPECT_NEAR(race.y, 0.95f * H - 50, 1e-3);
    EXPECT_NEAR(chest.x - race.right(), 14, 1e-3);
    EXPECT_NEAR((race.x + chest.right()) / 2, W / 2, 1e-3);  // the row is centred
    EXPECT_EQ(chest.w, 52);
    EXPECT_EQ(chest.h, 48);
    const Rect play = h.home.button_rect("play");
    // Margins of 0.09 on both sides leave 0.82 of the width: 35.1 and 319.8 here.
    EXPECT_NEAR(play.x, 0.09f * W, 1e-3);
    EXPECT_NEAR(play.w, 0.82f * W, 1e-3);
    EXPECT_NEAR(play.bottom(), race.y - 14, 1e-3);
    const Rect gear = h.home.button_rect("settings"), trophy = h.home.button_rect("leaderboard");
    // The top row is placed from the right edge inwards: the gear ends at 390 - 15.6 = 374.4 and
    // the trophy ends 10 before the gear starts.
    EXPECT_NEAR(gear.right(), W - 0.04f * W, 1e-3);
    EXPECT_NEAR(gear.x - trophy.right(), 10, 1e-3);
    EXPECT_NEAR(gear.y, 0.02f * H, 1e-3);
}

TEST(HomeView, NumbersAndLevelTexts) {
    struct Case {
        long long n;
        const char* text;
    } cases[] = {{0, "0"},         {7, "7"},           {999, "999"},         {1000, "1,000"},
                 {12345, "12,345"}, {1200000, "1,200,000"}, {-4500, "4,500"}, {100000, "100,000"}};
    // Commas group by three digits, and a negative number loses its sign: -4500 reads "4,500".
    for (const Case& k : cases) EXPECT_EQ(screen::fmt(k.n), k.text) << k.n;

    struct Level {
        int n;
        const char* text;
    } levels[] = {{1, "LEVEL 01"}, {7, "LEVEL 07"}, {10, "LEVEL 10"}, {60, "LEVEL 60"}, {123, "LEVEL 123"}};
    // Levels are padded to two digits, and longer numbers keep all of theirs.
    for (const Level& k : levels) EXPECT_EQ(HomeView::level_label(k.n), k.text);
}

TEST(HomeView, TheCoinPillWidensForBigBalances) {
    EXPECT_FLOAT_EQ(HomeView::coin_pill_width(0), 80);  // short texts keep the minimum
    const float big = HomeView::coin_pill_width(1200000);
    // The fixed parts add up to 58, so the 80 minimum holds until the text is wider than 22.
    EXPECT_FLOAT_EQ(big, 24 + 22 + 6 + UiKit::text_width("1,200,000", 18, "bold") + 6);
    EXPECT_GT(big, 80);
}

TEST(HomeView, ChestWobbleKeys) {
    // One cycle lasts 2400 ms and rests until 0.70 of it. Between keys the angle is linear: 0.76
    // lies halfway from -9 at 0.74 to 8 at 0.78, giving -0.5, and 0.93 halfway from 4 at 0.86 to 0
    // at the end, giving 2. A chest that is not ready stays still.
    struct Case {
        double t_ms;
        bool ready;
        float deg;
    } cases[] = {
        {0, true, 0},           {1000, true, 0},         {0.70 * 2400, true, 0},  {0.74 * 2400, true, -9},
        {0.76 * 2400, true, -0.5f}, {0.78 * 2400, true, 8}, {0.82 * 2400, true, -6}, {0.86 * 2400, true, 4},
        {0.93 * 2400, true, 2},  {2400 + 0.74 * 2400, true, -9}, {0.74 * 2400, false, 0},
    };
    for (const Case& k : cases) EXPECT_NEAR(HomeView::wobble(k.t_ms, k.ready), k.deg, 1e-3) << k.t_ms;
}

TEST(HomeView, CoverAndContainFitting) {
    // A 720 x 1440 picture over a 390 x 844 frame: the height sets the scale, the sides are cut.
    const auto [dst, src] = screen::cover({720, 1440}, {0, 0, 390, 844});
    EXPECT_EQ(dst, (Rect{0, 0, 390, 844}));
    const float s = 844.0f / 1440;
    EXPECT_NEAR(src.w, 390 / s, 1e-2);
    EXPECT_NEAR(src.h, 1440, 1e-2);
    EXPECT_NEAR(src.x, (720 - 390 / s) / 2, 1e-2);
    EXPECT_NEAR(src.y, 0, 1e-2);
    // A wide frame cuts top and bottom: centred, or from the top when asked.
    EXPECT_NEAR(screen::cover({100, 100}, {0, 0, 200, 100}).second.y, 25, 1e-3);
    // The scale is 2, so 50 of the 100 source rows are visible: centred they start at 25, from the
    // top at 0.
    EXPECT_NEAR(screen::cover({100, 100}, {0, 0, 200, 100}, true).second.y, 0, 1e-3);

    // The width sets the scale: the picture becomes 300 x 128.9 and is centred in the height, at
    // 20 + 85.5 = 105.5.
    const Rect in = screen::contain({1024, 440}, {10, 20, 300, 300});
    EXPECT_NEAR(in.w, 300, 1e-3);
    EXPECT_NEAR(in.h, 300 * 440 / 1024.0f, 1e-3);
    EXPECT_NEAR(in.y, 20 + (300 - in.h) / 2, 1e-3);
    // A picture without a size has no scale to work out, so the answer is an empty rectangle.
    EXPECT_TRUE(screen::contain({0, 0}, {0, 0, 10, 10}).empty());
}

TEST(HomeView, DrawsWithoutItsPicturesOrACompanionPainter) {
    Harness h;
    h.home.paint_companion = nullptr;
    h.draw();  // no pictures under the root: the view still lays out every button
    EXPECT_FALSE(h.home.button_rect("play").empty());
    // The harness is kept on purpose: the rectangles of the good frame above must be gone, or
    // presses would hit buttons that are no longer shown.
    h.frame = {0, 0, 0, 0};
    h.draw();  // an empty frame draws nothing and forgets the buttons
    EXPECT_TRUE(h.home.button_rect("play").empty());
}

}  // namespace
