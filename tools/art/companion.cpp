// The six companions: pose atlases, descriptions and thumbnails.
//
// A figure is built in figure units with its foot point at the origin (y up is negative) and is
// about 60 units from foot to crown, the height it stands in the dock beside the launcher. One
// atlas cell per pose, U pixels per unit; "width" is chosen so that the game draws one figure unit
// as one playfield unit. Every pose is the same little body with different arms, lean and face:
//   ready    paw on the feeder's lever knob (19 right of and 18 above the foot),
//   happy    arms up, eyes closed in a grin,
//   worried  paws at the chest, brows up, a sweat drop,
//   pickup   leaning left and down toward the NEXT pod,
//   push     leaning right with both arms pushing forward,
//   lift     arms raised up and to the right, looking up at the launcher.
// The clip outline is found from the painted pixels: a star-shaped polygon around the figure's
// centre that provably encloses every visible pixel (see outline_of).
#include "output.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace art {
namespace {

constexpr double U = 4.0;                  // atlas pixels per figure unit
constexpr int CELL_W = 400, CELL_H = 400;  // one pose
constexpr double FOOT_X = 200, FOOT_Y = 366;
constexpr int COLS = 3, ROWS = 2;
const char* POSES[6] = {"ready", "happy", "worried", "pickup", "push", "lift"};

const Rgba INK = hex("#0b1d4d");
constexpr double LINE = 1.7;  // outline width in units

struct Species {
    const char* id;
    Rgba fur, fur_dark, belly, accent, accent2;
    int kind;  // 0 dragon, 1 rabbit, 2 fox, 3 axolotl, 4 bear, 5 kitten
};

std::vector<Species> species() {
    return {
        {"peach", hex("#ffb48c"), hex("#f08a66"), hex("#fff0d6"), hex("#c88cff"), hex("#fff3c4"), 0},
        {"mint", hex("#a6f0cf"), hex("#6fd3a8"), hex("#f4fff8"), hex("#ffb3cc"), hex("#ffffff"), 1},
        {"berry", hex("#ff7a98"), hex("#e0506f"), hex("#fff2f0"), hex("#7a2a48"), hex("#ffffff"), 2},
        {"citrus", hex("#ffd76e"), hex("#f5b640"), hex("#fff6d0"), hex("#ff7f8a"), hex("#ffb0b0"), 3},
        {"cloud", hex("#eef4ff"), hex("#c5d2f2"), hex("#ffffff"), hex("#9fc8ff"), hex("#d8e6ff"), 4},
        {"cocoa", hex("#b7825f"), hex("#8e5c3e"), hex("#ffe9d2"), hex("#ff9fb2"), hex("#6a4028"), 5},
    };
}

struct Pose {
    double lean;          // body rotation about the foot, radians (positive leans right)
    double head_tilt;     // extra head rotation
    double hand_l[2];     // paw targets relative to the foot, after the lean
    double hand_r[2];
    int face;             // 0 smile, 1 grin, 2 worried, 3 effort, 4 look up
    double bob;           // body raise (units)
};

Pose pose_of(const std::string& name) {
    if (name == "happy") return {0.0, 0.06, {-30, -38}, {30, -38}, 1, 2};
    if (name == "worried") return {0.0, -0.08, {-3, -24}, {3, -24}, 2, 0};
    if (name == "pickup") return {-0.28, -0.12, {-22, -12}, {-13, -9}, 3, 0};
    if (name == "push") return {0.22, 0.05, {22, -24}, {24, -18}, 3, 0};
    if (name == "lift") return {0.12, -0.2, {12, -50}, {22, -46}, 4, 0};
    return {0.05, 0.0, {-14, -14}, {19, -18}, 0, 0};
}

void fill_stroke(cairo_t* cr, const Rgba& fill) {
    set(cr, fill);
    cairo_fill_preserve(cr);
    set(cr, INK);
    cairo_set_line_width(cr, LINE);
    cairo_stroke(cr);
}

void soft_fill(cairo_t* cr, const Rgba& light, const Rgba& dark, double x, double y, double r) {
    cairo_pattern_t* p = cairo_pattern_create_radial(x - r * 0.35, y - r * 0.45, r * 0.1, x, y, r * 1.1);
    stop(p, 0, shade(light, 0.25));
    stop(p, 0.6, light);
    stop(p, 1, dark);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    set(cr, INK);
    cairo_set_line_width(cr, LINE);
    cairo_stroke(cr);
}

void arm(cairo_t* cr, const Species& s, double sx, double sy, double hx, double hy) {
    // Stubby arm: a capsule from the shoulder, at most 14 units long, toward the paw target.
    double dx = hx - sx, dy = hy - sy, len = std::hypot(dx, dy);
    double reach = std::min(len, 14.0);
    double ex = sx + dx / len * reach, ey = sy + dy / len * reach;
    cairo_move_to(cr, sx, sy);
    cairo_line_to(cr, ex, ey);
    set(cr, INK);
    cairo_set_line_width(cr, 8 + 2 * LINE);
    cairo_stroke(cr);
    cairo_move_to(cr, sx, sy);
    cairo_line_to(cr, ex, ey);
    set(cr, s.fur);
    cairo_set_line_width(cr, 8);
    cairo_stroke(cr);
    circle(cr, ex, ey, 4.6);
    fill_stroke(cr, s.kind == 4 ? s.fur : shade(s.fur, 0.1));
}

void tail(cairo_t* cr, const Species& s) {
    switch (s.kind) {
    case 0:  // dragon: curling tail with a spade tip, to the left
        cairo_move_to(cr, -8, -8);
        cairo_curve_to(cr, -22, -6, -26, -14, -27, -22);
        set(cr, INK);
        cairo_set_line_width(cr, 7 + 2 * LINE);
        cairo_stroke(cr);
        cairo_move_to(cr, -8, -8);
        cairo_curve_to(cr, -22, -6, -26, -14, -27, -22);
        set(cr, s.fur_dark);
        cairo_set_line_width(cr, 7);
        cairo_stroke(cr);
        cairo_move_to(cr, -27, -32);
        cairo_line_to(cr, -22, -22);
        cairo_line_to(cr, -32, -22);
        cairo_close_path(cr);
        fill_stroke(cr, s.accent);
        break;
    case 1:  // rabbit: puff
        circle(cr, -12, -10, 6);
        fill_stroke(cr, s.accent2);
        break;
    case 2:  // fox: big bushy tail with a white tip, sweeping up on the left
        cairo_move_to(cr, -6, -6);
        cairo_curve_to(cr, -26, -4, -34, -22, -26, -38);
        cairo_curve_to(cr, -22, -30, -16, -22, -6, -16);
        cairo_close_path(cr);
        fill_stroke(cr, s.fur_dark);
        cairo_move_to(cr, -26, -38);
        cairo_curve_to(cr, -30, -32, -30, -28, -29, -26);
        cairo_curve_to(cr, -26, -28, -23, -31, -26, -38);
        cairo_close_path(cr);
        fill_stroke(cr, s.accent2);
        break;
    case 3:  // axolotl: finned tail
        cairo_move_to(cr, -8, -8);
        cairo_curve_to(cr, -18, -4, -28, -10, -30, -18);
        cairo_curve_to(cr, -22, -18, -14, -16, -8, -16);
        cairo_close_path(cr);
        fill_stroke(cr, s.accent2);
        break;
    case 4:  // bear: small round tail
        circle(cr, -12, -9, 4.5);
        fill_stroke(cr, s.fur_dark);
        break;
    default:  // kitten: striped tail curling up
        cairo_move_to(cr, -8, -6);
        cairo_curve_to(cr, -22, -6, -26, -20, -20, -30);
        set(cr, INK);
        cairo_set_line_width(cr, 6 + 2 * LINE);
        cairo_stroke(cr);
        cairo_move_to(cr, -8, -6);
        cairo_curve_to(cr, -22, -6, -26, -20, -20, -30);
        set(cr, s.fur);
        cairo_set_line_width(cr, 6);
        cairo_stroke(cr);
        set(cr, s.accent2);
        cairo_set_line_width(cr, 2.2);
        for (auto [x, y] : {std::pair{-17.0, -7.0}, {-23.0, -14.0}, {-23.0, -23.0}}) {
            cairo_move_to(cr, x - 2.5, y - 1.5);
            cairo_line_to(cr, x + 2.5, y + 1.5);
            cairo_stroke(cr);
        }
    }
}

void wings(cairo_t* cr, const Species& s) {
    if (s.kind != 0) return;
    for (int side : {-1, 1}) {
        cairo_move_to(cr, side * 8, -26);
        cairo_curve_to(cr, side * 18, -40, side * 26, -36, side * 24, -28);
        cairo_curve_to(cr, side * 22, -26, side * 20, -24, side * 18, -22);
        cairo_curve_to(cr, side * 16, -22, side * 12, -20, side * 8, -20);
        cairo_close_path(cr);
        fill_stroke(cr, s.accent);
    }
}

void ears(cairo_t* cr, const Species& s, double hx, double hy) {
    switch (s.kind) {
    case 0:  // dragon horns and a crest
        for (int side : {-1, 1}) {
            cairo_move_to(cr, hx + side * 8, hy - 13);
            cairo_curve_to(cr, hx + side * 10, hy - 20, hx + side * 12, hy - 23, hx + side * 15, hy - 25);
            cairo_curve_to(cr, hx + side * 14, hy - 20, hx + side * 14, hy - 16, hx + side * 13, hy - 11);
            cairo_close_path(cr);
            fill_stroke(cr, s.accent2);
        }
        break;
    case 1:  // long rabbit ears
        for (int side : {-1, 1}) {
            cairo_save(cr);
            cairo_translate(cr, hx + side * 7, hy - 14);
            cairo_rotate(cr, side * 0.18);
            ellipse(cr, 0, -12, 5.5, 14);
            fill_stroke(cr, s.fur);
            ellipse(cr, 0, -11, 2.8, 10);
            set(cr, s.accent);
            cairo_fill(cr);
            cairo_restore(cr);
        }
        break;
    case 2:  // fox: tall pointed ears with dark tips
    case 5:  // kitten: shorter pointed ears with pink insides
        for (int side : {-1, 1}) {
            double tall = s.kind == 2 ? 17 : 12;
            cairo_move_to(cr, hx + side * 4, hy - 14);
            cairo_line_to(cr, hx + side * 13, hy - 14 - tall);
            cairo_line_to(cr, hx + side * 17, hy - 6);
            cairo_close_path(cr);
            fill_stroke(cr, s.fur);
            cairo_move_to(cr, hx + side * 7, hy - 13);
            cairo_line_to(cr, hx + side * 12.5, hy - 10 - tall);
            cairo_line_to(cr, hx + side * 14.5, hy - 8);
            cairo_close_path(cr);
            set(cr, s.kind == 2 ? s.accent : s.accent);
            cairo_fill(cr);
        }
        break;
    case 3:  // axolotl gills: three fronds on each side
        for (int side : {-1, 1})
            for (int i = 0; i < 3; ++i) {
                double a = -0.9 + i * 0.55;
                cairo_save(cr);
                cairo_translate(cr, hx + side * 16, hy - 2);
                cairo_scale(cr, side, 1);
                cairo_rotate(cr, a);
                ellipse(cr, 7, 0, 7.5, 3.2);
                fill_stroke(cr, s.accent);
                cairo_restore(cr);
            }
        break;
    default:  // bear: round ears
        for (int side : {-1, 1}) {
            circle(cr, hx + side * 13, hy - 13, 6.5);
            fill_stroke(cr, s.fur);
            circle(cr, hx + side * 13, hy - 13, 3.5);
            set(cr, s.accent);
            cairo_fill(cr);
        }
    }
}

void face(cairo_t* cr, const Species& s, double hx, double hy, int mood) {
    // Muzzle patch for the fox, bear and kitten.
    if (s.kind == 2 || s.kind == 4 || s.kind == 5) {
        ellipse(cr, hx, hy + 6, 8, 5.5);
        set(cr, s.belly);
        cairo_fill(cr);
    }
    double ey = hy + (mood == 4 ? -2 : 0);
    for (int side : {-1, 1}) {
        double ex = hx + side * 7;
        if (mood == 1) {  // closed happy eyes
            cairo_move_to(cr, ex - 3, ey + 1);
            cairo_curve_to(cr, ex - 1.5, ey - 3, ex + 1.5, ey - 3, ex + 3, ey + 1);
            set(cr, INK);
            cairo_set_line_width(cr, 1.9);
            cairo_stroke(cr);
        } else {
            ellipse(cr, ex, ey, 3.1, mood == 2 ? 3.4 : 3.9);
            set(cr, INK);
            cairo_fill(cr);
            circle(cr, ex - 1.1, ey - 1.5, 1.25);
            circle(cr, ex + 1.2, ey + 1.3, 0.6);
            set(cr, Rgba{1, 1, 1, 1});
            cairo_fill(cr);
        }
        // Cheeks.
        ellipse(cr, hx + side * 12, hy + 5, 3.2, 2);
        set(cr, hex("#ff6f91", 0.45));
        cairo_fill(cr);
        if (mood == 2) {  // raised, worried brows
            cairo_move_to(cr, ex - side * 3, ey - 7);
            cairo_line_to(cr, ex + side * 2.5, ey - 5);
            set(cr, INK);
            cairo_set_line_width(cr, 1.4);
            cairo_stroke(cr);
        }
        if (mood == 3) {  // determined brows
            cairo_move_to(cr, ex - side * 3, ey - 5.5);
            cairo_line_to(cr, ex + side * 2.5, ey - 7);
            set(cr, INK);
            cairo_set_line_width(cr, 1.4);
            cairo_stroke(cr);
        }
    }
    // Nose for the muzzled ones, then the mouth.
    if (s.kind == 2 || s.kind == 4 || s.kind == 5) {
        ellipse(cr, hx, hy + 4, 1.8, 1.2);
        set(cr, INK);
        cairo_fill(cr);
    }
    set(cr, INK);
    cairo_set_line_width(cr, 1.3);
    double my = hy + 7;
    if (mood == 1) {  // open grin
        cairo_move_to(cr, hx - 4, my - 1);
        cairo_curve_to(cr, hx - 3, my + 5, hx + 3, my + 5, hx + 4, my - 1);
        cairo_close_path(cr);
        set(cr, hex("#d8405f"));
        cairo_fill_preserve(cr);
        set(cr, INK);
        cairo_stroke(cr);
    } else if (mood == 2) {  // wobbly mouth
        cairo_move_to(cr, hx - 3, my + 1);
        cairo_curve_to(cr, hx - 1.5, my - 1, hx - 0.5, my - 1, hx, my + 0.5);
        cairo_curve_to(cr, hx + 0.5, my + 2, hx + 1.5, my + 2, hx + 3, my);
        cairo_stroke(cr);
    } else if (mood == 3) {  // effort: small "o"
        ellipse(cr, hx, my + 0.5, 1.6, 1.3);
        cairo_stroke(cr);
    } else {  // smile
        cairo_move_to(cr, hx - 3, my);
        cairo_curve_to(cr, hx - 1.5, my + 2.5, hx - 0.3, my + 2, hx, my + 0.8);
        cairo_curve_to(cr, hx + 0.3, my + 2, hx + 1.5, my + 2.5, hx + 3, my);
        cairo_stroke(cr);
    }
    if (s.kind == 5) {  // whiskers
        cairo_set_line_width(cr, 0.9);
        for (int side : {-1, 1})
            for (int i = -1; i <= 1; i += 2) {
                cairo_move_to(cr, hx + side * 10, hy + 5 + i * 0.8);
                cairo_line_to(cr, hx + side * 17, hy + 4 + i * 2.2);
                cairo_stroke(cr);
            }
    }
    if (s.kind == 0) {  // dragon nostrils
        for (int side : {-1, 1}) {
            circle(cr, hx + side * 1.6, hy + 4.2, 0.6);
            cairo_fill(cr);
        }
    }
    if (mood == 2) {  // sweat drop
        cairo_move_to(cr, hx + 15, hy - 10);
        cairo_curve_to(cr, hx + 18, hy - 5, hx + 18, hy - 2, hx + 15, hy - 2);
        cairo_curve_to(cr, hx + 12, hy - 2, hx + 12, hy - 5, hx + 15, hy - 10);
        set(cr, hex("#8fd0ff"));
        cairo_fill_preserve(cr);
        set(cr, INK);
        cairo_set_line_width(cr, 0.9);
        cairo_stroke(cr);
    }
}

// Paints one pose with the foot point at the origin of the current user space (figure units).
void figure(cairo_t* cr, const Species& s, const Pose& p) {
    cairo_save(cr);
    cairo_rotate(cr, p.lean);
    cairo_translate(cr, 0, -p.bob);
    // Shadowed back paw first, then tail and wings, then the body.
    double shoulder_y = -22;
    // Rotate paw targets (given in the upright frame of the cell) into the leaning body frame.
    auto local = [&](const double* h) {
        double c = std::cos(-p.lean), sn = std::sin(-p.lean);
        return std::pair<double, double>{h[0] * c - h[1] * sn, h[0] * sn + h[1] * c + p.bob};
    };
    auto [lx, ly] = local(p.hand_l);
    arm(cr, s, -10, shoulder_y, lx, ly);
    tail(cr, s);
    wings(cr, s);
    for (int side : {-1, 1}) {
        ellipse(cr, side * 7, -3.5, 7, 4.2);
        fill_stroke(cr, s.fur_dark);
    }
    ellipse(cr, 0, -16, 13.5, 14);
    soft_fill(cr, s.fur, s.fur_dark, 0, -16, 14);
    ellipse(cr, 0, -14, 8, 9);
    set(cr, s.belly);
    cairo_fill(cr);
    if (s.kind == 0) {  // dragon belly plates
        set(cr, with_alpha(s.fur_dark, 0.5));
        cairo_set_line_width(cr, 0.9);
        for (double y : {-18.0, -13.5, -9.0}) {
            cairo_move_to(cr, -5.5, y);
            cairo_curve_to(cr, -2, y + 1.5, 2, y + 1.5, 5.5, y);
            cairo_stroke(cr);
        }
    }
    // Head.
    cairo_save(cr);
    double hx = 0, hy = -41;
    cairo_translate(cr, hx, hy + 12);
    cairo_rotate(cr, p.head_tilt);
    cairo_translate(cr, -hx, -(hy + 12));
    if (s.kind != 3) ears(cr, s, hx, hy);
    else ears(cr, s, hx, hy);
    ellipse(cr, hx, hy, 19, 16.5);
    soft_fill(cr, s.fur, s.fur_dark, hx, hy, 19);
    if (s.kind == 0) {  // small crest spikes
        for (int i = -1; i <= 1; ++i) {
            cairo_move_to(cr, hx + i * 4 - 2.2, hy - 15.8);
            cairo_line_to(cr, hx + i * 4, hy - 20 + std::abs(i) * 1.2);
            cairo_line_to(cr, hx + i * 4 + 2.2, hy - 15.8);
            fill_stroke(cr, s.accent2);
        }
    }
    if (s.kind == 4) {  // cloud tufts on the bear's head
        for (int i = -1; i <= 1; ++i) {
            circle(cr, hx + i * 4, hy - 15.5, 3.2);
            set(cr, Rgba{1, 1, 1, 1});
            cairo_fill(cr);
        }
    }
    face(cr, s, hx, hy + 1, p.face);
    cairo_restore(cr);
    auto [rx, ry] = local(p.hand_r);
    arm(cr, s, 10, shoulder_y, rx, ry);
    cairo_restore(cr);
    if (p.face == 1) {  // a couple of sparkles around a happy pose

        for (auto [x, y, r] : {std::tuple{-26.0, -58.0, 3.5}, {25.0, -62.0, 2.8}}) {
            cairo_move_to(cr, x, y - r);
            cairo_line_to(cr, x + r * 0.3, y - r * 0.3);
            cairo_line_to(cr, x + r, y);
            cairo_line_to(cr, x + r * 0.3, y + r * 0.3);
            cairo_line_to(cr, x, y + r);
            cairo_line_to(cr, x - r * 0.3, y + r * 0.3);
            cairo_line_to(cr, x - r, y);
            cairo_line_to(cr, x - r * 0.3, y - r * 0.3);
            cairo_close_path(cr);
            set(cr, hex("#ffd84d"));
            cairo_fill_preserve(cr);
            set(cr, INK);
            cairo_set_line_width(cr, 0.8);
            cairo_stroke(cr);
        }
    }
}

// Star-shaped outline around the centroid of the visible pixels of one cell. For each of N equal
// angular sectors, m is the farthest visible pixel (its far corner) inside it; the vertex on the
// sector edge between sectors i-1 and i gets radius max(m[i-1], m[i]) / cos(half sector) plus a
// margin. A chord between two vertices then stays outside every pixel of its sector, so the
// polygon encloses the whole figure; being star-shaped about the centre it is always simple.
std::vector<std::pair<double, double>> outline_of(const Picture& atlas, int cx0, int cy0) {
    const int N = 40;
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < CELL_H; ++y)
        for (int x = 0; x < CELL_W; ++x)
            if (atlas.alpha_at(cx0 + x, cy0 + y) > 0) {
                sx += x + 0.5;
                sy += y + 0.5;
                n += 1;
            }
    double ox = n ? sx / n : CELL_W / 2.0, oy = n ? sy / n : CELL_H / 2.0;
    std::vector<double> m(N, 0.0);
    for (int y = 0; y < CELL_H; ++y)
        for (int x = 0; x < CELL_W; ++x) {
            if (atlas.alpha_at(cx0 + x, cy0 + y) == 0) continue;
            // Test all four corners of the pixel so the polygon covers whole pixels.
            for (int c = 0; c < 4; ++c) {
                double px = x + (c & 1), py = y + (c >> 1);
                double a = std::atan2(py - oy, px - ox);
                int k = int(std::floor((a + M_PI) / (2 * M_PI) * N)) % N;
                m[k] = std::max(m[k], std::hypot(px - ox, py - oy));
            }
        }
    double half = M_PI / N;
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < N; ++i) {
        double a = -M_PI + i * 2 * M_PI / N;
        double r = std::max(m[(i + N - 1) % N], m[i]) / std::cos(half) + 1.5;
        r = std::max(r, 3.0);
        double x = std::clamp(ox + std::cos(a) * r, 0.0, double(CELL_W));
        double y = std::clamp(oy + std::sin(a) * r, 0.0, double(CELL_H));
        pts.push_back({std::round(x * 10) / 10, std::round(y * 10) / 10});
    }
    return pts;
}

}  // namespace

