/*
 * A bounded queue of lines behind one mutex, which every method here takes, the const readers
 * included.
 */
#include "engine/error_log.h"

#include <cstdio>

void ErrorLog::write(std::string_view line) {
    const std::lock_guard<std::mutex> hold(_lock);
    // A string_view need not end in a null character, so the precision bounds what is printed.
    if (_echo) std::fprintf(stderr, "vantu: %.*s\n", static_cast<int>(line.size()), line.data());
    _lines.emplace_back(line);
    if (_lines.size() > MAX_LINES) _lines.pop_front();
}

std::vector<std::string> ErrorLog::lines() const {
    const std::lock_guard<std::mutex> hold(_lock);
    return {_lines.begin(), _lines.end()};
}

bool ErrorLog::contains(std::string_view text) const {
    const std::lock_guard<std::mutex> hold(_lock);
    for (const std::string& line : _lines) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

void ErrorLog::clear() {
    const std::lock_guard<std::mutex> hold(_lock);
    _lines.clear();
}

void ErrorLog::set_echo(bool on) {
    const std::lock_guard<std::mutex> hold(_lock);
    _echo = on;
}
