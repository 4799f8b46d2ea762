#pragma once
// Helpers shared by the kit and sprite tests.
//
// RecordingDevice is a render device without GL that keeps what the canvas asked of it: every
// texture's size, options and uploaded pixels, so cache and bake tests can check the textures
// themselves. Headless frames come from the engine tests' render_frame (real GL, software).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "engine/canvas.h"
#include "engine/canvas_device.h"
#include "engine/image.h"

namespace kit_test {

struct TextureRecord {
    int width = 0, height = 0;
    engine::PictureOptions options;
    engine::Image pixels;  // as uploaded (straight alpha)
};

class RecordingDevice final : public engine::RenderDevice {
public:
    uint32_t create_texture(int w, int h, engine::TextureFormat format, const uint8_t* pixels,
                            const engine::PictureOptions& options) override {
        TextureRecord rec{w, h, options, engine::Image(w, h)};
        if (format == engine::TextureFormat::RGBA8 && pixels) {
            std::copy(pixels, pixels + static_cast<size_t>(w) * h * 4, rec.pixels.data());
        }
        textures[_next] = std::move(rec);
        return _next++;
    }
    void update_texture(uint32_t, int, int, int, int, const uint8_t*) override {}
    void destroy_texture(uint32_t id) override { textures.erase(id); }
    uint32_t create_target(int w, int h) override { return w > 0 && h > 0 ? _next++ : 0; }
    void submit(const engine::FrameData&) override {}
    engine::Image read_frame() override { return {}; }
    void present(int, int) override {}

    const TextureRecord& of(const engine::Picture& p) const { return textures.at(p.id()); }

    std::map<uint32_t, TextureRecord> textures;  // live textures by id

private:
    uint32_t _next = 1;
};

// Largest channel difference on the 0..255 scale, alpha included.
inline float colour_distance(const engine::Color& a, const engine::Color& b) {
    return 255 * std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b), std::fabs(a.a - b.a)});
}

}  // namespace kit_test
