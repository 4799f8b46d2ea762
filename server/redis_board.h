#pragma once
// server/redis_board: the leaderboards and the install count, kept in Redis.
//
// The same boards as server/leaderboard, for servers that share one Redis, with the same
// replies: the same rows in the same order (value first, then whoever got there first, then
// the name key), the same shared ranks for equal values, the same "you" row. Each board is a
// sorted set scored by the value, whose members spell out the tie-break (so Redis itself keeps
// the order), beside a hash of rows by name key. Every change is one Lua script, so two servers
// bumping the same name at once both count, and a reader never sees half a change.
//
// The commands are built and their replies read by plain functions (the *_command and read_*
// pairs below), so the board copy and the tests can run them on a RedisBlocking link; the
// RedisLeaderboard class sends them on the server's own asynchronous link. Keys live under
// "vantu:" in the database the Redis address names. Failures (Redis down, a script refused)
// come back as false or an empty optional, with the reason in last_error().

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/leaderboard.h"
#include "server/redis_client.h"

namespace redis_board {

using Command = std::vector<std::string>;

Command add_win_command(std::string_view name, int64_t when_ms);
Command report_solo_command(std::string_view name, int64_t best, int level, int64_t when_ms);
Command count_install_command(std::string_view id, std::string_view day);
Command top_command(BoardKind kind, std::string_view name, int limit = BOARD_SIZE);
Command install_count_command();
// Sets one row exactly as given (the board copy): value, level and the time it was reached.
Command put_row_command(BoardKind kind, std::string_view key, std::string_view name, int64_t value, int level,
                        int64_t updated_ms);
// Sets an install id's first day unless Redis already has one for it.
Command put_install_command(std::string_view id, std::string_view day);

std::optional<BoardTop> read_top(const RedisReply& reply, BoardKind kind);

// For another module's script that counts a race win as one part of a bigger change: the
// board's Lua helpers and a function add_race_win() that counts one win for ARGV[1] (the name
// key), ARGV[2] (the name) and ARGV[3] (when), on the races board, whose two keys must be
// KEYS[1] and KEYS[2] of that script (race_board_keys()).
std::string race_win_lua();
std::vector<std::string> race_board_keys();
std::string race_win_args_key(std::string_view name);

}  // namespace redis_board

class RedisLeaderboard {
public:
    using Done = std::function<void(bool ok)>;

    explicit RedisLeaderboard(RedisClient& client) : _client(client) {}

    void add_win(std::string_view name, int64_t when_ms, Done done);
    void report_solo(std::string_view name, int64_t best, int level, int64_t when_ms, Done done);
    void count_install(std::string_view id, std::string_view day, Done done);
    void top(BoardKind kind, std::string_view name, std::function<void(std::optional<BoardTop>)> done);
    void install_count(std::function<void(std::optional<int64_t>)> done);

    const std::string& last_error() const { return _error; }

private:
    void run_write(redis_board::Command command, Done done);

    RedisClient& _client;
    std::string _error;
};
