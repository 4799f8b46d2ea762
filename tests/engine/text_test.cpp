// Text: font loading, metrics, kerning, spacing and carets on the CPU; then drawn headless with
// outline and shadow, checking where the colours land and that every pass shares one draw call.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace engine
