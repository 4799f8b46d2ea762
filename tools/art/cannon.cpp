// The seven launcher skins: one part atlas, layout and thumbnail per skin.
//
// Parts are painted at 3 atlas pixels per playfield unit, in the sizes the game draws them:
// base 132 x 72, gear 76, springs 16 wide, barrel 44 wide with its pivot 78 units below the
// muzzle, flywheel 30, gauge 26, a needle drawn 10.92 high and a vent 16 wide. The base stands
// with its foot on the ledge line (14 units below the origin plus the socket offset puts its
// bottom at 628, a few units into the ledge), and it is cut at the socket's centre: the back of
// the socket collar is drawn behind the barrel, the front lip and the face plate in front of it.
// The gear has 12 teeth because the game turns it by one twelfth of a turn per load.
#include "cannon.h"
#include "output.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <vector>

namespace art {
namespace {

constexpr double S = 3.0;  // atlas pixels per playfield unit
constexpr int ATLAS_W = 1024, ATLAS_H = 300;

struct Skin {
    const char* key;
    Rgba body_light, body, body_dark;  // the main shell
    Rgba trim_light, trim_dark;        // rims, collars, bezels
    Rgba accent;                       // stripes, gems, glow
    Rgba gear_light, gear_dark;
    int pattern;  // 0 stripes, 1 rivets, 2 frost, 3 crown, 4 facets, 5 swirl, 6 cracks
};

std::vector<Skin> skins() {
    return {
        {"candy", hex("#ffd9ea"), hex("#ff8fc0"), hex("#d8487f"), hex("#fff7fb"), hex("#e7a2c0"),
         hex("#ff3d7f"), hex("#a8f0d8"), hex("#3fb894"), 0},
        {"brass", hex("#ffe3a0"), hex("#d9a441"), hex("#8a5a1c"), hex("#f5d08a"), hex("#7a4a1a"),
         hex("#b8632e"), hex("#e8c27a"), hex("#8c6128"), 1},
        {"frost", hex("#f2fbff"), hex("#a8dcff"), hex("#4f98d8"), hex("#ffffff"), hex("#8cc0e8"),
         hex("#e8fbff"), hex("#d8f2ff"), hex("#6fa8d8"), 2},
        {"royal", hex("#8fb6ff"), hex("#2f5fd8"), hex("#162f82"), hex("#ffe58a"), hex("#c98a16"),
         hex("#ff4f6f"), hex("#ffe27a"), hex("#b8860b"), 3},
        {"amethyst", hex("#e8c8ff"), hex("#a060e0"), hex("#52208f"), hex("#eef0f8"), hex("#8a90a8"),
         hex("#ffd6ff"), hex("#d8dcea"), hex("#7a8098"), 4},
        {"jade", hex("#b8f5d0"), hex("#2fb876"), hex("#0e6a42"), hex("#ffe08a"), hex("#b8861c"),
         hex("#e8fff2"), hex("#f0d27a"), hex("#9a7218"), 5},
        {"inferno", hex("#6a5a66"), hex("#3a2e38"), hex("#16101a"), hex("#ffb347"), hex("#b8420e"),
         hex("#ff6a1f"), hex("#5a4a52"), hex("#241a22"), 6},
    };
}

const Skin& skin_of(const std::string& key) {
    static const std::vector<Skin> all = skins();
    for (const Skin& s : all)
        if (key == s.key) return s;
    return all[0];
}

// A horizontal cylinder shading across [x0, x1]: dark edge, bright band left of centre, dark edge.
cairo_pattern_t* cylinder(double x0, double x1, const Rgba& light, const Rgba& mid,
                          const Rgba& dark) {
    cairo_pattern_t* p = cairo_pattern_create_linear(x0, 0, x1, 0);
    stop(p, 0, dark);
    stop(p, 0.28, light);
    stop(p, 0.5, mid);
    stop(p, 0.85, shade(dark, 0.1));
    stop(p, 1, shade(dark, -0.2));
    return p;
}

void outline(cairo_t* cr, double w) {
    set(cr, hex("#0b1d4d", 0.9));
    cairo_set_line_width(cr, w);
    cairo_stroke(cr);
}

void rivet(cairo_t* cr, double x, double y, double r, const Skin& k) {
    cairo_pattern_t* p = cairo_pattern_create_radial(x - r * 0.3, y - r * 0.3, r * 0.1, x, y, r);
    stop(p, 0, k.trim_light);
    stop(p, 1, k.trim_dark);
    cairo_set_source(cr, p);
    circle(cr, x, y, r);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// Surface pattern of a skin over the current clip (a shell part), in the box given.
void pattern(cairo_t* cr, const Skin& k, double x, double y, double w, double h) {
    Rng rng(std::string("pattern-") + k.key + std::to_string(int(w * 7 + h)));
    switch (k.pattern) {
    case 0:  // candy stripes
        set(cr, with_alpha(shade(k.body_light, 0.6), 0.85));
        for (double t = -h; t < w + h; t += 34) {
            cairo_move_to(cr, x + t, y + h);
            cairo_line_to(cr, x + t + 15, y + h);
            cairo_line_to(cr, x + t + 15 + h * 0.6, y);
            cairo_line_to(cr, x + t + h * 0.6, y);
            cairo_close_path(cr);
        }
        cairo_fill(cr);
        break;
    case 1:  // riveted bands
        for (double yy = y + 14; yy < y + h - 6; yy += 44) {
            set(cr, with_alpha(k.body_dark, 0.45));
            cairo_rectangle(cr, x, yy - 4, w, 3);
            cairo_fill(cr);
            for (double xx = x + 14; xx < x + w - 6; xx += 30) rivet(cr, xx, yy + 8, 4.5, k);
        }
        break;
    case 2:  // frost: crystal streaks and sparkles
        for (int i = 0; i < 10; ++i) {
            double sx = x + rng.range(0, w), sy = y + rng.range(0, h);
            set(cr, Rgba{1, 1, 1, 0.45});
            cairo_set_line_width(cr, 3);
            cairo_move_to(cr, sx, sy);
            cairo_line_to(cr, sx + rng.range(10, 30), sy - rng.range(10, 30));
            cairo_stroke(cr);
        }
        break;
    case 3:  // royal: gold filigree band
        set(cr, with_alpha(k.trim_light, 0.9));
        cairo_set_line_width(cr, 4);
        for (double yy = y + 20; yy < y + h; yy += 60) {
            cairo_move_to(cr, x, yy);
            for (double xx = x; xx <= x + w; xx += 4)
                cairo_line_to(cr, xx, yy + 5 * std::sin((xx - x) / 9.0));
            cairo_stroke(cr);
        }
        break;
    case 4:  // amethyst facets
        for (int i = 0; i < 14; ++i) {
            double sx = x + rng.range(0, w), sy = y + rng.range(0, h);
            cairo_move_to(cr, sx, sy);
            cairo_line_to(cr, sx + rng.range(20, 50), sy + rng.range(-25, 25));
            cairo_line_to(cr, sx + rng.range(0, 30), sy + rng.range(20, 45));
            cairo_close_path(cr);
            set(cr, i % 2 ? Rgba{1, 1, 1, 0.18} : Rgba{0.2, 0, 0.35, 0.16});
            cairo_fill(cr);
        }
        break;
    case 5:  // jade cloud swirls
        set(cr, with_alpha(k.accent, 0.35));
        cairo_set_line_width(cr, 4);
        for (int i = 0; i < 6; ++i) {
            double cx = x + rng.range(0, w), cy = y + rng.range(0, h), r = rng.range(10, 18);
            cairo_new_sub_path(cr);
            cairo_arc(cr, cx, cy, r, 0, 1.5 * M_PI);
            cairo_stroke(cr);
        }
        break;
    default:  // inferno: glowing cracks
        for (int i = 0; i < 7; ++i) {
            double sx = x + rng.range(0, w), sy = y + rng.range(0, h);
            cairo_move_to(cr, sx, sy);
            for (int j = 0; j < 4; ++j) {
                sx += rng.range(-16, 16);
                sy += rng.range(6, 18);
                cairo_line_to(cr, sx, sy);
            }
            set(cr, with_alpha(k.accent, 0.35));
            cairo_set_line_width(cr, 7);
            cairo_stroke_preserve(cr);
            set(cr, hex("#ffd27a", 0.9));
            cairo_set_line_width(cr, 2.2);
            cairo_stroke(cr);
        }
    }
}

void base_shape(cairo_t* cr, double w, double h) {
    // Low shoulders on both sides, so the big gear behind shows its teeth above them, and a
    // raised middle carrying the socket collar.
    double cx = w / 2;
    cairo_move_to(cr, 10, h - 8);
    cairo_curve_to(cr, 4, h - 60, 20, 92, 70, 84);
    cairo_curve_to(cr, 96, 80, 104, 62, cx - 70, 44);
    cairo_curve_to(cr, cx - 40, 34, cx + 40, 34, cx + 70, 44);
    cairo_curve_to(cr, w - 104, 62, w - 96, 80, w - 70, 84);
    cairo_curve_to(cr, w - 20, 92, w - 4, h - 60, w - 10, h - 8);
    cairo_close_path(cr);
}

void paint_base(cairo_t* cr, const Skin& k, const Part& p, double split_px) {
    cairo_save(cr);
    cairo_translate(cr, p.x, p.y);
    double w = p.w, h = p.h, cx = w / 2, sy = split_px;
    // Shell.
    base_shape(cr, w, h);
    cairo_pattern_t* g = cylinder(0, w, k.body_light, k.body, k.body_dark);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    cairo_save(cr);
    cairo_clip_preserve(cr);
    pattern(cr, k, 0, 30, w, h - 30);
    // Top light and bottom shade.
    cairo_pattern_t* v = cairo_pattern_create_linear(0, 30, 0, h);
    stop(v, 0, Rgba{1, 1, 1, 0.25});
    stop(v, 0.4, Rgba{1, 1, 1, 0});
    stop(v, 1, Rgba{0, 0, 0.1, 0.3});
    cairo_set_source(cr, v);
    cairo_paint(cr);
    cairo_pattern_destroy(v);
    cairo_restore(cr);
    outline(cr, 5);
    // Foot plinth.
    rounded_rect(cr, 4, h - 30, w - 8, 26, 12);
    cairo_pattern_t* f = cylinder(4, w - 4, k.trim_light, mix(k.trim_light, k.trim_dark, 0.5), k.trim_dark);
    cairo_set_source(cr, f);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(f);
    outline(cr, 4);
    // Socket collar, centred on the cut line: dark hollow, back rim above the cut, lip below.
    double rx = 76, ry = 24;
    ellipse(cr, cx, sy, rx + 10, ry + 8);
    cairo_pattern_t* c = cylinder(cx - rx - 10, cx + rx + 10, k.trim_light,
                                  mix(k.trim_light, k.trim_dark, 0.4), k.trim_dark);
    cairo_set_source(cr, c);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(c);
    outline(cr, 4);
    ellipse(cr, cx, sy, rx, ry);
    set(cr, shade(k.body_dark, -0.55));
    cairo_fill(cr);
    // Front lip: the lower half of the collar ring again, over the hollow.
    cairo_save(cr);
    cairo_rectangle(cr, 0, sy + 2, w, h);
    cairo_clip(cr);
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 0);  // no-op to reset current point
    cairo_new_path(cr);
    ellipse(cr, cx, sy + 4, rx + 10, ry + 8);
    ellipse(cr, cx, sy - 2, rx, ry);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_pattern_t* lip = cylinder(cx - rx - 10, cx + rx + 10, k.trim_light,
                                    mix(k.trim_light, k.trim_dark, 0.4), k.trim_dark);
    cairo_set_source(cr, lip);
    cairo_fill(cr);
    cairo_pattern_destroy(lip);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_restore(cr);
    // Bezel behind the gauge and a boss behind the flywheel.
    double gy = (37 + 14) * S + (0.472 * 72 - 14 - 14) * 0;  // set below from the layout
    (void)gy;
    cairo_restore(cr);
}

void paint_gear(cairo_t* cr, const Skin& k, const Part& p) {
    double cx = p.x + p.w / 2.0, cy = p.y + p.h / 2.0, ro = p.w / 2.0 - 3, ri = ro - 22;
    cairo_new_path(cr);
    const int teeth = 12;
    for (int i = 0; i < teeth * 4; ++i) {
        double a = i * M_PI * 2 / (teeth * 4);
        double r = (i % 4 == 1 || i % 4 == 2) ? ro : ri;
        cairo_line_to(cr, cx + std::cos(a) * r, cy + std::sin(a) * r);
    }
    cairo_close_path(cr);
    cairo_pattern_t* g = cairo_pattern_create_radial(cx - ro * 0.3, cy - ro * 0.3, 4, cx, cy, ro);
    stop(g, 0, shade(k.gear_light, 0.3));
    stop(g, 1, k.gear_dark);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    outline(cr, 4);
    // Rim ring, holes, hub.
    set(cr, with_alpha(k.gear_dark, 0.6));
    cairo_set_line_width(cr, 5);
    circle(cr, cx, cy, ri - 12);
    cairo_stroke(cr);
    for (int i = 0; i < 5; ++i) {
        double a = i * 2 * M_PI / 5 - M_PI / 2;
        set(cr, hex("#0b1d4d", 0.55));
        circle(cr, cx + std::cos(a) * (ri - 34), cy + std::sin(a) * (ri - 34), 11);
        cairo_fill(cr);
    }
    rivet(cr, cx, cy, 18, skin_of(k.key));
}

void paint_spring(cairo_t* cr, const Skin& k, const Part& p) {
    double x0 = p.x + 6, x1 = p.x + p.w - 6, top = p.y + 6, bot = p.y + p.py;
    // Two end caps and a coil between them.
    rounded_rect(cr, p.x + 2, bot - 8, p.w - 4, 12, 5);
    set(cr, k.trim_dark);
    cairo_fill(cr);
    int coils = 6;
    cairo_new_path(cr);
    for (int i = 0; i <= coils * 2; ++i) {
        double y = bot - 6 - (bot - top - 12) * i / (coils * 2.0);
        cairo_line_to(cr, i % 2 ? x1 : x0, y);
    }
    set(cr, hex("#0b1d4d", 0.9));
    cairo_set_line_width(cr, 11);
    cairo_stroke_preserve(cr);
    set(cr, k.trim_light);
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);
    rounded_rect(cr, p.x + 2, top - 4, p.w - 4, 12, 5);
    set(cr, k.trim_dark);
    cairo_fill(cr);
}

void paint_barrel(cairo_t* cr, const Skin& k, const Part& p) {
    cairo_save(cr);
    cairo_translate(cr, p.x, p.y);
    double w = p.w, cx = w / 2, py = p.py;
    // Tube: slightly tapered from the breech to the muzzle.
    auto tube = [&]() {
        cairo_move_to(cr, cx - 50, 26);
        cairo_line_to(cr, cx + 50, 26);
        cairo_line_to(cr, cx + 58, py);
        cairo_line_to(cr, cx - 58, py);
        cairo_close_path(cr);
    };
    tube();
    cairo_pattern_t* g = cylinder(cx - 58, cx + 58, k.body_light, k.body, k.body_dark);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    cairo_save(cr);
    cairo_clip_preserve(cr);
    pattern(cr, k, cx - 60, 20, 120, py - 20);
    cairo_restore(cr);
    outline(cr, 5);
    // Bands along the tube.
    for (double y : {90.0, 160.0}) {
        rounded_rect(cr, cx - 56, y, 112, 16, 6);
        cairo_pattern_t* b = cylinder(cx - 56, cx + 56, k.trim_light,
                                      mix(k.trim_light, k.trim_dark, 0.4), k.trim_dark);
        cairo_set_source(cr, b);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(b);
        outline(cr, 3);
    }
    // Breech cradle: a ring around the pivot where the loaded bubble rests.
    circle(cr, cx, py, 62);
    cairo_pattern_t* r = cylinder(cx - 62, cx + 62, k.trim_light,
                                  mix(k.trim_light, k.trim_dark, 0.4), k.trim_dark);
    cairo_set_source(cr, r);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(r);
    outline(cr, 5);
    circle(cr, cx, py, 48);
    set(cr, shade(k.body_dark, -0.5));
    cairo_fill(cr);
    // Muzzle: a flared rim with the bore showing.
    rounded_rect(cr, cx - 64, 4, 128, 34, 14);
    cairo_pattern_t* m = cylinder(cx - 64, cx + 64, k.trim_light,
                                  mix(k.trim_light, k.trim_dark, 0.4), k.trim_dark);
    cairo_set_source(cr, m);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(m);
    outline(cr, 5);
    ellipse(cr, cx, 14, 40, 7);
    set(cr, shade(k.body_dark, -0.6));
    cairo_fill(cr);
    // A gloss streak on the left of the tube.
    set(cr, Rgba{1, 1, 1, 0.35});
    rounded_rect(cr, cx - 36, 48, 10, py - 120, 5);
    cairo_fill(cr);
    if (k.pattern == 6) glow(cr, cx, 14, 40, hex("#ff8a2a", 0.5));
    cairo_restore(cr);
}

void paint_flywheel(cairo_t* cr, const Skin& k, const Part& p) {
    double cx = p.x + p.w / 2.0, cy = p.y + p.h / 2.0, r = p.w / 2.0 - 3;
    circle(cr, cx, cy, r);
    cairo_pattern_t* g = cylinder(cx - r, cx + r, k.trim_light, mix(k.trim_light, k.trim_dark, 0.4), k.trim_dark);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    outline(cr, 4);
    circle(cr, cx, cy, r - 10);
    set(cr, shade(k.body_dark, -0.3));
    cairo_fill(cr);
    // Five spokes, one of them marked so the spin reads.
    for (int i = 0; i < 5; ++i) {
        double a = i * 2 * M_PI / 5 - M_PI / 2;
        cairo_move_to(cr, cx, cy);
        cairo_line_to(cr, cx + std::cos(a) * (r - 10), cy + std::sin(a) * (r - 10));
        set(cr, i == 0 ? k.accent : k.trim_light);
        cairo_set_line_width(cr, i == 0 ? 9 : 7);
        cairo_stroke(cr);
    }
    rivet(cr, cx, cy, 10, k);
}

void paint_gauge(cairo_t* cr, const Skin& k, const Part& p) {
    double cx = p.x + p.w / 2.0, cy = p.y + p.h / 2.0, r = p.w / 2.0 - 3;
    circle(cr, cx, cy, r);
    cairo_pattern_t* g = cylinder(cx - r, cx + r, k.trim_light, mix(k.trim_light, k.trim_dark, 0.4), k.trim_dark);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    outline(cr, 4);
    circle(cr, cx, cy, r - 7);
    set(cr, k.pattern == 6 ? hex("#2a1a18") : hex("#fffaf0"));
    cairo_fill(cr);
    // Ticks across the upper arc; the last ones red.
    for (int i = 0; i <= 8; ++i) {
        double a = M_PI + i * M_PI / 8;
        set(cr, i >= 7 ? hex("#ff3b5c") : (k.pattern == 6 ? hex("#ffb347") : hex("#0b1d4d")));
        cairo_set_line_width(cr, 3);
        cairo_move_to(cr, cx + std::cos(a) * (r - 10), cy + std::sin(a) * (r - 10));
        cairo_line_to(cr, cx + std::cos(a) * (r - 17), cy + std::sin(a) * (r - 17));
        cairo_stroke(cr);
    }
    set(cr, Rgba{1, 1, 1, 0.4});
    ellipse(cr, cx - r * 0.3, cy - r * 0.45, r * 0.35, r * 0.14);
    cairo_fill(cr);
}

void paint_needle(cairo_t* cr, const Skin& k, const Part& p) {
    double cx = p.x + p.px, top = p.y + 2, piv = p.y + p.py;
    cairo_move_to(cr, cx, top);
    cairo_line_to(cr, cx + 4.5, piv);
    cairo_line_to(cr, cx, piv + 5);
    cairo_line_to(cr, cx - 4.5, piv);
    cairo_close_path(cr);
    set(cr, k.pattern == 6 ? hex("#ffd27a") : hex("#ff3b5c"));
    cairo_fill(cr);
    circle(cr, cx, piv, 5);
    set(cr, hex("#0b1d4d"));
    cairo_fill(cr);
}

void paint_vent(cairo_t* cr, const Skin& k, const Part& p) {
    rounded_rect(cr, p.x + 2, p.y + 2, p.w - 4, p.h - 4, 8);
    set(cr, k.trim_dark);
    cairo_fill_preserve(cr);
    outline(cr, 3);
    for (int i = 0; i < 3; ++i) {
        double y = p.y + 8 + i * 7;
        rounded_rect(cr, p.x + 8, y, p.w - 16, 4, 2);
        set(cr, k.pattern == 6 ? hex("#ff8a2a") : hex("#0b1d4d", 0.75));
        cairo_fill(cr);
    }
}

}  // namespace

