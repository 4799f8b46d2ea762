// Bubble sprites without GL: the baked images (shape, colours, day against night, symbols, ice,
// shadow) and the texture cache as a recording device sees it.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "art/candy_bubbles.h"
#include "kit_test_support.h"

namespace {

using engine::Color;
using engine::Image;
using kit_test::colour_distance;
using kit_test::RecordingDevice;

constexpr int S = CandyBubbles::SIZE;
// The ball's radius in texels as these tests measure it: 1.5 short of the texture's edge, which
// leaves room for the outline. The probe points below are fractions of it, so it has to agree with
// the radius the bakes draw.
constexpr float R = S / 2.0f - 1.5f;

// Every baked image with its name, as warm() makes them.
struct Named {
    // Goes into the failure messages, since one loop judges all the sprites.
    std::string name;
    Image image;
};

// Gathers the seven colours under both lights, the stone and the specials. The ice overlay, shadow
// and pearls stay out: the caller expects SIZE x SIZE images with an opaque centre, and the ice,
// for one, is clear there.
std::vector<Named> every_sprite() {
    std::vector<Named> out;
    for (bool night : {false, true}) {
        for (int n = 0; n < 7; ++n) {
            out.push_back({"color " + std::to_string(n) + (night ? " night" : " day"), CandyBubbles::bake_color(n, night)});
        }
    }
    out.push_back({"stone", CandyBubbles::bake_stone()});
    for (std::string_view k : CandyBubbles::SPECIALS) out.push_back({"special " + std::string(k), CandyBubbles::bake_special(k)});
    return out;
}

// Mean straight colour of the opaque texels in a ring of the body, clear of symbol and highlight.
Color body_mean(const Image& img) {
    float r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = 0; y < S; ++y) {
        for (int x = 0; x < S; ++x) {
            const float d = std::hypot(x + 0.5f - S / 2.0f, y + 0.5f - S / 2.0f);
            // The symbol is centred 0.08 R below the middle with a size of 0.3 R, so it reaches
            // down to about 0.38 R, well inside the ring's inner limit of 0.55 R. The outer limit
            // of 0.75 R stays clear of the outline.
            if (d < 0.55f * R || d > 0.75f * R || y < S / 2) continue;  // lower half: the highlight is above
            const Color c = img.get(x, y);
            r += c.r, g += c.g, b += c.b, ++n;
        }
    }
    return {r / n, g / n, b / n, 1};
}

// x of the centre of the whitest texels of the upper half: where the highlight sits.
float highlight_x(const Image& img) {
    // The smallest channel measures whiteness: a strong yellow is bright but has little blue, so
    // it scores low. Texels that are not fully opaque score 0, which keeps the soft outline out.
    auto whiteness = [&](int x, int y) {
        const Color c = img.get(x, y);
        return c.a > 0.99f ? std::min({c.r, c.g, c.b}) : 0.0f;
    };
    // Two passes: this one finds the whitest value, the next averages x over the texels within
    // 0.05 of it. A limit relative to the peak works for pale and dark shades alike.
    float top = 0;
    for (int y = 0; y < S / 2; ++y) {
        for (int x = 0; x < S; ++x) top = std::max(top, whiteness(x, y));
    }
    float sum = 0;
    int n = 0;
    for (int y = 0; y < S / 2; ++y) {
        for (int x = 0; x < S; ++x) {
            // With no opaque texel in the upper half, top stays 0 and every texel there passes, so
            // the answer is the middle, S / 2. The highlight test then fails for both lights, as
            // it wants 8 texels to one side.
            if (whiteness(x, y) > top - 0.05f) sum += x + 0.5f, ++n;
        }
    }
    return n > 0 ? sum / n : -1;
}

