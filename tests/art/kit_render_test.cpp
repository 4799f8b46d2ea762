// The drawing kit drawn for real, headless on the software renderer: text alignment, baseline,
// outlines and shadows; boxes and texture fills; and every icon inside its design box. Pixel
// checks allow a small tolerance, since rasterisers round differently.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/render_helpers.h"
#include "art/kit.h"

namespace {

using engine::BLACK;
using engine::Canvas;
using engine::Color;
using engine::Image;
using engine::Rect;
using engine::Vec2;
using engine::WHITE;
using engine::test::near_colour;
using engine::test::render_frame;

// Renders one frame and releases the kit's textures before its canvas goes.
Image render(int w, int h, const std::function<void(Canvas&)>& draw, Color clear = BLACK) {
    return render_frame(w, h, [&](Canvas& c) {
        draw(c);
        UiKit::release_textures();
    }, clear);
}

// The box around pixels differing from the background by more than tol, within area.
struct Ink {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool any() const { return x1 >= 0; }
    float cx() const { return (x0 + x1 + 1) / 2.0f; }
};

Ink ink(const Image& img, Rect area, Color background, float tol = 40) {
    Ink k;
    for (int y = static_cast<int>(area.y); y < static_cast<int>(area.bottom()); ++y) {
        for (int x = static_cast<int>(area.x); x < static_cast<int>(area.right()); ++x) {
            const Color c = img.get(x, y);
            const float d = 255 * std::max({std::fabs(c.r - background.r), std::fabs(c.g - background.g),
                                            std::fabs(c.b - background.b)});
            if (d > tol) k.x0 = std::min(k.x0, x), k.y0 = std::min(k.y0, y), k.x1 = std::max(k.x1, x), k.y1 = std::max(k.y1, y);
        }
    }
    return k;
}

// Pixels within tol of a colour, within area.
int count_near(const Image& img, Rect area, Color want, float tol = 40) {
    int n = 0;
    for (int y = static_cast<int>(area.y); y < static_cast<int>(area.bottom()); ++y) {
        for (int x = static_cast<int>(area.x); x < static_cast<int>(area.right()); ++x) {
            const Color c = img.get(x, y);
            n += 255 * std::max({std::fabs(c.r - want.r), std::fabs(c.g - want.g), std::fabs(c.b - want.b)}) <= tol;
        }
    }
    return n;
}

TEST(KitTextRender, AlignPutsTheLeftEndCentreOrRightEndOnX) {
    const Image img = render(400, 150, [](Canvas& c) {
        for (int align = 0; align < 3; ++align) {
            UiKit::text(c, "HIH", {200, 25.0f + align * 50}, 32, WHITE, align, "lilita");
        }
    });
    ASSERT_FALSE(img.empty());
    const float w = UiKit::text_width("HIH", 32);
    const Ink left = ink(img, {0, 0, 400, 50}, BLACK), mid = ink(img, {0, 50, 400, 50}, BLACK),
              right = ink(img, {0, 100, 400, 50}, BLACK);
    ASSERT_TRUE(left.any() && mid.any() && right.any());
    // Ink sits inside the advance box by the side bearings, a few pixels at most.
    EXPECT_GE(left.x0, 199);
    EXPECT_LE(left.x0, 206);
    EXPECT_NEAR(left.x1, 200 + w, 6);
    EXPECT_NEAR(mid.cx(), 200, 1.5f);  // "HIH" is symmetric
    EXPECT_LE(right.x1, 201);
    EXPECT_GE(right.x1, 194);
}

TEST(KitTextRender, BaselineAndMiddleVerticalPlacement) {
    const float size = 40;
    const Image img = render(300, 200, [&](Canvas& c) {
        UiKit::text(c, "HH", {80, 70}, size, WHITE, 1, "lilita", {.valign = "baseline"});
        UiKit::text(c, "HH", {220, 70}, size, WHITE, 1, "lilita");
    });
    const Ink base = ink(img, {0, 0, 150, 200}, BLACK), middle = ink(img, {150, 0, 150, 200}, BLACK);
    ASSERT_TRUE(base.any() && middle.any());
    EXPECT_NEAR(base.y1 + 1, 70, 1.5f);  // the H stands on the baseline
    const engine::FontMetrics m = engine::font_metrics(*UiKit::font("lilita")->face, size);
    EXPECT_NEAR(middle.y1 + 1, 70 + (m.ascent - m.descent) / 2 - 0.06f * size, 1.5f);
    // Capitals come out roughly centred on pos.y (the nudge lifts them a touch).
    EXPECT_NEAR((middle.y0 + middle.y1) / 2.0f, 70, size * 0.15f);
}

TEST(KitTextRender, OutlinesWidenTheInkAndShadowsOfOutlinedTextAreOutlinedToo) {
    const Color red{1, 0, 0, 1}, green{0, 1, 0, 1};
    const Image img = render(400, 230, [&](Canvas& c) {
        UiKit::text(c, "Pop", {100, 50}, 40, WHITE, 1, "fredoka");
        UiKit::text(c, "Pop", {300, 50}, 40, WHITE, 1, "fredoka", {.outline = 3.4f, .outline_color = red});
        // The shadow lies fully below its text, so its own ink can be measured apart.
        UiKit::text(c, "Pop", {300, 120}, 40, WHITE, 1, "fredoka",
                    {.outline = 3, .outline_color = red, .shadows = {{{0, 60}, green}}});
        UiKit::text(c, "", {50, 150}, 40, WHITE);       // empty: nothing
        UiKit::text(c, "Pop", {50, 190}, 0.4f, WHITE);  // rounds to 0 px: nothing
    });
    const Ink plain = ink(img, {0, 0, 200, 100}, BLACK), outlined = ink(img, {200, 0, 200, 100}, BLACK);
    ASSERT_TRUE(plain.any() && outlined.any());
    // round(3.4) = 3 units of outline on each side.
    EXPECT_NEAR((outlined.x1 - outlined.x0) - (plain.x1 - plain.x0), 6, 2);
    EXPECT_GT(count_near(img, {200, 0, 200, 100}, red), 100);
    EXPECT_EQ(count_near(img, {0, 0, 200, 100}, red), 0);
    const Ink text = ink(img, {200, 80, 200, 76}, BLACK), shadow = ink(img, {200, 156, 200, 74}, BLACK);
    ASSERT_TRUE(shadow.any());
    EXPECT_NEAR(shadow.x1 - shadow.x0, text.x1 - text.x0, 1.5f);
    // The shadow's outline is drawn in the shadow's colour, not the outline colour.
    EXPECT_GT(count_near(img, {200, 156, 200, 74}, green), 200);
    EXPECT_EQ(count_near(img, {200, 156, 200, 74}, red), 0);
    EXPECT_FALSE(ink(img, {0, 130, 150, 100}, BLACK).any());
}

TEST(KitPaintRender, BoxBorderFaceShadowAndTextureFills) {
    const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1}, face{0.2f, 0.8f, 0.2f, 1};
    const Image img = render(200, 120, [&](Canvas& c) {
        // Border 3 with radius 2: the face inside has square corners.
        UiKit::box(c, {10, 10, 60, 40}, 2, face, 3, UiKit::GOLD, {{{0, 8}, blue}});
        // A texture with empty bounds maps onto the points' own box: red on top, blue below.
        UiKit::fill(c, UiKit::rrect_points({100, 10, 80, 100}, 0), UiKit::vgrad(c, {red, blue}));
        // Degenerate fills draw nothing.
        UiKit::fill(c, {{20, 80}, {60, 80}}, WHITE);
        UiKit::fill(c, {{20, 90}, {60, 90}, {40, 90.02f}}, WHITE);
    });
    EXPECT_TRUE(near_colour(img, 13, 13, face, 12));        // the inner corner is square
    EXPECT_TRUE(near_colour(img, 40, 11, UiKit::GOLD, 12));  // the border
    EXPECT_TRUE(near_colour(img, 40, 54, blue, 12));        // the shadow below the box
    EXPECT_TRUE(near_colour(img, 140, 11, red, 12));
    EXPECT_TRUE(near_colour(img, 140, 108, blue, 12));
    EXPECT_TRUE(near_colour(img, 140, 60, {0.5f, 0, 0.5f, 1}, 12));
    EXPECT_FALSE(ink(img, {10, 70, 70, 50}, BLACK).any());
}

