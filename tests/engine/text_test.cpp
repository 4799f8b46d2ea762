// Text: font loading, metrics, kerning, spacing and carets on the CPU; then drawn headless with
// outline and shadow, checking where the colours land and that every pass shares one draw call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/canvas_device.h"
#include "engine/text.h"
#include "render_helpers.h"

namespace engine {
namespace {

const std::string SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

FontRef sans() {
    static FontRef f = load_font(SANS);
    return f;
}

TEST(Text, MissingOrBrokenFontsAreNone) {
    EXPECT_EQ(load_font("/nonexistent/font.ttf"), nullptr);
    EXPECT_EQ(font_from_memory({1, 2, 3, 4, 5}), nullptr);
    EXPECT_EQ(font_from_memory({}), nullptr);
    ASSERT_NE(sans(), nullptr);
}

TEST(Text, SystemFontsAreFoundByFamily) {
    const auto regular = find_system_font("DejaVu Sans");
    ASSERT_TRUE(regular.has_value());
    EXPECT_NE(regular->find("DejaVuSans.ttf"), std::string::npos);
    const auto bold = find_system_font("DejaVu Sans", 700);
    ASSERT_TRUE(bold.has_value());
    EXPECT_NE(bold->find("DejaVuSans-Bold.ttf"), std::string::npos);
    EXPECT_FALSE(find_system_font("No Such Family Anywhere").has_value());
}

TEST(Text, WidthsScaleWithSizeAndSpacing) {
    const Font& f = *sans();
    const float w20 = text_width(f, "Bubbles", 20), w40 = text_width(f, "Bubbles", 40);
    EXPECT_GT(w20, 40);
    EXPECT_NEAR(w40, 2 * w20, 0.01f);
    EXPECT_NEAR(text_width(f, "Bubbles", 20, 3), w20 + 7 * 3, 0.01f);
    EXPECT_EQ(text_width(f, "", 20), 0);
    EXPECT_EQ(text_width(f, "abc", 0), 0);
    const FontMetrics m = font_metrics(f, 20);
    EXPECT_GT(m.ascent, 14);
    EXPECT_GT(m.descent, 3);
    EXPECT_LT(m.ascent, 22);
}

TEST(Text, KerningPullsPairsTogether) {
    const Font& f = *sans();
    EXPECT_LT(text_width(f, "AV", 40), text_width(f, "A", 40) + text_width(f, "V", 40) - 0.5f);
    EXPECT_NEAR(text_width(f, "HH", 40), 2 * text_width(f, "H", 40), 0.01f);
}

TEST(Text, CaretPositionsRunAlongTheText) {
    const Font& f = *sans();
    const std::vector<float> xs = caret_positions(f, "a\xC3\xA9z", 20);  // three characters
    ASSERT_EQ(xs.size(), 4u);
    EXPECT_EQ(xs[0], 0);
    EXPECT_LT(xs[1], xs[2]);
    EXPECT_NEAR(xs[3], text_width(f, "a\xC3\xA9z", 20), 0.01f);
}

// DejaVu Serif has no Hebrew and DejaVu Sans has: a serif face with the sans as its fallback
// stands for a game face meeting a player's name in another script.
const std::string SERIF = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const std::string HEBREW = "\u05D3\u05E0\u05D4";  // three letters

TEST(TextFallback, LackedCharactersAskForAFallbackAndThenComeFromIt) {
    // Loaded here, not shared, so the fallback given below stays this test's.
    const FontRef serif = load_font(SERIF), fallback = load_font(SANS);
    ASSERT_NE(serif, nullptr);
    const std::string name = "Dana " + HEBREW;
    text_width(*serif, "Dana", 20);
    EXPECT_FALSE(wants_fallback_font(*serif)) << "every character is the font's own";
    text_width(*serif, "line\nbreak\t", 20);
    EXPECT_FALSE(wants_fallback_font(*serif)) << "control characters are no reason to fetch a face";
    const float boxed = text_width(*serif, name, 20);
    EXPECT_TRUE(wants_fallback_font(*serif));

    set_fallback_font(*serif, fallback);
    EXPECT_FALSE(wants_fallback_font(*serif));
    // The Latin part keeps the serif's advances; the Hebrew takes the sans's, and no pair
    // kerning reaches across the change of face.
    const float expected = text_width(*serif, "Dana ", 20) + text_width(*fallback, HEBREW, 20);
    EXPECT_NEAR(text_width(*serif, name, 20), expected, 0.01f);
    EXPECT_NE(text_width(*serif, name, 20), boxed);
    const std::vector<float> carets = caret_positions(*serif, name, 20);
    ASSERT_EQ(carets.size(), 9u);
    EXPECT_TRUE(std::is_sorted(carets.begin(), carets.end()));
    EXPECT_NEAR(carets.back(), expected, 0.01f);
    // What neither face has is still the serif's box, and asks for nothing more.
    EXPECT_NEAR(text_width(*serif, "\u4E00", 20), text_width(*serif, "\u4E01", 20), 0.01f);
    EXPECT_FALSE(wants_fallback_font(*serif));
    // A face is never its own fallback.
    set_fallback_font(*fallback, fallback);
    text_width(*fallback, "\u4E00", 20);
    EXPECT_TRUE(wants_fallback_font(*fallback));
}

TEST(TextFallback, FallbackGlyphsShareTheAtlasAndTheDrawCall) {
    const FontRef serif = load_font(SERIF), fallback = load_font(SANS);
    auto device = make_null_device();
    Canvas canvas(*device);
    canvas.begin_frame(300, 60, 1);
    const uint64_t boxes = missing_glyphs_drawn();
    draw_text(canvas, *serif, HEBREW, {10, 40}, {});
    EXPECT_EQ(missing_glyphs_drawn(), boxes + 3) << "without a fallback each letter is a box";
    set_fallback_font(*serif, fallback);
    draw_text(canvas, *serif, "Dana", {10, 40}, {});
    const size_t latin = canvas.glyph_atlas().glyphs();
    draw_text(canvas, *serif, "Dana " + HEBREW, {10, 40}, {});
    canvas.end_frame();
    EXPECT_EQ(missing_glyphs_drawn(), boxes + 3) << "with it, none";
    EXPECT_EQ(canvas.glyph_atlas().glyphs(), latin + 1 + 3);  // the space and three letters
    EXPECT_EQ(canvas.stats().draw_calls, 1u);
}

TEST(Text, OutlineShadowAndFillAreOneDrawCall) {
    auto device = make_null_device();
    Canvas canvas(*device);
    canvas.begin_frame(200, 100, 1);
    TextStyle st;
    st.size = 24;
    st.outline = 2;
    st.shadows = {{{0, 3}, BLACK}, {{0, 6}, BLACK.faded(0.2f)}};
    draw_text(canvas, *sans(), "Score 1,250", {10, 50}, st);
    canvas.fill_rect({0, 0, 10, 10}, WHITE);
    draw_text(canvas, *sans(), "Level", {10, 90}, {});
    canvas.end_frame();
    EXPECT_EQ(canvas.stats().draw_calls, 1u);
    EXPECT_GT(canvas.glyph_atlas().glyphs(), 8u);
}

TEST(TextRender, FillOutlineAndShadowLandAroundTheGlyphs) {
    const Image img = test::render_frame(160, 80, [](Canvas& c) {
        TextStyle st;
        st.size = 60;
        st.color = {1, 1, 0, 1};
        st.outline = 4;
        st.outline_color = {0, 0, 1, 1};
        st.shadows = {{{8, 8}, {1, 0, 0, 1}}};
        draw_text(c, *sans(), "I", {20, 62}, st);
    });
    // "I" in DejaVu Sans is an upright stem about 0.1 em wide (6 units at 60), set 0.1 em in.
    const float left = 20 + 5.5f, bar_w = 6.0f;
    int yellow = 0, blue = 0, red = 0;
    for (int x = 10; x < 60; ++x) {
        const Color c = img.get(x, 40);
        yellow += c.r > 0.9f && c.g > 0.9f && c.b < 0.1f;
        blue += c.b > 0.9f && c.r < 0.1f;
        red += c.r > 0.9f && c.g < 0.1f && c.b < 0.1f;
    }
    EXPECT_NEAR(yellow, bar_w, 1.5f);
    EXPECT_GE(blue, 4);   // outline on both sides
    EXPECT_GE(red, 3);    // shadow peeking out on the right
    EXPECT_TRUE(test::near_colour(img, static_cast<int>(left + bar_w / 2), 40, {1, 1, 0, 1}, 12));
    EXPECT_TRUE(test::near_colour(img, 100, 40, BLACK));
    // The glyph edge is smooth: some pixel across it is neither fill nor outline.
    int partial = 0;
    for (int x = 10; x < 60; ++x) {
        const Color c = img.get(x, 30);
        partial += c.r > 0.15f && c.r < 0.85f && c.g > 0.15f && c.g < 0.85f;
    }
    EXPECT_GE(partial, 1);
}

TEST(TextRender, AFallbackGlyphLooksAsInItsOwnFace) {
    // The Hebrew drawn through the serif's fallback and drawn with the sans itself: the same
    // pixels, the box of the missing glyph nowhere.
    const FontRef serif = load_font(SERIF), fallback = load_font(SANS);
    set_fallback_font(*serif, fallback);
    TextStyle st;
    st.size = 40;
    const Image through = test::render_frame(200, 60, [&](Canvas& c) { draw_text(c, *serif, HEBREW, {10, 45}, st); });
    const Image direct = test::render_frame(200, 60, [&](Canvas& c) { draw_text(c, *fallback, HEBREW, {10, 45}, st); });
    ASSERT_EQ(through.width(), 200);
    ASSERT_EQ(direct.width(), 200);
    int ink = 0, differ = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 200; ++x) {
            const Color a = through.get(x, y), b = direct.get(x, y);
            ink += a.r > 0.5f;
            differ += std::fabs(a.r - b.r) > 2 / 255.0f;
        }
    }
    EXPECT_GT(ink, 150);
    EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace engine
