// art/kit icons: the game's vector icons, each drawn from its design box.
//
// Every icon is written in the units of its square design box and mapped through the caller's
// rectangle (top-left + p * s, s = rect width / box) or, for the centred ones, a centre and a
// size. Widths and radii scale with s too, so an icon looks the same at any size.
#include <array>
#include <cmath>
#include <numbers>

#include "art/kit.h"

using engine::Canvas;
using engine::Color;
using engine::hex;
using engine::Rect;
using engine::Vec2;
using engine::WHITE;

namespace {

// Angles in this file are in radians. Design y grows downward, so PI to 2 * PI passes over the top
// of a circle.
constexpr float PI = std::numbers::pi_v<float>;

// The face colour of the square buttons that carry the glyphs; their holes show it.
const Color BUTTON_FACE = hex("#215ccc");

// The weights add up to 1, so a neutral grey keeps its own value and white gives 1.
float luma(Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// Maps design-box units to the caller's space.
struct Box {
    Vec2 origin;
    // Caller units per design unit. A 96-wide rectangle over the 48 box gives 2, so design point
    // (24, 3) lands 48 right of and 6 below the origin.
    float s;
    Vec2 operator()(float x, float y) const { return {origin.x + x * s, origin.y + y * s}; }
    std::vector<Vec2> pts(std::initializer_list<Vec2> design) const {
        std::vector<Vec2> out;
        for (const Vec2& p : design) out.push_back((*this)(p.x, p.y));
        return out;
    }
    Rect rect(float x, float y, float w, float h) const { return {origin.x + x * s, origin.y + y * s, w * s, h * s}; }
};

// Only the width sets the scale. In a rectangle that is not square the icon stays square and keeps
// to the top left corner.
Box box_of(const Rect& r, float design) { return {{r.x, r.y}, r.w / design}; }
// The 12s are half the 24 box, so design point (12, 12) falls exactly on the centre. A size of 48
// gives s = 2 and an origin 24 units up and left.
Box centred(Vec2 centre, float size) {
    const float s = size / UiKit::BOX_24;
    return {{centre.x - 12 * s, centre.y - 12 * s}, s};
}

// The position and radius are in design units and are scaled here, so callers must not scale them
// first.
void disc(Canvas& c, const Box& b, float x, float y, float radius, Color col, int points = 40, bool aa = true) {
    UiKit::fill(c, UiKit::circle_points(b(x, y), radius * b.s, points), col, {}, aa);
}

void ring(Canvas& c, const Box& b, float x, float y, float radius, float width, Color col, int points) {
    UiKit::stroke(c, UiKit::circle_points(b(x, y), radius * b.s, points), col, width * b.s, true);
}

void arc(Canvas& c, const Box& b, float x, float y, float radius, float from, float to, float width, Color col,
         int points) {
    c.stroke_arc(b(x, y), radius * b.s, from, to, col, width * b.s, points);
}

void line(Canvas& c, const Box& b, Vec2 p, Vec2 q, float width, Color col) {
    c.stroke_line(b(p.x, p.y), b(q.x, q.y), col, width * b.s);
}

// A straight stroke with hard edges: the chest straps, which the band and lid cover at the ends.
void plain_line(Canvas& c, Vec2 p, Vec2 q, float width, Color col) {
    const Vec2 d = q - p;
    const float len = engine::length(d);
    // Written this way round the test rejects NaN as well as zero length, either of which would
    // spoil the division below.
    if (!(len > 0)) return;
    // The normal scaled to half the width. For a vertical d of (0, 56) and width 4 it is (-2, 0),
    // so the quad reaches 2 to each side of the line.
    const Vec2 n = Vec2{-d.y, d.x} * (width / 2 / len);
    const Vec2 quad[4] = {p + n, q + n, q - n, p - n};
    c.fill_polygon(quad, col, false);
}

// Cubic curves (control 1, control 2, end) chained from a start point. A path that returns to
// its start drops that repeated last point (drop_end).
std::vector<Vec2> curve_path(const Box& b, Vec2 start, std::initializer_list<std::array<Vec2, 3>> curves, int n,
                             bool drop_end) {
    std::vector<Vec2> pts{b(start.x, start.y)};
    Vec2 from = start;
    for (const auto& k : curves) {
        // Each curve begins where the last one ended. `from` stays in design units because b()
        // maps it here; storing a mapped point would scale it twice.
        UiKit::_cubic(pts, b(from.x, from.y), b(k[0].x, k[0].y), b(k[1].x, k[1].y), b(k[2].x, k[2].y), n);
        from = k[2];
    }
    if (drop_end) pts.pop_back();
    return pts;
}

}  // namespace

// Outer tips and inner notches alternate, clockwise from the top tip. The shape mirrors about x =
// 24 (44.7 and 3.3 add up to 48), so a point moved on one side needs its partner moved too.
const std::array<Vec2, 10> UiKit::STAR_48 = {{{24, 3}, {30.3f, 16.2f}, {44.7f, 18}, {34.1f, 28}, {36.8f, 42.3f},
                                              {24, 35.3f}, {11.2f, 42.3f}, {13.9f, 28}, {3.3f, 18}, {17.7f, 16.2f}}};

Color UiKit::_dim(Color c, bool dim) {
    if (!dim) return c;
    const float l = luma(c);
    // Keeps 60% of the channel's distance from the luma, then darkens by a tenth. A channel of 1
    // with luma 0.5 becomes (0.5 + 0.3) * 0.9 = 0.72. Alpha is left alone.
    auto ch = [l](float v) { return (l + (v - l) * 0.6f) * 0.9f; };
    return {ch(c.r), ch(c.g), ch(c.b), c.a};
}

// ---- 48 box ------------------------------------------------------------------------------------

void UiKit::star(Canvas& c, Rect r, float grey, bool shine) {
    const Box b = box_of(r, BOX_48);
    Color body = GOLD, edge = NAVY;
    // A negative grey means full colour. From 0 up, fill and edge become neutral greys: 1 keeps
    // the brightness of gold and navy without their hue, and 0 gives black.
    if (grey >= 0) {
        const float lb = luma(GOLD) * grey, le = luma(NAVY) * grey;
        body = {lb, lb, lb, 1};
        edge = {le, le, le, 1};
    }
    const std::vector<Vec2> pts = _tp({STAR_48.begin(), STAR_48.end()}, b.origin, b.s);
    fill(c, pts, body);
    stroke(c, pts, edge, 3 * b.s);
    if (shine && grey < 0) stroke(c, b.pts({{17, 17.5f}, {22, 16.5f}, {24, 11.5f}}), WHITE.faded(0.8f), 2.5f * b.s, false);
}

void UiKit::coin(Canvas& c, Rect r) {
    const Box b = box_of(r, BOX_48);
    const Color bronze = hex("#C97A06");
    disc(c, b, 24, 24, 20, GOLD);
    ring(c, b, 24, 24, 20, 3, NAVY, 40);
    ring(c, b, 24, 24, 13, 2.5f, bronze, 32);
    // Two D shapes stacked into a B. They share the straight left side at x = 20 and meet at y =
    // 25; the lower one is a unit wider.
    for (const auto [top, bottom, right] : {std::array<float, 3>{17, 25, 27}, std::array<float, 3>{25, 33, 28}}) {
        std::vector<Vec2> lobe{b(20, top), b(right, top)};
        for (int i = 1; i <= 7; ++i) {
            // Steps 1 to 7 of 8 run from -67.5 to 67.5 degrees. The ends at 90 degrees are left
            // out because they equal the corner points pushed before and after the loop: the
            // radius of 4 is half the lobe's height.
            const float a = -PI / 2 + PI * static_cast<float>(i) / 8;
            lobe.push_back(b(right + 4 * std::cos(a), (top + bottom) / 2 + 4 * std::sin(a)));
        }
        lobe.push_back(b(right, bottom));
        lobe.push_back(b(20, bottom));
        fill(c, lobe, bronze);
    }
}

void UiKit::booster(Canvas& c, std::string_view kind, Rect r) {
    const Box b = box_of(r, BOX_48);
    // A kind that matches none of the branches draws nothing.
    if (kind == "bomb") {
        disc(c, b, 22, 28, 15, hex("#2A2340"), 36);
        ring(c, b, 22, 28, 15, 3, NAVY, 36);
        // The highlight is a 5 by 3 ellipse turned by 35 degrees with its right end up: its first
        // point, (5, 0), turns to about (4.1, -2.9) and lands near (20.1, 19.1).
        const float turn = -35 * PI / 180, cs = std::cos(turn), sn = std::sin(turn);
        std::vector<Vec2> shine;
        for (int i = 0; i < 20; ++i) {
            const float a = 2 * PI * static_cast<float>(i) / 20, x = 5 * std::cos(a), y = 3 * std::sin(a);
            shine.push_back(b(16 + x * cs - y * sn, 22 + x * sn + y * cs));
        }
        fill(c, shine, WHITE.faded(0.45f));
        line(c, b, {31, 17}, {35, 13}, 4, hex("#C9A36A"));
        disc(c, b, 37, 10, 5, hex("#FFD93B"), 20);
        disc(c, b, 37, 10, 2.5f, hex("#FF5A1F"), 14);
    } else if (kind == "rainbow") {
        // The radii step by 5, the same as the stroke width, so neighbouring bands meet without a
        // gap. Change one and the other must follow.
        const std::pair<float, const char*> bands[] = {{19, "#FF3B5C"}, {14, "#FFD93B"}, {9, "#3DD66B"}, {4, "#2F9BFF"}};
        for (const auto& [radius, col] : bands) arc(c, b, 24, 36, radius, PI, 2 * PI, 5, hex(col), 28);
    } else if (kind == "lightning") {
        const std::vector<Vec2> bolt = b.pts({{27, 3}, {9, 27}, {21, 27}, {17, 45}, {39, 19}, {26, 19}});
        fill(c, bolt, hex("#FFE14A"));
        stroke(c, bolt, NAVY, 3 * b.s);
    } else if (kind == "fire") {
        // The last curve ends on the start point (24, 44), hence drop_end; the inner flame closes
        // the same way at (24, 40).
        const std::vector<Vec2> outer = curve_path(b, {24, 44},
                                                   {{{{15, 44}, {9, 38}, {9, 30}}},
                                                    {{{9, 21}, {17, 18}, {17, 9}}},
                                                    {{{22, 12}, {24, 17}, {24, 21}}},
                                                    {{{26, 19}, {27, 16}, {27, 13}}},
                                                    {{{33, 18}, {39, 24}, {39, 31}}},
                                                    {{{39, 39}, {33, 44}, {24, 44}}}},
                                                   8, true);
        fill(c, outer, hex("#FF7A1F"));
        stroke(c, outer, NAVY, 3 * b.s);
        const std::vector<Vec2> inner = curve_path(b, {24, 40},
                                                   {{{{20, 40}, {17, 37}, {17, 33}}},
                                                    {{{17, 29}, {21, 27}, {22, 23}}},
                                                    {{{26, 26}, {31, 29}, {31, 34}}},
                                                    {{{31, 38}, {28, 40}, {24, 40}}}},
                                                   8, true);
        fill(c, inner, hex("#FFD93B"));
    }
}

// ---- 24 box ------------------------------------------------------------------------------------

void UiKit::lock(Canvas& c, Rect r, Color color) {
    const Box b = box_of(r, BOX_24);
    fill(c, rrect_points(b.rect(5, 10, 14, 11), 1 * b.s), color);
    // The half circle ends at (8, 8) and (16, 8), where the two legs begin. The legs run half a
    // unit into the body, whose top is at y = 10, so no gap opens between them.
    arc(c, b, 12, 8, 4, PI, 2 * PI, 2, color, 16);
    line(c, b, {8, 8}, {8, 10.5f}, 2, color);
    line(c, b, {16, 8}, {16, 10.5f}, 2, color);
}

void UiKit::pin(Canvas& c, Rect r) {
    const Box b = box_of(r, BOX_24);
    std::vector<Vec2> drop;
    for (int i = 0; i <= 24; ++i) {
        // Sweeps from 140 to 400 degrees over the top of the head; step 12 is 270 degrees, the
        // point (12, 2). Both ends are included, near (6.6, 13.5) and (17.4, 13.5), and the tip
        // added after the loop joins them.
        const float a = (140 + 260 * static_cast<float>(i) / 24) * PI / 180;
        drop.push_back(b(12 + 7 * std::cos(a), 9 + 7 * std::sin(a)));
    }
    drop.push_back(b(12, 22));
    fill(c, drop, hex("#FF5FA2"));
    stroke(c, drop, WHITE, 1.5f * b.s);
    disc(c, b, 12, 9, 2.5f, WHITE, 14);
}

void UiKit::pause_icon(Canvas& c, Vec2 center, float size, Color color) {
    const Box b = centred(center, size);
    // The bars cover x 6 to 10 and 14 to 18, which leaves a gap as wide as a bar, centred on 12.
    for (float x : {6.0f, 14.0f}) fill(c, rrect_points(b.rect(x, 5, 4, 14), 1.5f * b.s, 3), color);
}

void UiKit::sound_icon(Canvas& c, Vec2 center, float size, bool on, Color color) {
    const Box b = centred(center, size);
    fill(c, b.pts({{4, 9}, {8, 9}, {13, 5}, {13, 19}, {8, 15}, {4, 15}}), color);
    if (on) {
        // Both waves share a centre near the mouth of the cone and open about 46 degrees above and
        // below the horizontal. When off, a cross takes their place.
        arc(c, b, 12.5f, 12, 4.5f, -0.8f, 0.8f, 2, color, 10);
        arc(c, b, 12.5f, 12, 8, -0.8f, 0.8f, 2, color, 14);
    } else {
        line(c, b, {16, 9}, {21, 15}, 2, color);
        line(c, b, {21, 9}, {16, 15}, 2, color);
    }
}

void UiKit::note_icon(Canvas& c, Vec2 center, float size, Color color) {
    const Box b = centred(center, size);
    disc(c, b, 8, 18, 3.4f, color);
    // The stem overlaps the head, whose right edge is at x = 11.4, so the two read as one shape.
    line(c, b, {11.2f, 18}, {11.2f, 5}, 2.2f, color);
    fill(c, b.pts({{11.2f, 4.5f}, {18.5f, 7.5f}, {18.5f, 11}, {11.2f, 8.2f}}), color);
}

// ---- 74 box ------------------------------------------------------------------------------------

void UiKit::chest(Canvas& c, Rect r, bool dim) {
    const Box b = box_of(r, BOX_74);
    // Each colour of the chest goes through _dim, so the parts still contrast with one another
    // when dimmed.
    const Color navy = _dim(NAVY, dim), gold = _dim(GOLD, dim);
    const float edge = 3 * b.s;
    const std::vector<Vec2> body =
        b.pts({{6, 28}, {68, 28}, {68, 60}, {66.8f, 62.8f}, {64, 64}, {10, 64}, {7.2f, 62.8f}, {6, 60}});
    fill(c, body, _dim(hex("#B8651E"), dim));
    stroke(c, body, navy, edge);
    // The lid starts and ends at different corners, (6, 28) and (68, 28), so its last point must
    // be kept.
    const std::vector<Vec2> lid =
        curve_path(b, {6, 28}, {{{{6, 12}, {16, 4}, {37, 4}}}, {{{58, 4}, {68, 12}, {68, 28}}}}, 8, false);
    fill(c, lid, _dim(hex("#D9822E"), dim));
    stroke(c, lid, navy, edge);
    // The order matters from here: the straps go over body and lid, the band over the straps, and
    // the clasp with its keyhole over the band.
    for (float x : {20.0f, 54.0f}) plain_line(c, b(x, 8), b(x, 64), 4 * b.s, gold);
    const std::vector<Vec2> band = b.pts({{4, 26}, {70, 26}, {70, 34}, {4, 34}});
    fill(c, band, gold);
    stroke(c, band, navy, edge);
    const std::vector<Vec2> clasp = rrect_points(b.rect(29, 26, 16, 18), 3 * b.s, 3);
    fill(c, clasp, gold);
    stroke(c, clasp, navy, edge);
    disc(c, b, 37, 35, 3, navy, 12);
}

// ---- Button glyphs -----------------------------------------------------------------------------

void UiKit::icon(Canvas& c, std::string_view kind, Vec2 center, float size, Color color) {
    const float s = size / 2;
    // Unlike the boxes above, the origin is the centre, so coordinates run from about -1 to 1 and
    // negative y is up.
    const Box b{center, s};  // offsets from the centre in units of s
    auto rect_pts = [&](float x, float y, float w, float h) {
        return b.pts({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
    };
    if (kind == "gear") {
        std::vector<Vec2> teeth;
        for (int i = 0; i < 32; ++i) {
            // Two points out and two in, repeated over 32 points, make 8 teeth. The half step back
            // centres the first tooth on angle 0, with corners at -5.6 and 5.6 degrees.
            const float a = 2 * PI * (static_cast<float>(i) - 0.5f) / 32, rad = i % 4 < 2 ? 1.0f : 0.74f;
            teeth.push_back(b(rad * std::cos(a), rad * std::sin(a)));
        }
        fill(c, teeth, color, {}, false);
        // The hole is painted, not cut out, so it blends in only on a button of this colour.
        disc(c, b, 0, 0, 0.3f, BUTTON_FACE, 40, false);
    } else if (kind == "heart") {
        std::vector<Vec2> heart;
        for (int i = 0; i < 48; ++i) {
            const float t = 2 * PI * static_cast<float>(i) / 48;
            // The whole-number exponent keeps the sign of a negative sine, which gives the left
            // half of the heart.
            const float x = 16 * std::pow(std::sin(t), 3.0f);
            const float y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
            // The curve has y up, so it is flipped, then shifted and scaled to fit. At t = 0 y is
            // 5, which puts the notch at -0.39; at t = PI it is -17, which puts the tip at 0.94.
            heart.push_back(b(x / 16.5f, (-y - 1.5f) / 16.5f));
        }
        fill(c, heart, color, {}, false);
    } else if (kind == "trophy") {
        fill(c, b.pts({{-0.6f, -0.85f}, {0.6f, -0.85f}, {0.5f, -0.1f}, {0.22f, 0.25f}, {-0.22f, 0.25f}, {-0.5f, -0.1f}}),
             color, {}, false);
        // The floor keeps the handles visible on small icons: at size 10, s is 5 and the width
        // would be 1, so 1.5 is used.
        const float w = std::max(1.5f, 0.2f * s);
        c.stroke_arc(b(-0.62f, -0.5f), 0.3f * s, PI / 2, 3 * PI / 2, color, w, 12);
        c.stroke_arc(b(0.62f, -0.5f), 0.3f * s, -PI / 2, PI / 2, color, w, 12);
        // The stem starts at the cup's lower edge, 0.25, and ends at 0.57, where the base begins.
        fill(c, rect_pts(-0.12f, 0.25f, 0.24f, 0.32f), color, {}, false);
        fill(c, rect_pts(-0.46f, 0.57f, 0.92f, 0.26f), color, {}, false);
    } else if (kind == "home") {
        fill(c, b.pts({{-1, -0.05f}, {0, -0.95f}, {1, -0.05f}}), color, {}, false);
        // The walls start slightly above the roof's lower edge, so no seam shows. They end at
        // 0.85, level with the foot of the door.
        fill(c, rect_pts(-0.68f, -0.1f, 1.36f, 0.95f), color, {}, false);
        fill(c, rect_pts(-0.2f, 0.3f, 0.4f, 0.55f), BUTTON_FACE, {}, false);
    } else if (kind == "lock") {
        // The shackle's ends rest on the top edge of the body, y = -0.25.
        c.stroke_arc(b(0, -0.25f), 0.48f * s, PI, 2 * PI, color, std::max(1.5f, 0.28f * s), 16);
        fill(c, rect_pts(-0.8f, -0.25f, 1.6f, 1.15f), color, {}, false);
    }
}
