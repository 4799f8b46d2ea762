#include "server/redis_client.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <deque>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/uuid/detail/sha1.hpp>
#include <hiredis/async.h>
#include <hiredis/hiredis.h>

#include "server/log.h"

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

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX escapes decoded; false for a broken one.
bool unescape(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const int high = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

std::string sha1_hex(std::string_view text) {
    boost::uuids::detail::sha1 hash;
    hash.process_bytes(text.data(), text.size());
    boost::uuids::detail::sha1::digest_type digest;
    hash.get_digest(digest);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (const unsigned int word : digest) {
        for (int shift = 28; shift >= 0; shift -= 4) out += HEX[(word >> shift) & 0xf];
    }
    return out;
}

}  // namespace

std::string RedisUrl::masked(std::string_view text) {
    const size_t scheme = text.find("://");
    const size_t from = scheme == std::string_view::npos ? 0 : scheme + 3;
    const size_t at = text.rfind('@');
    if (at == std::string_view::npos || at < from) return std::string(text);
    const std::string_view auth = text.substr(from, at - from);
    const size_t colon = auth.find(':');
    std::string out(text.substr(0, from));
    if (colon == std::string_view::npos) {
        out += "***";  // a lone part before '@' is taken as a password
    } else {
        out.append(auth.substr(0, colon)).append(":***");
    }
    out.append(text.substr(at));
    return out;
}

std::optional<RedisUrl> RedisUrl::parse(const std::string& text, std::string& error) {
    constexpr std::string_view SCHEME = "redis://";
    error = "expected redis://[[USER]:PASSWORD@]HOST[:PORT][/DB], got " + masked(text);
    std::string_view rest = text;
    if (!rest.starts_with(SCHEME)) return std::nullopt;
    rest.remove_prefix(SCHEME.size());
    RedisUrl url;
    // The password may hold any character but '@' unescaped, so the last '@' ends it.
    if (const size_t at = rest.rfind('@'); at != std::string_view::npos) {
        const std::string_view auth = rest.substr(0, at);
        rest.remove_prefix(at + 1);
        const size_t colon = auth.find(':');
        const std::string_view user = colon == std::string_view::npos ? std::string_view() : auth.substr(0, colon);
        const std::string_view password = colon == std::string_view::npos ? auth : auth.substr(colon + 1);
        if (!unescape(user, url.user) || !unescape(password, url.password)) return std::nullopt;
        if (url.password.empty()) return std::nullopt;
    }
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
    std::string auth;
    if (!password.empty()) auth = user + ":***@";
    return "redis://" + auth + host + ":" + std::to_string(port) + "/" + std::to_string(database);
}

namespace {

int64_t steady_now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// One command on its way: hiredis owns it (through the pointer given as its private data)
// until it calls back, with the reply or with none when the link goes. The deadline watch holds
// it weakly; `answered` makes sure `done` runs once, whichever comes first.
struct Call {
    RedisClient::Done done;
    int64_t deadline = 0;
    bool answered = false;
    std::vector<std::string> script;  // for EVALSHA: the full EVAL to send after NOSCRIPT

    void answer(RedisReply reply) {
        if (answered) return;
        answered = true;
        if (done) done(std::move(reply));
    }
};

// The state behind a client, shared with the waits and timers it has in flight, so a wait that
// completes after the client is gone finds its state still there and simply stops.
struct RedisClient::Impl : std::enable_shared_from_this<Impl> {
    asio::io_context& io;
    RedisUrl url;
    int64_t deadline_ms;
    asio::steady_timer retry;
    asio::steady_timer watch;  // fires at the oldest command's deadline
    bool watch_armed = false;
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
    // Commands in the order sent, their deadlines in that order too.
    std::deque<std::weak_ptr<Call>> calls;
    std::unordered_set<std::string> scripts_sent;      // SHA-1s sent in full on this connection
    std::unordered_map<std::string, std::string> shas;  // script text -> SHA-1
    std::string last_problem;  // the last reason the link could not be made, logged once

    Impl(asio::io_context& io_, RedisUrl url_, int64_t deadline)
        : io(io_), url(std::move(url_)), deadline_ms(deadline), retry(io_), watch(io_), socket(io_) {}

