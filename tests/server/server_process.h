#pragma once
// Test support: runs the real race_server binary as a child process.
//
// A ServerProcess starts the binary with `--port 0` and the given flags, sends its standard
// output to a file (so a chatty server can never block on a full pipe), waits for the
// "race_server listening on http://HOST:PORT" line and reads the port from it. The destructor
// stops the server with SIGTERM (SIGKILL if it will not go). A TempDir is a fresh directory for
// --data and web roots, removed with everything in it when the test ends.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Starts `args` (the program first, looked up on PATH when it has no slash) with its standard
// output and error going to the file `log` (truncated) and the environment `envp` (this
// process's own when null); the child's pid, or -1 when it could not be started.
pid_t spawn_logged(std::vector<std::string> args, const std::string& log, char* const* envp = nullptr);

// Runs `args` like spawn_logged and waits for it to end: its exit status (-1 when it could not
// start or was killed by a signal), with everything it printed (stdout and stderr) in `output`.
int run_to_end(std::vector<std::string> args, std::string& output, char* const* envp = nullptr);

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

class ServerProcess {
public:
    // Fast timings for tests: 0.2 s countdown, 3 s races, 0.3 s garbage fuse, a quick bot, and
    // wins that count from 0.3 s of racing. A quick-match player waits 5 s for a rival (as long
    // as the server pairs a waiting player at all), so two players a test sends in one after the
    // other meet even on a busy machine.
    static std::vector<std::string> quick_timings();

    // `wrapper` runs first and execs the server, keeping its pid (e.g. prlimit with limits).
    ServerProcess(const std::string& data_dir, std::vector<std::string> flags, std::vector<std::string> wrapper = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    uint16_t port() const { return _port; }
    pid_t pid() const { return _pid; }
    bool started() const { return _port != 0; }

    // Sends `signal` and waits for the exit; returns the exit status (-1 if killed by a signal).
    int stop(int signal = 15);
    // Everything the server printed so far.
    std::string output() const;
    // Whether the server prints `text` within `seconds` (lines written after the listening line
    // may still be on their way when the constructor returns).
    bool prints(std::string_view text, double seconds = 10) const;

private:
    pid_t _pid = -1;
    uint16_t _port = 0;
    std::string _log_path;
    TempDir _log_dir;
};
