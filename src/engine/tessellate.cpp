/*
 * Turns a polygon's points into triangle indices for drawing. triangulate() fans input that
 * is_convex() accepts; for the rest it takes the winding from signed_area2() and cuts corners off
 * a ring of point indices until three remain. Nothing is kept between calls, and the output vector
 * is only appended to.
 */
#include "engine/tessellate.h"

#include <cmath>

namespace engine {

// The shoelace sum, with % n closing the last edge: (0,0), (1,0), (1,1), (0,1) gives 0 + 1 + 1 + 0
// = 2 for a unit square.
float signed_area2(std::span<const Vec2> pts) {
    float s = 0;
    for (size_t i = 0, n = pts.size(); i < n; ++i) s += cross(pts[i], pts[(i + 1) % n]);
    return s;
}

bool is_convex(std::span<const Vec2> pts) {
    const size_t n = pts.size();
    if (n < 3) return false;
    int sign = 0;
    for (size_t i = 0; i < n; ++i) {
        const Vec2 a = pts[i], b = pts[(i + 1) % n], c = pts[(i + 2) % n];
        const float z = cross(b - a, c - b);
        // A straight corner or repeated point has no usable turn direction, so it neither sets nor
        // breaks the sign.
        if (std::fabs(z) < 1e-9f) continue;
        const int s = z > 0 ? 1 : -1;
        if (sign == 0) sign = s;
        else if (s != sign) return false;
    }
    return true;
}

namespace {

// Whether p lies inside or on triangle abc of the given orientation (dir = +1 or -1).
bool in_triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c, float dir) {
    // Multiplying by dir makes inside non-negative for both windings.
    return cross(b - a, p - a) * dir >= 0 && cross(c - b, p - b) * dir >= 0 &&
           cross(a - c, p - c) * dir >= 0;
}

}  // namespace

size_t triangulate(std::span<const Vec2> pts, std::vector<uint32_t>& out, uint32_t base) {
    const size_t n = pts.size();
    if (n < 3) return 0;
    if (is_convex(pts)) {
        // Five points give (0,1,2), (0,2,3), (0,3,4).
        for (size_t i = 1; i + 1 < n; ++i) {
            out.push_back(base);
            out.push_back(base + static_cast<uint32_t>(i));
            out.push_back(base + static_cast<uint32_t>(i + 1));
        }
        return n - 2;
    }
    const float dir = signed_area2(pts) >= 0 ? 1.0f : -1.0f;
    std::vector<uint32_t> ring(n);
    for (size_t i = 0; i < n; ++i) ring[i] = static_cast<uint32_t>(i);
    size_t made = 0;
    size_t i = 0, misses = 0;
    while (ring.size() > 3) {
        const size_t m = ring.size();
        const uint32_t ia = ring[(i + m - 1) % m], ib = ring[i % m], ic = ring[(i + 1) % m];
        const Vec2 a = pts[ia], b = pts[ib], c = pts[ic];
        // Strictly positive, so a straight corner is never cut as an ear.
        bool ear = cross(b - a, c - b) * dir > 0;  // a convex corner
        for (size_t k = 0; ear && k < m; ++k) {
            const uint32_t j = ring[k];
            if (j == ia || j == ib || j == ic) continue;
            // Points that coincide with a corner do not block it (polygons that touch themselves).
            const Vec2 p = pts[j];
            if (p == a || p == b || p == c) continue;
            if (in_triangle(p, a, b, c, dir)) ear = false;
        }
        if (ear) {
            out.insert(out.end(), {base + ia, base + ib, base + ic});
            ++made;
            // Only the tip b goes; i then names c, or wraps to 0 if b was last.
            ring.erase(ring.begin() + static_cast<ptrdiff_t>(i % m));
            misses = 0;
            if (i >= ring.size()) i = 0;
        } else {
            i = (i + 1) % m;
            // A full round without an ear: the polygon crosses itself. Fan the rest.
            if (++misses > m) {
                for (size_t k = 1; k + 1 < ring.size(); ++k) {
                    out.insert(out.end(), {base + ring[0], base + ring[k], base + ring[k + 1]});
                    ++made;
                }
                return made;
            }
        }
    }
    out.insert(out.end(), {base + ring[0], base + ring[1], base + ring[2]});
    // Each ear removes one point, so n points give n - 3 ears plus this triangle.
    return made + 1;
}

}  // namespace engine
