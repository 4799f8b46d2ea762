// The level map: a tall picture of the four worlds, bottom (Candy Coast) to top (Lava-Cake
// Canyon), with the road painted along the same curve that road.json describes.
//
// Road units: the map is W x H road units (667 x 4000) painted at PX pixels per unit. The road's
// centre is x(y) = 0.5 + AMP sin(...) as a fraction of the width; two full bends per world keep it
// within the middle of the picture, which is all the view shows once its 1.3 zoom cuts 15 % off
// each side. The 60 nodes sit on that curve at equal distances along it within each world, away
// from the world boundaries where the view puts its labels.
#include "elements.h"
#include "output.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace art {
namespace {

constexpr double W = 667, H = 4000, PX = 1.5, STEP = 8;
constexpr int LEVELS = 60, PER_WORLD = 15;
constexpr double AMP = 0.19;
constexpr double BOUNDS[5] = {1.0, 0.75, 0.5, 0.25, 0.0};  // world edges, fractions of H
constexpr double MARGIN = 0.028;                           // node-free band at each edge
constexpr double BOTTOM_MARGIN = 0.036;  // the first world's label sits at the very bottom

// Road centre as a fraction of the width, for a height fraction.
double road_x(double fy) { return 0.5 + AMP * std::sin(fy * 8.0 * 2 * M_PI + 0.6); }

struct Node {
    double fx, fy;
};

// Equal steps along the curve inside each world, level 1 at the bottom.
std::vector<Node> place_nodes() {
    std::vector<Node> nodes;
    for (int w = 0; w < 4; ++w) {
        double y0 = BOUNDS[w] - (w == 0 ? BOTTOM_MARGIN : MARGIN), y1 = BOUNDS[w + 1] + MARGIN;  // bottom, top
        // Arc length table, sampled finely.
        const int N = 4000;
        std::vector<double> s(N + 1, 0.0);
        for (int i = 1; i <= N; ++i) {
            double fa = y0 + (y1 - y0) * (i - 1) / N, fb = y0 + (y1 - y0) * i / N;
            double dx = (road_x(fb) - road_x(fa)) * W, dy = (fb - fa) * H;
            s[i] = s[i - 1] + std::hypot(dx, dy);
        }
        int j = 0;
        for (int k = 0; k < PER_WORLD; ++k) {
            double target = s[N] * k / (PER_WORLD - 1);
            while (j < N && s[j + 1] < target) ++j;
            double t = j < N ? (target - s[j]) / std::max(1e-9, s[j + 1] - s[j]) : 0;
            double fy = y0 + (y1 - y0) * (j + t) / N;
            nodes.push_back({road_x(fy), fy});
        }
    }
    return nodes;
}

// Ground colours of each world, at its top and its bottom.
constexpr const char* GROUNDS[4][2] = {{"#ffd9e6", "#ffc4d8"},
                                       {"#5b4fae", "#47418f"},
                                       {"#eef5ff", "#d3e3fa"},
                                       {"#a8644f", "#7e4436"}};

void region_ground(cairo_t* cr, int world, double top, double bottom) {
    const auto& grounds = GROUNDS;
    cairo_rectangle(cr, 0, top, W * PX, bottom - top);
    fill_vertical(cr, top, bottom, hex(grounds[world][0]), hex(grounds[world][1]));
}

// Distance (pixels) from a point to the road's centre line, sampled.
double road_distance(double px, double py) {
    double best = 1e9;
    for (double dy = -260; dy <= 260; dy += 6) {
        double y = py + dy;
        double x = road_x(y / (H * PX)) * W * PX;
        best = std::min(best, std::hypot(px - x, py - y));
    }
    return best;
}

void decorate(cairo_t* cr, int world, double top, double bottom) {
    Rng rng("map-world-" + std::to_string(world));
    double mw = W * PX;
    // Soft patches first: water by the coast, ponds in the garden, ice on the peaks, caramel.
    for (int i = 0; i < 9; ++i) {
        double y = rng.range(top + 80, bottom - 80);
        double x = rng.next() < 0.5 ? rng.range(-60, 200) : rng.range(mw - 200, mw + 60);
        double rx = rng.range(110, 200), ry = rng.range(50, 90);
        if (world == 0) {
            ellipse(cr, x, y, rx, ry);
            fill_vertical(cr, y - ry, y + ry, hex("#a8ecf2"), hex("#78d4e6"));
        } else if (world == 1) {
            ellipse(cr, x, y, rx * 0.8, ry * 0.7);
            fill_vertical(cr, y - ry, y + ry, hex("#7f86d8"), hex("#5e62b8"));
            glow(cr, x, y, rx * 0.5, hex("#d8d0ff", 0.25));
        } else if (world == 2) {
            ellipse(cr, x, y, rx, ry * 0.8);
            fill_vertical(cr, y - ry, y + ry, hex("#cdf3ff"), hex("#a4e0f4"));
        } else {
            ellipse(cr, x, y, rx * 0.9, ry * 0.6);
            fill_vertical(cr, y - ry, y + ry, hex("#ffcf85"), hex("#ff9a48"));
            glow(cr, x, y, rx, hex("#ffb060", 0.25));
        }
    }
    // Upright scenery, placed only well away from the road, drawn top to bottom so nearer
    // (lower) pieces overlap farther ones.
    struct Piece {
        double x, y;
        int kind;
        double size;
    };
    std::vector<Piece> pieces;
    for (int tries = 0; tries < 400 && pieces.size() < 46; ++tries) {
        double x = rng.range(30, mw - 30), y = rng.range(top + 60, bottom - 20);
        if (road_distance(x, y) < 150) continue;
        bool clash = false;
        for (auto& p : pieces)
            if (std::hypot(p.x - x, p.y - y) < 95) clash = true;
        if (clash) continue;
        pieces.push_back({x, y, rng.below(4), rng.range(0.8, 1.2)});
    }
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.y < b.y; });
    for (auto& p : pieces) {
        double s = p.size;
        switch (world) {
        case 0:
            if (p.kind == 0) cane_palm(cr, p.x, p.y, 170 * s, rng.range(-0.4, 0.4), hex("#7fdcae"), hex("#ff7fa8"));
            else if (p.kind == 1) lollipop_tree(cr, p.x, p.y, 120 * s, hex("#ff8cb8"), hex("#ffe3ef"), hex("#fff4ea"));
            else if (p.kind == 2) gumdrop(cr, p.x, p.y, 56 * s, hex(rng.next() < 0.5 ? "#a7e3ff" : "#ffd86e"));
            else lollipop_tree(cr, p.x, p.y, 100 * s, hex("#ffb870"), hex("#fff1dd"), hex("#fff4ea"));
            break;
        case 1:
            if (p.kind == 0) mushroom(cr, p.x, p.y, 80 * s, hex("#ff8fc4"), hex("#f4e8ff"));
            else if (p.kind == 1) glow_flower(cr, p.x, p.y, 80 * s, hex("#ffb5e0"), hex("#ff8fd0", 0.35));
            else if (p.kind == 2) glow_flower(cr, p.x, p.y, 70 * s, hex("#bfe8ff"), hex("#8fd8ff", 0.35));
            else lollipop_tree(cr, p.x, p.y, 130 * s, hex("#8a6cd0"), hex("#b59cf0"), hex("#d9c8f5"));
            break;
        case 2:
            if (p.kind <= 1) frosted_pine(cr, p.x, p.y, 150 * s, hex("#6fb7c9"), hex("#ffffff"));
            else if (p.kind == 2) {
                Rng m("peak" + std::to_string(int(p.x + p.y)));
                mountain(cr, m, p.x, p.y, 190 * s, 150 * s, hex("#b5c6f2"), hex("#98abe4"), hex("#ffffff"));
            } else frosted_pine(cr, p.x, p.y, 110 * s, hex("#86c9d6"), hex("#ffffff"));
            break;
        default:
            if (p.kind == 0) {
                Rng m("cake" + std::to_string(int(p.x + p.y)));
                cake_cliff(cr, m, p.x, p.y - 120 * s, 120 * s, p.y, hex("#8d5040"), hex("#ffe4cc"),
                           hex(rng.next() < 0.5 ? "#ff9fb8" : "#fff0e6"));
            } else if (p.kind == 1) gumdrop(cr, p.x, p.y, 50 * s, hex("#ff7f9a"));
            else if (p.kind == 2) mushroom(cr, p.x, p.y, 70 * s, hex("#ff9f5a"), hex("#ffe9d0"));
            else lollipop_tree(cr, p.x, p.y, 110 * s, hex("#ffb870"), hex("#7a4032"), hex("#ffe9d0"));
        }
    }
    // Sky-ish sparkle: stars over the garden, snowflakes on the peaks, sprinkles elsewhere.
    if (world == 1 || world == 2)
        for (int i = 0; i < 90; ++i) {
            set(cr, Rgba{1, 1, 1, rng.range(0.3, 0.7)});
            circle(cr, rng.range(0, mw), rng.range(top, bottom), rng.range(1.5, 3.5));
            cairo_fill(cr);
        }
    else
        sprinkles(cr, rng, 0, top, mw, bottom - top, 140, 14, 0.6);
}

