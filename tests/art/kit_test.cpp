// The drawing kit without GL: font kinds and their fallbacks, measuring, spaced fonts, the
// gradient cache and its textures, point lists and the press-on-release button helper.
#include <gtest/gtest.h>

#include <filesystem>
#include <numbers>

#include "engine/engine.h"
#include "engine/error_log.h"
#include "engine/input.h"
#include "engine/tessellate.h"
#include "kit_test_support.h"
#include "art/kit.h"

namespace {

using engine::Color;
using engine::Rect;
using engine::Vec2;
using kit_test::colour_distance;
using kit_test::RecordingDevice;

// ---- Fonts -------------------------------------------------------------------------------------

TEST(KitFonts, KindsWithFilesLoadThemFromTheDataRoot) {
    const struct {
        const char* kind;
        const char* file;
    } cases[] = {
        {"lilita", "fonts/LilitaOne-Regular.ttf"},
        {"fredoka", "fonts/Fredoka.ttf"},
        {"fredoka600", "fonts/Fredoka-SemiBold.ttf"},
        {"outfit", "fonts/Outfit.ttf"},
    };
    for (const auto& c : cases) {
        const KitFontRef f = UiKit::font(c.kind);
        ASSERT_NE(f->face, nullptr) << c.kind;
        // The root and the relative name are joined with nothing between them, so data_root() has
        // to end in a separator for this to hold.
        EXPECT_EQ(f->source, UiKit::data_root() + c.file) << c.kind;
        EXPECT_EQ(f->spacing, 0) << c.kind;
    }
}

TEST(KitFonts, KindsAreCachedAndDistinctFilesGiveDistinctFaces) {
    EXPECT_EQ(UiKit::font("lilita"), UiKit::font("lilita"));
    EXPECT_NE(UiKit::font("fredoka")->face, UiKit::font("fredoka600")->face);
    // Different faces measure differently, which is what the screens see of a kind.
    EXPECT_NE(UiKit::text_width("Candy Coast", 20, "lilita"), UiKit::text_width("Candy Coast", 20, "outfit"));
}

// The data root and the installed services are shared by the whole process, so the test saves both
// and puts them back. The last check then asks for lilita again and expects the bundled file, so a
// fallback found under the empty root must not stay cached after the root changes.
TEST(KitFonts, MissingFontFilesFallBackToSystemFontsWithoutAnError) {
    const std::string saved = UiKit::data_root();
    const auto empty = std::filesystem::temp_directory_path() / "vantu_kit_no_fonts";
    std::filesystem::create_directories(empty);
    ErrorLog log(false);
    const engine::Services before = engine::install({.log = &log});
    UiKit::set_data_root(empty.string());
    for (const char* kind : {"lilita", "fredoka", "fredoka600", "outfit", "bold", "no-such-kind"}) {
        const KitFontRef f = UiKit::font(kind);
        ASSERT_NE(f->face, nullptr) << kind;
        // rfind with position 0 matches only at the very start, so npos means the font's path does
        // not begin with the empty folder.
        EXPECT_EQ(f->source.rfind(empty.string(), 0), std::string::npos) << kind << " came from " << f->source;
        EXPECT_GT(UiKit::text_width("Pop", 20, kind), 10) << kind;
    }
    // The message after << is evaluated only when the check fails, so front() is reached only when
    // the log has a line.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    engine::install(before);
    UiKit::set_data_root(saved);
    EXPECT_EQ(UiKit::font("lilita")->source, saved + "fonts/LilitaOne-Regular.ttf");
}

TEST(KitFonts, BoldAndUnknownKindsUseSystemWeights) {
    const KitFontRef bold = UiKit::font("bold"), other = UiKit::font("caption");
    ASSERT_NE(bold->face, nullptr);
    ASSERT_NE(other->face, nullptr);
    // 700 against 400: the bold kind must not come out as the regular face.
    EXPECT_NE(bold->source, other->source);
    // Different sources alone could still be two faces of one weight. The heavier face also has to
    // set the same word wider.
    EXPECT_GT(UiKit::text_width("Settings", 20, "bold"), UiKit::text_width("Settings", 20, "caption"));
}

TEST(KitFonts, SpacedFontsRoundTheSpacingAndAreCachedByTheUnroundedValue) {
    // Zero spacing gives back the kind's own cached entry rather than a spaced copy of it.
    EXPECT_EQ(UiKit::spaced("lilita", 0), UiKit::font("lilita"));
    const KitFontRef a = UiKit::spaced("lilita", 1.2f);
    EXPECT_EQ(a->spacing, 1);
    EXPECT_EQ(a->face, UiKit::font("lilita")->face);  // the kind's face stays
    EXPECT_EQ(UiKit::spaced("lilita", 1.2f), a);
    // Both 1.2 and 1.4 round to a spacing of 1, yet they give separate entries because the lookup
    // uses the value as passed. Code that compares refs must therefore not take different refs to
    // mean different spacing.
    const KitFontRef b = UiKit::spaced("lilita", 1.4f);
    EXPECT_NE(b, a);
    EXPECT_EQ(b->spacing, 1);
    EXPECT_EQ(UiKit::spaced("fredoka", 8)->spacing, 8);
    EXPECT_EQ(UiKit::spaced("fredoka", 8)->face, UiKit::font("fredoka")->face);
}

// The Latin cut of a bundled face stands in for the whole face on every screen's text: every
// character of that text, and the pairs kerning pulls together, measure the same in both.
TEST(KitFonts, TheLatinCutsMeasureLatinTextAsTheWholeFaces) {
    const std::string latin_text =
        " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"
        "\u00b7\u00d7\u2026\u2019\u2014\u2013\u00e9\u00fc\u00df\u00f1\u0141\u0159\u20ac";
    for (const char* weight : {"Regular", "Bold"}) {
        const std::string fonts = UiKit::data_root() + "fonts/Fallback-" + weight;
        const engine::FontRef cut = engine::load_font(fonts + "-Latin.ttf"), whole = engine::load_font(fonts + ".ttf");
        ASSERT_NE(cut, nullptr) << weight;
        ASSERT_NE(whole, nullptr) << weight;
        for (size_t i = 0; i < latin_text.size();) {
            const size_t from = i;
            engine::utf8_next(latin_text, i);
            const std::string ch = latin_text.substr(from, i - from);
            EXPECT_FLOAT_EQ(engine::text_width(*cut, ch, 18), engine::text_width(*whole, ch, 18)) << weight << " " << ch;
        }
        // Single characters say nothing about kerning, so a cut that had lost its kerning data
        // would pass the loop above and fail only here.
        for (const char* pair : {"AV", "To", "Yo", "LT", "P."}) {
            EXPECT_FLOAT_EQ(engine::text_width(*cut, pair, 40), engine::text_width(*whole, pair, 40)) << weight << " " << pair;
        }
        // Order matters here: the flag must still be down after all the Latin text. The next call
        // is made for its side effect alone, since measuring a character the cut lacks is what
        // raises the flag.
        EXPECT_FALSE(engine::wants_fallback_font(*cut)) << weight;
        engine::text_width(*cut, "\u0410\u043d\u043d\u0430", 18);
        EXPECT_TRUE(engine::wants_fallback_font(*cut)) << weight << ": the cut has no Cyrillic";
    }
}

// A player's name in another script: the game's faces have Latin letters only, so the kit
// takes the rest from the whole bundled face, on the same line, from the first text that needs it.
TEST(KitFonts, ANameInAnotherScriptIsDrawnFromTheWholeBundledFace) {
    const std::string cyrillic = "\u0410\u043d\u043d\u0430";  // "Anna"
    const engine::FontRef whole = engine::load_font(UiKit::data_root() + "fonts/Fallback-Bold.ttf");
    ASSERT_NE(whole, nullptr);
    for (const char* kind : {"lilita", "fredoka600", "outfit"}) {
        const KitFontRef f = UiKit::font(kind);
        EXPECT_EQ(f->fallback_file, UiKit::data_root() + "fonts/Fallback-Bold.ttf") << kind;
        // The Latin part ends in a space, so the two scripts meet at a blank and the total can be
        // checked as a plain sum: the kind's own face for "Ana " plus the whole bundled face for
        // the rest, both at size 20.
        const float latin = UiKit::text_width("Ana ", 20, kind);
        EXPECT_NEAR(UiKit::text_width("Ana " + cyrillic, 20, kind), latin + engine::text_width(*whole, cyrillic, 20), 0.01f)
            << kind;
        // Measuring the Cyrillic name above must already have supplied the fallback, so the face
        // no longer reports that it wants one.
        EXPECT_FALSE(engine::wants_fallback_font(*f->face)) << kind;
    }
    EXPECT_EQ(UiKit::font("caption")->fallback_file, UiKit::data_root() + "fonts/Fallback-Regular.ttf");
    // Drawn, not only measured: no missing-glyph box reaches the canvas.
    RecordingDevice device;
    engine::Canvas canvas(device);
    canvas.begin_frame(300, 80, 1);
    // The counter runs on across tests, so it is read before drawing and compared afterwards
    // instead of being expected to be zero.
    const uint64_t boxes = engine::missing_glyphs_drawn();
    UiKit::text(canvas, "\u0411\u043e\u0440\u0438\u0441", {150, 40}, 20, engine::WHITE, 1, "fredoka");
    canvas.end_frame();
    EXPECT_EQ(engine::missing_glyphs_drawn(), boxes);
}

// ---- Measuring ---------------------------------------------------------------------------------

TEST(KitText, WidthIsMeasuredAtTheNearestWholeSize) {
    const engine::Font& face = *UiKit::font("lilita")->face;
    const struct {
        float size;
        float px;
    } cases[] = {{13.6f, 14}, {14.4f, 14}, {20, 20}, {27.5f, 28}};
    // The expected width comes straight from the engine at the rounded size: 13.6 and 14.4 both
    // measure as 14, and 27.5 goes up to 28. By the same rule 0.4 becomes size 0, which has no
    // width.
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(UiKit::text_width("Level 12", c.size), engine::text_width(face, "Level 12", c.px)) << c.size;
    }
    EXPECT_EQ(UiKit::text_width("", 20), 0);
    EXPECT_EQ(UiKit::text_width("Pop", 0.4f), 0);
}

