#pragma once
// art/kit: the drawing toolbox every screen paints itself with, in immediate mode.
//
// Use: all calls are static (UiKit has no instance) and draw onto the canvas passed first, in
// its current logical units (y down). Screens call them on every redraw:
//
//   UiKit::box(c, {20, 40, 200, 60}, 18, UiKit::vgrad(c, {"#FF8FB1", "#FF4D8D"}), 3);
//   UiKit::text(c, "Level 12", {120, 70}, 28, WHITE, 1, "lilita", {.outline = 2});
//   UiKit::star(c, {10, 10, 48, 48});
//
// Sections: palette and font kinds; text; gradients; point lists; painting (fill, stroke, boxes,
// shadows); icons (each designed in a fixed square box and scaled to the caller's rectangle or
// size); and UiKit::Buttons, the press-on-release helper every screen routes its taps through.
//
// Caches and lifetimes: fonts (by kind), spaced fonts (by kind and unrounded spacing) and
// gradient textures (by their printed arguments) are made on first use and kept for the run.
// Fonts do not depend on a canvas. Textures do: they belong to the canvas that made them, and a
// different canvas (a test's next frame, say) starts the texture cache over. Handles kept past
// the device's end are inert, so nothing must be released; release_textures() frees them early.
//
// Failures: none are reported. A font file missing from the data root falls back to system
// families (fontconfig on the desktop, a bundled default on the web). A character a kind's face
// lacks is drawn from the whole bundled face, read (on the web: fetched) the first time a text
// needs it; until it is there the face's missing-glyph box stands in. Degenerate input (empty
// text, a size that rounds to 0, fewer than 3 fill points, a shape thinner than 0.05) draws
// nothing; an unknown icon kind draws nothing.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/canvas.h"
#include "engine/geometry2d.h"
#include "engine/text.h"

// A font as the kit hands it out: the face and the extra advance after every glyph.
struct KitFont {
    engine::FontRef face;  // null only when neither a file nor any system font could be read
    float spacing = 0;     // logical units, a whole number
    std::string source;    // the file the face came from (for diagnostics and the gallery)
    std::string fallback_file;  // the face for characters this one lacks, read when first needed
};
using KitFontRef = std::shared_ptr<const KitFont>;

// A gradient colour: a colour or a hex text ("#FFC83D", "#0B1D4D80").
struct KitColor {
    engine::Color value;
    KitColor(engine::Color c) : value(c) {}
    KitColor(const char* hex_text) : value(engine::hex(hex_text)) {}
    KitColor(std::string_view hex_text) : value(engine::hex(hex_text)) {}
};

// What a shape is filled with: one colour or a texture stretched over a box.
using KitPaint = std::variant<engine::Color, engine::Picture>;

// A copy of a text drawn under it, moved by offset, in its own colour.
struct KitShadow {
    engine::Vec2 offset;
    engine::Color color;
};

// Options of UiKit::text; designated initialisers pick the ones that differ.
struct KitTextOpts {
    float spacing = 0;                    // extra glyph spacing (through UiKit::spaced)
    std::string valign = "middle";        // "middle" centres on pos.y; anything else: baseline
    float alpha = 1;                      // multiplies fill, outline and shadows
    float outline = 0;                    // > 0: outline of max(1, round(outline)) units
    engine::Color outline_color{11 / 255.0f, 29 / 255.0f, 77 / 255.0f, 1};  // NAVY
    std::vector<KitShadow> shadows = {};  // copies under the text, drawn in order
};

// A hard drop shadow of a box: moved by offset and grown by spread on every side.
struct KitBoxShadow {
    engine::Vec2 offset;
    engine::Color color;
    float spread = 0;
};

class UiKit {
public:
    using Canvas = engine::Canvas;
    using Color = engine::Color;
    using Picture = engine::Picture;
    using Rect = engine::Rect;
    using Vec2 = engine::Vec2;

    // ---- Palette -----------------------------------------------------------------------------
    static constexpr Color NAVY{11 / 255.0f, 29 / 255.0f, 77 / 255.0f, 1};      // #0B1D4D outlines
    static constexpr Color GOLD{1.0f, 200 / 255.0f, 61 / 255.0f, 1};            // #FFC83D stars, coins
    static constexpr Color CREAM{1.0f, 243 / 255.0f, 214 / 255.0f, 1};          // #FFF3D6
    static constexpr Color CREAM_D{233 / 255.0f, 211 / 255.0f, 164 / 255.0f, 1};  // #E9D3A4

    // ---- Icon design boxes (units) -----------------------------------------------------------
    static constexpr float BOX_48 = 48;  // star, coin, boosters
    static constexpr float BOX_24 = 24;  // lock, pin, pause, speaker, note
    static constexpr float BOX_74 = 74;  // chest
    static const std::array<Vec2, 10> STAR_48;  // the star outline in its 48 box

    // ---- Data root and fonts -----------------------------------------------------------------
    // Folder the font files are read from (ends in '/'); fonts made under the old root are dropped.
    static void set_data_root(std::string dir);
    static const std::string& data_root();
    // The cached font of a kind: "lilita", "fredoka", "fredoka600", "outfit", "bold", or any other.
    static KitFontRef font(std::string_view kind);
    // The kind's font with extra glyph spacing rounded to whole units; spacing 0 is font(kind).
    static KitFontRef spaced(std::string_view kind, float spacing);

