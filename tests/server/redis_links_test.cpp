// The race server's links to Redis as an operator meets them: a Redis that stalls (SIGSTOP, its
// connections left open) under two servers turns every request into a quick answer (the game's
// or a 503) and loses no room; a Redis with a password (requirepass, or an ACL user) is reached
// from the address given on the command line or in VANTU_REDIS_URL, and the password shows in
// no log; scripts go by EVALSHA and survive a flushed script cache; renewing the leases costs the
// same with forty rooms as with none. Plus the Redis address's own parsing, case by case.

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <sstream>
#include <thread>

#include "live_server.h"
#include "redis_process.h"
#include "rules/race.h"
#include "server/redis_client.h"
#include "test_support.h"

namespace {

constexpr const char* UNAVAILABLE = "The race rooms are not available right now.";

TEST(RedisAddress, ParsesEveryFormAndNeverShowsThePassword) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
        int database;
        const char* user;
        const char* password;
        const char* shown;
    };
    const Case cases[] = {
        {"redis://10.0.0.5", true, "10.0.0.5", 6379, 0, "", "", "redis://10.0.0.5:6379/0"},
        {"redis://cache:6380/2", true, "cache", 6380, 2, "", "", "redis://cache:6380/2"},
        {"redis://:hunter2@cache:6380", true, "cache", 6380, 0, "", "hunter2", "redis://:***@cache:6380/0"},
        {"redis://hunter2@cache", true, "cache", 6379, 0, "", "hunter2", "redis://:***@cache:6379/0"},
        {"redis://race:p%40ss%3Aword@cache/1", true, "cache", 6379, 1, "race", "p@ss:word", "redis://race:***@cache:6379/1"},
        {"redis://race:with@at@cache", true, "cache", 6379, 0, "race", "with@at", "redis://race:***@cache:6379/0"},
        {"redis://race:@cache", false, "", 0, 0, "", "", ""},
        {"redis://race:bad%4@cache", false, "", 0, 0, "", "", ""},
        {"redis://:hunter2@", false, "", 0, 0, "", "", ""},
        {"redis://:hunter2@cache:99999", false, "", 0, 0, "", "", ""},
        {"http://:hunter2@cache", false, "", 0, 0, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const std::optional<RedisUrl> url = RedisUrl::parse(c.text, error);
        EXPECT_EQ(url.has_value(), c.ok) << error;
        // Whatever became of it, the reason never repeats a password.
        EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
        EXPECT_EQ(error.find("p%40ss"), std::string::npos) << error;
        if (!url) continue;
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->database, c.database);
        EXPECT_EQ(url->user, c.user);
        EXPECT_EQ(url->password, c.password);
        EXPECT_EQ(url->text(), c.shown);
    }
    EXPECT_EQ(RedisUrl::masked("redis://race:hunter2@cache:1/2"), "redis://race:***@cache:1/2");
    EXPECT_EQ(RedisUrl::masked("redis://cache:1/2"), "redis://cache:1/2");
}

// Servers of two threads each on one Redis, with the fast test timings and `extra`.
class RedisLinks : public ::testing::Test {
protected:
    void start_servers(RedisProcess& on, int count, std::vector<std::string> extra = {}) {
        for (int i = 0; i < count; ++i) {
            dirs.push_back(std::make_unique<TempDir>());
            std::vector<std::string> flags = ServerProcess::quick_timings();
            flags.insert(flags.end(), {"--threads", "2", "--redis", on.url()});
            flags.insert(flags.end(), extra.begin(), extra.end());
            servers.push_back(std::make_unique<ServerProcess>(dirs.back()->path(), flags));
            ASSERT_TRUE(servers.back()->started()) << servers.back()->output();
        }
    }

    std::vector<uint16_t> ports() const {
        std::vector<uint16_t> out;
        for (const auto& s : servers) out.push_back(s->port());
        return out;
    }

    static json poll_through(Player& p, const std::function<bool(const json&)>& done) {
        return p.poll_until([&](const json& s) { return s.contains("you") && done(s); });
    }

