#include "game/board_view_sprites.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/image.h"

using namespace engine;

namespace {

constexpr float PI = std::numbers::pi_v<float>;

// Light, mid and dark shade of each colour, and its symbol (one per colour, so colour-blind
// players can still tell them apart).
const char* const SHADES[7][3] = {
    {"#FF8FA3", "#FF2D55", "#A80A2C"}, {"#FFC66B", "#FF8A00", "#B84A00"},
    {"#FFF27A", "#FFD000", "#B88600"}, {"#8EF2A8", "#1FCC55", "#0B7A2E"},
    {"#8ACBFF", "#1E8CFF", "#0747A8"}, {"#D9A3FF", "#A945FF", "#5E14B0"},
    {"#7FF0E8", "#16C7BA", "#0A7D75"},
};
enum class Symbol { heart, triangle, star, diamond, ring, square, plus };
constexpr Symbol SYMBOLS[7] = {Symbol::heart, Symbol::triangle, Symbol::star, Symbol::diamond,
                               Symbol::ring, Symbol::square, Symbol::plus};
const Color NAVY = hex("#0B1D4D");

Color mix(Color a, Color b, float k) {
    return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, a.a + (b.a - a.a) * k};
}

// Straight-alpha source-over of src onto dst.
Color over(Color dst, Color src) {
    const float a = src.a + dst.a * (1 - src.a);
    if (a <= 0) return TRANSPARENT;
    auto ch = [&](float s, float d) { return (s * src.a + d * dst.a * (1 - src.a)) / a; };
    return {ch(src.r, dst.r), ch(src.g, dst.g), ch(src.b, dst.b), a};
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

bool inside(const std::vector<Vec2>& poly, Vec2 p) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Vec2 a = poly[i], b = poly[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

// The symbol's outline in a unit frame (radius about 1, y down); empty for the ring.
std::vector<Vec2> symbol_shape(Symbol s) {
    std::vector<Vec2> pts;
    switch (s) {
    case Symbol::heart:
        for (int i = 0; i < 48; ++i) {
            const float t = 2 * PI * i / 48;
            const float x = 16 * std::pow(std::sin(t), 3.0f);
            const float y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
            pts.push_back({x / 16.5f, -y / 16.5f - 0.08f});
        }
        break;
    case Symbol::triangle: pts = {{0, -0.95f}, {0.9f, 0.65f}, {-0.9f, 0.65f}}; break;
    case Symbol::star:
        for (int i = 0; i < 10; ++i) {
            const float a = -PI / 2 + i * PI / 5, r = i % 2 ? 0.45f : 1.05f;
            pts.push_back({r * std::cos(a), r * std::sin(a) + 0.06f});
        }
        break;
    case Symbol::diamond: pts = {{0, -1}, {0.72f, 0}, {0, 1}, {-0.72f, 0}}; break;
    case Symbol::square: pts = {{-0.72f, -0.72f}, {0.72f, -0.72f}, {0.72f, 0.72f}, {-0.72f, 0.72f}}; break;
    case Symbol::plus: {
        const float a = 0.3f, b = 0.9f;
        pts = {{-a, -b}, {a, -b}, {a, -a}, {b, -a}, {b, a}, {a, a}, {a, b}, {-a, b}, {-a, a}, {-b, a}, {-b, -a}, {-a, -a}};
        break;
    }
    case Symbol::ring: break;
    }
    return pts;
}

// Coverage of the symbol at p (unit frame), supersampled 4 x 4 over one pixel of size px.
float symbol_cover(Symbol s, const std::vector<Vec2>& shape, Vec2 p, float px) {
    int hits = 0;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            const Vec2 q{p.x + (i - 1.5f) * px / 4, p.y + (j - 1.5f) * px / 4};
            if (s == Symbol::ring) {
                const float d = length(q);
                hits += d < 0.95f && d > 0.55f;
            } else {
                hits += inside(shape, q);
            }
        }
    }
    return hits / 16.0f;
}

// The glossy ball: a radial shade lit from the upper left, a rim light along the lower right,
// a soft navy outline, a highlight ellipse and (colours) the white symbol.
Image paint_ball(Color light, Color midc, Color darkc, int symbol) {
    const int n = BubbleSprites::SIZE;
    const float c = n / 2.0f, r = n / 2.0f - 3;
    Image img(n, n);
    const Vec2 hl{c - r * 0.32f, c - r * 0.36f};
    const Symbol sym = symbol >= 0 ? SYMBOLS[symbol] : Symbol::ring;
    const std::vector<Vec2> shape = symbol_shape(sym);
    const float sym_r = r * 0.36f;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const Vec2 p{x + 0.5f, y + 0.5f};
            const float d = length(p - Vec2{c, c});
            const float cover = clamp01(r - d + 0.5f);
            // The navy outline straddles the edge, so it shows outside the ball as well.
            const float band = clamp01(1.6f - std::fabs(d - r) + 0.5f);
            Color px = TRANSPARENT;
            if (cover > 0) {
                const float t = clamp01(length(p - hl) / (r * 1.55f));
                Color base = t < 0.45f ? mix(light, midc, t / 0.45f) : mix(midc, darkc, (t - 0.45f) / 0.55f);
                // Rim light: a thin bright crescent on the lower right, where bounced light lands.
                const Vec2 rim_dir = (p - Vec2{c, c}) * (1 / std::max(d, 1.0f));
                const float rim = clamp01((d - r * 0.8f) / (r * 0.2f)) * clamp01(dot(rim_dir, {0.6f, 0.8f}));
                base = mix(base, light, rim * 0.55f);
                base.a = cover;
                px = base;
                if (symbol >= 0) {
                    const Vec2 q = (p - Vec2{c, c + r * 0.04f}) * (1 / sym_r);
                    const float sc = symbol_cover(sym, shape, q, 1 / sym_r);
                    if (sc > 0) px = over(px, Color{1, 1, 1, 0.88f * sc * cover});
                }
                // Highlight ellipse, turned to follow the ball's curve.
                const Vec2 e = p - Vec2{c - r * 0.34f, c - r * 0.5f};
                const float cs = std::cos(-0.5f), sn = std::sin(-0.5f);
                const Vec2 er{e.x * cs - e.y * sn, e.x * sn + e.y * cs};
                const float k = std::sqrt(std::pow(er.x / (r * 0.36f), 2.0f) + std::pow(er.y / (r * 0.17f), 2.0f));
                const float hlc = clamp01((1 - k) * r * 0.17f * 0.5f + 0.5f);
                if (hlc > 0) px = over(px, Color{1, 1, 1, 0.75f * hlc * cover});
            }
            if (band > 0) px = over(px, NAVY.faded(0.55f * band));
            img.set(x, y, px);
        }
    }
    return img;
}

