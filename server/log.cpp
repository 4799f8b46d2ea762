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
