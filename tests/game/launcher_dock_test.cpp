// The launcher dock with a real play controller: the companion's poses follow the game's events,
// the carried bubble travels the loading path at its moments, and every companion is drawn at
// work beside the launcher in a real frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/canvas_device.h"
#include "engine/image.h"
#include "engine/render_helpers.h"
#include "game/board_view.h"
#include "game/companion.h"
#include "game/companion_roster.h"
#include "game/launcher_dock.h"
#include "play/play_fixture.h"

namespace {

using engine::Color;
using engine::Image;
using engine::Vec2;

const std::string DATA = std::string(VANTU_DATA_DIR) + "/";
constexpr Vec2 POD{114, 600}, ORIGIN{200, 576};

class DockTest : public PlayTest {
protected:
    std::unique_ptr<engine::RenderDevice> device = engine::make_null_device();
    engine::Canvas canvas{*device};
    BubbleSprites sprites;
    LauncherDock dock;

    DockTest() {
        Companion::set_data_root(DATA);
        Cannon::set_data_root(DATA);
        // Two reds at the top left, a lone blue at the right: a red pops, a green misses.
        start_board(solo_board("11.......2"), 20, 1, 0, 0);
    }
    ~DockTest() override { sprites.release(); }

    // Draws the dock at time t; gives the companion's pose.
    std::string draw_at(double t) {
        canvas.begin_frame(400, 711, 1);
        dock.draw(canvas, play, sprites, t);
        canvas.end_frame();
        return dock.companion().pose;
    }
    std::string draw_now() { return draw_at(play.now()); }
};

// After a shot the companion shoves the lever, picks the next bubble up at the pod, pushes it
// over the transfer point, lifts it at the lift point and hands it into the launcher.
TEST_F(DockTest, ReloadCarriesTheBubbleThroughThePodAndTheLiftPoint) {
    ASSERT_TRUE(fire_at(0, 8, 3));
    const double start = play.load_start, fired = play.fired_at;
    ASSERT_GT(start, fired);
    EXPECT_EQ(draw_at(fired + 30), "push");  // the shot's kick
    ASSERT_TRUE(dock.carried().has_value());
    struct Case {
        double k;  // fraction of the reload
        const char* pose;
        std::optional<Vec2> at;
    } cases[] = {
        {0.10, "pickup", POD},
        {0.28, "push", POD},
        {0.40, "push", {}},
        {0.53, "lift", Companion::TRANSFER},
        {0.65, "lift", {}},
        {0.78, "ready", Companion::LIFT},
        {0.90, "ready", {}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(draw_at(start + k.k * VantuPlay::LOAD_MS), k.pose) << k.k;
        ASSERT_TRUE(dock.carried().has_value()) << k.k;
        if (k.at) {
            EXPECT_NEAR(dock.carried()->x, k.at->x, 0.01) << k.k;
            EXPECT_NEAR(dock.carried()->y, k.at->y, 0.01) << k.k;
        } else {
            // Between waypoints the bubble is on its way up and to the right.
            EXPECT_GT(dock.carried()->x, POD.x) << k.k;
            EXPECT_LT(dock.carried()->x, ORIGIN.x) << k.k;
        }
    }
    fly();
    wait(500);
    draw_now();
    EXPECT_FALSE(dock.carried().has_value()) << "nothing is carried once the launcher is loaded";
}

// The resting companion shows the news of the last shot for a while, and the level's end.
TEST_F(DockTest, PoseFollowsTheEventsOfPlay) {
    shoot(0, 2, 1);  // a red beside the pair pops all three
    wait(420);       // the reload is over: the companion rests and shows its joy
    EXPECT_EQ(play.comp_event, "match");
    EXPECT_EQ(draw_now(), "happy");
    // Happy companions hop: within the next quarter second the foot leaves the ground.
    float highest = Companion::LAYOUT.y;
    for (int i = 0; i < 16; ++i) {
        frame();
        draw_now();
        highest = std::min(highest, dock.companion().foot.y);
    }
    EXPECT_LT(highest, Companion::LAYOUT.y - 1);
    wait(1100);
    EXPECT_EQ(draw_now(), "ready");

    shoot(0, 5, 4);  // a green far from anything of its colour
    wait(420);
    EXPECT_EQ(play.comp_event, "miss");
    EXPECT_EQ(draw_now(), "worried");
    EXPECT_FLOAT_EQ(dock.companion().foot.y, Companion::LAYOUT.y);
    wait(1100);
    EXPECT_EQ(draw_now(), "ready");
}

TEST_F(DockTest, TheLevelsEndAndTheMascotsMoodOverrideTheNews) {
    struct Case {
        Mode mode;
        const char* event;
        double ago;
        bool fever;
        const char* mascot;
        const char* want_event;
        const char* want_pose;
    } cases[] = {
        {Mode::win, "miss", 10, false, "idle", "win", "happy"},
        {Mode::rush, "idle", 5000, false, "idle", "win", "happy"},
        {Mode::loss, "match", 10, false, "idle", "lose", "worried"},
        {Mode::failing, "idle", 5000, false, "idle", "lose", "worried"},
        {Mode::duel_end, "combo", 9000, false, "idle", "combo", "happy"},
        {Mode::play, "nervous", 1099, false, "idle", "nervous", "worried"},
        {Mode::play, "nervous", 1100, false, "idle", "idle", "ready"},
        {Mode::play, "idle", 10, true, "idle", "fever", "happy"},
        {Mode::play, "idle", 10, false, "worried", "nervous", "worried"},
    };
    for (const Case& k : cases) {
        enter(play, k.mode);
        play.comp_event = k.event;
        const double t = play.now();
        play.comp_event_at = t - k.ago;
        play.fever_active = k.fever;
        play.kelo_pose = k.mascot;
        EXPECT_EQ(LauncherDock::companion_event(play, t), k.want_event) << k.mode << " " << k.event;
        EXPECT_EQ(draw_at(t), k.want_pose) << k.mode << " " << k.event;
    }
}

TEST_F(DockTest, WithoutItsArtTheCompanionIsLeftOut) {
    Companion::set_data_root("/nonexistent/");
    EXPECT_EQ(draw_now(), "");
    Companion::set_data_root(DATA);
    EXPECT_EQ(draw_now(), "ready");
}

// Each companion at work in the dock, in one real frame of six docks side by side: the figure
// covers its place beside the launcher, and no two look the same there.
TEST(DockRender, EveryCompanionStandsAtTheLauncher) {
    Companion::set_data_root(DATA);
    Cannon::set_data_root(DATA);
    SimulatedEngine sim{7};
    VantuPlay play;
    play.start();
    BubbleSprites sprites;
    std::vector<LauncherDock> docks(6);
    const Color back = engine::hex("#203040");
    constexpr float K = 0.5f, CELL = 200 * K * 2;  // each dock's 400-unit field at half size
    // Where the companion's body is: a little above its foot point.
    const Vec2 body{Companion::LAYOUT.x, Companion::LAYOUT.y - 22};
    const Image with = engine::test::render_frame(int(6 * CELL), 110, [&](engine::Canvas& c) {
        c.fill_rect({0, 0, 6 * CELL, 110}, back);
        for (size_t i = 0; i < 6; ++i) {
            play.companion_id = std::string(CompanionRoster::COMPANIONS[i].id);
            c.save();
            c.translate(CELL * i, -500 * K);
            c.scale(K, K);
            docks[i].draw(c, play, sprites, play.now());
            c.restore();
        }
        sprites.release();
    });
    ASSERT_FALSE(with.empty());
    engine::write_png(with, engine::test::temp_path("docks.png"));
    std::vector<Color> seen;
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(docks[i].companion().pose, "ready");
        Color sum{0, 0, 0, 1};
        int changed = 0;
        for (int dy = -6; dy <= 6; dy += 3) {
            for (int dx = -4; dx <= 4; dx += 4) {
                const Color got = with.get(int(CELL * i + (body.x + dx) * K), int((body.y - 500 + dy) * K));
                changed += std::max({std::fabs(got.r - back.r), std::fabs(got.g - back.g), std::fabs(got.b - back.b)}) > 0.15f;
                sum = {sum.r + got.r, sum.g + got.g, sum.b + got.b, 1};
            }
        }
        EXPECT_GE(changed, 12) << CompanionRoster::COMPANIONS[i].id;
        seen.push_back(sum);
    }
    for (size_t i = 0; i < 6; ++i) {
        for (size_t j = i + 1; j < 6; ++j) {
            const float d = std::max({std::fabs(seen[i].r - seen[j].r), std::fabs(seen[i].g - seen[j].g),
                                      std::fabs(seen[i].b - seen[j].b)});
            EXPECT_GT(d, 0.5f) << CompanionRoster::COMPANIONS[i].id << " vs " << CompanionRoster::COMPANIONS[j].id;
        }
    }
}

}  // namespace