Image paint_stone() {
    Image img = paint_ball(hex("#C9C3BA"), hex("#8E877D"), hex("#4E483F"), -1);
    // Cracks and speckles give it a rocky skin without reading as a colour.
    const int n = BubbleSprites::SIZE;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            Color px = img.get(x, y);
            if (px.a <= 0.5f) continue;
            const float h = std::sin(x * 0.9f + y * 0.37f) * std::cos(y * 0.71f - x * 0.23f);
            if (h > 0.82f) px = mix(px, hex("#3E3830"), 0.5f);
            const float crack = std::fabs((y - 0.55f * x) - 20) + std::fabs(x - 48) * 0.02f;
            if (crack < 1.2f && x > 30 && x < 66) px = mix(px, hex("#2F2A24"), 0.7f);
            img.set(x, y, px);
        }
    }
    return img;
}

Image paint_ice() {
    const int n = BubbleSprites::SIZE;
    const float c = n / 2.0f, r = n / 2.0f - 1;
    Image img(n, n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const Vec2 p{x + 0.5f, y + 0.5f};
            const float d = length(p - Vec2{c, c});
            const float cover = clamp01(r - d + 0.5f);
            if (cover <= 0) continue;
            // Frosted shell: clearer in the middle, whiter toward the edge, with facet streaks.
            float a = 0.22f + 0.45f * clamp01((d - r * 0.55f) / (r * 0.45f));
            const float streak = std::fabs(std::sin((x - y) * 0.11f));
            if (streak > 0.96f && d < r * 0.85f) a += 0.35f;
            Color px{0.86f, 0.95f, 1, a * cover};
            const float edge = clamp01(1.4f - std::fabs(d - (r - 1.5f)) + 0.5f);
            px = over(px, Color{1, 1, 1, 0.9f * edge});
            img.set(x, y, px);
        }
    }
    return img;
}

Image paint_shadow() {
    const int n = 64;
    Image img(n, n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const float d = length(Vec2{x + 0.5f - n / 2.0f, y + 0.5f - n / 2.0f}) / (n / 2.0f);
            const float a = clamp01(1 - d);
            img.set(x, y, Color{0.043f, 0.114f, 0.302f, 0.45f * a * a});
        }
    }
    return img;
}

Color night_shade(Color c) {
    // Night bubbles lean toward violet and glow a touch less, so they sit in the darker scene.
    return mix(c, hex("#3A2A8C"), 0.18f);
}

}  // namespace

Color BubbleSprites::light(int colour) { return hex(SHADES[std::clamp(colour, 0, 6)][0]); }
Color BubbleSprites::mid(int colour) { return hex(SHADES[std::clamp(colour, 0, 6)][1]); }
Color BubbleSprites::dark(int colour) { return hex(SHADES[std::clamp(colour, 0, 6)][2]); }

void BubbleSprites::warm(Canvas& canvas) {
    if (_ready) return;
    for (int i = 0; i < 7; ++i) {
        _colour[i] = canvas.make_picture(paint_ball(light(i), mid(i), dark(i), i));
        _colour[7 + i] = canvas.make_picture(
            paint_ball(night_shade(light(i)), night_shade(mid(i)), night_shade(dark(i)), i));
    }
    _stone = canvas.make_picture(paint_stone());
    _ice = canvas.make_picture(paint_ice());
    _shadow = canvas.make_picture(paint_shadow());
    _ready = true;
}

void BubbleSprites::draw(Canvas& canvas, Vec2 pos, float r, int colour, bool night, float alpha,
                         std::string_view kind) {
    warm(canvas);
    const Picture& pic = kind == "stone" ? _stone : _colour[std::clamp(colour, 0, 6) + (night ? 7 : 0)];
    canvas.draw_picture(pic, {pos.x - r, pos.y - r, 2 * r, 2 * r}, WHITE.faded(alpha));
    if (kind == "ice") {
        const float s = r + ICE_MARGIN;
        canvas.draw_picture(_ice, {pos.x - s, pos.y - s, 2 * s, 2 * s}, WHITE.faded(alpha));
    }
}

void BubbleSprites::shadow(Canvas& canvas, Vec2 pos, float r, bool night) {
    warm(canvas);
    // The shadow sits a little below and is wider than the ball: light comes from above.
    const float w = r * 2.3f, h = r * 2.0f;
    canvas.draw_picture(_shadow, {pos.x - w / 2, pos.y - h / 2 + r * 0.28f, w, h},
                        WHITE.faded(night ? 0.8f : 0.6f));
}

void BubbleSprites::release() {
    for (Picture& p : _colour) p = {};
    _stone = _ice = _shadow = {};
    _ready = false;
}
