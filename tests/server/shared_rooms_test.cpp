// Rooms shared by several race_server processes on one Redis (--redis), with each player's
// requests spread over the processes as a round-robin balancer spreads them: a race across two
// processes plays as on one (shot effects equal the rules' prediction, the win shows on every
// board), quick match pairs players who reached different processes, a SIGKILLed room holder is
// replaced and its race goes on to its end with the result stored once, and a Redis restarted
// mid-race turns room requests into the JSON unavailable error until the race goes on by itself.

#include <signal.h>

#include <thread>

#include "live_server.h"
#include "redis_process.h"
#include "rules/race.h"
#include "test_support.h"

namespace {

constexpr const char* UNAVAILABLE = "The race rooms are not available right now.";

class SharedRooms : public ::testing::Test {
protected:
    void SetUp() override {
        if (!redis.installed()) GTEST_SKIP() << redis.skip_reason();
        ASSERT_TRUE(redis.started()) << redis.skip_reason();
    }

    // `count` servers of two threads on the test's Redis, with the fast test timings and then
    // `extra`.
    void start_servers(int count, std::vector<std::string> extra = {}) {
        for (int i = 0; i < count; ++i) {
            dirs.push_back(std::make_unique<TempDir>());
            std::vector<std::string> flags = ServerProcess::quick_timings();
            flags.insert(flags.end(), {"--redis", redis.url(), "--threads", "2"});
            flags.insert(flags.end(), extra.begin(), extra.end());
            servers.push_back(std::make_unique<ServerProcess>(dirs.back()->path(), flags));
            ASSERT_TRUE(servers.back()->started()) << servers.back()->output();
        }
    }

    std::vector<uint16_t> ports() const {
        std::vector<uint16_t> out;
        for (const auto& s : servers) {
            if (s->pid() > 0) out.push_back(s->port());
        }
        return out;
    }

    // The server whose /healthz says it holds a lease (asked until one does), or -1.
    int holder() const {
        const auto ask = [this] {
            for (size_t i = 0; i < servers.size(); ++i) {
                if (servers[i]->pid() <= 0) continue;
                const json health = HttpClient(servers[i]->port()).get("/healthz").json;
                if (health.is_object() && health.value("leases", 0) > 0) return static_cast<int>(i);
            }
            return -1;
        };
        return ask_until(ask, [](int at) { return at >= 0; });
    }

    // Kills the holder of the only room hard, and takes it out of both players' rotation.
    void kill_holder(Player& a, Player& b) {
        const int at = holder();
        ASSERT_GE(at, 0) << "no server holds the room";
        const uint16_t port = servers[static_cast<size_t>(at)]->port();
        servers[static_cast<size_t>(at)]->stop(SIGKILL);
        a.leave_out(port);
        b.leave_out(port);
    }

    // Polls until `done`, riding out unavailable replies (a takeover or Redis coming back).
    static json poll_through(Player& p, const std::function<bool(const json&)>& done) {
        return p.poll_until([&](const json& s) { return s.contains("you") && done(s); });
    }

    // The win count `name` has on `port`'s races board, once it has one (or 0 after 15 s).
    static int wins_on(uint16_t port, const std::string& name) {
        HttpClient http(port);
        const HttpReply reply = ask_until([&] { return http.post("board/top", {{"kind", "races"}, {"name", name}}); },
                                          [](const HttpReply& r) { return r.status == 200 && r.json["you"].is_object(); });
        return reply.json["you"].is_object() ? reply.json["you"]["value"].get<int>() : 0;
    }

    // Ada fires her strongest shot until one sends garbage (or, with `to_the_end`, until the race
    // is over); every effect must be what the rules predict on the board the server had sent
    // her. Returns the garbage sent.
    static int shoot_until_garbage(Player& a, int round, bool to_the_end = false) {
        int total = 0;
        for (int shots = 0; shots < 60; ++shots) {
            const json state = poll_through(a, [](const json&) { return true; });
            if (!has_status(state, "playing")) return total;
            const Choice choice = strongest_shot(game_of(state));
            // The race may end between the poll and the shot (the clock, or garbage): then the
            // swap or the shot is refused, and the shooting is over.
            if (choice.swap && a.act("swap", {{"round", round}}).status != 200) return total;
            const HttpReply reply = a.act("shot", {{"angle", choice.angle}, {"round", round}});
            if (reply.status != 200) return total;
            expect_effects_equal_prediction(reply.json["effects"], choice.predicted);
            total += reply.json["effects"]["sent"].get<int>();
            if (total > 0 && !to_the_end) return total;
        }
        return total;
    }

