#pragma once
// server/api: the game's actions, from a JSON request body to a JSON reply.
//
// The HTTP front hands every POST /api/<action> to handle() with the body, the clocks and a
// callback for the reply: a status and one JSON object. Room actions go to the RoomStore and
// are answered before handle() returns; the leaderboard actions go to the BoardStore, which
// answers later from its own thread's results, so no request ever waits here for a disk.
// Requests are read through their messages in wire/messages (presence, type, range of every
// field) and then checked for name rules, so the store only ever sees well-formed values;
// anything wrong comes back as {"error": text, "code": code} (wire/errors) with a 4xx status
// and changes nothing. tick() moves the rooms on and
// turns their events into log lines and leaderboard wins. Owns nothing; the server's main owns
// the room store and the board store and outlives this object.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "server/board_store.h"
#include "server/poll_body.h"
#include "server/rooms.h"

struct ApiReply {
    int status = 200;
    std::string body;
    // Set by the thread router: the thread whose room answered, when it is not the thread of
    // the asking connection (which then moves there, see server/shards).
    int owner = -1;
};

// What the HTTP front talks to: the one RaceApi of a single-threaded server, or the router
// that sends each request to the thread owning its room (server/shards).
class ApiFront {
public:
    using ReplyDone = std::function<void(ApiReply)>;
    virtual ~ApiFront() = default;

    // `client` is the asker's address (its shares of rooms and joins), `now` the monotonic
    // clock in ms (room timing), `wall_ms` the Unix time in ms (dates). `done` is called
    // exactly once, on the thread that made the call: at once for room actions and refusals,
    // later for leaderboard actions.
    virtual void handle(std::string_view action, std::string_view body, std::string_view client, int64_t now,
                        int64_t wall_ms, ReplyDone done) = 0;
    // The operator's health page, with status 503 while the server cannot store results.
    virtual ApiReply health(int64_t uptime_ms, size_t connections) const = 0;
    // The metrics page (server/metrics), through `done` on the calling thread, at once or once
    // every thread has counted its rooms.
    virtual void metrics(int64_t uptime_ms, size_t connections, ReplyDone done) = 0;
    // 200 while the server can serve rooms and store wins, else 503 saying what is missing.
    virtual ApiReply readiness() const = 0;
};

// What the health page reports beside the store: this process's rooms, connections, threads.
struct ServerCounts {
    size_t rooms = 0;
    size_t connections = 0;
    int threads = 1;
    // With rooms shared through Redis (server/room_cluster):
    bool shared_rooms = false;
    bool rooms_linked = true;  // every thread's link to Redis is up
    size_t leases = 0;         // rooms whose lease this process holds
    size_t taken_over = 0;     // rooms this process took over from a server that went away
    size_t forwarded = 0;      // requests passed on to the server holding their room
};

class RoomCluster;

class RaceApi final : public ApiFront {
public:
    RaceApi(RoomStore& rooms, BoardStore& board) : _rooms(rooms), _board(board) {}

    void handle(std::string_view action, std::string_view body, std::string_view client, int64_t now,
                int64_t wall_ms, ReplyDone done) override;
    // The body as handle() reads it: discarded when it is not JSON (or holds a NUL byte).
    static nlohmann::json parse_body(std::string_view body);
    // The same as handle() for a body already parsed (the thread router reads it to find the
    // room).
    void handle_json(std::string_view action, const nlohmann::json& body, std::string_view client, int64_t now,
                     int64_t wall_ms, ReplyDone done);
    // A poll whose body read_poll_body() could read: the answer handle() gives for that body,
    // without building its JSON tree (handle() takes this way by itself).
    void handle_poll(const PollBody& poll, int64_t now, int64_t wall_ms, ReplyDone done);

    void tick(int64_t now, int64_t wall_ms);

    // Rooms shared with other server processes: room actions then go through `cluster`, which
    // must outlive this object, and polls take the same way as every other action (the cluster
    // forwards their JSON). Unset (the default), rooms are this process's alone.
    void share_rooms(RoomCluster* cluster) { _cluster = cluster; }
    bool shares_rooms() const { return _cluster != nullptr; }
    static bool is_room_action(std::string_view action);
    // The refusal of a "create" or "quick" body whose fields are wrong (checked before the
    // cluster reserves anything for it), or none.
    static std::optional<ApiReply> refuse_bad_entry(std::string_view action, const nlohmann::json& body);
    // One room action on this process's own store, answered at once (the cluster calls it on
    // the server holding the room). Besides the actions of the wire, QUICK_PAIR (seat the asker
    // in the quick room of `code`) and QUICK_ALONE (open a quick room of the asker's own).
    ApiReply room_action(std::string_view action, const nlohmann::json& body, std::string_view client, int64_t now,
                         int64_t wall_ms);
    static constexpr std::string_view QUICK_PAIR = "quick:pair";
    static constexpr std::string_view QUICK_ALONE = "quick:alone";

    // {"ok", "rooms", "uptime", "connections", "threads", "store", ...}.
    ApiReply health(int64_t uptime_ms, size_t connections) const override;
    ApiReply health(int64_t uptime_ms, const ServerCounts& counts) const;
    void metrics(int64_t uptime_ms, size_t connections, ReplyDone done) override;
    ApiReply readiness() const override;
    // The pages as the thread router assembles them from every thread's counts
    // (server/operator_pages).
    ApiReply metrics_page(int64_t uptime_ms, const ServerCounts& counts, const RoomCensus& rooms) const;
    ApiReply readiness(const ServerCounts& counts) const;
    RoomCensus census() const { return _rooms.census(); }

private:
    // A reply now, or none when the action's reply comes later through `done`.
    std::optional<ApiReply> dispatch(std::string_view action, const nlohmann::json& body, std::string_view client,
                                     int64_t now, int64_t wall_ms, ReplyDone& done);
    std::optional<ApiReply> room_dispatch(std::string_view action, const nlohmann::json& body,
                                          std::string_view client, int64_t now);
    std::optional<ApiReply> board_dispatch(std::string_view action, const nlohmann::json& body, int64_t wall_ms,
                                           ReplyDone& done);
    ApiReply poll_reply(std::string_view typed_code, std::string_view token, std::optional<double> aim, int64_t now);
    // Runs `work` (a reply now, or none when it comes later through `done`), turning a refused
    // field or an internal fault into its error reply, then logs the rooms' events.
    template <class Work>
    void answer(std::string_view action, int64_t wall_ms, ReplyDone& done, Work work);
    void drain_events(int64_t wall_ms);

    RoomStore& _rooms;
    BoardStore& _board;
    RoomCluster* _cluster = nullptr;
};
