/*
 * Turns each leaderboard call into a Redis command on the io_context and records how it went for
 * health(). Reads, solo scores and install counts are one command each, whose callback hands the
 * outcome to the caller. Race wins have no callback: they pass through a queue that
 * write_head_win() drains one reply at a time. Handlers on the io_context own that queue, and
 * copies of its counters sit behind the mutex for other threads.
 */
#include "server/redis_board_store.h"

#include <utility>

#include <boost/asio/post.hpp>

#include "server/redis_board.h"

namespace asio = boost::asio;

RedisBoardStore::RedisBoardStore(asio::io_context& io, RedisUrl url, size_t max_wins)
    : _io(io), _client(io, std::move(url)), _retry(io), _wins(max_wins) {}

RedisBoardStore::~RedisBoardStore() = default;

void RedisBoardStore::start() { _client.start(); }

// Reads and writes share this record, so the latest outcome of either kind decides whether the
// store counts as failing. A success clears the reason but leaves the failure total standing.
void RedisBoardStore::note(bool ok, const std::string& error) {
    const std::lock_guard lock(_mutex);
    _failing = !ok;
    if (!ok) _failures += 1;
    _last_error = ok ? std::string() : error;
}

void RedisBoardStore::add_win(std::string name, int64_t when_ms) {
    asio::post(_io, [this, name = std::move(name), when_ms]() mutable {
        const bool dropped = _wins.add(std::move(name), when_ms);
        {
            // health() may run on another thread and must not touch the queue itself, so its
            // figures are copied out under the lock.
            const std::lock_guard lock(_mutex);
            _queued = _wins.size();
            _dropped = _wins.dropped();
        }
        if (dropped) {
            _failure_log.line("leaderboard: too many unwritten wins, dropped the oldest (" +
                              std::to_string(_wins.dropped()) + " dropped so far)");
        }
        // A win arriving during a write or a retry pause only joins the queue; the reply or the
        // timer carries on from there. Starting here too would send the head twice.
        if (!_writing && _wins.pause_ms() == 0) write_head_win();
    });
}

// Wins go one at a time, oldest first; a failure keeps the win at the head and waits a pause
// that doubles up to a ceiling before the next try (server/win_backlog).
void RedisBoardStore::write_head_win() {
    if (_wins.empty()) return;
    _writing = true;
    // A copy, because an overflow while the command is in flight can remove this win from the
    // queue.
    PendingWin head = _wins.head();
    redis_board::Command command = redis_board::add_win_command(head.name, head.when_ms);
    _client.command(std::move(command), [this, head = std::move(head)](RedisReply reply) {
        _writing = false;
        if (reply.failed()) {
            note(false, reply.text);
            _failure_log.line("leaderboard: a race win could not be written yet (" + reply.text + "); will retry");
            _retry.expires_after(std::chrono::milliseconds(_wins.failed()));
            _retry.async_wait([this](boost::system::error_code ec) {
                if (!ec) write_head_win();
            });
            return;
        }
        note(true, "");
        // A win that overflowed out of the queue meanwhile is not popped twice.
        _wins.written(head);
        {
            const std::lock_guard lock(_mutex);
            _queued = _wins.size();
        }
        // Goes on to the next win until the queue is empty, which ends the chain.
        write_head_win();
    });
}

void RedisBoardStore::report_solo(std::string name, int64_t best, int level, int64_t when_ms, WriteDone done) {
    // The command is built before the post, on the caller's thread, so the handler needs none of
    // the arguments.
    asio::post(_io, [this, command = redis_board::report_solo_command(name, best, level, when_ms),
                     done = std::move(done)]() mutable {
        _client.command(std::move(command), [this, done = std::move(done)](RedisReply reply) {
            note(!reply.failed(), reply.text);
            done(!reply.failed());
        });
    });
}

void RedisBoardStore::count_install(std::string id, std::string day, WriteDone done) {
    asio::post(_io, [this, command = redis_board::count_install_command(id, day), done = std::move(done)]() mutable {
        _client.command(std::move(command), [this, done = std::move(done)](RedisReply reply) {
            note(!reply.failed(), reply.text);
            done(!reply.failed());
        });
    });
}

void RedisBoardStore::top(BoardKind kind, std::string name, TopDone done) {
    asio::post(_io, [this, kind, command = redis_board::top_command(kind, name), done = std::move(done)]() mutable {
        _client.command(std::move(command), [this, kind, done = std::move(done)](RedisReply reply) {
            std::optional<BoardTop> top = redis_board::read_top(reply, kind);
            // A reply can arrive without error and still not parse as a board; that counts as a
            // failure too, with its own reason.
            note(top.has_value(), reply.failed() ? reply.text : "unexpected reply to a leaderboard read");
            done(std::move(top));
        });
    });
}

StoreHealth RedisBoardStore::health() const {
    const std::lock_guard lock(_mutex);
    StoreHealth health;
    health.kind = "redis";
    health.ok = !_failing && _client.connected();
    // Set before the stored reason, so a lost link hides the last command's error.
    if (!_client.connected() && health.last_error.empty()) health.last_error = "Redis is not reachable";
    health.queued = _queued;
    // With 3 wins queued this gives 3 after a failure, but 0 while commands succeed, since those
    // wins are merely waiting their turn.
    health.unwritten_wins = _failing ? _queued : 0;
    health.dropped_wins = _dropped;
    health.failures = _failures;
    if (health.last_error.empty()) health.last_error = _last_error;
    return health;
}

void RedisBoardStore::stop_link() {
    _retry.cancel();
    _client.stop();
}

void RedisBoardStore::close() {
    stop_link();
    if (_wins.empty()) return;
    // The 2000 ms limit covers connecting and replying for each run() call, not the whole loop.
    RedisBlocking last(_client.url(), 2000);
    size_t lost = 0;
    for (const PendingWin& win : _wins.wins()) {
        if (last.run(redis_board::add_win_command(win.name, win.when_ms)).failed()) lost += 1;
    }
    if (lost > 0) log_line("leaderboard: gave up on " + std::to_string(lost) + " race wins Redis would not take");
    _wins.clear();
}
