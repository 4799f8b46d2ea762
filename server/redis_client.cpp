#include "server/redis_client.h"

#include <atomic>
#include <charconv>
#include <memory>
#include <chrono>
#include <string_view>
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <hiredis/async.h>
#include <hiredis/hiredis.h>

namespace asio = boost::asio;
using error_code = boost::system::error_code;

namespace {

bool read_int(std::string_view text, int low, int high, int& out) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return false;
    out = value;
    return true;
}

RedisReply convert(const redisReply* r) {
    RedisReply out;
    switch (r->type) {
        case REDIS_REPLY_STRING:
            out.type = RedisReply::Type::text;
            out.text.assign(r->str, r->len);
            break;
        case REDIS_REPLY_STATUS:
            out.type = RedisReply::Type::status;
            out.text.assign(r->str, r->len);
            break;
        case REDIS_REPLY_ERROR:
            out.type = RedisReply::Type::error;
            out.text.assign(r->str, r->len);
            break;
        case REDIS_REPLY_INTEGER:
            out.type = RedisReply::Type::integer;
            out.integer = r->integer;
            break;
        case REDIS_REPLY_ARRAY:
            out.type = RedisReply::Type::array;
            out.items.reserve(r->elements);
            for (size_t i = 0; i < r->elements; ++i) out.items.push_back(convert(r->element[i]));
            break;
        default:
            out.type = RedisReply::Type::nil;
            break;
    }
    return out;
}

}  // namespace

std::optional<RedisUrl> RedisUrl::parse(const std::string& text, std::string& error) {
    constexpr std::string_view SCHEME = "redis://";
    error = "expected redis://HOST[:PORT][/DB], got " + text;
    std::string_view rest = text;
    if (!rest.starts_with(SCHEME)) return std::nullopt;
    rest.remove_prefix(SCHEME.size());
    RedisUrl url;
    if (const size_t slash = rest.find('/'); slash != std::string_view::npos) {
        if (!read_int(rest.substr(slash + 1), 0, 1000, url.database)) return std::nullopt;
        rest = rest.substr(0, slash);
    }
    if (const size_t colon = rest.rfind(':'); colon != std::string_view::npos) {
        int port = 0;
        if (!read_int(rest.substr(colon + 1), 1, 65535, port)) return std::nullopt;
        url.port = static_cast<uint16_t>(port);
        rest = rest.substr(0, colon);
    }
    if (rest.empty()) return std::nullopt;
    url.host = rest;
    error.clear();
    return url;
}

std::string RedisUrl::text() const {
    return "redis://" + host + ":" + std::to_string(port) + "/" + std::to_string(database);
}

// The state behind a client, shared with the waits and timers it has in flight, so a wait that
// completes after the client is gone finds its state still there and simply stops.
struct RedisClient::Impl : std::enable_shared_from_this<Impl> {
    asio::io_context& io;
    RedisUrl url;
    asio::steady_timer retry;
    asio::posix::stream_descriptor socket;
    redisAsyncContext* context = nullptr;
    std::atomic<bool> connected{false};  // read by health pages on other threads
    bool stopped = false;
    // hiredis says what it wants (read, write); we keep at most one wait of each kind armed.
    bool read_wanted = false;
    bool write_wanted = false;
    bool read_armed = false;
    bool write_armed = false;
    // Each connection has its own number, so a wait left over from an old one is ignored.
    uint64_t generation = 0;
    std::string channel;  // subscribed after every connect, when set
    std::function<void(std::string)> on_message;

    Impl(asio::io_context& io_, RedisUrl url_) : io(io_), url(std::move(url_)), retry(io_), socket(io_) {}

