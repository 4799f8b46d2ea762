// The JSON field readers of the wire: any JSON value as the body of every action, into a
// store with one live room whose code and token are filled in where the input has none, so
// the readers of the in-room actions (aim, angle, round) are reached too. The board readers
// the game uses on replies (the cell list and the text form) read the same value, and so do
// the typed readers of every reply, whose result must write out and read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "api_harness.h"
#include "rules/board.h"
#include "wire/errors.h"
#include "wire/messages.h"

using nlohmann::json;

namespace {

// Whatever a reader made of the input is a message its writer can write and read back alike.
template <class T>
void read_back(const json& input) {
    const T read = wire_read<T>(input).value;
    const std::string written = wire_write(read);
    const WireRead<T> again = wire_read<T>(json::parse(written));
    if (!again.ok() || wire_write(again.value) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const json input = json::parse(data, data + size, nullptr, false);
    if (input.is_discarded()) return 0;
    (void)VantuBoard::from_json(input);
    if (input.is_object() && input.contains("board")) {
        const json& board = input["board"];
        (void)VantuBoard::from_json(board);
        if (board.is_string()) (void)VantuBoard::unpack(board.get_ref<const std::string&>());
    }

    read_back<RoomSnapshot>(input);
    read_back<BoardTopReply>(input);
    read_back<ErrorReply>(input);
    (void)words_for(input);

    ApiHarness harness;
    const json opened = json::parse(harness.handle("create", R"({"name":"Ada"})").body);
    const json joined = json::parse(harness.handle("join", json{{"name", "Bob"}, {"code", opened["code"]}}.dump()).body);
    int64_t now = 5000;  // past the countdown: the race is on
    for (const char* action : {"poll", "shot", "swap", "rematch", "create", "join", "quick", "board/top",
                               "board/score", "ping", "leave"}) {
        json body = input;
        if (body.is_object()) {
            if (!body.contains("code")) body["code"] = opened["code"];
            if (!body.contains("token")) body["token"] = joined["token"];
        }
        const ApiReply& reply = harness.handle(action, body.dump(), now += 20);
        if (reply.status < 200 || reply.status > 599) std::abort();
        if (!json::parse(reply.body, nullptr, false).is_object()) std::abort();
        harness.rooms.tick(now);
    }
    return 0;
}
