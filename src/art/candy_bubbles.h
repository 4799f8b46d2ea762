#pragma once
// art/candy_bubbles: every bubble of the game, baked pixel by pixel once and drawn as textures.
//
// Each sprite is a 96 x 96 glossy candy ball computed texel by texel (a two-circle radial body
// gradient, a rim light, a soft navy outline, a highlight ellipse and the colour's own white
// symbol), uploaded with mipmaps so a board drawn small stays smooth, and cached; drawing only
// stretches a texture over a square. There are seven colours by day and by night (the light
// comes from the upper left by day, the upper right at night), one stone for all colours, an
// ice overlay, a soft contact shadow, and four bodies for the special shots (bomb, lightning,
// fire, rainbow) whose decorations are drawn live on top so they can flicker and spin.
//
// Use: the app calls warm(canvas) once at start so the first shots do not stall on a bake;
// the board, the dock and the rival's miniature call draw(), shadow() and special() as they
// paint. The bake_*() functions are pure (no canvas) and give the images themselves.
//
// Lifetimes: the cache (one atlas sheet holding every sprite, never re-baked) fills on first
// request and lasts the run. Textures belong to the canvas that made them: a different canvas starts the cache
// over, and handles left past the device's end are inert. release_textures() frees them early.
// All callers are on the frame thread; nothing is locked.
//
// Failures: none. A colour outside 0..6 is clamped; an unknown special kind draws the bomb's
// body with only its highlight and glint.

#include <array>
#include <string_view>

#include "engine/canvas.h"
#include "engine/geometry2d.h"
#include "engine/image.h"
#include "engine/sprite_atlas.h"

class CandyBubbles {
public:
    using Canvas = engine::Canvas;
    using Color = engine::Color;
    using Image = engine::Image;
    using Picture = engine::Picture;
    using Sprite = engine::Sprite;
    using Vec2 = engine::Vec2;

    struct Shades {
        Color light, mid, dark;
    };

    // ---- Tables and constants ----------------------------------------------------------------
    static constexpr int SIZE = 96;            // sprite edge in pixels
    static constexpr float ICE_R = 19.0f;      // bubble radius the ice overlay is designed for
    static constexpr float ICE_MARGIN = 2.0f;  // units the overlay reaches beyond the bubble
    static constexpr int ICE_PX = 96;          // ice overlay edge in pixels
    static constexpr int SHADOW_PX = 64;       // contact shadow edge in pixels
    static constexpr int PEARL_PX = 32;        // aiming-guide pearl edge in pixels
    static const std::array<Shades, 7> COLORS;             // light, mid, dark of colours 0..6
    static const std::array<std::string_view, 7> GLYPHS;   // the symbol of each colour
    static const std::array<std::string_view, 4> SPECIALS;  // "bomb", "lightning", "fire", "rainbow"
    static const std::array<Color, 7> RAINBOW;             // the rainbow sweep, closing on its start
    // The three shades of a special body ("bomb", "lightning", "fire"); the bomb's for others.
    static const Shades& special_shades(std::string_view kind);

    // ---- Colours -----------------------------------------------------------------------------
    // Light shade of a colour (clamped to 0..6): particles, rings and trails.
    static Color light(int color);
    // Mid shade of a colour (clamped): the aiming guide.
    static Color mid(int color);

    // ---- Drawing -----------------------------------------------------------------------------
    // A bubble of radius r at pos; kind "stone" ignores colour and night, "ice" adds the overlay.
    static void draw(Canvas& c, Vec2 pos, float r, int color, bool night = false, float alpha = 1,
                     std::string_view kind = "color");
    // The soft contact shadow of a bubble, falling away from the light.
    static void shadow(Canvas& c, Vec2 pos, float r, bool night = false);
    // A special shot: its body, a live highlight and its decoration; t in seconds drives the
    // rainbow's spin and the bomb spark's flicker, which reduced motion stops.
    static void special(Canvas& c, Vec2 pos, float r, std::string_view kind, double t, bool reduced = false);

    // ---- Cache -------------------------------------------------------------------------------
    // Every sprite lives in one atlas sheet (engine/sprite_atlas), so a whole board, its
    // shadows, the guide's pearls and the ammunition draw in one batch.
    // The cached sprite: kind "stone" (one for all) or a colour sprite by day or night.
    static Sprite sprite(Canvas& c, int color, bool night, std::string_view kind);
    // The cached body of a special kind (the bomb's for an unknown kind).
    static Sprite special_body(Canvas& c, std::string_view kind);
    static Sprite ice_overlay(Canvas& c);
    static Sprite shadow_texture(Canvas& c);
    // The aiming guide's white pearl: a disc, or (ring) its outline.
    static Sprite pearl(Canvas& c, bool ring);
    // Bakes every sprite (the 14 colours, the stone, the four special bodies, the ice overlay,
    // the shadow and the two pearls) and uploads the sheet; the first request does it too.
    static void warm(Canvas& c);
    // Drops the sheet now (it is baked again on next use).
    static void release_textures();

    // ---- Bakes (pure) ------------------------------------------------------------------------
    static Image bake_color(int color, bool night);
    static Image bake_stone();
    static Image bake_special(std::string_view kind);
    static Image bake_ice();
    static Image bake_shadow();
    static Image bake_pearl(bool ring);
};
