#pragma once
// engine/sprite_atlas: many small pictures packed into one texture, so drawing them batches.
//
// A draw call ends wherever the texture changes; a board of bubbles in seven colours, their
// shadows and the aiming pearls would change texture at almost every quad if each sprite were
// its own texture. An atlas packs them into one sheet, and a Sprite is that sheet plus the cell
// to draw (canvas.draw_sprite, or draw_picture_region with its src).
//
// Use: list the images once (add), then build(canvas): every image is copied into the sheet
// and the sheet uploaded. Cells start on a grid of ATLAS_ALIGN texels with at least that much
// transparent padding between them, and the sheet keeps ATLAS_MIP_LEVELS mipmap levels at most,
// so every mipmap texel of a cell is made from that cell's texels alone and linear filtering
// at any kept level reads padding, never a neighbour: sprites look as they would in textures
// of their own. pack() is the layout alone (pure, for tests and for sizing).
//
// Lifetimes: the Sprites share the sheet's Picture; it lives while any of them does.
// Failures: an empty image gets an empty cell and a null Sprite (draws nothing); images that do
// not fit within ATLAS_MAX_WIDTH in one row are placed on rows of their own.

#include <string>
#include <vector>

#include "engine/canvas.h"
#include "engine/geometry2d.h"
#include "engine/image.h"

namespace engine {

constexpr int ATLAS_ALIGN = 16;        // texels: the cell grid and the least padding between cells
constexpr int ATLAS_MIP_LEVELS = 4;    // 2^4 = ATLAS_ALIGN: the deepest level that stays clean
constexpr int ATLAS_MAX_WIDTH = 1024;  // texels: rows wrap beyond this

// One picture within a sheet; null when the sheet is.
struct Sprite {
    Picture sheet;
    Rect src;  // texels of the sheet
    bool valid() const { return sheet.valid() && !src.empty(); }
    explicit operator bool() const { return valid(); }
};

// Draws a sprite stretched over dst, multiplied by the tint.
inline void draw_sprite(Canvas& canvas, const Sprite& sprite, const Rect& dst, Color tint = WHITE) {
    if (sprite) canvas.draw_picture_region(sprite.sheet, sprite.src, dst, tint);
}

// Where each of the given sizes goes (shelf packing in the order given) and the sheet's size.
struct AtlasLayout {
    std::vector<Rect> cells;  // texels, one per size, in the same order
    int width = 0, height = 0;
};
AtlasLayout pack_atlas(const std::vector<Vec2>& sizes);

class SpriteAtlas {
public:
    // Adds an image; returns its index for sprite().
    size_t add(Image image);
    // Packs, composes and uploads the sheet (mipmapped, linear). Later adds are ignored.
    void build(Canvas& canvas);
    bool built() const { return _sheet.valid(); }
    size_t size() const { return _images.size(); }
    Sprite sprite(size_t index) const;
    const AtlasLayout& layout() const { return _layout; }
    const Picture& sheet() const { return _sheet; }
    // The composed sheet without uploading it (tests).
    Image compose() const;

private:
    std::vector<Image> _images;
    AtlasLayout _layout;
    Picture _sheet;
};

}  // namespace engine