    // Two players from two addresses in a race that is playing, entered through `ports`.
    static void start_race(Player& a, Player& b) {
        a.enter("create", {{"name", "Ada"}});
        ASSERT_FALSE(a.code.empty()) << a.last;
        b.enter("join", {{"name", "Bob"}, {"code", a.code}});
        ASSERT_FALSE(b.token.empty()) << b.last;
        ASSERT_TRUE(has_status(poll_through(a, [](const json& s) { return has_status(s, "playing"); }), "playing"));
    }

    // What the servers printed, for a failure's message.
    static inline std::function<std::string()> logs = [] { return std::string(); };
    void TearDown() override {
        logs = [] { return std::string(); };
    }
    // Ada's strongest shot lands as the rules predict.
    static void shoot_as_predicted(Player& a) {
        const json state = poll_through(a, [](const json& s) { return has_status(s, "playing"); });
        ASSERT_TRUE(has_status(state, "playing")) << state;
        const Choice choice = strongest_shot(game_of(state));
        if (choice.swap) {
            {
            const HttpReply swap = a.act("swap", {{"round", 1}});
            ASSERT_EQ(swap.status, 200) << swap.body << logs();
        }
        }
        const HttpReply shot = a.act("shot", {{"angle", choice.angle}, {"round", 1}});
        ASSERT_EQ(shot.status, 200) << shot.body << logs();
        expect_effects_equal_prediction(shot.json["effects"], choice.predicted);
    }

    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<std::unique_ptr<ServerProcess>> servers;
};

