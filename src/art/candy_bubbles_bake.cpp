// art/candy_bubbles bakes: the sprite images, computed texel by texel.
//
// Every bake samples texel (i, j) at its centre p = (i + 0.5, j + 0.5) and composites layers
// source-over in straight (not premultiplied) RGBA floats, starting from transparent. Discs get a
// one-pixel antialiased edge from cover = clamp(r - d + 0.5, 0, 1); the navy outline is a band
// that straddles the edge, so it reaches half its width beyond the body.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "art/candy_bubbles.h"
#include "art/kit.h"

using engine::Color;
using engine::hex;
using engine::Image;
using engine::Vec2;

namespace {

constexpr float PI = std::numbers::pi_v<float>;
// 48, so with texel centres at half units the ball sits evenly between texels 47 and 48.
constexpr float C = CandyBubbles::SIZE / 2.0f;  // sprite centre
// 46.5 pixels. The colour and stone outlines are about 2.56 wide, so their outer half of 1.28 fits
// in the 1.5 left over.
constexpr float R = C - 1.5f;                    // body radius, leaving room for the outline
const Color NAVY_RGB{0.043f, 0.114f, 0.302f, 1};

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Colour at t of a gradient with colours at offsets; a zero-length span takes the earlier colour.
Color stops(float t, std::span<const Color> colours, std::span<const float> offsets) {
    // Needs offsets in ascending order and at least as many colours as offsets. Values before the
    // first offset take the first colour, values past the last take the last one.
    if (t <= offsets[0]) return colours[0];
    for (size_t i = 1; i < offsets.size(); ++i) {
        if (t <= offsets[i]) {
            const float span = offsets[i] - offsets[i - 1];
            // With offsets 0, 0.2, 0.72, 1 and t = 0.1, k is 0.5: halfway from the first colour to
            // the second. The test for a zero span avoids a division by zero.
            const float k = span > 0 ? (t - offsets[i - 1]) / span : 0;
            const Color& a = colours[i - 1];
            const Color& b = colours[i];
            return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, a.a + (b.a - a.a) * k};
        }
    }
    return colours[offsets.size() - 1];
}

// Position of p in the radial gradient from circle (c0, r0) at 0 to (c1, r1) at 1, as the HTML
// canvas's two-circle gradient: the larger root, so the focus can sit off-centre for the gloss.
float two_circle(Vec2 p, Vec2 c0, float r0, Vec2 c1, float r1) {
    // Looks for the t whose circle, with centre c0 + t * cd and radius r0 + t * dr, passes through
    // p. Squaring that distance equation gives a * t * t + b * t + cc = 0.
    const Vec2 q = p - c0, cd = c1 - c0;
    const float dr = r1 - r0;
    // Negative when the centres are closer together than the radii differ, that is when the first
    // circle lies inside the second. All the bakes below keep to this.
    const float a = engine::dot(cd, cd) - dr * dr;
    const float b = -2 * (engine::dot(q, cd) + r0 * dr);
    const float cc = engine::dot(q, q) - r0 * r0;
    // With a near zero the equation is linear and the quadratic formula would divide by almost
    // nothing.
    if (std::fabs(a) < 1e-9f) return clamp01(std::fabs(b) < 1e-9f ? 0 : -cc / b);
    // Because a is negative, the minus sign before the root picks the larger solution. The max()
    // stops rounding from handing sqrt a negative number, and the clamp paints everything inside
    // the first circle with the start colour.
    return clamp01((-b - std::sqrt(std::max(b * b - 4 * a * cc, 0.0f))) / (2 * a));
}

// src composited over dst (straight alpha).
Color over(const Color& dst, const Color& src) {
    // Straight alpha needs the division by the combined alpha below, hence the early return when
    // both layers are clear. Half-opaque white over half-opaque black gives alpha 0.75 and grey
    // 0.5 / 0.75 = 0.67.
    const float a = src.a + dst.a * (1 - src.a);
    if (a <= 0) return engine::TRANSPARENT;
    const float kd = dst.a * (1 - src.a);
    return {(src.r * src.a + dst.r * kd) / a, (src.g * src.a + dst.g * kd) / a, (src.b * src.a + dst.b * kd) / a, a};
}

