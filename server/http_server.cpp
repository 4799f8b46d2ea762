#include "server/http_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "server/address_book.h"
#include "server/api.h"
#include "server/file_reply.h"
#include "server/log.h"
#include "server/http_framing.h"
#include "server/isolation.h"
#include "server/metrics.h"
#include "server/proxy_header.h"
#include "server/static_files.h"
#include "server/wire.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

constexpr size_t BODY_LIMIT = 16 * 1024;
constexpr size_t HEADER_LIMIT = 8 * 1024;
constexpr int FILE_SEND_BUFFER = 256 * 1024;   // the kernel doubles it

// Asks a client to come back: a 503 for what the server cannot do right now.
constexpr std::string_view BUSY_TEXT = "The server is busy right now. Please try again in a moment.";

class Session;

// Files go out through Beast's file body on a file that can show just one range of itself.
using FileBody = http::basic_file_body<RangeFile>;

}  // namespace

struct HttpServer::Impl {
    asio::io_context& io;
    ApiFront& api;
    const StaticFiles& files;
    AddressBook& book;
    HttpLimits limits;
    tcp::acceptor acceptor;
    asio::steady_timer retry_timer;
    std::unordered_set<Session*> sessions;  // this thread's
    HttpServer::HandOver hand_over;         // empty with one thread
    LogThrottle accept_log{10000};
    LogThrottle file_log{10000};
    LogThrottle flood_log{10000};
    bool stopping = false;

    Impl(asio::io_context& io_, ApiFront& api_, const StaticFiles& files_, AddressBook& book_, HttpLimits limits_)
        : io(io_), api(api_), files(files_), book(book_), limits(limits_), acceptor(io_), retry_timer(io_) {}

    int64_t now_ms() const { return monotonic_ms(); }
    void accept();
    void on_accept(error_code ec, tcp::socket socket);
    void adopt(HttpArrival arrival);
};

namespace {

void isolation_headers(http::fields& fields, bool isolate) {
    // The web build's audio shares memory with its worklet, which browsers allow only in cross-
    // origin isolated pages; where the headers cannot take effect they are left out (server/isolation.h).
    if (isolate) {
        fields.set("Cross-Origin-Opener-Policy", "same-origin");
        fields.set("Cross-Origin-Embedder-Policy", "require-corp");
    }
    fields.set(http::field::server, "race_server");
    fields.set("X-Content-Type-Options", "nosniff");
}

// A JSON reply, written out by hand as one buffer: replies to polls are most of the server's
// traffic, and going around Beast's general serializer here roughly halves their cost.
struct JsonReply {
    int status = 200;
    std::string body;
    std::string extra_headers;  // complete "Name: value\r\n" lines
};

// The status line and headers; the body follows in a second buffer of the same write.
// The fixed parts of a reply's head, as views so that appending them needs no strlen.
constexpr std::string_view HEAD_COMMON =
    "\r\n"
    "Cross-Origin-Opener-Policy: same-origin\r\n"
    "Cross-Origin-Embedder-Policy: require-corp\r\n"
    "Server: race_server\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "Content-Type: ";
constexpr std::string_view HEAD_NO_STORE = "\r\nCache-Control: no-store\r\n";

std::string wire_head(const JsonReply& reply, unsigned version, bool keep, std::string_view content_type) {
    std::string out;
    out.reserve(320);
    out += version == 10 ? std::string_view("HTTP/1.0 ") : std::string_view("HTTP/1.1 ");
    out += std::to_string(reply.status);
    out += ' ';
    out += http::obsolete_reason(static_cast<http::status>(reply.status));
    out += HEAD_COMMON;
    out += content_type;
    out += HEAD_NO_STORE;
    if (!keep && version != 10) out += std::string_view("Connection: close\r\n");
    if (keep && version == 10) out += std::string_view("Connection: keep-alive\r\n");
    out += reply.extra_headers;
    out += std::string_view("Content-Length: ");
    out += std::to_string(reply.body.size());
    out += std::string_view("\r\n\r\n");
    return out;
}

class Session : public std::enable_shared_from_this<Session> {
public:
    // `share` is the connection's place in its address's share, given back with the session.
    // `forwarded`: the peer is a trusted proxy that names each request's client in a header.
    Session(tcp::socket socket, std::string address, AddressBook::Share share, HttpServer::Impl& server,
            bool forwarded = false)
        : _stream(std::move(socket)),
          _server(server),
          _address(std::move(address)),
          _share(std::move(share)),
          _forwarded(forwarded),
          _started(std::chrono::steady_clock::now()) {
        _server.sessions.insert(this);
    }
    ~Session() { _server.sessions.erase(this); }

