// The board's text form and cell list: any text reads as some board, and a board written out
// and read back is the same board (the text form is what the rival's miniature is drawn from).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rules/board.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const GridBoard board = VantuBoard::unpack(text);
    const std::string packed = VantuBoard::pack(board);
    if (VantuBoard::pack(VantuBoard::unpack(packed)) != packed) std::abort();

    // The same cells as the JSON list the game receives, read back.
    nlohmann::json cells = nlohmann::json::array();
    for (const auto& cell : VantuBoard::unpack(packed)) cells.push_back({{"r", cell.r}, {"c", cell.c}, {"color", cell.color}});
    if (VantuBoard::pack(VantuBoard::from_json(cells)) != packed) std::abort();
    return 0;
}
