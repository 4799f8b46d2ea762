// hello_server: the yardstick for race_server's HTTP path.
//
// A bare Boost.Beast keep-alive server that answers every request with the same 27 bytes of
// JSON and does nothing else: no routing, no JSON parsing, no rooms. race_load measures it
// exactly as it measures race_server (`race_load --hello`), so the ratio of the two says how
// much of a poll's cost is the game and how much is HTTP itself.
//
//   hello_server [--port N] [--threads N]
//
// It prints "hello_server listening on http://127.0.0.1:PORT" once it accepts connections, in
// the same form as race_server, and runs until SIGINT or SIGTERM. With --threads N it runs N
// event loops, each with its own acceptor on the same port (SO_REUSEPORT), which is how
// race_server spreads its connections too.

#include <sys/socket.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "cli/command_line.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

constexpr std::string_view HELLO = R"({"ok":true,"hello":"world"})";
static_assert(HELLO.size() == 27);

class Session : public std::enable_shared_from_this<Session> {
public:
    explicit Session(tcp::socket socket) : _stream(std::move(socket)) {}

    void read() {
        _request = {};
        http::async_read(_stream, _buffer, _request, [self = shared_from_this()](error_code ec, size_t) {
            if (ec) return self->close();
            self->reply();
        });
    }

private:
    void reply() {
        _response = {http::status::ok, _request.version()};
        _response.set(http::field::content_type, "application/json");
        _response.body() = HELLO;
        _response.keep_alive(_request.keep_alive());
        _response.prepare_payload();
        http::async_write(_stream, _response, [self = shared_from_this()](error_code ec, size_t) {
            if (ec || self->_response.need_eof()) return self->close();
            self->read();
        });
    }

    void close() {
        error_code ignored;
        _stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    }

    beast::tcp_stream _stream;
    beast::flat_buffer _buffer;
    http::request<http::string_body> _request;
    http::response<http::string_body> _response;
};

// One event loop's acceptor; every loop binds the same port with SO_REUSEPORT.
class Listener {
public:
    Listener(asio::io_context& io, uint16_t port) : _acceptor(io) {
        const tcp::endpoint at(asio::ip::make_address("127.0.0.1"), port);
        _acceptor.open(at.protocol());
        _acceptor.set_option(asio::socket_base::reuse_address(true));
        const int on = 1;
        ::setsockopt(_acceptor.native_handle(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
        _acceptor.bind(at);
        _acceptor.listen(asio::socket_base::max_listen_connections);
    }
    uint16_t port() const { return _acceptor.local_endpoint().port(); }
    void accept() {
        _acceptor.async_accept([this](error_code ec, tcp::socket socket) {
            if (ec) return;
            socket.set_option(tcp::no_delay(true));
            std::make_shared<Session>(std::move(socket))->read();
            accept();
        });
    }
    void close() { _acceptor.close(); }

private:
    tcp::acceptor _acceptor;
};

}  // namespace

int main(int argc, char** argv) {
    uint16_t port = 0;
    int threads = 1;
    cli::CommandLine line("hello_server", "hello_server: the yardstick for race_server's HTTP path.");
    line.option("--port", "N", "TCP port on 127.0.0.1 (default 0: a free one, printed at start)",
                cli::whole_number("--port", 0, 65535, [&](long long n) { port = static_cast<uint16_t>(n); }));
    line.option("--threads", "N", "event loops, each with its own acceptor on the port (default 1)",
                cli::whole_number("--threads", 1, 256, [&](long long n) { threads = static_cast<int>(n); }));
    if (const std::optional<int> status = line.finish(line.parse(argc, argv))) return *status;
    std::vector<std::unique_ptr<asio::io_context>> loops;
    std::vector<std::unique_ptr<Listener>> listeners;
    try {
        for (int t = 0; t < threads; ++t) {
            loops.push_back(std::make_unique<asio::io_context>(1));
            // The first acceptor picks the port when asked for 0; the others join it.
            listeners.push_back(std::make_unique<Listener>(*loops.back(), t == 0 ? port : listeners[0]->port()));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hello_server: %s\n", e.what());
        return 1;
    }
    asio::signal_set signals(*loops[0], SIGINT, SIGTERM);
    signals.async_wait([&](error_code, int) {
        for (auto& loop : loops) loop->stop();
    });
    for (auto& listener : listeners) listener->accept();
    std::printf("hello_server listening on http://127.0.0.1:%u\n", unsigned{listeners[0]->port()});
    std::fflush(stdout);
    std::vector<std::thread> workers;
    for (size_t t = 1; t < loops.size(); ++t) workers.emplace_back([&loop = *loops[t]] { loop.run(); });
    loops[0]->run();
    for (auto& loop : loops) loop->stop();
    for (std::thread& w : workers) w.join();
    return 0;
}