    void connect() {
        if (stopped || context != nullptr) return;
        redisAsyncContext* ac = redisAsyncConnect(url.host.c_str(), url.port);
        if (ac == nullptr || ac->err) {
            if (ac != nullptr) redisAsyncFree(ac);
            return schedule_reconnect();
        }
        // The socket must be in the event loop before the hooks go in: hiredis asks for a
        // write as soon as the connect callback is set.
        error_code ec;
        socket.assign(ac->c.fd, ec);
        if (ec) {
            redisAsyncFree(ac);
            return schedule_reconnect();
        }
        context = ac;
        generation += 1;
        ac->data = this;
        ac->ev.data = this;
        ac->ev.addRead = [](void* p) { static_cast<Impl*>(p)->want(true, true); };
        ac->ev.delRead = [](void* p) { static_cast<Impl*>(p)->want(true, false); };
        ac->ev.addWrite = [](void* p) { static_cast<Impl*>(p)->want(false, true); };
        ac->ev.delWrite = [](void* p) { static_cast<Impl*>(p)->want(false, false); };
        ac->ev.cleanup = [](void* p) { static_cast<Impl*>(p)->forget_context(); };
        redisAsyncSetConnectCallback(ac, [](const redisAsyncContext* c, int status) {
            auto* self = static_cast<Impl*>(c->data);
            // On failure hiredis frees the context right after this call (forget_context).
            if (status == REDIS_OK) self->connected = true;
        });
        redisAsyncSetDisconnectCallback(ac, [](const redisAsyncContext*, int) {});
        // hiredis notices the finished connect on its first write, so something must be sent:
        // the choice of database, or a ping.
        const std::string db = std::to_string(url.database);
        const char* select[] = {"SELECT", db.c_str()};
        const size_t select_len[] = {6, db.size()};
        const char* ping[] = {"PING"};
        const size_t ping_len[] = {4};
        if (url.database != 0) {
            redisAsyncCommandArgv(ac, nullptr, nullptr, 2, select, select_len);
        } else {
            redisAsyncCommandArgv(ac, nullptr, nullptr, 1, ping, ping_len);
        }
        if (!channel.empty()) subscribe_now(ac);
    }

    // hiredis keeps a subscription's callback for every message that follows; its private data
    // is this state, which outlives the context.
    void subscribe_now(redisAsyncContext* ac) {
        const char* argv[] = {"SUBSCRIBE", channel.c_str()};
        const size_t lengths[] = {9, channel.size()};
        const auto on_reply = [](redisAsyncContext*, void* reply, void* privdata) {
            const auto* r = static_cast<const redisReply*>(reply);
            if (r == nullptr || r->type != REDIS_REPLY_ARRAY || r->elements != 3) return;
            if (std::string_view(r->element[0]->str, r->element[0]->len) != "message") return;
            auto* self = static_cast<Impl*>(privdata);
            if (self->on_message) self->on_message(std::string(r->element[2]->str, r->element[2]->len));
        };
        redisAsyncCommandArgv(ac, on_reply, this, 2, argv, lengths);
    }

    void schedule_reconnect() {
        if (stopped) return;
        retry.expires_after(std::chrono::milliseconds(RECONNECT_MS));
        retry.async_wait([weak = weak_from_this()](error_code ec) {
            if (ec) return;
            if (auto self = weak.lock()) self->connect();
        });
    }

    // hiredis is done with the context (link lost, connect failed, or we freed it). It closes
    // the socket itself, so we only let go of it.
    void forget_context() {
        context = nullptr;
        connected = false;
        read_wanted = write_wanted = read_armed = write_armed = false;
        error_code ignored;
        socket.cancel(ignored);
        (void)socket.release();
        // Not from inside hiredis: it is still unwinding the old context.
        asio::post(io, [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->schedule_reconnect();
        });
    }

    void want(bool read, bool on) {
        (read ? read_wanted : write_wanted) = on;
        if (on) arm(read);
    }