    // `pending`: bytes of the next request already read, by the thread the connection came
    // from.
    void start(std::string_view pending = {}) {
        if (!pending.empty()) {
            _buffer.commit(asio::buffer_copy(_buffer.prepare(pending.size()), asio::buffer(pending)));
        }
        read();
    }

    // A connection from a trusted proxy: it may begin with a PROXY header naming the client.
    void start_from_proxy() {
        _stream.expires_after(std::chrono::milliseconds(_server.limits.header_timeout_ms));
        read_preamble();
    }

    // Server shutdown: a connection waiting for a request closes now; one writing a reply
    // closes as soon as that reply is out.
    void stop() {
        _closing = true;
        if (!_writing) close();
    }

private:
    std::chrono::milliseconds timeout() const { return std::chrono::milliseconds(_server.limits.request_timeout_ms); }

    std::string_view buffered() const {
        return {static_cast<const char*>(_buffer.data().data()), _buffer.size()};
    }

    void read_preamble() {
        _stream.async_read_some(_buffer.prepare(512), [self = shared_from_this()](error_code ec, size_t n) {
            if (ec) return self->close();
            self->_buffer.commit(n);
            self->on_preamble();
        });
    }

    void on_preamble() {
        const ProxyHeader header = read_proxy_header(buffered());
        switch (header.state) {
            case ProxyHeader::State::incomplete: return read_preamble();
            case ProxyHeader::State::bad:
                _kind = RequestKind::refused;
                return send_json({400, error_json("The PROXY protocol header could not be read."), ""}, 11, false);
            case ProxyHeader::State::absent:
                _forwarded = true;
                return read();
            case ProxyHeader::State::local:
                _buffer.consume(header.length);
                _forwarded = true;
                return read();
            case ProxyHeader::State::proxied: break;
        }
        _buffer.consume(header.length);
        // The connection is now the client's: it holds that address's share of connections,
        // and gives back the proxy's place in the total.
        std::string client = _server.limits.addresses.key(header.client);
        AddressBook::Share share = _server.book.take(client, AddressBook::Kind::connection);
        if (!share) return close();
        _share = std::move(share);
        _address = std::move(client);
        read();
    }

    // The client a request comes from: the connection's, or on a connection that a trusted
    // proxy shares among its clients, the one its forwarding header names (the proxy's own
    // address when it names none we can read). Each client keeps its own request rate.
    const std::string& request_client(const http::request<http::string_body>& req) {
        if (!_forwarded) return _address;
        const ClientAddressRules& rules = _server.limits.addresses;
        const std::string_view name = rules.header == ForwardedHeader::forwarded ? "Forwarded" : "X-Forwarded-For";
        std::vector<std::string_view> values;
        for (auto [it, end] = req.equal_range(name); it != end; ++it) values.push_back(it->value());
        const std::optional<IpAddress> named = forwarded_client(values, rules.header, rules);
        const std::string client = named ? rules.key(*named) : _address;
        if (client != _client) {
            _client_share = client == _address ? AddressBook::Share()
                                               : _server.book.take(client, AddressBook::Kind::client);
            _client = client;
        }
        return _client;
    }

    void read() {
        if (_closing) return close();
        _parser.emplace();
        _parser->body_limit(BODY_LIMIT);
        _parser->header_limit(HEADER_LIMIT);
        _parser->on_chunk_header(_chunk_check);
        // Two deadlines, both from the moment we start waiting: the headers must be in soon
        // (a client trickling a byte a second holds a connection for seconds, not minutes),
        // the whole request within the longer request timeout.
        const auto now = std::chrono::steady_clock::now();
        _request_deadline = now + timeout();
        _stream.expires_at(std::min(_request_deadline, now + std::chrono::milliseconds(_server.limits.header_timeout_ms)));
        http::async_read_header(_stream, _buffer, *_parser,
                                beast::bind_front_handler(&Session::on_header, shared_from_this()));
    }