TEST(CandyBake, EverySpriteIsARoundBallWithTransparentCornersAndAnOpaqueCentre) {
    for (const Named& s : every_sprite()) {
        // The size is asserted first because the probe points below are worked out from S.
        ASSERT_EQ(s.image.width(), S) << s.name;
        ASSERT_EQ(s.image.height(), S) << s.name;
        for (auto [x, y] : {std::pair{0, 0}, {S - 1, 0}, {0, S - 1}, {S - 1, S - 1}, {8, 8}, {S - 9, S - 9}}) {
            EXPECT_EQ(s.image.get(x, y).a, 0) << s.name << " at " << x << "," << y;
        }
        // The centre and three points well inside the ball, above, left and to the lower right, so
        // a hole off the middle is noticed too.
        for (auto [x, y] : {std::pair{S / 2, S / 2}, {S / 2, S / 4}, {S / 4, S / 2}, {3 * S / 4, 3 * S / 4 - 10}}) {
            EXPECT_EQ(s.image.get(x, y).a, 1) << s.name << " at " << x << "," << y;
        }
        // Just outside the body the outline still shows: it straddles the edge, so even the
        // texture's edge row has some navy; past half the outline's width it is clear.
        EXPECT_GT(s.image.get(S / 2, S / 2 + static_cast<int>(R)).a, 0.1f) << s.name;  // d ~ R + 0.5
        EXPECT_GT(s.image.get(S / 2, S - 1).a, 0.1f) << s.name;                         // d ~ R + 1
        // A fixed texel, not derived from S: if SIZE changes, its distance from the ball's edge
        // changes with it.
        EXPECT_EQ(s.image.get(84, 84).a, 0) << s.name;                                  // d ~ R + 5
    }
}

// Each bake is held against the palette's mid shades and must be nearest to its own, then against
// the colours already measured. The list of means starts anew for each light, so day is compared
// with day and night with night.
TEST(CandyBake, EachColourLooksLikeItsOwnShadeAndNoOther) {
    for (bool night : {false, true}) {
        std::vector<Color> means;
        for (int n = 0; n < 7; ++n) {
            const Color m = body_mean(CandyBubbles::bake_color(n, night));
            int nearest = 0;
            for (int k = 1; k < 7; ++k) {
                if (colour_distance(m, CandyBubbles::COLORS[k].mid) < colour_distance(m, CandyBubbles::COLORS[nearest].mid)) {
                    nearest = k;
                }
            }
            EXPECT_EQ(nearest, n) << "colour " << n << (night ? " night" : " day");
            // Only the earlier means are in the list, so each pair is compared once and a colour
            // is never compared with itself.
            for (const Color& other : means) EXPECT_GT(colour_distance(m, other), 40) << "colour " << n;
            means.push_back(m);
        }
    }
}

TEST(CandyBake, DayLightComesFromTheLeftAndNightLightFromTheRight) {
    for (int n = 0; n < 7; ++n) {
        const Image day = CandyBubbles::bake_color(n, false), night = CandyBubbles::bake_color(n, true);
        EXPECT_LT(highlight_x(day), S / 2.0f - 8) << n;
        EXPECT_GT(highlight_x(night), S / 2.0f + 8) << n;
        // Counts the texels that visibly change between the lights. More than one in twenty must,
        // so moving a small highlight over an otherwise identical ball is not enough.
        int differing = 0;
        for (int y = 0; y < S; ++y) {
            for (int x = 0; x < S; ++x) differing += colour_distance(day.get(x, y), night.get(x, y)) > 8;
        }
        EXPECT_GT(differing, S * S / 20) << n;
    }
}

TEST(CandyBake, SymbolsAreTranslucentWhiteAndTheRingIsARing) {
    // The symbol's centre and size in texels, which have to follow the bake's own layout: slightly
    // below the ball's middle, 0.3 R in size. The offsets in the table are multiples of gs.
    const float gy = S / 2.0f + 0.08f * R, gs = 0.3f * R;
    // A texel in the middle of each symbol (the ring's is on its band) against the plain body.
    const struct {
        int color;
        float dx, dy;  // from the symbol centre, in symbol sizes
    } cases[] = {{0, 0, 0.2f}, {1, 0, 0.3f}, {2, 0, 0}, {3, 0, 0}, {4, 0.75f, 0}, {5, 0, 0}, {6, 0, 0}};
    for (const auto& c : cases) {
        const Image img = CandyBubbles::bake_color(c.color, false);
        const Color on = img.get(static_cast<int>(S / 2.0f + c.dx * gs), static_cast<int>(gy + c.dy * gs));
        const Color mid = CandyBubbles::COLORS[c.color].mid;
        // Two measures together: the sum shows the texel is brighter than the plain shade, and the
        // smallest channel shows it moved toward white. A merely stronger red would raise the sum
        // but not the smallest channel.
        EXPECT_GT(on.r + on.g + on.b, mid.r + mid.g + mid.b + 0.3f) << "colour " << c.color;
        EXPECT_GT(std::min({on.r, on.g, on.b}), std::min({mid.r, mid.g, mid.b}) + 0.15f) << "colour " << c.color;
    }
    // The ring's middle shows the body through it.
    const Image ring = CandyBubbles::bake_color(4, false);
    // Colour 4 carries the ring. The hole is read at the symbol's centre and the band 0.75 gs to
    // its right, both from one image, so a symbol filled in as a disc would fail.
    const Color hole = ring.get(S / 2, static_cast<int>(gy));
    const Color band = ring.get(static_cast<int>(S / 2.0f + 0.75f * gs), static_cast<int>(gy));
    EXPECT_LT(hole.r + hole.g + hole.b, band.r + band.g + band.b - 0.3f);
}

