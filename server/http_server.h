#pragma once
// server/http_server: the HTTP/1.1 front of the race server, on Boost.Beast.
//
// One io_context on one thread serves every connection, so rooms need no locks. Each
// connection is a keep-alive session: read a request (bounded: 8 KB of headers, 16 KB of
// body, a short deadline for the headers and a longer one for the whole request), answer it,
// read the next. Framing that a proxy might read differently (an unknown Transfer-Encoding,
// two Host headers, long chunk extensions or trailers) is refused and the connection closed.
// Each address holds at most its share of the connections, and a reserve is kept for
// addresses that hold none (server/address_book, the whole process's count). Files are streamed with a deadline that follows their progress. POST /api/<action> goes to RaceApi; GET and HEAD serve /healthz and the static
// files; everything else is a JSON refusal. /livez answers while the process does, /readyz
// says whether it can serve rooms and store wins, /metrics counts requests (server/metrics).
// Behind a trusted proxy the client's address comes from its PROXY header or its forwarding
// header (server/client_address), and every limit counts that address. Replies carry the cross-origin isolation
// headers the web build's audio uses (COOP, COEP; CORP on files) where browsers honour them:
// files go without COOP and COEP on plain http from a LAN name or address (server/isolation). A client address
// that floods the server gets 429 replies: each connection holds its address's share in the
// AddressBook, whose token bucket every request draws on, without a lock.
//
// The owner keeps the io_context, the api, the files and the address book alive
// until run() returns. stop() ends the accept loop and lets each connection finish the reply
// it is writing, then closes it; the io_context then runs out of work by itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>

#include "server/address_book.h"
#include "server/client_address.h"

class AddressBook;
class ApiFront;
class StaticFiles;

struct HttpLimits {
    int64_t request_timeout_ms = 30000;  // a whole request, or a reply that stopped moving
    int64_t header_timeout_ms = 10000;   // a request's headers, idle time before them included
    ClientAddressRules addresses;        // trusted proxies, the IPv6 prefix (server/client_address)
};

// A keep-alive connection moving to another thread's server between two requests: its
// socket, who it is, and the bytes of its next request already read.
struct HttpArrival {
    int fd = -1;
    bool v6 = false;
    std::string address;
    AddressBook::Share share;
    std::string pending;
    bool forwarded = false;  // from a trusted proxy that names each request's client in a header
};

class HttpServer {
public:
    HttpServer(boost::asio::io_context& io, ApiFront& api, const StaticFiles& files, AddressBook& book,
               HttpLimits limits);
    ~HttpServer();

    // Binds and listens; false with the reason in `error` when the address cannot be used.
    // With `share_port`, several servers (one per thread) listen on the same port and the
    // kernel spreads new connections over them (SO_REUSEPORT).
    bool listen(const std::string& host, uint16_t port, std::string& error, bool share_port = false);
    uint16_t port() const;
    void start();
    void stop();

    // Where a connection goes whose request a router answered on another thread's rooms
    // (ApiReply::owner): a player's connection polls one room, so once it has shown which, it
    // moves to that room's thread and its later requests are answered there with no passing
    // on. Set once before start() by the owner of several servers; without it (one thread)
    // every connection stays where it arrived.
    using HandOver = std::function<void(int thread, HttpArrival)>;
    void hand_over_with(HandOver hand_over);
    // Takes a connection handed over by another thread's server. Safe from any thread: the
    // work is posted to this server's loop.
    void adopt(HttpArrival arrival);

    size_t connections() const;
    // Milliseconds of the monotonic clock since the process started: the rooms' clock, the
    // same on every thread.
    int64_t now_ms() const;

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};

// Unix time in milliseconds: dates on the leaderboards.
int64_t wall_ms();

// The rooms' clock (HttpServer::now_ms) without a server at hand.
int64_t monotonic_ms();
