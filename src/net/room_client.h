#pragma once
// net/room_client: the game's side of the race server's protocol.
//
// One VantuRoomClient lives for the whole run (the duel controller owns it). It sends every
// action as a JSON POST to base_url + "/api/" + action, folds transport failures, unreadable
// replies and refusals into one shape (a reply object with an error text and its code, whose
// words the game shows: wire/errors' words_for),
// remembers the code and token of the room the player is in, and polls that room while the
// player is in it. Polls go through a channel of their own, so a poll under way never delays a
// shot, nor a shot a poll.
//
//   client.snapshot.connect(...);                    // every room state that arrives
//   tasks.start(client.create_room("Ana"));          // enter; then polling runs by itself
//   client.leave_room();
//
// Events: snapshot(reply) for the reply to a successful entry and to every successful poll;
// failed(text) when an entry fails or polls keep failing ("Connection interrupted.
// Reconnecting…" at the second failure in a row, "Cannot reach the room. Check your
// connection." from the fifth on); latency(ms) after every poll that was not abandoned (-1 when
// it failed); room_gone(text) when the server answers a poll that it no longer has the room or
// the seat (it restarted, or reclaimed the room): polling then stops, since no later poll can
// succeed. Failed polls never take the player out of the room; only leave_room() does.
//
// Everything runs on the main thread; the client's tasks end when it is destroyed.

#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/event.h"
#include "engine/task.h"
#include "net/http_channel.h"
#include "rules/geometry.h"
#include "wire/messages.h"

class VantuRoomClient {
public:
    static constexpr double POLL_SECONDS = 0.2;     // pause after a poll's reply
    static constexpr double REQUEST_TIMEOUT = 6.0;  // seconds for a request, queueing included
    static constexpr int WOBBLE_AFTER = 2;          // failed polls: "interrupted"
    static constexpr int GIVE_UP_AFTER = 5;         // failed polls: "cannot reach"
    static constexpr std::string_view LOCAL_SERVER = "http://127.0.0.1:4173";

    // The texts the client makes itself.
    static constexpr std::string_view TOO_SLOW = "The game server took too long to answer.";
    static constexpr std::string_view UNREADABLE = "The game server sent something unreadable.";
    static constexpr std::string_view INTERRUPTED = "Connection interrupted. Reconnecting\u2026";
    static constexpr std::string_view UNREACHABLE = "Cannot reach the room. Check your connection.";

    explicit VantuRoomClient(Scheduler& scheduler, std::string base_url = std::string(LOCAL_SERVER));
    ~VantuRoomClient();
    VantuRoomClient(const VantuRoomClient&) = delete;
    VantuRoomClient& operator=(const VantuRoomClient&) = delete;

    std::string base_url;                    // scheme, host and port of the server, no path
    double aim = -std::numbers::pi / 2;      // the launcher's aim, sent with every poll

    Event<nlohmann::json> snapshot;
    Event<std::string> failed;
    Event<double> latency;
    Event<std::string> room_gone;

    // ---- Room -------------------------------------------------------------------------------
    const std::string& room_code() const { return _code; }
    const std::string& room_token() const { return _token; }
    bool in_room() const { return !_token.empty(); }
    bool polling() const { return _polling; }

    // Entry actions; each ends once its reply has been handled (then polling runs by itself).
    Task<void> create_room(std::string player_name, bool versus_bot = false);
    Task<void> quick_match(std::string player_name);
    Task<void> join_room(std::string player_name, std::string code);
    // Leaves at once; the "leave" request goes out and its reply is ignored.
    void leave_room();

    // ---- Any action -------------------------------------------------------------------------
    // Sends one request of wire/messages to its action and gives the reply object; a failure
    // has an error (wire/errors: error_of, words_for).
    template <WireMessage Request>
    Task<nlohmann::json> send(const Request& request) {
        return _post_body(std::string(Request::ACTION), wire_write(request));
    }
    // The same for any action and body.
    Task<nlohmann::json> post(std::string action, nlohmann::json payload = nlohmann::json::object());

    // ---- Boards -----------------------------------------------------------------------------
    // The player's board from the "board" cell list of a game object.
    static GridBoard board_of(const nlohmann::json& game);
    // The rival's board from the "board" text of an opponent object; empty if not an object.
    static GridBoard rival_board_of(const nlohmann::json& rival);

    // The reply object for a transport answer (the error folding, in one place).
    static nlohmann::json reply_for(const HttpAnswer& answer);

private:
    Task<nlohmann::json> _post_body(std::string action, std::string body);
    Task<void> _enter(Task<nlohmann::json> request);
    Task<void> _poll_loop(uint64_t visit);
    Task<void> _send_leave(std::string code, std::string token);
    void _ensure_channels();

    Scheduler* _scheduler;
    std::unique_ptr<HttpChannel> _poll_channel;
    std::unique_ptr<HttpChannel> _action_channel;
    std::string _code;
    std::string _token;
    bool _polling = false;
    int _failures = 0;
    uint64_t _visit = 0;  // counts room entries, so a loop of an earlier visit knows it is stale
    TaskScope _tasks;     // last: its tasks die before what they use
};
