// The four worlds' scenery: background and its blurred twin, ledge, fore layer and wall.
//
// Backgrounds are painted in a 720 x 1440 space (the portrait frame, half as wide as high). The
// playfield's bubbles hang in the upper half, so that part stays calm: soft sky, far shapes,
// nothing with hard edges; the busier scenery sits at the sides and toward the bottom, where the
// ledge covers most of it during play. The ledge pictures carry the ground the launcher and the
// companion stand on: its surface runs exactly along the rise line of the layout table, and only
// the far left and right rise above it.
#include "cannon.h"
#include "elements.h"
#include "output.h"
#include "preview.h"

#include <cmath>
#include <string>

namespace art {
namespace {

constexpr int BG_W = 720, BG_H = 1440;

struct LedgeSize {
    int w, h;
    double rise;  // fraction of the height above the launcher's base line
};

// The layout table of the app shell: aspect 900 / h and the rise fraction per world.
LedgeSize ledge_size(const std::string& key) {
    if (key == "night") return {900, 307, 0.26};
    if (key == "fp") return {900, 270, 0.15};
    if (key == "lcc") return {900, 270, 0.15};
    return {900, 306, 0.29};
}

void sky(cairo_t* cr, std::initializer_list<std::pair<double, const char*>> stops) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, BG_H);
    for (auto& [at, c] : stops) stop(p, at, hex(c));
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
}

// A wide soft band of haze, used to push far layers back.
void haze(cairo_t* cr, double y, double h, const Rgba& c) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y - h, 0, y + h);
    stop(p, 0, with_alpha(c, 0));
    stop(p, 0.5, c);
    stop(p, 1, with_alpha(c, 0));
    cairo_set_source(cr, p);
    cairo_rectangle(cr, 0, y - h, BG_W, 2 * h);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void day_background(cairo_t* cr) {
    Rng rng("bg-day");
    sky(cr, {{0, "#8cc4ff"}, {0.38, "#bcdcff"}, {0.58, "#ffdbe9"}, {0.64, "#ffe9d9"}});
    glow(cr, 560, 330, 420, hex("#fff4dc", 0.55));
    glow(cr, 560, 330, 110, hex("#fffaf0", 0.9));
    // Clouds: high ones small and faint, keeping the bubble area calm.
    cloud(cr, rng, 120, 250, 200, hex("#ffffff"), hex("#f6d6ec"), 0.55);
    cloud(cr, rng, 640, 520, 240, hex("#ffffff"), hex("#f3d2ea"), 0.6);
    cloud(cr, rng, 90, 720, 280, hex("#fff7fb"), hex("#f2cde6"), 0.75);
    cloud(cr, rng, 520, 800, 200, hex("#fff7fb"), hex("#f2cde6"), 0.7);
    // Sea with a gentle shimmer.
    double horizon = 905;
    cairo_rectangle(cr, 0, horizon, BG_W, 200);
    fill_vertical(cr, horizon, horizon + 200, hex("#a5e8f0"), hex("#74d3e6"));
    set(cr, Rgba{1, 1, 1, 0.35});
    cairo_set_line_width(cr, 3);
    for (int i = 0; i < 14; ++i) {
        double y = horizon + 14 + i * 12, x = rng.range(0, BG_W), l = rng.range(30, 90);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + l, y);
        cairo_stroke(cr);
    }
    // A far island with tiny lollipop trees.
    cairo_save(cr);
    ellipse(cr, 470, horizon + 4, 130, 26);
    set(cr, hex("#f9c7d9"));
    cairo_fill(cr);
    lollipop_tree(cr, 430, horizon - 8, 60, hex("#ff9ec4"), hex("#fff0f6"), hex("#fff8f0"));
    lollipop_tree(cr, 500, horizon - 12, 74, hex("#ffc48f"), hex("#fff5e6"), hex("#fff8f0"));
    cairo_restore(cr);
    haze(cr, horizon, 30, hex("#ffffff", 0.35));
    // Beach hills, far to near.
    hills(cr, rng, 0, BG_W, 1060, 40, 1.2, BG_H, hex("#ffd7e4"), hex("#ffc2d6"), 0.5);
    cane_palm(cr, 60, 1120, 300, 0.35, hex("#7fdcae"), hex("#ff7fa8"));
    cane_palm(cr, 670, 1110, 270, -0.4, hex("#86e0b8"), hex("#ff8fb3"));
    lollipop_tree(cr, 170, 1140, 150, hex("#ff8cb8"), hex("#ffe3ef"), hex("#fff4ea"));
    lollipop_tree(cr, 585, 1150, 130, hex("#ffb870"), hex("#fff1dd"), hex("#fff4ea"));
    hills(cr, rng, 0, BG_W, 1200, 50, 0.9, BG_H, hex("#ffc6d8"), hex("#ffaac6"), 2.1);
    gumdrop(cr, 110, 1250, 70, hex("#ff9ac0"));
    gumdrop(cr, 620, 1262, 60, hex("#a7e3ff"));
    gumdrop(cr, 660, 1275, 44, hex("#ffd86e"));
    hills(cr, rng, 0, BG_W, 1330, 36, 1.4, BG_H, hex("#ffb3cc"), hex("#f993b6"), 4.0);
    sprinkles(cr, rng, 0, 1320, BG_W, 120, 90, 14, 0.8);
}