// Turns p back by rot into the ellipse's own axes, where k is 1 on the rim. (1 - k) * ry is a true
// pixel distance only along the short axis; along the long one the soft edge is rx / ry times
// wider, 2 pixels for the highlights here.
float ellipse_cover(Vec2 p, Vec2 c, float rx, float ry, float rot) {
    const Vec2 d = p - c;
    const float cs = std::cos(-rot), sn = std::sin(-rot);
    const float x = d.x * cs - d.y * sn, y = d.x * sn + d.y * cs;
    const float k = std::sqrt((x / rx) * (x / rx) + (y / ry) * (y / ry));
    return clamp01((1 - k) * ry + 0.5f);
}

// Coverage of a circular line centred on radius. At width 2.56 it is full within 0.78 of the
// radius and gone 1.78 away from it.
float band(float d, float radius, float width) { return clamp01(width / 2 - std::fabs(d - radius) + 0.5f); }

// Clamping t to the segment gives it round ends. The floor under the squared length covers a == b,
// where t becomes 0 and the result is the distance to a.
float segment_distance(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 ab = b - a;
    const float t = std::clamp(engine::dot(p - a, ab) / std::max(engine::dot(ab, ab), 0.0001f), 0.0f, 1.0f);
    return engine::length(p - (a + ab * t));
}

// Even-odd rule: counts the edges crossed by a ray going right from p. j starts at the last point,
// so the outline closes by itself, and an empty polygon never enters the loop.
bool inside(std::span<const Vec2> poly, Vec2 p) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Vec2 a = poly[i], b = poly[j];
        // The first test passes only when the edge's ends lie on different sides of p.y, so
        // horizontal edges are skipped and b.y - a.y can't be zero in the division.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

Color with_alpha(Color c, float a) { return {c.r, c.g, c.b, a}; }

// The white symbol of a colour around (x, y) with size s; empty for the ring, drawn as a band.
std::vector<Vec2> symbol_polygon(std::string_view glyph, float x, float y, float s) {
    std::vector<Vec2> pts;
    if (glyph == "heart") {
        // The left half runs from the bottom tip up to the notch, and the second call brings the
        // right half back down to the tip. y grows downwards, so minus is up.
        UiKit::_cubic(pts, {x, y + 0.9f * s}, {x - 1.4f * s, y - 0.1f * s}, {x - 0.6f * s, y - 1.1f * s},
                      {x, y - 0.35f * s}, 14);
        UiKit::_cubic(pts, {x, y - 0.35f * s}, {x + 0.6f * s, y - 1.1f * s}, {x + 1.4f * s, y - 0.1f * s},
                      {x, y + 0.9f * s}, 14);
    } else if (glyph == "triangle") {
        pts = {{x, y - s}, {x + 0.95f * s, y + 0.7f * s}, {x - 0.95f * s, y + 0.7f * s}};
    } else if (glyph == "star") {
        // Ten points 36 degrees apart, starting straight up, with even ones at the tips and odd
        // ones in the notches at 0.45 of the size.
        for (int i = 0; i < 10; ++i) {
            const float a = -PI / 2 + static_cast<float>(i) * PI / 5, rad = i % 2 == 0 ? s : 0.45f * s;
            pts.push_back({x + rad * std::cos(a), y + rad * std::sin(a)});
        }
    } else if (glyph == "diamond") {
        pts = {{x, y - s}, {x + 0.75f * s, y}, {x, y + s}, {x - 0.75f * s, y}};
    } else if (glyph == "square") {
        const float h = 0.7f * s;
        pts = {{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}};
    } else if (glyph == "plus") {
        constexpr float K = 0.22f;
        // The corners in order around the outline, in units of s: each bar is 2 long and 0.44
        // wide. The order matters, as inside() joins neighbours with edges.
        const Vec2 unit[12] = {{-K, -1}, {K, -1}, {K, -K}, {1, -K}, {1, K}, {K, K},
                               {K, 1},   {-K, 1}, {-K, K}, {-1, K}, {-1, -K}, {-K, -K}};
        for (const Vec2& u : unit) pts.push_back({x + u.x * s, y + u.y * s});
    }
    return pts;
}