TEST(CandyBake, StoneIsOneGreyBrownBallWithACrack) {
    const Image stone = CandyBubbles::bake_stone();
    const Color m = body_mean(stone);
    EXPECT_GT(m.r, m.b);  // warm stone, not a bubble colour
    // Red and green close together rule out a red or orange ball, which would also have more red
    // than blue.
    EXPECT_LT(std::fabs(m.r - m.g), 0.15f);
    // The crack runs from near the top toward the centre.
    const Color crack = stone.get(S / 2, static_cast<int>(S / 2.0f - 0.3f * R));
    EXPECT_LT(colour_distance(crack, engine::hex("#5A4630")), 30);
}

TEST(CandyBake, IceOverlayHasADashedRimAndAnInnerRing) {
    const Image ice = CandyBubbles::bake_ice();
    ASSERT_EQ(ice.width(), CandyBubbles::ICE_PX);
    // Texels per board unit: the image spans the overlay's radius plus its margin on both sides.
    // Distances such as 19.5 and 17 below are in units and are scaled by this.
    const float k = CandyBubbles::ICE_PX / ((CandyBubbles::ICE_R + CandyBubbles::ICE_MARGIN) * 2);
    const float c = CandyBubbles::ICE_PX / 2.0f;
    int dash = 0, gap = 0;
    for (int i = 0; i < 360; ++i) {
        const float a = i * std::numbers::pi_v<float> / 180;
        // One sample per degree along a circle of 19.5 units. Texels with an alpha between 0.05
        // and 0.6, the soft ends of the dashes, count as neither dash nor gap.
        const Color rim = ice.get(static_cast<int>(c + 19.5f * k * std::cos(a)), static_cast<int>(c + 19.5f * k * std::sin(a)));
        dash += rim.a > 0.6f && rim.r > 0.95f;
        gap += rim.a < 0.05f;
    }
    EXPECT_GT(dash, 150);  // dashes 9.5 of every 14.82 units: about two thirds
    // Gaps take the other 5.32 of every 14.82 units, about 129 of the 360 samples, so 60 leaves
    // room for the soft ends. A solid rim would pass the dash count and fail here.
    EXPECT_GT(gap, 60);
    const Color inner = ice.get(static_cast<int>(c + 17 * k), static_cast<int>(c));
    EXPECT_LT(colour_distance(inner, {0.659f, 0.925f, 1.0f, 1}), 10);
    EXPECT_EQ(ice.get(static_cast<int>(c), static_cast<int>(c)).a, 0);  // the bubble shows through
}

TEST(CandyBake, ShadowFadesFromTheCentre) {
    const Image sh = CandyBubbles::bake_shadow();
    ASSERT_EQ(sh.width(), CandyBubbles::SHADOW_PX);
    const int c = CandyBubbles::SHADOW_PX / 2;
    // The peak alpha is 170 of 255, about 0.667, with 0.02 allowed either way for rounding and the
    // slope of the fade.
    EXPECT_NEAR(sh.get(c, c).a, 170 / 255.0f, 0.02f);
    EXPECT_GT(sh.get(c, c).a, sh.get(c + 16, c).a);
    EXPECT_EQ(sh.get(0, 0).a, 0);
}

// ---- Cache -------------------------------------------------------------------------------------

class CandyCache : public ::testing::Test {
protected:
    // The sprite cache is static and outlives a test, while the device belongs to the fixture.
    // Releasing here, before the members are destroyed, keeps the next test from meeting sprites
    // of a device that is gone.
    void TearDown() override { CandyBubbles::release_textures(); }
    // Declared before the canvas, which is built on it: members are constructed in this order and
    // destroyed in reverse.
    RecordingDevice device;
    engine::Canvas canvas{device};
};

