#pragma once
// server/shared_rate: what one address does, counted across every server on one Redis.
//
// Each server process still has its own limits (server/address_book); behind a round-robin
// balancer that lets an address send N times its share to N servers, so servers sharing their
// rooms also count in Redis, in fixed windows: key vantu:PREFIX:ADDRESS:WINDOW, raised with
// INCRBY and given an expiry when the window's first count arrives. Two counts use it: every
// API request of an address (one-second windows, --rate-limit plus --rate-burst a window), and
// its wrong or taken room codes (one-minute windows, --join-failures a window).
//
// The trade-off: a Redis round trip on every request would make each poll slower by one, so
// allow() (or below(), then count()) decides at once from what this server knows: its own count
// in the window plus the shared total it last heard. flush(), called every FLUSH_MS, sends what
// was counted since (one script call for all the addresses at once) and learns the new totals.
// An address over the limit is thus refused everywhere one flush later; in the meantime a flood
// can overshoot by at most what it sends in one flush interval to each server. An address the
// servers refuse stays refused to the end of the window. With Redis unreachable the shared
// count simply stops (the local buckets still hold), and the rooms are refused anyway.
//
// One per process, made by the server's threads' owner before them: allow() is called by every
// thread (under one short lock: an address's count is one map look-up), flush() by one of them,
// on whose event loop the replies come back.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

class RedisClient;

class SharedRate {
public:
    static constexpr int64_t FLUSH_MS = 100;

    // `limit` counts an address per window of `window_ms`, under keys vantu:PREFIX:...;
    // limit <= 0 is no limit.
    SharedRate(std::string prefix, int64_t window_ms, int64_t limit);
    // The request rate: `per_second` + `burst` requests an address per second.
    static int64_t per_second_limit(double per_second, double burst);

    // Whether the address is still under its limit, and if so counts one.
    bool allow(std::string_view address, int64_t now_ms);
    // The same in two steps, for a count known only later (a join found no room).
    bool below(std::string_view address, int64_t now_ms);
    void count(std::string_view address, int64_t now_ms);
    // Sends the counts through `client`, whose replies must come back before this object goes.
    void flush(RedisClient& client, int64_t now_ms);

private:
    struct Count {
        int64_t window = 0;
        int64_t unsent = 0;  // counted here since the last flush
        int64_t known = 0;   // the shared total last heard, this server's sent counts included
        bool refused = false;
    };

    void learn(const std::string& address, int64_t window, int64_t total);
    // The address's count in the current window; under the lock.
    Count& current(std::string_view address, int64_t now_ms);

    std::string _prefix;
    int64_t _window_ms;
    int64_t _limit;
    std::mutex _lock;  // guards _counts
    std::unordered_map<std::string, Count> _counts;
};
