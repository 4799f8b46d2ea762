#pragma once
// server/redis_client: one connection to Redis, driven by the server's Boost.Asio event loop.
//
// hiredis does the protocol; this module plugs its asynchronous API into Asio: the hooks hiredis
// calls when it wants to read or write become waits on the connection's socket in the
// io_context, so commands never block the thread that serves the players. Commands are sent
// with command(), as a list of arguments (each sent as one binary-safe bulk string, so nothing
// a player typed can change what a command does), and their reply comes to the callback on the
// io_context's thread, in the order the commands were sent.
//
// The client connects on start() and, whenever the connection is lost or cannot be made,
// tries again every RECONNECT_MS for as long as it lives. A connection counts as made once
// Redis has answered its opening commands (AUTH when the address has a password, SELECT, PING),
// not when TCP is up: a Redis that is stopped (SIGSTOP) still accepts connections. While it is
// not connected every command fails at once with an error reply (RedisReply::failed()), so
// callers answer "not available right now" instead of waiting. A command in flight when the
// link drops fails the same way.
//
// Every command has a deadline (deadline_ms, from when it was sent). A command Redis has not
// answered by then fails with an error reply, and the link is dropped and made again: a Redis
// that stalls is treated as one that went away, so no caller ever waits on it for longer.
// Its late replies are never seen.
//
// Scripts go by EVALSHA: a command {"EVAL", script, ...} is sent in full the first time on a
// connection (which also loads it into Redis's script cache) and by its SHA-1 after that; a
// NOSCRIPT answer (Redis restarted, or its cache was flushed) sends it in full again.
//
// The owner keeps the client alive until the io_context stops; the destructor closes the
// link, failing whatever is still pending.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/io_context.hpp>

// Where Redis is: "redis://[[USER]:PASSWORD@]HOST[:PORT][/DB]" (port 6379 and database 0 by
// default). USER and PASSWORD may hold %XX escapes (for '@', ':' or '/' in a password); with
// a password the client logs in with AUTH (USER names an ACL user; without one Redis's default
// user). The password is a secret: text() shows it as "***", and nothing here prints it.
struct RedisUrl {
    std::string host = "127.0.0.1";
    uint16_t port = 6379;
    int database = 0;
    std::string user;
    std::string password;

    // Nullopt with the reason in `error` when `text` is not such an address. The reason never
    // repeats the password.
    static std::optional<RedisUrl> parse(const std::string& text, std::string& error);
    // The address with the password masked: safe for logs, health pages and error messages.
    std::string text() const;
    // `text` with any password in it masked, for echoing what was given even when it does not
    // parse.
    static std::string masked(std::string_view text);
};

// A reply as plain data. Errors from Redis itself and failures of the link are both `error`,
// with the reason in `text`.
struct RedisReply {
    enum class Type : uint8_t { nil, status, error, integer, text, array };
    Type type = Type::nil;
    std::string text;
    int64_t integer = 0;
    std::vector<RedisReply> items;

    bool failed() const { return type == Type::error; }
    static RedisReply error(std::string why) { return {Type::error, std::move(why), 0, {}}; }
};

class RedisClient {
public:
    using Done = std::function<void(RedisReply)>;
    static constexpr int RECONNECT_MS = 200;
    static constexpr int64_t DEADLINE_MS = 700;  // a command not answered by then has failed

    RedisClient(boost::asio::io_context& io, RedisUrl url, int64_t deadline_ms = DEADLINE_MS);
    ~RedisClient();
    RedisClient(const RedisClient&) = delete;
    RedisClient& operator=(const RedisClient&) = delete;

    void start();
    // Closes the link and stops reconnecting; pending commands fail.
    void stop();

    void command(std::vector<std::string> args, Done done);

    // Turns this client into a subscriber of `channel` (call before start()): after every
    // (re)connect it subscribes again, and each message published there comes to `on_message`
    // on the io_context's thread. A subscribed link takes no other commands; give it a client of
    // its own. Messages published while the link was down are not seen.
    void subscribe(std::string channel, std::function<void(std::string)> on_message);

    // Safe to call from any thread.
    bool connected() const;
    const RedisUrl& url() const;
    // Commands sent and not answered yet (on the io_context's thread).
    size_t in_flight() const;

    struct Impl;

private:
    std::shared_ptr<Impl> _impl;
};

// A client with its own event loop that waits for each reply: for one-shot tools (the board
// copy) and tests. It must not be used on a server thread. A command that gets no reply within
// `timeout_ms` (or finds Redis unreachable for that long) comes back as an error reply.
class RedisBlocking {
public:
    explicit RedisBlocking(RedisUrl url, int64_t timeout_ms = 5000);
    ~RedisBlocking();
    RedisReply run(std::vector<std::string> args);

private:
    boost::asio::io_context _io;
    std::unique_ptr<RedisClient> _client;
    int64_t _timeout_ms;
};
