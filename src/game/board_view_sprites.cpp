/*
 * Forwards the renderer's bubble calls to the sprite functions of CandyBubbles, adding only a flag
 * against repeated baking and a translation of the empty kind.
 */
#include "game/board_view_sprites.h"

#include <algorithm>

#include "art/candy_bubbles.h"

using namespace engine;

Color BubbleSprites::light(int colour) { return CandyBubbles::light(colour); }
Color BubbleSprites::mid(int colour) { return CandyBubbles::mid(colour); }
// Indexes the colour table directly, so the clamp here keeps the access in bounds: -1 reads entry
// 0 and 9 reads entry 6.
Color BubbleSprites::dark(int colour) { return CandyBubbles::COLORS[std::clamp(colour, 0, 6)].dark; }

void BubbleSprites::warm(Canvas& canvas) {
    if (_ready) return;
    CandyBubbles::warm(canvas);
    _ready = true;
}

void BubbleSprites::draw(Canvas& canvas, Vec2 pos, float r, int colour, bool night, float alpha,
                         std::string_view kind) {
    // The board says "" for a plain bubble; the sprites call it "color".
    CandyBubbles::draw(canvas, pos, r, colour, night, alpha, kind.empty() ? "color" : kind);
}

void BubbleSprites::shadow(Canvas& canvas, Vec2 pos, float r, bool night) { CandyBubbles::shadow(canvas, pos, r, night); }

void BubbleSprites::special(Canvas& canvas, Vec2 pos, float r, std::string_view kind, double t, bool reduced) {
    CandyBubbles::special(canvas, pos, r, kind, t, reduced);
}

Sprite BubbleSprites::pearl(Canvas& canvas, bool ring) { return CandyBubbles::pearl(canvas, ring); }

void BubbleSprites::release() {
    CandyBubbles::release_textures();
    // Without this reset the next warm() would return early and bake nothing for a new canvas.
    _ready = false;
}
