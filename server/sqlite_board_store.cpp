#include "server/sqlite_board_store.h"

#include <algorithm>
#include <utility>

#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>

namespace asio = boost::asio;

namespace {

using Clock = std::chrono::steady_clock;

// An executor that counts as work while it is held, so io_context::run() does not return while
// a request still waits for its answer from the store.
asio::any_io_executor tracked(const asio::any_io_executor& executor) {
    return asio::prefer(executor, asio::execution::outstanding_work.tracked);
}

}  // namespace

std::unique_ptr<SqliteBoardStore> SqliteBoardStore::open(const std::string& data_dir, asio::any_io_executor replies,
                                                         std::string& error, SqliteStoreSettings settings) {
    std::unique_ptr<Leaderboard> board = Leaderboard::open(data_dir, error, settings.busy_timeout_ms);
    if (!board) return nullptr;
    return std::unique_ptr<SqliteBoardStore>(new SqliteBoardStore(std::move(board), std::move(replies), settings));
}

SqliteBoardStore::SqliteBoardStore(std::unique_ptr<Leaderboard> board, asio::any_io_executor replies,
                                   SqliteStoreSettings settings)
    : _board(std::move(board)),
      _replies(std::move(replies)),
      _settings(settings),
      _wins(settings.max_wins, settings.retry_first_ms, settings.retry_max_ms) {
    _worker = std::thread([this] { run(); });
}

SqliteBoardStore::~SqliteBoardStore() { close(); }

void SqliteBoardStore::close() {
    {
        const std::lock_guard lock(_mutex);
        if (_closing && !_worker.joinable()) return;
        _closing = true;
    }
    _wake.notify_all();
    if (_worker.joinable()) _worker.join();
    _board.reset();
}

