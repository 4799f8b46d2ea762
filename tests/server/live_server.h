#pragma once
// Test support for the tests that talk to the real server binary: a fixture that starts one
// race_server per test program (fresh --data directory, --port 0, fast timings), and a Player,
// one game's worth of connection with the room it is in.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "http_client.h"
#include "rules/board.h"
#include "rules/race.h"
#include "test_support.h"
#include "server_process.h"

using nlohmann::json;

// The shortest race that counts for the board on the test servers (--counted-race).
constexpr int COUNTED_RACE_MS = 300;

class LiveServer : public ::testing::Test {
protected:
    static std::vector<std::string> flags() { return ServerProcess::quick_timings(); }

    static void start_server(std::vector<std::string> extra = {}) {
        data = std::make_unique<TempDir>();
        std::vector<std::string> all = flags();
        all.insert(all.end(), extra.begin(), extra.end());
        server = std::make_unique<ServerProcess>(data->path(), all);
    }
    static void SetUpTestSuite() { start_server(); }
    static void TearDownTestSuite() {
        server.reset();
        data.reset();
    }
    void SetUp() override { ASSERT_TRUE(server && server->started()) << (server ? server->output() : ""); }

    static uint16_t port() { return server->port(); }

    static inline std::unique_ptr<TempDir> data;
    static inline std::unique_ptr<ServerProcess> server;
};

// Every test gets a server and a database of its own, so boards and stores start empty.
class LiveServerPerTest : public LiveServer {
protected:
    static void SetUpTestSuite() {}
    void SetUp() override {
        start_server();
        LiveServer::SetUp();
    }
    void TearDown() override { LiveServer::TearDownTestSuite(); }
};

// One game: a keep-alive connection, and the code and token of its room once it is in one.
// Given several servers, it sends its requests to each in turn, as a round-robin balancer would.
class Player {
public:
    explicit Player(uint16_t port, std::string from = "127.0.0.1") : http(port, from) {}
    Player(const std::vector<uint16_t>& ports, std::string from) : http(ports.at(0), from) {
        for (size_t i = 1; i < ports.size(); ++i) {
            _more.push_back({ports[i], std::make_unique<HttpClient>(ports[i], from)});
        }
    }

    // Stops sending to a server that went away (the balancer takes it out of rotation).
    void leave_out(uint16_t port) {
        if (port == http.port()) _skip_first = true;
        std::erase_if(_more, [port](const auto& other) { return other.first == port; });
    }

    // create / quick / join; remembers the room on success.
    json enter(const std::string& action, json body) {
        HttpReply reply = next().post(action, body);
        last = reply.json;
        if (reply.status == 200 && last.contains("token")) {
            code = last["code"].get<std::string>();
            token = last["token"].get<std::string>();
        }
        return last;
    }

    // An in-room action with this player's code and token added to `body`.
    HttpReply act(const std::string& action, json body = json::object()) {
        body["code"] = code;
        body["token"] = token;
        HttpReply reply = next().post(action, body);
        if (reply.status == 200 && reply.json.contains("you")) last = reply.json;
        return reply;
    }

    json poll(double aim = -std::numbers::pi / 2) { return act("poll", {{"aim", aim}}).json; }

    // Polls every 20 ms until `done` holds for the room state, or 15 s pass.
    json poll_until(const std::function<bool(const json&)>& done) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        json state = poll();
        while (!done(state) && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            state = poll();
        }
        return state;
    }

    HttpClient http;
    std::string code;
    std::string token;
    json last;

private:
    HttpClient& next() {
        const size_t count = _more.size() + 1;
        for (size_t tries = 0; tries < count; ++tries) {
            const size_t at = _turn++ % count;
            if (at == 0 && !_skip_first) return http;
            if (at > 0) return *_more[at - 1].second;
        }
        return *_more.at(0).second;
    }

    std::vector<std::pair<uint16_t, std::unique_ptr<HttpClient>>> _more;
    size_t _turn = 0;
    bool _skip_first = false;
};

