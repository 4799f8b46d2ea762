// The leaderboard store when its disk misbehaves: an outside lock on the database holds no
// room up, a write that fails (the file may grow no further, as on a full disk) is kept and
// retried while /healthz says the store is degraded, repeated failures make few log lines, and
// a database the server cannot write stops it at start with a clear message.

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "live_server.h"
#include "raw_connection.h"

namespace {

namespace fs = std::filesystem;

class StoreFaults : public LiveServerPerTest {
protected:
    static fs::path database() { return fs::path(data->path()) / "race_server.db"; }

    // The server may write files no larger than `bytes` (what a full disk looks like to it);
    // RLIM_INFINITY lifts the limit again.
    static void limit_file_size(rlim_t bytes) {
        rlimit limit{};
        ASSERT_EQ(prlimit(server->pid(), RLIMIT_FSIZE, nullptr, &limit), 0);
        limit.rlim_cur = std::min(bytes, limit.rlim_max);
        ASSERT_EQ(prlimit(server->pid(), RLIMIT_FSIZE, &limit, nullptr), 0);
    }

    static size_t count_lines(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

TEST_F(StoreFaults, AnOutsideLockOnTheDatabaseHoldsUpNoRoom) {
    Player host(port());
    host.enter("create", {{"name", "Ada"}});
    ASSERT_FALSE(host.code.empty());

    // An operator's sqlite3 session takes the write lock and keeps it.
    sqlite3* outside = nullptr;
    ASSERT_EQ(sqlite3_open(database().c_str(), &outside), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(outside, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    // Score reports pile up behind the lock, each waiting its turn for it...
    std::vector<std::unique_ptr<RawConnection>> reports;
    for (int i = 0; i < 12; ++i) {
        reports.push_back(std::make_unique<RawConnection>(port()));
        const std::string body = json({{"name", "Racer " + std::to_string(i)}, {"best", 100 + i}, {"level", 1}}).dump();
        ASSERT_TRUE(reports.back()->send(raw_post("board/score", body)));
    }
    // ...and the room is answered all the same, while the last of them still waits.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(host.act("poll").status, 200);
    EXPECT_EQ(host.act("poll").json["status"], "waiting");
    EXPECT_FALSE(reports.back()->has_data()) << "the poll was answered only after the database let go";

    // Every report gets an answer: refused while the lock held, in JSON.
    for (auto& report : reports) {
        const std::string reply = report->read_reply();
        EXPECT_TRUE(reply.starts_with("HTTP/1.1 503") || reply.starts_with("HTTP/1.1 200")) << reply;
    }
    sqlite3_exec(outside, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(outside);
    // Once the lock is gone the store says so by itself, with no write needed to find out.
    HttpClient http(port());
    const HttpReply healthy = ask_until([&] { return http.get("/healthz"); },
                                        [](const HttpReply& r) { return r.status == 200; });
    EXPECT_EQ(healthy.json["store"], "ok") << healthy.body;
    EXPECT_EQ(http.post("board/score", {{"name", "Ada"}, {"best", 5}, {"level", 1}}).status, 200);
}

TEST_F(StoreFaults, AWinThatCannotBeWrittenIsKeptAndRetriedWhileHealthSaysDegraded) {
    HttpClient http(port());
    EXPECT_EQ(http.get("/healthz").json["store"], "ok");

    // From here on the database's log may not grow: the next write fails.
    limit_file_size(fs::file_size(fs::path(data->path()) / "race_server.db-wal"));
    win_race(port(), "Ada", "Bob");
    const HttpReply degraded = ask_until([&] { return http.get("/healthz"); },
                                         [](const HttpReply& r) { return r.status == 503; });
    ASSERT_EQ(degraded.status, 503) << degraded.body;
    EXPECT_EQ(degraded.json["ok"], false);
    EXPECT_EQ(degraded.json["store"], "degraded");
    EXPECT_EQ(degraded.json["unwrittenWins"], 1);
    EXPECT_FALSE(degraded.json.value("storeError", "").empty());

    // Reports made meanwhile are refused, not acknowledged and lost; reading still works.
    for (int i = 0; i < 30; ++i) {
        const HttpReply report = http.post("board/score", {{"name", "Cy"}, {"best", 10 + i}, {"level", 1}});
        ASSERT_EQ(report.status, 503) << report.body;
        EXPECT_EQ(report.error(), "The leaderboard is not available right now.");
    }
    EXPECT_TRUE(http.post("board/top", {{"kind", "races"}, {"name", "Ada"}}).json["you"].is_null());

    // The disk has room again: the kept win goes in by itself and the store is healthy.
    limit_file_size(RLIM_INFINITY);
    const HttpReply healthy = ask_until([&] { return http.get("/healthz"); },
                                        [](const HttpReply& r) { return r.status == 200; });
    EXPECT_EQ(healthy.status, 200) << healthy.body;
    EXPECT_EQ(healthy.json["store"], "ok");
    EXPECT_EQ(healthy.json["unwrittenWins"], 0);
    EXPECT_EQ(http.post("board/top", {{"kind", "races"}, {"name", "Ada"}}).json["you"]["value"], 1);

    // Dozens of failed writes, and only a handful of lines saying so.
    const std::string log = server->output();
    EXPECT_GE(count_lines(log, "leaderboard: "), 1u) << log;
    EXPECT_LE(count_lines(log, "leaderboard: "), 6u) << log;
}

TEST_F(StoreFaults, AFailedReportKeepsTheStoreDegradedUntilAWriteGoesIn) {
    HttpClient http(port());
    ASSERT_EQ(http.post("board/score", {{"name", "Ada"}, {"best", 5}, {"level", 1}}).status, 200);
    limit_file_size(fs::file_size(fs::path(data->path()) / "race_server.db-wal"));
    // Score reports until one is refused (the first may still fit in the log).
    int best = 100;
    const HttpReply refused = ask_until(
        [&] { return http.post("board/score", {{"name", "Bo " + std::to_string(best)}, {"best", best++}, {"level", 2}}); },
        [](const HttpReply& r) { return r.status == 503; });
    ASSERT_EQ(refused.status, 503) << refused.body;
    // The store repeats the refused write now and then; each repeat fails too (the metrics
    // count them), and all the while the store says it is degraded.
    const auto failures = [&] {
        const std::string page = http.get("/metrics").body;
        const size_t at = page.find("\nvantu_store_failures_total ");
        return at == std::string::npos ? -1 : std::stoi(page.substr(at + 28));
    };
    const int first = failures();
    ASSERT_GE(first, 1);
    ASSERT_GE(ask_until(failures, [&](int n) { return n >= first + 3; }), first + 3);
    const HttpReply still = http.get("/healthz");
    EXPECT_EQ(still.status, 503) << still.body;
    EXPECT_EQ(still.json["store"], "degraded");
    EXPECT_EQ(http.get("/readyz").status, 503);

    // Room again: the repeated write goes in, and only then is the store healthy.
    limit_file_size(RLIM_INFINITY);
    const HttpReply healthy = ask_until([&] { return http.get("/healthz"); },
                                        [](const HttpReply& r) { return r.status == 200; });
    EXPECT_EQ(healthy.json["store"], "ok") << healthy.body;
    const json top = http.post("board/top", {{"kind", "solo"}, {"name", "Bo " + std::to_string(best - 1)}}).json;
    EXPECT_EQ(top["you"]["value"], best - 1) << "the refused report was written once the disk had room";
}

// Runs race_server to its exit on `dir` (as an unprivileged user when the tests run as root,
// for whom no file is read-only); the exit status and what it printed.
std::pair<int, std::string> run_to_exit(const std::string& dir) {
    TempDir out;
    const std::string log = out.path() + "/out.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(fd, 1);
        dup2(fd, 2);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
        execl(RACE_SERVER_BINARY, RACE_SERVER_BINARY, "--port", "0", "--data", dir.c_str(), nullptr);
        _exit(98);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

TEST_F(StoreFaults, ADatabaseTheServerCannotWriteStopsItAtStart) {
    ASSERT_EQ(server->stop(), 0);  // a clean stop leaves the database file alone in the folder
    chmod(data->path().c_str(), 0777);
    chmod(database().c_str(), 0444);
    const auto [status, output] = run_to_exit(data->path());
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("is read-only: the server needs to write its leaderboards"), std::string::npos) << output;
    EXPECT_EQ(output.find("listening"), std::string::npos) << output;

    chmod(database().c_str(), 0644);
    server = std::make_unique<ServerProcess>(data->path(), flags());
    EXPECT_TRUE(server->started()) << server->output();
}

}  // namespace
