#pragma once
// server/shared_rate: one address's request rate counted across every server on one Redis.
//
// Each server (thread) still has its own token bucket (server/rate_limit) in the HTTP front;
// behind a round-robin balancer that lets an address send N times the limit to N servers, so
// servers sharing their rooms also count every address's API requests in Redis, in fixed
// windows of WINDOW_MS: key vantu:rate:ADDRESS:WINDOW, raised with INCRBY and given an expiry
// when the window's first count arrives.
//
// The trade-off: a Redis round trip on every request would make each poll slower by one, so
// allow() decides at once from what this server knows: its own count in the window plus the
// shared total it last heard. flush(), called every few tens of milliseconds, sends what was
// counted since (one pipelined script call per busy address) and learns the new totals. An
// address over the limit is thus refused everywhere one flush later; in the meantime a flood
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
    static constexpr int64_t WINDOW_MS = 1000;

    // Allows `per_second` + `burst` requests an address per window; per_second <= 0 is no limit.
    SharedRate(double per_second, double burst);

    bool allow(std::string_view address, int64_t now_ms);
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

    int64_t _limit;
    std::mutex _lock;  // guards _counts
    std::unordered_map<std::string, Count> _counts;
};