void night_background(cairo_t* cr) {
    Rng rng("bg-night");
    sky(cr, {{0, "#2b2a78"}, {0.35, "#4d3f9c"}, {0.58, "#9668c0"}, {0.7, "#e29ac6"}});
    // Stars: small and soft, more of them high up.
    for (int i = 0; i < 110; ++i) {
        double x = rng.range(0, BG_W), y = std::pow(rng.next(), 1.6) * 900;
        double r = rng.range(1.2, 2.6);
        set(cr, Rgba{1, 0.97, 0.9, rng.range(0.25, 0.6)});
        circle(cr, x, y, r);
        cairo_fill(cr);
    }
    for (int i = 0; i < 9; ++i)
        twinkle(cr, rng.range(30, 690), rng.range(60, 760), rng.range(7, 12),
                Rgba{1, 0.96, 0.85, 0.55});
    moon(cr, 190, 330, 78, hex("#fff2d0"), hex("#c9b6ff", 0.45));
    cloud(cr, rng, 560, 430, 260, hex("#8f7fd0"), hex("#6a58b0"), 0.5);
    cloud(cr, rng, 110, 640, 240, hex("#a78ad6"), hex("#7d64ba"), 0.45);
    haze(cr, 930, 80, hex("#ffc3e0", 0.35));
    // Garden hills with topiary candy trees, mushrooms and glowing flowers.
    hills(cr, rng, 0, BG_W, 980, 60, 1.1, BG_H, hex("#7a5cb8"), hex("#5e4aa0"), 0.8);
    lollipop_tree(cr, 120, 1010, 170, hex("#8a6cd0"), hex("#b59cf0"), hex("#d9c8f5"));
    lollipop_tree(cr, 600, 1000, 150, hex("#7c74d6"), hex("#a9a2f2"), hex("#d9c8f5"));
    hills(cr, rng, 0, BG_W, 1110, 55, 0.8, BG_H, hex("#5f5cb0"), hex("#46479a"), 2.4);
    mushroom(cr, 90, 1140, 80, hex("#ff8fc4"), hex("#f4e8ff"));
    mushroom(cr, 640, 1150, 64, hex("#9fd8ff"), hex("#f4e8ff"));
    for (int i = 0; i < 7; ++i) {
        double x = 40 + i * 105 + rng.range(-20, 20);
        glow_flower(cr, x, 1210 + rng.range(-10, 10), rng.range(60, 90),
                    hex(i % 2 ? "#ffb5e0" : "#bfe8ff"), hex(i % 2 ? "#ff8fd0" : "#8fd8ff", 0.35));
    }
    hills(cr, rng, 0, BG_W, 1300, 40, 1.3, BG_H, hex("#4b4a9a"), hex("#363785"), 4.2);
    // Fireflies.
    for (int i = 0; i < 22; ++i) {
        double x = rng.range(0, BG_W), y = rng.range(760, 1300);
        glow(cr, x, y, rng.range(8, 16), hex("#fff1a0", 0.45));
    }
}