// The asker's own race state in a room reply, as the rules hold it.
inline RacerState game_of(const json& state) {
    const json& g = state["you"]["game"];
    RacerState racer;
    racer.board = VantuBoard::from_json(g["board"]);
    racer.current = g["current"].get<int>();
    racer.next = g["next"].get<int>();
    racer.combo = g["combo"].get<int>();
    return racer;
}

struct Choice {
    double angle = -std::numbers::pi / 2;
    bool swap = false;
    RaceShot predicted;
};

// The shot that sends the most garbage (then pops the most) with either loaded colour.
inline Choice strongest_shot(const RacerState& racer) {
    Choice best;
    int best_sent = -1;
    size_t best_gone = 0;
    for (int k = 0; k < 2; ++k) {
        const int colour = k == 0 ? racer.current : racer.next;
        for (int i = 0; i < 600; ++i) {
            const double angle = AIM_LOW + (AIM_HIGH - AIM_LOW) * (i + 0.5) / 600;
            RaceShot shot = VantuRace::predict(racer.board, colour, racer.combo, angle);
            if (!shot.ok()) continue;
            const size_t gone = shot.popped.size() + shot.dropped.size();
            if (shot.sent > best_sent || (shot.sent == best_sent && gone > best_gone)) {
                best_sent = shot.sent;
                best_gone = gone;
                best = {angle, k == 1, std::move(shot)};
            }
        }
    }
    return best;
}

inline void expect_effects_equal_prediction(const json& effects, const RaceShot& predicted) {
    EXPECT_EQ(VantuBoard::from_json(effects["popped"]), predicted.popped);
    EXPECT_EQ(VantuBoard::from_json(effects["dropped"]), predicted.dropped);
    EXPECT_EQ(effects["gain"].get<int>(), predicted.gain);
    EXPECT_EQ(effects["sent"].get<int>(), predicted.sent);
    EXPECT_EQ(effects["placed"]["r"].get<int>(), predicted.placed.r);
    EXPECT_EQ(effects["placed"]["c"].get<int>(), predicted.placed.c);
}

inline bool has_status(const json& state, const char* status) {
    return state.is_object() && state.value("status", "") == status;
}

// Both players fire one shot straight up, as a race that is really played begins.
inline void both_shoot(Player& a, Player& b) {
    for (Player* p : {&a, &b}) {
        const int round = p->poll()["round"].get<int>();
        ASSERT_EQ(p->act("shot", {{"angle", -std::numbers::pi / 2}, {"round", round}}).status, 200);
    }
}

// `a` (as `winner`) beats `b` (as `loser`) in a real two-player race: both shoot, the race runs
// past the shortest that counts, the loser walks out. The players may come through anything
// (two loopback addresses, a proxy).
inline void race_to_win(Player& a, Player& b, const std::string& winner, const std::string& loser) {
    a.enter("create", {{"name", winner}});
    ASSERT_FALSE(a.code.empty()) << a.last.dump();
    b.enter("join", {{"name", loser}, {"code", a.code}});
    ASSERT_TRUE(has_status(a.poll_until([](const json& s) { return has_status(s, "playing"); }), "playing"));
    both_shoot(a, b);
    std::this_thread::sleep_for(std::chrono::milliseconds(COUNTED_RACE_MS + 50));
    ASSERT_EQ(b.act("leave").status, 200);
    ASSERT_EQ(a.poll()["winner"], "you");
}

// `winner` beats `loser` in a real race between two households (two loopback addresses).
inline void win_race(uint16_t port, const std::string& winner, const std::string& loser,
                     const std::string& loser_from = "127.0.0.2") {
    Player a(port);
    Player b(port, loser_from);
    race_to_win(a, b, winner, loser);
}

// Asks `ask` every 20 ms until `done` holds for its answer, or 15 s pass; the last answer.
template <class Ask, class Done>
auto ask_until(Ask ask, Done done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    auto answer = ask();
    while (!done(answer) && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        answer = ask();
    }
    return answer;
}
