#pragma once
// tools/art preview: composes pictures the way the game's screens stack them, for the contact
// sheet only, so a world's layers, a launcher and a companion can be judged together.

#include "canvas.h"

#include <string>

namespace art {

// Draws `pic` into the rectangle with the cover fit of the game's cover images.
void draw_cover(cairo_t* cr, const Picture& pic, double x, double y, double w, double h,
                bool top_anchor = false, double opacity = 1.0);
// A row of sample bubbles in the game's colours, for judging readability on a background.
void sample_bubbles(cairo_t* cr, double scale, bool night, int rows);

}  // namespace art
