/*
 * Paints a fixed layout in absolute sheet coordinates and can save it as an image. draw_sheet()
 * lays the background and title, then calls one function per section; each paints its panel first
 * and its items over it, since later drawing covers earlier. render_sheet() wraps this in a small
 * app that lives for a single frame: it prepares the sprites, draws, asks for the image and quits.
 * Success needs both a clean exit from the app and a confirmed save.
 */
#include "gallery.h"

#include <cstdio>
#include <string>

#include "art/candy_bubbles.h"
#include "engine/platform.h"
#include "art/kit.h"

namespace gallery {

using engine::Canvas;
using engine::Color;
using engine::hex;
using engine::Rect;
using engine::Vec2;
using engine::WHITE;

namespace {

const Color INK = UiKit::NAVY;
const Color NIGHT_SKY_TOP = hex("#1B2A6B"), NIGHT_SKY_LOW = hex("#3A2D7A");

// A section heading: a small caption in the bold label font.
void caption(Canvas& c, const std::string& s, Vec2 pos) {
    // The 0 starts the text at pos; elsewhere on the sheet 1 is passed where the point is a middle
    // and 2 where it is a right edge.
    UiKit::text(c, s, pos, 15, INK.faded(0.75f), 0, "bold");
}

// A rounded panel for a section, cream by day.
void panel(Canvas& c, Rect r, const engine::Picture& face) {
    // The shadow goes down first so the box covers all but its rim.
    UiKit::soft_shadow(c, r, 22, {0, 6}, 18, INK.faded(0.35f));
    UiKit::box(c, r, 22, face, 3, WHITE.faded(0.85f));
}

// The day row, the night row and the board-size block. The time t reaches only the special shots
// at the end.
void sprites(Canvas& c, double t) {
    panel(c, {24, 84, 912, 132}, UiKit::vgrad(c, {"#FFF7EA", "#FFE3EC"}));
    caption(c, "Day: colours 0-6, stone, ice", {40, 102});
    for (int n = 0; n < 7; ++n) {
        // Nine slots fit the panel: the last is centred at 80 + 8 * 100 = 880 and ends at 920,
        // inside the right edge at 936. Tests find the sprites through the same constants, so
        // positions should keep being built from them.
        const Vec2 at{SPRITE_X0 + SPRITE_DX * n, DAY_Y};
        CandyBubbles::shadow(c, at + Vec2{0, 4}, SPRITE_R, false);
        CandyBubbles::draw(c, at, SPRITE_R, n, false);
    }
    const Vec2 stone{SPRITE_X0 + SPRITE_DX * 7, DAY_Y};
    CandyBubbles::shadow(c, stone + Vec2{0, 4}, SPRITE_R, false);
    CandyBubbles::draw(c, stone, SPRITE_R, 3, false, 1, "stone");
    const Vec2 ice{SPRITE_X0 + SPRITE_DX * 8, DAY_Y};
    CandyBubbles::shadow(c, ice + Vec2{0, 4}, SPRITE_R, false);
    CandyBubbles::draw(c, ice, SPRITE_R, 4, false, 1, "ice");

    // Drawn by hand because panel() fixes the shadow strength and the white border, and both
    // differ here.
    const Rect night{24, 232, 912, 132};
    UiKit::soft_shadow(c, night, 22, {0, 6}, 18, INK.faded(0.45f));
    UiKit::box(c, night, 22, UiKit::vgrad(c, {NIGHT_SKY_TOP, NIGHT_SKY_LOW}), 3, hex("#8FA8FF"));
    UiKit::text(c, "Night: light from the upper right", {40, 250}, 15, WHITE.faded(0.8f), 0, "bold");
    for (int n = 0; n < 7; ++n) {
        const Vec2 at{SPRITE_X0 + SPRITE_DX * n, NIGHT_Y};
        CandyBubbles::shadow(c, at + Vec2{0, 4}, SPRITE_R, true);
        CandyBubbles::draw(c, at, SPRITE_R, n, true);
    }
    for (int k = 0; k < 2; ++k) {
        // Stone takes slot 7 at x 780 and ice slot 8 at x 880, under their day versions.
        const Vec2 at{SPRITE_X0 + SPRITE_DX * (7 + k), NIGHT_Y};
        CandyBubbles::shadow(c, at + Vec2{0, 4}, SPRITE_R, true);
        CandyBubbles::draw(c, at, SPRITE_R, 5, true, 1, k == 0 ? "stone" : "ice");
    }

    // Board size (radius 19) through the mipmaps, packed as on the board, and the specials.
    panel(c, {24, 380, 912, 150}, UiKit::vgrad(c, {"#E8F4FF", "#FFF2F8"}));
    caption(c, "Board size (r 19) and the special shots", {40, 398});
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 12 - row % 2; ++col) {
            // Hexagonal packing: bubbles are one diameter, 38, apart, odd rows move half of that
            // to the right and hold 11 instead of 12, and 33 is about 38 * 0.866, the row height
            // at which neighbours touch. The widest row ends at 60 + 11 * 38 + 19 = 497, clear of
            // the specials, which begin at 526.
            const Vec2 at{60 + col * 38.0f + (row % 2) * 19.0f, 430 + row * 33.0f};
            // The integer division shifts the pattern by one more every four columns. Row 1,
            // column 4 gives (5 + 12 + 1) % 7 = 4.
            const int n = (row * 5 + col * 3 + col / 4) % 7;
            // One stone in the middle row, and ice at columns 1, 6 and 11 of the last.
            const bool is_stone = row == 1 && col == 4, is_ice = row == 2 && col % 5 == 1;
            CandyBubbles::shadow(c, at + Vec2{0, 3}, 19, false);
            CandyBubbles::draw(c, at, 19, n, false, 1, is_stone ? "stone" : is_ice ? "ice" : "color");
        }
    }
    const char* kinds[4] = {"bomb", "lightning", "fire", "rainbow"};
    for (int k = 0; k < 4; ++k) {
        const Vec2 at{560 + k * 100.0f, 470};
        CandyBubbles::shadow(c, at + Vec2{0, 4}, 34, false);
        CandyBubbles::special(c, at, 34, kinds[k], t);
    }
}