    void on_header(error_code ec, size_t) {
        _started = std::chrono::steady_clock::now();
        if (ec) return on_read(ec, 0);
        if (const std::optional<FramingRefusal> refusal = framing_refusal(_parser->get().base())) {
            // Whatever follows these headers cannot be told apart from a next request, so
            // the connection ends with the refusal.
            return send_json({refusal->status, error_json(refusal->text), ""}, _parser->get().version(), false);
        }
        _header_bytes = field_bytes(_parser->get());
        _stream.expires_at(_request_deadline);
        if (_parser->is_done()) return on_read({}, 0);
        http::async_read(_stream, _buffer, *_parser, beast::bind_front_handler(&Session::on_read, shared_from_this()));
    }

    void on_read(error_code ec, size_t) {
        if (ec == http::error::body_limit) {
            return send_json({413, error_json("The request is too large."), ""}, 11, false);
        }
        if (ec == http::error::header_limit) {
            return send_json({431, error_json("The request's headers are too large."), ""}, 11, false);
        }
        if (ec) {
            // A request that arrived but breaks HTTP gets told so; a closed, timed-out or
            // cancelled connection just ends.
            const bool malformed = ec.category() == http::make_error_code(http::error::bad_target).category() &&
                                   ec != http::error::end_of_stream && ec != http::error::partial_message;
            if (!malformed) return close();
            if (read_proxy_header(buffered()).state != ProxyHeader::State::absent) {
                // Only a proxy named by --trusted-proxy may say who the client is.
                return send_json({400, error_json("A PROXY protocol header is taken only from a trusted proxy."), ""},
                                 11, false);
            }
            return send_json({400, error_json("The request could not be read."), ""}, 11, false);
        }
        http::request<http::string_body>& req = _parser->get();
        if (trailer_too_large(_header_bytes, req)) {
            return send_json({431, error_json("The request's headers are too large."), ""}, req.version(), false);
        }
        const bool keep = req.keep_alive() && !_closing;
        _head_only = req.method() == http::verb::head;
        route(req, keep);
    }

    void route(http::request<http::string_body>& req, bool keep) {
        const unsigned version = req.version();
        const std::string_view target = req.target();
        const int64_t now = _server.now_ms();
        const std::string& client = request_client(req);
        std::string_view action;
        if (target.starts_with("/api/")) {
            action = target.substr(5);
            action = action.substr(0, action.find_first_of("?#"));
            _kind = request_kind_of(action);
        }
        if (!_server.book.allow_request(_client_share ? _client_share : _share, now)) {
            _server.flood_log.line("too many requests from one address, answering 429", {{"client", client}});
            return send_json({429, error_json("Too many requests from your address. Please slow down."),
                              "Retry-After: 1\r\n"},
                             version, keep);
        }
        if (target.starts_with("/api/")) {
            if (req.method() != http::verb::post) {
                return send_json({405, error_json("Use POST for the game's actions."), "Allow: POST\r\n"}, version,
                                 keep);
            }
            // Leaderboard actions answer later, from the store's thread; nothing else is read
            // on this connection until the reply has gone out.
            _server.api.handle(action, req.body(), client, now, wall_ms(),
                               [self = shared_from_this(), version, keep](ApiReply reply) {
                                   self->_move_to = reply.owner;
                                   self->send_json({reply.status, std::move(reply.body), ""}, version, keep);
                               });
            return;
        }
        const bool head = req.method() == http::verb::head;
        if (req.method() != http::verb::get && !head) {
            return send_json({405, error_json("Method not allowed."), "Allow: GET, HEAD, POST\r\n"}, version, keep);
        }
        if (is_page(target, "/healthz")) {
            _kind = RequestKind::health;
            ApiReply health = _server.api.health(now, _server.sessions.size());
            return send_json({health.status, std::move(health.body), ""}, version, keep);
        }
        if (is_page(target, "/livez")) {
            _kind = RequestKind::live;
            return send_json({200, R"({"ok":true})", ""}, version, keep);
        }
        if (is_page(target, "/readyz")) {
            _kind = RequestKind::ready;
            ApiReply ready = _server.api.readiness();
            return send_json({ready.status, std::move(ready.body), ""}, version, keep);
        }
        if (is_page(target, "/metrics")) {
            _kind = RequestKind::metrics;
            _server.api.metrics(now, _server.sessions.size(), [self = shared_from_this(), version, keep](ApiReply page) {
                self->send_json({page.status, std::move(page.body), ""}, version, keep, METRICS_CONTENT_TYPE);
            });
            return;
        }
        _kind = RequestKind::file;
        serve_file(req, head, version, keep);
    }

