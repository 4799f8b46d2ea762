#include "net/room_client.h"

#include <cstdio>

#include "engine/text_util.h"
#include "rules/board.h"
#include "wire/errors.h"

using json = nlohmann::json;

VantuRoomClient::VantuRoomClient(Scheduler& scheduler, std::string base)
    : base_url(std::move(base)), _scheduler(&scheduler) {}

VantuRoomClient::~VantuRoomClient() { _tasks.cancel_all(); }

void VantuRoomClient::_ensure_channels() {
    if (_poll_channel) return;
    _poll_channel = std::make_unique<HttpChannel>(*_scheduler);
    _action_channel = std::make_unique<HttpChannel>(*_scheduler);
}

json VantuRoomClient::reply_for(const HttpAnswer& answer) {
    if (answer.result == HTTP_TIMEOUT) return wire_error_object(WireError::timeout, TOO_SLOW);
    if (answer.result != HTTP_SUCCESS) {
        char text[96];
        std::snprintf(text, sizeof text, "Could not reach the game server (result %d, status %d).",
                      answer.result, answer.status);
        return wire_error_object(WireError::unreachable, text);
    }
    json reply = json::parse(answer.body, nullptr, false);
    if (!reply.is_object()) return wire_error_object(WireError::unreadable_reply, UNREADABLE);
    if (answer.status >= 400 && !error_of(reply)) {
        char text[64];
        std::snprintf(text, sizeof text, "The game server refused that (%d).", answer.status);
        reply.update(wire_error_object(WireError::refused, text));
    }
    return reply;  // the server's own error, under any status, passes unchanged
}

Task<json> VantuRoomClient::post(std::string action, json payload) {
    return _post_body(std::move(action), payload.dump());
}

Task<json> VantuRoomClient::_post_body(std::string action, std::string body) {
    _ensure_channels();
    HttpChannel& channel = action == PollRequest::ACTION ? *_poll_channel : *_action_channel;
    const HttpAnswer answer = co_await channel.post(base_url, "/api/" + action, std::move(body), REQUEST_TIMEOUT);
    co_return reply_for(answer);
}

Task<void> VantuRoomClient::create_room(std::string player_name, bool versus_bot) {
    return _enter(send(CreateRequest{std::move(player_name), versus_bot}));
}

Task<void> VantuRoomClient::quick_match(std::string player_name) {
    return _enter(send(QuickRequest{std::move(player_name)}));
}

Task<void> VantuRoomClient::join_room(std::string player_name, std::string code) {
    return _enter(send(JoinRequest{std::move(player_name), upper_ascii(trim_view(code))}));
}

Task<void> VantuRoomClient::_enter(Task<json> request) {
    const json reply = co_await std::move(request);
    if (error_of(reply)) {
        failed.emit(words_for(reply));
        co_return;
    }
    const RoomSnapshot entered = wire_read<RoomSnapshot>(reply).value;
    _code = entered.code;
    _token = entered.token.value_or("");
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
        std::string body = wire_write(PollRequest{_code, _token, aim});
        _ensure_channels();
        const HttpAnswer answer = co_await _poll_channel->post(
            base_url, "/api/" + std::string(PollRequest::ACTION), std::move(body), REQUEST_TIMEOUT);
        if (!current()) co_return;
        const json reply = reply_for(answer);
        // "No room has that code", "You are not in that room", "You have left this room": the
        // server is there, and the room is not; waiting would never bring it back.
        const bool gone = answer.result == HTTP_SUCCESS &&
                          (answer.status == 404 || answer.status == 403 || answer.status == 410);
        if (gone) {
            _polling = false;
            room_gone.emit(words_for(reply));
            co_return;
        }
        const bool failure = error_of(reply).has_value();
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
    // The task is made in a statement of its own: GCC 12 frees a temporary that spans a
    // co_await inside a coroutine twice.
    Task<json> request = send(LeaveRequest{std::move(code), std::move(token)});
    co_await std::move(request);
}

GridBoard VantuRoomClient::board_of(const json& game) {
    return wire_read<WireGame>(game).value.board;
}

GridBoard VantuRoomClient::rival_board_of(const json& rival) {
    if (!rival.is_object()) return {};
    return VantuBoard::unpack(wire_read<WireRival>(rival).value.board);
}
