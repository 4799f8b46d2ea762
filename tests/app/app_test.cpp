// The app shell run headless in simulated time: an autoplayed level fires and lands shots
// through the shell's own input path; the frame shows the ceiling lamps, the danger line and the
// loaded bubble where they belong; presses map to aim, fire, swap and cancel; the board layers
// rest while nothing moves.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/platform.h"
#include "engine/sim_engine.h"
#include "game/board_view_sprites.h"
#include "app_run.h"
#include "pixel_checks.h"
#include "ui/app.h"

using namespace engine;
using app_tests::luminance;
using app_tests::near;
using namespace app_tests;

namespace {

float dist(Color a, Color b) { return std::hypot(a.r - b.r, a.g - b.g, a.b - b.b); }

// The bubble colour whose mid or dark shade lies nearest to the pixel.
int nearest_bubble_colour(Color px) {
    int best = -1;
    float best_d = 1e9f;
    for (int i = 0; i < 7; ++i) {
        const float d = std::min(dist(px, BubbleSprites::mid(i)), dist(px, BubbleSprites::dark(i)));
        if (d < best_d) best_d = d, best = i;
    }
    return best;
}

// A board that reaches down to row `deep` in one column, hanging from a full top row.
SoloLevel hanging_board(int deep) {
    SoloLevel lv;
    for (int c = 0; c < 10; ++c) lv.board.push_back({0, c, c % 3, BubbleKind::plain});
    for (int r = 1; r <= deep; ++r) lv.board.push_back({r, 0, r % 3, BubbleKind::plain});
    lv.moves = 20;
    lv.colors = 3;
    return lv;
}

}  // namespace

TEST(AppHeadless, AutoplayFiresAndLandsShotsOnAPicturedLevel) {
    const RunResult r = run("autoplay", 420, true);
    ASSERT_TRUE(r.stats.saved_png);
    ASSERT_EQ(r.img.width(), 400);
    EXPECT_GE(r.stats.shots_fired, 3);
    EXPECT_GE(r.stats.shots_landed, r.stats.shots_fired - 1);  // at most the last one in flight
    EXPECT_GT(r.fired_by_play, 0);
    // Not blank: the frame has real contrast, not one flat colour.
    double sum = 0, sq = 0;
    for (int y = 0; y < r.img.height(); y += 4) {
        for (int x = 0; x < r.img.width(); x += 4) {
            const double l = luminance(r.img.get(x, y));
            sum += l, sq += l * l;
        }
    }
    const double n = (r.img.height() / 4) * (r.img.width() / 4);
    EXPECT_GT(std::sqrt(sq / n - (sum / n) * (sum / n)), 0.08);
}

TEST(AppHeadless, LoadedBubbleSitsOnTheLauncherInItsColour) {
    const RunResult r = run("loaded", 12, false);
    ASSERT_TRUE(r.stats.saved_png);
    // Below and right of the centre: clear of the symbol and the highlight.
    const Color px = at(r, {200 + 7, 576 + 9});
    EXPECT_EQ(nearest_bubble_colour(px), r.current) << px.r << " " << px.g << " " << px.b;
    // The next bubble waits in its pod.
    EXPECT_EQ(nearest_bubble_colour(at(r, {114 + 6, 600 + 7})), r.next_colour);
}

TEST(AppHeadless, MissLampsShowUnderALoweredCeiling) {
    // Ceiling lowered by 120 units, one miss of four: the first lamp lit, the last one dark.
    const RunResult r = run("lamps", 6, false, [](VantuApp& a, Platform&) {
        a.play()->start_level(hanging_board(2));
        a.play()->shift_y = a.play()->shift_goal = 120;
        a.play()->ceil_every = 4;
        a.play()->misses = 1;
    });
    ASSERT_TRUE(r.stats.saved_png);
    const float lamp_y = 24 - 19 + 120 - 17;
    EXPECT_TRUE(near(at(r, {170, lamp_y}), hex("#ffb13d"), 0.12f));
    EXPECT_TRUE(near(at(r, {230, lamp_y}), hex("#3a4f8f"), 0.12f));
    // Above the ceiling the wall covers the sky: nothing of the field's plain blue shows.
    EXPECT_FALSE(near(at(r, {380, 90}), hex("#5aa8f5"), 0.05f));
}

TEST(AppHeadless, DangerLineReddensOnlyWhenBubblesComeNear) {
    struct Case {
        int deep;       // deepest row of the hanging column
        bool red;       // the dashed line shows
    };
    const Case cases[] = {{13, true}, {4, false}};
    std::map<bool, Color> seen;
    for (const Case& c : cases) {
        const RunResult r = run("danger" + std::to_string(c.deep), 6, false,
                          [&](VantuApp& a, Platform&) { a.play()->start_level(hanging_board(c.deep)); });
        ASSERT_TRUE(r.stats.saved_png);
        // The centre of the first dash, on the line itself.
        const Color px = at(r, {13, 502});
        seen[c.red] = px;
        if (c.red) {
            EXPECT_GT(px.r - std::max(px.g, px.b), 0.3f) << "deep " << c.deep;
        }
    }
    EXPECT_GT(seen[true].r - seen[true].b, seen[false].r - seen[false].b + 0.2f);
}

