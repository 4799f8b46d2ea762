#pragma once
// Test support: a real HAProxy (Debian's haproxy) in front of race servers, started in the
// foreground with a configuration the test writes, on a free loopback port.
//
// The configuration is the README's recipe with the test's ports: `frontend_port()` is where
// clients connect, each backend server line comes from the test. The destructor stops it.
// When haproxy is not installed, started() is false and skip_reason() says so.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "server_process.h"

class HaproxyProcess {
public:
    // `backend` is the body of the backend section after "balance roundrobin" (server lines,
    // options), `frontend_port` 0 for a free one.
    explicit HaproxyProcess(const std::string& backend);
    ~HaproxyProcess();
    HaproxyProcess(const HaproxyProcess&) = delete;
    HaproxyProcess& operator=(const HaproxyProcess&) = delete;

    bool started() const { return _pid > 0 && _port != 0; }
    const std::string& skip_reason() const { return _why; }
    uint16_t port() const { return _port; }
    std::string log() const;

private:
    pid_t _pid = -1;
    uint16_t _port = 0;
    std::string _why;
    TempDir _dir;
};

// A TCP port on 127.0.0.1 that the kernel just handed out and took back.
uint16_t free_loopback_port();
