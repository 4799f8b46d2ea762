// The canvas's CPU half: state stack, tessellation into device pixels, and batching. The GPU
// half is a RenderDevice (canvas_gl.cpp, or the null device below for tests).
#include "engine/canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/canvas_device.h"
#include "engine/engine.h"
#include "engine/tessellate.h"
#include "engine/text.h"

namespace engine {

// ---- Picture -----------------------------------------------------------------------------------

Picture::Texture::~Texture() {
    // The flag is tested before the device pointer is followed, so a picture that outlives its
    // device skips the call. Id 0 is what a failed creation returns, so there is nothing to free
    // for it.
    if (device && id && device_alive && *device_alive) device->destroy_texture(id);
}
// An empty picture reports zero for its sizes and its id. Code that divides by the size, such as
// picture_quad and draw_glyphs, relies on its callers having turned empty pictures away.
int Picture::width() const { return _t ? _t->width : 0; }
int Picture::height() const { return _t ? _t->height : 0; }
uint32_t Picture::id() const { return _t ? _t->id : 0; }

namespace {

// Fills the record field by field: a temporary Texture would free the device texture when it died.
std::shared_ptr<Picture::Texture> make_texture(RenderDevice& device, uint32_t id, int w, int h, TextureFormat format) {
    auto t = std::make_shared<Picture::Texture>();
    t->device = &device;
    t->device_alive = device.alive_flag();
    t->id = id;
    t->width = w;
    t->height = h;
    t->format = format;
    return t;
}

}  // namespace

// Weighs commands by kind: a pushed clip shape costs one call, a backdrop three, and a pop or a
// target switch nothing. Two draws, one push with its pop and one backdrop give 2 + 1 + 0 + 3 = 6.
uint32_t count_draw_calls(const FrameData& frame) {
    uint32_t n = 0;
    for (const Command& c : frame.commands) {
        switch (c.kind) {
            case CommandKind::DRAW:
            case CommandKind::CLIP_PUSH: ++n; break;
            case CommandKind::CLIP_POP: break;
            case CommandKind::BACKDROP: n += 3; break;
            case CommandKind::TARGET: break;
        }
    }
    return n;
}

// Estimates the frame's cost from its geometry alone, without asking the device. Overlapping
// triangles are added up in full, and parts outside the scissor or the target still count, so
// pixels can be larger than frame_pixels.
FrameStats measure_frame(const FrameData& frame) {
    FrameStats st;
    st.draw_calls = count_draw_calls(frame);
    st.vertices = static_cast<uint32_t>(frame.vertices.size());
    st.indices = static_cast<uint32_t>(frame.indices.size());
    st.frame_pixels = double(frame.width) * frame.height;
    auto triangles = [&](uint32_t first, uint32_t count) {
        // The range is held to the index buffer, and the loop below needs three indices for each
        // step, so a leftover one or two are ignored.
        const uint32_t end = std::min<uint32_t>(first + count, static_cast<uint32_t>(frame.indices.size()));
        for (uint32_t i = first; i + 2 < end; i += 3) {
            const Vertex& a = frame.vertices[frame.indices[i]];
            const Vertex& b = frame.vertices[frame.indices[i + 1]];
            const Vertex& c = frame.vertices[frame.indices[i + 2]];
            // Half the absolute cross product is the triangle's area whichever way it winds.
            // Corners (0,0), (10,0) and (0,4) give |10 * 4 - 0 * 0| * 0.5 = 20 pixels.
            st.pixels += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5;
            ++st.triangles;
        }
    };
    for (const Command& c : frame.commands) {
        switch (c.kind) {
            case CommandKind::DRAW:
            case CommandKind::CLIP_PUSH: triangles(c.first, c.count); break;
            case CommandKind::BACKDROP: {
                const double area = double(c.rect.w) * c.rect.h;
                // A backdrop drawn straight into the frame is charged three times its area. One
                // captured into a layer is charged one full area plus two at the reduced scale: at
                // scale 0.5 that is 1 + 2 * 0.25 = 1.5 areas.
                st.pixels += c.into ? area * (1.0 + 2.0 * c.scale * c.scale) : 3.0 * area;
                break;
            }
            case CommandKind::CLIP_POP:
            case CommandKind::TARGET: break;
        }
    }
    return st;
}

// ---- State ---------------------------------------------------------------------------------

struct Canvas::State {
    Affine xf;  // current units -> device pixels of the target
    float alpha = 1;
    Blend blend = Blend::NORMAL;
    bool scissor = false;
    Rect scissor_px;
    // Number of clip shapes in force, counting those inherited from the levels below. It must fit
    // a byte, which is why clip_shape stops at 255.
    uint8_t clip_depth = 0;
    bool filter_on = false;
    ColorFilter filter;
    std::vector<std::pair<uint32_t, uint32_t>> pushes;  // clip shapes added at this level
};

// Everything gathered for one frame. The vertex and index buffers only grow until begin_frame
// clears them, and a drawing command names a range of the index buffer, so its indices have to be
// added while it is still the last command in the list.
struct Canvas::Impl {
    FrameData frame;
    // Starts with one default state, so _st() has something to return even before the first
    // begin_frame.
    std::vector<State> stack{1};
    struct LayerFrame {
        uint32_t target;
        size_t depth;     // stack size when the layer began
        Vec2 target_px;   // size of the target it interrupted
    };
    std::vector<LayerFrame> layers;
    // 0 stands for the frame itself; while a layer is open this is the id of the layer's texture.
    uint32_t target = 0;
    Vec2 target_px;  // size of the current target
    uint32_t state_changes = 0;  // calls opened after the first: each one paid for by a change
    uint32_t calls_opened = 0;
    // Buffer sizes noted by begin_recording; end_recording copies from these marks to the end of
    // each buffer.
    size_t rec_vertex = 0, rec_index = 0, rec_command = 0;
    bool recording = false;

    // Scratch buffers reused between calls: shape (points a call builds), xin (points moved to
    // device pixels), and the tessellators' own.
    std::vector<Vec2> shape, xin;
    std::vector<uint32_t> packed;
    std::vector<Vec2> pts, offs;
    std::vector<uint32_t> cols;
    std::vector<Vec2> uvs;
    std::vector<uint32_t> tri;

    // Carries over the parts of the state that apply to every kind of drawing; the caller adds
    // texture and effect. The scissor is rounded outwards so that partly covered pixels stay in:
    // 10.3 to 20.2 becomes x 10, width 11. The size is held at zero or more, so a scissor lying
    // wholly left of the target gives an empty rectangle, not a negative one.
    DrawState base_state(const State& s) const {
        DrawState d;
        d.blend = s.blend;
        d.clip_depth = s.clip_depth;
        d.scissor = s.scissor;
        if (s.scissor) {
            const int x0 = std::max(0, static_cast<int>(std::floor(s.scissor_px.x)));
            const int y0 = std::max(0, static_cast<int>(std::floor(s.scissor_px.y)));
            const int x1 = static_cast<int>(std::ceil(s.scissor_px.right()));
            const int y1 = static_cast<int>(std::ceil(s.scissor_px.bottom()));
            d.scissor_rect = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
        }
        return d;
    }