    void serve_file(const http::request<http::string_body>& req, bool head, unsigned version, bool keep) {
        const std::string_view accept = req[http::field::accept_encoding];
        const bool isolate = isolation_takes_effect(req[http::field::host], req["X-Forwarded-Proto"]);
        const StaticFile file = _server.files.resolve(req.target(), StaticFiles::accepts_gzip(accept),
                                                      StaticFiles::accepts(accept, "br"));
        if (file.status != 200) {
            const std::string_view text = file.status == 403 ? "That path is not allowed."
                                          : file.status == 400 ? "That path could not be read."
                                                               : "Not found.";
            return send_json({file.status, error_json(text), ""}, version, keep);
        }
        RangeFile handle;
        error_code ec;
        handle.open(file.path.c_str(), beast::file_mode::scan, ec);
        if (ec == boost::system::errc::no_such_file_or_directory) {
            return send_json({404, error_json("Not found."), ""}, version, keep);
        }
        if (ec) {
            // Out of descriptors or a read error: the file is there, so this is no 404.
            _server.file_log.line("cannot open a web file: " + ec.message());
            return send_json({503, error_json(BUSY_TEXT), "Retry-After: 1\r\n"}, version, false);
        }
        const std::optional<FileFacts> facts = file_facts(file.path, file.encoding);
        if (!facts) return send_json({404, error_json("Not found."), ""}, version, keep);
        if (not_modified(req[http::field::if_none_match], req[http::field::if_modified_since], *facts)) {
            http::response<http::empty_body> res{http::status::not_modified, version};
            file_headers(res.base(), file, *facts, isolate);
            return send(std::move(res), keep);
        }
        const ByteRange range = pick_range(req[http::field::range], req[http::field::if_range], *facts);
        if (range.kind == ByteRange::Kind::unsatisfiable) {
            return send_json({416, error_json("That range is not in the file."),
                              "Content-Range: bytes */" + std::to_string(facts->size) + "\r\n"},
                             version, keep);
        }
        http::status status = http::status::ok;
        uint64_t size = facts->size;
        if (range.kind == ByteRange::Kind::part) {
            handle.narrow(range.first, range.length, ec);
            status = http::status::partial_content;
            size = range.length;
        }
        FileBody::value_type body;
        if (!ec) body.reset(std::move(handle), ec);
        if (ec) {
            _server.file_log.line("cannot read a web file: " + ec.message());
            return send_json({503, error_json(BUSY_TEXT), "Retry-After: 1\r\n"}, version, false);
        }
        const auto headers = [&](http::fields& fields) {
            file_headers(fields, file, *facts, isolate);
            if (range.kind == ByteRange::Kind::part) {
                fields.set(http::field::content_range, "bytes " + std::to_string(range.first) + "-" +
                                                           std::to_string(range.first + range.length - 1) + "/" +
                                                           std::to_string(facts->size));
            }
        };
        if (head) {
            http::response<http::empty_body> res{status, version};
            headers(res.base());
            res.content_length(size);
            return send(std::move(res), keep);
        }
        http::response<FileBody> res{std::piecewise_construct, std::make_tuple(std::move(body)),
                                     std::make_tuple(status, version)};
        headers(res.base());
        res.content_length(size);
        send_file(std::move(res), keep);
    }

    // A file goes out piece by piece, and each piece that moves renews the deadline: a slow
    // but steady reader gets the whole file however long it takes, a stalled one is cut off
    // one timeout after it stopped reading.
    void send_file(http::response<FileBody>&& response, bool keep) {
        count(static_cast<int>(response.result_int()));
        response.keep_alive(keep);
        // The kernel wakes a writer only once a good part of the send buffer has drained; left
        // to grow to megabytes, that part alone could take a slow reader longer than the
        // timeout. A fixed buffer keeps every step small and still fills a fast link.
        error_code ignored;
        _stream.socket().set_option(asio::socket_base::send_buffer_size(FILE_SEND_BUFFER), ignored);
        auto held = std::make_shared<http::response<FileBody>>(std::move(response));
        auto serializer = std::make_shared<http::response_serializer<FileBody>>(*held);
        _writing = true;
        write_file_piece(std::move(held), std::move(serializer));
    }

    void write_file_piece(std::shared_ptr<http::response<FileBody>> held,
                          std::shared_ptr<http::response_serializer<FileBody>> serializer) {
        _stream.expires_after(timeout());
        http::async_write_some(_stream, *serializer,
                               [self = shared_from_this(), held, serializer](error_code ec, size_t) mutable {
                                   if (ec || serializer->is_done()) return self->on_write(ec, held->need_eof());
                                   self->write_file_piece(std::move(held), std::move(serializer));
                               });
    }

