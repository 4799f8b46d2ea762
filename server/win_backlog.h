#pragma once
// server/win_backlog: race wins waiting to be written to the leaderboard, oldest first.
//
// Both board stores (SQLite on its worker thread, Redis on its event loop) keep their unwritten
// wins here: a bounded queue (past `max_wins` the oldest is dropped, and counted, rather than
// let a long outage eat the memory) and the pause before the head is tried again after a
// failure, which doubles from `retry_first_ms` up to `retry_max_ms` and ends with a success.
// The store writes head() and then reports written() or failed(); a win dropped by an
// overflow while its write was under way is not popped a second time, so the win behind it
// is never lost. Not thread-safe: each store calls it from one thread, or under its own lock.

#include <cstdint>
#include <deque>
#include <string>

struct PendingWin {
    std::string name;
    int64_t when_ms = 0;
};

class WinBacklog {
public:
    explicit WinBacklog(size_t max_wins, int64_t retry_first_ms = 200, int64_t retry_max_ms = 10000);

    // Queues a win; true when the oldest had to be dropped to make room.
    bool add(std::string name, int64_t when_ms);

    bool empty() const { return _wins.empty(); }
    size_t size() const { return _wins.size(); }
    const PendingWin& head() const { return _wins.front(); }
    const std::deque<PendingWin>& wins() const { return _wins; }
    size_t dropped() const { return _dropped; }

    // `win` (a copy of the head taken when its write began) went in: it leaves the queue if it
    // is still there at the head, and the pause is over.
    void written(const PendingWin& win);
    // The head's write failed: the pause before the next try, in ms.
    int64_t failed();
    // 0 when the head may be tried now.
    int64_t pause_ms() const { return _pause_ms; }
    // Lets the head be tried at once (a last attempt before the stop).
    void end_pause() { _pause_ms = 0; }
    void clear() { _wins.clear(); }

private:
    size_t _max_wins;
    int64_t _retry_first_ms;
    int64_t _retry_max_ms;
    std::deque<PendingWin> _wins;
    int64_t _pause_ms = 0;
    size_t _dropped = 0;
};
