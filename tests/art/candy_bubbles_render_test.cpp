// Bubble sprites drawn for real, headless: where the shadow falls, what the ice overlay adds,
// and the live decorations of the special shots with and without reduced motion.
#include <gtest/gtest.h>

#include <functional>

#include "art/candy_bubbles.h"
#include "engine/render_helpers.h"
#include "art/kit.h"

namespace {

using engine::Canvas;
using engine::Color;
using engine::hex;
using engine::Image;
using engine::Vec2;
using engine::WHITE;
using engine::test::near_colour;
using engine::test::render_frame;

Image render(int w, int h, const std::function<void(Canvas&)>& draw, Color clear = WHITE) {
    return render_frame(w, h, [&](Canvas& c) {
        draw(c);
        CandyBubbles::release_textures();
        UiKit::release_textures();
    }, clear);
}

// x of the darkness-weighted centre of a region (white background).
float dark_centre_x(const Image& img, int x0, int y0, int w, int h) {
    float sum = 0, wsum = 0;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            const float dark = 1 - img.get(x, y).r;
            sum += (x + 0.5f) * dark, wsum += dark;
        }
    }
    return wsum > 0 ? sum / wsum : -1;
}

TEST(CandyRender, ShadowFallsAwayFromTheLight) {
    const Image img = render(200, 100, [](Canvas& c) {
        CandyBubbles::shadow(c, {50, 50}, 30, false);
        CandyBubbles::shadow(c, {150, 50}, 30, true);
    });
    ASSERT_FALSE(img.empty());
    EXPECT_GT(dark_centre_x(img, 0, 0, 100, 100), 50 + 3);    // day: to the right
    EXPECT_LT(dark_centre_x(img, 100, 0, 100, 100), 150 - 3);  // night: to the left
}

TEST(CandyRender, IceAddsAnOverlayReachingPastTheBubbleAndStoneIgnoresColour) {
    const float r = 19;
    const Color night_sky = hex("#1B2A6B");
    const Image img = render(240, 60, [&](Canvas& c) {
        CandyBubbles::draw(c, {30, 30}, r, 2, false);
        CandyBubbles::draw(c, {90, 30}, r, 2, false, 1, "ice");
        CandyBubbles::draw(c, {150, 30}, r, 2, false, 1, "stone");
        CandyBubbles::draw(c, {210, 30}, r, 5, true, 1, "stone");
    }, night_sky);
    // Just past the bubble's edge (r + 1.5) the plain bubble shows the sky; the icy one shows
    // the white dashes of its rim most of the way round.
    int plain = 0, icy = 0;
    for (int i = 0; i < 72; ++i) {
        const float a = i * std::numbers::pi_v<float> / 36;
        const Vec2 d{std::cos(a) * (r + 1.5f), std::sin(a) * (r + 1.5f)};
        plain += !near_colour(img, static_cast<int>(30 + d.x), static_cast<int>(30 + d.y), night_sky, 30);
        const Color c = img.get(static_cast<int>(90 + d.x), static_cast<int>(30 + d.y));
        icy += c.r > 0.6f && c.g > 0.6f && c.b > 0.6f;  // the white dashes over the dark sky
    }
    EXPECT_LT(plain, 8);
    EXPECT_GT(icy, 36);
    for (auto [x, y] : {std::pair{150, 24}, {150, 38}, {144, 30}}) {
        EXPECT_TRUE(near_colour(img, x, y, img.get(x + 60, y), 10)) << x << "," << y;
    }
}

TEST(CandyRender, BombSparkFlickersUnlessMotionIsReduced) {
    // sin(40 t) < 0 at t = 0.1: the spark is out (orange) unless reduced motion holds it lit.
    const float r = 30;
    const Vec2 spark_at{0.85f * r, -1.02f * r};
    const Image img = render(200, 100, [&](Canvas& c) {
        CandyBubbles::special(c, {50, 60}, r, "bomb", 0.1);
        CandyBubbles::special(c, {150, 60}, r, "bomb", 0.1, true);
    });
    EXPECT_TRUE(near_colour(img, static_cast<int>(50 + spark_at.x), static_cast<int>(60 + spark_at.y), hex("#FF5A1F"), 12));
    EXPECT_TRUE(near_colour(img, static_cast<int>(150 + spark_at.x), static_cast<int>(60 + spark_at.y), hex("#FFD93B"), 12));
}

TEST(CandyRender, RainbowSpinsWithTimeButNotUnderReducedMotion) {
    const float r = 30;
    const Image img = render(240, 140, [&](Canvas& c) {
        const double times[2] = {0.0, 0.5};
        for (int k = 0; k < 2; ++k) {
            CandyBubbles::special(c, {40 + k * 80.0f, 35}, r, "rainbow", times[k]);
            CandyBubbles::special(c, {40 + k * 80.0f, 105}, r, "rainbow", times[k], true);
        }
    });
    // A point low on the ball (clear of the highlight) changes colour as the sweep turns.
    const Vec2 probe{0, 0.6f * r};
    auto at = [&](float cx, float cy) { return img.get(static_cast<int>(cx + probe.x), static_cast<int>(cy + probe.y)); };
    const Color spun0 = at(40, 35), spun1 = at(120, 35), still0 = at(40, 105), still1 = at(120, 105);
    EXPECT_GT(std::fabs(spun0.r - spun1.r) + std::fabs(spun0.g - spun1.g) + std::fabs(spun0.b - spun1.b), 0.3f);
    EXPECT_TRUE(near_colour(img, 120, static_cast<int>(105 + probe.y), still0, 8));
    (void)still1;
}

}  // namespace