// Runs shade(p) for every texel centre of a size x size image and stores the straight colour.
template <class Shade>
Image bake(int size, Shade&& shade) {
    Image img(size, size);
    uint8_t* px = img.data();
    // Clamps before scaling so an out-of-range channel can't wrap round in the byte; 0.5 becomes
    // 128.
    auto byte = [](float v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255)); };
    for (int j = 0; j < size; ++j) {
        // px runs on from row to row, which relies on four bytes per texel and no padding between
        // rows.
        for (int i = 0; i < size; ++i, px += 4) {
            const Color c = shade(Vec2{i + 0.5f, j + 0.5f});
            px[0] = byte(c.r), px[1] = byte(c.g), px[2] = byte(c.b), px[3] = byte(c.a);
        }
    }
    return img;
}

}  // namespace

Image CandyBubbles::bake_color(int color, bool night) {
    const int n = std::clamp(color, 0, 6);
    const Shades& sh = COLORS[n];
    // Mid appears twice, so between offsets 0.2 and 0.72 the ball keeps its plain colour, with the
    // blends confined to the gloss and the rim.
    const Color body[4] = {sh.light, sh.mid, sh.mid, sh.dark};
    const float offsets[4] = {0, 0.2f, 0.72f, 1};
    const Vec2 c{C, C};
    // The sign chooses the lit side; the gradient's focus and the highlight both derive from it,
    // so they move together between day and night.
    const float lx = night ? 0.38f : -0.38f;
    const Color rim = hex(night ? "#C6DAFF" : "#FFF1C8");
    // By day this is about (33.9, 27.1), up and to the left of the centre at (48, 48).
    const Vec2 focus{C + lx * 0.8f * R, C - 0.45f * R};
    const float outline_w = std::max(1.0f, 0.055f * R);
    const Color outline = hex("#0B1D4D77");
    const Vec2 hl{C + lx * 0.6f * R, C - 0.5f * R};
    const float hl_rot = night ? 0.5f : -0.5f;
    // The symbol sits 3.7 pixels below the centre, further from the highlight.
    const Vec2 g{C, C + 0.08f * R};
    const float gs = 0.3f * R, ring_w = std::max(0.8f, 0.12f * R);
    const std::string_view glyph = GLYPHS[n];
    const std::vector<Vec2> poly = symbol_polygon(glyph, g.x, g.y, gs);
    return bake(SIZE, [&](Vec2 p) {
        const float d = engine::length(p - c);
        // 1 up to d = 46, 0.5 at 46.5 and 0 from 47 on.
        const float cover = clamp01(R - d + 0.5f);
        Color out = engine::TRANSPARENT;
        if (cover > 0) {
            out = with_alpha(stops(two_circle(p, focus, 0.05f * R, c, 1.02f * R), body, offsets), cover);
            // Rim light: a warm (day) or cool (night) sheen on the outer fifth of the ball.
            const float f = clamp01((d - 0.78f * R) / (0.22f * R));
            // Rises evenly from nothing at 0.78 R to 48/255 at the edge. Multiplying by cover
            // keeps the sheen from thickening the antialiased edge.
            if (f > 0) out = over(out, with_alpha(rim, f * (48 / 255.0f) * cover));
        }
        // Outside the cover test on purpose: the outline also colours texels beyond the body,
        // where cover is 0.
        if (const float b = band(d, R, outline_w); b > 0) out = over(out, with_alpha(outline, outline.a * b));
        if (cover > 0) {
            if (const float h = ellipse_cover(p, hl, 0.26f * R, 0.13f * R, hl_rot); h > 0) {
                out = over(out, with_alpha(engine::WHITE, (221 / 255.0f) * h * cover));
            }
            // A cheap box test that spares most texels the sampling below. It must stay larger
            // than every symbol; they reach about gs from the centre.
            if (std::fabs(p.x - g.x) < 1.5f * gs && std::fabs(p.y - g.y) < 1.5f * gs) {
                if (glyph == "ring") {
                    // A circle line of radius 0.75 * gs, about 10.5 pixels, taken straight from
                    // the distance because the ring has no polygon.
                    const float gb = clamp01(ring_w / 2 - std::fabs(engine::length(p - g) - 0.75f * gs) + 0.5f);
                    if (gb > 0) out = over(out, with_alpha(engine::WHITE, 0.5f * gb));
                } else if (!poly.empty()) {
                    // 3 x 3 samples per texel: the symbol's corners stay crisp but not jagged.
                    int hits = 0;
                    // The samples lie at -1/3, 0 and +1/3 of a texel from its centre, on both
                    // axes.
                    for (int sy = 0; sy < 3; ++sy) {
                        for (int sx = 0; sx < 3; ++sx) {
                            hits += inside(poly, {p.x - 0.5f + (sx + 0.5f) / 3, p.y - 0.5f + (sy + 0.5f) / 3});
                        }
                    }
                    // All nine hits give the full 112/255, about 0.44; five give 0.24.
                    if (hits > 0) out = over(out, with_alpha(engine::WHITE, (112 / 255.0f) * hits / 9));
                }
            }
        }
        return out;
    });
}

