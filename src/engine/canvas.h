#pragma once
// engine/canvas: immediate-mode 2D drawing in logical units, batched into few draw calls.
//
// Use: the platform owns one Canvas and hands it to the app's frame callback between
// begin_frame() and end_frame(). Views call the drawing functions in back-to-front order; the
// canvas tessellates on the CPU into one vertex buffer for the whole frame and records a draw
// command only when the texture, blend mode, clip or shader changes (stats() tells how many).
// At end_frame() the device uploads that buffer once and replays the commands.
//
//   State ....... save()/restore(), translate/scale/rotate/transform, set_alpha, set_blend,
//                 clip_rect (scissor while the transform keeps rectangles upright), clip_shape
//                 (any polygon, antialiased, through a coverage mask), set_color_filter
//   Shapes ...... fill_polygon (convex or concave, one colour or one per vertex, with a 1-pixel
//                 antialiased fringe), fill_textured, fill_rect, fill_circle, draw_mesh
//   Lines ....... stroke_polyline, stroke_line, stroke_arc, stroke_circle (antialiased)
//   Pictures .... make_picture(Image) -> Picture; draw_picture, draw_picture_region
//   Layers ...... make_layer(w, h); begin_layer/end_layer redirect drawing into it; draw_layer
//   Retained .... begin_recording/end_recording keep tessellated drawing; replay_recording
//   Shaders ..... colour filter (CSS-like hue/saturate/contrast/brightness + fade mask) applied to
//                 pictures while set; draw_vignette (also fused with a picture:
//                 draw_picture_vignetted); draw_backdrop (blur + tint what is behind)
//   Text ........ engine/text.h draws glyph runs through draw_glyphs()
//
// Units: logical units, y down. The pixel ratio (device pixels per unit) enters once, in
// begin_frame(); antialiasing fringes are one device pixel wide whatever the transform.
//
// Lifetimes: Pictures and Layers are shared handles; the texture lives until the last copy goes
// (freed after the frame that last drew it). A handle kept after its device is gone (a cache
// that lives to the end of the program) becomes inert and is safe to destroy. A null Picture (from an empty Image, or a failed
// load) is valid and draws nothing. Degenerate input (fewer than 3 points, zero area, zero width)
// draws nothing. Nothing here throws or reports errors; device failures go to the error log.
//
// Platform notes: canvas_gl.cpp serves GLES 3.0 on the desktop and WebGL 2 in the browser alike;
// the headless test device (make_null_device) records frames without any GL.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/geometry2d.h"
#include "engine/image.h"

namespace engine {

class RenderDevice;
class GlyphAtlas;
struct FrameData;
struct IRect;

enum class Blend : uint8_t { NORMAL, MULTIPLY, ADDITIVE };

// Colour filter parameters; the defaults change nothing. Hue rotation, saturation, contrast and
// brightness act like the CSS filter functions of those names, applied in that order; the
// picture then fades out from `mask_from` (a fraction of the drawn rectangle's height) to its
// bottom edge. 2.0 lies beyond the picture and fades nothing.
struct ColorFilter {
    float hue_deg = 0, saturation = 1, contrast = 1, brightness = 1, mask_from = 2;
    friend bool operator==(const ColorFilter&, const ColorFilter&) = default;
};

struct PictureOptions {
    bool mipmaps = true;   // trilinear minification for pictures drawn smaller than they are
    bool linear = true;    // false: nearest-neighbour (pixel art, test patterns)
    bool repeat = false;   // wrap instead of clamping at the edges
    int mip_levels = 0;    // with mipmaps: how many levels below the picture at most (0: all)
    // The image's colours are already multiplied by its alpha (premultiply(), done on a worker
    // thread with the decoding), so the upload does not do it on the frame thread.
    bool premultiplied = false;
};

// A texture on the device; null when made from an empty Image. Cheap to copy.
class Picture {
public:
    Picture() = default;
    bool valid() const { return static_cast<bool>(_t); }
    explicit operator bool() const { return valid(); }
    int width() const;
    int height() const;
    uint32_t id() const;  // the device's texture id (0 for null)

