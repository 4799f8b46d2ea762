#pragma once
// engine/tessellate: polygon triangulation for the canvas, pure functions over points.
//
// triangulate() splits a simple polygon, convex or concave, in either winding, into triangles by
// ear clipping (a fan for convex input, which is the common case and linear time). Points are
// not changed; the result indexes them, three per triangle. A self-intersecting polygon gives
// the triangles ear clipping could still find and then a fan of what is left, so something
// reasonable always draws. Nothing here allocates beyond the result, or fails.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/geometry2d.h"

namespace engine {

// Twice the signed area: positive when the points run clockwise on a y-down screen.
float signed_area2(std::span<const Vec2> pts);
bool is_convex(std::span<const Vec2> pts);
// Appends triangle indices (offset by base) for the polygon; returns the triangles added.
size_t triangulate(std::span<const Vec2> pts, std::vector<uint32_t>& out, uint32_t base = 0);

}  // namespace engine
