#pragma once
// game/board_view_sprites: the bubble pictures the board renderer stretches over its squares.
//
// FALLBACK: this is a small stand-in painter used until the procedural sprite module
// (CandyBubbles) lands; the board renderer reaches bubbles only through BubbleSprites, so the
// switch is one place. It bakes, once per canvas and on first use, a 96 x 96 glossy ball for
// each colour 0..6 by day and by night (with the colour's white symbol), a stone, an ice
// overlay and a soft contact shadow, then draws each as one textured quad.
//
// Lifetimes: the pictures live as long as the BubbleSprites object; release it (or call
// release()) before the canvas goes. No failures: an out-of-range colour is clamped to 0..6.

#include <array>
#include <string_view>

#include "engine/canvas.h"

class BubbleSprites {
public:
    static constexpr int SIZE = 96;       // sprite edge in pixels
    static constexpr float ICE_MARGIN = 2;  // the ice overlay reaches this far past the bubble

    // The light, mid and dark shades of a colour (clamped to 0..6).
    static engine::Color light(int colour);
    static engine::Color mid(int colour);
    static engine::Color dark(int colour);

    // Bakes every picture now, so the first frames of play do not stall.
    void warm(engine::Canvas& canvas);
    // A bubble of radius r at pos; kind "stone" draws the stone, "ice" adds the ice overlay.
    void draw(engine::Canvas& canvas, engine::Vec2 pos, float r, int colour, bool night = false,
              float alpha = 1, std::string_view kind = "color");
    // The soft contact shadow under a bubble of radius r at pos.
    void shadow(engine::Canvas& canvas, engine::Vec2 pos, float r, bool night = false);
    // Drops every picture (before the canvas goes).
    void release();

private:
    bool _ready = false;
    std::array<engine::Picture, 14> _colour;  // day 0..6, then night 0..6
    engine::Picture _stone, _ice, _shadow;
};
