// The leaderboards in Redis against the ones in SQLite: one history of wins, scores and
// installs played into both must give the same replies (order, ties, shared ranks, the asker's
// row); the board copy moves a SQLite file into Redis with the same result, twice over; and
// the Redis link fails cleanly while Redis is down and recovers by itself when it is back.

#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "redis_process.h"
#include "server_process.h"
#include "server/leaderboard.h"
#include "server/redis_board.h"
#include "server/redis_client.h"

extern char** environ;

namespace {

struct Operation {
    enum Kind { win, solo, install } kind;
    std::string name;  // or the install id
    int64_t when = 0;
    int64_t best = 0;
    int level = 0;
};

// A history with every kind of tie: equal values reached at different times, at the same
// moment by names where one is the start of the other, a player changing the case of their
// name, solo scores that are lower or only equal (both ignored), a score of zero, names with
// characters beyond ASCII, and an install id seen twice.
const std::vector<Operation> HISTORY = {
    {Operation::win, "Ada", 1000}, {Operation::win, "Bob", 1000},   {Operation::win, "ada", 2000},
    {Operation::win, "Cy", 1500},  {Operation::win, "Cyan", 1500},  {Operation::win, "Zoë", 1500},
    {Operation::win, "Bob", 2500}, {Operation::win, "Dee", 1400},   {Operation::win, "Éva", 1500},
    {Operation::solo, "Ada", 10, 500, 3},  {Operation::solo, "Ada", 11, 400, 4}, {Operation::solo, "ADA", 12, 500, 5},
    {Operation::solo, "Bob", 13, 500, 2},  {Operation::solo, "Dee", 14, 900, 7}, {Operation::solo, "Eve", 15, 0, 1},
    {Operation::solo, "Cy", 13, 500, 9},   {Operation::solo, "Bob", 20, 700, 8},
    {Operation::install, "ABCDEF"}, {Operation::install, "ZZZ234"}, {Operation::install, "ABCDEF"},
};

const std::vector<std::string> ASKERS = {"", "ada", "BOB", "Cyan", "Eve", "Zoë", "nobody"};

void play_into_sqlite(Leaderboard& board, const std::vector<Operation>& history) {
    for (const Operation& op : history) {
        switch (op.kind) {
            case Operation::win: ASSERT_TRUE(board.add_win(op.name, op.when)); break;
            case Operation::solo: ASSERT_TRUE(board.report_solo(op.name, op.best, op.level, op.when)); break;
            case Operation::install: ASSERT_TRUE(board.count_install(op.name, "2026-12-30")); break;
        }
    }
}

void play_into_redis(RedisBlocking& redis, const std::vector<Operation>& history) {
    for (const Operation& op : history) {
        redis_board::Command command;
        switch (op.kind) {
            case Operation::win: command = redis_board::add_win_command(op.name, op.when); break;
            case Operation::solo: command = redis_board::report_solo_command(op.name, op.best, op.level, op.when); break;
            case Operation::install: command = redis_board::count_install_command(op.name, "2026-12-30"); break;
        }
        const RedisReply reply = redis.run(command);
        ASSERT_FALSE(reply.failed()) << reply.text;
    }
}

std::string shown(const std::optional<BoardTop>& top) {
    if (!top) return "(no reply)";
    std::ostringstream out;
    const auto row = [&](const BoardRow& r) { out << r.rank << ". " << r.name << " " << r.value << " L" << r.level; };
    for (const BoardRow& r : top->entries) {
        row(r);
        out << "\n";
    }
    out << "you: ";
    if (top->you) row(*top->you); else out << "-";
    return out.str();
}

// Every board, every asker, a full page and a short one: the two stores say the same.
void expect_same_boards(Leaderboard& sqlite, RedisBlocking& redis) {
    for (const BoardKind kind : {BoardKind::races, BoardKind::solo}) {
        for (const std::string& asker : ASKERS) {
            for (const int limit : {BOARD_SIZE, 3}) {
                SCOPED_TRACE((kind == BoardKind::races ? "races, asker '" : "solo, asker '") + asker + "', limit " +
                             std::to_string(limit));
                const std::optional<BoardTop> expected = sqlite.top(kind, asker, limit);
                const std::optional<BoardTop> got =
                    redis_board::read_top(redis.run(redis_board::top_command(kind, asker, limit)), kind);
                ASSERT_TRUE(expected.has_value());
                EXPECT_EQ(shown(got), shown(expected));
            }
        }
    }
    const RedisReply installs = redis.run(redis_board::install_count_command());
    EXPECT_EQ(installs.integer, sqlite.install_count().value_or(-1));
}

class RedisBoards : public ::testing::Test {
protected:
    void SetUp() override {
        if (!redis.installed()) GTEST_SKIP() << redis.skip_reason();
        ASSERT_TRUE(redis.started()) << redis.skip_reason();
        std::string error;
        sqlite = Leaderboard::open(data.path(), error);
        ASSERT_TRUE(sqlite) << error;
    }