    static void file_headers(http::fields& fields, const StaticFile& file, const FileFacts& facts, bool isolate) {
        isolation_headers(fields, isolate);
        fields.set(http::field::etag, facts.etag);
        fields.set(http::field::last_modified, facts.last_modified);
        fields.set(http::field::accept_ranges, "bytes");
        fields.set("Cross-Origin-Resource-Policy", "same-origin");
        fields.set(http::field::content_type, file.content_type);
        fields.set(http::field::cache_control, file.cache_control);
        if (!file.encoding.empty()) fields.set(http::field::content_encoding, file.encoding);
        if (file.has_gzip_twin || file.has_br_twin) fields.set(http::field::vary, "Accept-Encoding");
    }

    static bool is_page(std::string_view target, std::string_view page) {
        return target.starts_with(page) && (target.size() == page.size() || target[page.size()] == '?');
    }

    // Every reply is counted once, as it starts to go out (server/metrics).
    void count(int status) {
        const auto took = std::chrono::steady_clock::now() - _started;
        RequestCounters::count(_kind, status, std::chrono::duration_cast<std::chrono::microseconds>(took).count());
        _kind = RequestKind::refused;
    }

    void send_json(JsonReply reply, unsigned version, bool keep,
                   std::string_view content_type = "application/json; charset=utf-8") {
        count(reply.status);
        _head = wire_head(reply, version, keep, content_type);
        _body = std::move(reply.body);
        _writing = true;
        _stream.expires_after(timeout());
        // A HEAD request gets the headers, Content-Length included, and no body.
        const std::array<asio::const_buffer, 2> parts{asio::buffer(_head),
                                                      asio::buffer(_body.data(), _head_only ? 0 : _body.size())};
        asio::async_write(_stream, parts, [self = shared_from_this(), keep](error_code ec, size_t) {
            self->on_write(ec, !keep);
        });
    }

    template <class Body>
    void send(http::response<Body>&& response, bool keep) {
        count(static_cast<int>(response.result_int()));
        auto held = std::make_shared<http::response<Body>>(std::move(response));
        held->keep_alive(keep);
        _writing = true;
        _stream.expires_after(timeout());
        http::async_write(_stream, *held, [self = shared_from_this(), held](error_code ec, size_t) {
            self->on_write(ec, held->need_eof());
        });
    }

    void on_write(error_code ec, bool last) {
        _writing = false;
        if (ec || last || _closing) return close();
        if (_move_to >= 0 && _server.hand_over) return move_to_owner();
        read();
    }

    // Between two requests, nothing under way: the socket leaves this loop with the bytes
    // already read, and a new session carries on in the owner's. This one ends here.
    void move_to_owner() {
        HttpArrival arrival;
        error_code ec;
        arrival.v6 = _stream.socket().local_endpoint(ec).address().is_v6();
        arrival.pending = beast::buffers_to_string(_buffer.data());
        _stream.expires_never();
        arrival.fd = _stream.socket().release(ec);
        const int owner = std::exchange(_move_to, -1);
        if (ec) return read();  // still ours: it stays
        arrival.address = _address;
        arrival.share = std::move(_share);
        arrival.forwarded = _forwarded;
        _server.hand_over(owner, std::move(arrival));
    }

    void close() {
        error_code ignored;
        _stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        _stream.socket().close(ignored);
    }

    beast::tcp_stream _stream;
    // Room for one whole request at its limits (plus the start of a pipelined next one).
    beast::flat_buffer _buffer{HEADER_LIMIT + BODY_LIMIT + 4096};
    std::optional<http::request_parser<http::string_body>> _parser;
    // Chunk extensions carry nothing we read; a long one is refused like an oversized header.
    std::function<void(uint64_t, std::string_view, error_code&)> _chunk_check =
        [](uint64_t, std::string_view extensions, error_code& ec) {
            if (!chunk_extension_ok(extensions)) ec = http::error::bad_chunk_extension;
        };
    std::chrono::steady_clock::time_point _request_deadline;
    size_t _header_bytes = 0;  // of the request being read, to tell its trailer's size
    HttpServer::Impl& _server;
    std::string _address;       // the client's (or, before its header speaks, the proxy's) key
    AddressBook::Share _share;  // the connection's place in the address book
    bool _forwarded = false;    // a trusted proxy's connection naming clients per request
    std::string _client;        // on such a connection, the client of the latest request
    AddressBook::Share _client_share;  // keeps that client's entry (and its rate) alive
    RequestKind _kind = RequestKind::refused;  // of the request being answered
    std::chrono::steady_clock::time_point _started;
    std::string _head;  // the JSON reply being written, kept alive until the write is done
    std::string _body;
    bool _writing = false;
    bool _closing = false;
    bool _head_only = false;  // the request being answered is a HEAD
    int _move_to = -1;        // the thread to move to once the reply is out; -1 to stay
};

}  // namespace

