#pragma once
// ui/score_report: what the game tells the race server beside racing: the best solo score for
// the leaderboard, the leaderboard's own requests, and the usage ping.
//
// ScoreReporter posts through the duel controller's room client ("board/score", "board/top",
// "ping") and never waits in a frame: each report is a task of its own and its reply comes
// back later. The shell creates one once the duel controller exists and drops it first when it
// stops, so no report outlives the client it uses.
//
// The best score goes out when the lobby holds a usable name (two characters or more, not
// "Player") and there is a best above 0, and only when it differs from the one sent last,
// unless forced; a failed report is sent again at the next chance. The usage ping (the install
// id, the version and the operating system) goes out at most every 20 minutes, only from a
// phone build whose build settings allow it.

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/task.h"
#include "net/room_client.h"

class ScoreReporter {
public:
    static constexpr double PING_EVERY_MS = 20 * 60 * 1000;

    // What a score report reads when it is made.
    struct Source {
        std::function<std::string()> name;   // the player's name as typed in the lobby
        std::function<int64_t()> best;       // the best solo score
        std::function<int()> unlocked;       // the highest level that may be chosen
    };

    ScoreReporter(VantuRoomClient& client, Source source) : _client(&client), _source(std::move(source)) {}

    // Sends the best score when it should (see the header); does not wait.
    void report() { _tasks.start(send_score(false)); }
    // The same, awaitable; with force even if that best went out already.
    Task<void> send_score(bool force);
    // The leaderboard's "board/top" request.
    Task<nlohmann::json> board_top(const std::string& kind, const std::string& name);
    // The usage ping with this install id, when one is due; only phones send it.
    void ping(const std::string& install_id, bool phone);

private:
    Task<void> _post_score(BoardScoreRequest score, int64_t best);
    Task<void> _post_ping(PingRequest ping);

    VantuRoomClient* _client;
    Source _source;
    double _last_ping = -1e12;    // monotonic ms of the last usage ping
    int64_t _reported_best = -1;  // the best score last sent to the leaderboard
    TaskScope _tasks;             // last: the reports end before the rest goes
};