    struct Texture;  // owned by the device; shared by copies
    explicit Picture(std::shared_ptr<Texture> t) : _t(std::move(t)) {}

private:
    std::shared_ptr<Texture> _t;
};

// An offscreen drawing target the size of a rectangle in logical units; its contents stay until
// drawn again, so a view can cache what did not change and just draw_layer() it each frame.
class Layer {
public:
    Layer() = default;
    bool valid() const { return _picture.valid(); }
    Vec2 size() const { return _size; }  // logical units
    const Picture& picture() const { return _picture; }

private:
    friend class Canvas;
    Picture _picture;
    Vec2 _size;
};

// Geometry kept from an earlier frame: what was drawn between begin_recording() and
// end_recording(), tessellated and batched, ready to be replayed unchanged. Cheap to copy.
class Recording {
public:
    bool empty() const;
    struct Data;  // the canvas's own vertex and command records

private:
    friend class Canvas;
    std::shared_ptr<const Data> _d;
};

struct MeshVertex {
    Vec2 pos;
    Vec2 uv;  // 0..1 over the picture
    Color color = WHITE;
};

// One glyph quad of a text run: where it goes (logical units) and its atlas cell (texels).
struct GlyphQuad {
    Rect dst;
    Rect src;
};

// How a run of signed-distance glyphs is coloured: the glyph edge lies at `edge` (0..1 of the
// distance field), and `soften` widens the ramp (0: one pixel, for crisp text).
struct GlyphPaint {
    Color color = WHITE;
    float edge = 0.5f;
    float soften = 0;
};

struct FrameStats {
    uint32_t draw_calls = 0;   // draw calls of the last finished frame (the backdrop counts its passes)
    uint32_t vertices = 0;
    uint32_t indices = 0;
    uint32_t state_changes = 0;  // texture/blend/clip/shader changes that forced a new call
    uint32_t triangles = 0;      // triangles drawn, layers and clip masks included
    // Device pixels covered by those triangles, summed (overlaps count twice): an upper bound of
    // the fill work. The backdrop counts its rectangle once per pass. Compare with frame_pixels.
    double pixels = 0;
    double frame_pixels = 0;     // the frame's own area in device pixels
};

class Canvas {
public:
    explicit Canvas(RenderDevice& device);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // ---- Frame -------------------------------------------------------------------------------
    // Starts a frame of px_w x px_h device pixels; logical size = pixels / pixel_ratio.
    void begin_frame(int px_w, int px_h, float pixel_ratio, Color clear = BLACK);
    // Tessellated frame goes to the device; stats() describe it from now on.
    void end_frame();
    // The frame recorded so far (tests inspect batching through it).
    const FrameData& frame() const;
    // Draw calls, vertices and state changes of the last finished frame.
    FrameStats stats() const { return _stats; }
    // The frame's size in logical units, and device pixels per unit.
    Vec2 size() const { return _size; }
    float pixel_ratio() const { return _ratio; }
    // The device behind the canvas (for benchmarks: finish()).
    RenderDevice& device() { return _device; }
    // The glyph atlas of this canvas's text (engine/text.h), made on first use.
    GlyphAtlas& glyph_atlas();

    // ---- State -------------------------------------------------------------------------------
    // Pushes the transform, alpha, blend, clip and filter; restore() pops them.
    void save();
    void restore();
    // Move, scale or turn the units of what is drawn next (radians, clockwise on screen).
    void translate(float x, float y);
    void scale(float sx, float sy);
    void rotate(float radians);
    // Applies m after the current transform's own units (like CanvasRenderingContext2D.transform).
    void transform(const Affine& m);
    // Replaces the transform (units to logical units); reads it back.
    void set_transform(const Affine& m);
    Affine current_transform() const;
    // Multiplies the alpha of everything drawn until restore().
    void set_alpha(float alpha);
    // How what is drawn next combines with what is there: normal, multiply or additive.
    void set_blend(Blend blend);
    // Narrows the clip to a rectangle (current units); rotated transforms clip by shape.
    void clip_rect(const Rect& r);
    // Narrows the clip to a polygon (current units), with an antialiased edge.
    void clip_shape(std::span<const Vec2> points);
    // Pictures, meshes and layers drawn from now on go through the colour filter.
    void set_color_filter(const ColorFilter& filter);
    // Pictures draw unfiltered again (restore() does this too).
    void clear_color_filter();

    // ---- Shapes ------------------------------------------------------------------------------
    // Any simple polygon, either winding, convex or not, in one colour or a colour per point.
    void fill_polygon(std::span<const Vec2> points, Color color, bool antialias = true);
    void fill_polygon(std::span<const Vec2> points, std::span<const Color> colors, bool antialias = true);
    // uvs: one per point, 0..1 over the picture; the tint multiplies the picture.
    void fill_textured(std::span<const Vec2> points, const Picture& picture, std::span<const Vec2> uvs,
                       Color tint = WHITE, bool antialias = false);
    // A rectangle; its edges get a fringe only where they do not sit on whole pixels.
    void fill_rect(const Rect& r, Color color);
    // segments 0: as many as the on-screen radius needs for a smooth edge.
    void fill_circle(Vec2 centre, float radius, Color color, int segments = 0);
    // Triangles of a mesh (indices into vertices); a null picture draws them in vertex colours.
    void draw_mesh(std::span<const MeshVertex> vertices, std::span<const uint32_t> indices,
                   const Picture& picture = {});