    // The end as both players see it: the one with fewer bubbles left won, each side hears it
    // its own way. Returns the winner's name ("" for a draw).
    static std::string check_end(Player& a, Player& b) {
        const json end_a = poll_through(a, [](const json& s) { return has_status(s, "finished"); });
        const json end_b = poll_through(b, [](const json& s) { return has_status(s, "finished"); });
        EXPECT_TRUE(has_status(end_a, "finished")) << end_a;
        EXPECT_TRUE(has_status(end_b, "finished")) << end_b;
        const size_t left_a = VantuBoard::from_json(end_a["you"]["game"]["board"]).size();
        const size_t left_b = VantuBoard::from_json(end_b["you"]["game"]["board"]).size();
        if (end_a["reason"] == "Time's up: you had fewer bubbles left." ||
            end_a["reason"] == "Time's up: your rival had fewer bubbles left.") {
            EXPECT_EQ(end_a["winner"], left_a < left_b ? "you" : "opponent");
        }
        const std::string mirror = end_a["winner"] == "you" ? "opponent" : end_a["winner"] == "opponent" ? "you" : "draw";
        EXPECT_EQ(end_b["winner"], mirror);
        if (end_a["winner"] == "you") return end_a["you"]["name"];
        if (end_b["winner"] == "you") return end_b["you"]["name"];
        return "";
    }

