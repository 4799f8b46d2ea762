// The race server on several threads (--threads 4): every thread runs whole races at the same
// time with the rules' own results; players whose connections reached different threads still
// meet in one room, by code or by quick match; the health page counts every thread's rooms;
// and one address's limits (requests, connections, rooms, wrong codes) hold for the process as
// a whole, however the kernel spreads its connections over the threads.
//
// Which thread serves a connection is the kernel's choice, so the tests find out: a room
// created on a connection belongs to the thread that served it, and its code says which one.

#include <set>
#include <thread>

#include "live_server.h"
#include "raw_connection.h"
#include "rules/board.h"
#include "rules/race.h"
#include "server/rooms.h"
#include "test_support.h"

namespace {

constexpr int THREADS = 4;

class Threaded : public LiveServer {
protected:
    // Eight races polling every 20 ms from one address are far beyond one household's rate.
    static void SetUpTestSuite() { start_server({"--threads", std::to_string(THREADS), "--rate-limit", "0"}); }
};

int shard_of(const std::string& code) { return RoomStore::shard_of(code, THREADS); }

// A player whose connection is known to be served by `thread`: connections are opened (and
// their probe rooms left again) until one lands there.
std::unique_ptr<Player> player_on_thread(uint16_t port, int thread) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        auto player = std::make_unique<Player>(port);
        const json probe = player->enter("create", {{"name", "Probe"}});
        if (!probe.contains("code")) continue;
        const bool there = shard_of(player->code) == thread;
        player->act("leave");
        if (there) return player;
    }
    return nullptr;
}

// One whole race in a room of `a`'s thread: Ada aims with the rules' prediction at every shot
// and must get exactly the predicted effects; the clock then ends it for both the same way.
void race_to_the_end(uint16_t port, int thread, std::vector<std::string>& codes) {
    std::unique_ptr<Player> a = player_on_thread(port, thread);
    ASSERT_TRUE(a) << "no connection reached thread " << thread;
    Player b(port);
    a->enter("create", {{"name", "Ada"}});
    ASSERT_EQ(shard_of(a->code), thread);
    codes.push_back(a->code);
    ASSERT_EQ(b.enter("join", {{"name", "Bob"}, {"code", a->code}}).value("status", ""), "countdown") << b.last;
    ASSERT_TRUE(has_status(a->poll_until([](const json& s) { return has_status(s, "playing"); }), "playing"));
    for (int shot = 0; shot < 6; ++shot) {
        const json state = a->poll();
        if (!has_status(state, "playing")) break;
        const RacerState mine = game_of(state);
        const std::optional<double> angle = angle_where(mine.board, mine.current, mine.combo,
                                                        [](const RaceShot& s) { return !s.popped.empty(); });
        const double aim = angle.value_or(-std::numbers::pi / 2);
        const RaceShot predicted = VantuRace::predict(mine.board, mine.current, mine.combo, aim);
        const HttpReply reply = a->act("shot", {{"angle", aim}, {"round", 1}});
        if (reply.status == 409) break;  // the race ended between the poll and the shot
        ASSERT_EQ(reply.status, 200) << reply.body;
        const json& effects = reply.json["effects"];
        EXPECT_EQ(VantuBoard::from_json(effects["popped"]), predicted.popped);
        EXPECT_EQ(VantuBoard::from_json(effects["dropped"]), predicted.dropped);
        EXPECT_EQ(effects["sent"].get<int>(), predicted.sent);
        b.poll();
    }
    const json end_a = a->poll_until([](const json& s) { return has_status(s, "finished"); });
    const json end_b = b.poll_until([](const json& s) { return has_status(s, "finished"); });
    ASSERT_TRUE(has_status(end_a, "finished"));
    ASSERT_TRUE(has_status(end_b, "finished"));
    const size_t left_a = VantuBoard::from_json(end_a["you"]["game"]["board"]).size();
    const size_t left_b = VantuBoard::from_json(end_b["you"]["game"]["board"]).size();
    const std::string expected = left_a < left_b ? "you" : left_b < left_a ? "opponent" : "draw";
    const std::string mirror = expected == "you" ? "opponent" : expected == "opponent" ? "you" : "draw";
    EXPECT_EQ(end_a["winner"], expected);
    EXPECT_EQ(end_b["winner"], mirror);
}