void HttpServer::Impl::accept() {
    if (stopping) return;
    acceptor.async_accept([this](error_code ec, tcp::socket socket) { on_accept(ec, std::move(socket)); });
}

void HttpServer::Impl::on_accept(error_code ec, tcp::socket socket) {
    if (stopping) return;
    if (ec) {
        accept_log.line("cannot accept a connection: " + ec.message());
        // Out of file descriptors and the like: pause briefly instead of spinning.
        retry_timer.expires_after(std::chrono::milliseconds(50));
        retry_timer.async_wait([this](error_code wait_ec) {
            if (!wait_ec) accept();
        });
        return;
    }
    error_code peer_ec;
    const tcp::endpoint peer = socket.remote_endpoint(peer_ec);
    std::string address = peer_ec ? std::string("?") : limits.addresses.key(peer.address());
    // A trusted proxy carries many clients: its connections count toward the total only, and
    // each client is limited by its own address once the proxy has named it.
    const bool proxy = !peer_ec && limits.addresses.trusts(peer.address());
    // The cap on connections is the whole process's, and so is each address's share of it.
    AddressBook::Share share = book.take(proxy ? std::string_view() : std::string_view(address),
                                         AddressBook::Kind::connection);
    if (!share) {
        error_code ignored;
        socket.close(ignored);
    } else {
        error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        auto session = std::make_shared<Session>(std::move(socket), std::move(address), std::move(share), *this);
        if (proxy) {
            session->start_from_proxy();
        } else {
            session->start();
        }
    }
    accept();
}

void HttpServer::Impl::adopt(HttpArrival arrival) {
    tcp::socket socket(io);
    error_code ec;
    if (!stopping) socket.assign(arrival.v6 ? tcp::v6() : tcp::v4(), arrival.fd, ec);
    if (stopping || ec) {
        ::close(arrival.fd);
        return;
    }
    std::make_shared<Session>(std::move(socket), std::move(arrival.address), std::move(arrival.share), *this,
                              arrival.forwarded)
        ->start(arrival.pending);
}

void HttpServer::hand_over_with(HandOver hand_over) { _impl->hand_over = std::move(hand_over); }

void HttpServer::adopt(HttpArrival arrival) {
    asio::post(_impl->io, [impl = _impl.get(), arrival = std::move(arrival)]() mutable { impl->adopt(std::move(arrival)); });
}

HttpServer::HttpServer(asio::io_context& io, ApiFront& api, const StaticFiles& files, AddressBook& book,
                       HttpLimits limits)
    : _impl(std::make_unique<Impl>(io, api, files, book, limits)) {}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(const std::string& host, uint16_t port, std::string& error, bool share_port) {
    error_code ec;
    const asio::ip::address address = asio::ip::make_address(host, ec);
    if (ec) {
        error = "bad --host " + host + ": " + ec.message();
        return false;
    }
    const tcp::endpoint endpoint(address, port);
    tcp::acceptor& acceptor = _impl->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec && share_port) {
        const int on = 1;
        if (::setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0) {
            ec = error_code(errno, boost::system::system_category());
        }
    }
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + ec.message();
        return false;
    }
    return true;
}

uint16_t HttpServer::port() const {
    error_code ec;
    return _impl->acceptor.local_endpoint(ec).port();
}

void HttpServer::start() { _impl->accept(); }

void HttpServer::stop() {
    _impl->stopping = true;
    error_code ignored;
    _impl->acceptor.close(ignored);
    _impl->retry_timer.cancel();
    // Copy first: a session that closes may leave the set while we walk it.
    const std::vector<Session*> open(_impl->sessions.begin(), _impl->sessions.end());
    for (Session* s : open) s->stop();
}

size_t HttpServer::connections() const { return _impl->sessions.size(); }

int64_t HttpServer::now_ms() const { return _impl->now_ms(); }

int64_t monotonic_ms() {
    // One origin for the whole process, so rooms on every thread share one clock.
    static const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
}

int64_t wall_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}
