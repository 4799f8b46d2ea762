#include "server/room_cluster.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

#include "server/entropy.h"
#include "server/http_server.h"
#include "server/log.h"
#include "server/redis_board.h"
#include "server/room_codec.h"
#include "server/rooms.h"
#include "server/wire.h"

namespace asio = boost::asio;
using nlohmann::json;

namespace {

constexpr std::string_view NODES = "vantu:nodes";
constexpr std::string_view QUICK_QUEUE = "vantu:quick";
constexpr int64_t SAFETY_MS = 300;   // leases count as sure only this long before they could expire
constexpr int64_t SWEEP_MS = 50;
constexpr int64_t RETRY_MS = 100;    // pause before asking again where a room is
constexpr int64_t PROBE_MS = 200;    // a forward unanswered this long makes us check Redis answers
constexpr int MAX_ATTEMPTS = 40;
constexpr int QUICK_TRIES = 5;       // queued quick rooms tried before a newcomer opens their own
constexpr int CODE_TRIES = 8;
constexpr int SCAN_LIMIT = 200;
constexpr int64_t START_WAIT_MS = 2000;  // how long requests wait for the first links to Redis

// Redis's clock in ms, and whether a server thread's heartbeat still holds, inside a script.
// KEYS and ARGV below name every script's own keys and arguments, in order.
constexpr std::string_view LUA_NOW = R"lua(
local function redis_now()
  local t = redis.call('TIME')
  return tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
end
local function alive(nodes, id, now)
  local beat = redis.call('ZSCORE', nodes, id)
  return beat and tonumber(beat) > now
end
)lua";

// KEYS: nodes. ARGV: me, lease ms. 1 when the heartbeat held and now holds LEASE_MS more; 0
// when it had run out (this thread was slow, or Redis lost it): it is not renewed then, since
// others may already be taking this thread's rooms.
constexpr std::string_view LUA_BEAT = R"lua(
local now = redis_now()
if not alive(KEYS[1], ARGV[1], now) then return 0 end
redis.call('ZADD', KEYS[1], now + tonumber(ARGV[2]), ARGV[1])
return 1
)lua";

// KEYS: nodes. ARGV: me, lease ms. A heartbeat started (again).
constexpr std::string_view LUA_JOIN = R"lua(
redis.call('ZADD', KEYS[1], redis_now() + tonumber(ARGV[2]), ARGV[1])
return 1
)lua";

// KEYS: lease, nodes. ARGV: me, lease ms. 1: the room is ours and the heartbeat renewed;
// 2: the room has another holder now; 3: it has none (Redis lost it: our rewrite of every
// room is on its way); 0: our heartbeat had run out.
constexpr std::string_view LUA_CONFIRM = R"lua(
local now = redis_now()
if not alive(KEYS[2], ARGV[1], now) then return 0 end
redis.call('ZADD', KEYS[2], now + tonumber(ARGV[2]), ARGV[1])
local holder = redis.call('GET', KEYS[1])
if holder == ARGV[1] then return 1 end
if not holder then return 3 end
return 2
)lua";

// KEYS: lease, state, nodes, my rooms. ARGV: me, code. 1 when the code is now ours, 0 when
// it is taken, 3 when our heartbeat had run out.
constexpr std::string_view LUA_RESERVE = R"lua(
if not alive(KEYS[3], ARGV[1], redis_now()) then return 3 end
if redis.call('EXISTS', KEYS[2]) == 1 or redis.call('EXISTS', KEYS[1]) == 1 then return 0 end
redis.call('SET', KEYS[1], ARGV[1])
redis.call('SADD', KEYS[4], ARGV[2])
return 1
)lua";

// KEYS: lease, state, nodes, my rooms. ARGV: me, code, '1' if we may take rooms of others.
// {0, holder} (a live holder) | {1} (no such room) | {2, state} (the room is now ours) |
// {3} (our own heartbeat had run out: we may not take rooms) | {4} (its holder's heartbeat ran
// out, but we may not take it yet).
constexpr std::string_view LUA_CLAIM = R"lua(
local now = redis_now()
local holder = redis.call('GET', KEYS[1])
if holder and holder ~= ARGV[1] and alive(KEYS[3], holder, now) then return {0, holder} end
local state = redis.call('GET', KEYS[2])
if not state then return {1} end
if not alive(KEYS[3], ARGV[1], now) then return {3} end
if holder and holder ~= ARGV[1] and ARGV[3] ~= '1' then return {4} end
if holder and holder ~= ARGV[1] then redis.call('SREM', 'vantu:held:' .. holder, ARGV[2]) end
redis.call('SET', KEYS[1], ARGV[1])
redis.call('SADD', KEYS[4], ARGV[2])
return {2, state}
)lua";