Image CandyBubbles::bake_stone() {
    const Color body[4] = {hex("#F4E6CC"), hex("#C9AE86"), hex("#C9AE86"), hex("#7A6344")};
    const float offsets[4] = {0, 0.2f, 0.72f, 1};
    const Vec2 c{C, C};
    // The outer circle's centre is shifted down and right, so the upper left edge lies beyond its
    // 1.08 R radius and clamps to the darkest shade.
    const Vec2 focus = c + Vec2{-0.35f, -0.42f} * R, outer = c + Vec2{0.08f, 0.2f} * R;
    const Color spot = hex("#7A634488"), crack = hex("#5A4630");
    // Offsets and radii are fractions of R, measured from the ball's centre. The first spot has a
    // radius of 0.16 * 46.5, about 7.4 pixels.
    const struct {
        float x, y, r;
    } spots[4] = {{-0.35f, -0.1f, 0.16f}, {0.25f, 0.3f, 0.12f}, {0.3f, -0.35f, 0.1f}, {-0.1f, 0.45f, 0.08f}};
    const Vec2 k0 = c + Vec2{-0.2f, -0.8f} * R, k1 = c + Vec2{0, -0.3f} * R, k2 = c + Vec2{-0.15f, 0.1f} * R;
    const float crack_w = std::max(1.0f, 0.07f * R), outline_w = std::max(1.0f, 0.055f * R);
    const Vec2 hl = c + Vec2{-0.23f, -0.5f} * R;
    return bake(SIZE, [&](Vec2 p) {
        const float d = engine::length(p - c);
        const float cover = clamp01(R - d + 0.5f);
        Color out = engine::TRANSPARENT;
        if (cover > 0) {
            out = with_alpha(stops(two_circle(p, focus, 0.04f * R, outer, 1.08f * R), body, offsets), cover);
            for (const auto& s : spots) {
                const float k = clamp01(s.r * R - engine::length(p - (c + Vec2{s.x, s.y} * R)) + 0.5f);
                if (k > 0) out = over(out, with_alpha(spot, spot.a * k * cover));
            }
            // Takes the nearer of the two segments and blends once, so the crack is not darker
            // where they meet at k1.
            const float cd = std::min(segment_distance(p, k0, k1), segment_distance(p, k1, k2));
            if (const float ck = clamp01(crack_w / 2 - cd + 0.5f); ck > 0) out = over(out, with_alpha(crack, ck * cover));
        }
        // Same navy, width and strength as the outline of the colour balls, so stones match them
        // on the board.
        if (const float b = band(d, R, outline_w); b > 0) out = over(out, with_alpha(NAVY_RGB, (119 / 255.0f) * b));
        if (cover > 0) {
            if (const float h = ellipse_cover(p, hl, 0.26f * R, 0.13f * R, -0.5f); h > 0) {
                out = over(out, with_alpha(engine::WHITE, (221 / 255.0f) * h * cover));
            }
        }
        return out;
    });
}

