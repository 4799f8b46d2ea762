/*
 * Turns an event into one line of text, plain or JSON, and writes it to standard output.
 * log_event() takes the wall-clock time, has log_text() build the line in the chosen format and
 * writes it in one call. LogThrottle sits in front of it and uses its own mutex and the monotonic
 * clock to hold back lines that come too soon, counting them for the next one that goes out.
 */
#include "server/log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

std::atomic<LogFormat> chosen_format{LogFormat::plain};

std::string_view level_name(LogLevel level, bool upper) {
    switch (level) {
        case LogLevel::info: return upper ? "INFO" : "info";
        case LogLevel::warning: return upper ? "WARN" : "warning";
        case LogLevel::error: return upper ? "ERROR" : "error";
    }
    return "info";
}

std::string stamp(int64_t unix_ms) {
    const std::time_t seconds = static_cast<std::time_t>(unix_ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // n leaves out the terminator strftime wrote, so the milliseconds go over it: 1500 gives
    // 1970-01-01T00:00:01 and then .500Z.
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(unix_ms % 1000));
    return text;
}

// Plain text: anything that could forge a second line or a terminal escape is shown as '?'.
void append_plain(std::string& out, std::string_view text) {
    // The cast matters where char is signed: the bytes of UTF-8 letters from 0x80 up would be
    // negative and turn into '?'.
    for (char ch : text) out += (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ? '?' : ch;
}

// A JSON string's contents: quotes, backslashes and control bytes escaped. Other bytes go as
// they are (names are valid UTF-8 by the time they reach a log line).
void append_json(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    for (char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (byte < 0x20 || byte == 0x7f) {
            out += "\\u00";
            out += HEX[byte >> 4];
            out += HEX[byte & 15];
        } else {
            out += ch;
        }
    }
}

}  // namespace

void set_log_format(LogFormat format) { chosen_format.store(format, std::memory_order_relaxed); }

bool parse_log_format(std::string_view text, LogFormat& out) {
    if (text == "plain") out = LogFormat::plain;
    else if (text == "json") out = LogFormat::json;
    else return false;
    return true;
}

std::string log_text(LogLevel level, std::string_view message, std::initializer_list<LogField> fields,
                     LogFormat format, int64_t unix_ms) {
    std::string line;
    line.reserve(message.size() + 64);
    if (format == LogFormat::json) {
        line += "{\"time\":\"";
        line += stamp(unix_ms);
        line += "\",\"level\":\"";
        line += level_name(level, false);
        line += "\",\"message\":\"";
        append_json(line, message);
        line += "\",\"fields\":{";
        bool first = true;
        for (const LogField& f : fields) {
            if (!first) line += ',';
            first = false;
            line += '"';
            append_json(line, f.key);
            line += "\":\"";
            append_json(line, f.value);
            line += '"';
        }
        line += "}}\n";
        return line;
    }
    line += stamp(unix_ms);
    line += ' ';
    line += level_name(level, true);
    line += ' ';
    append_plain(line, message);
    for (const LogField& f : fields) {
        line += ' ';
        append_plain(line, f.key);
        line += '=';
        append_plain(line, f.value);
    }
    line += '\n';
    return line;
}

void log_event(LogLevel level, std::string_view message, std::initializer_list<LogField> fields) {
    const int64_t unix_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
    const std::string line = log_text(level, message, fields, chosen_format.load(std::memory_order_relaxed), unix_ms);
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Output to a pipe or file is buffered in blocks, so without the flush a line could wait long
    // or be lost in a crash.
    std::fflush(stdout);
}

void LogThrottle::line(std::string_view text, std::initializer_list<LogField> fields) {
    // The monotonic clock keeps a change of the system time from stretching or cutting the
    // interval.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    line_at(text, std::chrono::duration_cast<std::chrono::milliseconds>(now).count(), fields);
}

bool LogThrottle::line_at(std::string_view text, int64_t now_ms, std::initializer_list<LogField> fields) {
    int64_t held = 0;
    {
        const std::lock_guard lock(_mutex);
        // INT64_MIN means no line has gone out yet and is tested first, as subtracting it would
        // overflow. With an interval of 10000, calls at 0, 3000, 9999 and 10000 give one line, two
        // held back and one line that reports 2 more.
        if (_last_ms != INT64_MIN && now_ms - _last_ms < _interval_ms) {
            ++_held;
            return false;
        }
        _last_ms = now_ms;
        held = _held;
        _held = 0;
    }
    // Written after the lock is released, so threads whose lines are held back need not wait for
    // the output.
    if (held == 0) {
        log_event(_level, text, fields);
    } else {
        log_event(_level, std::string(text) + " (" + std::to_string(held) + " more like it since the last line)",
                  fields);
    }
    return true;
}