// KEYS: races board (2), lease, state, result, nodes, my rooms. ARGV: win name key, name, when
// ('' for no win), me, state ('' to delete the room), code. 0 when another server holds the
// lease now; 2 when nobody did (Redis restarted empty) and the writer took it again; 3 when
// nobody did and the writer's own heartbeat had run out (nothing written).
constexpr std::string_view LUA_WRITE = R"lua(
local holder = redis.call('GET', KEYS[3])
local answer = 1
if not holder then
  if not alive(KEYS[6], ARGV[4], redis_now()) then return 3 end
  redis.call('SET', KEYS[3], ARGV[4])
  redis.call('SADD', KEYS[7], ARGV[6])
  answer = 2
elseif holder ~= ARGV[4] then
  return 0
end
if ARGV[5] == '' then
  redis.call('DEL', KEYS[4], KEYS[3])
  redis.call('SREM', KEYS[7], ARGV[6])
else
  redis.call('SET', KEYS[4], ARGV[5])
end
if ARGV[1] ~= '' and redis.call('SET', KEYS[5], '1', 'NX', 'PX', 86400000) then add_race_win() end
return answer
)lua";

// KEYS: nodes. ARGV: me, limit, shard, shards. Takes the rooms of server threads whose
// heartbeat ran out, for this thread's shard; returns code, state, code, state... A thread whose
// own heartbeat ran out takes nothing. A dead thread's entry goes once its rooms are all gone.
constexpr std::string_view LUA_SCAN = R"lua(
local now = redis_now()
if not alive(KEYS[1], ARGV[1], now) then return {} end
local limit = tonumber(ARGV[2])
local shards = tonumber(ARGV[4])
local mine = 'vantu:held:' .. ARGV[1]
local out = {}
for _, dead in ipairs(redis.call('ZRANGEBYSCORE', KEYS[1], '-inf', now, 'LIMIT', 0, 16)) do
  local held = 'vantu:held:' .. dead
  local codes = redis.call('SMEMBERS', held)
  if #codes == 0 then
    redis.call('ZREM', KEYS[1], dead)
    redis.call('DEL', held)
  end
  for _, code in ipairs(codes) do
    if #out >= 2 * limit then break end
    if shards <= 1 or tonumber(code, 16) % shards == tonumber(ARGV[3]) then
      local lease = 'vantu:lease:' .. code
      redis.call('SREM', held, code)
      if redis.call('GET', lease) == dead then
        local state = redis.call('GET', 'vantu:room:' .. code)
        if state then
          redis.call('SET', lease, ARGV[1])
          redis.call('SADD', mine, code)
          out[#out + 1] = code
          out[#out + 1] = state
        else
          redis.call('DEL', lease)
        end
      end
    end
  end
end
return out
)lua";

// KEYS: nodes. ARGV: me. Stops the heartbeat: the next scan anywhere takes this thread's rooms.
constexpr std::string_view LUA_RELEASE = R"lua(
redis.call('ZADD', KEYS[1], 0, ARGV[1])
return 1
)lua";

// KEYS: lease, my rooms. ARGV: me, code. A reserved code that got no room.
constexpr std::string_view LUA_UNRESERVE = R"lua(
if redis.call('GET', KEYS[1]) == ARGV[1] then
  redis.call('DEL', KEYS[1])
  redis.call('SREM', KEYS[2], ARGV[2])
end
return 1
)lua";

std::string lease_key(std::string_view code) { return "vantu:lease:" + std::string(code); }
std::string room_key(std::string_view code) { return "vantu:room:" + std::string(code); }
std::string node_channel(std::string_view id) { return "vantu:node:" + std::string(id); }
std::string held_key(std::string_view id) { return "vantu:held:" + std::string(id); }

int64_t steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::vector<std::string> script(std::string_view body, std::vector<std::string> keys, std::vector<std::string> args) {
    std::vector<std::string> command = {"EVAL", std::string(LUA_NOW) + std::string(body), std::to_string(keys.size())};
    for (std::string& k : keys) command.push_back(std::move(k));
    for (std::string& a : args) command.push_back(std::move(a));
    return command;
}

// The room code of a request body as the store reads it (blanks trimmed, upper case).
std::string code_in(const json& body) {
    const auto it = body.find("code");
    if (it == body.end() || !it->is_string()) return {};
    std::string code(it->get_ref<const std::string&>());
    const size_t first = code.find_first_not_of(" \t\r\n");
    const size_t last = code.find_last_not_of(" \t\r\n");
    code = first == std::string::npos ? std::string() : code.substr(first, last - first + 1);
    for (char& ch : code) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return code;
}

// A forwarded action that may be sent again when its holder does not answer: it changes
// nothing that a second copy would change twice.
bool repeatable(std::string_view action) { return action == "poll"; }

}  // namespace

// A request passed on to another server, waiting for its reply.
struct RoomCluster::Forward {
    std::string code;
    std::string action;
    json body;
    std::string client;
    Done done;
    int attempt = 0;
    int64_t give_up_at = 0;
    int64_t answer_by = 0;
};

