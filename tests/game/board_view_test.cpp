// The board renderer drawn for real: garbage that is still rising to its cell leaves the cell
// empty (no bubble and no shadow), and the cell fills once the bubble has arrived.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/image.h"
#include "engine/render_helpers.h"
#include "engine/sim_engine.h"
#include "game/board_view.h"
#include "game/cannon.h"
#include "game/companion.h"

namespace {

using engine::Color;
using engine::Image;

float distance(Color a, Color b) { return 255 * std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)}); }

TEST(BoardViewRender, RisingGarbageLeavesItsCellClear) {
    SimulatedEngine sim{3};
    VantuPlay play;
    SoloLevel lv;
    lv.board = {{0, 0, 1, BubbleKind::plain}, {6, 4, 2, BubbleKind::plain}};
    lv.moves = 10;
    play.start_level(lv);
    const Color back = engine::hex("#406080");
    const FieldPoint cell = play.point(6, 4);
    auto frame = [&](bool rising) {
        play.arrivals.clear();
        if (rising) play.arrivals.push_back({6, 4, 2, 0.45});  // just launched from below the field
        BoardView view;
        view.play = &play;
        Image img = engine::test::render_frame(400, 711, [&](engine::Canvas& c) {
            c.fill_rect({0, 0, 400, 711}, back);
            view.draw(c, {0, 0}, 1);
            view.release();
        }, back);
        return img;
    };
    const Image rising = frame(true), landed = frame(false);
    ASSERT_FALSE(rising.empty());
    ASSERT_FALSE(landed.empty());
    // Just below the cell, where a resting bubble's contact shadow falls.
    const int x = int(cell.x), y = int(cell.y + 19 + 3);
    EXPECT_LT(distance(rising.get(x, y), back), 6) << "a smudge where the garbage will land";
    EXPECT_LT(distance(rising.get(x, int(cell.y)), back), 6);
    EXPECT_GT(distance(landed.get(x, int(cell.y)), back), 40) << "the landed bubble shows";
}

}  // namespace