TEST(KitPaintRender, AngledGradientsFollowCssAnglesAndSoftShadowsFadeOutward) {
    const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    const Image img = render(300, 100, [&](Canvas& c) {
        const engine::Picture grad = UiKit::vgrad(c, {red, blue});
        const struct {
            Rect r;
            float deg;
        } fills[] = {{{0, 0, 80, 80}, 90}, {{100, 0, 80, 80}, 180}};
        for (const auto& f : fills) UiKit::fill_angle(c, UiKit::rrect_points(f.r, 0), grad, f.r, f.deg);
        UiKit::soft_shadow(c, {220, 20, 40, 40}, 4, {0, 0}, 20, engine::BLACK);
    }, WHITE);
    // 90 degrees points right: first colour on the left, last on the right; 180 points down.
    EXPECT_TRUE(near_colour(img, 2, 40, red, 14));
    EXPECT_TRUE(near_colour(img, 77, 40, blue, 14));
    EXPECT_TRUE(near_colour(img, 140, 2, red, 14));
    EXPECT_TRUE(near_colour(img, 140, 77, blue, 14));
    // Four layers of a fifth each: darkest where all overlap, lighter step by step outward.
    const float centre = img.get(240, 40).r, near_edge = img.get(240, 20 - 5).r, far_edge = img.get(240, 20 - 10).r;
    EXPECT_NEAR(centre, std::pow(0.8f, 4), 0.03f);
    EXPECT_GT(near_edge, centre + 0.05f);
    EXPECT_GT(far_edge, near_edge + 0.05f);
    EXPECT_TRUE(near_colour(img, 240, 2, WHITE, 3));  // past the widest layer (12 units)
}

