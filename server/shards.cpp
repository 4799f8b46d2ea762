#include "server/shards.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <nlohmann/json.hpp>

#include "server/address_book.h"
#include "server/api.h"
#include "server/entropy.h"
#include "server/http_server.h"
#include "server/options.h"
#include "server/player_names.h"
#include "server/redis_client.h"
#include "server/room_cluster.h"
#include "server/shared_rate.h"
#include "server/rooms.h"

namespace asio = boost::asio;
using nlohmann::json;

namespace {

constexpr std::chrono::milliseconds TICK{20};  // fine enough for a bot's aim to move smoothly
constexpr int TICKS_PER_SWEEP = 50;            // idle address entries are dropped every second

// Runs a shard's clock: a steady timer that re-arms itself from its own deadline, so ticks do
// not drift under load.
class Ticker {
public:
    Ticker(asio::io_context& io, std::function<void()> work) : _timer(io), _work(std::move(work)) {}
    void start() {
        _timer.expires_after(TICK);
        arm();
    }
    void stop() {
        _stopped = true;
        _timer.cancel();
    }

private:
    void arm() {
        _timer.async_wait([this](boost::system::error_code ec) {
            if (ec || _stopped) return;
            _work();
            _timer.expires_at(_timer.expiry() + TICK);
            arm();
        });
    }

    asio::steady_timer _timer;
    std::function<void()> _work;
    bool _stopped = false;
};

// The code of a request body as the room store will read it (blanks trimmed, upper case), or
// empty when there is none.
std::string code_in(const json& body) {
    const auto it = body.find("code");
    if (it == body.end() || !it->is_string()) return {};
    return RoomStore::typed_code(it->get_ref<const std::string&>());
}

AddressLimits address_limits(const ServerOptions& options, int connection_cap) {
    AddressLimits limits;
    limits.connections_total = std::max(connection_cap, 1);
    limits.connections_per_address = options.connections_per_address;
    limits.waiting_per_address = options.limits.waiting_per_address;
    limits.bot_rooms_per_address = options.limits.bot_rooms_per_address;
    limits.bot_rooms_total = options.limits.bot_rooms_total;
    limits.rooms_total = options.limits.rooms_total;
    limits.failed_joins_per_minute = options.limits.failed_joins_per_minute;
    limits.counted_wins_per_pair_per_hour = options.limits.counted_wins_per_pair_per_hour;
    limits.rate_per_second = options.rate_per_second;
    limits.rate_burst = options.rate_burst;
    return limits;
}

bool names_a_room(std::string_view action) {
    return action == "join" || action == "poll" || action == "shot" || action == "swap" || action == "rematch" ||
           action == "leave";
}

}  // namespace

// One thread's worth of server. Members are touched only on this shard's thread (the health
// pages read the whole process's counts from the address book and the clusters' atomics).
struct ServerShards::Shard {
    class Front;

    int index = 0;
    asio::io_context io{1};
    std::unique_ptr<SystemEntropy> entropy;
    std::unique_ptr<RoomStore> rooms;
    std::unique_ptr<RaceApi> api;
    std::unique_ptr<RoomCluster> cluster;  // with --redis: the rooms shared with other servers
    std::unique_ptr<Front> front;
    std::unique_ptr<HttpServer> http;
    std::unique_ptr<Ticker> ticker;
    int ticks = 0;
};

// The API as one shard's connections see it: requests for rooms of other shards are passed on.
class ServerShards::Shard::Front final : public ApiFront {
public:
    Front(ServerShards& all, Shard& home) : _all(all), _home(home) {}