    // Opens or extends the draw command for this state. Solid geometry needs no texture, so it
    // joins whatever texture the open command has; that keeps shapes, text and sprites in one call.
    void use(DrawState want, bool solid) {
        // Only the last command can be extended, because its indices must stay in one unbroken
        // run. A clip, target or backdrop command in between therefore forces a new draw command.
        if (!frame.commands.empty()) {
            Command& last = frame.commands.back();
            if (last.kind == CommandKind::DRAW) {
                // Solid geometry borrows the open command's texture so the comparison below can
                // succeed. After a sprite with texture 7, a plain rectangle asks for texture 7 too
                // and joins its call. A textured drawing borrows nothing, so it opens a new
                // command whenever its texture differs.
                if (solid && want.effect == Effect::NONE) want.texture = last.state.texture;
                if (last.state == want) return;
            }
        }
        if (calls_opened++ > 0) ++state_changes;
        Command c;
        c.kind = CommandKind::DRAW;
        c.state = want;
        c.first = static_cast<uint32_t>(frame.indices.size());
        frame.commands.push_back(c);
    }
    // Credits the indices to the last command, whatever its kind. Callers must first call use(),
    // or push a command of their own as clip_shape does, or the indices end up in somebody else's
    // range.
    void add_indices(std::span<const uint32_t> idx) {
        frame.indices.insert(frame.indices.end(), idx.begin(), idx.end());
        frame.commands.back().count += static_cast<uint32_t>(idx.size());
    }
    uint32_t add_vertex(Vec2 p, Vec2 uv, uint32_t rgba, uint8_t kind, uint8_t p0 = 0, uint8_t p1 = 0,
                        uint8_t p2 = 0) {
        frame.vertices.push_back({p.x, p.y, uv.x, uv.y, rgba, kind, p0, p1, p2});
        return static_cast<uint32_t>(frame.vertices.size() - 1);
    }
    // Corners go round the quad in order. It is split along the a-c diagonal into the triangles a
    // b c and a c d.
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        const uint32_t idx[6] = {a, b, c, a, c, d};
        add_indices(idx);
    }
    // The src region of a picture (in texels) drawn over dst under the state's transform and alpha.
    void picture_quad(const State& s, const Picture& picture, const Rect& src, const Rect& dst, Color tint) {
        // The picture must be valid, or these divisions are by zero. Texels become fractions of
        // the picture: in one 128 texels wide, a src from x 32 with width 16 gives u from 0.25 to
        // 0.375.
        const float iw = 1.0f / picture.width(), ih = 1.0f / picture.height();
        const float u0 = src.x * iw, v0 = src.y * ih, u1 = src.right() * iw, v1 = src.bottom() * ih;
        const uint32_t col = pack_premultiplied(tint.faded(s.alpha));
        // The last two bytes give the corner's place in dst, 0 or 255 across and down. They run
        // over the full range even when src is only a part of the picture.
        const uint32_t a = add_vertex(s.xf.apply({dst.x, dst.y}), {u0, v0}, col, KIND_TEXTURE, 0, 0, 0);
        add_vertex(s.xf.apply({dst.right(), dst.y}), {u1, v0}, col, KIND_TEXTURE, 0, 255, 0);
        add_vertex(s.xf.apply({dst.right(), dst.bottom()}), {u1, v1}, col, KIND_TEXTURE, 0, 255, 255);
        add_vertex(s.xf.apply({dst.x, dst.bottom()}), {u0, v1}, col, KIND_TEXTURE, 0, 0, 255);
        quad(a, a + 1, a + 2, a + 3);
    }

    // colors and in_uvs hold one entry for each input point, or are null to use one_color and zero
    // coordinates. Colours arrive packed and premultiplied. in_pts must not be a view of pts,
    // which is emptied before the input is read.
    void fill(std::span<const Vec2> in_pts, const uint32_t* colors, uint32_t one_color,
              const Vec2* in_uvs, uint8_t kind, bool aa);
    // As with fill, in_pts must not be a view of pts. The width is in device pixels, so callers
    // scale it first.
    void stroke(std::span<const Vec2> in_pts, uint32_t color, float width_px, bool closed);
};

// The canvas keeps a reference to the device, so the device has to outlive it.
Canvas::Canvas(RenderDevice& device) : _device(device), _impl(std::make_unique<Impl>()) {}
// Defined here and not in the header because destroying the unique_ptr needs the complete Impl.
Canvas::~Canvas() = default;

// Built on first use, so a canvas that never asks for glyphs never pays for an atlas.
GlyphAtlas& Canvas::glyph_atlas() {
    if (!_atlas) _atlas = std::make_unique<GlyphAtlas>(*this);
    return *_atlas;
}

Canvas::State& Canvas::_st() { return _impl->stack.back(); }
const Canvas::State& Canvas::_st() const { return _impl->stack.back(); }
const FrameData& Canvas::frame() const { return _impl->frame; }

// ---- Frame ---------------------------------------------------------------------------------

void Canvas::begin_frame(int px_w, int px_h, float pixel_ratio, Color clear) {
    // Starts afresh whatever the last frame left behind: open layers, saved states and an
    // unfinished recording are all dropped.
    Impl& m = *_impl;
    m.frame.clear();
    m.frame.width = px_w;
    m.frame.height = px_h;
    m.state_changes = 0;
    m.calls_opened = 0;
    m.recording = false;
    m.layers.clear();
    m.target = 0;
    m.target_px = {static_cast<float>(px_w), static_cast<float>(px_h)};
    // A ratio of zero or less would break the division below, so it counts as 1. With 800 by 600
    // pixels and a ratio of 2 the canvas measures 400 by 300 units, and the base transform puts
    // unit 10 on pixel 20.
    _ratio = pixel_ratio > 0 ? pixel_ratio : 1;
    _size = {px_w / _ratio, px_h / _ratio};
    m.stack.assign(1, State{});
    m.stack.back().xf = Affine::scaling(_ratio, _ratio);
    // The list opens with a target command, so it is never empty during a frame; replay_recording
    // counts on that when it looks at the last command.
    Command c;
    c.kind = CommandKind::TARGET;
    c.target = 0;
    c.clear = true;
    c.clear_color = clear;
    m.frame.commands.push_back(c);
}

void Canvas::end_frame() {
    // Layers still open are closed first, so the frame finishes on target 0. Up to this point the
    // drawing commands exist only in memory; submit hands the whole list over at once.
    Impl& m = *_impl;
    while (!m.layers.empty()) end_layer();
    _stats = measure_frame(m.frame);
    // measure_frame returns a new record and cannot see the change count, which is kept apart from
    // the frame data, so it is filled in afterwards.
    _stats.state_changes = m.state_changes;
    _device.submit(m.frame);
}

// ---- State ---------------------------------------------------------------------------------

