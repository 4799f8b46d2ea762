/*
 * Lays images out in rows on one sheet, copies their pixels into it and hands out sprites by
 * index. The layout keeps one cell per image in the order of adding, so an index from add stays
 * good for sprite even after build has released the images. compose and build each run pack_atlas
 * over the same sizes, so the uploaded pixels and the stored cells agree.
 */
#include "engine/sprite_atlas.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// Rounds up to the next multiple of ATLAS_ALIGN: 1 and 16 give 16, 17 gives 32.
int align_up(int v) { return (v + ATLAS_ALIGN - 1) / ATLAS_ALIGN * ATLAS_ALIGN; }

}  // namespace

AtlasLayout pack_atlas(const std::vector<Vec2>& sizes) {
    AtlasLayout out;
    // Shelves: cells left to right, a new shelf when the row is full. The sheet's edge clamps,
    // so the padding is needed between cells only.
    int x = 0, y = 0, shelf = 0;
    for (const Vec2& s : sizes) {
        const int w = static_cast<int>(s.x), h = static_cast<int>(s.y);
        if (w <= 0 || h <= 0) {
            // The empty cell holds the place, so later indices still match their images.
            out.cells.push_back({});
            continue;
        }
        // The x > 0 test lets an image wider than the limit open a row; without it, one would wrap
        // from a row that is still empty.
        if (x > 0 && x + w > ATLAS_MAX_WIDTH) {
            y += shelf + ATLAS_ALIGN;
            x = 0, shelf = 0;
        }
        out.cells.push_back({float(x), float(y), float(w), float(h)});
        out.width = std::max(out.width, align_up(x + w));
        shelf = std::max(shelf, align_up(h));
        // A cell 20 wide at x 0 fills up to 32, and the next starts at 48 after the padding.
        x = align_up(x + w) + ATLAS_ALIGN;
    }
    out.height = y + shelf;
    return out;
}

size_t SpriteAtlas::add(Image image) {
    _images.push_back(std::move(image));
    return _images.size() - 1;
}

Image SpriteAtlas::compose() const {
    std::vector<Vec2> sizes;
    for (const Image& img : _images) sizes.push_back({float(img.width()), float(img.height())});
    const AtlasLayout layout = pack_atlas(sizes);
    if (layout.width <= 0 || layout.height <= 0) return {};
    Image sheet(layout.width, layout.height);
    for (size_t i = 0; i < _images.size(); ++i) {
        const Image& img = _images[i];
        const Rect& cell = layout.cells[i];
        if (cell.empty()) continue;
        for (int row = 0; row < img.height(); ++row) {
            // Pixels are four bytes each; every row is copied separately because the sheet is
            // usually wider than the image.
            std::memcpy(sheet.data() + ((size_t(cell.y) + row) * sheet.width() + size_t(cell.x)) * 4,
                        img.data() + size_t(row) * img.width() * 4, size_t(img.width()) * 4);
        }
    }
    return sheet;
}

void SpriteAtlas::build(Canvas& canvas) {
    if (_sheet.valid()) return;
    std::vector<Vec2> sizes;
    for (const Image& img : _images) sizes.push_back({float(img.width()), float(img.height())});
    _layout = pack_atlas(sizes);
    PictureOptions options;
    options.mip_levels = ATLAS_MIP_LEVELS;
    _sheet = canvas.make_picture(compose(), options);
    _images.clear();  // the sheet holds them now
    _images.shrink_to_fit();
}

Sprite SpriteAtlas::sprite(size_t index) const {
    if (!_sheet.valid() || index >= _layout.cells.size()) return {};
    return {_sheet, _layout.cells[index]};
}

}  // namespace engine
