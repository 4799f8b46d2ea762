/*
 * Turns picture files into RGBA pixels and back, and computes gradient pictures. Reading goes from
 * the file's bytes through stb_image into an Image that owns a copy; writing encodes the whole PNG
 * in memory before it opens the file. The gradients reduce each pixel to one position between 0
 * and 1, look up its colour there and store it through Image::set, which rounds it to bytes.
 * Premultiplying overwrites the pixels in place, so it belongs after any work that needs straight
 * alpha.
 */
#include "engine/image.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "engine/engine.h"

namespace engine {

namespace {

// Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, cut to 255.
// Clamping first keeps the cast within range.
uint8_t to_byte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

Image::Image(int w, int h, Color fill) {
    // A size of zero or less leaves the picture 0 x 0 with no pixels.
    if (w <= 0 || h <= 0) return;
    _w = w;
    _h = h;
    _px.resize(static_cast<size_t>(w) * h * 4);
    const uint8_t c[4] = {to_byte(fill.r), to_byte(fill.g), to_byte(fill.b), to_byte(fill.a)};
    for (size_t i = 0; i < _px.size(); i += 4) std::copy(c, c + 4, _px.begin() + i);
}

void Image::set(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= _w || y >= _h) return;
    auto p = pixel(x, y);
    p[0] = to_byte(c.r), p[1] = to_byte(c.g), p[2] = to_byte(c.b), p[3] = to_byte(c.a);
}

Color Image::get(int x, int y) const {
    if (x < 0 || y < 0 || x >= _w || y >= _h) return TRANSPARENT;
    // In a picture 10 wide, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92. Widening y first
    // keeps the product from overflowing an int.
    const uint8_t* p = _px.data() + (static_cast<size_t>(y) * _w + x) * 4;
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

std::optional<std::vector<uint8_t>> read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::optional<Image> decode_image(std::span<const uint8_t> bytes) {
    int w = 0, h = 0, channels = 0;
    // An empty file reads as an empty vector, not as a failure, and ends here.
    if (bytes.empty()) return std::nullopt;
    // The last argument asks for four channels whatever the file holds, so the copy below can
    // count on 4 bytes per pixel; channels receives the file's own number.
    uint8_t* px = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!px) {
        log_error(std::string("image: cannot decode (") + stbi_failure_reason() + ")");
        return std::nullopt;
    }
    Image img(w, h);
    std::copy(px, px + static_cast<size_t>(w) * h * 4, img.data());
    // The buffer belongs to stb and must go back through its own free function once copied.
    stbi_image_free(px);
    return img;
}

std::optional<Image> load_image(const std::string& path) {
    const auto bytes = read_file_bytes(path);
    if (!bytes) return std::nullopt;  // a missing picture is not an error
    auto img = decode_image(*bytes);
    // decode_image has logged the reason but does not know the path.
    if (!img) log_error("image: " + path + " is not a PNG or JPEG picture");
    return img;
}

namespace {

// Appending keeps the output right however many pieces the encoder hands over.
void append_to_vector(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

bool write_png(const Image& image, const std::string& path) {
    if (image.empty()) {
        log_error("image: refusing to write an empty picture to " + path);
        return false;
    }
    const size_t n = static_cast<size_t>(image.width()) * image.height();
    bool opaque = true;
    // Stops at the first pixel that is not fully opaque; one is enough to need the alpha channel.
    for (size_t i = 0; i < n && opaque; ++i) opaque = image.data()[i * 4 + 3] == 255;
    std::vector<uint8_t> encoded;
    int ok = 0;
    if (opaque) {
        std::vector<uint8_t> rgb(n * 3);
        for (size_t i = 0; i < n; ++i) std::copy_n(image.data() + i * 4, 3, rgb.data() + i * 3);
        ok = stbi_write_png_to_func(append_to_vector, &encoded, image.width(), image.height(), 3,
                                    rgb.data(), image.width() * 3);
    } else {
        ok = stbi_write_png_to_func(append_to_vector, &encoded, image.width(), image.height(), 4,
                                    image.data(), image.width() * 4);
    }
    // Opening with "wb" empties an existing file, so it happens only once encoding has succeeded.
    std::FILE* f = ok ? std::fopen(path.c_str(), "wb") : nullptr;
    const bool written = f && std::fwrite(encoded.data(), 1, encoded.size(), f) == encoded.size();
    // fclose writes out what is still buffered, so a full disk may show up only here.
    if (f && std::fclose(f) != 0) return false;
    if (!written) log_error("image: cannot write " + path);
    return written;
}

// ---- Gradients -----------------------------------------------------------------------------

namespace {

// The colour at gradient position t (0..1) for colours at their stops.
Color sample_stops(std::span<const Color> colours, std::span<const float> stops, float t) {
    const size_t n = colours.size();
    if (n == 0) return TRANSPARENT;
    if (n == 1) return colours[0];
    auto stop = [&](size_t i) {
        // Stops count only when there is one per colour; otherwise the colours spread evenly,
        // three of them at 0, 0.5 and 1. The early returns above keep n - 1 from being zero.
        return stops.size() == n ? stops[i] : static_cast<float>(i) / static_cast<float>(n - 1);
    };
    if (t <= stop(0)) return colours[0];
    for (size_t i = 1; i < n; ++i) {
        if (t <= stop(i)) {
            const float a = stop(i - 1), b = stop(i);
            // The earlier stops were all below t, so k is the share of the way from a to b: with
            // stops 0, 0.5 and 1, t = 0.75 gives k = 0.5 between the last two colours. Two colours
            // at the same stop make a hard edge.
            const float k = b > a ? (t - a) / (b - a) : 1;
            const Color& p = colours[i - 1];
            const Color& q = colours[i];
            return {p.r + (q.r - p.r) * k, p.g + (q.g - p.g) * k, p.b + (q.b - p.b) * k, p.a + (q.a - p.a) * k};
        }
    }
    return colours[n - 1];
}

}  // namespace

Image linear_gradient(int w, int h, std::span<const Color> colours, std::span<const float> stops,
                      Vec2 from, Vec2 to) {
    Image img(w, h);
    const Vec2 d = to - from;
    // The floor avoids dividing by zero when from equals to; t is then 0 everywhere.
    const float len2 = std::max(dot(d, d), 1e-9f);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Samples at pixel centres: with the default direction and h = 4, the rows get t =
            // 0.125, 0.375, 0.625 and 0.875.
            const Vec2 p{(x + 0.5f) / w, (y + 0.5f) / h};
            const float t = std::clamp(dot(p - from, d) / len2, 0.0f, 1.0f);
            img.set(x, y, sample_stops(colours, stops, t));
        }
    }
    return img;
}

Image radial_gradient(int w, int h, std::span<const Color> colours, std::span<const float> stops,
                      Vec2 centre, float reach) {
    Image img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Vec2 p{(x + 0.5f) / w, (y + 0.5f) / h};
            // Distance is measured in fractions of each side, so a picture that is not square gets
            // ellipses: at 200 x 100, a reach of 0.5 is 100 pixels across but 50 down.
            const float t = std::clamp(length(p - centre) / std::max(reach, 1e-6f), 0.0f, 1.0f);
            img.set(x, y, sample_stops(colours, stops, t));
        }
    }
    return img;
}

// Must run once per picture: at alpha 128 a value of 200 becomes 100, and a second pass would make
// it 50.
void premultiply(Image& image) {
    uint8_t* px = image.data();
    const size_t n = static_cast<size_t>(image.width()) * image.height() * 4;
    for (size_t i = 0; i < n; i += 4) {
        const unsigned a = px[i + 3];
        if (a == 255) continue;
        for (int k = 0; k < 3; ++k) px[i + k] = static_cast<uint8_t>((px[i + k] * a + 127) / 255);
    }
}

}  // namespace engine
