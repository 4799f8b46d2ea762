#pragma once
// tools/art elements: the scenery pieces that the world backgrounds, ledges, walls and the level
// map are built from. Each draws at a position and size in the caller's current Cairo user
// space, so the same cloud or candy tree serves a 720-pixel background and a map region alike.
// Randomness (wobble of outlines, placement of sprinkles) comes from the Rng the caller passes.

#include "canvas.h"

namespace art {

// Cotton-candy cloud: a cluster of soft puffs with a lit top and a shaded belly.
void cloud(cairo_t* cr, Rng& rng, double x, double y, double w, const Rgba& light,
           const Rgba& shadow, double alpha = 1.0);
// A band of rolling hills filling everything below a wavy top line.
void hills(cairo_t* cr, Rng& rng, double x0, double x1, double base_y, double amp, double waves,
           double y_bottom, const Rgba& top, const Rgba& bottom, double phase);
// Lollipop tree: striped stick with a swirled round candy crown.
void lollipop_tree(cairo_t* cr, double x, double y, double h, const Rgba& crown,
                   const Rgba& swirl, const Rgba& stick);
// Candy-cane palm: curved striped trunk with soft leaf fronds.
void cane_palm(cairo_t* cr, double x, double y, double h, double lean, const Rgba& leaf,
               const Rgba& stripe);
// Gumdrop: rounded dome with a sugar sparkle.
void gumdrop(cairo_t* cr, double x, double y, double w, const Rgba& c);
// Moon with a halo and soft craters.
void moon(cairo_t* cr, double x, double y, double r, const Rgba& body, const Rgba& halo);
// Four-pointed twinkle star.
void twinkle(cairo_t* cr, double x, double y, double r, const Rgba& c);
// Snow-capped mountain with a lit and a shaded flank.
void mountain(cairo_t* cr, Rng& rng, double x, double base_y, double w, double h,
              const Rgba& lit, const Rgba& shade_c, const Rgba& snow);
// Frosted pine: stacked cones with snow rims.
void frosted_pine(cairo_t* cr, double x, double y, double h, const Rgba& body,
                  const Rgba& snow);
// Layered cake cliff: chocolate layers with cream stripes and a frosting cap with drips.
void cake_cliff(cairo_t* cr, Rng& rng, double x, double top_y, double w, double bottom_y,
                const Rgba& sponge, const Rgba& cream, const Rgba& frosting);
// Glowing flower on a stem, for the night garden.
void glow_flower(cairo_t* cr, double x, double y, double h, const Rgba& petal,
                 const Rgba& glow_c);
// Mushroom with a spotted cap.
void mushroom(cairo_t* cr, double x, double y, double h, const Rgba& cap, const Rgba& stem);
// Frosting drip edge: a wavy band along y with hanging drops, filled downward from y_top.
void drip_band(cairo_t* cr, Rng& rng, double x0, double x1, double y_top, double depth,
               double drop_len, const Rgba& c);
// Sprinkles scattered in a rectangle.
void sprinkles(cairo_t* cr, Rng& rng, double x, double y, double w, double h, int count,
               double len, double alpha);

}  // namespace art
