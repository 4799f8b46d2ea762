// The logo: the game's name, "Vantu", in round candy letters drawn as our own strokes.
//
// Each letter is a centre line (a few lines and curves) stroked very wide with round caps and
// joins, which makes the bubbly shape; then it is layered like a candy sign: a navy outline and
// a drop shadow, a white rim, a gradient fill of the letter's own colour and a glossy highlight
// painted only on the letter (ATOP the fill). Letters tilt and bounce a little for a playful
// line. No font is involved, so the logo looks the same on every machine.
#include "output.h"

#include <cmath>
#include <functional>
#include <vector>

namespace art {
namespace {

constexpr int LOGO_W = 1024, LOGO_H = 440;
constexpr double STROKE = 74;  // letter body width in letter units

struct Letter {
    double width;  // advance of the centre line's extent
    std::function<void(cairo_t*)> path;
    const char* light;
    const char* dark;
    double tilt, lift;  // degrees, letter units
};

std::vector<Letter> letters() {
    return {
        {200,
         [](cairo_t* cr) {
             cairo_move_to(cr, 0, -300);
             cairo_curve_to(cr, 40, -190, 70, -60, 100, 0);
             cairo_curve_to(cr, 130, -60, 160, -190, 200, -300);
         },
         "#ff9cc8", "#ff2d7a", -6, 0},
        {150,
         [](cairo_t* cr) {
             cairo_new_sub_path(cr);
             cairo_arc(cr, 70, -82, 72, 0, 2 * M_PI);
             cairo_move_to(cr, 150, -165);
             cairo_line_to(cr, 150, 0);
         },
         "#ffd08a", "#ff8a1f", 5, -14},
        {135,
         [](cairo_t* cr) {
             cairo_move_to(cr, 0, -170);
             cairo_line_to(cr, 0, 0);
             cairo_move_to(cr, 0, -100);
             cairo_curve_to(cr, 0, -185, 135, -185, 135, -100);
             cairo_line_to(cr, 135, 0);
         },
         "#fff09a", "#ffc21a", -4, 6},
        {110,
         [](cairo_t* cr) {
             cairo_move_to(cr, 38, -270);
             cairo_line_to(cr, 38, -55);
             cairo_curve_to(cr, 38, -5, 80, 5, 112, -14);
             cairo_move_to(cr, -4, -168);
             cairo_line_to(cr, 108, -168);
         },
         "#9af0b0", "#1fc45a", 6, -10},
        {135,
         [](cairo_t* cr) {
             cairo_move_to(cr, 0, -170);
             cairo_line_to(cr, 0, -80);
             cairo_curve_to(cr, 0, 10, 135, 10, 135, -80);
             cairo_move_to(cr, 135, -170);
             cairo_line_to(cr, 135, 0);
         },
         "#9fd2ff", "#1e8cff", -5, 4},
    };
}

void draw_letters(cairo_t* cr, const std::vector<Letter>& ls, double gap, int layer) {
    double x = 0;
    for (const Letter& l : ls) {
        cairo_save(cr);
        cairo_translate(cr, x + l.width / 2, -130 + l.lift);
        cairo_rotate(cr, l.tilt * M_PI / 180);
        cairo_translate(cr, -l.width / 2, 130);
        cairo_new_path(cr);
        l.path(cr);
        if (layer == 0) {  // shadow
            cairo_translate(cr, 0, 0);
            set(cr, hex("#0b1d4d", 0.35));
            cairo_set_line_width(cr, STROKE + 40);
            cairo_stroke(cr);
        } else if (layer == 1) {  // navy outline
            set(cr, hex("#0b1d4d"));
            cairo_set_line_width(cr, STROKE + 30);
            cairo_stroke(cr);
        } else if (layer == 2) {  // white rim
            set(cr, hex("#ffffff"));
            cairo_set_line_width(cr, STROKE + 14);
            cairo_stroke(cr);
        } else {  // candy body with gloss
            cairo_push_group(cr);
            cairo_pattern_t* p = cairo_pattern_create_linear(0, -300, 0, 30);
            stop(p, 0, hex(l.light));
            stop(p, 1, hex(l.dark));
            cairo_set_source(cr, p);
            cairo_set_line_width(cr, STROKE);
            cairo_stroke(cr);
            cairo_pattern_destroy(p);
            cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
            // Darker lower edge for roundness.
            cairo_save(cr);
            cairo_translate(cr, STROKE * 0.06, STROKE * 0.16);
            l.path(cr);
            cairo_restore(cr);
            set(cr, Rgba{0, 0, 0, 0});
            cairo_new_path(cr);
            cairo_save(cr);
            cairo_translate(cr, -STROKE * 0.1, -STROKE * 0.2);
            l.path(cr);
            cairo_restore(cr);
            set(cr, Rgba{1, 1, 1, 0.5});
            cairo_set_line_width(cr, STROKE * 0.26);
            cairo_stroke(cr);
            cairo_pop_group_to_source(cr);
            cairo_paint(cr);
        }
        cairo_restore(cr);
        x += l.width + gap;
    }
}

void glossy_bubble(cairo_t* cr, double x, double y, double r, const char* light, const char* mid) {
    set(cr, hex("#0b1d4d"));
    circle(cr, x, y, r + 5);
    cairo_fill(cr);
    cairo_pattern_t* p = cairo_pattern_create_radial(x - r * 0.35, y - r * 0.4, r * 0.1, x, y, r);
    stop(p, 0, hex(light));
    stop(p, 1, hex(mid));
    cairo_set_source(cr, p);
    circle(cr, x, y, r);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    set(cr, Rgba{1, 1, 1, 0.75});
    ellipse(cr, x - r * 0.32, y - r * 0.42, r * 0.3, r * 0.17);
    cairo_fill(cr);
}

}  // namespace

void paint_logo(Output& out) {
    Picture logo(LOGO_W, LOGO_H);
    cairo_t* cr = logo.cr;
    auto ls = letters();
    const double gap = 96;
    double total = -gap;
    for (auto& l : ls) total += l.width + gap;
    // Fit the word (centre lines plus the outline) into the picture with a margin.
    double ext_w = total + STROKE + 40, ext_h = 300 + STROKE + 60;
    double s = std::min((LOGO_W - 150) / ext_w, (LOGO_H - 50) / ext_h);
    cairo_save(cr);
    cairo_translate(cr, LOGO_W / 2.0 - total * s / 2, LOGO_H / 2.0 + 150 * s - 4);
    cairo_scale(cr, s, s);
    cairo_save(cr);
    cairo_translate(cr, 0, 16);
    draw_letters(cr, ls, gap, 0);
    cairo_restore(cr);
    for (int layer = 1; layer <= 3; ++layer) draw_letters(cr, ls, gap, layer);
    cairo_restore(cr);
    // A few bubbles floating by the word, in the game's bubble colours.
    glossy_bubble(cr, 0.935 * LOGO_W, 0.2 * LOGO_H, 30, "#D9A3FF", "#A945FF");
    glossy_bubble(cr, 0.975 * LOGO_W, 0.42 * LOGO_H, 16, "#7FF0E8", "#16C7BA");
    glossy_bubble(cr, 0.05 * LOGO_W, 0.82 * LOGO_H, 22, "#FF8FA3", "#FF2D55");
    out.png(logo, "art/painted/logo.png");
    paint_app_icons(out);
}

// The icon a phone shows for the installed page, and the browser tab's: on the game's navy, a
// cluster of three glossy bubbles in the game's colours, kept inside the middle 80 % so a
// launcher that crops icons to a circle keeps all of it. Painted at unit size, then scaled.
void paint_app_icons(Output& out) {
    for (const int size : {512, 192, 48}) {
        Picture icon(size, size);
        cairo_t* cr = icon.cr;
        const double k = size / 512.0;
        cairo_pattern_t* sky = cairo_pattern_create_radial(256 * k, 200 * k, 40 * k, 256 * k, 256 * k, 362 * k);
        stop(sky, 0, hex("#23408f"));
        stop(sky, 1, hex("#0b1d4d"));
        cairo_set_source(cr, sky);
        cairo_paint(cr);
        cairo_pattern_destroy(sky);
        cairo_scale(cr, k, k);
        glossy_bubble(cr, 256, 178, 86, "#FFE27A", "#FFB400");
        glossy_bubble(cr, 176, 318, 86, "#FF8FA3", "#FF2D55");
        glossy_bubble(cr, 336, 318, 86, "#7FF0E8", "#16C7BA");
        const std::string name = size == 48 ? "web/favicon.png" : "web/icon-" + std::to_string(size) + ".png";
        out.png(icon, name, size == 512);
    }
}

}  // namespace art
