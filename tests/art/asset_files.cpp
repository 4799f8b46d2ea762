/*
 * Reads the art tests' pictures and JSON files, joining each relative path to one data root and
 * reporting a failed read through the return value.
 */
#include "asset_files.h"

#include <fstream>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace art_test {

std::string data_path(const std::string& rel) { return std::string(VANTU_DATA_DIR) + "/" + rel; }

std::optional<Image> load_image(const std::string& rel) {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(data_path(rel).c_str(), &w, &h, &n, 4);
    if (!px) return std::nullopt;
    Image img;
    img.w = w;
    img.h = h;
    // Widening w first keeps the byte count from being worked out in int.
    img.rgba.assign(px, px + size_t(w) * h * 4);
    stbi_image_free(px);
    return img;
}

bool file_has_alpha(const std::string& rel) {
    int w = 0, h = 0, n = 0;
    if (!stbi_info(data_path(rel).c_str(), &w, &h, &n)) return false;
    // stb counts 2 channels for grey with alpha and 4 for RGBA.
    return n == 2 || n == 4;
}

nlohmann::json load_json(const std::string& rel) {
    std::ifstream f(data_path(rel));
    if (!f) return nlohmann::json(nlohmann::json::value_t::discarded);
    // The false turns off exceptions for malformed text.
    return nlohmann::json::parse(f, nullptr, false);
}

}  // namespace art_test