void fp_background(cairo_t* cr) {
    Rng rng("bg-fp");
    sky(cr, {{0, "#9fd2ff"}, {0.4, "#cde8ff"}, {0.6, "#eef6ff"}, {0.7, "#f6efff"}});
    glow(cr, 520, 380, 380, hex("#ffffff", 0.55));
    cloud(cr, rng, 150, 300, 220, hex("#ffffff"), hex("#dce9fb"), 0.5);
    cloud(cr, rng, 600, 600, 230, hex("#ffffff"), hex("#dce9fb"), 0.55);
    // Three ranges of rounded ice peaks, far ones paler.
    mountain(cr, rng, 130, 960, 420, 330, hex("#c9d6f6"), hex("#b3c1ea"), hex("#f7fbff"));
    mountain(cr, rng, 560, 960, 480, 400, hex("#c2cff3"), hex("#aab9e6"), hex("#f7fbff"));
    haze(cr, 930, 60, hex("#ffffff", 0.5));
    mountain(cr, rng, 330, 1040, 520, 330, hex("#a9bdf0"), hex("#8fa5e0"), hex("#ffffff"));
    mountain(cr, rng, 700, 1060, 360, 250, hex("#a3b8ee"), hex("#8a9fdc"), hex("#ffffff"));
    mountain(cr, rng, -20, 1060, 380, 260, hex("#a3b8ee"), hex("#8a9fdc"), hex("#ffffff"));
    // Frozen lake.
    ellipse(cr, 360, 1085, 420, 40);
    fill_vertical(cr, 1045, 1125, hex("#c8f2ff"), hex("#9fe0f5"));
    set(cr, Rgba{1, 1, 1, 0.5});
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, 230, 1075);
    cairo_line_to(cr, 330, 1075);
    cairo_move_to(cr, 400, 1092);
    cairo_line_to(cr, 470, 1092);
    cairo_stroke(cr);
    hills(cr, rng, 0, BG_W, 1150, 50, 0.9, BG_H, hex("#f4f8ff"), hex("#dbe6fb"), 1.2);
    frosted_pine(cr, 70, 1170, 230, hex("#6fb7c9"), hex("#ffffff"));
    frosted_pine(cr, 150, 1190, 160, hex("#7cc2d0"), hex("#ffffff"));
    frosted_pine(cr, 640, 1180, 210, hex("#6fb7c9"), hex("#ffffff"));
    frosted_pine(cr, 570, 1200, 140, hex("#86c9d6"), hex("#ffffff"));
    hills(cr, rng, 0, BG_W, 1300, 40, 1.2, BG_H, hex("#eaf1ff"), hex("#cfdcf7"), 3.3);
    // Snowfall: soft dots all over, sparse so it never competes with the bubbles.
    for (int i = 0; i < 120; ++i) {
        double x = rng.range(0, BG_W), y = rng.range(0, BG_H), r = rng.range(1.5, 4.0);
        set(cr, Rgba{1, 1, 1, rng.range(0.35, 0.7)});
        circle(cr, x, y, r);
        cairo_fill(cr);
    }
}

void lcc_background(cairo_t* cr) {
    Rng rng("bg-lcc");
    sky(cr, {{0, "#f7a1a6"}, {0.35, "#ffc2a4"}, {0.6, "#ffdcb0"}, {0.68, "#ffe7c2"}});
    glow(cr, 360, 760, 420, hex("#fff0c8", 0.5));
    cloud(cr, rng, 130, 280, 220, hex("#ffe9e0"), hex("#f6b9b0"), 0.5);
    cloud(cr, rng, 610, 470, 230, hex("#ffe9e0"), hex("#f6b9b0"), 0.5);
    // Distant volcano cake with a warm glow and steam.
    double vx = 380, vy = 880;
    glow(cr, vx, vy - 190, 120, hex("#ffb070", 0.45));
    cairo_move_to(cr, vx - 230, vy);
    cairo_curve_to(cr, vx - 120, vy - 100, vx - 70, vy - 180, vx - 45, vy - 190);
    cairo_line_to(cr, vx + 45, vy - 190);
    cairo_curve_to(cr, vx + 70, vy - 180, vx + 120, vy - 100, vx + 230, vy);
    cairo_close_path(cr);
    set(cr, hex("#c98c7e"));
    cairo_fill(cr);
    drip_band(cr, rng, vx - 52, vx + 52, vy - 196, 14, 50, hex("#ff9f5a"));
    cloud(cr, rng, vx + 10, vy - 215, 120, hex("#fff3ec"), hex("#f2cfc6"), 0.55);
    haze(cr, 880, 60, hex("#ffe3c8", 0.5));
    // Cake cliffs on both sides, the canyon open in the middle.
    cake_cliff(cr, rng, 70, 820, 220, 1300, hex("#9a5a48"), hex("#ffe4cc"), hex("#ff9fb8"));
    cake_cliff(cr, rng, 660, 860, 200, 1300, hex("#8d5040"), hex("#ffe4cc"), hex("#fff0e6"));
    cake_cliff(cr, rng, 215, 960, 170, 1300, hex("#a8644f"), hex("#ffe8d2"), hex("#fff0e6"));
    cake_cliff(cr, rng, 540, 980, 160, 1300, hex("#a66a55"), hex("#ffe8d2"), hex("#ff9fb8"));
    // Caramel river glowing in the canyon floor.
    cairo_move_to(cr, 300, 1040);
    cairo_curve_to(cr, 380, 1100, 260, 1180, 360, 1300);
    cairo_line_to(cr, 520, 1300);
    cairo_curve_to(cr, 420, 1190, 520, 1100, 420, 1040);
    cairo_close_path(cr);
    fill_vertical(cr, 1040, 1300, hex("#ffd08a"), hex("#ff9a4a"));
    glow(cr, 400, 1180, 160, hex("#ffb060", 0.35));
    hills(cr, rng, 0, BG_W, 1310, 40, 1.1, BG_H, hex("#8a4d3c"), hex("#6e3a2e"), 1.0);
    sprinkles(cr, rng, 0, 1320, BG_W, 110, 70, 14, 0.85);
}