    RedisUrl url() const {
        std::string error;
        return *RedisUrl::parse(redis.url(), error);
    }

    RedisProcess redis;
    TempDir data;
    std::unique_ptr<Leaderboard> sqlite;
};

TEST_F(RedisBoards, GiveTheSameRepliesAsSqlite) {
    RedisBlocking link(url());
    play_into_sqlite(*sqlite, HISTORY);
    play_into_redis(link, HISTORY);
    expect_same_boards(*sqlite, link);
}

// Runs race_server with `args` to its end; returns the exit status and fills `output`.
int run_server_command(std::vector<std::string> args, std::string& output) {
    args.insert(args.begin(), RACE_SERVER_BINARY);
    return run_to_end(std::move(args), output);
}

TEST_F(RedisBoards, CopyCommandMovesSqliteBoardsIntoRedis) {
    play_into_sqlite(*sqlite, HISTORY);
    RedisBlocking link(url());
    // Redis already holds an older row for one name: the copy replaces it.
    ASSERT_FALSE(link.run(redis_board::add_win_command("Ada", 1)).failed());
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass + 1));
        std::string output;
        ASSERT_EQ(run_server_command({"--copy-boards", "--data", data.path(), "--redis", redis.url()}, output), 0)
            << output;
        EXPECT_NE(output.find("copied 7 race rows, 5 solo rows and 2 install ids"), std::string::npos) << output;
        expect_same_boards(*sqlite, link);
    }
}

TEST_F(RedisBoards, CopyCommandExplainsWhatIsMissing) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    TempDir empty;
    const std::vector<Case> cases = {
        {{"--copy-boards", "--data", data.path()}, 2, "--copy-boards needs --redis URL"},
        {{"--copy-boards", "--redis", "localhost:6379"}, 2, "bad value for --redis"},
        {{"--copy-boards", "--data", empty.path() + "/none", "--redis", redis.url()}, 1, "cannot open"},
        {{"--copy-boards", "--data", data.path(), "--redis", "redis://127.0.0.1:1"}, 1, "cannot reach Redis"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(run_server_command(c.args, output), c.status) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
    }
}

TEST_F(RedisBoards, LinkFailsWhileRedisIsDownAndRecovers) {
    RedisBlocking link(url(), 3000);
    ASSERT_FALSE(link.run({"SET", "vantu:probe", "1"}).failed());
    redis.kill();
    const RedisReply down = link.run({"GET", "vantu:probe"});
    EXPECT_TRUE(down.failed());
    EXPECT_FALSE(down.text.empty());
    ASSERT_TRUE(redis.start_again()) << redis.skip_reason();
    // The restarted Redis is empty; the link finds it again by itself.
    const RedisReply back = link.run({"SET", "vantu:probe", "2"});
    EXPECT_FALSE(back.failed()) << back.text;
    EXPECT_EQ(link.run({"GET", "vantu:probe"}).text, "2");
}

}  // namespace