void icons(Canvas& c) {
    panel(c, {24, 546, 912, 250}, UiKit::vgrad(c, {"#FFFBEF", "#FFEBD2"}));
    caption(c, "Icons", {40, 564});
    // A running left edge: icons are 64 wide on a step of 72. The boosters start at 344 and leave
    // x at 632, so the chests land at 640 and 732.
    float x = 44;
    const float y = 584;
    UiKit::star(c, {x, y, 64, 64});
    UiKit::star(c, {x + 72, y, 64, 64}, 0.6f);
    UiKit::star(c, {x + 144, y, 64, 64}, 0);
    UiKit::coin(c, {x + 216, y, 64, 64});
    x += 300;
    for (const char* k : {"bomb", "rainbow", "lightning", "fire"}) {
        UiKit::booster(c, k, {x, y, 64, 64});
        x += 72;
    }
    UiKit::chest(c, {x + 8, y - 4, 80, 80});
    UiKit::chest(c, {x + 100, y - 4, 80, 80}, true);

    // The 24-box icons on a navy pill, as the screens show them.
    const Rect pill{44, 672, 420, 52};
    UiKit::box(c, pill, 26, UiKit::vgrad(c, {"#3B6FE0", "#1E3F9E"}), 3, INK);
    // Lock and pin take a box by its corner, while the pause, sound and note icons take a centre.
    // A 36 box at y 680 and a centre at y 698 both sit on the pill's middle line.
    UiKit::lock(c, {62, 680, 36, 36});
    UiKit::pin(c, {112, 680, 36, 36});
    UiKit::pause_icon(c, {184, 698}, 36);
    UiKit::sound_icon(c, {240, 698}, 36, true);
    UiKit::sound_icon(c, {296, 698}, 36, false);
    UiKit::note_icon(c, {352, 698}, 36);
    UiKit::lock(c, {398, 680, 36, 36}, UiKit::GOLD);

    // Button glyphs on the square blue buttons that carry them.
    const char* glyphs[5] = {"gear", "heart", "trophy", "home", "lock"};
    for (int i = 0; i < 5; ++i) {
        // The step of 86 leaves 16 between buttons, and the fifth ends at 906, within the panel.
        const Rect b{492 + i * 86.0f, 650, 70, 70};
        UiKit::box(c, b, 16, hex("#215ccc"), 3, INK, {{{0, 5}, INK}});
        UiKit::icon(c, glyphs[i], {b.x + 35, b.y + 35}, 40, WHITE);
    }
    caption(c, "Stars: gold, grey 0.6, grey 0 - coin - boosters - chest, dimmed", {44, 770});
}

