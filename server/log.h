#pragma once
// server/log: one line per event on standard output, stamped with the UTC time.
//
// Used for the room events (created, joined, started, finished, left, reclaimed), start-up and
// shutdown. Callers pass only what is safe to show: room codes, player names (already checked
// to hold no control characters), counts. Tokens are never passed here.
//
// A fault that repeats (a full disk failing every write, accept() failing on every loop) goes
// through a LogThrottle instead: the first line goes out at once, later ones at most once per
// interval, each saying how many were held back since. log_line() is safe to call from any
// thread (one fwrite per line); a LogThrottle is too.

#include <cstdint>
#include <mutex>
#include <string_view>

void log_line(std::string_view text);

class LogThrottle {
public:
    explicit LogThrottle(int64_t interval_ms = 10000) : _interval_ms(interval_ms) {}

    // Logs `text` unless a line went out less than the interval ago (by the monotonic clock).
    void line(std::string_view text);
    // The same with the caller's clock, for tests that drive time by hand. Returns whether the
    // line went out.
    bool line_at(std::string_view text, int64_t now_ms);

private:
    std::mutex _mutex;
    int64_t _interval_ms;
    int64_t _last_ms = INT64_MIN;
    int64_t _held = 0;
};