    RedisProcess redis;
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<std::unique_ptr<ServerProcess>> servers;
};

TEST_F(SharedRooms, TwoPlayersOnTwoProcessesRaceToTheEndAsOnOne) {
    start_servers(2);  // of two threads each, each running its own share of the rooms
    Player a(ports(), "127.0.0.1");
    Player b({ports()[1], ports()[0]}, "127.0.0.2");
    ASSERT_EQ(a.enter("create", {{"name", "Ada"}}).value("status", ""), "waiting") << a.last;
    const json joined = b.enter("join", {{"name", "Bob"}, {"code", a.code}});
    ASSERT_EQ(joined.value("status", ""), "countdown") << joined;
    EXPECT_EQ(joined["opponent"]["name"], "Ada");
    EXPECT_EQ(joined["you"]["game"], a.poll()["you"]["game"]) << "both start from one layout";
    ASSERT_TRUE(has_status(a.poll_until([](const json& s) { return has_status(s, "playing"); }), "playing"));

    ASSERT_EQ(b.act("shot", {{"angle", -std::numbers::pi / 2}, {"round", 1}}).status, 200);
    const int sent = shoot_until_garbage(a, 1);
    ASSERT_GT(sent, 0) << "no shot sent garbage";
    // The garbage lands on Bob's board, whichever process he asks.
    const json landed = b.poll_until([](const json& s) { return s["you"]["game"]["landed"].get<int>() >= 1; });
    EXPECT_GE(landed["you"]["game"]["landed"].get<int>(), 1) << landed;
    EXPECT_EQ(landed["opponent"]["board"], VantuBoard::pack(game_of(a.poll()).board));

    // Ada plays on to the end, so the clock finds her with fewer bubbles than Bob.
    shoot_until_garbage(a, 1, true);
    const std::string winner = check_end(a, b);
    ASSERT_FALSE(winner.empty()) << "a draw: nobody to look for on the board";
    for (uint16_t port : ports()) EXPECT_EQ(wins_on(port, winner), 1) << "on port " << port;
}

TEST_F(SharedRooms, QuickMatchPairsPlayersWhoReachedDifferentProcesses) {
    start_servers(2, {"--quick-wait", "20"});
    Player a(servers[0]->port(), "127.0.0.1");
    Player b(servers[1]->port(), "127.0.0.2");
    ASSERT_EQ(a.enter("quick", {{"name", "Ada"}}).value("status", ""), "waiting") << a.last;
    a.poll();
    const json paired = b.enter("quick", {{"name", "Bob"}});
    ASSERT_EQ(paired.value("status", ""), "countdown") << paired;
    EXPECT_EQ(b.code, a.code);
    EXPECT_EQ(paired["opponent"]["name"], "Ada");
    EXPECT_FALSE(paired["vsBot"].get<bool>());
    const json seen = a.poll();
    EXPECT_EQ(seen["opponent"]["name"], "Bob");
    EXPECT_EQ(seen["round"], 1);
}

TEST_F(SharedRooms, KilledHolderIsReplacedAndTheRaceGoesOnToItsEnd) {
    // Long enough a countdown and fuse to kill a holder inside each of them.
    start_servers(3, {"--countdown", "1", "--race", "6", "--garbage-delay", "1"});
    Player a(ports(), "127.0.0.1");
    Player b(ports(), "127.0.0.2");
    a.enter("create", {{"name", "Ada"}});
    ASSERT_EQ(b.enter("join", {{"name", "Bob"}, {"code", a.code}}).value("status", ""), "countdown") << b.last;

    // Killed in the countdown: the countdown still ends and the race starts.
    kill_holder(a, b);
    const json playing = poll_through(a, [](const json& s) { return !has_status(s, "countdown"); });
    ASSERT_TRUE(has_status(playing, "playing")) << playing;
    EXPECT_EQ(playing["you"]["name"], "Ada") << "the players keep their seats and tokens";

    ASSERT_EQ(b.act("shot", {{"angle", -std::numbers::pi / 2}, {"round", 1}}).status, 200);
    const int sent = shoot_until_garbage(a, 1);
    ASSERT_GT(sent, 0) << "no shot sent garbage";
    // Killed with garbage on its way: it still lands.
    kill_holder(a, b);
    const json landed = poll_through(b, [](const json& s) {
        return s["you"]["game"]["landed"].get<int>() >= 1 || has_status(s, "finished");
    });
    EXPECT_GE(landed["you"]["game"]["landed"].get<int>(), 1) << landed;

    // And the clock still runs out (Ada playing on meanwhile); the win is stored once.
    shoot_until_garbage(a, 1, true);
    const std::string winner = check_end(a, b);
    ASSERT_FALSE(winner.empty()) << "a draw: nobody to look for on the board";
    EXPECT_EQ(wins_on(ports()[0], winner), 1);
    const json health = HttpClient(ports()[0]).get("/healthz").json;
    EXPECT_EQ(health["roomStore"], "ok") << health;
}

// A holder that stalls (SIGSTOP) past its lease is replaced like a dead one; when it wakes up it
// finds the lease gone, lets the room go and writes nothing over its successor's moves.
TEST_F(SharedRooms, AStalledHolderWakesUpToFindItsRoomsMovedOn) {
    start_servers(2, {"--race", "20"});
    Player a(ports(), "127.0.0.1");
    Player b(ports(), "127.0.0.2");
    a.enter("create", {{"name", "Ada"}});
    b.enter("join", {{"name", "Bob"}, {"code", a.code}});
    ASSERT_TRUE(has_status(a.poll_until([](const json& s) { return has_status(s, "playing"); }), "playing"));
    const int stalled = holder();
    ASSERT_GE(stalled, 0);
    ServerProcess& sleeper = *servers[static_cast<size_t>(stalled)];
    ASSERT_EQ(kill(sleeper.pid(), SIGSTOP), 0);
    a.leave_out(sleeper.port());
    b.leave_out(sleeper.port());

    // The other server takes the room over and the race goes on there: Ada shoots.
    const json before = poll_through(a, [](const json&) { return true; });
    ASSERT_TRUE(has_status(before, "playing")) << before;
    const Choice choice = strongest_shot(game_of(before));
    if (choice.swap) {
        ASSERT_EQ(a.act("swap", {{"round", 1}}).status, 200);
    }
    const HttpReply shot = a.act("shot", {{"angle", choice.angle}, {"round", 1}});
    ASSERT_EQ(shot.status, 200) << shot.body;
    expect_effects_equal_prediction(shot.json["effects"], choice.predicted);

    ASSERT_EQ(kill(sleeper.pid(), SIGCONT), 0);
    HttpClient woken(sleeper.port());
    const HttpReply health = ask_until([&] { return woken.get("/healthz"); },
                                       [](const HttpReply& r) { return r.json.value("leases", 1) == 0; });
    EXPECT_EQ(health.json.value("leases", 1), 0) << health.body;
    // Its old copy of the room never comes back: the shot stands, on whichever server asks.
    for (int i = 0; i < 4; ++i) {
        const json now = HttpClient(ports()[static_cast<size_t>(i % 2)])
                             .post("poll", {{"code", a.code}, {"token", a.token}})
                             .json;
        ASSERT_TRUE(now.contains("you")) << now;
        EXPECT_EQ(now["you"]["game"]["shots"], 1) << now;
    }
}

TEST_F(SharedRooms, RedisRestartedMidRaceMeansUnavailableUntilTheRaceGoesOn) {
    start_servers(2, {"--race", "8"});
    Player a(ports(), "127.0.0.1");
    Player b(ports(), "127.0.0.2");
    a.enter("create", {{"name", "Ada"}});
    b.enter("join", {{"name", "Bob"}, {"code", a.code}});
    ASSERT_TRUE(has_status(a.poll_until([](const json& s) { return has_status(s, "playing"); }), "playing"));

    redis.kill();
    for (Player* p : {&a, &b, &a, &b}) {
        const HttpReply down = ask_until([&] { return p->act("poll"); }, [](const HttpReply& r) { return r.status == 503; });
        EXPECT_EQ(down.status, 503) << down.body;
        EXPECT_EQ(down.error(), UNAVAILABLE);
    }
    const HttpReply shot = a.act("shot", {{"angle", -std::numbers::pi / 2}, {"round", 1}});
    EXPECT_EQ(shot.status, 503);
    EXPECT_EQ(shot.error(), UNAVAILABLE);
    const json health = HttpClient(ports()[0]).get("/healthz").json;
    EXPECT_EQ(health["roomStore"], "unreachable") << health;

    // Back, and empty: the holder stores the room again, and the race goes on where it was.
    ASSERT_TRUE(redis.start_again()) << redis.skip_reason();
    const json again = poll_through(a, [](const json&) { return true; });
    ASSERT_TRUE(has_status(again, "playing")) << again;
    const Choice choice = strongest_shot(game_of(again));
    if (choice.swap) {
        ASSERT_EQ(a.act("swap", {{"round", 1}}).status, 200);
    }
    const HttpReply after = a.act("shot", {{"angle", choice.angle}, {"round", 1}});
    ASSERT_EQ(after.status, 200) << after.body;
    expect_effects_equal_prediction(after.json["effects"], choice.predicted);
    ASSERT_EQ(b.act("shot", {{"angle", -std::numbers::pi / 2}, {"round", 1}}).status, 200);
    check_end(a, b);
    for (const auto& server : servers) EXPECT_EQ(server->stop(), 0) << server->output();
}

}  // namespace

