// The scenery pieces shared by the world pictures and the level map; see elements.h.
#include "elements.h"

#include <cmath>

namespace art {

// Paints scenery pieces with Cairo, building each back to front so that later fills cover the
// seams of earlier ones. Sizes are fractions of one or two lengths the caller gives, and y grows
// downward, so most offsets subtract from a base line. Several shapes begin with cairo_move_to and
// no cairo_new_path, so they expect no path pending from the caller; the source and line width
// they set are generally left changed. Pieces that take an Rng advance the caller's generator, so
// adding or reordering draws alters whatever is drawn after them. cake_cliff hands its frosting to
// drip_band, the only piece here built on another.
void cloud(cairo_t* cr, Rng& rng, double x, double y, double w, const Rgba& light,
           const Rgba& shadow, double alpha) {
    // Puffs along a flat bottom: big in the middle, small at the ends.
    int n = 5 + rng.below(3);
    std::vector<double> px, py, pr;
    for (int i = 0; i < n; ++i) {
        // Half steps keep the puffs off the ends. With n = 5 the middle puff has t = 0.5 and
        // radius 0.24w before the wobble, while the first has t = 0.1 and about 0.15w.
        double t = (i + 0.5) / n;
        double bulge = std::sin(t * M_PI);
        double r = w * (0.11 + 0.13 * bulge) * rng.range(0.85, 1.15);
        px.push_back(x - w / 2 + t * w);
        py.push_back(y - r * 0.55 - bulge * w * 0.05);
        pr.push_back(r);
    }
    // The cloud is composed opaque in a group and faded once at the end. Applying alpha to each
    // fill instead would let the shadowed belly show through the lit puffs.
    cairo_push_group(cr);
    // Shadowed belly first, then the lit puffs slightly raised over it.
    set(cr, shadow);
    for (int i = 0; i < n; ++i) circle(cr, px[i], py[i] + pr[i] * 0.12, pr[i]);
    // The bar ends exactly at y and its corner radius is half its height, so it closes the gaps
    // between puffs with a flat, round-ended base.
    rounded_rect(cr, x - w / 2 + w * 0.04, y - w * 0.12, w * 0.92, w * 0.12, w * 0.06);
    cairo_fill(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y - w * 0.45, 0, y);
    stop(p, 0, light);
    stop(p, 1, mix(light, shadow, 0.35));
    cairo_set_source(cr, p);
    for (int i = 0; i < n; ++i) circle(cr, px[i], py[i] - pr[i] * 0.08, pr[i] * 0.9);
    cairo_fill(cr);
    // cairo_set_source holds its own reference, so this only releases ours; each gradient in these
    // functions needs the same matching destroy.
    cairo_pattern_destroy(p);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
}

// The top line sums two sines. The main one stays between base_y - amp and base_y, and the second
// adds at most 0.45 amp either way, so crests may reach 1.45 amp above base_y and dips 0.45 amp
// below it. phase shifts both waves; only the second wave's strength and frequency are random.
void hills(cairo_t* cr, Rng& rng, double x0, double x1, double base_y, double amp, double waves,
           double y_bottom, const Rgba& top, const Rgba& bottom, double phase) {
    double a2 = rng.range(0.2, 0.45), f2 = rng.range(1.7, 2.6);
    cairo_new_path(cr);
    cairo_move_to(cr, x0, y_bottom);
    // The step count is fixed whatever the width: a band 720 wide gets segments of 7.5 units, so a
    // large waves value makes the corners visible.
    int steps = 96;
    for (int i = 0; i <= steps; ++i) {
        double t = double(i) / steps;
        double x = x0 + (x1 - x0) * t;
        double y = base_y - amp * (0.5 + 0.5 * std::sin(t * waves * 2 * M_PI + phase)) -
                   amp * a2 * std::sin(t * waves * f2 * 2 * M_PI + phase * 1.7);
        cairo_line_to(cr, x, y);
    }
    cairo_line_to(cr, x1, y_bottom);
    cairo_close_path(cr);
    fill_vertical(cr, base_y - amp * 1.4, y_bottom, top, bottom);
}

void lollipop_tree(cairo_t* cr, double x, double y, double h, const Rgba& crown,
                   const Rgba& swirl, const Rgba& stick) {
    // Placing the centre at y - h + r puts the crown's top exactly h above the ground. For h =
    // 100, r is 26 and the centre lies 74 above y; the stick runs up to that centre and the crown
    // hides its end.
    double r = h * 0.26, cy = y - h + r;
    // Stick with soft stripes.
    cairo_set_line_width(cr, h * 0.06);
    set(cr, stick);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x, cy);
    cairo_stroke(cr);
    // Crown with a spiral of the second colour.
    cairo_pattern_t* p = cairo_pattern_create_radial(x - r * 0.35, cy - r * 0.4, r * 0.1, x, cy, r);
    stop(p, 0, shade(crown, 0.35));
    stop(p, 1, crown);
    cairo_set_source(cr, p);
    circle(cr, x, cy, r);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // The spiral ends at 0.95r with a half width of 0.11r, so it would poke out of the crown
    // without this clip. The restore is what lifts the clip again for the gloss.
    cairo_save(cr);
    circle(cr, x, cy, r);
    cairo_clip(cr);
    set(cr, swirl);
    cairo_set_line_width(cr, r * 0.22);
    cairo_new_path(cr);
    for (int i = 0; i <= 80; ++i) {
        double t = i / 80.0;
        // Two and a half turns while the radius grows evenly: turns lie 0.38r apart and the line
        // is 0.22r wide, leaving about 0.16r of crown colour between them.
        double a = t * 5.0 * M_PI;
        double rr = r * t * 0.95;
        double px = x + std::cos(a) * rr, py = cy + std::sin(a) * rr;
        if (i == 0) cairo_move_to(cr, px, py);
        else cairo_line_to(cr, px, py);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
    // Gloss.
    set(cr, Rgba{1, 1, 1, 0.35});
    ellipse(cr, x - r * 0.38, cy - r * 0.45, r * 0.28, r * 0.16);
    cairo_fill(cr);
}

void cane_palm(cairo_t* cr, double x, double y, double h, double lean, const Rgba& leaf,
               const Rgba& stripe) {
    // Trunk: a bent thick curve, white with coloured stripes.
    double tx = x + lean * h * 0.35, ty = y - h;
    double w = h * 0.07;
    cairo_set_line_width(cr, w);
    set(cr, Rgba{1, 0.97, 0.95, 1});
    cairo_move_to(cr, x, y);
    cairo_curve_to(cr, x, y - h * 0.5, tx - lean * h * 0.05, ty + h * 0.3, tx, ty);
    cairo_stroke(cr);
    set(cr, stripe);
    cairo_set_line_width(cr, w * 0.9);
    for (int i = 0; i < 9; ++i) {
        // t runs from 0.033 to 0.922, keeping stripes off both trunk ends. The formulas below
        // repeat the control points of the trunk's cairo_curve_to, so a change to one must be made
        // in the other or the stripes leave the trunk.
        double t = (i + 0.3) / 9.0, u = 1 - t;
        // Point on the cubic and a short slanted dash across the trunk.
        double bx = u * u * u * x + 3 * u * u * t * x + 3 * u * t * t * (tx - lean * h * 0.05) +
                    t * t * t * tx;
        double by = u * u * u * y + 3 * u * u * t * (y - h * 0.5) + 3 * u * t * t * (ty + h * 0.3) +
                    t * t * t * ty;
        cairo_move_to(cr, bx - w * 0.28, by + w * 0.22);
        cairo_line_to(cr, bx + w * 0.28, by - w * 0.22);
        cairo_stroke(cr);
    }
    // Fronds: drooping leaf shapes around the top.
    for (int i = 0; i < 6; ++i) {
        // Six fronds fan from left over the top to right in steps of 36 degrees, turned slightly
        // by lean.
        double a = -M_PI + i * (M_PI / 5.0) + lean * 0.2;
        double len = h * (0.42 + 0.06 * (i % 2));
        // The sine is flattened and shifted down by the same 0.35 len, so no tip rises above the
        // trunk top: with no lean the outer tips hang 0.35 len below it, the middle ones almost
        // level with it.
        double ex = tx + std::cos(a) * len, ey = ty + std::sin(a) * len * 0.35 + len * 0.35;
        double mx = tx + std::cos(a) * len * 0.5, my = ty - len * 0.22;
        cairo_move_to(cr, tx, ty);
        cairo_curve_to(cr, mx, my - len * 0.12, ex, ey - len * 0.1, ex, ey);
        cairo_curve_to(cr, ex - std::cos(a) * len * 0.2, ey - len * 0.02, mx, my + len * 0.1, tx,
                       ty);
        set(cr, i % 2 ? leaf : shade(leaf, 0.18));
        cairo_fill(cr);
    }
    set(cr, shade(leaf, -0.2));
    // Painted last to cover the point where all fronds meet.
    circle(cr, tx, ty, w * 0.9);
    cairo_fill(cr);
}

// x is the centre and y the flat base. Both halves reach the top with level control points, so
// they join there without a corner.
void gumdrop(cairo_t* cr, double x, double y, double w, const Rgba& c) {
    double h = w * 0.8;
    cairo_move_to(cr, x - w / 2, y);
    cairo_curve_to(cr, x - w / 2, y - h * 0.9, x - w * 0.25, y - h, x, y - h);
    cairo_curve_to(cr, x + w * 0.25, y - h, x + w / 2, y - h * 0.9, x + w / 2, y);
    cairo_close_path(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(x - w / 2, y - h, x + w / 2, y);
    stop(p, 0, shade(c, 0.35));
    stop(p, 1, shade(c, -0.12));
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    set(cr, Rgba{1, 1, 1, 0.45});
    ellipse(cr, x - w * 0.18, y - h * 0.68, w * 0.09, h * 0.13);
    cairo_fill(cr);
}

void moon(cairo_t* cr, double x, double y, double r, const Rgba& body, const Rgba& halo) {
    // The wide, half-strength glow goes under the tighter one, so the halo builds up toward the
    // disc.
    glow(cr, x, y, r * 3.2, with_alpha(halo, halo.a * 0.5));
    glow(cr, x, y, r * 1.7, halo);
    cairo_pattern_t* p = cairo_pattern_create_radial(x - r * 0.3, y - r * 0.3, r * 0.1, x, y, r);
    stop(p, 0, shade(body, 0.5));
    stop(p, 1, body);
    cairo_set_source(cr, p);
    circle(cr, x, y, r);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    set(cr, with_alpha(shade(body, -0.12), 0.35));
    // All three craters lie within about 0.6r of the centre, so they need no clip to the disc.
    circle(cr, x + r * 0.3, y + r * 0.15, r * 0.2);
    circle(cr, x - r * 0.25, y + r * 0.4, r * 0.13);
    circle(cr, x + r * 0.05, y - r * 0.45, r * 0.1);
    cairo_fill(cr);
}

// Both control points of each side coincide near the centre, which pinches the side inward. For r
// = 10 the middle of a side is about 2.2 from the centre on each axis, where a straight edge would
// pass at 5. The last curve ends at the start, so no close is needed.
void twinkle(cairo_t* cr, double x, double y, double r, const Rgba& c) {
    set(cr, c);
    cairo_move_to(cr, x, y - r);
    cairo_curve_to(cr, x + r * 0.12, y - r * 0.12, x + r * 0.12, y - r * 0.12, x + r, y);
    cairo_curve_to(cr, x + r * 0.12, y + r * 0.12, x + r * 0.12, y + r * 0.12, x, y + r);
    cairo_curve_to(cr, x - r * 0.12, y + r * 0.12, x - r * 0.12, y + r * 0.12, x - r, y);
    cairo_curve_to(cr, x - r * 0.12, y - r * 0.12, x - r * 0.12, y - r * 0.12, x, y - r);
    cairo_fill(cr);
}

void mountain(cairo_t* cr, Rng& rng, double x, double base_y, double w, double h,
              const Rgba& lit, const Rgba& shade_c, const Rgba& snow) {
    double peak_x = x + rng.range(-0.08, 0.08) * w, peak_y = base_y - h;
    double l = x - w / 2, r = x + w / 2;
    // Rounded peak: a soft curve instead of a sharp point, in the candy style.
    auto outline = [&]() {
        cairo_move_to(cr, l, base_y);
        cairo_curve_to(cr, l + w * 0.2, base_y - h * 0.45, peak_x - w * 0.1, peak_y + h * 0.02,
                       peak_x, peak_y);
        cairo_curve_to(cr, peak_x + w * 0.1, peak_y + h * 0.02, r - w * 0.2, base_y - h * 0.45, r,
                       base_y);
        cairo_close_path(cr);
    };
    // Filling consumes the path, so the outline is built again below for the clip.
    outline();
    set(cr, lit);
    cairo_fill(cr);
    // Shaded right flank.
    cairo_save(cr);
    outline();
    cairo_clip(cr);
    cairo_move_to(cr, peak_x, peak_y);
    cairo_curve_to(cr, peak_x - w * 0.02, base_y - h * 0.6, peak_x + w * 0.08, base_y - h * 0.3,
                   peak_x + w * 0.02, base_y);
    // The flank runs 2 units past the right foot on purpose; the clip trims it to the mountain's
    // edge.
    cairo_line_to(cr, r + 2, base_y);
    cairo_line_to(cr, r + 2, peak_y);
    cairo_close_path(cr);
    set(cr, shade_c);
    cairo_fill(cr);
    // Snow cap with a scalloped lower edge.
    double cap = h * 0.32;
    cairo_move_to(cr, l, peak_y - 2);
    cairo_line_to(cr, r, peak_y - 2);
    cairo_line_to(cr, r, peak_y + cap);
    int bumps = 5;
    // Six points run right to left across 0.62w around the peak, alternating between 0.75 and 1.05
    // of cap before the wobble. With h = 100 that is about 24 and 34 below the peak. The sides
    // beyond are cut by the clip.
    for (int i = 0; i <= bumps; ++i) {
        double t = 1.0 - double(i) / bumps;
        double bx = peak_x + (t - 0.5) * w * 0.62;
        double by = peak_y + cap * (0.75 + 0.3 * ((i % 2) ? 1 : 0)) * rng.range(0.85, 1.1);
        cairo_line_to(cr, bx, by);
    }
    cairo_line_to(cr, l, peak_y + cap);
    cairo_close_path(cr);
    set(cr, snow);
    cairo_fill(cr);
    cairo_restore(cr);
}

void frosted_pine(cairo_t* cr, double x, double y, double h, const Rgba& body,
                  const Rgba& snow) {
    set(cr, shade(body, -0.3));
    cairo_rectangle(cr, x - h * 0.035, y - h * 0.14, h * 0.07, h * 0.14);
    cairo_fill(cr);
    // Tiers go bottom up, so each covers the tip of the one below. For h = 100 their bases sit 10,
    // 36 and 62 above y with half widths 30, 23 and 16; the last tip reaches 104, a little over h.
    for (int tier = 0; tier < 3; ++tier) {
        double tb = y - h * (0.1 + tier * 0.26), tt = tb - h * 0.42;
        double hw = h * (0.3 - tier * 0.07);
        cairo_move_to(cr, x - hw, tb);
        cairo_curve_to(cr, x - hw * 0.6, tb - h * 0.1, x - hw * 0.2, tt + h * 0.08, x, tt);
        cairo_curve_to(cr, x + hw * 0.2, tt + h * 0.08, x + hw * 0.6, tb - h * 0.1, x + hw, tb);
        cairo_curve_to(cr, x + hw * 0.5, tb + h * 0.04, x - hw * 0.5, tb + h * 0.04, x - hw, tb);
        cairo_close_path(cr);
        set(cr, tier % 2 ? shade(body, 0.08) : body);
        cairo_fill(cr);
        // Snow rim along the bottom of the tier.
        set(cr, snow);
        cairo_set_line_width(cr, h * 0.05);
        cairo_move_to(cr, x - hw * 0.9, tb - h * 0.01);
        cairo_curve_to(cr, x - hw * 0.4, tb + h * 0.03, x + hw * 0.4, tb + h * 0.03, x + hw * 0.9,
                       tb - h * 0.01);
        cairo_stroke(cr);
    }
    set(cr, snow);
    circle(cr, x, y - h * 0.92, h * 0.05);
    cairo_fill(cr);
}

void cake_cliff(cairo_t* cr, Rng& rng, double x, double top_y, double w, double bottom_y,
                const Rgba& sponge, const Rgba& cream, const Rgba& frosting) {
    double l = x - w / 2;
    double r = w * 0.16;
    // Body.
    rounded_rect(cr, l, top_y, w, bottom_y - top_y + r, r);
    fill_vertical(cr, top_y, bottom_y, shade(sponge, 0.08), shade(sponge, -0.15));
    // Cream layers.
    cairo_save(cr);
    rounded_rect(cr, l, top_y, w, bottom_y - top_y + r, r);
    cairo_clip(cr);
    // Dividing by 3.4 leaves a thinner last layer: a cliff 340 high gets stripes at 100, 200 and
    // 300 below the top, each 16 thick.
    double layer = (bottom_y - top_y) / 3.4;
    for (double y = top_y + layer; y < bottom_y; y += layer) {
        cairo_rectangle(cr, l, y, w, layer * 0.16);
        set(cr, with_alpha(cream, 0.9));
        cairo_fill(cr);
    }
    // A soft shaded side to round the block.
    cairo_pattern_t* p = cairo_pattern_create_linear(l, 0, l + w, 0);
    stop(p, 0, Rgba{1, 1, 1, 0.12});
    stop(p, 0.55, Rgba{0, 0, 0, 0});
    stop(p, 1, Rgba{0.2, 0.05, 0.05, 0.22});
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    // The clip must go before the frosting, which starts above top_y and overhangs each side by
    // 0.02w.
    cairo_restore(cr);
    // Frosting cap with drips.
    drip_band(cr, rng, l - w * 0.02, l + w * 1.02, top_y - w * 0.04, w * 0.1, layer * 0.6,
              frosting);
}

void glow_flower(cairo_t* cr, double x, double y, double h, const Rgba& petal,
                 const Rgba& glow_c) {
    set(cr, Rgba{0.23, 0.45, 0.42, 0.9});
    cairo_set_line_width(cr, h * 0.05);
    cairo_move_to(cr, x, y);
    cairo_curve_to(cr, x - h * 0.1, y - h * 0.4, x + h * 0.1, y - h * 0.6, x, y - h * 0.8);
    cairo_stroke(cr);
    // The centre disc drawn last has radius 0.084h and so hides the stem's end, 0.05h below this
    // point.
    double cx = x, cy = y - h * 0.85, pr = h * 0.14;
    glow(cr, cx, cy, pr * 4.0, glow_c);
    for (int i = 0; i < 5; ++i) {
        // Subtracting a quarter turn points the first petal straight up.
        double a = i * 2 * M_PI / 5 - M_PI / 2;
        set(cr, petal);
        ellipse(cr, cx + std::cos(a) * pr, cy + std::sin(a) * pr, pr * 0.8, pr * 0.8);
        cairo_fill(cr);
    }
    set(cr, Rgba{1, 0.97, 0.8, 1});
    circle(cr, cx, cy, pr * 0.6);
    cairo_fill(cr);
}

void mushroom(cairo_t* cr, double x, double y, double h, const Rgba& cap, const Rgba& stem) {
    set(cr, stem);
    // The stem rises to 0.6h, past the cap's rim at 0.52h, so the cap painted next hides its top.
    rounded_rect(cr, x - h * 0.12, y - h * 0.6, h * 0.24, h * 0.6, h * 0.1);
    cairo_fill(cr);
    cairo_move_to(cr, x - h * 0.45, y - h * 0.52);
    // A cubic stops short of its control points: the handles at 1.05h give a cap top at about
    // 0.92h.
    cairo_curve_to(cr, x - h * 0.45, y - h * 1.05, x + h * 0.45, y - h * 1.05, x + h * 0.45,
                   y - h * 0.52);
    cairo_curve_to(cr, x + h * 0.2, y - h * 0.46, x - h * 0.2, y - h * 0.46, x - h * 0.45,
                   y - h * 0.52);
    cairo_close_path(cr);
    fill_vertical(cr, y - h, y - h * 0.5, shade(cap, 0.2), shade(cap, -0.1));
    set(cr, Rgba{1, 1, 1, 0.75});
    circle(cr, x - h * 0.18, y - h * 0.75, h * 0.07);
    circle(cr, x + h * 0.14, y - h * 0.82, h * 0.06);
    circle(cr, x + h * 0.25, y - h * 0.62, h * 0.045);
    cairo_fill(cr);
}

// Drops are chosen first, then one edge function shapes both the filled outline and the lip, so
// the two agree. depth must be above zero: it sets the stride between drops and is a divisor in
// edge.
void drip_band(cairo_t* cr, Rng& rng, double x0, double x1, double y_top, double depth,
               double drop_len, const Rgba& c) {
    // Drops: centre, half width and length. Each hangs as a pill: steep sides, round end.
    struct Drop {
        double x, hw, len;
    };
    std::vector<Drop> drops;
    for (double x = x0 + rng.range(0.3, 1.0) * depth; x < x1;) {
        double hw = rng.range(0.35, 0.6) * depth + drop_len * 0.08;
        double len = rng.next() < 0.7 ? rng.range(0.35, 1.0) * drop_len : rng.range(0.1, 0.25) * drop_len;
        drops.push_back({x, hw, len});
        // Stepping by this drop's full width plus at least 0.6 depth leaves 0.35 depth or more
        // between neighbours, even when the next drop is the widest possible.
        x += hw * 2 + rng.range(0.6, 2.2) * depth;
    }
    auto edge = [&](double x) {
        double y = y_top + depth;
        // A soft scallop between drops keeps the lower edge alive.
        y += depth * 0.12 * std::sin((x - x0) / (depth * 1.3));
        for (const Drop& d : drops) {
            double u = (x - d.x) / d.hw;
            // The low exponent keeps the sides steep: a drop of length 40 still hangs about 37 at
            // u = 0.5 and 24 at u = 0.9. The test on u keeps the base of pow positive, as a
            // negative one would give NaN.
            if (std::fabs(u) < 1) y = std::max(y, y_top + depth + d.len * std::pow(1 - u * u, 0.3));
        }
        return y;
    };
    cairo_new_path(cr);
    cairo_move_to(cr, x0, y_top);
    cairo_line_to(cr, x1, y_top);
    // Samples are one user-space unit apart, so smoothness depends on the caller's scale.
    for (double x = x1; x >= x0; x -= 1.0) cairo_line_to(cr, x, edge(x));
    cairo_close_path(cr);
    set(cr, c);
    cairo_fill(cr);
    // Shading: a darker lip under the band and a glossy top line.
    cairo_new_path(cr);
    for (double x = x0; x <= x1; x += 1.0) {
        double y = edge(x) - depth * 0.12;
        // The exact comparison works because the loop starts from x0 itself; it is true on the
        // first pass only.
        if (x == x0) cairo_move_to(cr, x, y);
        else cairo_line_to(cr, x, y);
    }
    set(cr, with_alpha(shade(c, -0.12), c.a * 0.8));
    cairo_set_line_width(cr, depth * 0.16);
    cairo_stroke(cr);
    set(cr, Rgba{1, 1, 1, 0.35 * c.a});
    cairo_set_line_width(cr, depth * 0.16);
    cairo_move_to(cr, x0 + depth * 0.5, y_top + depth * 0.4);
    cairo_line_to(cr, x1 - depth * 0.5, y_top + depth * 0.4);
    cairo_stroke(cr);
    // Highlights on the longer drops.
    for (const Drop& d : drops) {
        // Stubs too short to carry a highlight are skipped: with depth 20, drops under 12 get
        // none.
        if (d.len < depth * 0.6) continue;
        set(cr, Rgba{1, 1, 1, 0.3 * c.a});
        ellipse(cr, d.x - d.hw * 0.35, y_top + depth + d.len * 0.55, d.hw * 0.18, d.len * 0.22);
        cairo_fill(cr);
    }
}

void sprinkles(cairo_t* cr, Rng& rng, double x, double y, double w, double h, int count,
               double len, double alpha) {
    // The bound in rng.below(6) must match the number of entries here.
    static const char* colours[] = {"#ff6fa5", "#ffd54d", "#6fd6ff", "#9b7bff", "#7be08a",
                                    "#ffffff"};
    cairo_set_line_width(cr, len * 0.38);
    for (int i = 0; i < count; ++i) {
        // The point is the sprinkle's middle, so ends may stick out of the rectangle by up to len
        // / 2. Half a turn covers every direction, since a dash looks the same reversed.
        double px = x + rng.next() * w, py = y + rng.next() * h, a = rng.next() * M_PI;
        set(cr, hex(colours[rng.below(6)], alpha));
        cairo_move_to(cr, px - std::cos(a) * len / 2, py - std::sin(a) * len / 2);
        cairo_line_to(cr, px + std::cos(a) * len / 2, py + std::sin(a) * len / 2);
        cairo_stroke(cr);
    }
}

}  // namespace art