void Canvas::save() {
    // The copy keeps clip_depth, so drawing inside stays clipped, but not the list of pushes.
    // Those belong to the level that added them, and with a copied list they would be popped
    // twice.
    State copy = _st();
    copy.pushes.clear();
    _impl->stack.push_back(std::move(copy));
}

void Canvas::restore() {
    Impl& m = *_impl;
    // The lowest stack size restore may leave. Outside layers the first state stays; inside a
    // layer its own state stays too. If the stack held 2 states when the layer began, the floor is
    // 3, so one restore too many does nothing and cannot reach the states of the interrupted
    // target.
    const size_t floor = m.layers.empty() ? 1 : m.layers.back().depth + 1;
    if (m.stack.size() <= floor) return;
    State& s = m.stack.back();
    // Undo this level's clip shapes, newest first.
    for (auto it = s.pushes.rbegin(); it != s.pushes.rend(); ++it) {
        Command c;
        c.kind = CommandKind::CLIP_POP;
        c.state = m.base_state(s);
        // The depth that remains once this shape is gone. With clip_depth 3 and two shapes added
        // here, the pops carry 3 - 1 - 0 = 2 and then 3 - 1 - 1 = 1.
        c.state.clip_depth = static_cast<uint8_t>(s.clip_depth - 1 - (it - s.pushes.rbegin()));
        // The pop reuses the index range of its push, so both cover the same triangles and no
        // geometry is added.
        c.first = it->first;
        c.count = it->second;
        m.frame.commands.push_back(c);
    }
    m.stack.pop_back();
}

// The new step goes on the right, so it acts on points before the transform already there. After
// translate(10, 0) and scale(2, 2), x = 3 becomes 3 * 2 + 10 = 16 units.
void Canvas::translate(float x, float y) { _st().xf = _st().xf * Affine::translation(x, y); }
void Canvas::scale(float sx, float sy) { _st().xf = _st().xf * Affine::scaling(sx, sy); }
void Canvas::rotate(float radians) { _st().xf = _st().xf * Affine::rotation(radians); }
void Canvas::transform(const Affine& m) { _st().xf = _st().xf * m; }
// Replaces the transform but puts the pixel ratio back in front, so m works in canvas units.
// current_transform takes the same ratio out again, so its result can be passed back here.
void Canvas::set_transform(const Affine& m) { _st().xf = Affine::scaling(_ratio, _ratio) * m; }
Affine Canvas::current_transform() const {
    return Affine::scaling(1 / _ratio, 1 / _ratio) * _st().xf;
}
// Replaces the level's alpha and does not multiply it: set_alpha(0.5) inside a level already at
// 0.5 leaves 0.5, not 0.25.
void Canvas::set_alpha(float alpha) { _st().alpha = std::clamp(alpha, 0.0f, 1.0f); }
void Canvas::set_blend(Blend blend) { _st().blend = blend; }
// Only draw_mesh with a picture and draw_picture_region look at the filter, the latter also on
// behalf of draw_picture and draw_layer. Shapes, lines, glyphs and fill_textured ignore it.
void Canvas::set_color_filter(const ColorFilter& filter) {
    _st().filter_on = true;
    _st().filter = filter;
}
void Canvas::clear_color_filter() { _st().filter_on = false; }

void Canvas::clip_rect(const Rect& r) {
    State& s = _st();
    // A scissor can only be an upright rectangle, so a rotated one goes through the mask. The
    // scissor way is cheaper, as it adds no command and no geometry.
    if (!s.xf.axis_aligned()) {
        const Vec2 pts[4] = {{r.x, r.y}, {r.right(), r.y}, {r.right(), r.bottom()}, {r.x, r.bottom()}};
        clip_shape(pts);
        return;
    }
    // A negative scale swaps the corners, so the smaller coordinate and the absolute size are
    // taken.
    const Vec2 a = s.xf.apply({r.x, r.y}), b = s.xf.apply({r.right(), r.bottom()});
    Rect px{std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
    // Intersecting means a nested clip can only narrow the one around it. The wider one returns
    // with restore, since the scissor is part of the saved state.
    s.scissor_px = s.scissor ? intersect(s.scissor_px, px) : px;
    s.scissor = true;
}

void Canvas::clip_shape(std::span<const Vec2> points) {
    Impl& m = *_impl;
    State& s = _st();
    // With fewer than three points, or with 255 shapes already in force, no clip is added and the
    // state stays as it was.
    if (points.size() < 3 || s.clip_depth == 255) return;
    m.xin.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) m.xin[i] = s.xf.apply(points[i]);
    Command c;
    c.kind = CommandKind::CLIP_PUSH;
    // The push carries the depth before this shape: the first clip is recorded at depth 0, and
    // drawings after it at depth 1.
    c.state = m.base_state(s);
    c.first = static_cast<uint32_t>(m.frame.indices.size());
    // Must be in the list before fill runs, because add_indices raises the count of the last
    // command.
    m.frame.commands.push_back(c);
    // White at full alpha where the shape is, fading across its edge: the mask's coverage.
    m.fill(m.xin, nullptr, 0xFFFFFFFFu, nullptr, KIND_SOLID, true);
    const Command& pushed = m.frame.commands.back();
    // The range is remembered after fill, when the count is final. A shape too small to tessellate
    // leaves an empty range, but it still counts as one level, so push and pop stay paired.
    s.pushes.emplace_back(pushed.first, pushed.count);
    ++s.clip_depth;
    if (m.calls_opened++ > 0) ++m.state_changes;
}

// ---- Tessellation --------------------------------------------------------------------------

