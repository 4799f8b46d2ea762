#pragma once
// Test support: a raw loopback socket for what no well-behaved client sends (broken framing,
// trickled bytes, replies left unread), with reads that give up after 10 s so a server that
// never answers fails the test instead of hanging it.

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "wire/errors.h"

class RawConnection {
public:
    // `from`: the loopback address to connect from; `receive_buffer`: a small kernel buffer
    // makes a slow reader slow at once (0 keeps the system's).
    explicit RawConnection(uint16_t port, const std::string& from = "127.0.0.1", int receive_buffer = 0)
        : _socket(_io) {
        boost::system::error_code ec;
        _socket.open(boost::asio::ip::tcp::v4(), ec);
        if (receive_buffer > 0) {
            setsockopt(_socket.native_handle(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        }
        if (!ec) _socket.bind({boost::asio::ip::make_address(from), 0}, ec);
        if (!ec) _socket.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
        _connected = !ec;
        const timeval limit{10, 0};
        setsockopt(_socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    bool connected() const { return _connected; }

    bool send(const std::string& bytes) {
        boost::system::error_code ec;
        boost::asio::write(_socket, boost::asio::buffer(bytes), ec);
        return !ec;
    }
    // Whether the server has sent something (or closed) by now, without waiting.
    bool has_data() {
        pollfd fd{_socket.native_handle(), POLLIN, 0};
        return ::poll(&fd, 1, 0) > 0;
    }
    // Everything until the server closes the connection (or 10 s of silence); `between`
    // runs after every read, to make a slow reader.
    std::string read_to_close(const std::function<void()>& between = {}) {
        std::string got;
        boost::system::error_code ec;
        char buffer[16384];
        for (;;) {
            const size_t n = _socket.read_some(boost::asio::buffer(buffer), ec);
            if (ec) break;
            got.append(buffer, n);
            if (between) between();
        }
        return got;
    }
    // One whole reply with a Content-Length body; what arrived if the connection ended first.
    std::string read_reply() {
        boost::system::error_code ec;
        char buffer[4096];
        for (;;) {
            const size_t end = _pending.find("\r\n\r\n");
            if (end != std::string::npos) {
                size_t length = 0;
                const size_t at = _pending.find("Content-Length: ");
                if (at != std::string::npos && at < end) length = std::stoul(_pending.substr(at + 16));
                if (_pending.size() >= end + 4 + length) {
                    std::string reply = _pending.substr(0, end + 4 + length);
                    _pending.erase(0, end + 4 + length);
                    return reply;
                }
            }
            const size_t n = _socket.read_some(boost::asio::buffer(buffer), ec);
            if (ec) return std::exchange(_pending, std::string());
            _pending.append(buffer, n);
        }
    }
    void close() {
        boost::system::error_code ignored;
        _socket.close(ignored);
    }

private:
    boost::asio::io_context _io;
    boost::asio::ip::tcp::socket _socket;
    std::string _pending;
    bool _connected = false;
};

// The body of a JSON refusal with `text`, as the server writes it: the text and its code.
inline std::string error_json_text(const std::string& text) { return wire_error_json(text); }

// A POST of `body` to /api/<action>, keep-alive, as one string for RawConnection::send.
inline std::string raw_post(const std::string& action, const std::string& body) {
    return "POST /api/" + action + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A connection from `from` that sends the start of a request and then nothing.
inline std::unique_ptr<RawConnection> held_connection(uint16_t port, const std::string& from) {
    auto raw = std::make_unique<RawConnection>(port, from);
    raw->send("POST /api/create HTTP/1.1\r\nHo");
    return raw;
}

// How many of `connections` the server has closed, waiting for `expected` of them up to 8 s, well
// past what a busy machine takes to refuse them (a refused connection is closed at once) and
// still short of the default header timeout of 10 s, which would close the held ones too.
inline int count_closed(std::vector<std::unique_ptr<RawConnection>>& connections, int expected) {
    int closed = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    do {
        closed = 0;
        for (auto& raw : connections) closed += raw->has_data() ? 1 : 0;
        if (closed >= expected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < give_up);
    return closed;
}
