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
// id, the version and the operating system) goes out at most once a UTC day (the day of the
// last one is kept in the save file), only from a phone, and only where the build allows it.

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/build_info.h"
#include "engine/task.h"
#include "net/room_client.h"

class ScoreReporter {
public:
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
    // The usage ping with this install id, at most once a UTC day: it goes out when the build
    // lets it, this is a phone and the day of the last one sent (last_day, as saved) is not
    // today. True when it went out; the caller then saves today as the last day.
    bool ping(const std::string& install_id, bool phone, const std::string& today, const std::string& last_day);
    // Whether the usage ping may go out at all: the build's setting (VANTU_USAGE_PING), which a
    // test of the ping's own rules sets to exercise them in any build.
    bool ping_built_in = engine::usage_ping_enabled();

private:
    Task<void> _post_score(BoardScoreRequest score, int64_t best);
    Task<void> _post_ping(PingRequest ping);

    VantuRoomClient* _client;
    Source _source;
    int64_t _reported_best = -1;  // the best score last sent to the leaderboard
    TaskScope _tasks;             // last: the reports end before the rest goes
};