// Bakes only body and outline. CandyBubbles::special() draws highlight and decorations over it on
// each frame, so anything lit from one side would turn with the rainbow if it were added here.
Image CandyBubbles::bake_special(std::string_view kind) {
    const Vec2 c{C, C};
    const float outline_w = std::max(1.0f, 0.09f * R);
    const bool rainbow = kind == "rainbow";
    const Shades& sh = special_shades(kind);
    const Color body[3] = {sh.light, sh.mid, sh.dark};
    const float body_offsets[3] = {0, 0.55f, 1};
    // Seven stops make six equal spans. RAINBOW ends on its first colour, so the sweep has no seam
    // where the angle wraps.
    const float sweep_offsets[7] = {0, 1 / 6.0f, 2 / 6.0f, 3 / 6.0f, 4 / 6.0f, 5 / 6.0f, 1};
    const Vec2 focus = c + Vec2{-0.35f, -0.4f} * R;
    return bake(SIZE, [&](Vec2 p) {
        const Vec2 d2 = p - c;
        const float d = engine::length(d2);
        const float cover = clamp01(R - d + 0.5f);
        Color out = engine::TRANSPARENT;
        if (cover > 0) {
            if (rainbow) {
                float a = std::atan2(d2.y, d2.x);
                // atan2 gives -PI to PI; the shift makes it 0 to 2 PI, starting at the right and
                // going clockwise on screen. Straight down is 0.25, halfway between the second and
                // third colours.
                if (a < 0) a += 2 * PI;
                out = with_alpha(stops(a / (2 * PI), RAINBOW, sweep_offsets), cover);
            } else {
                out = with_alpha(stops(two_circle(p, focus, 0.05f * R, c, 1.05f * R), body, body_offsets), cover);
            }
        }
        if (const float b = band(d, R, outline_w); b > 0) out = over(out, with_alpha(NAVY_RGB, (85 / 255.0f) * b));
        return out;
    });
}

Image CandyBubbles::bake_ice() {
    // Designed in playfield units for a bubble of ICE_R, then scaled to pixels.
    constexpr float K = ICE_PX / ((ICE_R + ICE_MARGIN) * 2);
    // The rim is 3 units thick around 19.5, so it ends at 21, exactly ICE_R + ICE_MARGIN and the
    // image's edge. Dashes of 9.5 units alternate with gaps of 5.32.
    constexpr float RIM_R = 19.5f, DASH = 9.5f, PERIOD = 9.5f + 0.28f * 19;
    const Color ring_colour{0.659f, 0.925f, 1.0f, 1};
    return bake(ICE_PX, [&](Vec2 p) {
        // Back from pixels to playfield units, at about 2.29 pixels per unit. Distances below are
        // multiplied by K again so that the soft edge stays one pixel wide.
        const float x = (p.x - ICE_PX / 2.0f) / K, y = (p.y - ICE_PX / 2.0f) / K;
        const float d = std::sqrt(x * x + y * y);
        Color out = engine::TRANSPARENT;
        const float rim = clamp01((1.5f - std::fabs(d - RIM_R)) * K + 0.5f);
        if (rim > 0) {
            float a = std::atan2(y, x);
            if (a < 0) a += 2 * PI;
            // Angle times radius is the length along the rim, and its remainder within one period
            // tells dash from gap.
            if (std::fmod(a * RIM_R, PERIOD) < DASH) out = with_alpha(engine::WHITE, 0.85f * rim);
        }
        const float ring = clamp01((0.8f - std::fabs(d - 17)) * K + 0.5f);
        if (ring > 0) out = with_alpha(ring_colour, ring);
        return out;
    });
}

Image CandyBubbles::bake_shadow() {
    const Color ink = hex("#0B0620");
    constexpr float H = SHADOW_PX / 2.0f;
    return bake(SHADOW_PX, [&](Vec2 p) {
        // Scaled so that 1 is the middle of an edge; the corners lie beyond it and clamp to clear.
        // Halfway out the alpha is 85/255. The image is round, and shadow() flattens it by drawing
        // it 2.1 r wide and 1.6 r high.
        const float d = engine::length(p - Vec2{H, H}) / H;
        return with_alpha(ink, clamp01(1 - d) * (170 / 255.0f));
    });
}

// The guide's pearl: a white disc of radius 15.5 with a one-texel edge; the ring keeps only its
// outer 30 %, so a navy ring tinted over a coloured disc outlines it.
Image CandyBubbles::bake_pearl(bool ring) {
    constexpr float H = PEARL_PX / 2.0f, RAD = H - 0.5f;
    return bake(PEARL_PX, [&](Vec2 p) {
        const float d = engine::length(p - Vec2{H, H});
        float a = clamp01(RAD - d + 0.5f);
        // The inner edge is at 0.7 * 15.5 = 10.85. Taking the smaller of the two coverages keeps
        // what lies inside the disc and outside that edge, with both borders soft.
        if (ring) a = std::min(a, clamp01(d - (RAD - 0.3f * RAD) + 0.5f));
        return with_alpha(engine::WHITE, a);
    });
}