    // ---- Text --------------------------------------------------------------------------------
    using Shadow = KitShadow;
    using TextOpts = KitTextOpts;
    // Advance width of s at the whole size nearest to size.
    static float text_width(std::string_view s, float size, std::string_view kind = "lilita", float spacing = 0);
    // Words of text wrapped into lines no wider than width; a word wider than a line stands alone.
    static std::vector<std::string> wrap(const std::string& text, float size, float width,
                                         std::string_view kind = "bold");
    // s cut at a character boundary, with an ellipsis, so that it fits width.
    static std::string fit(const std::string& s, float size, std::string_view kind, float width);
    // One line of text; align 0 left end at pos.x, 1 centred, 2 right end at pos.x.
    static void text(Canvas& c, std::string_view s, Vec2 pos, float size, Color color, int align = 1,
                     std::string_view kind = "lilita", const TextOpts& opts = {});

    // ---- Gradients (cached textures) ---------------------------------------------------------
    // 4 x 128, first colour at the top; stops are used only when there is one per colour.
    static Picture vgrad(Canvas& c, const std::vector<KitColor>& colors, const std::vector<float>& stops = {});
    // 128 x 128, position = distance from center (fractions) / reach, clamped; one stop per colour.
    static Picture rgrad(Canvas& c, const std::vector<KitColor>& colors, const std::vector<float>& stops,
                         Vec2 center = {0.5f, 0.5f}, float reach = 0.75f);
    // Drops every cached texture now (they are made again on next use).
    static void release_textures();

    // ---- Point lists -------------------------------------------------------------------------
    // Rounded-rectangle outline, clockwise on screen from the top-right corner's arc.
    static std::vector<Vec2> rrect_points(const Rect& r, float radius, int segments = 6);
    // segments points at angles 2 pi i / segments, starting on +x.
    static std::vector<Vec2> circle_points(Vec2 center, float r, int segments = 40);
    // Each point mapped to origin + p * s.
    static std::vector<Vec2> _tp(const std::vector<Vec2>& pts, Vec2 origin, float s);
    // Appends the n points of a cubic Bezier at t = i / n, i = 1 .. n (p0 is not appended).
    static void _cubic(std::vector<Vec2>& out, Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3, int n = 8);

    // ---- Painting ----------------------------------------------------------------------------
    // A colour fill (antialiased edge when aa) or a texture mapped onto bounds (or the points' box).
    static void fill(Canvas& c, const std::vector<Vec2>& pts, const KitPaint& paint, Rect bounds = {},
                     bool aa = true);
    // A vertical gradient laid along angle_deg (0 points up, 90 right), as CSS linear gradients.
    static void fill_angle(Canvas& c, const std::vector<Vec2>& pts, const Picture& tex, Rect rect, float angle_deg);
    // Antialiased outline; closed joins back to the first point.
    static void stroke(Canvas& c, const std::vector<Vec2>& pts, Color color, float width, bool closed = true);
    using BoxShadow = KitBoxShadow;
    // Rounded box: hard drop shadows, an optional border, then the face (a texture maps onto it).
    static void box(Canvas& c, Rect r, float radius, const KitPaint& paint, float border = 0,
                    Color border_color = GOLD, const std::vector<BoxShadow>& shadows = {});
    // Four growing translucent layers that read as a blurred shadow of a rounded rectangle.
    static void soft_shadow(Canvas& c, Rect r, float radius, Vec2 offset, float blur, Color color);

    // ---- Icons -------------------------------------------------------------------------------
    // Gold star; grey >= 0 draws it in opaque greys scaled by grey (the unearned star).
    static void star(Canvas& c, Rect r, float grey = -1, bool shine = true);
    static void coin(Canvas& c, Rect r);
    // "bomb", "rainbow", "lightning" or "fire"; anything else draws nothing.
    static void booster(Canvas& c, std::string_view kind, Rect r);
    static void lock(Canvas& c, Rect r, Color color = engine::WHITE);
    static void pin(Canvas& c, Rect r);
    static void pause_icon(Canvas& c, Vec2 center, float size, Color color = engine::WHITE);
    static void sound_icon(Canvas& c, Vec2 center, float size, bool on, Color color = engine::WHITE);
    static void note_icon(Canvas& c, Vec2 center, float size, Color color = engine::WHITE);
    // Treasure chest; dim greys it out (a chest that cannot be opened today).
    static void chest(Canvas& c, Rect r, bool dim = false);
    // Button glyphs "gear", "heart", "trophy", "home" or "lock"; anything else draws nothing.
    static void icon(Canvas& c, std::string_view kind, Vec2 center, float size, Color color);
    // The chest's dimming of one colour (c itself when dim is false).
    static Color _dim(Color c, bool dim);

    // ---- Buttons: press on one, release on the same -----------------------------------------
    // Each view owns one. While drawing, it registers every button's rectangle and id in draw
    // order (begin() first); between frames only the pressed id is kept. Input handlers call
    // press() and release(); release() fires only when the press began on the same id and ends
    // over it. Rectangles are in whatever units the view hands its pointer positions in.
    class Buttons {
    public:
        // Starts a redraw: last frame's rectangles are forgotten.
        void begin();
        // Registers a button as it is drawn; true while it is held down with the pointer over it.
        bool add(std::string_view id, Rect r);
        // The id of the topmost button under p, if any.
        std::optional<std::string> hit(Vec2 p) const;
        // Pointer down: the button under p becomes the pressed one; true if a button was hit.
        bool press(Vec2 p);
        // Pointer motion: tracked so add() can tell whether the held button is still under it.
        void move(Vec2 p);
        // Pointer up: the id that fires, if p is over the button the press began on.
        std::optional<std::string> release(Vec2 p);
        // Forgets the press (a cancelled touch, a screen hidden).
        void cancel();
        // The pressed id, empty if none.
        const std::string& pressed() const { return _pressed; }

    private:
        std::vector<std::pair<std::string, Rect>> _items;  // this frame's, in draw order
        std::string _pressed;
        Vec2 _pointer;
    };
};
