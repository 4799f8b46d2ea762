#pragma once
// Shared helpers of the art tests: where the generated data lives, decoding pictures with
// stb_image, reading JSON files.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace art_test {

// The data root the build writes into (the VANTU_DATA_DIR cache variable).
std::string data_path(const std::string& rel);

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;  // always four channels
    const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * w + x) * 4]; }
};

// Decodes a PNG or JPEG; empty when the file is missing or does not decode.
std::optional<Image> load_image(const std::string& rel);
// Whether the file's own header says it has an alpha channel.
bool file_has_alpha(const std::string& rel);
// Parses a JSON file; a discarded value when missing or malformed.
nlohmann::json load_json(const std::string& rel);

// The keys the game's tables use.
inline const std::vector<std::string> WORLDS = {"day", "night", "fp", "lcc"};
inline const std::vector<std::string> SKINS = {"candy", "brass", "frost", "royal",
                                               "amethyst", "jade", "inferno"};
inline const std::vector<std::string> COMPANIONS = {"peach", "mint", "berry",
                                                    "citrus", "cloud", "cocoa"};
inline const std::vector<std::string> POSES = {"ready", "happy", "worried",
                                               "pickup", "push", "lift"};

}  // namespace art_test