void paint_background(const std::string& key, cairo_t* cr) {
    if (key == "night") night_background(cr);
    else if (key == "fp") fp_background(cr);
    else if (key == "lcc") lcc_background(cr);
    else day_background(cr);
}

// ---------------------------------------------------------------------------------------------
// Ledges. The surface line is at rise * h; sx(x) gives the surface height at x: flat (with a
// gentle wobble) where the launcher, the pod and the companion stand, rising into mounds only in
// the outer sixth on each side, outside the playfield's working area.

double surface_y(double x, double w, double line, double mound) {
    double edge = w * 0.17;
    double d = 0;
    if (x < edge) d = (edge - x) / edge;
    else if (x > w - edge) d = (x - (w - edge)) / edge;
    double rise = mound * (d * d * (3 - 2 * d));
    double wobble = 1.5 * std::sin(x * 0.021) + 1.0 * std::sin(x * 0.053 + 1.0);
    return line - rise + (d > 0 ? 0 : wobble * 0.5);
}

void surface_path(cairo_t* cr, double w, double h, double line, double mound, double dy = 0) {
    cairo_move_to(cr, 0, h + 2);
    for (int i = 0; i <= 180; ++i) {
        double x = w * i / 180.0;
        cairo_line_to(cr, x, surface_y(x, w, line, mound) + dy);
    }
    cairo_line_to(cr, w, h + 2);
    cairo_close_path(cr);
}

void day_ledge(cairo_t* cr, double w, double h, double line) {
    Rng rng("ledge-day");
    double mound = line * 0.75;
    // Biscuit body with cream and wafer stripes.
    surface_path(cr, w, h, line, mound);
    fill_vertical(cr, line - mound, h, hex("#ffd49a"), hex("#e7a467"));
    cairo_save(cr);
    surface_path(cr, w, h, line, mound);
    cairo_clip(cr);
    for (int i = 0; i < 3; ++i) {
        double y = line + 70 + i * 52;
        cairo_rectangle(cr, 0, y, w, 12);
        set(cr, hex(i % 2 ? "#fff1dc" : "#ffb6cf", 0.9));
        cairo_fill(cr);
    }
    sprinkles(cr, rng, 0, line + 20, w, h - line, 110, 13, 0.9);
    cairo_restore(cr);
    // Pink frosting over the top with drips.
    cairo_save(cr);
    surface_path(cr, w, h, line, mound, -3);
    cairo_clip(cr);
    drip_band(cr, rng, -10, w + 10, line - mound - 10, mound + 30, 34, hex("#ff9cc6"));
    cairo_restore(cr);
    // A glossy rim along the surface.
    cairo_new_path(cr);
    for (int i = 0; i <= 180; ++i) {
        double x = w * i / 180.0;
        double y = surface_y(x, w, line, mound) + 4;
        if (i == 0) cairo_move_to(cr, x, y);
        else cairo_line_to(cr, x, y);
    }
    set(cr, Rgba{1, 1, 1, 0.45});
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    // Candy on the mounds only, outside the working area.
    gumdrop(cr, 48, surface_y(48, w, line, mound) + 8, 56, hex("#7fd6ff"));
    gumdrop(cr, 110, surface_y(110, w, line, mound) + 10, 40, hex("#ffd76a"));
    gumdrop(cr, 852, surface_y(852, w, line, mound) + 8, 58, hex("#b49bff"));
    gumdrop(cr, 796, surface_y(796, w, line, mound) + 10, 38, hex("#8ee6a6"));
}