TEST(KitText, SpacingAddsWholeUnitsAfterEveryGlyph) {
    const std::string s = "COINS";
    const float plain = UiKit::text_width(s, 24, "fredoka");
    // The spacing is rounded first and then added after the last glyph too: five letters at 1.2
    // gain 5 units, and at 2.6 they gain 15. Using size() as the glyph count works because the
    // word is plain ASCII.
    EXPECT_NEAR(UiKit::text_width(s, 24, "fredoka", 1.2f), plain + 1 * s.size(), 0.01f);
    EXPECT_NEAR(UiKit::text_width(s, 24, "fredoka", 2.6f), plain + 3 * s.size(), 0.01f);
    EXPECT_NEAR(UiKit::text_width(s, 48, "fredoka"), 2 * plain, 0.05f);
}

// ---- Gradients ---------------------------------------------------------------------------------

class KitGradients : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so the textures are released while their
    // device and canvas still exist, and no cached gradient is carried into the next test.
    void TearDown() override { UiKit::release_textures(); }
    // Declared before the canvas that is built on it: members are destroyed in reverse order, so
    // the device outlives the canvas.
    RecordingDevice device;
    engine::Canvas canvas{device};
};

TEST_F(KitGradients, EqualArgumentsShareOneTexture) {
    const engine::Picture a = UiKit::vgrad(canvas, {"#FF0000", "#0000FF"});
    const size_t made = device.textures.size();
    EXPECT_EQ(UiKit::vgrad(canvas, {"#FF0000", "#0000FF"}).id(), a.id());
    // A hex string and the equal Color must lead to the same cache entry, so the key has to be
    // made from the parsed colour and not from the form it was given in.
    EXPECT_EQ(UiKit::vgrad(canvas, {Color{1, 0, 0, 1}, "#0000FF"}).id(), a.id());  // hex or colour alike
    EXPECT_EQ(device.textures.size(), made);
    // One step of blue, or a different stop list, is already a different gradient. For radial ones
    // below, the centre and the reach count as well.
    EXPECT_NE(UiKit::vgrad(canvas, {"#FF0000", "#0000FE"}).id(), a.id());
    EXPECT_NE(UiKit::vgrad(canvas, {"#FF0000", "#0000FF"}, {0, 0.5f}).id(), a.id());
    const engine::Picture r = UiKit::rgrad(canvas, {"#FFFFFF", "#000000"}, {0, 1});
    EXPECT_NE(r.id(), a.id());
    EXPECT_EQ(UiKit::rgrad(canvas, {"#FFFFFF", "#000000"}, {0, 1}).id(), r.id());
    EXPECT_NE(UiKit::rgrad(canvas, {"#FFFFFF", "#000000"}, {0, 1}, {0.3f, 0.5f}).id(), r.id());
    EXPECT_NE(UiKit::rgrad(canvas, {"#FFFFFF", "#000000"}, {0, 1}, {0.5f, 0.5f}, 0.5f).id(), r.id());
}

