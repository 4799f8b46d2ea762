#pragma once
// server/board_store: the leaderboards as the rest of the server sees them, asynchronous.
//
// The HTTP thread must never wait for a disk, so every call here only queues the work and
// returns at once; the answer comes back through the `done` callback, run later on the reply
// executor the store was made with (the server's io_context), never inside the call itself.
// A race win has no one waiting for it: add_win() keeps it queued until it is written, trying
// again with a growing pause while the storage refuses it, so a full disk or an operator's lock
// delays a result instead of losing it (only an overflowing queue drops the oldest, and says so
// in the log and in health()).
//
// SqliteBoardStore (server/sqlite_board_store.h) is the one-machine implementation; a store
// shared by several server processes implements the same calls. Whoever made the store owns
// it; close() finishes the queued writes and must run after the reply executor has stopped
// (no callback runs after close() has begun).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "server/leaderboard.h"

struct StoreHealth {
    const char* kind = "sqlite";  // where the boards are kept: "sqlite" or "redis"
    bool ok = true;           // false while writes fail or the queue is too long
    size_t queued = 0;        // work waiting for the storage, wins included
    size_t unwritten_wins = 0;  // wins held back by failed writes, waiting for a retry
    size_t dropped_wins = 0;  // wins given up because too many were waiting
    size_t failures = 0;      // storage operations that failed since the start
    std::string last_error;   // the latest storage failure, empty once a write succeeds again
};

class BoardStore {
public:
    using WriteDone = std::function<void(bool written)>;
    using TopDone = std::function<void(std::optional<BoardTop>)>;

    virtual ~BoardStore() = default;

    // A race win for `name`; kept and retried until written.
    virtual void add_win(std::string name, int64_t when_ms) = 0;
    // A reported best solo score; `done(false)` when it could not be written (not retried:
    // the game reports again on its next save).
    virtual void report_solo(std::string name, int64_t best, int level, int64_t when_ms, WriteDone done) = 0;
    virtual void count_install(std::string id, std::string day, WriteDone done) = 0;
    // The top rows and `name`'s row (Leaderboard::top); nullopt when the storage failed or is
    // too far behind to answer in time.
    virtual void top(BoardKind kind, std::string name, TopDone done) = 0;

    // Safe to call from any thread, at any time.
    virtual StoreHealth health() const = 0;

    // Stops taking work, writes what is queued (giving up on wins that still fail, with a log
    // line), and releases the storage.
    virtual void close() = 0;
};
