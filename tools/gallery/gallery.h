#pragma once
// gallery: the look of the game on one sheet, to be looked at and checked by tests.
//
// draw_sheet() paints, in a SHEET_W x SHEET_H frame: every bubble sprite by day and by night at
// full and board size with shadows, the stone and ice, the four special shots, every icon of the
// kit, each font kind at several sizes with outlines and shadows, boxes, soft shadows and
// gradients. render_sheet() draws it once headless and writes the PNG. The places of chosen
// items are public so tests can check the pixels there.
//
// Lifetimes: render_sheet() warms the sprite and gradient caches on its own canvas and releases
// them before that canvas goes. Failure: render_sheet() returns false (nothing is thrown).

#include <string>

#include "engine/canvas.h"

namespace gallery {

constexpr float SHEET_W = 960, SHEET_H = 1264;

// Where the sheet puts things, for tests.
constexpr float SPRITE_R = 40;                    // full-size bubbles
constexpr float DAY_Y = 150, NIGHT_Y = 300;       // centre lines of the day and night rows
constexpr float SPRITE_X0 = 80, SPRITE_DX = 100;  // centre of colour 0 and the step to the next

// Paints the whole sheet at the canvas's current transform.
void draw_sheet(engine::Canvas& c, double t = 0.3);
// Renders the sheet headless at pixel ratio 1 and writes it to png_path.
bool render_sheet(const std::string& png_path);

}  // namespace gallery