TEST_F(Threaded, EveryThreadRunsWholeRacesAtOnce) {
    std::vector<std::vector<std::string>> codes(2 * THREADS);
    std::vector<std::thread> races;
    for (int i = 0; i < 2 * THREADS; ++i) {
        races.emplace_back([&codes, i] { race_to_the_end(port(), i % THREADS, codes[static_cast<size_t>(i)]); });
    }
    for (std::thread& t : races) t.join();
    std::set<int> threads_used;
    for (const auto& room : codes) {
        for (const std::string& code : room) threads_used.insert(shard_of(code));
    }
    EXPECT_EQ(threads_used.size(), static_cast<size_t>(THREADS));
}

TEST_F(Threaded, PlayersOnDifferentThreadsMeetByCodeAndByQuickMatch) {
    std::unique_ptr<Player> a = player_on_thread(port(), 1);
    std::unique_ptr<Player> b = player_on_thread(port(), 2);
    ASSERT_TRUE(a && b);

    a->enter("create", {{"name", "Ada"}});
    ASSERT_EQ(b->enter("join", {{"name", "Bob"}, {"code", a->code}}).value("status", ""), "countdown") << b->last;
    EXPECT_EQ(a->poll()["opponent"]["name"], "Bob");
    // A code typed in lower case with blanks around it still finds its thread.
    Player c(port());
    std::string typed = a->code;
    for (char& ch : typed) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(c.enter("join", {{"name", "Cy"}, {"code", "  " + typed + " "}}).value("error", ""),
              "That room is full or has already started.");

    std::unique_ptr<Player> d = player_on_thread(port(), 3);
    std::unique_ptr<Player> e = player_on_thread(port(), 1);
    ASSERT_TRUE(d && e);
    ASSERT_EQ(d->enter("quick", {{"name", "Dee"}}).value("status", ""), "waiting") << d->last;
    const json paired = e->enter("quick", {{"name", "Eve"}});
    EXPECT_EQ(paired.value("status", ""), "countdown") << paired;
    EXPECT_EQ(e->code, d->code);
    EXPECT_EQ(d->poll()["opponent"]["name"], "Eve");
}

TEST_F(Threaded, HealthCountsTheRoomsOfEveryThread) {
    std::vector<std::unique_ptr<Player>> hosts;
    for (int thread = 0; thread < THREADS; ++thread) {
        hosts.push_back(player_on_thread(port(), thread));
        ASSERT_TRUE(hosts.back());
        hosts.back()->enter("create", {{"name", "Host"}});
    }
    HttpClient http(port());
    // The counts are published by each thread's tick, every 20 ms.
    json health;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        health = http.get("/healthz").json;
    } while (health.value("rooms", 0) < THREADS && std::chrono::steady_clock::now() < give_up);
    EXPECT_EQ(health["threads"], THREADS);
    EXPECT_GE(health["rooms"].get<int>(), THREADS);
    EXPECT_GE(health["connections"].get<int>(), THREADS);
}

// The body of a raw reply as JSON.
json reply_json(const std::string& reply) {
    const size_t at = reply.find("\r\n\r\n");
    return json::parse(at == std::string::npos ? "" : reply.substr(at + 4), nullptr, false);
}

// A connection that joins another thread's room moves to that thread between two requests;
// requests it had already sent behind the join go along and are answered there, in order.
TEST_F(Threaded, AConnectionMovesToItsRoomsThreadWithTheRequestsItHadAlreadySent) {
    std::unique_ptr<Player> host = player_on_thread(port(), 1);
    ASSERT_TRUE(host);
    host->enter("create", {{"name", "Ada"}});
    for (int attempt = 0; attempt < 50; ++attempt) {
        RawConnection raw(port());
        // Its own probe room says which thread the connection reached.
        raw.send(raw_post("create", R"({"name":"Probe"})"));
        const json probe = reply_json(raw.read_reply());
        ASSERT_TRUE(probe.contains("code")) << probe;
        if (shard_of(probe["code"]) == 1) continue;

        const std::string join = json{{"name", "Bob"}, {"code", host->code}}.dump();
        raw.send(raw_post("join", join));
        const json joined = reply_json(raw.read_reply());
        ASSERT_EQ(joined.value("status", ""), "countdown") << joined;
        // Three polls in one write: the first is still being answered by the connection's own
        // thread when the rest arrive, so they cross with it.
        const std::string poll = json{{"code", host->code}, {"token", joined["token"]}, {"aim", -1.0}}.dump();
        raw.send(raw_post("poll", poll) + raw_post("poll", poll) + raw_post("poll", poll));
        for (int i = 0; i < 3; ++i) {
            const json polled = reply_json(raw.read_reply());
            EXPECT_EQ(polled["you"].value("name", ""), "Bob") << i << polled;
            EXPECT_EQ(polled["opponent"].value("name", ""), "Ada") << i;
        }
        EXPECT_EQ(host->poll()["opponent"]["aim"], -1.0) << "the polls reached the room";
        return;
    }
    FAIL() << "no connection reached a thread other than 1";
}

