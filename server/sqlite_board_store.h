#pragma once
// server/sqlite_board_store: the leaderboards in one SQLite file, on a thread of their own.
//
// open() opens (or creates) DIR/race_server.db through Leaderboard, proves it can write there,
// and starts one worker thread that owns the connection for the rest of the run. Calls from the
// HTTP thread append a job to a queue and return; the worker runs the jobs in order and posts
// each answer to the reply executor. Wins live in a queue of their own: a failed write (full
// disk, a lock held by a backup) stays at its head and is tried again after a pause that
// doubles up to a ceiling, while reads and other writes keep going. Both queues are bounded:
// past `max_jobs` a request is refused at once (the store is too far behind to answer it in
// time), past `max_wins` the oldest unwritten win is dropped and counted.
//
// The store is degraded from a failed write until a write goes in again. With no new work
// coming, the worker repeats the last failed score or install write now and then (both may be
// written twice: a best score and a first-seen day stay what they are), so a storage that
// recovered is noticed without a client, and one that still refuses new data is not mistaken
// for healthy by a write that happened to fit (an update in place fits on a full disk).
//
// Repeated failures are logged through a LogThrottle, so a full disk gives a line every few
// seconds, not one per write.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <boost/asio/any_io_executor.hpp>

#include "server/board_store.h"
#include "server/log.h"
#include "server/win_backlog.h"

struct SqliteStoreSettings {
    int64_t retry_first_ms = 200;    // first pause after a failed win write
    int64_t retry_max_ms = 10000;    // the pause doubles up to this
    size_t max_jobs = 2000;          // reads and client writes waiting
    size_t max_wins = 100000;        // unwritten wins kept
    int busy_timeout_ms = 250;       // how long one statement waits for an outside lock
};

class SqliteBoardStore final : public BoardStore {
public:
    static std::unique_ptr<SqliteBoardStore> open(const std::string& data_dir, boost::asio::any_io_executor replies,
                                                  std::string& error, SqliteStoreSettings settings = {});
    ~SqliteBoardStore() override;

    void add_win(std::string name, int64_t when_ms) override;
    void report_solo(std::string name, int64_t best, int level, int64_t when_ms, WriteDone done) override;
    void count_install(std::string id, std::string day, WriteDone done) override;
    void top(BoardKind kind, std::string name, TopDone done) override;
    StoreHealth health() const override;
    void close() override;

private:
    using Job = std::function<void(Leaderboard&)>;

    SqliteBoardStore(std::unique_ptr<Leaderboard> board, boost::asio::any_io_executor replies,
                     SqliteStoreSettings settings);
    // Queues a job whose answer goes to the reply executor; false when the queue is full.
    bool push(Job job);
    void run();
    // Writes the win at the head of the queue; false (and a pause set) when it failed.
    bool write_head_win(std::unique_lock<std::mutex>& lock);
    using Write = std::function<bool(Leaderboard&)>;
    // `write` is what failed, repeated by the worker until it goes in (or other work does).
    void note_failure(const std::string& what, Write write);
    void note_success();
    // A write that did go in: runs `write` and notes how it went.
    bool write_noted(Leaderboard& b, const std::string& what, Write write);

    std::unique_ptr<Leaderboard> _board;  // touched only by the worker once it runs
    boost::asio::any_io_executor _replies;
    SqliteStoreSettings _settings;

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    WinBacklog _wins;
    std::chrono::steady_clock::time_point _retry_at;  // while _wins has a pause
    bool _failing = false;
    size_t _failures = 0;
    Write _repeat;  // the last failed client write, while _failing
    std::string _last_error;
    bool _closing = false;

    LogThrottle _failure_log{5000};
    LogThrottle _overflow_log{5000};
    std::thread _worker;
};
