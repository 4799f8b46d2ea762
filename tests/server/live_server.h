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
class Player {
public:
    explicit Player(uint16_t port, std::string from = "127.0.0.1") : http(port, std::move(from)) {}

    // create / quick / join; remembers the room on success.
    json enter(const std::string& action, json body) {
        HttpReply reply = http.post(action, body);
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
        HttpReply reply = http.post(action, body);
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

// `winner` beats `loser` in a real two-player race between two households (two loopback
// addresses): both shoot, the race runs past the shortest that counts, the loser walks out.
inline void win_race(uint16_t port, const std::string& winner, const std::string& loser,
                     const std::string& loser_from = "127.0.0.2") {
    Player a(port);
    Player b(port, loser_from);
    a.enter("create", {{"name", winner}});
    b.enter("join", {{"name", loser}, {"code", a.code}});
    ASSERT_TRUE(has_status(a.poll_until([](const json& s) { return has_status(s, "playing"); }), "playing"));
    both_shoot(a, b);
    std::this_thread::sleep_for(std::chrono::milliseconds(COUNTED_RACE_MS + 50));
    ASSERT_EQ(b.act("leave").status, 200);
    ASSERT_EQ(a.poll()["winner"], "you");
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
