#pragma once
// Test support: a real HAProxy or nginx (Debian's) in front of race servers, started in the
// foreground with a configuration the test writes, on a free loopback port.
//
// Each configuration is the README's recipe with the test's ports: `port()` is where clients
// connect; the HAProxy backend's body and nginx's `location /` body come from the test. The
// destructor stops the proxy. When the proxy is not installed, started() is false and
// skip_reason() says so.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "server_process.h"

class ProxyProcess {
public:
    ~ProxyProcess();
    ProxyProcess(const ProxyProcess&) = delete;
    ProxyProcess& operator=(const ProxyProcess&) = delete;

    bool started() const { return _pid > 0 && _port != 0; }
    const std::string& skip_reason() const { return _why; }
    uint16_t port() const { return _port; }
    std::string log() const;

protected:
    ProxyProcess() = default;
    // Runs `program` (looked up in the system folders) with the configuration that
    // `config(port)` writes into `dir()`, on free ports until one starts.
    using Config = std::string (*)(const std::string& dir, uint16_t port, const std::string& body);
    void launch(const char* program, const std::string& body, Config config);
    const std::string& dir() const { return _dir.path(); }

private:
    pid_t _pid = -1;
    uint16_t _port = 0;
    std::string _why;
    TempDir _dir;
};

class HaproxyProcess : public ProxyProcess {
public:
    // `backend`: the backend section after "balance roundrobin" (options, server lines).
    explicit HaproxyProcess(const std::string& backend);
};

class NginxProcess : public ProxyProcess {
public:
    // `location`: the body of `location / { ... }`.
    explicit NginxProcess(const std::string& location);
};

// A TCP port on 127.0.0.1 that the kernel just handed out and took back.
uint16_t free_loopback_port();