constexpr const char* ROAD_FILL = "#fff1d2";
constexpr const char* ROAD_EDGE = "#d9925f";

void road_path(cairo_t* cr) {
    cairo_new_path(cr);
    for (int i = 0; i <= 2000; ++i) {
        double fy = -0.01 + 1.02 * i / 2000.0;
        double x = road_x(fy) * W * PX, y = fy * H * PX;
        if (i == 0) cairo_move_to(cr, x, y);
        else cairo_line_to(cr, x, y);
    }
}

void paint_road(cairo_t* cr, const std::vector<Node>& nodes) {
    // Shadow, edge, fill, then a dashed centre line and a pad under every node.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    road_path(cr);
    cairo_save(cr);
    cairo_translate(cr, 0, 10);
    set(cr, Rgba{0.1, 0.05, 0.2, 0.18});
    cairo_set_line_width(cr, 112);
    cairo_stroke(cr);
    cairo_restore(cr);
    road_path(cr);
    set(cr, hex(ROAD_EDGE));
    cairo_set_line_width(cr, 104);
    cairo_stroke(cr);
    road_path(cr);
    set(cr, hex(ROAD_FILL));
    cairo_set_line_width(cr, 88);
    cairo_stroke(cr);
    road_path(cr);
    set(cr, hex("#ffc7d9"));
    double dash[] = {18, 30};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_line_width(cr, 8);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    for (const Node& n : nodes) {
        double x = n.fx * W * PX, y = n.fy * H * PX;
        set(cr, hex(ROAD_EDGE, 0.55));
        circle(cr, x, y + 4, 58);
        cairo_fill(cr);
        set(cr, hex(ROAD_FILL));
        circle(cr, x, y, 54);
        cairo_fill(cr);
    }
}