    // ---- Lines -------------------------------------------------------------------------------
    // An antialiased line through the points (closed: back to the first); width in current units.
    void stroke_polyline(std::span<const Vec2> points, Color color, float width, bool closed = false);
    void stroke_line(Vec2 a, Vec2 b, Color color, float width);
    // Angles in radians from +x, growing clockwise on screen (y down).
    void stroke_arc(Vec2 centre, float radius, float from, float to, Color color, float width, int segments = 0);
    // A circle's outline (segments 0: as many as its size on screen needs).
    void stroke_circle(Vec2 centre, float radius, Color color, float width, int segments = 0);

    // ---- Pictures ----------------------------------------------------------------------------
    // A texture from an image; a null Picture if the image is empty.
    Picture make_picture(const Image& image, const PictureOptions& options = {});
    // A texture from a PNG or JPEG file; a null Picture (drawing nothing) if it is missing or broken.
    Picture load_picture(const std::string& path, const PictureOptions& options = {});
    // Replaces a w x h block of a picture made earlier (single-channel pictures take 1 byte/px).
    void update_picture(const Picture& picture, int x, int y, int w, int h, const uint8_t* pixels);
    // A single-channel w x h picture (glyph atlases); contents start at zero.
    Picture make_alpha_picture(int w, int h);
    // The whole picture stretched over dst, multiplied by the tint (its alpha is the opacity).
    void draw_picture(const Picture& picture, const Rect& dst, Color tint = WHITE);
    // src in picture pixels.
    void draw_picture_region(const Picture& picture, const Rect& src, const Rect& dst, Color tint = WHITE);
    // Signed-distance glyph quads from a single-channel atlas (engine/text.h builds these).
    void draw_glyphs(const Picture& atlas, std::span<const GlyphQuad> quads, const GlyphPaint& paint);

    // ---- Layers ------------------------------------------------------------------------------
    // An offscreen target of w x h logical units at the current pixel ratio.
    Layer make_layer(float w, float h);
    // Draws into the layer until end_layer(), in the layer's own units from (0, 0), cleared first.
    void begin_layer(Layer& layer, Color clear = TRANSPARENT);
    // The same, drawing over what the layer already holds (nothing is cleared).
    void begin_layer_over(Layer& layer);
    void end_layer();
    // Draws a layer's contents like a picture.
    void draw_layer(const Layer& layer, const Rect& dst, float opacity = 1);

    // ---- Retained geometry -------------------------------------------------------------------
    // Everything drawn until end_recording() is also kept, so a later frame can draw the same
    // again without tessellating it: replay_recording() adds it where and as it was drawn (same
    // transform, clip and target), merging into the open batch when the state matches. A view
    // whose drawing changes only now and then keeps one and paints no more than its shapes,
    // where an offscreen layer would also paint its whole rectangle again every frame.
    // Shaped clips and layers begun inside are not kept. The pictures drawn must outlive it.
    void begin_recording();
    Recording end_recording();
    void replay_recording(const Recording& recording);

    // ---- Shaders -----------------------------------------------------------------------------
    // Darkens the rectangle toward its edges; rect_size shapes the falloff (usually the rect's size).
    void draw_vignette(const Rect& r, Vec2 rect_size, float strength = 0.55f);
    // A region of an opaque picture over dst, darkened toward dst's edges exactly as
    // draw_vignette(dst, dst's size, strength) drawn over it would, in one pass: a cached
    // full-screen layer and its vignette then paint the screen once instead of twice.
    void draw_picture_vignetted(const Picture& picture, const Rect& src, const Rect& dst, float strength = 0.55f);
    // Blurs what is already drawn under r by radius_px device pixels, then lays the tint over it.
    void draw_backdrop(const Rect& r, float radius_px, Color tint);
    // The same blur and tint, kept: what is drawn so far under r goes, blurred and tinted, into
    // `into` (made, or made anew, the size of r's device pixels) and the target is left as it
    // is. Drawing the layer at r on later frames (draw_layer) then shows the same backdrop for
    // one textured quad, where draw_backdrop blurs three full passes every frame. scale < 1
    // blurs a smaller copy (0.5: half the pixels on a side, a quarter of the work) with the
    // radius scaled alike, which for a soft blur looks the same. Shaped clips are ignored (the
    // whole rectangle is kept). False, with the layer untouched, when r covers no pixel.
    bool capture_backdrop(Layer& into, const Rect& r, float radius_px, Color tint, float scale = 1);

private:
    struct State;
    struct Impl;
    void _begin_layer(Layer& layer, bool clear_first, Color clear);
    IRect _backdrop_pixels(const Rect& r) const;
    State& _st();
    const State& _st() const;

    RenderDevice& _device;
    std::unique_ptr<Impl> _impl;
    std::unique_ptr<GlyphAtlas> _atlas;
    FrameStats _stats;
    Vec2 _size;
    float _ratio = 1;
};

}  // namespace engine