const CannonLayout& cannon_layout() {
    // Pixel sizes are the drawn sizes in units times S; pivots at centres, except the spring
    // (its foot), the barrel (78 units below the muzzle) and the needle (near its foot).
    static const CannonLayout L = {
        {2, 2, 396, 216, 0, 0},
        {402, 2, 228, 228, 114, 114},
        {770, 2, 48, 102, 24, 96},
        {634, 2, 132, 294, 66, 234},
        {822, 2, 90, 90, 45, 45},
        {916, 2, 78, 78, 39, 39},
        {998, 2, 12, 48, 6, 42},
        {770, 110, 48, 30, 24, 15},
        // The base's top sits 34 units above its reference line, so its foot lands at 628;
        // the cut runs through the socket's centre, 18 units below the top.
        34.0 / 72.0,
        0.25,
    };
    return L;
}

Picture paint_cannon_atlas(const std::string& key) {
    const Skin& k = skin_of(key);
    const CannonLayout& L = cannon_layout();
    Picture atlas(ATLAS_W, ATLAS_H);
    cairo_t* cr = atlas.cr;
    paint_base(cr, k, L.base, L.socket_split * L.base.h);
    // The gauge's bezel and the flywheel's boss are part of the base's front face.
    {
        double bh = L.base.h, top_units = 576 + 14 - L.socket_y * 72;  // base top in field y
        auto at = [&](double ux, double uy) {
            return std::pair<double, double>{L.base.x + L.base.w / 2.0 + ux * S,
                                             L.base.y + (uy - top_units) * S};
        };
        (void)bh;
        auto [gx, gy] = at(0, 576 + 37);
        circle(cr, gx, gy, 13 * S + 8);
        set(cr, shade(k.body_dark, -0.25));
        cairo_fill(cr);
        auto [fx, fy] = at(-44, 576 + 35);
        circle(cr, fx, fy, 15 * S + 6);
        set(cr, shade(k.body_dark, -0.25));
        cairo_fill(cr);
        auto [vx, vy] = at(46, 576 + 12);
        rounded_rect(cr, vx - 8 * S - 5, vy - 5 * S - 5, 16 * S + 10, 10 * S + 10, 10);
        set(cr, shade(k.body_dark, -0.25));
        cairo_fill(cr);
        // Emblem studs on the face.
        rivet(cr, at(-22, 576 + 18).first, at(-22, 576 + 18).second, 6, k);
        rivet(cr, at(22, 576 + 18).first, at(22, 576 + 18).second, 6, k);
    }
    paint_gear(cr, k, L.gear);
    paint_spring(cr, k, L.spring);
    paint_barrel(cr, k, L.barrel);
    paint_flywheel(cr, k, L.flywheel);
    paint_gauge(cr, k, L.gauge);
    paint_needle(cr, k, L.needle);
    paint_vent(cr, k, L.vent);
    return atlas;
}

