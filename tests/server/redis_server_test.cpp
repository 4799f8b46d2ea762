// Two race_server processes on one Redis (--redis): a result stored through one shows on the
// boards of both, and a Redis that goes away turns leaderboard requests into the JSON error of
// an unavailable store (never a crash), while races go on, until Redis is back and everything
// works again, the win that finished meanwhile included.

#include <thread>

#include "live_server.h"
#include "redis_process.h"
#include "rules/race.h"
#include "test_support.h"

namespace {

class SharedBoards : public ::testing::Test {
protected:
    void SetUp() override {
        if (!redis.installed()) GTEST_SKIP() << redis.skip_reason();
        ASSERT_TRUE(redis.started()) << redis.skip_reason();
        for (int i = 0; i < 2; ++i) {
            std::vector<std::string> flags = ServerProcess::quick_timings();
            flags.insert(flags.end(), {"--redis", redis.url(), "--threads", "2"});
            servers.push_back(std::make_unique<ServerProcess>(dirs[i].path(), flags));
            ASSERT_TRUE(servers.back()->started()) << servers.back()->output();
        }
    }

    // Polls `port`'s board until `done` holds for it, or 10 s pass.
    static json board_until(uint16_t port, const char* kind, const std::function<bool(const HttpReply&)>& done) {
        HttpClient http(port);
        HttpReply reply = http.post("board/top", {{"kind", kind}});
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done(reply) && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            reply = http.post("board/top", {{"kind", kind}});
        }
        return reply.status == 200 ? reply.json : json{{"status", reply.status}, {"body", reply.body}};
    }

    static bool lists(const HttpReply& reply, const std::string& name) {
        if (reply.status != 200) return false;
        for (const json& row : reply.json["entries"]) {
            if (row["name"] == name) return true;
        }
        return false;
    }

    // Ada and Bob race on `port`; Bob walks out once both have shot, so Ada wins.
    static void ada_beats_bob(uint16_t port) {
        Player a(port);
        Player b(port);
        a.enter("create", {{"name", "Ada"}});
        b.enter("join", {{"name", "Bob"}, {"code", a.code}});
        ASSERT_TRUE(has_status(a.poll_until([](const json& s) { return has_status(s, "playing"); }), "playing"));
        ASSERT_EQ(a.act("shot", {{"angle", -1.3}, {"round", 1}}).status, 200);
        ASSERT_EQ(b.act("shot", {{"angle", -1.8}, {"round", 1}}).status, 200);
        ASSERT_EQ(b.act("leave").status, 200);
        ASSERT_EQ(a.poll()["winner"], "you");
    }

    RedisProcess redis;
    TempDir dirs[2];
    std::vector<std::unique_ptr<ServerProcess>> servers;
};

TEST_F(SharedBoards, AResultStoredOnOneProcessShowsOnEvery) {
    HttpClient first(servers[0]->port());
    ASSERT_EQ(first.post("board/score", {{"name", "Cy"}, {"best", 4200}, {"level", 7}}).status, 200);
    ada_beats_bob(servers[0]->port());
    for (const auto& server : servers) {
        const json solo = board_until(server->port(), "solo", [](const HttpReply& r) { return lists(r, "Cy"); });
        EXPECT_EQ(solo["entries"][0], json({{"rank", 1}, {"name", "Cy"}, {"value", 4200}, {"level", 7}})) << solo;
        const json races = board_until(server->port(), "races", [](const HttpReply& r) { return lists(r, "Ada"); });
        EXPECT_EQ(races["entries"][0], json({{"rank", 1}, {"name", "Ada"}, {"value", 1}})) << races;
    }
    const json health = HttpClient(servers[1]->port()).get("/healthz").json;
    EXPECT_EQ(health["storeKind"], "redis");
    EXPECT_EQ(health["store"], "ok");
}

TEST_F(SharedBoards, RedisDownMeansUnavailableUntilItIsBack) {
    const uint16_t port = servers[0]->port();
    HttpClient http(port);
    redis.kill();
    // The link notices the loss on its next command at the latest.
    const json down = board_until(port, "races", [](const HttpReply& r) { return r.status == 503; });
    ASSERT_EQ(down["status"], 503) << down;
    EXPECT_EQ(json::parse(down["body"].get<std::string>())["error"], "The leaderboard is not available right now.");
    const HttpReply health = http.get("/healthz");
    EXPECT_EQ(health.status, 503);
    EXPECT_EQ(health.json["store"], "degraded");
    EXPECT_EQ(http.post("board/score", {{"name", "Cy"}, {"best", 10}, {"level", 1}}).status, 503);

    // Races do not need Redis: one is played to its end meanwhile, and its win waits.
    ada_beats_bob(port);

    ASSERT_TRUE(redis.start_again()) << redis.skip_reason();
    const json back = board_until(port, "races", [](const HttpReply& r) { return lists(r, "Ada"); });
    ASSERT_TRUE(back.contains("entries")) << back;
    EXPECT_EQ(back["entries"][0]["value"], 1);
    EXPECT_EQ(http.post("board/score", {{"name", "Cy"}, {"best", 10}, {"level", 1}}).status, 200);
    EXPECT_EQ(servers[0]->stop(), 0) << servers[0]->output();
}

}  // namespace