void fonts(Canvas& c) {
    panel(c, {24, 812, 560, 380}, UiKit::vgrad(c, {"#FFFFFF", "#FFF1DA"}));
    caption(c, "Fonts", {40, 830});
    const char* kinds[5] = {"lilita", "fredoka", "fredoka600", "outfit", "bold"};
    float y = 870;
    for (const char* kind : kinds) {
        const KitFontRef f = UiKit::font(kind);
        std::string from = f->source;
        // Keeps only the file name, so the picture does not show the folder the fonts were loaded
        // from. A source with no slash stays whole.
        if (const auto slash = from.rfind('/'); slash != std::string::npos) from = from.substr(slash + 1);
        UiKit::text(c, kind, {44, y}, 13, INK.faded(0.6f), 0, "bold");
        float x = 140;
        for (float size : {14.0f, 20.0f, 28.0f}) {
            const std::string s = size < 20 ? "Candy 1,250" : "Pop!";
            UiKit::text(c, s, {x, y}, size, INK, 0, kind);
            // Measured with the same size and font kind as the text just drawn; otherwise the
            // samples would overlap or drift apart.
            x += UiKit::text_width(s, size, kind) + 18;
        }
        UiKit::text(c, from, {568, y}, 11, INK.faded(0.45f), 2, "bold");
        // Five rows run from 870 to 1046. A sixth would fall at 1090 and run into the large title
        // at 1112.
        y += 44;
    }
    // Outlines and shadows as the titles, buttons and score labels wear them.
    UiKit::text(c, "LEVEL 12", {304, 1112}, 46, UiKit::GOLD, 1, "lilita",
                {.spacing = 2, .outline = 3, .shadows = {{{0, 6}, INK.faded(0.35f)}, {{0, 3}, INK}}});
    UiKit::text(c, "+1,500", {120, 1160}, 30, WHITE, 1, "outfit", {.outline = 2, .shadows = {{{0, 3}, hex("#C2185B")}}});
    UiKit::text(c, "Sweet!", {300, 1160}, 30, hex("#FF5FA2"), 1, "fredoka", {.outline = 2, .outline_color = WHITE});
    UiKit::text(c, "faded 0.5", {470, 1160}, 26, INK, 1, "fredoka600", {.alpha = 0.5f});
}