RoomCluster::RoomCluster(asio::io_context& io, const RedisUrl& url, RoomStore& rooms, RaceApi& api,
                         EntropySource& secrets, ClusterSettings settings)
    : _io(io),
      _rooms(rooms),
      _api(api),
      _settings(settings),
      _id(secrets.hex(8) + "-" + std::to_string(settings.shard)),
      _channel(node_channel(_id)),
      _command(io, url),
      _listen(io, url),
      _renew_timer(io),
      _scan_timer(io),
      _sweep_timer(io) {
    _rooms.track_changes(true);
    _listen.subscribe(_channel, [this](std::string text) { on_message(text); });
}

RoomCluster::~RoomCluster() {
    _stopping = true;
    _command.stop();
    _listen.stop();
}

void RoomCluster::start() {
    _started_at = steady_ms();
    _command.start();
    _listen.start();
    arm(_renew_timer, RENEW_MS, &RoomCluster::renew);
    arm(_scan_timer, SCAN_MS, &RoomCluster::scan);
    arm(_sweep_timer, SWEEP_MS, &RoomCluster::sweep);
}

void RoomCluster::stop() {
    if (_stopping) return;
    _stopping = true;
    _renew_timer.cancel();
    _scan_timer.cancel();
    _sweep_timer.cancel();
    for (auto& [id, forward] : _forwards) forward->done(unavailable());
    _forwards.clear();
    _listen.stop();
    if (_rooms.size() == 0 || !_command.connected()) return _command.stop();
    // Every room is already stored; ending the heartbeat lets other servers run them on at their
    // next scan instead of after the lease runs out.
    _command.command(script(LUA_RELEASE, {std::string(NODES)}, {_id}), [this](const RedisReply&) { _command.stop(); });
}

void RoomCluster::arm(asio::steady_timer& timer, int64_t ms, void (RoomCluster::*work)()) {
    timer.expires_after(std::chrono::milliseconds(ms));
    timer.async_wait([this, &timer, ms, work](boost::system::error_code ec) {
        if (ec || _stopping) return;
        (this->*work)();
        arm(timer, ms, work);
    });
}

ApiReply RoomCluster::unavailable() const { return {503, error_json(UNAVAILABLE)}; }

bool RoomCluster::leases_sure() const { return steady_ms() < _sure_until || _rooms.size() == 0; }

void RoomCluster::sure_from(int64_t sent_at) { _sure_until = std::max(_sure_until, sent_at + LEASE_MS - SAFETY_MS); }

bool RoomCluster::linked() const { return !_stopping && _command.connected() && _listen.connected(); }

// Just after Redis came back (maybe empty, after a restart), the rooms' holders have not yet
// stored them again: a room not found then is "not available", not "gone".
bool RoomCluster::recently_relinked() const {
    return _ever_unlinked && steady_ms() - _linked_since < LEASE_MS + RENEW_MS;
}

// ---- requests ---------------------------------------------------------------------------------

void RoomCluster::handle(std::string_view action, const json& body, std::string_view client, Done done) {
    if (linked() && _joined_at == 0) {
        // Linked, but the first heartbeat is not in yet: the request waits for it.
        return rejoin([this, action = std::string(action), body, client = std::string(client),
                       done = std::move(done)](bool ok) mutable {
            if (!ok || _joined_at == 0) return done(unavailable());
            handle(action, body, client, std::move(done));
        });
    }
    if (!linked()) {
        // Right after start-up the links to Redis are still being made: a request that comes
        // that early waits for them a moment. Later, an unlinked server answers at once.
        if (_ever_linked || steady_ms() - _started_at > START_WAIT_MS) return done(unavailable());
        auto timer = std::make_shared<asio::steady_timer>(_io, std::chrono::milliseconds(RETRY_MS));
        timer->async_wait([this, timer, action = std::string(action), body, client = std::string(client),
                           done = std::move(done)](boost::system::error_code) mutable {
            if (_stopping) return done(unavailable());
            handle(action, body, client, std::move(done));
        });
        return;
    }
    if (_settings.rate != nullptr && !_settings.rate->allow(client, wall_ms())) {
        return done({429, error_json("Too many requests from your address. Please slow down.")});
    }
    if (action == "create") return create(body, std::string(client), std::move(done));
    if (action == "quick") return quick(body, std::string(client), std::move(done), 0);
    if (action == "join" && _settings.failed_joins != nullptr) return join(body, std::string(client), std::move(done));
    std::string code = code_in(body);
    // A malformed code is refused here, as the store refuses it.
    if (!RoomStore::code_well_formed(code)) return done(run_here(action, body, client));
    route(std::move(code), std::string(action), body, std::string(client), std::move(done), 0,
          steady_ms() + GIVE_UP_MS);
}

ApiReply RoomCluster::run_here(std::string_view action, const json& body, std::string_view client) {
    const int64_t now = wall_ms();
    return _api.room_action(action, body, client, now, now);
}