void night_ledge(cairo_t* cr, double w, double h, double line) {
    Rng rng("ledge-night");
    double mound = line * 0.85;
    surface_path(cr, w, h, line, mound);
    fill_vertical(cr, line - mound, h, hex("#6c5bb8"), hex("#3b3285"));
    cairo_save(cr);
    surface_path(cr, w, h, line, mound);
    cairo_clip(cr);
    // Moonstone bricks, softly outlined.
    cairo_set_line_width(cr, 3);
    for (int row = 0; row < 6; ++row) {
        double y = line + 26 + row * 40;
        double off = (row % 2) * 45;
        for (double x = -off; x < w; x += 90) {
            rounded_rect(cr, x + 4, y, 82, 34, 12);
            set(cr, Rgba{0.55, 0.48, 0.85, 0.35});
            cairo_fill_preserve(cr);
            set(cr, Rgba{0.2, 0.16, 0.45, 0.35});
            cairo_stroke(cr);
        }
    }
    cairo_restore(cr);
    // Moss-like lavender cushion on top.
    cairo_save(cr);
    surface_path(cr, w, h, line, mound, -3);
    cairo_clip(cr);
    drip_band(cr, rng, -10, w + 10, line - mound - 10, mound + 26, 22, hex("#9b8ce0"));
    cairo_restore(cr);
    for (int i = 0; i < 4; ++i) {
        double x = i < 2 ? 40 + i * 70 : w - 40 - (i - 2) * 70;
        glow_flower(cr, x, surface_y(x, w, line, mound) + 6, 70 - (i % 2) * 14,
                    hex(i % 2 ? "#ffb5e0" : "#bfe8ff"), hex(i % 2 ? "#ff8fd0" : "#8fd8ff", 0.4));
    }
}

void fp_ledge(cairo_t* cr, double w, double h, double line) {
    Rng rng("ledge-fp");
    double mound = line * 0.9;
    surface_path(cr, w, h, line, mound);
    fill_vertical(cr, line - mound, h, hex("#bfe6ff"), hex("#7fb8ea"));
    cairo_save(cr);
    surface_path(cr, w, h, line, mound);
    cairo_clip(cr);
    // Ice blocks with facets and sparkles.
    for (int i = 0; i < 16; ++i) {
        double x = rng.range(0, w), y = rng.range(line + 30, h);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + rng.range(30, 60), y - rng.range(10, 30));
        cairo_line_to(cr, x + rng.range(50, 90), y + rng.range(10, 30));
        cairo_close_path(cr);
        set(cr, Rgba{1, 1, 1, 0.16});
        cairo_fill(cr);
    }
    for (int i = 0; i < 20; ++i)
        twinkle(cr, rng.range(0, w), rng.range(line + 30, h - 10), rng.range(4, 8),
                Rgba{1, 1, 1, 0.6});
    cairo_restore(cr);
    // Thick snow cap.
    cairo_save(cr);
    surface_path(cr, w, h, line, mound, -3);
    cairo_clip(cr);
    drip_band(cr, rng, -10, w + 10, line - mound - 10, mound + 34, 18, hex("#ffffff"));
    cairo_restore(cr);
    frosted_pine(cr, 40, surface_y(40, w, line, mound) + 8, 60, hex("#6fb7c9"), hex("#ffffff"));
    frosted_pine(cr, 862, surface_y(862, w, line, mound) + 8, 56, hex("#6fb7c9"), hex("#ffffff"));
}

void lcc_ledge(cairo_t* cr, double w, double h, double line) {
    Rng rng("ledge-lcc");
    double mound = line * 0.9;
    surface_path(cr, w, h, line, mound);
    fill_vertical(cr, line - mound, h, hex("#9a5a46"), hex("#5e3326"));
    cairo_save(cr);
    surface_path(cr, w, h, line, mound);
    cairo_clip(cr);
    for (int i = 0; i < 3; ++i) {
        double y = line + 62 + i * 60;
        cairo_rectangle(cr, 0, y, w, 14);
        set(cr, hex(i % 2 ? "#ffe3c7" : "#ff9fb8", 0.9));
        cairo_fill(cr);
    }
    sprinkles(cr, rng, 0, line + 24, w, h - line, 70, 12, 0.75);
    cairo_restore(cr);
    cairo_save(cr);
    surface_path(cr, w, h, line, mound, -3);
    cairo_clip(cr);
    drip_band(cr, rng, -10, w + 10, line - mound - 10, mound + 26, 40, hex("#fff0e4"));
    cairo_restore(cr);
    // Cherries on the mounds.
    for (double x : {44.0, 96.0, 804.0, 858.0}) {
        double y = surface_y(x, w, line, mound) - 8;
        set(cr, hex("#5a8a3a"));
        cairo_set_line_width(cr, 3);
        cairo_move_to(cr, x, y - 10);
        cairo_curve_to(cr, x + 2, y - 22, x + 8, y - 28, x + 12, y - 30);
        cairo_stroke(cr);
        cairo_pattern_t* p = cairo_pattern_create_radial(x - 4, y - 4, 1, x, y, 13);
        stop(p, 0, hex("#ff8a9a"));
        stop(p, 1, hex("#d8203f"));
        cairo_set_source(cr, p);
        circle(cr, x, y, 13);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }
}