    void handle(std::string_view action, std::string_view body, std::string_view client, int64_t now,
                int64_t wall_ms, ReplyDone done) override {
        // The common poll is read without a JSON tree; its owner is known from its code. (Rooms
        // shared through Redis take every action the same way: the cluster forwards JSON.)
        if (action == "poll" && !_home.cluster) {
            if (const std::optional<PollBody> poll = read_poll_body(body)) {
                const std::string code = RoomStore::typed_code(poll->code);
                const int owner = RoomStore::code_well_formed(code) ? RoomStore::shard_of(code, _all.count())
                                                                    : _home.index;
                if (owner == _home.index) return _home.api->handle_poll(*poll, now, wall_ms, std::move(done));
                // The body is read again on the owner's thread, from a copy that lives there.
                return pass_on(owner, std::move(done), [body = std::string(body)](RaceApi& api, ReplyDone back) {
                    api.handle_poll(*read_poll_body(body), monotonic_ms(), ::wall_ms(), std::move(back));
                });
            }
        }
        json parsed = RaceApi::parse_body(body);
        const int owner = owner_of(action, parsed);
        if (owner == _home.index) return _home.api->handle_json(action, parsed, client, now, wall_ms, std::move(done));
        pass_on(owner, std::move(done), [action = std::string(action), parsed = std::move(parsed),
                                         client = std::string(client)](RaceApi& api, ReplyDone back) {
            // The owner's own clock reading: the request reaches the room when it gets there.
            api.handle_json(action, parsed, client, monotonic_ms(), ::wall_ms(), std::move(back));
        });
    }

    ApiReply health(int64_t uptime_ms, size_t) const override { return _home.api->health(uptime_ms, counts()); }

    // Each thread counts its own rooms on its own loop; the last one to finish renders the
    // page, and the reply goes out on this thread.
    void metrics(int64_t uptime_ms, size_t, ReplyDone done) override {
        struct Gathering {
            RoomCensus rooms;
            size_t waiting_for = 0;
        };
        auto gathering = std::make_shared<Gathering>();
        gathering->waiting_for = _all._shards.size();
        for (const auto& owned : _all._shards) {
            Shard& shard = *owned;
            asio::post(shard.io, [this, &shard, gathering, uptime_ms, done]() mutable {
                const RoomCensus census = shard.api->census();
                asio::post(_home.io, [this, census, gathering, uptime_ms, done = std::move(done)] {
                    gathering->rooms += census;
                    if (--gathering->waiting_for > 0) return;
                    done(_home.api->metrics_page(uptime_ms, counts(), gathering->rooms));
                });
            });
        }
    }

    ApiReply readiness() const override { return _home.api->readiness(counts()); }

private:
    // Runs `work` on the owner's thread; its reply goes out on this shard's thread.
    template <class Work>
    void pass_on(int owner, ReplyDone done, Work work) {
        ReplyDone back = [&home = _home, owner, done = std::move(done)](ApiReply reply) mutable {
            // A refusal (no such room, a stranger's token) gives no reason to move.
            if (reply.status == 200) reply.owner = owner;
            asio::dispatch(home.io, [done = std::move(done), reply = std::move(reply)]() mutable {
                done(std::move(reply));
            });
        };
        Shard& target = *_all._shards[static_cast<size_t>(owner)];
        asio::post(target.io, [&target, work = std::move(work), back = std::move(back)]() mutable {
            work(*target.api, std::move(back));
        });
    }

    // The whole process's rooms and connections, exact at this moment (the address book counts
    // both as they come and go), and the shared rooms' leases of every thread.
    ServerCounts counts() const {
        ServerCounts counts;
        counts.threads = _all.count();
        counts.rooms = static_cast<size_t>(_all._book->total(AddressBook::Kind::room));
        counts.connections = static_cast<size_t>(_all._book->total(AddressBook::Kind::connection));
        for (const auto& shard : _all._shards) {
            if (shard->cluster) shard->cluster->add_counts(counts);
        }
        return counts;
    }

    int owner_of(std::string_view action, const json& body) const {
        if (!body.is_object()) return _home.index;  // refused where it arrived
        if (action == "quick") return 0;
        if (!names_a_room(action)) return _home.index;
        const std::string code = code_in(body);
        // A malformed code is refused by whoever gets it.
        if (!RoomStore::code_well_formed(code)) return _home.index;
        return RoomStore::shard_of(code, _all.count());
    }

    ServerShards& _all;
    Shard& _home;
};

ServerShards::ServerShards(int threads) {
    for (int i = 0; i < std::max(threads, 1); ++i) {
        _shards.push_back(std::make_unique<Shard>());
        _shards.back()->index = i;
    }
}