// Finds the room's holder: this thread (run it here), another server (forward), nobody (take
// it over from its stored state), or no room at all (the store's own refusal).
void RoomCluster::route(std::string code, std::string action, json body, std::string client, Done done, int attempt,
                        int64_t give_up_at) {
    if (_stopping || attempt >= MAX_ATTEMPTS || steady_ms() > give_up_at || !_command.connected()) {
        return done(unavailable());
    }
    if (_rooms.has(code)) return run_and_store(code, action, body, client, std::move(done));
    if (const auto cached = _holders.find(code); cached != _holders.end()) {
        return forward(cached->second, std::move(code), std::move(action), std::move(body), std::move(client),
                       std::move(done), attempt, give_up_at);
    }
    const int64_t sent_at = steady_ms();
    _command.command(
        script(LUA_CLAIM, {lease_key(code), room_key(code), std::string(NODES), held_key(_id)},
               {_id, code, may_take_over() ? "1" : "0"}),
        [this, code, action = std::move(action), body = std::move(body), client = std::move(client),
         done = std::move(done), attempt, give_up_at, sent_at](const RedisReply& reply) mutable {
            if (_stopping) return;
            if (reply.type != RedisReply::Type::array || reply.items.empty()) return done(unavailable());
            const int64_t verdict = reply.items[0].integer;
            if (verdict == 0 && reply.items.size() == 2) {
                const std::string& holder = reply.items[1].text;
                if (holder == _id) return run_and_store(code, action, body, client, std::move(done));
                _holders[code] = holder;
                return forward(holder, code, std::move(action), std::move(body), std::move(client), std::move(done),
                               attempt, give_up_at);
            }
            if (verdict == 2 && reply.items.size() == 2) {
                // The script saw our heartbeat alive, so the lease holds as long as it does.
                sure_from(sent_at);
                adopt_stored(code, reply.items[1].text, true);
                return run_and_store(code, action, body, client, std::move(done));
            }
            if (verdict == 4) {
                return route_later(std::move(code), std::move(action), std::move(body), std::move(client),
                                   std::move(done), attempt, give_up_at);
            }
            if (verdict == 3) {
                // Our heartbeat had run out: start it again, then look again.
                return rejoin([this, code, action = std::move(action), body = std::move(body), client = std::move(client),
                               done = std::move(done), attempt, give_up_at](bool ok) mutable {
                    if (!ok) return done(unavailable());
                    route(std::move(code), std::move(action), std::move(body), std::move(client), std::move(done),
                          attempt + 1, give_up_at);
                });
            }
            if (recently_relinked()) return done(unavailable());
            // No such room anywhere: the store says so in its own words (and counts a wrong join).
            done(run_here(action, body, client));
        });
}

void RoomCluster::route_later(std::string code, std::string action, json body, std::string client, Done done,
                              int attempt, int64_t give_up_at) {
    auto timer = std::make_shared<asio::steady_timer>(_io, std::chrono::milliseconds(RETRY_MS));
    timer->async_wait([this, timer, code = std::move(code), action = std::move(action), body = std::move(body),
                       client = std::move(client), done = std::move(done), attempt,
                       give_up_at](boost::system::error_code) mutable {
        if (_stopping) return done(unavailable());
        route(std::move(code), std::move(action), std::move(body), std::move(client), std::move(done), attempt + 1,
              give_up_at);
    });
}

void RoomCluster::forward(const std::string& holder, std::string code, std::string action, json body,
                          std::string client, Done done, int attempt, int64_t give_up_at) {
    const uint64_t id = ++_next_forward;
    std::string message = request_message(id, action, body, client);
    auto waiting = std::make_unique<Forward>();
    *waiting = {code, std::move(action), std::move(body), std::move(client), std::move(done), attempt, give_up_at,
                steady_ms() + FORWARD_MS};
    _forwards.emplace(id, std::move(waiting));
    _forwarded.fetch_add(1, std::memory_order_relaxed);
    _command.command({"PUBLISH", node_channel(holder), std::move(message)}, [this, id, code](const RedisReply& reply) {
        if (_stopping || (reply.type == RedisReply::Type::integer && reply.integer > 0)) return;
        const auto it = _forwards.find(id);
        if (it == _forwards.end()) return;
        // Nobody listens there: the holder is gone, and its lease will run out soon. The request
        // never reached anyone, so it may go again, whatever it is.
        std::unique_ptr<Forward> f = std::move(it->second);
        _forwards.erase(it);
        _holders.erase(code);
        if (reply.failed()) return f->done(unavailable());
        route_later(std::move(f->code), std::move(f->action), std::move(f->body), std::move(f->client),
                    std::move(f->done), f->attempt, f->give_up_at);
    });
}

// Messages between servers are lines: a kind ("q" for a request, "r" for its reply), then the
// fields below, each on a line of its own, and last the body as it is (JSON, never parsed or
// escaped on the way: a reply is passed on to the player byte for byte).
//   q  id, the asker's channel, action, client address, request body
//   r  id, 1 if the room was here (else 0 and nothing more), HTTP status, reply body
namespace {

std::vector<std::string_view> split_lines(std::string_view text, size_t fields) {
    std::vector<std::string_view> out;
    while (out.size() + 1 < fields) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos) return {};
        out.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    out.push_back(text);
    return out;
}

