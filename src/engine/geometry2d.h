#pragma once
// engine/geometry2d: the small value types every drawing call takes.
//
// Points, rectangles and colours in logical units; colours are straight (not premultiplied)
// RGBA floats in 0..1. Affine is a 2x3 matrix applied as x' = a x + c y + e, y' = b x + d y + f,
// the order the canvas's transform stack composes in. Plain data; nothing here allocates or fails.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

struct Vec2 {
    float x = 0, y = 0;
    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend bool operator==(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }
};

inline float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
inline float length(Vec2 a) { return std::sqrt(dot(a, a)); }

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    float right() const { return x + w; }
    float bottom() const { return y + h; }
    bool empty() const { return !(w > 0 && h > 0); }
    bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
    friend bool operator==(const Rect& a, const Rect& b) {
        return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
    }
};

// The overlap of two rectangles (empty when they do not meet).
Rect intersect(const Rect& a, const Rect& b);

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    friend bool operator==(const Color& p, const Color& q) {
        return p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a;
    }
    // The same colour with its alpha multiplied by k.
    Color faded(float k) const { return {r, g, b, a * k}; }
};

constexpr Color WHITE{1, 1, 1, 1};
constexpr Color BLACK{0, 0, 0, 1};
constexpr Color TRANSPARENT{0, 0, 0, 0};

// #RRGGBB or #RRGGBBAA (the # is optional); none for anything else.
std::optional<Color> parse_hex_color(std::string_view text);
// Like parse_hex_color, with opaque black for text that does not parse (for literals in code).
Color hex(std::string_view text);
// Colour as 8-bit channels packed R, G, B, A from the low byte up, premultiplied by alpha.
uint32_t pack_premultiplied(const Color& c);

struct Affine {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    // This transform after `inner`: (this * inner)(p) = this(inner(p)).
    Affine operator*(const Affine& inner) const {
        return {a * inner.a + c * inner.b, b * inner.a + d * inner.b,
                a * inner.c + c * inner.d, b * inner.c + d * inner.d,
                a * inner.e + c * inner.f + e, b * inner.e + d * inner.f + f};
    }
    static Affine translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static Affine scaling(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Affine rotation(float radians) {
        const float cs = std::cos(radians), sn = std::sin(radians);
        return {cs, sn, -sn, cs, 0, 0};
    }
    // Maps axis-aligned rectangles to axis-aligned rectangles (no rotation or shear).
    bool axis_aligned() const { return b == 0 && c == 0; }
    // The mean length a unit vector takes on, for line widths under a transform.
    float mean_scale() const { return std::sqrt(std::fabs(a * d - b * c)); }
};

}  // namespace engine
