#pragma once
// game/board_view_sprites: the bubble painter as the board renderer holds it.
//
// A thin handle over the procedural sprites of CandyBubbles (art/candy_bubbles): the renderer
// and the shell's panels draw every bubble, shadow and special shot through it, so the sprite
// cache is warmed, used and released in one place. The textures are CandyBubbles' class-level
// cache; release() drops them before the canvas goes. No failures: colours are clamped to 0..6.

#include <string_view>

#include "engine/canvas.h"
#include "engine/sprite_atlas.h"

class BubbleSprites {
public:
    // The light, mid and dark shades of a colour (clamped to 0..6).
    static engine::Color light(int colour);
    static engine::Color mid(int colour);
    static engine::Color dark(int colour);

    // Bakes every sprite now, so the first frames of play do not stall.
    void warm(engine::Canvas& canvas);
    // A bubble of radius r at pos; kind "stone" draws the stone, "ice" adds the ice overlay.
    void draw(engine::Canvas& canvas, engine::Vec2 pos, float r, int colour, bool night = false,
              float alpha = 1, std::string_view kind = "color");
    // The soft contact shadow under a bubble of radius r at pos.
    void shadow(engine::Canvas& canvas, engine::Vec2 pos, float r, bool night = false);
    // A special shot ("bomb", "lightning", "fire", "rainbow"); t in seconds drives its motion.
    void special(engine::Canvas& canvas, engine::Vec2 pos, float r, std::string_view kind, double t,
                 bool reduced = false);
    // The aiming guide's white pearl (a disc, or its ring), on the same sheet as the bubbles.
    engine::Sprite pearl(engine::Canvas& canvas, bool ring);
    // Drops every texture (before the canvas goes).
    void release();

private:
    bool _ready = false;
};
