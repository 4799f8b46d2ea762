/*
 * Sends blocking HTTP requests over one reusable TCP connection. The public calls all end in
 * request(), which connects when needed, writes the request, parses the reply and tries a second
 * time after a transport error. The stream, the read buffer and the open flag survive from one
 * request to the next, so calls on one client must not overlap.
 */
#include "http_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// `io` must be declared before `stream`, which is built from it. The buffer lives as long as the
// connection because a read may take in bytes beyond the current reply.
struct HttpClient::Connection {
    asio::io_context io;
    beast::tcp_stream stream{io};
    beast::flat_buffer buffer;
    bool open = false;
};

HttpClient::HttpClient(uint16_t port, std::string from)
    : _port(port), _from(std::move(from)), _connection(std::make_unique<Connection>()) {}

HttpClient::~HttpClient() {
    // Shutdown fails when no request ever opened the socket, and that error does not matter here.
    boost::system::error_code ignored;
    _connection->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
}

HttpReply HttpClient::post(std::string_view action, const nlohmann::json& body) {
    return request("POST", "/api/" + std::string(action), body.dump());
}

HttpReply HttpClient::post_raw(std::string_view target, std::string body) {
    return request("POST", target, std::move(body));
}

HttpReply HttpClient::get(std::string_view target, std::string_view method) {
    return request(method, target, "");
}

// Status stays 0 unless a full reply was parsed. A connect error returns at once, while a write or
// read error clears `open`, so the second pass reconnects.
HttpReply HttpClient::request(std::string_view method, std::string_view target, std::string body) {
    HttpReply reply;
    // A connection the server closed (after a refusal, or idle too long) is opened again once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Connection& c = *_connection;
        boost::system::error_code ec;
        if (!c.open) {
            c.stream.close();
            // Bytes left from the old connection would otherwise be parsed as the start of the
            // next reply.
            c.buffer.clear();
            c.stream.socket().open(tcp::v4(), ec);
            // The socket has to be open before it can be bound, and bound before it connects, for
            // `_from` to become the source address. Port 0 leaves the source port to the kernel.
            if (!ec) c.stream.socket().bind(tcp::endpoint(asio::ip::make_address(_from), 0), ec);
            if (!ec) c.stream.socket().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), _port), ec);
            if (ec) {
                reply.body = "connect: " + ec.message();
                return reply;
            }
            c.open = true;
        }
        http::request<http::string_body> req{http::string_to_verb(method), target, 11};
        req.set(http::field::host, "127.0.0.1");
        if (!body.empty() || method == "POST") req.set(http::field::content_type, "application/json");
        if (!accept_encoding.empty()) req.set(http::field::accept_encoding, accept_encoding);
        // insert() adds a line where set() would replace one, which keeps repeated names.
        for (const auto& [name, value] : extra_headers) req.insert(name, value);
        // Copied, not moved, because a second attempt needs the body again.
        req.body() = body;
        // Derives Content-Length from the body, so it must come after the body is set.
        req.prepare_payload();
        req.keep_alive(true);
        http::write(c.stream, req, ec);
        http::response_parser<http::string_body> parser;
        parser.body_limit(64 * 1024 * 1024);
        // A HEAD reply may announce a length but carries no body. Without this the read would wait
        // for bytes that never come.
        parser.skip(method == "HEAD");
        if (!ec) http::read(c.stream, c.buffer, parser, ec);
        if (ec) {
            c.open = false;
            reply.body = "transport: " + ec.message();
            continue;
        }
        const auto& res = parser.get();
        reply.status = static_cast<int>(res.result_int());
        for (const auto& field : res) {
            std::string name(field.name_string());
            // std::tolower is undefined for negative values, hence the cast through unsigned char.
            for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            // When a reply repeats a header, the last value wins.
            reply.headers[name] = std::string(field.value());
        }
        reply.body = res.body();
        reply.json = nlohmann::json::parse(reply.body, nullptr, false);
        // The server is closing this connection, so the next request starts with a fresh one.
        if (!res.keep_alive()) c.open = false;
        return reply;
    }
    return reply;
}