uint64_t read_u64(std::string_view text) {
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

std::string RoomCluster::request_message(uint64_t id, std::string_view action, const json& body,
                                         std::string_view client) const {
    std::string out = "q\n" + std::to_string(id) + "\n" + _channel + "\n";
    out.append(action).append("\n").append(client).append("\n").append(body.dump());
    return out;
}

void RoomCluster::on_message(const std::string& text) {
    if (_stopping || text.size() < 2) return;
    if (text[0] == 'q') return serve_forwarded(text);
    if (text[0] == 'r') return answer_forwarded(text);
}

// A request another server passed on: run it if the room is here, else say it is not.
void RoomCluster::serve_forwarded(std::string_view text) {
    const std::vector<std::string_view> fields = split_lines(text, 6);
    if (fields.size() != 6) return;
    const uint64_t id = read_u64(fields[1]);
    const std::string from(fields[2]);
    const std::string action(fields[3]);
    const std::string client(fields[4]);
    const json body = json::parse(fields[5], nullptr, false);
    const auto answer = [this, from, id](std::string_view rest) {
        if (_stopping) return;
        std::string out = "r\n" + std::to_string(id) + "\n";
        out.append(rest);
        _command.command({"PUBLISH", from, std::move(out)}, [](const RedisReply&) {});
    };
    if (!from.starts_with("vantu:node:") || !body.is_object()) return;
    const std::string code = code_in(body);
    if (!_rooms.has(code) || !linked()) return answer("0");
    run_and_store(code, action, body, client, [answer](ApiReply reply) {
        answer("1\n" + std::to_string(reply.status) + "\n" + reply.body);
    });
}

void RoomCluster::answer_forwarded(std::string_view text) {
    const std::vector<std::string_view> head = split_lines(text, 3);
    if (head.size() != 3) return;
    const auto it = _forwards.find(read_u64(head[1]));
    if (it == _forwards.end()) return;
    std::unique_ptr<Forward> f = std::move(it->second);
    _forwards.erase(it);
    const std::vector<std::string_view> answer = split_lines(head[2], 3);
    if (answer.size() != 3 || answer[0] != "1") {
        // The room moved (or went, or its holder is not sure of its lease this moment) since we
        // looked: ask again where it is, in a moment.
        _holders.erase(f->code);
        return route_later(std::move(f->code), std::move(f->action), std::move(f->body), std::move(f->client),
                           std::move(f->done), f->attempt, f->give_up_at);
    }
    const int status = static_cast<int>(read_u64(answer[1]));
    f->done({status == 0 ? 500 : status, std::string(answer[2])});
}

// ---- entering a room --------------------------------------------------------------------------

void RoomCluster::create(const json& body, std::string client, Done done) {
    if (auto bad = RaceApi::refuse_bad_entry("create", body)) return done(std::move(*bad));
    open_own("create", body, std::move(client), std::move(done));
}

// Codes are only six hex digits: an address that tried too many wrong or taken ones this minute,
// on any server, is refused joins for the rest of the minute (each holder also counts the joins
// that reach it, as a lone server does).
void RoomCluster::join(const json& body, std::string client, Done done) {
    SharedRate& failures = *_settings.failed_joins;
    if (!failures.below(client, wall_ms())) {
        return done({429, error_json("Too many wrong room codes. Please wait a minute and try again.")});
    }
    std::string code = code_in(body);
    if (!RoomStore::code_well_formed(code)) return done(run_here("join", body, client));
    route(std::move(code), "join", body, client,
          [&failures, client, done = std::move(done)](ApiReply reply) {
              if (reply.status == 404 || reply.status == 409) failures.count(client, wall_ms());
              done(std::move(reply));
          },
          0, steady_ms() + GIVE_UP_MS);
}

// A new room on this thread: a code no server uses is reserved (its lease taken) first, then the
// room is made with it and stored before the reply.
void RoomCluster::open_own(std::string action, json body, std::string client, Done done, int tries) {
    if (tries >= CODE_TRIES) return done(unavailable());
    const std::string code = _rooms.draw_code();
    const int64_t sent_at = steady_ms();
    _command.command(
        script(LUA_RESERVE, {lease_key(code), room_key(code), std::string(NODES), held_key(_id)}, {_id, code}),
        [this, code, action = std::move(action), body = std::move(body), client = std::move(client),
         done = std::move(done), tries, sent_at](const RedisReply& reply) mutable {
            if (_stopping) return;
            if (reply.type != RedisReply::Type::integer) return done(unavailable());
            if (reply.integer == 3) {
                return rejoin([this, action = std::move(action), body = std::move(body), client = std::move(client),
                               done = std::move(done), tries](bool ok) mutable {
                    if (!ok) return done(unavailable());
                    open_own(std::move(action), std::move(body), std::move(client), std::move(done), tries + 1);
                });
            }
            if (reply.integer != 1 || _rooms.has(code)) {
                return open_own(std::move(action), std::move(body), std::move(client), std::move(done), tries + 1);
            }
            sure_from(sent_at);
            _rooms.use_code_next(code);
            ApiReply reply_now = run_here(action, body, client);
            _rooms.use_code_next({});
            if (!_rooms.has(code)) {
                release_code(code);
                return done(std::move(reply_now));
            }
            const bool queue = action == RaceApi::QUICK_ALONE;
            store_then([this, code, queue, reply_now = std::move(reply_now), done = std::move(done)](bool ok) mutable {
                if (!ok) return done(unavailable());
                if (queue) _command.command({"RPUSH", std::string(QUICK_QUEUE), code}, [](const RedisReply&) {});
                done(std::move(reply_now));
            });
        });
}

void RoomCluster::release_code(const std::string& code) {
    _command.command(script(LUA_UNRESERVE, {lease_key(code), held_key(_id)}, {_id, code}),
                     [](const RedisReply&) {});
}

// The oldest queued quick room whose player is still there gets the newcomer; rooms that no
// longer wait are skipped. With none, the newcomer waits in a room of their own.
void RoomCluster::quick(json body, std::string client, Done done, int tries) {
    if (tries == 0) {
        if (auto bad = RaceApi::refuse_bad_entry("quick", body)) return done(std::move(*bad));
    }
    const std::string alone(RaceApi::QUICK_ALONE);
    if (tries >= QUICK_TRIES) return open_own(alone, std::move(body), std::move(client), std::move(done));
    auto next = [this, alone, body = std::move(body), client = std::move(client), done = std::move(done),
                 tries](const RedisReply& reply) mutable {
        if (_stopping) return;
        if (reply.failed()) return done(unavailable());
        if (reply.type != RedisReply::Type::text || !RoomStore::code_well_formed(reply.text)) {
            return open_own(alone, std::move(body), std::move(client), std::move(done));
        }
        json pair = body;
        pair["code"] = reply.text;
        route(reply.text, std::string(RaceApi::QUICK_PAIR), std::move(pair), client,
              [this, body = std::move(body), client, done = std::move(done), tries](ApiReply answer) mutable {
                  if (answer.status == 200 || answer.status == 503) return done(std::move(answer));
                  quick(std::move(body), std::move(client), std::move(done), tries + 1);
              },
              0, steady_ms() + GIVE_UP_MS);
    };
    _command.command({"LPOP", std::string(QUICK_QUEUE)}, std::move(next));
}

// A quick room passed over because its player had gone quiet for a moment goes back in the
// queue while it still waits, so the next newcomer may find it.
void RoomCluster::relist_if_waiting(const std::string& code) {
    const Room* room = _rooms.peek(code);
    if (room == nullptr || room->kind != RoomKind::quick || room->status != RoomStatus::waiting ||
        room->seats[1].taken) {
        return;
    }
    _command.command({"RPUSH", std::string(QUICK_QUEUE), code}, [](const RedisReply&) {});
}

// ---- running and storing ----------------------------------------------------------------------

void RoomCluster::run_and_store(const std::string& code, const std::string& action, const json& body,
                                const std::string& client, Done done, bool confirmed) {
    if (!confirmed && !leases_sure()) return confirm_then(code, action, body, client, std::move(done));
    ApiReply reply = run_here(action, body, client);
    if (action == RaceApi::QUICK_PAIR && reply.status != 200) relist_if_waiting(code);
    store_then([this, reply = std::move(reply), done = std::move(done)](bool ok) mutable {
        done(ok ? std::move(reply) : unavailable());
    });
}

void RoomCluster::store_changes() {
    store_then([](bool) {});
}

// Writes every room changed since the last call; `then` learns whether all writes went in.
void RoomCluster::store_then(Stored then) {
    std::vector<std::string> changed = _rooms.take_changed();
    if (changed.empty()) return then(true);
    struct Group {
        size_t left;
        bool ok = true;
        Stored then;
    };
    auto group = std::make_shared<Group>(Group{changed.size(), true, std::move(then)});
    for (const std::string& code : changed) {
        write_room(code, [group](bool ok) {
            group->ok = group->ok && ok;
            if (--group->left == 0) group->then(group->ok);
        });
    }
}

void RoomCluster::write_room(const std::string& code, Stored then) {
    const Room* room = _rooms.peek(code);
    std::string state = room != nullptr ? encode_room(*room) : std::string();
    std::optional<Win> win;
    if (const auto it = _wins.find(code); it != _wins.end()) {
        win = std::move(it->second);
        _wins.erase(it);
    }
    std::vector<std::string> keys = redis_board::race_board_keys();
    keys.insert(keys.end(), {lease_key(code), room_key(code), win ? win->result_key : "vantu:result:none",
                             std::string(NODES), held_key(_id)});
    std::vector<std::string> args = {win ? redis_board::race_win_args_key(win->name) : "", win ? win->name : "",
                                     win ? std::to_string(win->when_ms) : "", _id, state, code};
    std::string lua = std::string(LUA_NOW) + redis_board::race_win_lua() + std::string(LUA_WRITE);
    std::vector<std::string> command = {"EVAL", std::move(lua),
                                        std::to_string(keys.size())};
    command.insert(command.end(), keys.begin(), keys.end());
    command.insert(command.end(), args.begin(), args.end());
    _command.command(std::move(command), [this, code, state = std::move(state), then = std::move(then),
                                          win = std::move(win)](const RedisReply& reply) mutable {
        if (_stopping) return then(false);
        if (reply.type == RedisReply::Type::integer && reply.integer == 3) {
            // Nothing written: Redis had lost the room (it restarted empty) and our heartbeat
            // with it. The heartbeat starts again (every room held is written again then), and
            // this room is written once more as it is now; the request's answer waits for that.
            if (win) _wins[code] = std::move(*win);
            return rejoin([this, code, then = std::move(then)](bool ok) mutable {
                if (!ok || _stopping) {
                    restore(code);
                    return then(false);
                }
                write_room(code, std::move(then));
            });
        }
        if (reply.type != RedisReply::Type::integer) {
            // Lost with the link (or refused): back to what Redis last had, and write it all again
            // when the link is back. The reply says the change did not happen.
            if (reply.failed()) log_line("room " + code + ": could not store a change (" + reply.text + ")");
            restore(code);
            _rewrite_all = true;
            return then(false);
        }
        if (reply.integer == 0) {
            log_line("room " + code + ": lease lost to another server, letting it go");
            _rooms.drop(code);
            _stored.erase(code);
            return then(false);
        }
        if (reply.integer == 2) _rewrite_all = true;  // Redis came back empty: it gets every room again
        if (state.empty()) {
            _stored.erase(code);
        } else {
            _stored[code] = std::move(state);
        }
        then(true);
    });
}

void RoomCluster::restore(const std::string& code) {
    const auto it = _stored.find(code);
    if (it == _stored.end()) {
        _rooms.drop(code);
        return;
    }
    std::optional<Room> room = decode_room(it->second);
    if (!room) {
        _rooms.drop(code);
        return;
    }
    _rooms.adopt(std::move(*room), wall_ms());
}

void RoomCluster::adopt_stored(const std::string& code, const std::string& state, bool taken_over) {
    std::optional<Room> room = decode_room(state);
    if (!room || room->code != code) {
        log_line("room " + code + ": its stored state cannot be read; leaving it");
        return;
    }
    _rooms.adopt(std::move(*room), wall_ms());
    _stored[code] = state;
    if (taken_over) {
        _taken_over.fetch_add(1, std::memory_order_relaxed);
        log_line("room " + code + " taken over from a server that stopped renewing its lease");
    }
}

void RoomCluster::note_win(const RoomEvent& event, int64_t wall_ms) {
    _wins[event.code] = Win{event.winner_name, wall_ms,
                            "vantu:result:" + event.code + ":" + std::to_string(event.opened_at) + ":" +
                                std::to_string(event.round)};
}

// ---- leases -----------------------------------------------------------------------------------

// One script a period, whatever the number of rooms: the rooms' leases name this thread, and
// hold while its heartbeat does.
void RoomCluster::renew() {
    if (!_command.connected() || _joining) return;
    const int64_t sent_at = steady_ms();
    _command.command(script(LUA_BEAT, {std::string(NODES)}, {_id, std::to_string(LEASE_MS)}),
                     [this, sent_at](const RedisReply& reply) {
                         if (_stopping || reply.type != RedisReply::Type::integer) return;
                         if (reply.integer == 0) return rejoin();
                         sure_from(sent_at);
                         if (_rewrite_all) {
                             _rewrite_all = false;
                             _rooms.mark_all_changed();
                         }
                         store_changes();
                     });
}

// The heartbeat had run out (first start, a stall on either side, Redis restarted empty): it
// starts again, and every room held is written again, which finds out the ones other servers
// took meanwhile (they are let go). Until that is done, this thread is not sure of its leases.
// `then` (when given) learns whether that went well, and may go on with a request.
void RoomCluster::rejoin(Joined then) {
    if (then) _after_join.push_back(std::move(then));
    if (_joining || _stopping) return;
    if (!_command.connected()) return joined(false);
    _joining = true;
    const int64_t sent_at = steady_ms();
    _command.command(script(LUA_JOIN, {std::string(NODES)}, {_id, std::to_string(LEASE_MS)}),
                     [this, sent_at](const RedisReply& reply) {
                         if (_stopping) return;
                         if (reply.type != RedisReply::Type::integer) return joined(false);
                         _joined_at = steady_ms();
                         _rewrite_all = false;
                         _rooms.mark_all_changed();
                         // A room found taken meanwhile is let go by its write; the requests
                         // waiting for the heartbeat look for their rooms afresh.
                         store_then([this, sent_at](bool) {
                             sure_from(sent_at);
                             joined(true);
                         });
                     });
}

void RoomCluster::joined(bool ok) {
    _joining = false;
    std::vector<Joined> waiting = std::move(_after_join);
    _after_join.clear();
    for (Joined& then : waiting) then(ok);
}

// A request for a room held here while the leases are not known to hold (the heartbeat's
// renewal is late): Redis is asked, and the request runs at once if the room is still ours.
void RoomCluster::confirm_then(const std::string& code, const std::string& action, const json& body,
                               const std::string& client, Done done) {
    const int64_t sent_at = steady_ms();
    _command.command(
        script(LUA_CONFIRM, {lease_key(code), std::string(NODES)}, {_id, std::to_string(LEASE_MS)}),
        [this, code, action, body, client, done = std::move(done), sent_at](const RedisReply& reply) mutable {
            if (_stopping) return done(unavailable());
            if (reply.type != RedisReply::Type::integer || reply.integer == 3) return done(unavailable());
            if (reply.integer == 0) {
                return rejoin([this, code, action, body, client, done = std::move(done)](bool ok) mutable {
                    if (!ok) return done(unavailable());
                    route(code, action, body, client, std::move(done), 1, steady_ms() + GIVE_UP_MS);
                });
            }
            if (reply.integer == 2) {
                log_line("room " + code + ": lease lost to another server, letting it go");
                _rooms.drop(code);
                _stored.erase(code);
                return route(code, action, body, client, std::move(done), 0, steady_ms() + GIVE_UP_MS);
            }
            sure_from(sent_at);
            if (!_rooms.has(code)) return route(code, action, body, client, std::move(done), 0, steady_ms() + GIVE_UP_MS);
            run_and_store(code, action, body, client, std::move(done), true);
        });
}

// Just after (re)joining, the others' heartbeats may be about to start again too (Redis itself
// stalled, and every heartbeat ran out at once): their rooms are left to them for one lease,
// rather than all moving to whichever server came back first.
bool RoomCluster::may_take_over() const { return !_joining && steady_ms() - _joined_at >= LEASE_MS; }

void RoomCluster::scan() {
    if (!_command.connected() || !may_take_over()) return;
    _command.command(script(LUA_SCAN, {std::string(NODES)},
                            {_id, std::to_string(SCAN_LIMIT), std::to_string(_settings.shard),
                             std::to_string(_settings.shards)}),
                     [this](const RedisReply& reply) {
                         if (_stopping || reply.type != RedisReply::Type::array) return;
                         for (size_t i = 0; i + 1 < reply.items.size(); i += 2) {
                             adopt_stored(reply.items[i].text, reply.items[i + 1].text, true);
                         }
                     });
}

// Forwards whose holder never answered, the shared rate counts, the link's ups and downs.
void RoomCluster::sweep() {
    const int64_t now = steady_ms();
    const bool linked = _command.connected();
    if (linked && _listen.connected() && _joined_at != 0) _ever_linked = true;
    // The first heartbeat as soon as Redis answers, and again at once whenever the link comes
    // back (to find out whether the heartbeat ran out meanwhile, or Redis restarted empty).
    if (linked && _joined_at == 0) {
        rejoin();
    } else if (linked && !_was_linked) {
        renew();
    }
    if (linked && !_was_linked) _linked_since = now;
    if (!linked && _was_linked) _ever_unlinked = true;
    _was_linked = linked;
    std::vector<uint64_t> late;
    bool waiting_long = false;
    for (const auto& [id, f] : _forwards) {
        // Without a link the answer cannot come (it comes through Redis): give up at once.
        if (now > f->answer_by || !linked) late.push_back(id);
        waiting_long = waiting_long || now - (f->answer_by - FORWARD_MS) > PROBE_MS;
    }
    // A forward waiting that long while nothing else is on its way to Redis: a ping finds out
    // whether Redis still answers (within the client's deadline), so a stalled Redis fails the
    // forward quickly instead of after FORWARD_MS.
    if (waiting_long && linked && _command.in_flight() == 0) _command.command({"PING"}, [](const RedisReply&) {});
    for (uint64_t id : late) {
        std::unique_ptr<Forward> f = std::move(_forwards[id]);
        _forwards.erase(id);
        _holders.erase(f->code);
        if (!repeatable(f->action) || !linked) {
            f->done(unavailable());
            continue;
        }
        route(std::move(f->code), std::move(f->action), std::move(f->body), std::move(f->client), std::move(f->done),
              f->attempt + 1, f->give_up_at);
    }
    if (_holders.size() > 100000) _holders.clear();
    if (linked && _settings.shard == 0 && now - _last_flush >= SharedRate::FLUSH_MS) {
        _last_flush = now;
        for (SharedRate* count : {_settings.rate, _settings.failed_joins}) {
            if (count != nullptr) count->flush(_command, wall_ms());
        }
    }
    publish_counts();
}

void RoomCluster::publish_counts() {
    _published_leases.store(_rooms.size(), std::memory_order_relaxed);
}

void RoomCluster::add_counts(ServerCounts& counts) const {
    counts.shared_rooms = true;
    counts.rooms_linked = counts.rooms_linked && _command.connected() && _listen.connected();
    counts.leases += _published_leases.load(std::memory_order_relaxed);
    counts.taken_over += _taken_over.load(std::memory_order_relaxed);
    counts.forwarded += _forwarded.load(std::memory_order_relaxed);
}