// Fills a polygon given in device pixels. With aa, the interior is pulled in by half a pixel and
// a one-pixel fringe fades from full colour to nothing across the true edge, so edges look
// smooth without multisampling.
void Canvas::Impl::fill(std::span<const Vec2> in_pts, const uint32_t* colors, uint32_t one_color,
                        const Vec2* in_uvs, uint8_t kind, bool aa) {
    // Drop repeated points (and a closing repeat of the first): they have no edge direction.
    pts.clear();
    // cols and uvs are trimmed in step with pts, so entry i of each always describes the same
    // corner.
    cols.clear();
    uvs.clear();
    for (size_t i = 0; i < in_pts.size(); ++i) {
        const Vec2 p = in_pts[i];
        // Compared with the last point kept, not the last one read, so a run of tiny steps cannot
        // slip through. Two equal neighbours would make an edge of length zero and a division by
        // zero in the normals below.
        if (!pts.empty() && length(p - pts.back()) < 1e-3f) continue;
        pts.push_back(p);
        cols.push_back(colors ? colors[i] : one_color);
        uvs.push_back(in_uvs ? in_uvs[i] : Vec2{});
    }
    while (pts.size() > 1 && length(pts.front() - pts.back()) < 1e-3f) {
        pts.pop_back();
        cols.pop_back();
        uvs.pop_back();
    }
    const size_t n = pts.size();
    if (n < 3) return;
    const float area2 = signed_area2(pts);
    // Less than this is a line or a point. Nothing would show, and the sign of the area could not
    // be trusted to tell inside from outside.
    if (std::fabs(area2) < 1e-4f) return;

    tri.clear();
    // Indices count from 0 within pts at first, because the two cases below map them to frame
    // vertices differently: one vertex for each point, or two.
    triangulate(pts, tri, 0);
    const uint32_t base = static_cast<uint32_t>(frame.vertices.size());
    if (!aa) {
        for (size_t i = 0; i < n; ++i) add_vertex(pts[i], uvs[i], cols[i], kind);
        for (uint32_t& t : tri) t += base;
        add_indices(tri);
        return;
    }
    // Outward normals: for clockwise points (positive area, y down) (d.y, -d.x) points out.
    const float out_sign = area2 > 0 ? 1.0f : -1.0f;
    offs.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const Vec2 p0 = pts[(i + n - 1) % n], p1 = pts[i], p2 = pts[(i + 1) % n];
        Vec2 d0 = p1 - p0, d1 = p2 - p1;
        d0 = d0 * (1 / length(d0));
        d1 = d1 * (1 / length(d1));
        const Vec2 n0{d0.y * out_sign, -d0.x * out_sign}, n1{d1.y * out_sign, -d1.x * out_sign};
        // The average of the two edge normals points along the corner's bisector and gets shorter
        // as the corner gets sharper. Dividing it by its squared length gives the one offset that
        // moves both edges by the same distance.
        const Vec2 mid = (n0 + n1) * 0.5f;
        // Moves both edges by half a pixel; very sharp corners are held to a few pixels.
        const float d2 = std::max(dot(mid, mid), 1.0f / 16);
        // For a square corner with normals (0,-1) and (1,0), mid is (0.5,-0.5) and d2 is 0.5, so
        // the offset is (0.5,-0.5): half a pixel for each edge. The lower bound on d2 keeps the
        // offset to two pixels at most.
        offs[i] = mid * (0.5f / d2);
    }
    for (size_t i = 0; i < n; ++i) {
        // Both vertices share one texture coordinate, so the fringe repeats the edge's texels and
        // does not reach past them. A packed colour of 0 is fully transparent.
        add_vertex(pts[i] - offs[i], uvs[i], cols[i], kind);  // inner: base + 2i
        add_vertex(pts[i] + offs[i], uvs[i], 0, kind);        // outer: base + 2i + 1
    }
    // Inner vertices sit at even places, so point t is vertex base + 2t. A square ends up with 8
    // vertices and 6 + 4 * 6 = 30 indices.
    for (uint32_t& t : tri) t = base + 2 * t;
    add_indices(tri);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t j = static_cast<uint32_t>((i + 1) % n);
        const uint32_t ii = static_cast<uint32_t>(i);
        quad(base + 2 * ii, base + 2 * ii + 1, base + 2 * j + 1, base + 2 * j);
    }
}

// Strokes a polyline in device pixels: each point becomes a station of four vertices across the
// line (fringe, core, core, fringe) and neighbouring stations are joined by three quads. Gentle
// corners take one mitred station; sharp ones two stations (a bevel). Open ends get a fringe.
void Canvas::Impl::stroke(std::span<const Vec2> in_pts, uint32_t color, float width_px, bool closed) {
    pts.clear();
    for (Vec2 p : in_pts) {
        if (!pts.empty() && length(p - pts.back()) < 1e-3f) continue;
        pts.push_back(p);
    }
    if (closed) {
        while (pts.size() > 1 && length(pts.front() - pts.back()) < 1e-3f) pts.pop_back();
    }
    const size_t n = pts.size();
    // Written as a negation so that a width that is not a number is refused as well.
    if (n < 2 || !(width_px > 0)) return;
    // A closed line through two points would run back over itself, so it is drawn once as an open
    // one.
    if (closed && n < 3) closed = false;
    // Lines thinner than a pixel are drawn one pixel wide and fainter: the same ink per length.
    if (width_px < 1) {
        // All four bytes are scaled, because the colour is premultiplied. At width 0.5 the factor
        // is 127 of 255, and a byte of 200 becomes 99.
        const uint32_t a = static_cast<uint32_t>(width_px * 255);
        auto scale_byte = [&](uint32_t v, int sh) { return (((v >> sh) & 0xFF) * a / 255) << sh; };
        color = scale_byte(color, 0) | scale_byte(color, 8) | scale_byte(color, 16) | scale_byte(color, 24);
        width_px = 1;
    }
    // Distances from the centre line to the end of full colour and to the end of the fade. Width 4
    // gives 1.5 and 2.5; at width 1 the core shrinks to the centre line and only the two fringes
    // remain.
    const float core = width_px * 0.5f - 0.5f, outer = width_px * 0.5f + 0.5f;

    const size_t segs = closed ? n : n - 1;
    // Direction of segment s. The length cannot be zero, because repeated points were dropped
    // above, including the closing pair of a closed line.
    auto seg_dir = [&](size_t s) {
        const Vec2 d = pts[(s + 1) % n] - pts[s];
        return d * (1 / length(d));
    };
    uint32_t prev = UINT32_MAX;  // first vertex of the previous station
    // nrm may be longer than 1 at a mitred corner, which widens the whole station. A faint station
    // is transparent right across, which lets the ends of a line fade out. Each station is joined
    // to the one before it, so the order of calls is the order along the line.
    auto station = [&](Vec2 c, Vec2 nrm, bool faint) {
        const uint32_t col = faint ? 0 : color;
        const uint32_t first = add_vertex(c + nrm * outer, {}, 0, KIND_SOLID);
        add_vertex(c + nrm * core, {}, col, KIND_SOLID);
        add_vertex(c - nrm * core, {}, col, KIND_SOLID);
        add_vertex(c - nrm * outer, {}, 0, KIND_SOLID);
        if (prev != UINT32_MAX) {
            for (uint32_t k = 0; k < 3; ++k) quad(prev + k, first + k, first + k + 1, prev + k + 1);
        }
        prev = first;
        return first;
    };
    uint32_t first_station = UINT32_MAX;
    for (size_t i = 0; i < n; ++i) {
        const bool has_in = closed || i > 0, has_out = closed || i + 1 < n;
        // Adding segs before taking 1 away keeps the unsigned value from wrapping. At point 0 of a
        // closed line this picks the last segment; at point 2 of an open one, segment 1.
        const Vec2 din = has_in ? seg_dir((i + segs - 1) % segs) : Vec2{};
        const Vec2 dout = has_out ? seg_dir(i % segs) : Vec2{};
        if (!has_in) {  // start of an open line: fringe cap behind it
            // The two stations lie half a pixel either side of the true start, so the end fades
            // over one pixel centred on it. The other end below does the same in reverse order.
            const Vec2 nrm{-dout.y, dout.x};
            station(pts[i] - dout * 0.5f, nrm, true);
            station(pts[i] + dout * 0.5f, nrm, false);
            continue;
        }
        if (!has_out) {
            const Vec2 nrm{-din.y, din.x};
            station(pts[i] - din * 0.5f, nrm, false);
            station(pts[i] + din * 0.5f, nrm, true);
            continue;
        }
        const Vec2 n0{-din.y, din.x}, n1{-dout.y, dout.x};
        const Vec2 mid = (n0 + n1) * 0.5f;
        const float d2 = dot(mid, mid);
        uint32_t s;
        if (d2 > 0.16f) {  // miter no longer than 2.5 half-widths
            // Stretches the normal so the line keeps its width along both segments. At a right
            // angle d2 is 0.5 and the station becomes about 1.41 times as wide.
            s = station(pts[i], mid * (1 / d2), false);
        } else {
            // Two stations at the same point, one for each segment; the quads that station() lays
            // between them fill the wedge of the bevel. s keeps the first, which is the one a
            // closed line has to return to.
            s = station(pts[i], n0, false);
            station(pts[i], n1, false);
        }
        if (first_station == UINT32_MAX) first_station = s;
    }
    // station() only joins backwards, so the last segment of a closed line needs its three quads
    // added here.
    if (closed && first_station != UINT32_MAX) {
        for (uint32_t k = 0; k < 3; ++k) {
            quad(prev + k, first_station + k, first_station + k + 1, prev + k + 1);
        }
    }
}

