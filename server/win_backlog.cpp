/*
 * Keeps a first-in, first-out queue of wins with a retry pause beside it; add() leaves the pause
 * alone, so wins arriving during an outage do not shorten the wait.
 */
#include "server/win_backlog.h"

#include <algorithm>
#include <utility>

WinBacklog::WinBacklog(size_t max_wins, int64_t retry_first_ms, int64_t retry_max_ms)
    : _max_wins(std::max<size_t>(max_wins, 1)), _retry_first_ms(retry_first_ms), _retry_max_ms(retry_max_ms) {}

bool WinBacklog::add(std::string name, int64_t when_ms) {
    bool dropped = false;
    if (_wins.size() >= _max_wins) {
        _wins.pop_front();
        _dropped += 1;
        dropped = true;
    }
    _wins.push_back({std::move(name), when_ms});
    return dropped;
}

void WinBacklog::written(const PendingWin& win) {
    if (!_wins.empty() && _wins.front().name == win.name && _wins.front().when_ms == win.when_ms) _wins.pop_front();
    _pause_ms = 0;
}

int64_t WinBacklog::failed() {
    // With the default limits, failures in a row give 200, 400, 800, 1600, 3200, 6400, then 10000.
    _pause_ms = _pause_ms == 0 ? _retry_first_ms : std::min(_pause_ms * 2, _retry_max_ms);
    return _pause_ms;
}
