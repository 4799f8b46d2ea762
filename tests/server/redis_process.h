#pragma once
// Test support: a private redis-server for one test, on a free loopback port.
//
// A RedisProcess finds Debian's redis-server (on PATH or in /usr/bin), starts it on 127.0.0.1
// with a port nobody holds, a fresh temporary folder as its working directory and no
// persistence, and waits until it answers PING. When redis-server is not installed, started()
// is false and skip_reason() says so; tests then skip with that text (the project's set-up
// script installs it, so this only happens on machines set up by hand). kill() stops it hard
// (SIGKILL) and start_again() brings it back on the same port, empty, for tests of a Redis
// that goes away mid-race; pause() and resume() stop and continue it (SIGSTOP, SIGCONT), for a
// Redis that stalls without closing a connection. `extra` flags are passed on to redis-server
// (a password, ACL users). The destructor stops it and removes the folder.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "server_process.h"

class RedisProcess {
public:
    explicit RedisProcess(std::vector<std::string> extra = {});
    ~RedisProcess();
    RedisProcess(const RedisProcess&) = delete;
    RedisProcess& operator=(const RedisProcess&) = delete;

    bool started() const { return _pid > 0; }
    // Why there is no Redis: not installed, or it would not start (with its log).
    const std::string& skip_reason() const { return _why; }
    bool installed() const { return !_binary.empty(); }

    uint16_t port() const { return _port; }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(_port); }

    void kill();
    void pause();
    void resume();
    bool start_again();

private:
    bool launch();

    std::string _binary;
    std::string _why;
    pid_t _pid = -1;
    uint16_t _port = 0;
    std::vector<std::string> _extra;
    TempDir _dir;
};