TEST_F(KitGradients, ReleasedTexturesAreMadeAgainOnNextUse) {
    const uint32_t first = UiKit::vgrad(canvas, {"#FFC83D", "#0B1D4D"}).id();
    UiKit::release_textures();
    EXPECT_FALSE(device.textures.count(first));
    // Only a usable id is asked for. The new one is not required to differ from the released one,
    // so a device may hand the same number out again.
    EXPECT_NE(UiKit::vgrad(canvas, {"#FFC83D", "#0B1D4D"}).id(), 0u);
}

TEST_F(KitGradients, AnotherCanvasGetsItsOwnTextures) {
    const engine::Picture here = UiKit::vgrad(canvas, {"#FFC83D", "#0B1D4D"});
    {
        RecordingDevice other_device;
        engine::Canvas other(other_device);
        // The colours equal those already cached for the first canvas, so a cache that looked at
        // colours alone would return a texture the other device never made.
        const engine::Picture there = UiKit::vgrad(other, {"#FFC83D", "#0B1D4D"});
        EXPECT_TRUE(other_device.textures.count(there.id()));
    }
    // The other canvas and its device are gone; this canvas gets a texture of its own device.
    const engine::Picture again = UiKit::vgrad(canvas, {"#FFC83D", "#0B1D4D"});
    EXPECT_TRUE(device.textures.count(again.id()));
    // Being asked for by another canvas in between must not turn caching off: two calls in a row
    // on this canvas share a texture again.
    EXPECT_EQ(UiKit::vgrad(canvas, {"#FFC83D", "#0B1D4D"}).id(), again.id());
    (void)here;
}