// Every sprite of a board shares one sheet, so a board batches; each keeps its own size, and
// the cells sit on the mipmap grid with padding between them, so no level the sheet keeps
// mixes one sprite's texels into another's.
TEST_F(CandyCache, WarmPacksEverySpriteIntoOnePaddedMipmappedSheet) {
    CandyBubbles::warm(canvas);
    ASSERT_EQ(device.textures.size(), 1u);
    struct Cell {
        std::string name;
        engine::Sprite sprite;
        int size;
    };
    // Asks for the sprites through the same calls that drawing code can use, each with the side
    // length its cell must have. The sheet id check below shows that these asks were served from
    // the warmed sheet.
    std::vector<Cell> cells;
    for (bool night : {false, true}) {
        for (int n = 0; n < 7; ++n) {
            cells.push_back({"colour " + std::to_string(n) + (night ? " night" : ""), CandyBubbles::sprite(canvas, n, night, "color"), S});
        }
    }
    cells.push_back({"stone", CandyBubbles::sprite(canvas, 0, false, "stone"), S});
    for (std::string_view k : CandyBubbles::SPECIALS) cells.push_back({std::string(k), CandyBubbles::special_body(canvas, k), S});
    cells.push_back({"ice", CandyBubbles::ice_overlay(canvas), CandyBubbles::ICE_PX});
    cells.push_back({"shadow", CandyBubbles::shadow_texture(canvas), CandyBubbles::SHADOW_PX});
    cells.push_back({"pearl", CandyBubbles::pearl(canvas, false), CandyBubbles::PEARL_PX});
    cells.push_back({"ring", CandyBubbles::pearl(canvas, true), CandyBubbles::PEARL_PX});

    const engine::Picture sheet = cells.front().sprite.sheet;
    const kit_test::TextureRecord& rec = device.of(sheet);
    EXPECT_TRUE(rec.options.mipmaps);
    EXPECT_TRUE(rec.options.linear);
    EXPECT_EQ(rec.options.mip_levels, engine::ATLAS_MIP_LEVELS);
    // Ties the two constants together: each mip level halves the sheet, so after the last one a
    // grid step is exactly one texel. Three levels, for example, need a grid of 8; a smaller grid
    // would let a coarse texel straddle two cells.
    EXPECT_EQ(1 << engine::ATLAS_MIP_LEVELS, engine::ATLAS_ALIGN);
    const float pad = engine::ATLAS_ALIGN;
    for (size_t i = 0; i < cells.size(); ++i) {
        const Cell& c = cells[i];
        ASSERT_TRUE(c.sprite.valid()) << c.name;
        EXPECT_EQ(c.sprite.sheet.id(), sheet.id()) << c.name;
        const engine::Rect r = c.sprite.src;
        EXPECT_EQ(r.w, c.size) << c.name;
        EXPECT_EQ(r.h, c.size) << c.name;
        EXPECT_EQ(std::fmod(r.x, pad), 0) << c.name;
        EXPECT_EQ(std::fmod(r.y, pad), 0) << c.name;
        EXPECT_LE(r.right(), rec.width) << c.name;
        EXPECT_LE(r.bottom(), rec.height) << c.name;
        // Looking back only at earlier cells covers each pair once.
        for (size_t j = 0; j < i; ++j) {
            // Grown by the padding, no two cells may meet.
            const engine::Rect o = cells[j].sprite.src;
            // A full pad of space along one axis is enough. With a pad of 8, a cell ending at x =
            // 96 and a neighbour starting at 104 are apart; one starting at 100 would need the
            // space vertically instead.
            const bool apart = r.x >= o.right() + pad || o.x >= r.right() + pad || r.y >= o.bottom() + pad ||
                               o.y >= r.bottom() + pad;
            EXPECT_TRUE(apart) << c.name << " and " << cells[j].name;
        }
    }
    // Its texels are the bakes, and the padding around them is clear.
    const engine::Rect night4 = CandyBubbles::sprite(canvas, 4, true, "color").src;
    const Image want = CandyBubbles::bake_color(4, true);
    bool same = true, clear = true;
    // Compared row by row because the sheet is wider than the cell: a moves on by S texels per row
    // and b by the sheet's width, at four bytes a texel.
    for (int y = 0; y < S; ++y) {
        const uint8_t* a = want.data() + size_t(y) * S * 4;
        const uint8_t* b = rec.pixels.data() + ((size_t(night4.y) + y) * rec.width + size_t(night4.x)) * 4;
        same = same && std::equal(a, a + S * 4, b);
    }
    // bottom() is the first row past the cell, so this reads the third row of padding. It runs
    // across the whole sheet, so the check also relies on no other cell crossing that row.
    for (int x = 0; x < rec.width; ++x) clear = clear && rec.pixels.get(x, int(night4.bottom()) + 2).a == 0;
    EXPECT_TRUE(same);
    EXPECT_TRUE(clear);
    CandyBubbles::warm(canvas);
    EXPECT_EQ(device.textures.size(), 1u);  // asking again makes nothing new
}