void boxes(Canvas& c) {
    panel(c, {600, 812, 336, 380}, UiKit::vgrad(c, {"#F3ECFF", "#FFE9F3"}));
    caption(c, "Boxes and gradients", {616, 830});
    // A big candy button: hard drop shadow, gold border, glossy face, lilita label.
    const Rect button{624, 852, 288, 64};
    // Three colours need three stops. The radius of 32 is half the height, which makes the ends
    // full half circles.
    UiKit::box(c, button, 32, UiKit::vgrad(c, {"#FF8FB8", "#FF4D8D", "#E0306F"}, {0, 0.55f, 1}), 3, UiKit::GOLD,
               {{{0, 6}, hex("#A3174F")}});
    // The gloss strip goes between the face and the label so that it never veils the text.
    UiKit::fill(c, UiKit::rrect_points({button.x + 18, button.y + 8, button.w - 36, 18}, 9), WHITE.faded(0.3f));
    UiKit::text(c, "PLAY", {button.x + button.w / 2, button.y + 33}, 30, WHITE, 1, "lilita",
                {.outline = 2, .shadows = {{{0, 3}, hex("#A3174F")}}});
    // A soft-shadowed card, an angled gradient, and a radial glow.
    const Rect card{624, 940, 130, 110};
    UiKit::soft_shadow(c, card, 18, {0, 8}, 24, INK.faded(0.5f));
    UiKit::box(c, card, 18, UiKit::CREAM, 3, UiKit::CREAM_D);
    UiKit::text(c, "soft", {689, 995}, 22, INK, 1, "fredoka600");
    const Rect angled{782, 940, 130, 110};
    UiKit::fill_angle(c, UiKit::rrect_points(angled, 18), UiKit::vgrad(c, {"#7FF0E8", "#1E8CFF", "#A945FF"}), angled,
                      145);
    // The label states the angle passed to fill_angle above; change the two together.
    UiKit::text(c, "145", {847, 995}, 22, WHITE, 1, "lilita", {.outline = 2});
    const Rect glow{624, 1068, 130, 110};
    UiKit::box(c, glow, 18, INK);
    // The last colour has zero alpha and is reached at the circle's edge, so the glow melts into
    // the dark box without a visible rim.
    UiKit::fill(c, UiKit::circle_points({689, 1123}, 50),
                UiKit::rgrad(c, {"#FFE14AFF", "#FF8A0080", "#FF2D5500"}, {0, 0.5f, 1}, {0.5f, 0.5f}, 0.5f));
    const Rect ring{782, 1068, 130, 110};
    // The centre at 0.35, 0.3 moves the bright spot towards the upper left.
    UiKit::box(c, ring, 18, UiKit::rgrad(c, {"#FFFFFF", "#8ACBFF", "#1E3F9E"}, {0, 0.45f, 1}, {0.35f, 0.3f}, 0.9f),
               3, UiKit::GOLD, {{{0, 4}, INK.faded(0.4f), 1}});
}

}  // namespace

void draw_sheet(Canvas& c, double t) {
    // This covers the whole frame, so it has to come before everything else. The zero radius makes
    // it a plain rectangle.
    UiKit::fill(c, UiKit::rrect_points({0, 0, SHEET_W, SHEET_H}, 0), UiKit::vgrad(c, {"#FFD6E8", "#D8E6FF", "#FFF0D0"}));
    UiKit::text(c, "Vantu - the look", {SHEET_W / 2, 44}, 40, WHITE, 1, "lilita",
                {.outline = 3, .shadows = {{{0, 5}, INK.faded(0.3f)}, {{0, 2}, INK}}});
    // The sections fill separate areas with gaps of 16 between panels, so a taller panel means
    // moving those below it.
    sprites(c, t);
    icons(c);
    fonts(c);
    boxes(c);
    UiKit::text(c, "sprites 96 px with mipmaps - fonts from @fontsource (OFL)", {SHEET_W / 2, 1228}, 14,
                INK.faded(0.6f), 1, "fredoka600");
}

bool render_sheet(const std::string& png_path) {
    struct Sheet final : engine::App {
        std::string path;
        bool saved = false;
        void start(engine::Platform& p) override { CandyBubbles::warm(p.canvas()); }
        void frame(engine::Platform& p, Canvas& c, double) override {
            // The default time is used, so the specials are drawn at the same moment on every run.
            draw_sheet(c);
            // The callback writes through this, so the app object has to outlive it; it stays on
            // render_sheet()'s stack until run_app() has returned.
            p.save_frame_png(path, [this](bool ok) { saved = ok; });
            p.quit();
        }
        void stop(engine::Platform&) override {
            CandyBubbles::release_textures();
            UiKit::release_textures();
        }
    } app;
    app.path = png_path;
    engine::AppOptions o;
    o.title = "Vantu gallery";
    o.width = static_cast<int>(SHEET_W);
    o.height = static_cast<int>(SHEET_H);
    o.headless = true;
    o.audio = false;
    o.resizable = false;
    // run_app() has to come first, since saved is set during the run. It starts false, so a
    // callback that never comes counts as failure.
    return engine::run_app(app, o) == 0 && app.saved;
}

}  // namespace gallery
