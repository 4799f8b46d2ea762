// What the game reads from outside while racing: the page address it starts from (an invite
// link anyone can craft) and the room states the server sends. The input's first line is the
// query string, the rest a series of room states, one JSON object per line, fed to the rival's
// miniature as the field overlay feeds it, with a few frames stepped between them.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rules/board.h"
#include "rules/geometry.h"
#include "ui/rival_replay.h"
#include "ui/web_start.h"

namespace {

void check_web_start(std::string_view query) {
    const WebStart start = read_web_start("http://127.0.0.1:4173/", query);
    if (start.server.ends_with('/')) std::abort();
    if (start.level != 0 && (start.level < 1 || start.level > 60)) std::abort();
    int characters = 0;
    for (char ch : start.room) {
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++characters;
        if (ch >= 'a' && ch <= 'z') std::abort();  // codes are upper-cased
    }
    if (characters > 6) std::abort();
}

void check_replay(const RivalReplay& replay) {
    if (!std::isfinite(replay.aim) || !std::isfinite(replay.target)) std::abort();
    if (replay.shot && (!std::isfinite(replay.shot->pos.x) || !std::isfinite(replay.shot->pos.y))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t first_end = input.find('\n');
    check_web_start(input.substr(0, first_end));
    if (first_end == std::string_view::npos) return 0;
    input.remove_prefix(first_end + 1);

    RivalReplay replay;
    while (!input.empty()) {
        const size_t end = input.find('\n');
        const nlohmann::json state = nlohmann::json::parse(input.substr(0, end), nullptr, false);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        if (!state.is_object()) continue;
        if (const auto game = state.find("game"); game != state.end() && game->is_object()) {
            if (const auto cells = game->find("board"); cells != game->end()) VantuBoard::from_json(*cells);
        }
        replay.update(state.value("opponent", nlohmann::json()));
        for (int frame = 0; frame < 4; ++frame) {
            replay.step(1.0 / 60);
            check_replay(replay);
        }
    }
    return 0;
}
