#pragma once
// server/room_cluster: race rooms shared by several server processes through one Redis.
//
// With --redis, any request may reach any server (a plain round-robin balancer in front), and
// one room must still play exactly as on one server. The design:
//
// - One runner per room. Each room is stored in Redis as one value (vantu:room:CODE, written by
//   server/room_codec) and run by one server thread at a time: the holder of its lease,
//   vantu:lease:CODE, a key holding the holder's id. The holder keeps the room in its own
//   RoomStore, serves every request for it and does all its timed work from its tick
//   (countdown, garbage, time-up, the bot, reclaiming), exactly as a lone server does.
// - Heartbeats. A lease holds while its holder's heartbeat does: each thread's is its score in
//   the sorted set vantu:nodes (an expiry LEASE_MS ahead on Redis's clock), renewed by one small
//   script every RENEW_MS, so keeping leases costs the same for any number of rooms. A thread's
//   rooms are listed in vantu:held:ID for whoever takes them over. A heartbeat that ran out (this
//   thread or Redis stalled, Redis restarted) is not renewed but started again (rejoin), and
//   every room held is then written again, which lets go of the ones others took meanwhile.
//   While the renewal is late, a request for a room held here asks Redis first (confirm_then)
//   rather than being refused: a room taken over is served at once.
// - Written before answered. Whatever a request changed is written back before the reply goes
//   out, by a script that writes only while the lease is still the writer's: a server that
//   stalled past its lease can never overwrite the room's new holder. A write that fails (Redis
//   went away mid-request) puts the room back as it was last stored and answers 503, so no
//   reply ever tells of a change Redis does not have. Changes made by the tick are written at
//   the end of the tick.
// - Forwarding. A request that reaches a server not holding its room is passed to the holder
//   over Redis pub/sub: every server thread listens on vantu:node:ID, the holder answers on the
//   asker's channel, and the asker sends the reply on unchanged. The asker keeps no room state.
//   A poll whose forward goes unanswered is sent again; a shot or any other change is not (it
//   may have happened), and gets the unavailable reply instead.
// - Takeover. A room whose holder died (SIGKILL) keeps its stored state, and its holder's
//   heartbeat runs out within LEASE_MS. The next request for it, or at the latest the scan every
//   SCAN_MS of the threads whose heartbeat ran out, lets another server take the lease and run
//   the room on from the stored state: its countdown, garbage and time-up happen within
//   LEASE_MS + SCAN_MS of when they were due. Players keep their tokens; their silence is
//   counted afresh from the takeover. A thread that has just (re)joined takes nobody's rooms
//   for one lease: after Redis itself stalled, every heartbeat ran out at once.
// - Results once. A counted win goes into the same script as the finished room's write, and
//   only if vantu:result:CODE:OPENED:ROUND was not set yet: a race finished again by a new
//   holder (the old one died after finishing but before its write) is counted once.
// - Quick match. Waiting quick rooms' codes are queued in the list vantu:quick. A newcomer pops
//   the oldest and asks its holder to seat them (QUICK_PAIR); a room that no longer waits is
//   skipped; with none left the newcomer opens a quick room of their own and queues its code.
// - Clocks. Rooms shared this way run on the wall clock (Unix ms), the one clock all servers
//   read alike; keep the servers' clocks in step (NTP). Lease expiries are Redis's own.
// - Redis down or stalled. Every Redis command has a deadline (RedisClient): a link whose
//   command went unanswered is dropped, and every room request gets 503 {"error": UNAVAILABLE}
//   at once (never a hang; a forward left waiting makes this thread ping Redis, so it fails as
//   quickly). A holder that cannot renew stops its rooms' timed work once its heartbeat may have
//   run out; when Redis is back it starts the heartbeat again, takes its rooms again if Redis
//   came back empty (restarted), and writes every room it holds again, so the races go on by
//   themselves.
// - Per-address shares. Request rates are counted across servers (server/shared_rate). The
//   room shares of RoomLimits (waiting rooms, bot rooms, join guesses, counted wins per pair)
//   are counted by each room's holder over the rooms it holds.
//
// One RoomCluster per server thread, on that thread's io_context, with two Redis links (one for
// commands, one subscribed to its channel). It uses the thread's RoomStore and RaceApi, which
// must outlive it. The counts for the health page are atomics, readable from any thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <nlohmann/json_fwd.hpp>

#include "server/api.h"
#include "server/redis_client.h"
#include "server/shared_rate.h"

class EntropySource;
class RoomStore;

struct ClusterSettings {
    int shard = 0;   // this thread's index among the process's threads, and their count:
    int shards = 1;  // it holds only the rooms whose codes RoomStore::shard_of gives it
    // The process's shared counts (none: no limit); thread 0 sends them to Redis.
    SharedRate* rate = nullptr;          // every API request of an address
    SharedRate* failed_joins = nullptr;  // its wrong or taken room codes
};