namespace {

int circle_segments(float radius_px) {
    // A scale of zero ends up here. The count of 0 leaves circles without points, which the
    // polygon and line functions then turn away.
    if (!(radius_px > 0)) return 0;
    // Enough segments that the flat of each stays within a quarter pixel of the true circle.
    const float step = std::acos(std::max(-1.0f, 1 - 0.25f / std::max(radius_px, 0.25f)));
    // step is half the angle of one segment, so the full circle takes pi / step of them. For
    // radius 50 the cosine is 0.995, step is about 0.1, and 31.4 rounds up to 32. Tiny circles
    // still get 8 segments and huge ones stop at 256.
    return std::clamp(static_cast<int>(std::ceil(std::numbers::pi_v<float> / step)), 8, 256);
}

// Adding 0.5 rounds to the nearest byte, so 0.5 becomes 128.
uint8_t unit_byte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); }

}  // namespace

// ---- Shapes --------------------------------------------------------------------------------

void Canvas::fill_polygon(std::span<const Vec2> points, Color color, bool antialias) {
    // Points are moved to device pixels before tessellation, which is what keeps the fringe one
    // pixel wide at any scale. The overloads and fill_textured below work in the same order:
    // transform, use(), then fill.
    Impl& m = *_impl;
    const State& s = _st();
    if (points.size() < 3) return;
    m.xin.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) m.xin[i] = s.xf.apply(points[i]);
    m.use(m.base_state(s), true);
    m.fill(m.xin, nullptr, pack_premultiplied(color.faded(s.alpha)), nullptr, KIND_SOLID, antialias);
}

void Canvas::fill_polygon(std::span<const Vec2> points, std::span<const Color> colors, bool antialias) {
    Impl& m = *_impl;
    const State& s = _st();
    // Each point needs its colour, or nothing is drawn; surplus colours are ignored.
    if (points.size() < 3 || colors.size() < points.size()) return;
    m.xin.resize(points.size());
    m.packed.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        m.xin[i] = s.xf.apply(points[i]);
        m.packed[i] = pack_premultiplied(colors[i].faded(s.alpha));
    }
    m.use(m.base_state(s), true);
    m.fill(m.xin, m.packed.data(), 0, nullptr, KIND_SOLID, antialias);
}

void Canvas::fill_textured(std::span<const Vec2> points, const Picture& picture,
                           std::span<const Vec2> uvs, Color tint, bool antialias) {
    Impl& m = *_impl;
    const State& s = _st();
    // uvs are passed on untouched, so they must be fractions of the picture, not texels as in
    // draw_picture_region.
    if (!picture || points.size() < 3 || uvs.size() < points.size()) return;
    m.xin.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) m.xin[i] = s.xf.apply(points[i]);
    DrawState d = m.base_state(s);
    // The command stores just the id and does not hold a share of the picture, so it will not keep
    // the texture alive until end_frame submits the list.
    d.texture = picture.id();
    m.use(d, false);
    m.fill(m.xin, nullptr, pack_premultiplied(tint.faded(s.alpha)), uvs.data(), KIND_TEXTURE, antialias);
}

void Canvas::fill_rect(const Rect& r, Color color) {
    if (r.empty()) return;
    const Vec2 pts[4] = {{r.x, r.y}, {r.right(), r.y}, {r.right(), r.bottom()}, {r.x, r.bottom()}};
    // Upright rectangles on whole pixels need no fringe; everything else gets one.
    const Affine& xf = _st().xf;
    // Two opposite corners are enough, since the test also asks for an upright transform. At a
    // ratio of 1.5, x = 2 lands on pixel 3 and counts as whole, while x = 1 lands on 1.5 and gets
    // a fringe.
    const Vec2 a = xf.apply(pts[0]), b = xf.apply(pts[2]);
    const bool on_pixels = xf.axis_aligned() && a.x == std::round(a.x) && a.y == std::round(a.y) &&
                           b.x == std::round(b.x) && b.y == std::round(b.y);
    fill_polygon(pts, color, !on_pixels);
}

void Canvas::fill_circle(Vec2 centre, float radius, Color color, int segments) {
    if (!(radius > 0)) return;
    // The segment count follows the radius as seen on screen, so a small circle drawn under a
    // large scale stays round. A caller's count is used only from 3 up.
    const int n = segments > 2 ? segments : circle_segments(radius * _st().xf.mean_scale());
    std::vector<Vec2>& pts = _impl->shape;
    pts.resize(n);
    for (int i = 0; i < n; ++i) {
        const float a = 2 * std::numbers::pi_v<float> * i / n;
        pts[i] = {centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
    }
    fill_polygon(pts, color, true);
}

void Canvas::draw_mesh(std::span<const MeshVertex> vertices, std::span<const uint32_t> indices,
                       const Picture& picture) {
    Impl& m = *_impl;
    const State& s = _st();
    if (vertices.empty() || indices.size() < 3) return;
    DrawState d = m.base_state(s);
    // Without a picture the mesh counts as solid and can join a batch of shapes. With or without
    // one it gets no fringe, so its edges are as hard as its triangles.
    const bool textured = picture.valid();
    if (textured) {
        d.texture = picture.id();
        if (s.filter_on) {
            d.effect = Effect::COLOR_FILTER;
            d.filter = s.filter;
        }
    }
    m.use(d, !textured);
    const uint32_t base = static_cast<uint32_t>(m.frame.vertices.size());
    for (const MeshVertex& v : vertices) {
        m.add_vertex(s.xf.apply(v.pos), v.uv, pack_premultiplied(v.color.faded(s.alpha)),
                     textured ? KIND_TEXTURE : KIND_SOLID);
    }
    // Drops an incomplete last triangle: 8 indices give 6.
    const size_t usable = indices.size() / 3 * 3;
    // Indices are checked into a local list first, so a bad one is found before anything reaches
    // the frame's index buffer. The vertices already added then stay behind, but no triangle uses
    // them.
    std::vector<uint32_t> idx;
    idx.reserve(usable);
    for (size_t i = 0; i < usable; ++i) {
        if (indices[i] >= vertices.size()) return;  // a bad index: draw nothing rather than garbage
        idx.push_back(base + indices[i]);
    }
    m.add_indices(idx);
}

// ---- Lines ---------------------------------------------------------------------------------

void Canvas::stroke_polyline(std::span<const Vec2> points, Color color, float width, bool closed) {
    Impl& m = *_impl;
    const State& s = _st();
    if (points.size() < 2) return;
    m.xin.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) m.xin[i] = s.xf.apply(points[i]);
    m.use(m.base_state(s), true);
    // Width is scaled by the transform's mean scale, not along each axis, so an uneven scale
    // stretches the path but leaves the line equally thick in all directions.
    m.stroke(m.xin, pack_premultiplied(color.faded(s.alpha)), width * s.xf.mean_scale(), closed);
}

