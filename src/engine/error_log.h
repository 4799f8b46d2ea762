#pragma once
// engine/error_log: where the game writes what went wrong without stopping.
//
// An unknown power-up kind reported by the rules, a reply the game could not read, a file that
// would not load: each becomes one line here. The log keeps the latest MAX_LINES lines in memory
// (tests read them back) and, unless told otherwise, also writes each line to stderr. The
// process-wide log is engine::log() (engine/engine.h); the rules' own report hook is pointed at it
// by engine::hook_rules_log(). Writing never fails. Lines may come from the audio workers too,
// so writes take a lock.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class ErrorLog {
public:
    static constexpr size_t MAX_LINES = 1000;

    explicit ErrorLog(bool echo_stderr = true) : _echo(echo_stderr) {}

    // Adds one line (and echoes it to stderr when echoing is on).
    void write(std::string_view line);
    // The kept lines, oldest first.
    std::vector<std::string> lines() const;
    // True when some kept line contains the text.
    bool contains(std::string_view text) const;
    // Forgets the kept lines.
    void clear();
    // Turns the stderr echo on or off.
    void set_echo(bool on);

private:
    mutable std::mutex _lock;
    std::deque<std::string> _lines;
    bool _echo;
};