TEST_F(KitGradients, VerticalGradientsPlaceTheirColours) {
    const Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
    const struct {
        const char* name;
        std::vector<KitColor> colors;
        std::vector<float> stops;
        Color top, middle, bottom;
    } cases[] = {
        {"two, spread", {red, blue}, {}, red, {0.5f, 0, 0.5f, 1}, blue},
        {"three, stop list ignored", {red, green, blue}, {0, 0.9f}, red, green, blue},
        {"three at stops", {red, green, blue}, {0, 0.25f, 1}, red, {0, 2 / 3.0f, 1 / 3.0f, 1}, blue},
        {"single colour", {green}, {}, green, green, green},
    };
    // Row 64 of 128 lies at about 0.5. With stops 0, 0.25 and 1 that is (0.5 - 0.25) / 0.75, a
    // third of the way from green to blue, hence 2/3 green and 1/3 blue. Two stops for three
    // colours do not match up, so that list is dropped and green sits in the middle.
    for (const auto& c : cases) {
        const engine::Picture p = UiKit::vgrad(canvas, c.colors, c.stops);
        const kit_test::TextureRecord& rec = device.of(p);
        ASSERT_EQ(rec.width, 4) << c.name;
        ASSERT_EQ(rec.height, 128) << c.name;
        EXPECT_LT(colour_distance(rec.pixels.get(1, 0), c.top), 5) << c.name;  // texel centres sit just inside
        EXPECT_LT(colour_distance(rec.pixels.get(2, 64), c.middle), 4) << c.name;
        EXPECT_LT(colour_distance(rec.pixels.get(1, 127), c.bottom), 5) << c.name;
    }
}

TEST_F(KitGradients, RadialGradientsRunFromTheCentreToTheReach) {
    const Color white{1, 1, 1, 1}, navy = UiKit::NAVY;
    // The centre and reach are fractions of the 128-texel texture: centre (0.25, 0.5) is texel
    // (32, 64) and reach 0.5 is 64 texels. Texel (64, 64) is 32 away, so halfway, and the corner
    // (127, 0) is about 115 away, well past the end.
    const engine::Picture p = UiKit::rgrad(canvas, {white, navy}, {0, 1}, {0.25f, 0.5f}, 0.5f);
    const kit_test::TextureRecord& rec = device.of(p);
    ASSERT_EQ(rec.width, 128);
    ASSERT_EQ(rec.height, 128);
    EXPECT_LT(colour_distance(rec.pixels.get(32, 64), white), 4);
    // Half the reach away (a quarter of the texture) is halfway.
    EXPECT_LT(colour_distance(rec.pixels.get(64, 64), {(1 + navy.r) / 2, (1 + navy.g) / 2, (1 + navy.b) / 2, 1}), 4);
    EXPECT_LT(colour_distance(rec.pixels.get(127, 0), navy), 2);  // beyond the reach: the last colour
}