TEST(KitTextRender, AlphaFadesFillOutlineAndShadowsAlike) {
    const Image img = render(200, 80, [](Canvas& c) {
        UiKit::fill(c, UiKit::rrect_points({0, 0, 200, 80}, 0), Color{0, 0, 0, 1});
        UiKit::text(c, "IIII", {50, 40}, 60, WHITE, 1, "lilita");
        UiKit::text(c, "IIII", {150, 40}, 60, WHITE, 1, "lilita", {.alpha = 0.5f});
    });
    const Ink full = ink(img, {0, 0, 100, 80}, BLACK, 200), half = ink(img, {100, 0, 100, 80}, BLACK, 200);
    ASSERT_TRUE(full.any());
    EXPECT_FALSE(half.any());  // nothing reaches full white at half alpha
    EXPECT_GT(count_near(img, {100, 0, 100, 80}, {0.5f, 0.5f, 0.5f, 1}, 10), 100);
}

TEST(KitIconRender, StarGreysAndShine) {
    const Image img = render(200, 64, [](Canvas& c) {
        UiKit::star(c, {0, 0, 48, 48});
        UiKit::star(c, {60, 0, 48, 48}, 0.6f, true);
        UiKit::star(c, {120, 0, 48, 48}, 0);
    }, WHITE);
    EXPECT_TRUE(near_colour(img, 24, 28, UiKit::GOLD, 10));
    const float lg = (0.2126f * UiKit::GOLD.r + 0.7152f * UiKit::GOLD.g + 0.0722f * UiKit::GOLD.b) * 0.6f;
    EXPECT_TRUE(near_colour(img, 84, 28, {lg, lg, lg, 1}, 10));
    EXPECT_TRUE(near_colour(img, 144, 28, BLACK, 10));
    // The shine stroke is white on the gold star only: on the grey star that spot stays grey.
    EXPECT_GT(img.get(21, 16).b, 0.7f);
    EXPECT_TRUE(near_colour(img, 60 + 21, 16, {lg, lg, lg, 1}, 40));
}