    void connect() {
        if (stopped || context != nullptr) return;
        redisAsyncContext* ac = redisAsyncConnect(url.host.c_str(), url.port);
        if (ac == nullptr || ac->err) {
            if (ac != nullptr) {
                problem(std::string("cannot connect: ") + ac->errstr);
                redisAsyncFree(ac);
            }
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
        scripts_sent.clear();
        ac->data = this;
        ac->ev.data = this;
        ac->ev.addRead = [](void* p) { static_cast<Impl*>(p)->want(true, true); };
        ac->ev.delRead = [](void* p) { static_cast<Impl*>(p)->want(true, false); };
        ac->ev.addWrite = [](void* p) { static_cast<Impl*>(p)->want(false, true); };
        ac->ev.delWrite = [](void* p) { static_cast<Impl*>(p)->want(false, false); };
        ac->ev.cleanup = [](void* p) { static_cast<Impl*>(p)->forget_context(); };
        redisAsyncSetConnectCallback(ac, [](const redisAsyncContext* c, int status) {
            // On failure hiredis frees the context right after this call (forget_context).
            if (status != REDIS_OK) static_cast<Impl*>(c->data)->problem(std::string("cannot connect: ") + c->errstr);
        });
        redisAsyncSetDisconnectCallback(ac, [](const redisAsyncContext*, int) {});
        // The opening commands, each checked; the link is up when the PING comes back.
        // (hiredis also notices the finished TCP connect only on its first write.)
        if (!url.password.empty()) {
            std::vector<std::string> auth = {"AUTH"};
            if (!url.user.empty()) auth.push_back(url.user);
            auth.push_back(url.password);
            send(std::move(auth), opening_step("was refused the login"));
        }
        if (url.database != 0) send({"SELECT", std::to_string(url.database)}, opening_step("cannot use its database"));
        const uint64_t gen = generation;
        send({"PING"}, [weak = weak_from_this(), gen](RedisReply reply) {
            auto self = weak.lock();
            if (!self || gen != self->generation || self->context == nullptr || reply.failed()) return;
            self->connected = true;
            self->last_problem.clear();
        });
        if (!channel.empty()) subscribe_now(ac);
    }

    // A reply to an opening command: an error there means this link is of no use; it is
    // closed, and made again a moment later.
    Done opening_step(std::string what) {
        return [weak = weak_from_this(), gen = generation, what = std::move(what)](RedisReply reply) {
            auto self = weak.lock();
            if (!self || !reply.failed() || gen != self->generation || self->context == nullptr) return;
            self->problem(what + " (" + reply.text + ")");
            self->drop_later();
        };
    }

    // Logged once for as long as the same reason holds. The reason is Redis's or hiredis's own
    // text (never the password, which neither repeats).
    void problem(const std::string& why) {
        if (why == last_problem) return;
        last_problem = why;
        log_line("Redis at " + url.text() + ": " + why);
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

    // Closes the link from outside hiredis's own calls; every pending command fails.
    void drop() {
        connected = false;
        if (context != nullptr) redisAsyncFree(context);
    }

    void drop_later() {
        asio::post(io, [weak = weak_from_this(), gen = generation] {
            auto self = weak.lock();
            if (self && gen == self->generation) self->drop();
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

    std::string unreachable() const { return "Redis at " + url.text() + " is not reachable"; }

    // Hands one command to hiredis, under the deadline watch.
    void send(std::vector<std::string> args, Done done, std::vector<std::string> script = {}) {
        auto call = std::make_shared<Call>();
        call->done = std::move(done);
        call->deadline = steady_now_ms() + deadline_ms;
        call->script = std::move(script);
        std::vector<const char*> argv;
        std::vector<size_t> lengths;
        for (const std::string& a : args) {
            argv.push_back(a.data());
            lengths.push_back(a.size());
        }
        auto* held = new std::shared_ptr<Call>(call);
        const auto on_reply = [](redisAsyncContext* ac, void* reply, void* privdata) {
            std::unique_ptr<std::shared_ptr<Call>> owner(static_cast<std::shared_ptr<Call>*>(privdata));
            Call& c = **owner;
            // No reply: the link went down (or was closed) before this command was answered.
            if (reply == nullptr) return c.answer(RedisReply::error("lost the connection to Redis"));
            RedisReply converted = convert(static_cast<redisReply*>(reply));
            auto* self = static_cast<Impl*>(ac->data);
            if (converted.failed() && converted.text.starts_with("NOSCRIPT") && !c.script.empty() && !c.answered &&
                self != nullptr && !self->stopped) {
                // Redis no longer has the script: once more in full (which loads it again).
                c.answered = true;
                self->scripts_sent.erase(sha1_hex(c.script[1]));
                return self->send_later(std::move(c.script), std::move(c.done));
            }
            c.answer(std::move(converted));
        };
        if (context == nullptr ||
            redisAsyncCommandArgv(context, on_reply, held, static_cast<int>(argv.size()), argv.data(),
                                  lengths.data()) != REDIS_OK) {
            delete held;
            call->answered = true;
            return fail_later(std::move(call->done), unreachable());
        }
        calls.push_back(call);
        arm_watch();
    }

    // From inside a hiredis callback, the resend waits for the next turn of the loop.
    void send_later(std::vector<std::string> args, Done done) {
        asio::post(io, [weak = weak_from_this(), args = std::move(args), done = std::move(done)]() mutable {
            auto self = weak.lock();
            if (!self) return;
            if (!self->connected || self->context == nullptr) return done(RedisReply::error(self->unreachable()));
            self->eval(std::move(args), std::move(done));
        });
    }

    // {"EVAL", script, numkeys, ...}: by SHA-1 once the script went in full on this link.
    void eval(std::vector<std::string> args, Done done) {
        auto found = shas.find(args[1]);
        if (found == shas.end()) {
            if (shas.size() > 64) shas.clear();  // scripts are constants; this only bounds a misuse
            found = shas.emplace(args[1], sha1_hex(args[1])).first;
        }
        const std::string& sha = found->second;
        if (scripts_sent.insert(sha).second) return send(std::move(args), std::move(done));
        std::vector<std::string> by_sha = args;
        by_sha[0] = "EVALSHA";
        by_sha[1] = sha;
        send(std::move(by_sha), std::move(done), std::move(args));
    }

    void arm_watch() {
        if (watch_armed || calls.empty()) return;
        const auto front = calls.front().lock();
        if (!front) {
            calls.pop_front();
            return arm_watch();
        }
        watch_armed = true;
        const int64_t wait = std::max<int64_t>(0, front->deadline - steady_now_ms());
        watch.expires_after(std::chrono::milliseconds(wait));
        watch.async_wait([weak = weak_from_this()](error_code ec) {
            auto self = weak.lock();
            if (!self) return;
            self->watch_armed = false;
            if (ec) return;
            self->check_deadlines();
        });
    }

    // Answered commands leave the front; one past its deadline fails, and takes the link with
    // it (every later command on it fails too: they queue behind the stuck one).
    void check_deadlines() {
        const int64_t now = steady_now_ms();
        while (!calls.empty()) {
            const auto front = calls.front().lock();
            if (!front || front->answered) {
                calls.pop_front();
                continue;
            }
            if (front->deadline > now) break;
            calls.pop_front();
            front->answer(RedisReply::error("Redis at " + url.text() + " did not answer within " +
                                            std::to_string(deadline_ms) + " ms"));
            problem("did not answer within " + std::to_string(deadline_ms) + " ms; connecting again");
            drop();
            break;
        }
        arm_watch();
    }
};

RedisClient::RedisClient(asio::io_context& io, RedisUrl url, int64_t deadline_ms)
    : _impl(std::make_shared<Impl>(io, std::move(url), deadline_ms)) {}

RedisClient::~RedisClient() { stop(); }

void RedisClient::start() {
    _impl->stopped = false;
    if (_impl->context == nullptr) _impl->connect();
}

void RedisClient::stop() {
    _impl->stopped = true;
    _impl->retry.cancel();
    _impl->watch.cancel();
    // Frees the context at once: pending commands get their failure now.
    _impl->drop();
}

bool RedisClient::connected() const { return _impl->connected; }

size_t RedisClient::in_flight() const {
    size_t n = 0;
    for (const auto& weak : _impl->calls) {
        if (const auto call = weak.lock(); call && !call->answered) n += 1;
    }
    return n;
}

void RedisClient::subscribe(std::string channel, std::function<void(std::string)> on_message) {
    _impl->channel = std::move(channel);
    _impl->on_message = std::move(on_message);
}

const RedisUrl& RedisClient::url() const { return _impl->url; }

void RedisClient::command(std::vector<std::string> args, Done done) {
    Impl& impl = *_impl;
    if (!impl.connected || impl.context == nullptr) return impl.fail_later(std::move(done), impl.unreachable());
    if (args.size() >= 3 && args[0] == "EVAL") return impl.eval(std::move(args), std::move(done));
    impl.send(std::move(args), std::move(done));
}

// ---- the blocking helper -------------------------------------------------------------------

RedisBlocking::RedisBlocking(RedisUrl url, int64_t timeout_ms)
    : _client(std::make_unique<RedisClient>(_io, std::move(url), timeout_ms)), _timeout_ms(timeout_ms) {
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
