#pragma once
// engine/image: pictures in memory, decoded from files or written pixel by pixel.
//
//   Image img(64, 64);  img.set(x, y, colour);      a picture made in code
//   auto img = load_image("art/bg.jpg");             PNG or JPEG from a file (none if missing)
//   write_png(img, "shot.png");                      a PNG file, as the screenshots use
//   linear_gradient(...), radial_gradient(...)       small gradient pictures to stretch over shapes
//
// An Image owns its pixels: 8-bit RGBA, straight alpha, rows top to bottom. An empty Image
// (0 x 0) is the valid "nothing" of a picture that failed to load: turning it into a texture
// gives a null Picture, which draws nothing. Decoding and writing report failure as an empty
// optional or false and write one line to the error log; they never throw.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/geometry2d.h"

namespace engine {

class Image {
public:
    Image() = default;
    // A w x h picture, every pixel `fill`.
    Image(int w, int h, Color fill = TRANSPARENT);

    int width() const { return _w; }
    int height() const { return _h; }
    bool empty() const { return _w <= 0 || _h <= 0; }

    // One pixel; outside the picture set() does nothing and get() gives transparent.
    void set(int x, int y, Color c);
    Color get(int x, int y) const;
    // Raw access: 4 bytes per pixel, rows of width() pixels, top row first.
    uint8_t* data() { return _px.data(); }
    const uint8_t* data() const { return _px.data(); }
    std::span<uint8_t, 4> pixel(int x, int y) {
        return std::span<uint8_t, 4>(_px.data() + (static_cast<size_t>(y) * _w + x) * 4, 4);
    }

private:
    int _w = 0, _h = 0;
    std::vector<uint8_t> _px;
};

// ---- Files ---------------------------------------------------------------------------------
// Decodes PNG or JPEG bytes; none if they are neither (logged).
std::optional<Image> decode_image(std::span<const uint8_t> bytes);
// Reads and decodes a file; none if it is missing (not logged) or does not decode (logged).
std::optional<Image> load_image(const std::string& path);
// Multiplies every pixel's colour by its alpha, in place: what a texture holds. A worker thread
// that decodes pictures does this too, so their upload (PictureOptions::premultiplied) does not.
void premultiply(Image& image);
// Writes a PNG (RGB when every pixel is opaque, else RGBA); false on failure (logged).
bool write_png(const Image& image, const std::string& path);
// The whole file, or none if it cannot be read.
std::optional<std::vector<uint8_t>> read_file_bytes(const std::string& path);

// ---- Gradients -----------------------------------------------------------------------------
// A w x h picture shading from colours[0] along the direction (x0, y0) -> (x1, y1), given in
// fractions of the picture; stops give the offsets (0..1) of the colours, or empty to spread them.
Image linear_gradient(int w, int h, std::span<const Color> colours, std::span<const float> stops,
                      Vec2 from = {0.5f, 0}, Vec2 to = {0.5f, 1});
// A w x h radial gradient around `centre` (fractions) out to `reach` (fraction of the size).
Image radial_gradient(int w, int h, std::span<const Color> colours, std::span<const float> stops,
                      Vec2 centre = {0.5f, 0.5f}, float reach = 0.75f);

}  // namespace engine
