/*
 * Rectangle overlap, and colour conversion from hex text to floats and on to packed bytes.
 */
#include "engine/geometry2d.h"

#include <algorithm>

#include "engine/text_util.h"

namespace engine {

Rect intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.right(), b.right()), y1 = std::min(a.bottom(), b.bottom());
    // Rectangles that only share an edge count as not meeting, and the result never has a negative
    // size.
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

namespace {


}  // namespace

std::optional<Color> parse_hex_color(std::string_view text) {
    if (!text.empty() && text[0] == '#') text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 8) return std::nullopt;
    float ch[4] = {0, 0, 0, 1};
    // Six digits make three passes and leave alpha at 1. The pair "80" gives 8 * 16 + 0 = 128,
    // stored as about 0.502.
    for (size_t i = 0; i < text.size() / 2; ++i) {
        const int hi = hex_digit(text[2 * i]), lo = hex_digit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        ch[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return Color{ch[0], ch[1], ch[2], ch[3]};
}

Color hex(std::string_view text) { return parse_hex_color(text).value_or(BLACK); }

uint32_t pack_premultiplied(const Color& c) {
    const float a = std::clamp(c.a, 0.0f, 1.0f);
    // Adding 0.5 makes the truncating cast round to nearest. Red at half alpha gives 127.5 + 0.5 =
    // 128 for both red and alpha, packed as 0x80000080.
    auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return byte(c.r * a) | (byte(c.g * a) << 8) | (byte(c.b * a) << 16) | (byte(a) << 24);
}

}  // namespace engine
