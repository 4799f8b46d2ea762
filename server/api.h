#pragma once
// server/api: the game's actions, from a JSON request body to a JSON reply.
//
// The HTTP front hands every POST /api/<action> to handle() with the body and the clocks; the
// reply is a status and one JSON object. Room actions go to the RoomStore, the leaderboard
// actions to the Leaderboard. Requests are checked here, field by field (presence, type, finite
// numbers, name rules), so the store only ever sees well-formed values; anything wrong comes
// back as {"error": text} with a 4xx status and changes nothing. tick() moves the rooms on and
// turns their events into log lines and leaderboard wins. Owns nothing; the server's main owns
// the store and the leaderboard and outlives this object.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "server/leaderboard.h"
#include "server/rooms.h"

struct ApiReply {
    int status = 200;
    std::string body;
};

class RaceApi {
public:
    RaceApi(RoomStore& rooms, Leaderboard& board) : _rooms(rooms), _board(board) {}

    // `now` is the monotonic clock in ms (room timing), `wall_ms` the Unix time in ms (dates).
    ApiReply handle(std::string_view action, std::string_view body, int64_t now, int64_t wall_ms);

    void tick(int64_t now, int64_t wall_ms);

    // The operator's health page: {"ok", "rooms", "uptime", "connections"}.
    std::string health_json(int64_t uptime_ms, size_t connections) const;

private:
    ApiReply dispatch(std::string_view action, const nlohmann::json& body, int64_t now, int64_t wall_ms);
    void drain_events(int64_t wall_ms);

    RoomStore& _rooms;
    Leaderboard& _board;
};