// One part drawn the game's way: scaled to a width (or height), pivot on pos, turned by rot,
// squashed along its own vertical axis by sy.
static void draw_part(cairo_t* cr, const Picture& atlas, const Part& p, double x, double y,
                      double w, double h, double rot, double sy) {
    double s = w > 0 ? w / p.w : h / p.h;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, rot);
    cairo_scale(cr, 1, sy);
    cairo_rectangle(cr, -p.px * s, -p.py * s, p.w * s, p.h * s);
    cairo_clip(cr);
    cairo_translate(cr, -p.px * s, -p.py * s);
    cairo_scale(cr, s, s);
    cairo_set_source_surface(cr, atlas.surface(), -p.x, -p.y);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

static void draw_base_slice(cairo_t* cr, const Picture& atlas, const Part& b, double from,
                            double to, double x, double y, double w, double h) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    double sx = w / b.w, sy = h / (b.h * (to - from));
    cairo_translate(cr, x, y);
    cairo_scale(cr, sx, sy);
    cairo_set_source_surface(cr, atlas.surface(), -b.x, -b.y - b.h * from);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

void assemble_cannon(cairo_t* cr, const Picture& atlas, double ox, double oy, double rot,
                     double recoil, double squash, double gear, double fly, double needle) {
    const CannonLayout& L = cannon_layout();
    const double BASE_W = 132, BASE_DY = 14, GEAR_D = 76, SPRING_LAT = 23, SPRING_W = 16,
                 SPRING_FROM = -2, BARREL_LEN = 78;
    double bh = BASE_W * L.base.h / L.base.w;
    double bx = ox - BASE_W / 2, by = oy + BASE_DY - L.socket_y * bh;
    double cut = by + L.socket_split * bh;
    draw_part(cr, atlas, L.gear, ox, oy, GEAR_D, 0, gear, 1);
    draw_base_slice(cr, atlas, L.base, 0, L.socket_split, bx, by, BASE_W, L.socket_split * bh);
    double c = std::cos(rot), s = std::sin(rot);
    for (int side : {-1, 1})
        draw_part(cr, atlas, L.spring, ox + s * SPRING_FROM + c * side * SPRING_LAT,
                  oy - c * SPRING_FROM + s * side * SPRING_LAT, SPRING_W, 0, rot, squash);
    double bs = BARREL_LEN / L.barrel.py;
    draw_part(cr, atlas, L.barrel, ox - s * recoil, oy + c * recoil, L.barrel.w * bs, 0, rot, 1);
    draw_base_slice(cr, atlas, L.base, L.socket_split, 1, bx, cut, BASE_W,
                    (1 - L.socket_split) * bh);
    draw_part(cr, atlas, L.flywheel, ox - 44, oy + 35, 30, 0, fly, 1);
    draw_part(cr, atlas, L.gauge, ox, oy + 37, 26, 0, 0, 1);
    draw_part(cr, atlas, L.needle, ox, oy + 37, 0, 10.92, std::clamp(needle, -1.7, 1.7), 1);
    draw_part(cr, atlas, L.vent, ox + 46, oy + 12, 16, 0, 0, 1);
}

