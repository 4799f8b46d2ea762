#pragma once
// server/redis_board_store: the leaderboards in Redis, for server processes that share them.
//
// The same BoardStore as the SQLite one, with the same replies (server/redis_board builds the
// commands). The store owns one RedisClient on the reply executor's io_context (thread 0 of
// the server); calls from any thread are posted there, and answers come back there, as the
// BoardStore contract says. While Redis is unreachable, reads and solo scores fail at once
// (the game shows "not available right now"), and race wins wait in a bounded queue and are
// retried with a doubling pause, as on SQLite; the link itself reconnects every 200 ms.
// On shutdown, stop_link() (from the loop's thread) lets go of the link; close() then makes one
// last attempt for queued wins on a fresh link and logs what it gives up.

#include <deque>
#include <memory>
#include <mutex>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "server/board_store.h"
#include "server/log.h"
#include "server/redis_client.h"
#include "server/win_backlog.h"

class RedisBoardStore final : public BoardStore {
public:
    RedisBoardStore(boost::asio::io_context& io, RedisUrl url, size_t max_wins = 100000);
    ~RedisBoardStore() override;

    void start();
    // Lets go of the Redis link, so the event loop can run dry when the server stops (the link
    // would otherwise keep it busy reconnecting forever). Queued wins stay for close().
    void stop_link();

    void add_win(std::string name, int64_t when_ms) override;
    void report_solo(std::string name, int64_t best, int level, int64_t when_ms, WriteDone done) override;
    void count_install(std::string id, std::string day, WriteDone done) override;
    void top(BoardKind kind, std::string name, TopDone done) override;
    StoreHealth health() const override;
    void close() override;

private:
    void write_head_win();
    void note(bool ok, const std::string& error);

    boost::asio::io_context& _io;
    RedisClient _client;
    boost::asio::steady_timer _retry;
    // Touched on the io_context's thread only.
    WinBacklog _wins;
    bool _writing = false;
    // Read by health() from any thread.
    mutable std::mutex _mutex;
    size_t _queued = 0;
    size_t _dropped = 0;
    bool _failing = false;
    size_t _failures = 0;  // for the metrics page
    std::string _last_error;
    LogThrottle _failure_log{5000};
};