// A stalled Redis answers nothing and closes nothing: without deadlines every request that
// needs it would wait for the whole stall. The bound asserted is loose on purpose (a hang would
// last the whole ten seconds); the figures measured are printed.
TEST_F(RedisLinks, AStalledRedisMeansQuickAnswersAndNoRoomLost) {
    RedisProcess redis;
    if (!redis.installed()) GTEST_SKIP() << redis.skip_reason();
    ASSERT_TRUE(redis.started()) << redis.skip_reason();
    start_servers(redis, 2, {"--race", "90"});
    Player a(ports(), "127.0.0.1");
    Player b(ports(), "127.0.0.2");
    start_race(a, b);
    // More rooms, held wherever they were made: none may be lost to the stall.
    std::vector<std::unique_ptr<Player>> waiting;
    for (int i = 0; i < 6; ++i) {
        waiting.push_back(std::make_unique<Player>(ports(), "127.0.1." + std::to_string(i + 1)));
        waiting.back()->enter("create", {{"name", "Cy" + std::to_string(i)}});
        ASSERT_FALSE(waiting.back()->code.empty()) << waiting.back()->last;
    }

    redis.pause();
    using Clock = std::chrono::steady_clock;
    const auto stall_ends = Clock::now() + std::chrono::seconds(10);
    std::vector<double> seconds;
    std::map<int, int> statuses;
    HttpClient newcomer(ports()[1], "127.0.2.1");
    while (Clock::now() < stall_ends) {
        for (int kind = 0; kind < 4 && Clock::now() < stall_ends; ++kind) {
            const auto sent = Clock::now();
            HttpReply reply;
            if (kind == 0) reply = a.act("poll");
            if (kind == 1) reply = b.act("shot", {{"angle", -std::numbers::pi / 2}, {"round", 1}});
            if (kind == 2) reply = newcomer.post("create", {{"name", "Dee"}});
            if (kind == 3) reply = newcomer.post("board/top", {{"kind", "races"}});
            seconds.push_back(std::chrono::duration<double>(Clock::now() - sent).count());
            ASSERT_NE(reply.status, 0) << reply.body;
            statuses[reply.status] += 1;
            if (reply.status == 503 && kind < 3) {
                EXPECT_EQ(reply.error(), UNAVAILABLE) << reply.body;
            }
        }
        // A pace the rate limits allow, so every answer is about Redis.
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    redis.resume();
    logs = [this] { return servers[0]->output() + "\n-----\n" + servers[1]->output(); };
    std::sort(seconds.begin(), seconds.end());
    const double slowest = seconds.back();
    std::printf("stalled Redis: %zu requests; median %.3f s, slowest %.3f s; by status:", seconds.size(),
                seconds[seconds.size() / 2], slowest);
    for (const auto& [status, n] : statuses) std::printf(" %d x%d", status, n);
    std::printf("\n");
    EXPECT_LT(slowest, 3.0) << "a request waited on the stalled Redis";
    EXPECT_GT(statuses[503], 0);
    EXPECT_EQ(statuses.count(429), 0u);

    // Back: every room is still there, and the race goes on as the rules say.
    for (auto& p : waiting) {
        const json state = poll_through(*p, [](const json&) { return true; });
        EXPECT_TRUE(has_status(state, "waiting")) << state;
    }
    shoot_as_predicted(a);
    const json bob = poll_through(b, [](const json& s) { return has_status(s, "playing"); });
    EXPECT_TRUE(has_status(bob, "playing")) << bob;
    EXPECT_EQ(a.act("leave").status, 200);
    for (const auto& server : servers) EXPECT_EQ(server->stop(), 0) << server->output();
}

// With requirepass the default user needs the password; an ACL user has its own.
TEST_F(RedisLinks, APasswordFromTheAddressOrTheEnvironmentLogsInAndIsNeverShown) {
    const std::string secret = "s3cret@pw";  // given as s3cret%40pw in the address
    const std::string acl_secret = "Racer-pass-77";
    RedisProcess redis({"--requirepass", secret, "--user", "racer", "on", ">" + acl_secret, "~vantu:*", "&vantu:*",
                        "+@all"});
    if (!redis.installed()) GTEST_SKIP() << redis.skip_reason();
    ASSERT_TRUE(redis.started()) << redis.skip_reason();
    const std::string at = "127.0.0.1:" + std::to_string(redis.port());
    struct Way {
        const char* name;
        std::string flag;  // --redis, or empty for VANTU_REDIS_URL
        std::string env;
    };
    const Way ways[] = {
        {"default user, on the command line", "redis://:s3cret%40pw@" + at, ""},
        {"ACL user, from the environment", "", "redis://racer:" + acl_secret + "@" + at + "/0"},
        {"the command line wins over the environment", "redis://racer:" + acl_secret + "@" + at,
         "redis://racer:wrong-" + acl_secret + "@" + at},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        if (way.env.empty()) {
            unsetenv("VANTU_REDIS_URL");
        } else {
            setenv("VANTU_REDIS_URL", way.env.c_str(), 1);
        }
        TempDir data;
        std::vector<std::string> flags = ServerProcess::quick_timings();
        if (!way.flag.empty()) flags.insert(flags.end(), {"--redis", way.flag});
        ServerProcess server(data.path(), flags);
        unsetenv("VANTU_REDIS_URL");
        ASSERT_TRUE(server.started()) << server.output();
        Player a(server.port(), "127.0.0.1");
        Player b(server.port(), "127.0.0.2");
        start_race(a, b);
        EXPECT_EQ(HttpClient(server.port()).get("/healthz").json.value("roomStore", ""), "ok");
        EXPECT_EQ(server.stop(), 0);
        const std::string log = server.output();
        EXPECT_NE(log.find("rooms and boards shared in redis://"), std::string::npos) << log;
        for (const std::string& hidden : {secret, std::string("s3cret%40pw"), acl_secret}) {
            EXPECT_EQ(log.find(hidden), std::string::npos) << log;
        }
    }

    // A wrong password: the server says Redis refused the login, answers 503, and still shows
    // no password.
    TempDir data;
    std::vector<std::string> flags = ServerProcess::quick_timings();
    flags.insert(flags.end(), {"--redis", "redis://racer:not-" + acl_secret + "@" + at});
    ServerProcess refused(data.path(), flags);
    ASSERT_TRUE(refused.started()) << refused.output();
    EXPECT_TRUE(refused.prints("was refused the login")) << refused.output();
    const HttpReply create = HttpClient(refused.port()).post("create", {{"name", "Ada"}});
    EXPECT_EQ(create.status, 503) << create.body;
    refused.stop();
    EXPECT_EQ(refused.output().find(acl_secret), std::string::npos) << refused.output();

    // An address that does not parse is refused at start, without echoing its password.
    TempDir scratch;
    const std::string out = scratch.path() + "/out.txt";
    const pid_t pid = spawn_logged({RACE_SERVER_BINARY, "--redis", "redis://racer:" + acl_secret + "@"}, out);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream in(out);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("--redis"), std::string::npos) << said;
    EXPECT_EQ(said.find(acl_secret), std::string::npos) << said;
}