class RoomCluster {
public:
    static constexpr int64_t LEASE_MS = 1500;
    static constexpr int64_t RENEW_MS = 500;
    static constexpr int64_t SCAN_MS = 250;
    static constexpr int64_t FORWARD_MS = 2000;   // a holder that has not answered by then is gone
    static constexpr int64_t GIVE_UP_MS = 4000;   // a request still unplaced after this gets 503
    static constexpr std::string_view UNAVAILABLE = "The race rooms are not available right now.";

    RoomCluster(boost::asio::io_context& io, const RedisUrl& url, RoomStore& rooms, RaceApi& api,
                EntropySource& secrets, ClusterSettings settings);
    ~RoomCluster();
    RoomCluster(const RoomCluster&) = delete;
    RoomCluster& operator=(const RoomCluster&) = delete;

    void start();
    // Hands the leases back (so others take the rooms at once) and closes the links.
    void stop();

    // A room action from this thread's HTTP front; `done` is called exactly once, later.
    void handle(std::string_view action, const nlohmann::json& body, std::string_view client,
                ApiFront::ReplyDone done);

    // Whether this server may still run its rooms: its leases were renewed recently enough.
    bool leases_sure() const;
    // Writes what the rooms' tick changed.
    void store_changes();
    // A counted win of a race that just finished, to be stored with the finished room.
    void note_win(const RoomEvent& event, int64_t wall_ms);

    // Adds this thread's lease counts to the health page's; safe from any thread.
    void add_counts(ServerCounts& counts) const;

    struct Forward;

private:
    using Done = ApiFront::ReplyDone;
    using Stored = std::function<void(bool ok)>;
    struct Win {
        std::string name;
        int64_t when_ms = 0;
        std::string result_key;
    };

    void route(std::string code, std::string action, nlohmann::json body, std::string client, Done done, int attempt,
               int64_t give_up_at);
    void route_later(std::string code, std::string action, nlohmann::json body, std::string client, Done done,
                     int attempt, int64_t give_up_at);
    void forward(const std::string& holder, std::string code, std::string action, nlohmann::json body,
                 std::string client, Done done, int attempt, int64_t give_up_at);
    std::string request_message(uint64_t id, std::string_view action, const nlohmann::json& body,
                                std::string_view client) const;
    void serve_forwarded(std::string_view text);
    void answer_forwarded(std::string_view text);
    void on_message(const std::string& text);

    void create(const nlohmann::json& body, std::string client, Done done);
    void join(const nlohmann::json& body, std::string client, Done done);
    void quick(nlohmann::json body, std::string client, Done done, int tries);
    void open_own(std::string action, nlohmann::json body, std::string client, Done done, int tries = 0);
    void relist_if_waiting(const std::string& code);

    ApiReply run_here(std::string_view action, const nlohmann::json& body, std::string_view client);
    void run_and_store(const std::string& code, const std::string& action, const nlohmann::json& body,
                       const std::string& client, Done done, bool confirmed = false);
    void confirm_then(const std::string& code, const std::string& action, const nlohmann::json& body,
                      const std::string& client, Done done);
    void store_then(Stored then);
    void write_room(const std::string& code, Stored then);
    void restore(const std::string& code);
    void adopt_stored(const std::string& code, const std::string& state, bool taken_over);
    void release_code(const std::string& code);

    using Joined = std::function<void(bool ok)>;
    void renew();
    bool may_take_over() const;
    void rejoin(Joined then = {});
    void joined(bool ok);
    void scan();
    void sweep();
    void arm(boost::asio::steady_timer& timer, int64_t ms, void (RoomCluster::*work)());

    ApiReply unavailable() const;
    bool linked() const;
    void sure_from(int64_t sent_at);
    bool recently_relinked() const;
    void publish_counts();

    boost::asio::io_context& _io;
    RoomStore& _rooms;
    RaceApi& _api;
    ClusterSettings _settings;
    std::string _id;       // this thread's id among all servers: the value of its leases
    std::string _channel;  // where requests and replies for this thread are published
    RedisClient _command;
    RedisClient _listen;
    boost::asio::steady_timer _renew_timer;
    boost::asio::steady_timer _scan_timer;
    boost::asio::steady_timer _sweep_timer;
    bool _stopping = false;

    std::unordered_map<std::string, std::string> _stored;  // the last state Redis acknowledged
    std::unordered_map<std::string, Win> _wins;             // counted wins waiting for their write
    std::unordered_map<std::string, std::string> _holders;  // where forwarded rooms were held
    std::unordered_map<uint64_t, std::unique_ptr<Forward>> _forwards;
    uint64_t _next_forward = 0;
    int64_t _sure_until = 0;      // steady ms: the heartbeat (so every lease) holds at least until then
    bool _joining = false;        // the heartbeat is being started again, the rooms rewritten
    std::vector<Joined> _after_join;  // requests waiting for that
    int64_t _joined_at = 0;
    bool _rewrite_all = false;    // a write failed: write every room again once Redis is back
    bool _was_linked = false;
    bool _ever_linked = false;
    int64_t _started_at = 0;
    int64_t _last_flush = 0;
    bool _ever_unlinked = false;
    int64_t _linked_since = 0;

    std::atomic<size_t> _published_leases{0};
    std::atomic<size_t> _taken_over{0};
    std::atomic<size_t> _forwarded{0};
};