void draw_companion(cairo_t* cr, const std::string& id, const std::string& pose) {
    for (const Species& s : species())
        if (id == s.id) figure(cr, s, pose_of(pose));
}

void paint_companions(Output& out) {
    Picture lineup(6 * 200, 2 * 200);
    int col = 0;
    for (const Species& s : species()) {
        Picture atlas(COLS * CELL_W, ROWS * CELL_H);
        nlohmann::json desc;
        desc["size"] = {atlas.w(), atlas.h()};
        // 512 atlas pixels span 512 / U figure units: one figure unit per playfield unit.
        desc["width"] = 512.0 / U;
        for (int i = 0; i < 6; ++i) {
            int cx0 = (i % COLS) * CELL_W, cy0 = (i / COLS) * CELL_H;
            cairo_save(atlas.cr);
            cairo_rectangle(atlas.cr, cx0, cy0, CELL_W, CELL_H);
            cairo_clip(atlas.cr);
            cairo_translate(atlas.cr, cx0 + FOOT_X, cy0 + FOOT_Y);
            cairo_scale(atlas.cr, U, U);
            figure(atlas.cr, s, pose_of(POSES[i]));
            cairo_restore(atlas.cr);
            nlohmann::json clip = nlohmann::json::array();
            for (auto [x, y] : outline_of(atlas, cx0, cy0)) clip.push_back({x, y});
            desc["poses"][POSES[i]] = {{"rect", {cx0, cy0, CELL_W, CELL_H}},
                                       {"pivot", {FOOT_X, FOOT_Y}},
                                       {"clip", clip}};
            Picture one = atlas.crop(cx0, cy0, CELL_W, CELL_H);
            out.sheet_only(one, std::string("pose/") + s.id + "-" + POSES[i]);
        }
        std::string base = std::string("art/companions/") + s.id;
        out.png(atlas, base + ".png");
        out.text(desc.dump(1) + "\n", base + ".json");
        // Thumbnail: the head and shoulders of the ready pose.
        int top = CELL_H;
        for (int y = 0; y < CELL_H && top == CELL_H; ++y)
            for (int x = 0; x < CELL_W; ++x)
                if (atlas.alpha_at(x, y) > 8) {
                    top = y;
                    break;
                }
        int side = 272;
        int y0 = std::max(0, std::min(top - 6, CELL_H - side));
        Picture head = atlas.crop(int(FOOT_X) - side / 2, y0, side, side);
        out.png(head.scaled(192, 192), base + "-thumb.png");
        // The line-up at play size (60 units tall at 1.5x) for the contact sheet.
        cairo_save(lineup.cr);
        cairo_translate(lineup.cr, col * 200 + 100, 190);
        cairo_scale(lineup.cr, 1.5 / U * U, 1.5);
        figure(lineup.cr, s, pose_of("ready"));
        cairo_restore(lineup.cr);
        cairo_save(lineup.cr);
        cairo_translate(lineup.cr, col * 200 + 100, 390);
        cairo_scale(lineup.cr, 1.5, 1.5);
        figure(lineup.cr, s, pose_of(col % 2 ? "happy" : "push"));
        cairo_restore(lineup.cr);
        ++col;
    }
    out.sheet_only(lineup, "preview/companions");
}

}  // namespace art
