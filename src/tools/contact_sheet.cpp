/*
 * Turns a list of shot names into one labelled grid picture. write() loads and crops each PNG into
 * a Tile and hands the list to compose(), which sizes the sheet from the tile count and the style,
 * then paints each cell with either a shrunken picture or a flat fill, and a label below. Nothing
 * is kept between calls: the label font is loaded anew for each sheet and dropped with it.
 */
#include "tools/contact_sheet.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <stb_truetype.h>

#include "engine/text.h"

using engine::Color;
using engine::Image;

namespace contact_sheet {
namespace {

const Color SHEET = engine::hex("#0B1D4D");
const Color EMPTY_CELL = engine::hex("#1b3f8f");
const Color LABEL = engine::hex("#FFE6BF");
const Color MISSING_LABEL = engine::hex("#FF8A70");

// A label face read once per sheet; none when no font file can be read.
class LabelFont {
public:
    explicit LabelFont(const std::string& data_root) {
        std::vector<std::string> paths;
        if (!data_root.empty()) {
            paths.push_back(data_root + "fonts/Fredoka-SemiBold.ttf");
            paths.push_back(data_root + "fonts/Fallback-Bold.ttf");
        }
        if (auto sys = engine::find_system_font("DejaVu Sans", 700)) paths.push_back(*sys);
        // The first file that both reads and parses wins, so the data root's fonts go before the
        // system's. If none does, _ok stays false and draw() returns at once.
        for (const std::string& p : paths) {
            auto bytes = engine::read_file_bytes(p);
            if (!bytes || bytes->empty()) continue;
            // The bytes move into the member before stbtt_InitFont because _info keeps pointing
            // into them; a local buffer would leave it dangling.
            _bytes = std::move(*bytes);
            const int offset = stbtt_GetFontOffsetForIndex(_bytes.data(), 0);
            if (offset >= 0 && stbtt_InitFont(&_info, _bytes.data(), offset)) {
                _ok = true;
                return;
            }
        }
    }

    // Writes one line of ASCII text centred on cx with its baseline at y, clipped to max_w.
    void draw(Image& img, const std::string& text, int cx, int baseline, float px, int max_w, Color colour) const {
        if (!_ok || text.empty()) return;
        const float scale = stbtt_ScaleForPixelHeight(&_info, px);
        float width = 0;
        for (unsigned char ch : text) width += _advance(ch) * scale;
        // Long names shrink rather than spill into the next cell.
        const float fit = width > max_w ? max_w / width : 1.0f;
        // A name measuring 240 px in a 180 px cell gets fit 0.75, and its pen starts at cx - 90,
        // the cell's left edge.
        const float s = scale * fit;
        float pen = cx - width * fit / 2;
        for (unsigned char ch : text) {
            int w = 0, h = 0, xo = 0, yo = 0;
            // A glyph without ink, such as a space, comes back with zero size and no bitmap: the
            // loops are skipped and only the pen moves. The offset yo counts down from the
            // baseline, so it is negative for ink above it.
            unsigned char* bmp = stbtt_GetCodepointBitmap(&_info, s, s, ch, &w, &h, &xo, &yo);
            const int x0 = int(std::lround(pen)) + xo, y0 = baseline + yo;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const float a = bmp[y * w + x] / 255.0f;
                    if (a <= 0) continue;
                    // The glyph bitmap holds coverage, so edge pixels are mixed with what the
                    // sheet already has there.
                    const Color under = img.get(x0 + x, y0 + y);
                    img.set(x0 + x, y0 + y, {under.r + (colour.r - under.r) * a, under.g + (colour.g - under.g) * a,
                                             under.b + (colour.b - under.b) * a, 1});
                }
            }
            stbtt_FreeBitmap(bmp, nullptr);
            pen += _advance(ch) * s;
        }
    }

private:
    // In unscaled font units; callers multiply by their scale. Kerning is not applied.
    int _advance(unsigned char ch) const {
        int adv = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&_info, ch, &adv, &lsb);
        return adv;
    }

    std::vector<unsigned char> _bytes;
    stbtt_fontinfo _info{};
    bool _ok = false;
};

void fill(Image& img, int x0, int y0, int w, int h, Color c) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) img.set(x, y, c);
}