void paint_ledge(const std::string& key, cairo_t* cr, double w, double h, double line) {
    if (key == "night") night_ledge(cr, w, h, line);
    else if (key == "fp") fp_ledge(cr, w, h, line);
    else if (key == "lcc") lcc_ledge(cr, w, h, line);
    else day_ledge(cr, w, h, line);
}

// ---------------------------------------------------------------------------------------------
// Fore layers: soft shapes leaning in from the top corners, blurred, mostly transparent in the
// middle so the bubbles hanging from the ceiling stay clear.

constexpr int FORE_W = 540, FORE_H = 384;

void paint_fore(const std::string& key, cairo_t* cr) {
    Rng rng("fore-" + key);
    auto corner_puffs = [&](const Rgba& light, const Rgba& dark, double alpha) {
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < 5; ++i) {
                double x = side ? FORE_W - rng.range(0, 120) : rng.range(0, 120);
                double y = rng.range(-30, 90) + i * 14;
                cloud(cr, rng, x, y, rng.range(150, 230), light, dark, alpha);
            }
    };
    if (key == "night") {
        // Hanging leaves and vines with a few glowing buds.
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < 7; ++i) {
                double x = side ? FORE_W - rng.range(0, 140) : rng.range(0, 140);
                double y = rng.range(-20, 120);
                ellipse(cr, x, y, rng.range(30, 60), rng.range(14, 26));
                set(cr, hex(i % 2 ? "#2a2468" : "#3a2f80", 0.9));
                cairo_fill(cr);
            }
        for (int i = 0; i < 8; ++i)
            glow(cr, rng.range(0, FORE_W), rng.range(0, 160), rng.range(10, 20),
                 hex("#ffd0f0", 0.6));
    } else if (key == "fp") {
        corner_puffs(hex("#ffffff"), hex("#d6e6ff"), 0.9);
        for (int i = 0; i < 30; ++i) {
            set(cr, Rgba{1, 1, 1, 0.8});
            circle(cr, rng.range(0, FORE_W), rng.range(0, 220), rng.range(3, 7));
            cairo_fill(cr);
        }
    } else if (key == "lcc") {
        // Chocolate dripping from the top edge, warm steam in the corners.
        corner_puffs(hex("#ffe8dc"), hex("#f0b8a8"), 0.6);
        drip_band(cr, rng, -10, FORE_W + 10, -10, 36, 70, hex("#7a4032", 0.85));
    } else {
        corner_puffs(hex("#fff4fa"), hex("#ffc6e2"), 0.85);
    }
}

// ---------------------------------------------------------------------------------------------
// Walls: the band above the ceiling. Its top fades into the wall view's top colour; its bottom
// edge is the ceiling line, finished with a trim that reads as the ceiling's edge.

constexpr int WALL_W = 800, WALL_H = 360;

const char* wall_top(const std::string& key) {
    if (key == "night") return "#1d1456";
    if (key == "fp") return "#9fd8ff";
    if (key == "lcc") return "#3a1a12";
    return "#ff9cc9";
}