// Nothing is warmed here, so the first ask meets an empty cache. Out-of-range colours are clamped,
// not wrapped: 9 becomes 6 and -2 becomes 0.
TEST_F(CandyCache, TheSameKeyGivesTheSameSprite) {
    const struct {
        const char* name;
        int color_a;
        bool night_a;
        const char* kind_a;
        int color_b;
        bool night_b;
        const char* kind_b;
        bool same;
    } cases[] = {
        {"second ask", 3, true, "color", 3, true, "color", true},
        {"colour 9 is colour 6", 9, true, "color", 6, true, "color", true},
        {"colour -2 is colour 0", -2, false, "color", 0, false, "color", true},
        {"stone ignores colour and night", 2, true, "stone", 5, false, "stone", true},
        {"day and night differ", 1, false, "color", 1, true, "color", false},
        {"colours differ", 1, false, "color", 2, false, "color", false},
        {"stone is not a colour", 0, false, "stone", 0, false, "color", false},
    };
    for (const auto& c : cases) {
        const engine::Rect a = CandyBubbles::sprite(canvas, c.color_a, c.night_a, c.kind_a).src;
        const engine::Rect b = CandyBubbles::sprite(canvas, c.color_b, c.night_b, c.kind_b).src;
        // The corner alone identifies a cell, since cells on the sheet never overlap. Comparing
        // with the expected flag checks both directions: equal keys share a cell and different
        // keys do not.
        EXPECT_EQ(a.x == b.x && a.y == b.y, c.same) << c.name;
    }
    // Freeze and bomb are two names for one baked body, so they must land on the same cell.
    const engine::Rect freeze = CandyBubbles::special_body(canvas, "freeze").src;
    const engine::Rect bomb = CandyBubbles::special_body(canvas, "bomb").src;
    EXPECT_TRUE(freeze.x == bomb.x && freeze.y == bomb.y);
}

TEST_F(CandyCache, DrawingAfterWarmMakesNoTextures) {
    CandyBubbles::warm(canvas);
    const size_t made = device.textures.size();
    canvas.begin_frame(200, 200, 1);
    for (int n = 0; n < 7; ++n) {
        // One frame mixes the kinds: n = 3 is iced, n = 5 is stone, the rest are plain, and odd
        // numbers use the night sprites.
        CandyBubbles::draw(canvas, {20.0f + n * 20, 20}, 19, n, n % 2 == 1, 1, n == 3 ? "ice" : n == 5 ? "stone" : "color");
    }
    for (std::string_view k : CandyBubbles::SPECIALS) CandyBubbles::special(canvas, {100, 100}, 19, k, 0.5);
    canvas.end_frame();
    // Counted after end_frame, so a texture made while the frame is being finished would show up
    // too.
    EXPECT_EQ(device.textures.size(), made);
}

TEST(CandyColours, LightAndMidClampTheColour) {
    EXPECT_EQ(CandyBubbles::light(2), CandyBubbles::COLORS[2].light);
    EXPECT_EQ(CandyBubbles::mid(-5), CandyBubbles::COLORS[0].mid);
    EXPECT_EQ(CandyBubbles::mid(40), CandyBubbles::COLORS[6].mid);
    // 7 is the first index past the seven colours, where an off-by-one in the clamp would read
    // beyond the table.
    EXPECT_EQ(CandyBubbles::light(7), CandyBubbles::COLORS[6].light);
}

}  // namespace
