#pragma once
// server/log: one line per event on standard output, with its level and the UTC time.
//
// Used for the room events (created, joined, started, finished, left, reclaimed), start-up,
// shutdown and faults. Callers pass only what is safe to show: room codes, player names
// (already checked to hold no control characters), client addresses, counts. Tokens and
// passwords are never passed here.
//
// Two formats, chosen once at start-up (--log-format):
//   plain  "2026-12-31T08:30:00.123Z INFO room 1A2B3C created by Ada client=192.0.2.7"
//   json   {"time":"2026-12-31T08:30:00.123Z","level":"info","message":"room 1A2B3C created by Ada",
//           "fields":{"client":"192.0.2.7"}}   (one object a line, for a log collector)
// Levels: info for what happens in normal running, warning for a fault the server rides out
// (a failing disk, a refused flood), error for one it cannot.
//
// A fault that repeats (a full disk failing every write, accept() failing on every loop) goes
// through a LogThrottle instead: the first line goes out at once, later ones at most once per
// interval, each saying how many were held back since. Every call here is safe from any
// thread (one fwrite per line).

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

enum class LogLevel : uint8_t { info, warning, error };
enum class LogFormat : uint8_t { plain, json };

struct LogField {
    std::string_view key;  // a name of our own, written as it is
    std::string_view value;
};

// Set before the first line; plain is the default.
void set_log_format(LogFormat format);
// "plain" or "json"; false for anything else.
bool parse_log_format(std::string_view text, LogFormat& out);

void log_event(LogLevel level, std::string_view message, std::initializer_list<LogField> fields = {});
// The same line as log_event() would write, without writing it (for the tests).
std::string log_text(LogLevel level, std::string_view message, std::initializer_list<LogField> fields,
                     LogFormat format, int64_t unix_ms);

inline void log_line(std::string_view text) { log_event(LogLevel::info, text); }
inline void log_warning(std::string_view text) { log_event(LogLevel::warning, text); }

class LogThrottle {
public:
    explicit LogThrottle(int64_t interval_ms = 10000, LogLevel level = LogLevel::warning)
        : _interval_ms(interval_ms), _level(level) {}

    // Logs `text` unless a line went out less than the interval ago (by the monotonic clock).
    void line(std::string_view text, std::initializer_list<LogField> fields = {});
    // The same with the caller's clock, for tests that drive time by hand. Returns whether the
    // line went out.
    bool line_at(std::string_view text, int64_t now_ms, std::initializer_list<LogField> fields = {});

private:
    std::mutex _mutex;
    int64_t _interval_ms;
    LogLevel _level;
    int64_t _last_ms = INT64_MIN;
    int64_t _held = 0;
};
