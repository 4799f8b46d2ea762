#pragma once
// engine/canvas_device: what the canvas hands a rendering device, and the device interface.
//
// Private to the engine. A frame is one vertex array, one index array and a list of commands
// replayed in order. Vertices are already in device pixels of their target, colours packed and
// premultiplied; `kind` picks how the fragment is coloured:
//   KIND_SOLID  colour only          KIND_TEXTURE  texture x colour (premultiplied texture)
//   KIND_GLYPH  signed-distance glyph: coverage from the red channel around p0/255 (edge), with
//               p1/255 softening the ramp.
// p1, p2 also carry a shape-local position (0..255 across the drawn rectangle) for the colour
// filter's fade and the vignette.
//
// Targets: 0 is the frame (the device owns a framebuffer the window size); layers are targets
// with a texture. Every target is stored top row first, so textures and read-backs need no flip.
// Shaped clips are coverage masks: single-channel targets the size of the target they clip,
// one per clip depth, which every draw under the clip multiplies its colour by. Their edges
// are antialiased like any filled shape.
//
// Devices: canvas_gl.cpp (GLES 3 / WebGL 2) and make_null_device() here, which keeps textures
// as CPU records and counts the draw calls the frame would make (for tests without GL).

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/canvas.h"
#include "engine/image.h"

namespace engine {

enum VertexKind : uint8_t { KIND_SOLID = 0, KIND_TEXTURE = 1, KIND_GLYPH = 2 };

struct Vertex {
    float x, y;
    float u, v;
    uint32_t rgba;  // premultiplied
    uint8_t kind, p0, p1, p2;
};
static_assert(sizeof(Vertex) == 24);

// VIGNETTE without a texture lays the darkening over what is there; with one, it darkens the
// (opaque) picture it draws.
enum class Effect : uint8_t { NONE, COLOR_FILTER, VIGNETTE };

struct IRect {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const IRect&, const IRect&) = default;
};

// Everything that forces a new draw call when it changes.
struct DrawState {
    uint32_t texture = 0;   // 0: none bound (solid only)
    Blend blend = Blend::NORMAL;
    bool scissor = false;
    IRect scissor_rect;     // device pixels of the target, top-left origin
    uint8_t clip_depth = 0; // shaped clips in force: draw through the coverage mask of this depth
    Effect effect = Effect::NONE;
    ColorFilter filter;     // for COLOR_FILTER
    Vec2 rect_size;         // for COLOR_FILTER and VIGNETTE
    float strength = 0;     // for VIGNETTE
    friend bool operator==(const DrawState&, const DrawState&) = default;
};

enum class CommandKind : uint8_t {
    TARGET,         // switch target; clear it when `clear` is set
    DRAW,           // indexed triangles
    CLIP_PUSH,      // narrow the clip by a shape: the mask of depth clip_depth + 1 becomes the
                    // mask of clip_depth times the shape's antialiased coverage
    CLIP_POP,       // back to the mask of clip_depth (nothing to draw)
    BACKDROP,       // blur + tint the target under rect, in place, or into the layer `into`
};

struct Command {
    CommandKind kind = CommandKind::DRAW;
    DrawState state;
    uint32_t first = 0, count = 0;  // index range
    uint32_t target = 0;            // TARGET
    bool clear = false;
    Color clear_color;
    IRect rect;                     // BACKDROP, device pixels
    float radius_px = 0;
    Color tint;
    uint32_t into = 0;              // BACKDROP: 0 in place, else the layer target that gets it
    float scale = 1;                // BACKDROP into a layer: the blurred copy's size, 0..1 a side
};

struct FrameData {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<Command> commands;
    int width = 0, height = 0;  // frame target, device pixels
    void clear() {
        vertices.clear();
        indices.clear();
        commands.clear();
    }
};

// Draw calls the device makes for a frame: one per DRAW, three per BACKDROP (blur, blur,
// composite), one per CLIP_PUSH (drawing the shape into its mask). A BACKDROP into a layer
// paints its two blur passes at its scale (a quarter of the area at half size) and its
// composite at full size.
uint32_t count_draw_calls(const FrameData& frame);
// Draw calls, triangles and painted area of a frame (FrameStats without the state changes).
FrameStats measure_frame(const FrameData& frame);

enum class TextureFormat : uint8_t { RGBA8, R8 };

struct Picture::Texture {
    RenderDevice* device = nullptr;
    std::shared_ptr<const bool> device_alive;  // false once the device is gone
    uint32_t id = 0;
    int width = 0, height = 0;
    TextureFormat format = TextureFormat::RGBA8;
    ~Texture();
};

class RenderDevice {
public:
    // Pictures kept in caches past the end of the run (class-level caches outlive the platform)
    // must not call back into a device that no longer exists; they watch this flag.
    virtual ~RenderDevice() { *_alive = false; }
    std::shared_ptr<const bool> alive_flag() const { return _alive; }

    // A texture from straight-alpha RGBA (premultiplied by the device) or from R8 bytes; 0 on failure.
    virtual uint32_t create_texture(int w, int h, TextureFormat format, const uint8_t* pixels,
                                    const PictureOptions& options) = 0;
    virtual void update_texture(uint32_t id, int x, int y, int w, int h, const uint8_t* pixels) = 0;
    virtual void destroy_texture(uint32_t id) = 0;
    // A layer target of w x h pixels; its texture id is also its target id. 0 on failure.
    virtual uint32_t create_target(int w, int h) = 0;
    // Replays a frame. Frame target size comes from frame.width/height.
    virtual void submit(const FrameData& frame) = 0;
    // The frame target's pixels after the last submit (opaque RGBA, top row first).
    virtual Image read_frame() = 0;
    // Desktop/web window: copies the frame target to the window's framebuffer.
    virtual void present(int window_px_w, int window_px_h) = 0;
    // Waits until the GPU (or software renderer) has drawn everything submitted; for benchmarks.
    virtual void finish() {}

private:
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// A device without GL for tests: textures are records, submit() only checks the frame.
std::unique_ptr<RenderDevice> make_null_device();

}  // namespace engine
