// Two race_server processes on one Redis (--redis): a result stored through one shows on the
// boards of both, and a Redis that goes away turns leaderboard and room requests into the JSON
// error of an unavailable store (never a crash), until Redis is back and everything works again.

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

    // Asks `port`'s board until `done` holds for the reply (or 15 s pass); the last reply.
    static HttpReply board_until(uint16_t port, const char* kind, const std::function<bool(const HttpReply&)>& done) {
        HttpClient http(port);
        return ask_until([&] { return http.post("board/top", {{"kind", kind}}); }, done);
    }

    static bool lists(const HttpReply& reply, const std::string& name) {
        if (reply.status != 200) return false;
        for (const json& row : reply.json["entries"]) {
            if (row["name"] == name) return true;
        }
        return false;
    }

    RedisProcess redis;
    TempDir dirs[2];
    std::vector<std::unique_ptr<ServerProcess>> servers;
};

TEST_F(SharedBoards, AResultStoredOnOneProcessShowsOnEvery) {
    HttpClient first(servers[0]->port());
    ASSERT_EQ(first.post("board/score", {{"name", "Cy"}, {"best", 4200}, {"level", 7}}).status, 200);
    win_race(servers[0]->port(), "Ada", "Bob");
    for (const auto& server : servers) {
        const HttpReply solo = board_until(server->port(), "solo", [](const HttpReply& r) { return lists(r, "Cy"); });
        ASSERT_TRUE(lists(solo, "Cy")) << solo.body;
        EXPECT_EQ(solo.json["entries"][0], json({{"rank", 1}, {"name", "Cy"}, {"value", 4200}, {"level", 7}}));
        const HttpReply races =
            board_until(server->port(), "races", [](const HttpReply& r) { return lists(r, "Ada"); });
        ASSERT_TRUE(lists(races, "Ada")) << races.body;
        EXPECT_EQ(races.json["entries"][0], json({{"rank", 1}, {"name", "Ada"}, {"value", 1}}));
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
    const HttpReply down = board_until(port, "races", [](const HttpReply& r) { return r.status == 503; });
    ASSERT_EQ(down.status, 503) << down.body;
    EXPECT_EQ(down.error(), "The leaderboard is not available right now.");
    const HttpReply health = http.get("/healthz");
    EXPECT_EQ(health.status, 503);
    EXPECT_EQ(health.json["store"], "degraded");
    EXPECT_EQ(http.post("board/score", {{"name", "Cy"}, {"best", 10}, {"level", 1}}).status, 503);

    // The rooms live in Redis too: entering one is refused the same way meanwhile.
    const HttpReply create = http.post("create", {{"name", "Ada"}});
    EXPECT_EQ(create.status, 503) << create.body;
    EXPECT_EQ(create.error(), "The race rooms are not available right now.");

    ASSERT_TRUE(redis.start_again()) << redis.skip_reason();
    ask_until([&] { return http.post("board/top", {{"kind", "races"}}); },
              [](const HttpReply& r) { return r.status == 200; });
    // The rooms' own links to Redis come back on their own schedule, each on its next retry.
    const HttpReply linked = ask_until([&] { return http.get("/healthz"); }, [](const HttpReply& r) {
        return r.json.is_object() && r.json.value("roomStore", "") == "ok";
    });
    ASSERT_EQ(linked.json.value("roomStore", ""), "ok") << linked.body;
    win_race(port, "Ada", "Bob");
    const HttpReply back = board_until(port, "races", [](const HttpReply& r) { return lists(r, "Ada"); });
    ASSERT_TRUE(lists(back, "Ada")) << back.body;
    EXPECT_EQ(back.json["entries"][0]["value"], 1);
    EXPECT_EQ(http.post("board/score", {{"name", "Cy"}, {"best", 10}, {"level", 1}}).status, 200);
    EXPECT_EQ(servers[0]->stop(), 0) << servers[0]->output();
}

}  // namespace
