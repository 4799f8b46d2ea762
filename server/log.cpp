#include "server/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

void log_line(std::string_view text) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::string line;
    line.reserve(text.size() + 24);
    line += stamp;
    line += ' ';
    // Anything that could forge a second line or a terminal escape is shown as '?'.
    for (char ch : text) line += (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ? '?' : ch;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void LogThrottle::line(std::string_view text) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    line_at(text, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

bool LogThrottle::line_at(std::string_view text, int64_t now_ms) {
    int64_t held = 0;
    {
        const std::lock_guard lock(_mutex);
        if (_last_ms != INT64_MIN && now_ms - _last_ms < _interval_ms) {
            ++_held;
            return false;
        }
        _last_ms = now_ms;
        held = _held;
        _held = 0;
    }
    if (held == 0) {
        log_line(text);
    } else {
        log_line(std::string(text) + " (" + std::to_string(held) + " more like it since the last line)");
    }
    return true;
}