// Averages the source pixels under each target pixel: a shrunk screenshot stays legible
// instead of shimmering the way point sampling does.
void draw_scaled(Image& dst, const Image& src, int x0, int y0, int w, int h) {
    const float sx = float(src.width()) / w, sy = float(src.height()) / h;
    for (int y = 0; y < h; ++y) {
        // At least one source row is taken even when enlarging. Shrinking 1920 rows to 320 gives
        // sy = 6, so target row 1 averages source rows 6 to 11.
        const int ya = int(y * sy), yb = std::max(ya + 1, int((y + 1) * sy));
        for (int x = 0; x < w; ++x) {
            const int xa = int(x * sx), xb = std::max(xa + 1, int((x + 1) * sx));
            float r = 0, g = 0, b = 0;
            int n = 0;
            for (int v = ya; v < yb && v < src.height(); ++v) {
                for (int u = xa; u < xb && u < src.width(); ++u) {
                    const Color c = src.get(u, v);
                    r += c.r, g += c.g, b += c.b, ++n;
                }
            }
            if (n > 0) dst.set(x0 + x, y0 + y, {r / n, g / n, b / n, 1});
        }
    }
}

// The style's crop of a shot, or the shot itself where the crop is empty or not inside it.
Image cropped(Image shot, const Style& style) {
    const bool inside = style.crop_w > 0 && style.crop_h > 0 && style.crop_x >= 0 && style.crop_y >= 0 &&
                        style.crop_x + style.crop_w <= shot.width() && style.crop_y + style.crop_h <= shot.height();
    if (!inside || (style.crop_w == shot.width() && style.crop_h == shot.height())) return shot;
    Image part(style.crop_w, style.crop_h);
    for (int y = 0; y < style.crop_h; ++y) {
        for (int x = 0; x < style.crop_w; ++x) part.set(x, y, shot.get(style.crop_x + x, style.crop_y + y));
    }
    return part;
}

}  // namespace

Image compose(const std::vector<Tile>& tiles, const Style& style) {
    // Fewer tiles than columns narrow the sheet: 4 tiles with 6 columns give 4. The lower bounds
    // of 1 keep the divisions below valid for an empty list, which yields one blank cell.
    const int cols = std::max(1, std::min<int>(style.columns, std::max<size_t>(1, tiles.size())));
    // Rounds up, so 13 tiles in 6 columns take 3 rows.
    const int rows = std::max<int>(1, (int(tiles.size()) + cols - 1) / cols);
    const int pitch_x = style.cell_w + style.gap, pitch_y = style.cell_h + style.label_h + style.gap;
    Image sheet(style.gap + cols * pitch_x, style.gap + rows * pitch_y, SHEET);
    const LabelFont font(style.data_root);
    for (size_t i = 0; i < tiles.size(); ++i) {
        const Tile& t = tiles[i];
        const int cx = style.gap + int(i % cols) * pitch_x, cy = style.gap + int(i / cols) * pitch_y;
        const bool have = !t.image.empty();
        if (have) {
            // The smaller ratio makes both sides fit. A 1920x1080 shot in a 180x320 cell gets k =
            // 0.09375, so 180x101, and sits 109 px down from the cell's top.
            const float k = std::min(float(style.cell_w) / t.image.width(), float(style.cell_h) / t.image.height());
            const int w = std::max(1, int(t.image.width() * k)), h = std::max(1, int(t.image.height() * k));
            draw_scaled(sheet, t.image, cx + (style.cell_w - w) / 2, cy + (style.cell_h - h) / 2, w, h);
        } else {
            fill(sheet, cx, cy, style.cell_w, style.cell_h, EMPTY_CELL);
        }
        const float px = style.label_h * 0.72f;
        font.draw(sheet, have ? t.name : t.name + " (missing)", cx + style.cell_w / 2,
                  cy + style.cell_h + int(style.label_h * 0.78f), px, style.cell_w, have ? LABEL : MISSING_LABEL);
    }
    return sheet;
}

bool write(const std::string& dir, const std::vector<std::string>& names, const std::string& out_path,
           const Style& style) {
    std::vector<Tile> tiles;
    tiles.reserve(names.size());
    for (const std::string& n : names) {
        // A shot that fails to load becomes an empty image. No crop fits inside that, so cropped()
        // returns it unchanged and compose() marks the cell as missing; the tile keeps its place
        // in the order.
        tiles.push_back({n, cropped(engine::load_image(dir + "/" + n + ".png").value_or(Image{}), style)});
    }
    return engine::write_png(compose(tiles, style), out_path);
}

}  // namespace contact_sheet