void paint_wall(const std::string& key, cairo_t* cr) {
    Rng rng("wall-" + key);
    Rgba top = hex(wall_top(key));
    double trim = WALL_H - 58;
    cairo_rectangle(cr, 0, 0, WALL_W, WALL_H);
    if (key == "night") {
        fill_vertical(cr, 0, trim, top, hex("#33277a"));
        for (int i = 0; i < 40; ++i) {
            set(cr, Rgba{1, 0.95, 0.85, rng.range(0.25, 0.6)});
            circle(cr, rng.range(0, WALL_W), rng.range(20, trim - 10), rng.range(1.2, 2.5));
            cairo_fill(cr);
        }
        cairo_rectangle(cr, 0, trim, WALL_W, WALL_H - trim);
        fill_vertical(cr, trim, WALL_H, hex("#8e80d8"), hex("#5b4db0"));
        for (int i = 0; i < 10; ++i) {
            double x = 40 + i * 80;
            circle(cr, x, trim + 26, 9);
            set(cr, hex("#fff2c0", 0.9));
            cairo_fill(cr);
            glow(cr, x, trim + 26, 26, hex("#fff2c0", 0.35));
        }
    } else if (key == "fp") {
        fill_vertical(cr, 0, trim, top, hex("#c4e8ff"));
        for (int i = 0; i < 12; ++i) {
            double x = rng.range(0, WALL_W), y = rng.range(30, trim - 20);
            cairo_move_to(cr, x, y);
            cairo_line_to(cr, x + rng.range(40, 90), y + rng.range(-20, 20));
            set(cr, Rgba{1, 1, 1, 0.3});
            cairo_set_line_width(cr, 3);
            cairo_stroke(cr);
        }
        cairo_rectangle(cr, 0, trim, WALL_W, WALL_H - trim);
        fill_vertical(cr, trim, WALL_H, hex("#ffffff"), hex("#d8ecff"));
        for (int i = 0; i < 14; ++i)
            twinkle(cr, rng.range(0, WALL_W), rng.range(trim + 10, WALL_H - 8), 6,
                    hex("#9fd0ff", 0.8));
    } else if (key == "lcc") {
        fill_vertical(cr, 0, trim, top, hex("#5a2c1e"));
        cairo_rectangle(cr, 0, trim, WALL_W, WALL_H - trim);
        fill_vertical(cr, trim, WALL_H, hex("#7a4232"), hex("#4e2418"));
        // Chocolate bar segments.
        for (double x = 0; x < WALL_W; x += 80) {
            rounded_rect(cr, x + 5, trim + 8, 70, WALL_H - trim - 16, 8);
            set(cr, Rgba{1, 0.85, 0.7, 0.12});
            cairo_fill(cr);
        }
        drip_band(cr, rng, -10, WALL_W + 10, trim - 20, 20, 26, hex("#ffb85c"));
    } else {
        fill_vertical(cr, 0, trim, top, hex("#ffb3d6"));
        cairo_rectangle(cr, 0, trim, WALL_W, WALL_H - trim);
        fill_vertical(cr, trim, WALL_H, hex("#fff1e0"), hex("#f5cfa8"));
        // Candy-stripe trim.
        cairo_save(cr);
        cairo_rectangle(cr, 0, trim + 12, WALL_W, WALL_H - trim - 24);
        cairo_clip(cr);
        set(cr, hex("#ff7fb0", 0.75));
        for (double x = -60; x < WALL_W + 60; x += 44) {
            cairo_move_to(cr, x, WALL_H);
            cairo_line_to(cr, x + 20, WALL_H);
            cairo_line_to(cr, x + 60, trim);
            cairo_line_to(cr, x + 40, trim);
            cairo_close_path(cr);
        }
        cairo_fill(cr);
        cairo_restore(cr);
        drip_band(cr, rng, -10, WALL_W + 10, trim - 24, 24, 20, hex("#ffe9f3"));
    }
    cairo_fill(cr);  // consume any open path
    // Dark finishing line on the ceiling edge.
    cairo_rectangle(cr, 0, WALL_H - 4, WALL_W, 4);
    set(cr, Rgba{0.043, 0.114, 0.302, 0.5});
    cairo_fill(cr);
}

