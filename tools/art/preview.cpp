// Composed previews for the contact sheet; see preview.h.
#include "preview.h"

#include <algorithm>
#include <cmath>

namespace art {

void draw_cover(cairo_t* cr, const Picture& pic, double x, double y, double w, double h,
                bool top_anchor, double opacity) {
    // The larger ratio fills both directions and lets the other one overflow. A 360 x 720 picture
    // in a 624 x 1109 rectangle gets s = 1.73, so about 640 source rows show and 40 are cut at
    // each end; top_anchor takes the whole cut from the bottom.
    double s = std::max(w / pic.w(), h / pic.h());
    double sw = w / s, sh = h / s;
    double sx = (pic.w() - sw) / 2, sy = top_anchor ? 0 : (pic.h() - sh) / 2;
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, s, s);
    // The offsets are in source pixels because the scale is already set. The filter belongs to the
    // source pattern, so it has to follow this call.
    cairo_set_source_surface(cr, pic.surface(), -sx, -sy);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(cr, opacity);
    cairo_restore(cr);
}

void sample_bubbles(cairo_t* cr, double scale, bool night, int rows) {
    static const char* light[] = {"#FF8FA3", "#FFC66B", "#FFF27A", "#8EF2A8", "#8ACBFF", "#D9A3FF", "#7FF0E8"};
    static const char* mid[] = {"#FF2D55", "#FF8A00", "#FFD000", "#1FCC55", "#1E8CFF", "#A945FF", "#16C7BA"};
    static const char* dark[] = {"#A80A2C", "#B84A00", "#B88600", "#0B7A2E", "#0747A8", "#5E14B0", "#0A7D75"};
    Rng rng(night ? "bubbles-night" : "bubbles-day");
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 10; ++c) {
            // Odd rows shift by half a bubble and drop the tenth, staying within the 380 units an
            // even row spans.
            if ((r % 2) && c == 9) continue;
            double x = (19 + 38 * c + (r % 2 ? 19 : 0)) * scale;
            // With 19 across and 32.9 down, neighbouring centres lie about 38 apart, one diameter,
            // so the rows nest.
            double y = (24 + r * 32.9) * scale, rad = 19 * scale;
            int k = rng.below(6);
            cairo_pattern_t* p =
                cairo_pattern_create_radial(x - rad * 0.35, y - rad * 0.4, rad * 0.1, x, y, rad);
            stop(p, 0, hex(light[k]));
            stop(p, 0.55, hex(mid[k]));
            stop(p, 1, hex(dark[k]));
            cairo_set_source(cr, p);
            circle(cr, x, y, rad - 1);
            // Keeps the circle as the current path for the outline stroke below.
            cairo_fill_preserve(cr);
            cairo_pattern_destroy(p);
            set(cr, hex("#0B1D4D", 0.6));
            cairo_set_line_width(cr, 1.5 * scale);
            cairo_stroke(cr);
            set(cr, Rgba{1, 1, 1, 0.55});
            ellipse(cr, x - rad * 0.3, y - rad * 0.45, rad * 0.32, rad * 0.18);
            cairo_fill(cr);
        }
}

}  // namespace art