// Every icon drawn in a cell of its own: ink inside its design box, nothing outside it.
TEST(KitIconRender, EveryIconDrawsWithinItsDesignBox) {
    struct Case {
        const char* name;
        std::function<void(Canvas&, Rect)> draw;
    };
    auto centred = [](Rect r) { return Vec2{r.x + r.w / 2, r.y + r.h / 2}; };
    const std::vector<Case> cases = {
        {"star", [](Canvas& c, Rect r) { UiKit::star(c, r); }},
        {"coin", [](Canvas& c, Rect r) { UiKit::coin(c, r); }},
        {"bomb", [](Canvas& c, Rect r) { UiKit::booster(c, "bomb", r); }},
        {"rainbow", [](Canvas& c, Rect r) { UiKit::booster(c, "rainbow", r); }},
        {"lightning", [](Canvas& c, Rect r) { UiKit::booster(c, "lightning", r); }},
        {"fire", [](Canvas& c, Rect r) { UiKit::booster(c, "fire", r); }},
        {"lock", [](Canvas& c, Rect r) { UiKit::lock(c, r, UiKit::NAVY); }},
        {"pin", [](Canvas& c, Rect r) { UiKit::pin(c, r); }},
        {"pause", [&](Canvas& c, Rect r) { UiKit::pause_icon(c, centred(r), r.w, UiKit::NAVY); }},
        {"sound on", [&](Canvas& c, Rect r) { UiKit::sound_icon(c, centred(r), r.w, true, UiKit::NAVY); }},
        {"sound off", [&](Canvas& c, Rect r) { UiKit::sound_icon(c, centred(r), r.w, false, UiKit::NAVY); }},
        {"note", [&](Canvas& c, Rect r) { UiKit::note_icon(c, centred(r), r.w, UiKit::NAVY); }},
        {"chest", [](Canvas& c, Rect r) { UiKit::chest(c, r); }},
        {"chest dim", [](Canvas& c, Rect r) { UiKit::chest(c, r, true); }},
        {"gear", [&](Canvas& c, Rect r) { UiKit::icon(c, "gear", centred(r), r.w, UiKit::NAVY); }},
        {"heart", [&](Canvas& c, Rect r) { UiKit::icon(c, "heart", centred(r), r.w, UiKit::NAVY); }},
        {"trophy", [&](Canvas& c, Rect r) { UiKit::icon(c, "trophy", centred(r), r.w, UiKit::NAVY); }},
        {"home", [&](Canvas& c, Rect r) { UiKit::icon(c, "home", centred(r), r.w, UiKit::NAVY); }},
        {"glyph lock", [&](Canvas& c, Rect r) { UiKit::icon(c, "lock", centred(r), r.w, UiKit::NAVY); }},
    };
    constexpr int CELL = 100, BOX = 72, COLS = 5;
    auto box_of = [&](size_t i) {
        return Rect{static_cast<float>(i % COLS * CELL + (CELL - BOX) / 2),
                    static_cast<float>(i / COLS * CELL + (CELL - BOX) / 2), BOX, BOX};
    };
    const int rows = static_cast<int>((cases.size() + COLS - 1) / COLS);
    const Image img = render(COLS * CELL, rows * CELL, [&](Canvas& c) {
        for (size_t i = 0; i < cases.size(); ++i) cases[i].draw(c, box_of(i));
    }, WHITE);
    ASSERT_FALSE(img.empty());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Rect b = box_of(i);
        const Ink k = ink(img, {b.x - 13, b.y - 13, b.w + 26, b.h + 26}, WHITE, 24);
        ASSERT_TRUE(k.any()) << cases[i].name << " drew nothing";
        // One pixel of antialiasing fringe (and the trophy handles' stroke) may reach past the box.
        EXPECT_GE(k.x0, b.x - 2) << cases[i].name;
        EXPECT_GE(k.y0, b.y - 2) << cases[i].name;
        EXPECT_LE(k.x1, b.right() + 2) << cases[i].name;
        EXPECT_LE(k.y1, b.bottom() + 2) << cases[i].name;
        // And it fills its box, rather than a corner of it.
        EXPECT_GT((k.x1 - k.x0) * (k.y1 - k.y0), BOX * BOX / 4) << cases[i].name;
    }
}

TEST(KitIconRender, UnknownKindsDrawNothing) {
    const Image img = render(100, 100, [](Canvas& c) {
        UiKit::booster(c, "freeze", {0, 0, 48, 48});
        UiKit::icon(c, "cog", {75, 75}, 40, BLACK);
    }, WHITE);
    EXPECT_FALSE(ink(img, {0, 0, 100, 100}, WHITE, 4).any());
}

}  // namespace