// A server of its own with small per-address limits. Each case comes from its own loopback
// address with many connections, which the kernel spreads over the four threads (sixteen
// connections all on one thread would be a one in four billion chance): a limit counted by
// each thread alone would let the address have up to four times its share.
class ThreadedLimits : public LiveServer {
protected:
    static constexpr int BURST = 40;
    static constexpr int LINKS = 16;  // connections one address may hold
    static void SetUpTestSuite() {
        start_server({"--threads", std::to_string(THREADS), "--rate-limit", "0.001", "--rate-burst",
                      std::to_string(BURST), "--connections-per-address", std::to_string(LINKS), "--waiting-per-address", "3",
                      "--bot-rooms-per-address", "2", "--bot-rooms", "3", "--join-failures", "3"});
    }

    static std::vector<std::unique_ptr<HttpClient>> clients(const std::string& from, int count) {
        std::vector<std::unique_ptr<HttpClient>> all;
        for (int i = 0; i < count; ++i) all.push_back(std::make_unique<HttpClient>(port(), from));
        return all;
    }
};

TEST_F(ThreadedLimits, OneAddressGetsOneBurstOfRequestsOverAllItsConnections) {
    // The rate refills one request in 1000 s: only the burst is there to take.
    std::vector<std::unique_ptr<HttpClient>> links = clients("127.0.2.1", LINKS);
    int served = 0;
    int refused = 0;
    for (int i = 0; i < 4 * BURST; ++i) {
        const int status = links[static_cast<size_t>(i) % links.size()]->get("/healthz").status;
        served += status == 200 ? 1 : 0;
        refused += status == 429 ? 1 : 0;
    }
    EXPECT_EQ(served, BURST);
    EXPECT_EQ(refused, 3 * BURST);
    HttpClient other(port(), "127.0.2.9");
    EXPECT_EQ(other.get("/healthz").status, 200) << "another address has its own burst";
}

TEST_F(ThreadedLimits, OneAddressHoldsItsShareOfConnectionsOverEveryThread) {
    std::vector<std::unique_ptr<RawConnection>> flood;
    for (int i = 0; i < 3 * LINKS; ++i) flood.push_back(held_connection(port(), "127.0.2.2"));
    EXPECT_EQ(count_closed(flood, 2 * LINKS), 2 * LINKS) << "16 connections kept, whichever threads they reached";
    EXPECT_EQ(HttpClient(port(), "127.0.2.10").get("/healthz").status, 200);
}

TEST_F(ThreadedLimits, RoomSharesAndWrongCodesCountForTheWholeServer) {
    struct Case {
        const char* what;
        const char* from;
        const char* action;
        json body;  // a code of "*" becomes a wrong code on the next thread for each connection
        int granted;
        int refused_status;
    };
    const Case cases[] = {
        {"waiting rooms", "127.0.2.3", "create", {{"name", "Host"}}, 3, 429},
        {"bot rooms of one address", "127.0.2.4", "create", {{"name", "Host"}, {"bot", true}}, 2, 429},
        {"bot rooms in all", "127.0.2.5", "create", {{"name", "Host"}, {"bot", true}}, 1, 503},
        // Every wrong code is tried on another thread: 3 of them are told no such room, the
        // rest that the address is guessing.
        {"wrong codes", "127.0.2.6", "join", {{"name", "Guess"}, {"code", "*"}}, 0, 429},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<HttpClient>> links = clients(c.from, LINKS);
        int granted = 0;
        int not_found = 0;
        int refused = 0;
        for (size_t i = 0; i < links.size(); ++i) {
            json body = c.body;
            if (body.value("code", "") == "*") body["code"] = "00000" + std::string(1, "0123456789ABCDEF"[i]);
            const HttpReply reply = links[i]->post(c.action, body);
            granted += reply.status == 200 ? 1 : 0;
            not_found += reply.status == 404 ? 1 : 0;
            refused += reply.status == c.refused_status ? 1 : 0;
        }
        EXPECT_EQ(granted, c.granted) << c.what;
        if (std::string(c.action) == "join") EXPECT_EQ(not_found, 3) << c.what;
        EXPECT_EQ(refused, LINKS - c.granted - not_found) << c.what;
    }
}

}  // namespace
