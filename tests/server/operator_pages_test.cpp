// What an operator reads off a running server: /metrics in the Prometheus text format, with
// requests counted exactly across threads; /livez and /readyz beside /healthz; and the log,
// with levels, as plain text or one JSON object a line.

#include <sstream>

#include "live_server.h"
#include "prometheus_text.h"
#include "raw_connection.h"
#include "redis_process.h"

namespace {

// Lets each test choose its own server flags: the body calls start(), and the inherited TearDown
// drops the server and its data directory.
class OperatorPages : public LiveServerPerTest {
protected:
    // Replaces the inherited SetUp, which would start a server with the default flags before the
    // test could give its own. Nothing runs until start(), so port() must not be called earlier.
    void SetUp() override {}
    void start(std::vector<std::string> extra) {
        start_server(std::move(extra));
        LiveServer::SetUp();
    }
    // Uses EXPECT rather than ASSERT because a gtest ASSERT returns without a value, which only a
    // void function allows. A page that breaks the format fails the test but is still returned.
    static PrometheusText metrics(HttpClient& http) {
        const HttpReply page = http.get("/metrics");
        EXPECT_EQ(page.status, 200);
        EXPECT_EQ(page.header("content-type"), "text/plain; version=0.0.4; charset=utf-8");
        PrometheusText text = PrometheusText::parse(page.body);
        EXPECT_TRUE(text.ok()) << text.error << "\n" << page.body;
        return text;
    }
};

TEST_F(OperatorPages, MetricsCountEveryRequestExactlyOnFourThreads) {
    start({"--threads", "4"});
    // Eight households, each on a connection of its own, so the kernel spreads them over the
    // threads (and polls move to their room's thread); every kind of request, refusals too.
    std::vector<std::unique_ptr<Player>> players;
    // Each household sends 24 requests: 1 create, 20 polls, 1 ping, 1 refused join and 1 livez, so
    // 8 of them make 192. A request added to the loop has to be added to the 24 as well.
    int sent = 0;
    std::map<std::string, int> ok_by_action;
    for (int i = 0; i < 8; ++i) {
        players.push_back(std::make_unique<Player>(port(), "127.0.0." + std::to_string(20 + i)));
        Player& p = *players.back();
        p.enter("create", {{"name", "Racer " + std::to_string(i)}});
        ok_by_action["create"] += 1;
        for (int k = 0; k < 20; ++k) {
            ASSERT_EQ(p.act("poll").status, 200);
            ok_by_action["poll"] += 1;
        }
        EXPECT_EQ(p.http.post("ping", {{"id", "ABCDE" + std::string(1, static_cast<char>('A' + i))}}).status, 200);
        ok_by_action["ping"] += 1;
        EXPECT_EQ(p.http.post("join", {{"name", "Nobody"}, {"code", "zz"}}).status, 400);
        EXPECT_EQ(p.http.get("/livez").status, 200);
        ok_by_action["livez"] += 1;
        sent += 24;
    }
    // A connection apart from the players'. The first page does not count its own request, which
    // is why the total below can be exactly 192.
    HttpClient http(port());
    const PrometheusText first = metrics(http);
    EXPECT_EQ(first.total("vantu_requests_total"), sent);
    for (const auto& [action, n] : ok_by_action) {
        EXPECT_EQ(first.value("vantu_requests_total{action=\"" + action + "\",status=\"200\"}"), n) << action;
    }
    EXPECT_EQ(first.value("vantu_requests_total{action=\"join\",status=\"400\"}"), 8);
    EXPECT_EQ(first.value("vantu_request_duration_seconds_count"), sent);
    // Every create leaves a room with one player in it, so all 8 are still waiting.
    EXPECT_EQ(first.value("vantu_rooms{state=\"waiting\"}"), 8);
    EXPECT_EQ(first.value("vantu_threads"), 4);
    EXPECT_GE(first.value("vantu_connections"), 1);
    EXPECT_EQ(first.value("vantu_store_up{kind=\"sqlite\"}"), 1);
    // The page itself counts once it has gone out, as the next one shows.
    EXPECT_EQ(metrics(http).value("vantu_requests_total{action=\"metrics\",status=\"200\"}"), 1);

    // The health page's counts are the whole process's at once, not a tick late.
    Player late(port(), "127.0.0.40");
    late.enter("create", {{"name", "Late"}});
    EXPECT_EQ(http.get("/healthz").json["rooms"], 9);
}

TEST_F(OperatorPages, LivenessAndReadinessBesideHealth) {
    start({});
    HttpClient http(port());
    const HttpReply live = http.get("/livez");
    EXPECT_EQ(live.status, 200);
    EXPECT_EQ(live.json["ok"], true);
    const HttpReply ready = http.get("/readyz");
    EXPECT_EQ(ready.status, 200) << ready.body;
    EXPECT_EQ(ready.json["ready"], true);
    EXPECT_EQ(ready.json["store"], "ok");
    // HEAD is answered like GET, a query string does not change the route, and a path that merely
    // starts with a known one is 404.
    EXPECT_EQ(http.get("/livez", "HEAD").status, 200);
    EXPECT_EQ(http.get("/readyz?probe=1").status, 200);
    EXPECT_EQ(http.get("/livezz").status, 404);
}

TEST_F(OperatorPages, SharedRoomsShowTheirLeasesAndLink) {
    RedisProcess redis;
    // Skipping before start() leaves the server pointer empty, which TearDown accepts, as
    // resetting an empty unique_ptr does nothing.
    if (!redis.started()) GTEST_SKIP() << redis.skip_reason();
    start({"--redis", redis.url(), "--threads", "2"});
    Player host(port());
    host.enter("create", {{"name", "Ada"}});
    ASSERT_FALSE(host.code.empty()) << host.last.dump();
    HttpClient http(port());
    // Asks again until the lease shows. A sample missing from the page reads as NAN, and NAN >= 1
    // is false, so absence keeps the loop going just as 0 does.
    const PrometheusText page = ask_until([&] { return metrics(http); }, [](const PrometheusText& p) {
        return p.value("vantu_leases_held") >= 1;
    });
    EXPECT_EQ(page.value("vantu_leases_held"), 1);
    EXPECT_EQ(page.value("vantu_room_store_up"), 1);
    EXPECT_EQ(page.value("vantu_leases_taken_over_total"), 0);
    EXPECT_EQ(page.value("vantu_store_up{kind=\"redis\"}"), 1);
    EXPECT_EQ(page.value("vantu_rooms{state=\"waiting\"}"), 1);
    EXPECT_EQ(http.get("/readyz").status, 200);

    // Redis gone: the rooms cannot be served, and the server says it is not ready.
    redis.kill();
    // ask_until returns its last answer even when time runs out, so the status is checked again
    // below.
    const HttpReply unready = ask_until([&] { return http.get("/readyz"); },
                                        [](const HttpReply& r) { return r.status == 503; });
    EXPECT_EQ(unready.status, 503);
    EXPECT_EQ(unready.json["ready"], false);
    EXPECT_EQ(unready.json["rooms"], "unreachable");
    EXPECT_EQ(http.get("/livez").status, 200) << "the process still answers";
}

// Every line after the listening line, parsed as JSON.
std::vector<json> json_lines(const std::string& output) {
    // Parsing with exceptions off turns a line that is not JSON into a discarded value, for which
    // is_object() is false, so the caller's check reports it with the whole log.
    std::vector<json> lines;
    std::istringstream in(output);
    std::string line;
    std::getline(in, line);  // race_server listening on ...
    while (std::getline(in, line)) lines.push_back(json::parse(line, nullptr, false));
    return lines;
}

TEST_F(OperatorPages, JsonLogsAreOneObjectALineWithALevel) {
    start({"--log-format", "json", "--rate-limit", "1", "--rate-burst", "2"});
    Player host(port(), "127.0.0.50");
    // The quotes in the name must come out escaped, or the line that logs it would not parse.
    host.enter("create", {{"name", "Log \"Quote\" Ada"}});
    ASSERT_FALSE(host.code.empty());
    while (host.http.get("/livez").status != 429) {
    }
    ASSERT_TRUE(server->prints("answering 429"));
    // Stopped before the log is read, so the loop does not parse a line still being written.
    server->stop();
    bool created = false;
    bool refused = false;
    for (const json& line : json_lines(server->output())) {
        ASSERT_TRUE(line.is_object()) << server->output();
        ASSERT_TRUE(line["time"].is_string());
        EXPECT_TRUE(line["time"].get<std::string>().ends_with("Z"));
        ASSERT_TRUE(line["message"].is_string());
        ASSERT_TRUE(line["fields"].is_object());
        const std::string level = line["level"];
        EXPECT_TRUE(level == "info" || level == "warning" || level == "error") << level;
        const std::string message = line["message"];
        if (message.find(host.code) != std::string::npos && message.find("Quote") != std::string::npos) {
            created = true;
        }
        if (message.find("429") != std::string::npos) {
            // Assigned, not accumulated, so the last message with 429 in it decides.
            refused = level == "warning" && line["fields"]["client"] == "127.0.0.50";
        }
    }
    EXPECT_TRUE(created) << server->output();
    EXPECT_TRUE(refused) << server->output();
}

TEST_F(OperatorPages, PlainLogsSayTheLevel) {
    start({});
    Player host(port());
    host.enter("create", {{"name", "Ada"}});
    // Plain text writes the level in capitals, where the JSON form has it in lower case.
    ASSERT_TRUE(server->prints(" INFO room " + host.code)) << server->output();
}

}  // namespace
