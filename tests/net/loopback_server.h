#pragma once
// A small misbehaving HTTP server on 127.0.0.1 for the network tests: it answers every request
// with what the test scripts (or not at all), and counts the connections it accepted, so tests
// can see keep-alive at work. Runs on its own thread; blocking sockets are fine in a test.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackServer {
public:
    enum class Mode {
        answer,       // reply with the scripted response, keep the connection open
        silent,       // read the request, never answer
        hang_up,      // read the request, close without a word
    };

    std::atomic<Mode> mode{Mode::answer};
    std::atomic<int> answer_delay_ms{0};  // a slow server: wait this long before answering

    // The scripted response, written as-is after each request has been read.
    void set_response(std::string raw) {
        std::lock_guard lock(_mutex);
        _response = std::move(raw);
    }

    LoopbackServer() {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(_listener, 16);
        socklen_t len = sizeof addr;
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&addr), &len);
        _port = ntohs(addr.sin_port);
        _thread = std::thread([this] { _run(); });
    }

    ~LoopbackServer() {
        _stop = true;
        _thread.join();
        for (int fd : _clients) ::close(fd);
        ::close(_listener);
    }

    int port() const { return _port; }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(_port); }
    int connections() const { return _accepted; }
    int requests() const { return _requests; }
    int answered() const { return _answered; }
    std::string last_request() {
        std::lock_guard lock(_mutex);
        return _last_request;
    }

    // A port on which nothing listens: bound once, then released.
    static int closed_port() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        ::close(fd);
        return ntohs(addr.sin_port);
    }

private:
    void _run() {
        std::vector<std::string> pending;  // unread request bytes per client
        while (!_stop) {
            std::vector<pollfd> fds{{_listener, POLLIN, 0}};
            for (int fd : _clients) fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 10) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int fd = ::accept(_listener, nullptr, nullptr);
                if (fd >= 0) {
                    _clients.push_back(fd);
                    pending.emplace_back();
                    ++_accepted;
                }
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
                const size_t k = i - 1;
                char buf[4096];
                const ssize_t n = ::read(_clients[k], buf, sizeof buf);
                if (n <= 0) {
                    _drop(k, pending);
                    break;  // the lists changed; poll again
                }
                pending[k].append(buf, static_cast<size_t>(n));
                if (_complete(pending[k])) {
                    {
                        std::lock_guard lock(_mutex);
                        _last_request = pending[k];
                    }
                    pending[k].clear();
                    ++_requests;
                    if (mode == Mode::answer) {
                        std::string reply;
                        {
                            std::lock_guard lock(_mutex);
                            reply = _response;
                        }
                        if (answer_delay_ms > 0) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(answer_delay_ms));
                        }
                        (void)!::write(_clients[k], reply.data(), reply.size());
                        ++_answered;
                    } else if (mode == Mode::hang_up) {
                        _drop(k, pending);
                        break;
                    }
                }
            }
        }
    }

    // Headers ended and the announced body is all there.
    static bool _complete(const std::string& data) {
        const size_t end = data.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        size_t length = 0;
        const size_t at = data.find("Content-Length: ");
        if (at != std::string::npos && at < end) length = std::stoul(data.substr(at + 16));
        return data.size() >= end + 4 + length;
    }

    void _drop(size_t k, std::vector<std::string>& pending) {
        ::close(_clients[k]);
        _clients.erase(_clients.begin() + static_cast<long>(k));
        pending.erase(pending.begin() + static_cast<long>(k));
    }

    int _listener = -1;
    int _port = 0;
    std::atomic<bool> _stop{false};
    std::atomic<int> _accepted{0};
    std::atomic<int> _requests{0};
    std::atomic<int> _answered{0};
    std::vector<int> _clients;
    std::mutex _mutex;
    std::string _last_request;
    std::string _response = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                            "Content-Length: 2\r\n\r\n{}";
    std::thread _thread;
};