namespace {

// What one address may do is counted across every server, not by each on its own: a burst
// spread over three servers stays within every server's own share, yet its tail is refused
// everywhere once the servers have heard each other (within a flush, 100 ms). The request
// rate is counted in one-second windows, which a busy machine's burst may straddle: each
// attempt is a new address (a full bucket everywhere), and the attempts go on until one lands
// in a single window, as one always does on a working server.
struct SharedLimitCase {
    const char* what;
    std::vector<std::string> flags;
    int burst;            // wrong-code joins first, spread over the servers
    const char* probe;    // then one request of this kind to each server
    const char* refusal;  // of which one at least is refused so
};

TEST_F(SharedRooms, AnAddressIsLimitedAcrossEveryServer) {
    const SharedLimitCase cases[] = {
        // Each server's bucket lets the address burst 4; together they allow 2 + 4 a second.
        {"request rate", {"--rate-limit", "2", "--rate-burst", "4"}, 6, "poll",
         "Too many requests from your address. Please slow down."},
        // Each server alone would allow 3 wrong codes a minute; together they do too.
        {"wrong room codes", {"--join-failures", "3"}, 3, "join",
         "Too many wrong room codes. Please wait a minute and try again."},
    };
    for (const SharedLimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        servers.clear();
        start_servers(3, c.flags);
        Player host(ports(), "127.0.0.4");
        host.enter("create", {{"name", "Ada"}});
        bool refused = false;
        for (int attempt = 0; attempt < 20 && !refused; ++attempt) {
            Player flood(ports(), "127.0.0." + std::to_string(10 + attempt));
            for (int i = 0; i < c.burst; ++i) flood.enter("join", {{"name", "Bob"}, {"code", "000000"}});
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a few flushes: the counts meet in Redis
            for (uint16_t port : ports()) {
                HttpClient one(port, "127.0.0." + std::to_string(10 + attempt));
                const json body = std::string(c.probe) == "poll" ? json{{"code", host.code}, {"token", "x"}}
                                                                 : json{{"name", "Bob"}, {"code", "000000"}};
                const HttpReply reply = one.post(c.probe, body);
                if (reply.status == 429) {
                    EXPECT_EQ(reply.error(), c.refusal);
                    refused = true;
                }
            }
        }
        EXPECT_TRUE(refused) << "no server refused the address past its shared limit";
        EXPECT_EQ(host.poll().value("status", ""), "waiting") << "other addresses are not held back";
    }
}

}  // namespace