TEST(AppHeadless, PressesAimFireSwapAndCancel) {
    struct Case {
        const char* name;
        std::vector<std::pair<PointerAction, Vec2>> gesture;  // one event per frame
        int fired;          // shots that left the launcher
        bool swapped;       // the loaded and next bubbles traded places
        const char* toast;  // the message left on the field
    };
    const Case cases[] = {
        {"fire", {{PointerAction::PRESS, {200, 300}}, {PointerAction::MOTION, {150, 300}},
                  {PointerAction::RELEASE, {150, 300}}}, 1, false, ""},
        {"cancel", {{PointerAction::PRESS, {200, 300}}, {PointerAction::MOTION, {200, 640}},
                    {PointerAction::RELEASE, {200, 640}}}, 0, false, "Shot cancelled"},
        {"below", {{PointerAction::PRESS, {200, 650}}, {PointerAction::RELEASE, {200, 650}}}, 0, false, ""},
        {"pod", {{PointerAction::PRESS, {118, 604}}, {PointerAction::RELEASE, {118, 604}}}, 0, true, ""},
    };
    for (const Case& c : cases) {
        int start_current = -1, start_next = -1;
        const RunResult r = run(std::string("input_") + c.name, 16, false,
                          [&](VantuApp& a, Platform&) {
                              // Two different colours, so a swap shows.
                              a.play()->current = 0;
                              a.play()->next_colour = 4;
                              start_current = 0, start_next = 4;
                          },
                          [&](VantuApp& a, Platform& p, int f) {
                              const int i = f - 2;
                              if (i >= 0 && i < int(c.gesture.size())) {
                                  a.input(p, pointer(c.gesture[i].first, a.plane_to_window(c.gesture[i].second)));
                              }
                          });
        EXPECT_EQ(r.stats.shots_fired, c.fired) << c.name;
        EXPECT_EQ(r.current == start_next && r.next_colour == start_current, c.swapped) << c.name;
        EXPECT_EQ(r.toast, c.toast) << c.name;
    }
}

TEST(AppHeadless, BoardLayersRestWhileNothingMoves) {
    // 90 idle frames of 1/60 s: the layers redraw about every 42 ms, not every frame.
    const RunResult idle = run("idle", 90, false);
    EXPECT_GE(idle.redraws, 25u);
    EXPECT_LE(idle.redraws, 45u);
    // Sweeping the aim every frame changes the picture every frame, so every frame redraws.
    const RunResult moving = run("moving", 90, false, {}, [](VantuApp& a, Platform&, int f) {
        a.play()->angle = -1.2 - 0.005 * f;
    });
    EXPECT_GE(moving.redraws, 88u);
}

// What a frame of a full board asks of the GPU: the bubbles, shadows and pearls share one
// sprite sheet and the world's background is one cached layer, so a solo frame stays within
// a phone's budget of draw calls and painted area. The background layer is rendered once per
// world, however much the aim leans it, and again when the world changes.
TEST(AppHeadless, SoloFramesBatchAndTheWorldLayerRedrawsOnlyWhenTheWorldChanges) {
    uint32_t worst_calls = 0;
    double painted = 0;
    int counted = 0;
    uint64_t layer_before_change = 0, layer_after_change = 0;
    std::string world_before, world_after;
    run("budget", 150, true, [](VantuApp& a, Platform&) { a.play()->level = 45, a.play()->start(true), a.world_changed(); },
        [&](VantuApp& a, Platform& p, int f) {
            const FrameStats st = p.canvas().stats();  // the frame before this one
            if (f > 2 && a.modal_kind().empty() && a.play()->mode() == Mode::play) {
                worst_calls = std::max(worst_calls, st.draw_calls);
                painted += st.pixels / st.frame_pixels;
                ++counted;
            }
            if (f == 100) {
                layer_before_change = a.world_layers().layer_redraws();
                world_before = a.world_layers().world();
                a.play()->level = 16;
                a.play()->start(true);
                a.world_changed();
                a.finish_world_decoding();  // its pictures then go up over the next few frames
            }
            if (f == 149) {
                layer_after_change = a.world_layers().layer_redraws();
                world_after = a.world_layers().world();
            }
        });
    ASSERT_GT(counted, 60);
    EXPECT_LT(worst_calls, 20u);
    EXPECT_LT(painted / counted, 3.0);
    EXPECT_EQ(layer_before_change, 1u);  // 100 frames of leaning and shaking, one render
    EXPECT_NE(world_before, world_after);
    EXPECT_EQ(layer_after_change, 2u);
}