void paint_cannons(Output& out) {
    const CannonLayout& L = cannon_layout();
    auto part_json = [](const Part& p, bool pivot) {
        nlohmann::json j = {{"x", p.x}, {"y", p.y}, {"w", p.w}, {"h", p.h}};
        if (pivot) {
            j["px"] = p.px;
            j["py"] = p.py;
        }
        return j;
    };
    nlohmann::json layout;
    layout["parts"] = {{"base", part_json(L.base, false)},
                       {"gear", part_json(L.gear, true)},
                       {"spring", part_json(L.spring, true)},
                       {"barrel", part_json(L.barrel, true)},
                       {"flywheel", part_json(L.flywheel, true)},
                       {"gauge", part_json(L.gauge, true)},
                       {"needle", part_json(L.needle, true)},
                       {"vent", part_json(L.vent, true)}};
    layout["socket"] = {{"y", std::round(L.socket_y * 10000) / 10000}, {"split", L.socket_split}};
    std::string body = layout.dump(2) + "\n";
    // All skins side by side at play size, straight and recoiling, for the contact sheet.
    Picture strip(7 * 300, 640);
    int col = 0;
    for (const Skin& k : skins()) {
        std::string base = std::string("art/painted/cannon/cannon-") + k.key;
        Picture atlas = paint_cannon_atlas(k.key);
        out.png(atlas, base + ".png");
        const std::pair<const char*, const Part*> parts[] = {
            {"base", &L.base},         {"gear", &L.gear},   {"spring", &L.spring},
            {"barrel", &L.barrel},     {"flywheel", &L.flywheel}, {"gauge", &L.gauge},
            {"needle", &L.needle},     {"vent", &L.vent}};
        for (auto [name, p] : parts)
            out.sheet_only(atlas.crop(p->x, p->y, p->w, p->h), std::string("part/") + k.key + "-" + name);
        out.text(body, base + ".json");
        // Thumbnail: the launcher at rest, barrel leaning a touch, on a transparent square.
        Picture thumb(256, 256);
        cairo_save(thumb.cr);
        double sc = 256 / 150.0;
        cairo_scale(thumb.cr, sc, sc);
        assemble_cannon(thumb.cr, atlas, 75, 576 - 576 + 92, -0.22, 0, 1, 0.3, 0.5, -0.25);
        cairo_restore(thumb.cr);
        out.png(thumb, base + "-thumb.png");
        cairo_save(strip.cr);
        cairo_scale(strip.cr, 2, 2);
        assemble_cannon(strip.cr, atlas, 75 + col * 150, 100, 0.0);
        assemble_cannon(strip.cr, atlas, 75 + col * 150, 240, 0.6, 9, 0.62, 1.2, 2.0, 1.2);
        cairo_restore(strip.cr);
        ++col;
    }
    out.sheet_only(strip, "preview/cannons");
}

}  // namespace art