// ---- Point lists -------------------------------------------------------------------------------

TEST(KitPoints, RoundedRectanglesClampTheRadiusAndRunClockwise) {
    const Rect r{10, 20, 100, 40};
    const std::vector<Vec2> pts = UiKit::rrect_points(r, 30);
    ASSERT_GT(pts.size(), 8u);
    // Radius 30 is clamped to 20, half the height: the ends are semicircles around x = 30, 90.
    EXPECT_NEAR(pts.front().x, 90, 1e-3);
    // The list opens at (90, 20), where the straight top edge meets the right-hand arc.
    EXPECT_NEAR(pts.front().y, 20, 1e-3);
    for (const Vec2& p : pts) {
        EXPECT_TRUE(p.x >= r.x - 1e-3 && p.x <= r.right() + 1e-3 && p.y >= r.y - 1e-3 && p.y <= r.bottom() + 1e-3);
        const Vec2 centre{p.x > 60 ? 90.0f : 30.0f, 40};
        // Only points more than 30 from the middle at x = 60 belong to the arcs, and those must
        // lie 20 from the nearer centre. The extra 0.01 leaves out the joints, where rounding
        // could put a point on either side.
        if (std::fabs(p.x - 60) > 30.01f) {
            EXPECT_NEAR(engine::length(p - centre), 20, 1e-3);
        }
    }
    for (size_t i = 0; i < pts.size(); ++i) {
        // The modulo also compares the last point with the first, so the outline must not repeat
        // its start to close itself.
        EXPECT_GT(engine::length(pts[i] - pts[(i + 1) % pts.size()]), 0.01f) << "repeated point " << i;
    }
    EXPECT_GT(engine::signed_area2(pts), 0);  // clockwise on a y-down screen
}

TEST(KitPoints, SmallRadiiGiveTheFourCorners) {
    // Radii up to and including 0.5, and negative ones, take the square path. The corners are
    // exact and begin at the top left, unlike the rounded list.
    for (float radius : {0.5f, 0.2f, 0.0f, -3.0f}) {
        const std::vector<Vec2> pts = UiKit::rrect_points({0, 0, 10, 6}, radius);
        ASSERT_EQ(pts.size(), 4u) << radius;
        EXPECT_EQ(pts[0], (Vec2{0, 0}));
        EXPECT_EQ(pts[1], (Vec2{10, 0}));
        EXPECT_EQ(pts[2], (Vec2{10, 6}));
        EXPECT_EQ(pts[3], (Vec2{0, 6}));
    }
}

TEST(KitPoints, CirclesStartOnPlusXAndCurvesEndOnTheirEndPoint) {
    const std::vector<Vec2> c = UiKit::circle_points({5, 5}, 2, 12);
    ASSERT_EQ(c.size(), 12u);
    EXPECT_NEAR(c[0].x, 7, 1e-5);
    EXPECT_NEAR(c[3].y, 7, 1e-5);  // a quarter turn on: clockwise on screen, so downward
    // _cubic appends to the list and leaves out the start point, so the caller puts that in first:
    // 1 + 14 steps = 15 points. Point 7 is t = 7/14, where y is (3 * 10 + 3 * 10) / 8 = 7.5.
    std::vector<Vec2> out{{0, 0}};
    UiKit::_cubic(out, {0, 0}, {0, 10}, {10, 10}, {10, 0}, 14);
    ASSERT_EQ(out.size(), 15u);
    EXPECT_NEAR(out.back().x, 10, 1e-5);
    EXPECT_NEAR(out.back().y, 0, 1e-5);
    EXPECT_NEAR(out[7].x, 5, 1e-5);  // t = 0.5 of a symmetric curve
    EXPECT_NEAR(out[7].y, 7.5f, 1e-5);
    // Scaling comes before the move: (1, 2) doubles to (2, 4) and then shifts by (10, 20) to (12,
    // 24).
    const std::vector<Vec2> moved = UiKit::_tp({{1, 2}, {-3, 0}}, {10, 20}, 2);
    EXPECT_EQ(moved[0], (Vec2{12, 24}));
    EXPECT_EQ(moved[1], (Vec2{4, 20}));
}

// ---- Chest dimming ---------------------------------------------------------------------------