ServerShards::~ServerShards() = default;

asio::io_context& ServerShards::io(int shard) { return _shards.at(static_cast<size_t>(shard))->io; }

bool ServerShards::build(const ServerOptions& options, int connection_cap, BoardStore& board,
                         const StaticFiles& files, std::string& error) {
    // One book of addresses for every thread: the connection cap, an address's connections,
    // its request rate and its shares of rooms hold for the whole process, whichever threads
    // its connections reach.
    _book = std::make_unique<AddressBook>(address_limits(options, connection_cap));
    const HttpLimits limits{options.request_timeout_ms, options.header_timeout_ms, options.addresses};
    for (auto& owned : _shards) {
        Shard& shard = *owned;
        shard.entropy = SystemEntropy::open(error);
        if (!shard.entropy) return false;
        shard.rooms = std::make_unique<RoomStore>(options.timings, options.bot_strength, *shard.entropy,
                                                  options.limits, _book.get());
        shard.rooms->own_shard(shard.index, count());
        shard.api = std::make_unique<RaceApi>(*shard.rooms, board);
        if (!options.redis_url.empty()) {
            const std::optional<RedisUrl> url = RedisUrl::parse(options.redis_url, error);
            if (!url) return false;
            if (!_shared_rate) {
                _shared_rate = std::make_unique<SharedRate>(
                    "rate", 1000, SharedRate::per_second_limit(options.rate_per_second, options.rate_burst));
                _shared_failed_joins =
                    std::make_unique<SharedRate>("joins", 60000, options.limits.failed_joins_per_minute);
            }
            const ClusterSettings settings{shard.index, count(), _shared_rate.get(), _shared_failed_joins.get()};
            shard.cluster = std::make_unique<RoomCluster>(shard.io, *url, *shard.rooms, *shard.api, *shard.entropy,
                                                          settings);
            shard.api->share_rooms(shard.cluster.get());
        }
        ApiFront* front = shard.api.get();
        if (count() > 1) {
            shard.front = std::make_unique<Shard::Front>(*this, shard);
            front = shard.front.get();
        }
        shard.http = std::make_unique<HttpServer>(shard.io, *front, files, *_book, limits);
        if (count() > 1) {
            // A connection that asked another thread's room moves there (see HttpServer).
            shard.http->hand_over_with([this](int thread, HttpArrival arrival) {
                _shards[static_cast<size_t>(thread)]->http->adopt(std::move(arrival));
            });
        }
        shard.ticker = std::make_unique<Ticker>(shard.io, [&shard, &book = *_book] {
            const int64_t now = monotonic_ms();
            shard.api->tick(now, wall_ms());
            if (shard.index == 0 && ++shard.ticks % TICKS_PER_SWEEP == 0) book.forget_idle(now);
        });
    }
    return true;
}

bool ServerShards::listen(const std::string& host, uint16_t port, std::string& error) {
    const bool share = count() > 1;
    // The first shard picks the port when asked for 0; the others join it there.
    if (!_shards[0]->http->listen(host, port, error, share)) return false;
    for (size_t i = 1; i < _shards.size(); ++i) {
        if (!_shards[i]->http->listen(host, this->port(), error, share)) return false;
    }
    return true;
}

uint16_t ServerShards::port() const { return _shards[0]->http->port(); }

void ServerShards::start() {
    for (auto& shard : _shards) {
        shard->http->start();
        shard->ticker->start();
        if (shard->cluster) shard->cluster->start();
    }
}

void ServerShards::stop() {
    for (auto& owned : _shards) {
        Shard& shard = *owned;
        asio::dispatch(shard.io, [&shard] {
            shard.ticker->stop();
            shard.http->stop();
            if (shard.cluster) shard.cluster->stop();
        });
    }
}

void ServerShards::run() {
    std::vector<std::thread> threads;
    for (size_t i = 1; i < _shards.size(); ++i) threads.emplace_back([&io = _shards[i]->io] { io.run(); });
    _shards[0]->io.run();
    for (std::thread& t : threads) t.join();
}
