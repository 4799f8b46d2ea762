// The canvas drawn for real, headless on the software renderer: colours where shapes are,
// antialiased edges, blend modes, clips, pictures, layers and the three shaders. Pixel checks
// allow a small tolerance, since rasterisers may round differently.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "render_helpers.h"

namespace engine {
namespace {

using test::near_colour;
using test::render_frame;

const Color GREY{0.5f, 0.5f, 0.5f, 1};

TEST(CanvasRender, FilledShapesLandWhereTheyAreDrawn) {
    const Image img = render_frame(64, 64, [](Canvas& c) {
        c.fill_rect({8, 8, 16, 16}, Color{1, 0, 0, 1});
        c.fill_circle({44, 44}, 12, Color{0, 1, 0, 1});
    });
    ASSERT_EQ(img.width(), 64);
    EXPECT_TRUE(near_colour(img, 16, 16, {1, 0, 0, 1}));
    EXPECT_TRUE(near_colour(img, 44, 44, {0, 1, 0, 1}));
    EXPECT_TRUE(near_colour(img, 4, 4, BLACK));
    EXPECT_TRUE(near_colour(img, 30, 30, BLACK));
    EXPECT_TRUE(near_colour(img, 44, 58, BLACK));
}

TEST(CanvasRender, AntialiasedEdgesHaveIntermediateValues) {
    const Image img = render_frame(64, 64, [](Canvas& c) {
        c.fill_circle({32, 32}, 20.3f, WHITE);
        c.stroke_line({4, 60}, {60, 50}, WHITE, 2);
    });
    // Along the circle's diagonal edge some pixels are partly covered.
    int partial = 0;
    for (int i = 0; i < 64; ++i) {
        const float v = img.get(i, i).r;
        if (v > 0.08f && v < 0.92f) ++partial;
    }
    EXPECT_GE(partial, 2);
    EXPECT_TRUE(near_colour(img, 32, 32, WHITE));
    // A sloping line shades smoothly from full to nothing across its width.
    float best = 0;
    int mid = 0;
    for (int y = 45; y < 64; ++y) {
        const float v = img.get(32, y).r;
        best = std::max(best, v);
        mid += v > 0.08f && v < 0.92f;
    }
    EXPECT_GT(best, 0.9f);
    EXPECT_GE(mid, 1);
}

TEST(CanvasRender, StrokeWidthsFollowTheTransform) {
    const struct {
        float width, scale;
        int full_rows;  // rows covered fully at the line's middle column
    } cases[] = {
        // A 3-pixel line centred on a pixel boundary leaves half a pixel on each side.
        {4, 1, 4}, {2, 1, 2}, {3, 2, 6}, {6, 0.5f, 2}, {0.5f, 1, 0},
    };
    for (const auto& c : cases) {
        const Image img = test::render_frame(64, 64, [&](Canvas& cv) {
            cv.scale(c.scale, c.scale);
            cv.stroke_line({4 / c.scale, 32 / c.scale}, {60 / c.scale, 32 / c.scale}, WHITE, c.width);
        });
        int full = 0;
        float ink = 0;
        for (int y = 20; y < 44; ++y) {
            const float v = img.get(32, y).r;
            full += v > 0.97f;
            ink += v;
        }
        EXPECT_EQ(full, c.full_rows) << c.width << " at " << c.scale;
        // The total ink across the line is its width in pixels, whatever the fringes do.
        EXPECT_NEAR(ink, c.width * c.scale, 0.15f) << c.width << " at " << c.scale;
    }
}

TEST(CanvasRender, BlendModesOverGrey) {
    const struct {
        const char* name;
        Blend blend;
        Color paint;
        Color want;
    } cases[] = {
        {"normal half alpha", Blend::NORMAL, {1, 0.5f, 0, 0.5f}, {0.75f, 0.5f, 0.25f, 1}},
        {"multiply", Blend::MULTIPLY, {1, 0.5f, 0, 1}, {0.5f, 0.25f, 0, 1}},
        {"multiply half alpha", Blend::MULTIPLY, {0, 0, 0, 0.5f}, {0.25f, 0.25f, 0.25f, 1}},
        {"additive", Blend::ADDITIVE, {0.2f, 0.1f, 0.3f, 1}, {0.7f, 0.6f, 0.8f, 1}},
    };
    for (const auto& c : cases) {
        const Image img = render_frame(32, 32, [&](Canvas& cv) {
            cv.set_blend(c.blend);
            cv.fill_rect({0, 0, 32, 32}, c.paint);
        }, GREY);
        EXPECT_TRUE(near_colour(img, 16, 16, c.want)) << c.name;
    }
}

TEST(CanvasRender, RectangularAndShapedClips) {
    const Image img = render_frame(64, 64, [](Canvas& c) {
        c.save();
        c.clip_rect({0, 0, 32, 64});
        c.fill_rect({0, 0, 64, 32}, Color{1, 0, 0, 1});
        c.restore();
        c.save();
        c.translate(32, 48);
        c.rotate(std::numbers::pi_v<float> / 4);
        c.clip_rect({-8, -8, 16, 16});  // a diamond
        c.rotate(-std::numbers::pi_v<float> / 4);
        c.fill_rect({-16, -16, 32, 32}, Color{0, 0, 1, 1});
        c.restore();
        c.fill_rect({40, 56, 8, 8}, Color{0, 1, 0, 1});  // after the clip: unclipped again
    });
    EXPECT_TRUE(near_colour(img, 16, 16, {1, 0, 0, 1}));
    EXPECT_TRUE(near_colour(img, 48, 16, BLACK));
    EXPECT_TRUE(near_colour(img, 32, 48, {0, 0, 1, 1}));
    EXPECT_TRUE(near_colour(img, 32 + 9, 48 - 9, BLACK));  // inside the square, outside the diamond
    EXPECT_TRUE(near_colour(img, 44, 60, {0, 1, 0, 1}));
}

std::vector<Vec2> disc(Vec2 c, float r, int n = 48) {
    std::vector<Vec2> pts;
    for (int i = 0; i < n; ++i) {
        const float a = 2 * std::numbers::pi_v<float> * i / n;
        pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return pts;
}

TEST(CanvasRender, ShapedClipsHaveSoftEdgesNestAndComeOff) {
    const Image img = render_frame(96, 64, [](Canvas& c) {
        c.save();
        c.clip_shape(disc({24, 32}, 20.3f));
        c.fill_rect({0, 0, 96, 64}, WHITE);
        c.restore();
        // Two clips in one another: only their overlap shows.
        c.save();
        c.clip_shape(disc({64, 32}, 16));
        c.clip_rect({64, 0, 32, 64});
        c.clip_shape(disc({80, 32}, 16));
        c.fill_rect({0, 0, 96, 64}, Color{1, 0, 0, 1});
        c.restore();
        // A layer drawn while a clip is on has its own clips, and the outer one still holds.
        Layer layer = c.make_layer(16, 16);
        c.save();
        c.clip_shape(std::vector<Vec2>{{40, 50}, {56, 50}, {56, 64}, {40, 64}});
        c.begin_layer(layer);
        c.clip_shape(disc({8, 8}, 4));
        c.fill_rect({0, 0, 16, 16}, Color{0, 1, 0, 1});
        c.end_layer();
        c.fill_rect({0, 56, 96, 8}, Color{0, 0, 1, 1});
        c.restore();
        c.draw_layer(layer, {0, 0, 16, 16});
    });
    int soft = 0;
    for (int x = 0; x < 24; ++x) {
        const float v = img.get(x, 32).r;
        soft += v > 0.05f && v < 0.95f;
    }
    EXPECT_GE(soft, 1);
    EXPECT_TRUE(near_colour(img, 24, 32, WHITE));
    EXPECT_TRUE(near_colour(img, 24, 5, BLACK));
    EXPECT_TRUE(near_colour(img, 72, 32, {1, 0, 0, 1}));  // inside both discs
    EXPECT_TRUE(near_colour(img, 58, 32, BLACK));         // first disc only
    EXPECT_TRUE(near_colour(img, 90, 32, BLACK));         // second disc only
    EXPECT_TRUE(near_colour(img, 48, 60, {0, 0, 1, 1}));  // the outer clip after the layer
    EXPECT_TRUE(near_colour(img, 30, 60, BLACK));
    EXPECT_TRUE(near_colour(img, 8, 8, {0, 1, 0, 1}));    // the layer's own clip
    EXPECT_TRUE(near_colour(img, 2, 2, BLACK));
}

Image checker() {
    Image img(2, 2);
    img.set(0, 0, {1, 0, 0, 1});
    img.set(1, 0, {0, 1, 0, 1});
    img.set(0, 1, {0, 0, 1, 1});
    img.set(1, 1, {1, 1, 1, 1});
    return img;
}

TEST(CanvasRender, PicturesAndPictureRegions) {
    const Image img = render_frame(64, 64, [](Canvas& c) {
        const Picture p = c.make_picture(checker(), {false, false, false});
        c.draw_picture(p, {0, 0, 32, 32});
        c.draw_picture_region(p, {1, 1, 1, 1}, {32, 32, 32, 32}, Color{1, 1, 0, 1});  // white, tinted
    });
    EXPECT_TRUE(near_colour(img, 8, 8, {1, 0, 0, 1}));
    EXPECT_TRUE(near_colour(img, 24, 8, {0, 1, 0, 1}));
    EXPECT_TRUE(near_colour(img, 8, 24, {0, 0, 1, 1}));
    EXPECT_TRUE(near_colour(img, 24, 24, WHITE));
    EXPECT_TRUE(near_colour(img, 48, 48, {1, 1, 0, 1}));
}

TEST(CanvasRender, ColourFilterActsLikeCssFilters) {
    const struct {
        const char* name;
        ColorFilter filter;
        Color top, low;  // at 25 % and 90 % of the height
    } cases[] = {
        {"none", {}, {1, 0, 0, 1}, {1, 0, 0, 1}},
        {"saturate 0", {0, 0, 1, 1, 2}, {0.213f, 0.213f, 0.213f, 1}, {0.213f, 0.213f, 0.213f, 1}},
        {"brightness 0.5", {0, 1, 1, 0.5f, 2}, {0.5f, 0, 0, 1}, {0.5f, 0, 0, 1}},
        {"contrast 0.5", {0, 1, 0.5f, 1, 2}, {0.75f, 0.25f, 0.25f, 1}, {0.75f, 0.25f, 0.25f, 1}},
        {"hue 180", {180, 1, 1, 1, 2}, {0, 0.426f, 0.426f, 1}, {0, 0.426f, 0.426f, 1}},
        {"mask from half", {0, 1, 1, 1, 0.5f}, {1, 0, 0, 1}, {0.2f, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        const Image img = render_frame(40, 40, [&](Canvas& cv) {
            const Picture red = cv.make_picture(Image(4, 4, {1, 0, 0, 1}));
            cv.set_color_filter(c.filter);
            cv.draw_picture(red, {0, 0, 40, 40});
        });
        EXPECT_TRUE(near_colour(img, 20, 10, c.top, 8)) << c.name;
        EXPECT_TRUE(near_colour(img, 20, 36, c.low, 10)) << c.name;
    }
}

TEST(CanvasRender, LayersKeepTheirContentsAndComposite) {
    const Image img = render_frame(64, 64, [](Canvas& c) {
        Layer layer = c.make_layer(16, 16);
        c.begin_layer(layer);
        c.fill_rect({0, 0, 8, 16}, Color{1, 0, 0, 1});
        c.end_layer();
        c.draw_layer(layer, {0, 0, 16, 16});
        c.draw_layer(layer, {32, 32, 32, 32}, 0.5f);
    });
    EXPECT_TRUE(near_colour(img, 4, 8, {1, 0, 0, 1}));
    EXPECT_TRUE(near_colour(img, 12, 8, BLACK));  // transparent half of the layer
    EXPECT_TRUE(near_colour(img, 40, 48, {0.5f, 0, 0, 1}));
    EXPECT_TRUE(near_colour(img, 58, 48, BLACK));
}

TEST(CanvasRender, VignetteDarkensTowardTheEdges) {
    const Image img = render_frame(80, 120, [](Canvas& c) {
        c.draw_vignette({0, 0, 80, 120}, {80, 120});
    }, WHITE);
    const float centre = img.get(40, 60).r, edge = img.get(40, 2).r, corner = img.get(1, 1).r;
    EXPECT_GT(centre, 0.97f);
    EXPECT_LT(edge, centre);
    EXPECT_LT(corner, edge);
    EXPECT_LT(corner, 0.75f);
}

TEST(CanvasRender, BackdropBlursWhatIsBehindAndTintsIt) {
    const Image img = render_frame(64, 32, [](Canvas& c) {
        c.fill_rect({32, 0, 32, 32}, WHITE);
        c.draw_backdrop({16, 0, 32, 16}, 7, Color{0, 0, 1, 0.25f});
    });
    // Below the backdrop the hard edge stays hard.
    EXPECT_TRUE(near_colour(img, 30, 24, BLACK));
    EXPECT_TRUE(near_colour(img, 33, 24, WHITE));
    // Inside it the edge is a ramp, with the blue tint over everything.
    const Color left = img.get(29, 8), right = img.get(34, 8);
    EXPECT_GT(left.r, 0.1f);
    EXPECT_LT(right.r, 0.7f);
    EXPECT_GT(right.r, left.r);
    EXPECT_TRUE(near_colour(img, 18, 8, {0, 0, 0.25f, 1}, 10));
    EXPECT_TRUE(near_colour(img, 46, 8, {0.75f, 0.75f, 1, 1}, 10));
}

// A backdrop kept in a layer shows what the live one shows, after what it was taken from is
// gone; blurred from a half-size copy it stays within a few levels of that.
TEST(CanvasRender, ACapturedBackdropShowsWhatTheLiveOneDoes) {
    const Color tint{0, 0, 1, 0.25f};
    auto scene = [](Canvas& c) {
        c.fill_rect({32, 0, 32, 32}, WHITE);
        c.fill_rect({0, 12, 64, 4}, Color{1, 0, 0, 1});
    };
    const Image live = render_frame(64, 32, [&](Canvas& c) {
        scene(c);
        c.draw_backdrop({0, 0, 64, 32}, 7, tint);
    });
    struct Case {
        float scale;
        int tol;
    };
    for (const Case k : {Case{1, 2}, Case{0.5f, 24}}) {
        const Image kept = render_frame(64, 32, [&](Canvas& c) {
            scene(c);
            Layer layer;
            ASSERT_TRUE(c.capture_backdrop(layer, {0, 0, 64, 32}, 7, tint, k.scale));
            EXPECT_EQ(layer.picture().width(), 64);
            c.fill_rect({0, 0, 64, 32}, Color{0, 1, 0, 1});  // the scene is gone; the layer keeps it
            c.draw_layer(layer, {0, 0, 64, 32});
        });
        ASSERT_FALSE(kept.empty());
        for (int y = 2; y < 32; y += 5) {
            for (int x = 2; x < 64; x += 5) EXPECT_TRUE(near_colour(kept, x, y, live.get(x, y), k.tol)) << "scale " << k.scale;
        }
    }
}

}  // namespace
}  // namespace engine