// The calls Redis ran for the commands in its statistics, by command name.
std::map<std::string, int64_t> command_calls(RedisBlocking& link) {
    const RedisReply info = link.run({"INFO", "commandstats"});
    std::map<std::string, int64_t> calls;
    std::istringstream lines(info.text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        const size_t at = line.find("calls=");
        if (!line.starts_with("cmdstat_") || colon == std::string::npos || at == std::string::npos) continue;
        calls[line.substr(8, colon - 8)] = std::stoll(line.substr(at + 6));
    }
    return calls;
}

int64_t all_calls(const std::map<std::string, int64_t>& calls) {
    int64_t total = 0;
    for (const auto& [name, n] : calls) {
        if (name != "info" && name != "config|resetstat" && name != "script|flush") total += n;
    }
    return total;
}

// What Redis runs for a server that does nothing but keep its leases, per script call, over a
// second and a half.
double calls_per_script(RedisBlocking& link) {
    link.run({"CONFIG", "RESETSTAT"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto calls = command_calls(link);
    const int64_t scripts = (calls.count("evalsha") ? calls.at("evalsha") : 0) + (calls.count("eval") ? calls.at("eval") : 0);
    return scripts == 0 ? 0.0 : static_cast<double>(all_calls(calls)) / static_cast<double>(scripts);
}

TEST_F(RedisLinks, ScriptsGoBySha1AndLeasesCostTheSameForManyRooms) {
    RedisProcess redis;
    if (!redis.installed()) GTEST_SKIP() << redis.skip_reason();
    ASSERT_TRUE(redis.started()) << redis.skip_reason();
    start_servers(redis, 1, {"--race", "90"});  // no race ends while the calls are counted
    std::string error;
    RedisBlocking link(*RedisUrl::parse(redis.url(), error));
    Player a(ports(), "127.0.0.1");
    Player b(ports(), "127.0.0.2");
    start_race(a, b);
    // Each script goes in full the first time a link uses it; after that, only by its SHA-1.
    auto before = command_calls(link);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // a few renewals and scans
    auto after = command_calls(link);
    EXPECT_GT(after["evalsha"] - before["evalsha"], 2 * (after["eval"] - before["eval"]));

    // Redis forgets its scripts: they are sent in full again, and the race goes on.
    ASSERT_EQ(link.run({"SCRIPT", "FLUSH"}).text, "OK");
    shoot_as_predicted(a);
    EXPECT_GT(command_calls(link)["eval"], after["eval"]);

    // Forty rooms more, all waiting and idle: keeping their leases adds nothing per renewal.
    const double idle = calls_per_script(link);
    std::vector<std::unique_ptr<Player>> more;
    for (int i = 0; i < 40; ++i) {
        more.push_back(std::make_unique<Player>(ports(), "127.0.3." + std::to_string(i + 1)));
        more.back()->enter("create", {{"name", "Eve" + std::to_string(i)}});
        ASSERT_FALSE(more.back()->code.empty()) << more.back()->last;
    }
    // The request counts of those forty addresses go to Redis within a one-second window.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const double busy = calls_per_script(link);
    std::printf("Redis calls per script call: %.2f with one room, %.2f with 41\n", idle, busy);
    EXPECT_GT(idle, 0.0);
    EXPECT_LT(busy, idle * 1.5 + 1.0);
}

}  // namespace
