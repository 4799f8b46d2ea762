#include "net/room_client.h"

#include <cstdio>

#include "engine/text_util.h"
#include "net/wire_fields.h"
#include "rules/board.h"

using json = nlohmann::json;

namespace {

json error_reply(std::string_view text) { return json{{"error", text}}; }

json room_body(const std::string& code, const std::string& token) {
    return json{{"code", code}, {"token", token}};
}

}  // namespace

VantuRoomClient::VantuRoomClient(Scheduler& scheduler, std::string base)
    : base_url(std::move(base)), _scheduler(&scheduler) {}

VantuRoomClient::~VantuRoomClient() { _tasks.cancel_all(); }

void VantuRoomClient::_ensure_channels() {
    if (_poll_channel) return;
    _poll_channel = std::make_unique<HttpChannel>(*_scheduler);
    _action_channel = std::make_unique<HttpChannel>(*_scheduler);
}

json VantuRoomClient::reply_for(const HttpAnswer& answer) {
    if (answer.result == HTTP_TIMEOUT) return error_reply(TOO_SLOW);
    if (answer.result != HTTP_SUCCESS) {
        char text[96];
        std::snprintf(text, sizeof text, "Could not reach the game server (result %d, status %d).",
                      answer.result, answer.status);
        return error_reply(text);
    }
    json reply = json::parse(answer.body, nullptr, false);
    if (!reply.is_object()) return error_reply(UNREADABLE);
    if (answer.status >= 400 && !reply.contains("error")) {
        char text[64];
        std::snprintf(text, sizeof text, "The game server refused that (%d).", answer.status);
        reply["error"] = text;
    }
    return reply;  // the server's own "error", under any status, passes unchanged
}

Task<json> VantuRoomClient::post(std::string action, json payload) {
    _ensure_channels();
    HttpChannel& channel = action == "poll" ? *_poll_channel : *_action_channel;
    const HttpAnswer answer =
        co_await channel.post(base_url, "/api/" + action, payload.dump(), REQUEST_TIMEOUT);
    co_return reply_for(answer);
}

// Request bodies are built outside the coroutines: GCC 12 cannot keep the string literals of a
// braced JSON initializer inside a coroutine frame.
Task<void> VantuRoomClient::create_room(std::string player_name, bool versus_bot) {
    return _enter("create", json{{"name", std::move(player_name)}, {"bot", versus_bot}});
}

Task<void> VantuRoomClient::quick_match(std::string player_name) {
    return _enter("quick", json{{"name", std::move(player_name)}});
}

Task<void> VantuRoomClient::join_room(std::string player_name, std::string code) {
    return _enter("join", json{{"name", std::move(player_name)}, {"code", upper_ascii(trim_view(code))}});
}

Task<void> VantuRoomClient::_enter(std::string action, json payload) {
    const json reply = co_await post(std::move(action), std::move(payload));
    if (reply.contains("error")) {
        failed.emit(reply["error"].is_string() ? reply["error"].get<std::string>()
                                               : reply["error"].dump());
        co_return;
    }
    _code = wire_text(reply, "code");
    _token = wire_text(reply, "token");
    _failures = 0;
    ++_visit;
    snapshot.emit(reply);
    if (_token.empty()) co_return;  // an answer without a token puts nobody in a room
    _polling = true;
    _tasks.start(_poll_loop(_visit));
}

Task<void> VantuRoomClient::_poll_loop(uint64_t visit) {
    // A loop belongs to one visit: after leaving and entering again, a reply to the old room's
    // poll must not pass for the new room's state.
    auto current = [&] { return _polling && !_token.empty() && _visit == visit; };
    while (current()) {
        const double sent = _scheduler->clock().monotonic_ms();
        json body = room_body(_code, _token);
        body["aim"] = aim;
        _ensure_channels();
        const HttpAnswer answer =
            co_await _poll_channel->post(base_url, "/api/poll", body.dump(), REQUEST_TIMEOUT);
        if (!current()) co_return;
        const json reply = reply_for(answer);
        // "No room has that code", "You are not in that room", "You have left this room": the
        // server is there, and the room is not; waiting would never bring it back.
        const bool gone = answer.result == HTTP_SUCCESS &&
                          (answer.status == 404 || answer.status == 403 || answer.status == 410);
        if (gone) {
            _polling = false;
            room_gone.emit(wire_text(reply, "error"));
            co_return;
        }
        const bool failure = reply.contains("error");
        latency.emit(failure ? -1.0 : _scheduler->clock().monotonic_ms() - sent);
        if (failure) {
            ++_failures;
            if (_failures == WOBBLE_AFTER) failed.emit(std::string(INTERRUPTED));
            if (_failures >= GIVE_UP_AFTER) failed.emit(std::string(UNREACHABLE));
        } else {
            _failures = 0;
            snapshot.emit(reply);
        }
        co_await _scheduler->delay(POLL_SECONDS * 1000);
    }
}

void VantuRoomClient::leave_room() {
    if (_token.empty()) return;
    std::string code = std::move(_code);
    std::string token = std::move(_token);
    _polling = false;
    _code.clear();
    _token.clear();
    _tasks.start(_send_leave(std::move(code), std::move(token)));
}

Task<void> VantuRoomClient::_send_leave(std::string code, std::string token) {
    co_await post(std::string("leave"), room_body(code, token));
}

GridBoard VantuRoomClient::board_of(const json& game) {
    if (!game.is_object()) return {};
    const auto it = game.find("board");
    return it == game.end() ? GridBoard{} : VantuBoard::from_json(*it);
}

GridBoard VantuRoomClient::rival_board_of(const json& rival) {
    if (!rival.is_object()) return {};
    const auto it = rival.find("board");
    if (it == rival.end() || !it->is_string()) return {};
    return VantuBoard::unpack(it->get_ref<const std::string&>());
}
