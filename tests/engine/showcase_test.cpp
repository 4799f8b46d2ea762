// The engine showcase drawn headless: colours at chosen places, an antialiased rim, the blurred
// backdrop, the pointer ring, the tone, and a frame with no draw call that a state change did
// not require.
#include <gtest/gtest.h>

#include <cmath>

#include "render_helpers.h"
#include "showcase.h"

namespace engine {
namespace {

using test::near_colour;

struct ShowcaseRun {
    Image img;
    showcase::ShowcaseApp* app = nullptr;
};

// Stands in for the platform's event delivery: a pointer motion before the first frame.
struct PointedShowcase final : App {
    showcase::ShowcaseApp inner;
    Vec2 at;
    PointedShowcase(showcase::Options o, Vec2 p) : inner(std::move(o)), at(p) {}
    void start(Platform& p) override {
        inner.start(p);
        PointerEvent e;
        e.x = at.x;
        e.y = at.y;
        inner.input(p, e);
    }
    void frame(Platform& p, Canvas& c, double dt) override { inner.frame(p, c, dt); }
    void stop(Platform& p) override { inner.stop(p); }
};

float luminance(Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

float patch_stddev(const Image& img, int x0, int y0, int n) {
    double sum = 0, sq = 0;
    for (int y = y0; y < y0 + n; ++y) {
        for (int x = x0; x < x0 + n; ++x) {
            const double l = luminance(img.get(x, y));
            sum += l;
            sq += l * l;
        }
    }
    const double m = sum / (n * n);
    return static_cast<float>(std::sqrt(std::max(0.0, sq / (n * n) - m * m)));
}

float patch_mean(const Image& img, int x0, int y0, int n) {
    double sum = 0;
    for (int y = y0; y < y0 + n; ++y) {
        for (int x = x0; x < x0 + n; ++x) sum += luminance(img.get(x, y));
    }
    return static_cast<float>(sum / (n * n));
}

class Showcase : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        showcase::Options o;
        o.headless = true;
        o.frames = 3;
        o.out = test::temp_path("showcase.png");
        app = new PointedShowcase(o, POINTER);
        AppOptions ao;
        ao.width = 400;
        ao.height = 711;
        ao.headless = true;
        ao.fixed_dt = 1.0 / 60;
        rc = run_app(*app, ao);
        img = load_image(o.out).value_or(Image{});
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }
    static constexpr Vec2 POINTER{80, 250};
    static inline PointedShowcase* app = nullptr;
    static inline int rc = -1;
    static inline Image img;
};

TEST_F(Showcase, RunsHeadlessAndWritesItsFrame) {
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(app->inner.saved());
    ASSERT_EQ(img.width(), 400);
    ASSERT_EQ(img.height(), 711);
    EXPECT_TRUE(app->inner.tone_started());
}

TEST_F(Showcase, SwatchesHaveTheirColours) {
    ASSERT_FALSE(img.empty());
    const struct {
        const char* name;
        Rect at;
        Color want;
    } cases[] = {
        {"red", showcase::SWATCH_RED, {1, 0, 0, 1}},
        {"gold", showcase::SWATCH_GOLD, hex("#FFC83D")},
        {"white", showcase::SWATCH_WHITE, WHITE},
        {"multiply", showcase::MULTIPLY_AT, {0.5f, 0.5f, 1, 1}},
        {"additive", showcase::ADD_AT, {0.8f, 0.8f, 0.8f, 1}},
    };
    for (const auto& c : cases) {
        const int x = static_cast<int>(c.at.x + c.at.w / 2), y = static_cast<int>(c.at.y + c.at.h / 2);
        EXPECT_TRUE(near_colour(img, x, y, c.want, 4)) << c.name;
        // Whole pixels inside a swatch's edge are the same colour: no fringe on upright rectangles.
        EXPECT_TRUE(near_colour(img, static_cast<int>(c.at.x) + 1, static_cast<int>(c.at.y) + 1, c.want, 4)) << c.name;
    }
}

TEST_F(Showcase, DiscRimIsAntialiased) {
    ASSERT_FALSE(img.empty());
    const Vec2 c = showcase::EDGE_CIRCLE;
    const float r = showcase::EDGE_RADIUS;
    const float inside = img.get(static_cast<int>(c.x), static_cast<int>(c.y)).r;
    const float outside = img.get(static_cast<int>(c.x - r - 4), static_cast<int>(c.y)).r;
    ASSERT_GT(outside - inside, 0.3f);
    // Around the rim many pixels are partly covered; well inside and well outside none are.
    int rim_partial = 0, stray = 0;
    for (int y = static_cast<int>(c.y - r - 3); y <= static_cast<int>(c.y + r + 3); ++y) {
        for (int x = static_cast<int>(c.x - r - 3); x <= static_cast<int>(c.x + r + 3); ++x) {
            const float d = length(Vec2{x + 0.5f, y + 0.5f} - c);
            const float v = img.get(x, y).r;
            const bool partial = v > inside + 0.08f && v < outside - 0.08f;
            if (std::fabs(d - r) < 1.0f) rim_partial += partial;
            else if (std::fabs(d - r) > 1.5f) stray += partial;
        }
    }
    EXPECT_GE(rim_partial, static_cast<int>(2 * 3.14159f * r * 0.5f));
    EXPECT_EQ(stray, 0);  // the fringe is about one pixel wide, not a blur
}

TEST_F(Showcase, BackdropBlursAndDarkensTheBoardUnderTheDialog) {
    ASSERT_FALSE(img.empty());
    // Same bubble row, inside and outside the dialog.
    const float in_sd = patch_stddev(img, 50, 298, 20), out_sd = patch_stddev(img, 10, 298, 20);
    EXPECT_LT(in_sd, out_sd * 0.6f);
    EXPECT_LT(patch_mean(img, 50, 298, 20), patch_mean(img, 10, 298, 20) - 0.1f);
}

TEST_F(Showcase, PointerRingFollowsThePointer) {
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(app->inner.pointer(), POINTER);
    const int x = static_cast<int>(POINTER.x + 14), y = static_cast<int>(POINTER.y);
    EXPECT_GT(img.get(x, y).r + img.get(x, y).g + img.get(x, y).b, 2.7f);
}

TEST_F(Showcase, DrawCallsAreOnlyThoseStateChangesRequire) {
    const FrameStats s = app->inner.last_stats();
    EXPECT_TRUE(app->inner.no_redundant_calls());
    EXPECT_GT(s.draw_calls, 0u);
    EXPECT_LT(s.draw_calls, 40u);
    // Every call beyond the first is paid for by a state change (the backdrop makes three).
    EXPECT_LE(s.draw_calls, s.state_changes + 1 + 2);
}

}  // namespace
}  // namespace engine