    void arm(bool read) {
        bool& armed = read ? read_armed : write_armed;
        if (armed || context == nullptr) return;
        armed = true;
        const auto kind = read ? asio::posix::descriptor_base::wait_read : asio::posix::descriptor_base::wait_write;
        socket.async_wait(kind, [self = shared_from_this(), read, gen = generation](error_code ec) {
            if (gen != self->generation) return;
            (read ? self->read_armed : self->write_armed) = false;
            if (ec || self->context == nullptr) return;
            if (read ? !self->read_wanted : !self->write_wanted) return;
            if (read) redisAsyncHandleRead(self->context); else redisAsyncHandleWrite(self->context);
            // The handling may have dropped the context; if not and hiredis still wants more,
            // wait again.
            if (gen == self->generation && self->context != nullptr &&
                (read ? self->read_wanted : self->write_wanted)) {
                self->arm(read);
            }
        });
    }

    void fail_later(Done done, std::string why) {
        asio::post(io, [done = std::move(done), why = std::move(why)]() mutable {
            done(RedisReply::error(std::move(why)));
        });
    }
};

RedisClient::RedisClient(asio::io_context& io, RedisUrl url) : _impl(std::make_shared<Impl>(io, std::move(url))) {}

RedisClient::~RedisClient() { stop(); }

void RedisClient::start() {
    _impl->stopped = false;
    if (_impl->context == nullptr) _impl->connect();
}

void RedisClient::stop() {
    _impl->stopped = true;
    _impl->retry.cancel();
    // Frees the context at once: pending commands get their failure now.
    if (_impl->context != nullptr) redisAsyncFree(_impl->context);
}

bool RedisClient::connected() const { return _impl->connected; }

void RedisClient::subscribe(std::string channel, std::function<void(std::string)> on_message) {
    _impl->channel = std::move(channel);
    _impl->on_message = std::move(on_message);
}

const RedisUrl& RedisClient::url() const { return _impl->url; }

void RedisClient::command(std::vector<std::string> args, Done done) {
    Impl& impl = *_impl;
    if (!impl.connected || impl.context == nullptr) {
        return impl.fail_later(std::move(done), "Redis at " + impl.url.text() + " is not reachable");
    }
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    for (const std::string& a : args) {
        argv.push_back(a.data());
        lengths.push_back(a.size());
    }
    auto* held = new Done(std::move(done));
    const auto on_reply = [](redisAsyncContext*, void* reply, void* privdata) {
        std::unique_ptr<Done> callback(static_cast<Done*>(privdata));
        // No reply: the link went down (or was closed) before this command was answered.
        if (reply == nullptr) return (*callback)(RedisReply::error("lost the connection to Redis"));
        (*callback)(convert(static_cast<redisReply*>(reply)));
    };
    if (redisAsyncCommandArgv(impl.context, on_reply, held, static_cast<int>(argv.size()), argv.data(),
                              lengths.data()) != REDIS_OK) {
        Done again = std::move(*held);
        delete held;
        impl.fail_later(std::move(again), "Redis at " + impl.url.text() + " is not reachable");
    }
}

// ---- the blocking helper -------------------------------------------------------------------

RedisBlocking::RedisBlocking(RedisUrl url, int64_t timeout_ms)
    : _client(std::make_unique<RedisClient>(_io, std::move(url))), _timeout_ms(timeout_ms) {
    _client->start();
}

RedisBlocking::~RedisBlocking() {
    _client->stop();
    _client.reset();
    _io.restart();
    _io.poll();
}

RedisReply RedisBlocking::run(std::vector<std::string> args) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(_timeout_ms);
    const auto step = [&] {
        if (_io.stopped()) _io.restart();
        _io.run_one_until(give_up);
    };
    while (!_client->connected() && std::chrono::steady_clock::now() < give_up) step();
    std::optional<RedisReply> reply;
    _client->command(std::move(args), [&reply](RedisReply r) { reply = std::move(r); });
    while (!reply && std::chrono::steady_clock::now() < give_up) step();
    if (!reply) {
        // Stop the client so the callback, which points at this frame, can never run later.
        _client->stop();
        _io.restart();
        _io.poll();
        _client->start();
        return reply.value_or(RedisReply::error("no reply from Redis within the time limit"));
    }
    return *reply;
}
