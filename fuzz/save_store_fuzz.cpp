// The save file's INI reader: any text loads as far as it can, and what it kept, written out
// and read again, is kept the same (a save that survives one round trip survives them all).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::SaveFile first("/nonexistent/fuzz.cfg");
    (void)first.parse(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string text = first.to_text();
    engine::SaveFile second("/nonexistent/fuzz.cfg");
    if (second.parse(text) != engine::LoadStatus::OK && !text.empty()) std::abort();
    if (second.to_text() != text) std::abort();
    return 0;
}