TEST(AppHeadless, FrameLayoutFitsThePortraitCanvas) {
    // The solo plaque reaches 64 units down plus its 3-unit shadow; the top row's upper edge is
    // 5 units below the board's top.
    constexpr float SOLO_FIT = (711 - 67) / 706.0f;
    struct Case {
        Vec2 window;
        Vec2 origin;  // where board canvas point (0, 0) lands in the window
        float fit;    // board units to window units
    };
    const Case cases[] = {
        {{1920, 1080}, {725, 70 + 104.575f}, 1.175f},  // frame 470 x 940, centred
        {{390, 844}, {0, 150.775f}, 0.975f},            // narrow: the whole window
        {{599, 1000}, {59, 1000 - 711 * 480 / 400.0f}, 480 / 400.0f},  // narrow, taller than 940
        // As wide as the board's own shape: the board shrinks so its top row clears the HUD.
        {{400, 711}, {(400 - 400 * SOLO_FIT) / 2, 711 - 711 * SOLO_FIT}, SOLO_FIT},
    };
    std::vector<std::pair<Vec2, Vec2>> got;  // (origin, point (100, 0)) per case
    run("layout", 2, false, [&](VantuApp& a, Platform& p) {
        for (const Case& c : cases) {
            a.resized(p, c.window);
            got.push_back({a.plane_to_window({0, 0}), a.plane_to_window({100, 0})});
        }
        a.resized(p, {400, 711});
    });
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first.x, cases[i].origin.x, 0.01) << i;
        EXPECT_NEAR(got[i].first.y, cases[i].origin.y, 0.01) << i;
        EXPECT_NEAR(got[i].second.x - got[i].first.x, 100 * cases[i].fit, 0.01) << i;
    }
}

TEST(AppHeadless, ResultDialogMainButtonGoesOnOrTriesAgain) {
    struct Case {
        const char* kind;  // the panel shown
        int level;         // the level playing after the tap
        int64_t score;     // the running score after the tap
    };
    const Case cases[] = {{"win", 4, 900}, {"loss", 3, 500}, {"pause", 3, 900}};
    for (const Case& c : cases) {
        int level = 0;
        int64_t score = -1;
        std::string mode_before, mode_after;
        run(std::string("panel_") + c.kind, 8, false,
            [&](VantuApp& a, Platform&) {
                VantuPlay& p = *a.play();
                p.level = 3;
                p.start();
                p.level_start_score = 500;
                p.score = 900;
                a.modal(*mode_named(c.kind), ModalData{2, 60, false, "moves"});
                mode_before = std::string(p.nav().name());
            },
            [&](VantuApp& a, Platform& p, int f) {
                // The dialog's main button: "Next", "Try again" or "Resume".
                const Rect b = a.dialog_button("primary");
                const Vec2 at{b.x + b.w / 2, b.y + b.h / 2};
                if (f == 2) a.input(p, pointer(PointerAction::PRESS, at));
                if (f == 3) a.input(p, pointer(PointerAction::RELEASE, at));
                if (f == 5) {
                    level = a.play()->level, score = a.play()->score;
                    mode_after = std::string(a.play()->nav().name());
                }
            });
        EXPECT_EQ(mode_before, c.kind);
        EXPECT_EQ(mode_after, "play") << c.kind;
        EXPECT_EQ(level, c.level) << c.kind;
        EXPECT_EQ(score, c.score) << c.kind;
    }
}

TEST(AppHeadless, HomeMapAndBackAgain) {
    // A plain start opens on the home screen; Play opens the map, a node starts its level, and
    // the race button's lobby returns home when left without racing.
    std::vector<std::string> modes;
    auto each = [&](VantuApp& a, Platform&, int n) {
        switch (n) {
        case 5: modes.push_back(std::string(a.play()->nav().name())); a.home().activate("play"); break;
        case 10: modes.push_back(std::string(a.play()->nav().name())); a.map().home_pressed(); break;
        case 15: modes.push_back(std::string(a.play()->nav().name())); a.home().activate("race"); break;
        case 20:
            modes.push_back(a.lobby().visible() ? "lobby" : std::string(a.play()->nav().name()));
            a.lobby().close_requested();
            break;
        case 25: modes.push_back(std::string(a.play()->nav().name())); a.home().activate("play"); break;
        case 30: a.map().level_chosen(4); break;
        case 35: modes.push_back(std::string(a.play()->nav().name()) + ":" + std::to_string(a.play()->level)); break;
        default: break;
        }
    };
    const RunResult r = run("home_map", 40, false, {}, each, [](AppConfig& cfg) { cfg.home = true; });
    EXPECT_EQ(modes, (std::vector<std::string>{"home", "map", "home", "lobby", "home", "play:4"}));
    EXPECT_GT(r.img.width(), 0);  // it drew and saved a frame
}