bool SqliteBoardStore::push(Job job) {
    {
        const std::lock_guard lock(_mutex);
        if (_closing || _jobs.size() >= _settings.max_jobs) return false;
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
    return true;
}

void SqliteBoardStore::add_win(std::string name, int64_t when_ms) {
    size_t dropped = 0;
    {
        const std::lock_guard lock(_mutex);
        if (_wins.add(std::move(name), when_ms)) dropped = _wins.dropped();
    }
    if (dropped > 0) {
        _overflow_log.line("leaderboard: too many unwritten wins, dropped the oldest (" + std::to_string(dropped) +
                           " dropped so far)");
    }
    _wake.notify_one();
}

void SqliteBoardStore::report_solo(std::string name, int64_t best, int level, int64_t when_ms, WriteDone done) {
    auto replies = tracked(_replies);
    const bool queued = push([this, name = std::move(name), best, level, when_ms, done, replies](Leaderboard& b) {
        const bool written = write_noted(b, "score write failed", [name, best, level, when_ms](Leaderboard& l) {
            return l.report_solo(name, best, level, when_ms);
        });
        asio::post(replies, [done, written] { done(written); });
    });
    if (!queued) asio::post(_replies, [done = std::move(done)] { done(false); });
}

void SqliteBoardStore::count_install(std::string id, std::string day, WriteDone done) {
    auto replies = tracked(_replies);
    const bool queued = push([this, id = std::move(id), day = std::move(day), done, replies](Leaderboard& b) {
        const bool written =
            write_noted(b, "install count failed", [id, day](Leaderboard& l) { return l.count_install(id, day); });
        asio::post(replies, [done, written] { done(written); });
    });
    if (!queued) asio::post(_replies, [done = std::move(done)] { done(false); });
}

void SqliteBoardStore::top(BoardKind kind, std::string name, TopDone done) {
    auto replies = tracked(_replies);
    const bool queued = push([this, kind, name = std::move(name), done, replies](Leaderboard& b) {
        std::optional<BoardTop> rows = b.top(kind, name);
        if (!rows) _failure_log.line("leaderboard read failed: " + b.last_error());
        asio::post(replies, [done, rows = std::move(rows)]() mutable { done(std::move(rows)); });
    });
    if (!queued) asio::post(_replies, [done = std::move(done)] { done(std::nullopt); });
}

StoreHealth SqliteBoardStore::health() const {
    const std::lock_guard lock(_mutex);
    StoreHealth health;
    health.queued = _jobs.size() + _wins.size();
    health.unwritten_wins = _wins.pause_ms() > 0 ? _wins.size() : 0;
    health.dropped_wins = _wins.dropped();
    health.last_error = _last_error;
    health.failures = _failures;
    // A queue half full means answers are already late; a failing write means results wait.
    health.ok = !_failing && _jobs.size() < _settings.max_jobs / 2;
    return health;
}

bool SqliteBoardStore::write_noted(Leaderboard& b, const std::string& what, Write write) {
    const bool written = write(b);
    if (written) {
        note_success();
    } else {
        note_failure(what + ": " + b.last_error(), std::move(write));
    }
    return written;
}

void SqliteBoardStore::note_failure(const std::string& what, Write write) {
    {
        const std::lock_guard lock(_mutex);
        _failing = true;
        _failures += 1;
        _repeat = std::move(write);
        _last_error = what;
    }
    _failure_log.line("leaderboard: " + what);
}

void SqliteBoardStore::note_success() {
    const std::lock_guard lock(_mutex);
    // Wins still in their pause keep the store marked as failing until one of them goes in.
    if (_wins.pause_ms() > 0) return;
    _failing = false;
    _repeat = nullptr;
    _last_error.clear();
}

bool SqliteBoardStore::write_head_win(std::unique_lock<std::mutex>& lock) {
    const PendingWin win = _wins.head();
    lock.unlock();
    const bool written = _board->add_win(win.name, win.when_ms);
    const std::string error = written ? std::string() : _board->last_error();
    lock.lock();
    if (written) {
        _wins.written(win);
        _failing = false;
        _repeat = nullptr;
        _last_error.clear();
        return true;
    }
    _retry_at = Clock::now() + std::chrono::milliseconds(_wins.failed());
    _failing = true;
    _failures += 1;
    _last_error = "win write failed: " + error;
    const size_t waiting = _wins.size();
    lock.unlock();
    _failure_log.line("leaderboard: win write failed (" + error + "), " + std::to_string(waiting) +
                      " win(s) kept for a retry");
    lock.lock();
    return false;
}

void SqliteBoardStore::run() {
    std::unique_lock lock(_mutex);
    for (;;) {
        // A due win goes first, so a board read just after a race already shows its result;
        // wins waiting out a pause after a failure let the other work through meanwhile.
        const bool win_due = !_wins.empty() && (_wins.pause_ms() == 0 || Clock::now() >= _retry_at);
        if (win_due) write_head_win(lock);
        if (!_jobs.empty()) {
            Job job = std::move(_jobs.front());
            _jobs.pop_front();
            lock.unlock();
            job(*_board);
            job = nullptr;  // its captures (and the tracked executor) go before we wait again
            lock.lock();
            continue;
        }
        if (win_due) continue;
        if (_closing) break;
        if (!_wins.empty()) {
            _wake.wait_until(lock, _retry_at);
        } else if (_failing) {
            // A score report failed and nothing else came to write: repeat it now and then, so
            // the store says it is healthy again as soon as a write goes in, and not before.
            if (_wake.wait_for(lock, std::chrono::milliseconds(_settings.retry_first_ms * 5)) ==
                    std::cv_status::timeout &&
                _jobs.empty() && !_closing) {
                Write repeat = _repeat;
                lock.unlock();
                const bool written = repeat ? repeat(*_board) : _board->probe_write();
                lock.lock();
                if (written) {
                    _failing = false;
                    _repeat = nullptr;
                    _last_error.clear();
                } else {
                    _failures += 1;
                }
            }
        } else {
            _wake.wait(lock);
        }
    }
    // Closing: one last try for each win still waiting; the first failure ends it, since the
    // storage that refused one will refuse the rest.
    while (!_wins.empty()) {
        _wins.end_pause();
        if (!write_head_win(lock)) break;
    }
    if (!_wins.empty()) {
        const size_t lost = _wins.size();
        lock.unlock();
        log_line("leaderboard: " + std::to_string(lost) + " win(s) could not be written before the stop");
    }
}
