#pragma once
// server/rate_limit: a token bucket per client address.
//
// The HTTP front asks allow(address, now) once per request; a refusal becomes a 429 reply.
// Each address may send `burst` requests at once and keep up `per_second` after that, which
// is far above what one game sends (five polls a second and a shot now and then), so only a
// flood is ever refused. Buckets that have refilled are forgotten by forget_idle(), called
// from the server's tick, so the table stays as small as the set of busy addresses.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

class RateLimiter {
public:
    // per_second <= 0 turns the limit off.
    RateLimiter(double per_second, double burst);

    bool allow(std::string_view address, int64_t now_ms);
    void forget_idle(int64_t now_ms);
    size_t tracked() const { return _buckets.size(); }

private:
    struct Bucket {
        double tokens = 0;
        int64_t at_ms = 0;  // when `tokens` was last brought up to date
    };

    double _per_ms;
    double _burst;
    std::unordered_map<std::string, Bucket> _buckets;
};