TEST(KitColours, DimmingDesaturatesAndDarkensButKeepsAlpha) {
    const struct {
        Color in;
        Color out;
    } cases[] = {
        {{1, 1, 1, 1}, {0.9f, 0.9f, 0.9f, 1}},                          // grey stays grey, darker
        {{1, 0, 0, 0.5f}, {(0.2126f + 0.7874f * 0.6f) * 0.9f, 0.2126f * 0.4f * 0.9f, 0.2126f * 0.4f * 0.9f, 0.5f}},
        {{0, 0, 0, 1}, {0, 0, 0, 1}},
    };
    // Dimming keeps 60% of the colour, mixes in 40% of its grey level, then multiplies by 0.9.
    // Pure red has grey level 0.2126, so its red becomes about 0.617 and its green and blue about
    // 0.077.
    for (const auto& c : cases) {
        EXPECT_LT(colour_distance(UiKit::_dim(c.in, true), c.out), 0.5f);
        EXPECT_EQ(UiKit::_dim(c.in, false), c.in);
    }
}

// ---- Buttons -----------------------------------------------------------------------------------

TEST(KitButtons, FireOnlyOnReleaseOverTheButtonThePressBeganOn) {
    const Rect A{0, 0, 100, 50}, B{0, 60, 100, 50};
    const Vec2 on_a{50, 25}, on_b{50, 85}, nowhere{300, 300};
    const struct {
        const char* name;
        Vec2 press, release;
        std::optional<std::string> fired;
    } cases[] = {
        {"press and release on A", on_a, on_a, "A"},
        {"press on A, release on B", on_a, on_b, std::nullopt},
        {"press on B, release on A", on_b, on_a, std::nullopt},
        {"press on A, release outside", on_a, nowhere, std::nullopt},
        {"press outside, release on A", nowhere, on_a, std::nullopt},
        {"press and release on B", on_b, on_b, "B"},
    };
    for (const auto& c : cases) {
        UiKit::Buttons buttons;
        buttons.begin();
        buttons.add("A", A);
        buttons.add("B", B);
        buttons.press(c.press);
        // begin() empties the button list for the new frame but keeps the press, which is
        // remembered by name. The buttons must be added again before release(), which looks the
        // pointer up among those of the current frame.
        buttons.begin();  // a frame is drawn between the press and the release
        buttons.add("A", A);
        buttons.add("B", B);
        EXPECT_EQ(buttons.release(c.release), c.fired) << c.name;
        // The first release uses up the press whether or not it fired, so a second one at the same
        // place finds nothing to fire.
        EXPECT_EQ(buttons.release(c.release), std::nullopt) << c.name << ": a release fires once";
    }
}

TEST(KitButtons, TheTopmostButtonTakesThePressAndHeldLooksFollowThePointer) {
    UiKit::Buttons buttons;
    buttons.begin();
    buttons.add("back", {0, 0, 200, 200});
    buttons.add("front", {50, 50, 50, 50});
    // The point lies in both rectangles, and the one added last wins, so buttons have to be added
    // in drawing order, back to front. The result of press() tells whether a button was hit.
    EXPECT_TRUE(buttons.press({60, 60}));
    EXPECT_EQ(buttons.pressed(), "front");
    buttons.begin();
    // add() returns whether this button should be drawn as held, which takes both the press and
    // the pointer being on it.
    EXPECT_FALSE(buttons.add("back", {0, 0, 200, 200}));
    EXPECT_TRUE(buttons.add("front", {50, 50, 50, 50}));
    buttons.move({150, 150});  // slid off: not held any more, but the press is kept
    buttons.begin();
    buttons.add("back", {0, 0, 200, 200});
    EXPECT_FALSE(buttons.add("front", {50, 50, 50, 50}));
    EXPECT_EQ(buttons.release({70, 70}), "front");  // back over it before letting go
}

TEST(KitButtons, AButtonNotDrawnSinceThePressCannotFire) {
    UiKit::Buttons buttons;
    buttons.begin();
    buttons.add("close", {0, 0, 40, 40});
    buttons.press({20, 20});
    buttons.begin();  // the dialog closed: its button is gone
    EXPECT_EQ(buttons.release({20, 20}), std::nullopt);
    buttons.begin();
    buttons.add("close", {0, 0, 40, 40});
    buttons.press({20, 20});
    // This time the button is still in the current list, so only the cancelled press can keep the
    // release from firing.
    buttons.cancel();
    EXPECT_EQ(buttons.release({20, 20}), std::nullopt);
    // A press that hits no button returns false and leaves the pressed name empty.
    EXPECT_FALSE(buttons.press({100, 100}));
    EXPECT_EQ(buttons.pressed(), "");
}

}  // namespace