// What the level map view shows: 400-unit-wide windows of the zoomed map with the nodes drawn
// as the view draws them, one window per world.
void map_previews(Output& out, const Picture& map, const std::vector<Node>& nodes) {
    const double cw = 400, vh = 711, ch = cw * 1.3 * H / W;
    for (int w = 0; w < 4; ++w) {
        double mid = (BOUNDS[w] + BOUNDS[w + 1]) / 2 * ch;
        double scroll = std::clamp(mid - vh / 2, 0.0, ch - vh);
        Picture pv{int(cw), int(vh)};
        cairo_t* cr = pv.cr;
        cairo_save(cr);
        cairo_translate(cr, -0.15 * cw, -scroll);
        cairo_scale(cr, 1.3 * cw / map.w(), ch / map.h());
        cairo_set_source_surface(cr, map.surface(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        for (size_t i = 0; i < nodes.size(); ++i) {
            double x = (nodes[i].fx * 1.3 - 0.15) * cw, y = nodes[i].fy * ch - scroll;
            if (y < -40 || y > vh + 40) continue;
            bool boss = (i + 1) % 15 == 0;
            double r = 27;
            if (boss) {
                set(cr, hex("#FFC83D"));
                circle(cr, x, y, r + 4);
                cairo_fill(cr);
            }
            set(cr, Rgba{0, 0, 0, 0.3});
            circle(cr, x, y + 10, r);
            cairo_fill(cr);
            set(cr, hex("#0B1D4D"));
            circle(cr, x, y + 3, r);
            circle(cr, x, y, r);
            cairo_fill(cr);
            cairo_pattern_t* p = cairo_pattern_create_radial(x - r * 0.3, y - r * 0.4, 1, x, y, r - 3);
            stop(p, 0, hex("#FFF1A6"));
            stop(p, 0.45, hex("#FFC83D"));
            stop(p, 1, hex("#C97A06"));
            cairo_set_source(cr, p);
            circle(cr, x, y, r - 3);
            cairo_fill(cr);
            cairo_pattern_destroy(p);
            std::string label = std::to_string(i + 1);
            cairo_set_font_size(cr, 20);
            cairo_text_extents_t e;
            cairo_text_extents(cr, label.c_str(), &e);
            set(cr, Rgba{1, 1, 1, 1});
            cairo_move_to(cr, x - e.width / 2 - e.x_bearing, y + e.height / 2);
            cairo_show_text(cr, label.c_str());
        }
        out.sheet_only(pv, "preview/map-world-" + std::to_string(w + 1));
    }
}

}  // namespace

void paint_map(Output& out) {
    const int pw = int(W * PX), ph = int(H * PX);
    Picture map(pw, ph);
    cairo_t* cr = map.cr;
    for (int w = 0; w < 4; ++w) region_ground(cr, w, BOUNDS[w + 1] * ph, BOUNDS[w] * ph);
    // Soft blends across the world edges.
    for (int w = 1; w < 4; ++w) {
        double y = BOUNDS[w] * ph;
        cairo_pattern_t* p = cairo_pattern_create_linear(0, y - 160, 0, y + 160);
        stop(p, 0, hex(GROUNDS[w][1]));
        stop(p, 0.5, mix(mix(hex(GROUNDS[w][1]), hex(GROUNDS[w - 1][0]), 0.5), Rgba{1, 1, 1, 1}, 0.3));
        stop(p, 1, hex(GROUNDS[w - 1][0]));
        cairo_set_source(cr, p);
        cairo_rectangle(cr, 0, y - 160, pw, 320);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }
    for (int w = 3; w >= 0; --w) decorate(cr, w, BOUNDS[w + 1] * ph, BOUNDS[w] * ph);
    auto nodes = place_nodes();
    paint_road(cr, nodes);
    out.jpeg(map, "art/painted/map.jpg", 86);
    map_previews(out, map, nodes);

    nlohmann::json road;
    road["w"] = W;
    road["h"] = H;
    road["step"] = STEP;
    auto r4 = [](double v) { return std::round(v * 10000.0) / 10000.0; };
    for (const Node& n : nodes) road["nodes"].push_back({r4(n.fx), r4(n.fy)});
    for (int i = 0; i * STEP <= H; ++i) road["x"].push_back(r4(road_x(i * STEP / H)));
    for (double b : BOUNDS) road["worlds"].push_back(b);
    out.text(road.dump() + "\n", "art/painted/road.json");
}

}  // namespace art