void Canvas::stroke_line(Vec2 a, Vec2 b, Color color, float width) {
    const Vec2 pts[2] = {a, b};
    stroke_polyline(pts, color, width, false);
}

void Canvas::stroke_arc(Vec2 centre, float radius, float from, float to, Color color, float width,
                        int segments) {
    if (!(radius > 0)) return;
    const float sweep = to - from;
    int n = segments;
    if (n < 2) {
        const int full = circle_segments(radius * _st().xf.mean_scale());
        // n counts points, both ends included, so there are n - 1 pieces. Half a circle whose full
        // count is 32 gets 16 points. At least 2 are kept because the loop below divides by n - 1.
        // A negative sweep simply runs the other way.
        n = std::max(2, static_cast<int>(std::ceil(full * std::fabs(sweep) / (2 * std::numbers::pi_v<float>))));
    }
    std::vector<Vec2> pts(n);
    for (int i = 0; i < n; ++i) {
        const float a = from + sweep * i / (n - 1);
        pts[i] = {centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
    }
    stroke_polyline(pts, color, width, false);
}

void Canvas::stroke_circle(Vec2 centre, float radius, Color color, float width, int segments) {
    if (!(radius > 0)) return;
    const int n = segments > 2 ? segments : circle_segments(radius * _st().xf.mean_scale());
    std::vector<Vec2> pts(n);
    // The first point is not repeated at the end; passing closed below adds the last segment and a
    // proper corner there.
    for (int i = 0; i < n; ++i) {
        const float a = 2 * std::numbers::pi_v<float> * i / n;
        pts[i] = {centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
    }
    stroke_polyline(pts, color, width, true);
}

// ---- Pictures ------------------------------------------------------------------------------

Picture Canvas::make_picture(const Image& image, const PictureOptions& options) {
    // An empty image and a refusal by the device both give an empty Picture, which the drawing
    // functions skip, so a caller may go on without checking.
    if (image.empty()) return {};
    const uint32_t id = _device.create_texture(image.width(), image.height(), TextureFormat::RGBA8,
                                               image.data(), options);
    if (!id) return {};
    auto t = make_texture(_device, id, image.width(), image.height(), TextureFormat::RGBA8);
    return Picture(std::move(t));
}

Picture Canvas::load_picture(const std::string& path, const PictureOptions& options) {
    // A file that cannot be loaded looks the same to the caller as a failed upload: an empty
    // Picture.
    const std::optional<Image> img = load_image(path);
    return img ? make_picture(*img, options) : Picture{};
}

Picture Canvas::make_alpha_picture(int w, int h) {
    if (w <= 0 || h <= 0) return {};
    // The new picture starts fully zero. The size is widened before multiplying, so large sides do
    // not overflow an int.
    std::vector<uint8_t> zero(static_cast<size_t>(w) * h, 0);
    PictureOptions o;
    o.mipmaps = false;
    const uint32_t id = _device.create_texture(w, h, TextureFormat::R8, zero.data(), o);
    if (!id) return {};
    auto t = make_texture(_device, id, w, h, TextureFormat::R8);
    return Picture(std::move(t));
}

void Canvas::update_picture(const Picture& picture, int x, int y, int w, int h, const uint8_t* pixels) {
    // The call goes to the device at once, ahead of the drawing recorded so far in the frame,
    // which waits for end_frame. Whether the region lies inside the picture is not checked here.
    if (!picture || w <= 0 || h <= 0) return;
    _device.update_texture(picture.id(), x, y, w, h, pixels);
}

void Canvas::draw_picture(const Picture& picture, const Rect& dst, Color tint) {
    if (!picture) return;
    draw_picture_region(picture, {0, 0, static_cast<float>(picture.width()), static_cast<float>(picture.height())},
                        dst, tint);
}

void Canvas::draw_picture_region(const Picture& picture, const Rect& src, const Rect& dst, Color tint) {
    Impl& m = *_impl;
    const State& s = _st();
    if (!picture || dst.empty() || src.empty()) return;
    DrawState d = m.base_state(s);
    d.texture = picture.id();
    // Without a filter the state stays that of a plain textured drawing, so neighbouring sprites
    // from one texture can share a call.
    if (s.filter_on) {
        d.effect = Effect::COLOR_FILTER;
        d.filter = s.filter;
        d.rect_size = {dst.w, dst.h};
    }
    m.use(d, false);
    m.picture_quad(s, picture, src, dst, tint);
}

void Canvas::draw_glyphs(const Picture& atlas, std::span<const GlyphQuad> quads, const GlyphPaint& paint) {
    Impl& m = *_impl;
    const State& s = _st();
    if (!atlas || quads.empty()) return;
    DrawState d = m.base_state(s);
    d.texture = atlas.id();
    m.use(d, false);
    const float iw = 1.0f / atlas.width(), ih = 1.0f / atlas.height();
    const uint32_t col = pack_premultiplied(paint.color.faded(s.alpha));
    // The paint travels in the vertices and not in the draw state, so runs of text with different
    // colours, edges or softness can share one command as long as the atlas is the same.
    const uint8_t edge = unit_byte(paint.edge), soft = unit_byte(paint.soften);
    for (const GlyphQuad& q : quads) {
        const Rect& r = q.dst;
        const float u0 = q.src.x * iw, v0 = q.src.y * ih, u1 = q.src.right() * iw, v1 = q.src.bottom() * ih;
        const uint32_t a = m.add_vertex(s.xf.apply({r.x, r.y}), {u0, v0}, col, KIND_GLYPH, edge, soft);
        m.add_vertex(s.xf.apply({r.right(), r.y}), {u1, v0}, col, KIND_GLYPH, edge, soft);
        m.add_vertex(s.xf.apply({r.right(), r.bottom()}), {u1, v1}, col, KIND_GLYPH, edge, soft);
        m.add_vertex(s.xf.apply({r.x, r.bottom()}), {u0, v1}, col, KIND_GLYPH, edge, soft);
        m.quad(a, a + 1, a + 2, a + 3);
    }
}

// ---- Layers --------------------------------------------------------------------------------

Layer Canvas::make_layer(float w, float h) {
    // Stays invalid when the size is zero or the device makes no target. Pixel sizes are rounded
    // up so that the last units are covered: 100.5 by 40 units at ratio 1.5 need 151 by 60 pixels.
    Layer layer;
    const int pw = static_cast<int>(std::ceil(w * _ratio)), ph = static_cast<int>(std::ceil(h * _ratio));
    if (pw <= 0 || ph <= 0) return layer;
    const uint32_t id = _device.create_target(pw, ph);
    if (!id) return layer;
    auto t = make_texture(_device, id, pw, ph, TextureFormat::RGBA8);
    layer._picture = Picture(std::move(t));
    layer._size = {w, h};
    return layer;
}

void Canvas::begin_layer(Layer& layer, Color clear) { _begin_layer(layer, true, clear); }
// The colour is only there to fill the parameter; with clear_first false the layer keeps what it
// already holds.
void Canvas::begin_layer_over(Layer& layer) { _begin_layer(layer, false, TRANSPARENT); }

void Canvas::_begin_layer(Layer& layer, bool clear_first, Color clear) {
    Impl& m = *_impl;
    // An invalid layer is not entered, so end_layer belongs only after a begin on a valid one;
    // otherwise it closes the layer around it.
    if (!layer.valid()) return;
    // Noted before the new state is pushed, so depth is the stack size to go back to.
    m.layers.push_back({m.target, m.stack.size(), m.target_px});
    // Nothing is inherited: the scissor, clips and transform of the interrupted target are in that
    // target's pixels and mean nothing here.
    State fresh;
    // Uses the real pixel size, not the ratio, so that the layer's full width in units reaches its
    // last pixel even after rounding up: 151 / 100.5 is a little more than 1.5.
    fresh.xf = Affine::scaling(layer.picture().width() / layer.size().x, layer.picture().height() / layer.size().y);
    m.stack.push_back(fresh);
    m.target = layer.picture().id();
    m.target_px = {static_cast<float>(layer.picture().width()), static_cast<float>(layer.picture().height())};
    Command c;
    c.kind = CommandKind::TARGET;
    c.target = m.target;
    c.clear = clear_first;
    c.clear_color = clear;
    m.frame.commands.push_back(c);
}

void Canvas::end_layer() {
    Impl& m = *_impl;
    if (m.layers.empty()) return;
    // Copied, because the entry is popped below while its fields are still needed. restore stops
    // at the layer's own state, and resize then removes that one.
    const Impl::LayerFrame lf = m.layers.back();
    while (m.stack.size() > lf.depth + 1) restore();
    m.stack.resize(lf.depth);
    m.layers.pop_back();
    m.target = lf.target;
    m.target_px = lf.target_px;
    // Sends the drawing that follows back to the interrupted target, so the list keeps the order
    // in which the calls were made.
    Command c;
    c.kind = CommandKind::TARGET;
    c.target = m.target;
    m.frame.commands.push_back(c);
}

void Canvas::draw_layer(const Layer& layer, const Rect& dst, float opacity) {
    // The opacity goes in as a faded tint, so it multiplies with the alpha of the current state.
    draw_picture(layer.picture(), dst, WHITE.faded(opacity));
}

// ---- Retained geometry ---------------------------------------------------------------------

struct Recording::Data {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;  // into vertices
    std::vector<Command> commands;  // DRAW only; first counts from 0
    // The target that was current when recording ended. The vertices are in that target's device
    // pixels, so they fit no other.
    uint32_t target = 0;
};

bool Recording::empty() const { return !_d || _d->commands.empty(); }

void Canvas::begin_recording() {
    // Only notes where the buffers end; drawing goes into the frame as usual while recording. A
    // second call before end_recording moves the marks, so recordings do not nest.
    Impl& m = *_impl;
    m.recording = true;
    m.rec_vertex = m.frame.vertices.size();
    m.rec_index = m.frame.indices.size();
    m.rec_command = m.frame.commands.size();
}

Recording Canvas::end_recording() {
    Impl& m = *_impl;
    Recording out;
    if (!m.recording) return out;
    m.recording = false;
    auto d = std::make_shared<Recording::Data>();
    d->target = m.target;
    const uint32_t vbase = static_cast<uint32_t>(m.rec_vertex), ibase = static_cast<uint32_t>(m.rec_index);
    d->vertices.assign(m.frame.vertices.begin() + m.rec_vertex, m.frame.vertices.end());
    // Made relative to the recording's own vertices: with 100 vertices in the frame at the start,
    // index 104 is stored as 4.
    for (size_t i = m.rec_index; i < m.frame.indices.size(); ++i) d->indices.push_back(m.frame.indices[i] - vbase);
    // The first drawing may have joined the batch that was open when the recording began: the
    // recording keeps that batch's part from there on.
    for (size_t i = m.rec_command > 0 ? m.rec_command - 1 : 0; i < m.frame.commands.size(); ++i) {
        Command c = m.frame.commands[i];
        // Clip, target and backdrop commands are left out, and so is an earlier draw that ended
        // before the mark.
        if (c.kind != CommandKind::DRAW || c.first + c.count <= ibase) continue;
        // Cuts off what was drawn before the mark. With ibase 60, a command at 48 with 30 indices
        // loses 12, starts at 48 + 12 - 60 = 0 and keeps 18.
        const uint32_t skip = c.first < ibase ? ibase - c.first : 0;
        c.first = c.first + skip - ibase;
        c.count -= skip;
        d->commands.push_back(c);
    }
    out._d = std::move(d);
    return out;
}

void Canvas::replay_recording(const Recording& recording) {
    Impl& m = *_impl;
    // Replays only onto the target it was recorded on. Transform, alpha and scissor were settled
    // while recording, so the current state has no effect on the result.
    if (recording.empty() || recording._d->target != m.target) return;
    const Recording::Data& d = *recording._d;
    const uint32_t vbase = static_cast<uint32_t>(m.frame.vertices.size());
    const uint32_t ibase = static_cast<uint32_t>(m.frame.indices.size());
    m.frame.vertices.insert(m.frame.vertices.end(), d.vertices.begin(), d.vertices.end());
    // All indices go in before the commands, whose ranges are then worked out from ibase; a stored
    // first of 12 with 300 indices already in the frame becomes 312.
    for (const uint32_t i : d.indices) m.frame.indices.push_back(i + vbase);
    for (const Command& c : d.commands) {
        Command& last = m.frame.commands.back();
        // Index ranges are contiguous, so a command in the same state just grows.
        if (last.kind == CommandKind::DRAW && last.state == c.state &&
            last.first + last.count == ibase + c.first) {
            last.count += c.count;
            continue;
        }
        Command copy = c;
        copy.first += ibase;
        m.frame.commands.push_back(copy);
        if (m.calls_opened++ > 0) ++m.state_changes;
    }
}

// ---- Shaders -------------------------------------------------------------------------------

void Canvas::draw_vignette(const Rect& r, Vec2 rect_size, float strength) {
    Impl& m = *_impl;
    const State& s = _st();
    if (r.empty()) return;
    DrawState d = m.base_state(s);
    d.effect = Effect::VIGNETTE;
    d.rect_size = rect_size;
    // Alpha is folded into the strength, since the black vertices are packed without it.
    // draw_picture_vignetted passes its strength unchanged, because there picture_quad puts the
    // alpha into the tint.
    d.strength = strength * s.alpha;
    m.use(d, false);
    const uint32_t col = pack_premultiplied(BLACK);
    // These vertices have no texture coordinates; the last two bytes mark the corners, across and
    // down, as in picture_quad.
    const uint32_t a = m.add_vertex(s.xf.apply({r.x, r.y}), {}, col, KIND_SOLID, 0, 0, 0);
    m.add_vertex(s.xf.apply({r.right(), r.y}), {}, col, KIND_SOLID, 0, 255, 0);
    m.add_vertex(s.xf.apply({r.right(), r.bottom()}), {}, col, KIND_SOLID, 0, 255, 255);
    m.add_vertex(s.xf.apply({r.x, r.bottom()}), {}, col, KIND_SOLID, 0, 0, 255);
    m.quad(a, a + 1, a + 2, a + 3);
}

void Canvas::draw_picture_vignetted(const Picture& picture, const Rect& src, const Rect& dst, float strength) {
    Impl& m = *_impl;
    const State& s = _st();
    if (!picture || dst.empty() || src.empty()) return;
    DrawState d = m.base_state(s);
    d.texture = picture.id();
    d.effect = Effect::VIGNETTE;
    d.rect_size = {dst.w, dst.h};
    d.strength = strength;
    m.use(d, false);
    m.picture_quad(s, picture, src, dst, WHITE);
}

// The device pixels of the target under r (current units): the upright bounds of the
// transformed rectangle, within the target and the scissor. Empty when nothing is left.
IRect Canvas::_backdrop_pixels(const Rect& r) const {
    const Impl& m = *_impl;
    const State& s = _st();
    // All four corners are needed, because under a rotation any of them may be the outermost.
    const Vec2 c[4] = {s.xf.apply({r.x, r.y}), s.xf.apply({r.right(), r.y}),
                       s.xf.apply({r.right(), r.bottom()}), s.xf.apply({r.x, r.bottom()})};
    float x0 = c[0].x, y0 = c[0].y, x1 = c[0].x, y1 = c[0].y;
    for (const Vec2& p : c) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    Rect px = intersect({x0, y0, x1 - x0, y1 - y0}, {0, 0, m.target_px.x, m.target_px.y});
    if (s.scissor) px = intersect(px, s.scissor_px);
    if (px.empty()) return {};
    // Rounded outwards to whole pixels, with the width taken between the rounded edges: 4.5 to 9.5
    // becomes x 4, width 6.
    return {static_cast<int>(std::floor(px.x)), static_cast<int>(std::floor(px.y)),
            static_cast<int>(std::ceil(px.right()) - std::floor(px.x)),
            static_cast<int>(std::ceil(px.bottom()) - std::floor(px.y))};
}

void Canvas::draw_backdrop(const Rect& r, float radius_px, Color tint) {
    Impl& m = *_impl;
    const State& s = _st();
    // The blur works on upright pixel rectangles: take the bounds of the transformed rectangle.
    const IRect px = _backdrop_pixels(r);
    if (px.w <= 0 || px.h <= 0) return;
    // Carries its rectangle in the command and adds no vertices or indices. As it is not a draw
    // command, whatever is drawn next starts a new batch.
    Command cmd;
    cmd.kind = CommandKind::BACKDROP;
    cmd.state = m.base_state(s);
    cmd.rect = px;
    cmd.radius_px = std::max(0.0f, radius_px);
    cmd.tint = tint.faded(s.alpha);
    m.frame.commands.push_back(cmd);
    if (m.calls_opened++ > 0) ++m.state_changes;
}

bool Canvas::capture_backdrop(Layer& into, const Rect& r, float radius_px, Color tint, float scale) {
    Impl& m = *_impl;
    const State& s = _st();
    const IRect px = _backdrop_pixels(r);
    if (px.w <= 0 || px.h <= 0) return false;
    // The layer holds exactly the pixels it was taken from, so drawn back at r it lines up.
    if (!into.valid() || into.picture().width() != px.w || into.picture().height() != px.h) {
        // Lets go of the old texture before the new one is made. If the device then refuses, the
        // caller is left with an empty layer and false. A capture of unchanged pixel size skips
        // this and reuses the texture.
        into = {};
        const uint32_t id = _device.create_target(px.w, px.h);
        if (!id) return false;
        into._picture = Picture(make_texture(_device, id, px.w, px.h, TextureFormat::RGBA8));
    }
    // Set on reuse as well, because the same number of pixels can stand for a different size in
    // units once the transform has changed.
    into._size = {r.w, r.h};
    Command cmd;
    cmd.kind = CommandKind::BACKDROP;
    cmd.state = m.base_state(s);
    cmd.state.clip_depth = 0;  // the whole rectangle goes into the layer, whatever clips the frame
    cmd.rect = px;
    cmd.radius_px = std::max(0.0f, radius_px);
    cmd.tint = tint.faded(s.alpha);
    cmd.into = into.picture().id();
    // Limits the scale to between an eighth and full size.
    cmd.scale = std::clamp(scale, 0.125f, 1.0f);
    m.frame.commands.push_back(cmd);
    if (m.calls_opened++ > 0) ++m.state_changes;
    return true;
}

// ---- Null device ---------------------------------------------------------------------------

namespace {

// Accepts every call and draws nothing, so the canvas can run without a GPU. Ids count up from 1,
// because 0 is how a failed creation is reported.
class NullDevice final : public RenderDevice {
public:
    uint32_t create_texture(int, int, TextureFormat, const uint8_t*, const PictureOptions&) override {
        return _next++;
    }
    void update_texture(uint32_t, int, int, int, int, const uint8_t*) override {}
    void destroy_texture(uint32_t) override {}
    uint32_t create_target(int w, int h) override { return w > 0 && h > 0 ? _next++ : 0; }
    void submit(const FrameData& frame) override { _last = {frame.width, frame.height}; }
    // A black image the size of the last submitted frame; before any submit it is 0 by 0.
    Image read_frame() override { return Image(_last.x, _last.y, BLACK); }
    void present(int, int) override {}

private:
    uint32_t _next = 1;
    struct {
        int x = 0, y = 0;
    } _last;
};

}  // namespace

std::unique_ptr<RenderDevice> make_null_device() { return std::make_unique<NullDevice>(); }

}  // namespace engine