// The playfield as the app shell stacks it in solo play: blurred background with the multiply
// tint, the wall above the ceiling, the ledge on its rise line, the fore layer, sample bubbles.
void play_preview(Output& out, const std::string& key, const Picture& soft, const Picture& ledge,
                  const Picture& fore, const Picture& wall, double rise) {
    const double S = 1.5, fw = 400 * S, fh = 711 * S;
    Picture pv{int(fw), int(fh)};
    cairo_t* cr = pv.cr;
    draw_cover(cr, soft, -0.02 * fw, -0.02 * fh, 1.04 * fw, 1.04 * fh);
    // Multiply tint: a gradient mixed halfway to white, darkening the top.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, fh);
    auto tint = [&](double at, const char* c) {
        Rgba k = hex(c);
        stop(p, at, Rgba{1 + 0.55 * (k.r - 1), 1 + 0.55 * (k.g - 1), 1 + 0.55 * (k.b - 1), 1});
    };
    if (key == "night") {
        tint(0, "#5c44be"); tint(0.45, "#a493ec"); tint(0.78, "#ffffff"); tint(1, "#ffffff");
    } else {
        tint(0, "#2a62dc"); tint(0.3, "#5a97ff"); tint(0.55, "#86b8ff"); tint(0.72, "#c9deff");
        tint(0.86, "#ffffff"); tint(1, "#ffffff");
    }
    cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // Wall with the ceiling two rows down, as after a few misses.
    double bottom = (24 - 19 + 66) * S;
    double wh = fw * wall.h() / wall.w();
    set(cr, hex(wall_top(key)));
    cairo_rectangle(cr, 0, 0, fw, bottom);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, fw, bottom);
    cairo_clip(cr);
    cairo_translate(cr, 0, bottom - wh);
    cairo_scale(cr, fw / wall.w(), wh / wall.h());
    cairo_set_source_surface(cr, wall.surface(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    for (int i = 0; i < 7; ++i) {
        double a = 0.4 * std::pow(1 - i / 7.0, 2);
        set(cr, Rgba{0.043, 0.114, 0.302, a});
        cairo_rectangle(cr, 0, bottom + 2 * i * S, fw, 2 * S);
        cairo_fill(cr);
    }
    // Ledge on its rise line (the launcher's base line is 620.44).
    double lw = 1.12 * fw, lh = lw * ledge.h() / ledge.w();
    double ly = (576 + 40 * 400.0 / 360.0) * S - rise * lh;
    cairo_save(cr);
    cairo_translate(cr, (fw - lw) / 2, ly);
    cairo_scale(cr, lw / ledge.w(), lh / ledge.h());
    cairo_set_source_surface(cr, ledge.surface(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    // Fore layer, faded out from 55 % of its height down.
    {
        Picture f(int(fw), int(0.4 * fh));
        draw_cover(f.cr, fore, 0, 0, f.w(), f.h(), true, 0.7);
        cairo_pattern_t* m = cairo_pattern_create_linear(0, 0, 0, f.h());
        stop(m, 0, Rgba{0, 0, 0, 1});
        stop(m, 0.55, Rgba{0, 0, 0, 1});
        stop(m, 1, Rgba{0, 0, 0, 0});
        cairo_set_operator(f.cr, CAIRO_OPERATOR_DEST_IN);
        cairo_set_source(f.cr, m);
        cairo_paint(f.cr);
        cairo_pattern_destroy(m);
        cairo_set_source_surface(cr, f.surface(), 0, 0);
        cairo_paint(cr);
    }
    cairo_save(cr);
    cairo_translate(cr, 0, 66 * S);
    sample_bubbles(cr, S, key == "night" || key == "lcc", 6);
    cairo_restore(cr);
    // The dock: the default launcher on its origin, the NEXT pod and the companion at its foot
    // point, so the ledge's fit with the parts that stand on it can be judged.
    static const Picture royal = paint_cannon_atlas("royal");
    cairo_save(cr);
    cairo_scale(cr, S, S);
    assemble_cannon(cr, royal, 200, 576, -0.2);
    set(cr, hex(key == "night" || key == "lcc" ? "#2E1466" : "#0F2A6B"));
    circle(cr, 114, 600, 20);
    cairo_fill_preserve(cr);
    set(cr, hex("#FFC83D"));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    cairo_translate(cr, 143, 621);
    draw_companion(cr, "peach", "ready");
    cairo_restore(cr);
    // The base line, where the launcher stands.
    set(cr, Rgba{1, 0, 0, 0.5});
    cairo_rectangle(cr, 0, 620.44 * S - 1, 24, 2);
    cairo_fill(cr);
    out.sheet_only(pv, "preview/play-" + key);
}

}  // namespace

void paint_worlds(Output& out) {
    for (std::string key : {"day", "night", "fp", "lcc"}) {
        Picture bg(BG_W, BG_H);
        paint_background(key, bg.cr);
        out.jpeg(bg, "art/painted/bg-" + key + ".jpg", 88);
        // The blurred twin: half size, heavily softened, so the playfield reads on top of it.
        Picture soft = bg.scaled(BG_W / 2, BG_H / 2);
        soft.blur(7.0);
        out.jpeg(soft, "art/painted/bg-" + key + "-blur.jpg", 86);

        LedgeSize ls = ledge_size(key);
        Picture ledge(ls.w, ls.h);
        paint_ledge(key, ledge.cr, ls.w, ls.h, ls.rise * ls.h);
        out.png(ledge, "art/painted/layers/ledge-" + key + ".png");

        Picture fore(FORE_W, FORE_H);
        paint_fore(key, fore.cr);
        fore.blur(6.0);
        out.png(fore, "art/painted/layers/fore-" + key + "-blur.png");

        Picture wall(WALL_W, WALL_H);
        paint_wall(key, wall.cr);
        out.jpeg(wall, "art/painted/layers/wall-" + key + ".jpg", 88);
        play_preview(out, key, soft, ledge, fore, wall, ls.rise);
    }
}

}  // namespace art
