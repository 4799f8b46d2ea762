#pragma once
// server/rate_limit: the rule of the request rate limit, over a bucket that is one atomic word.
//
// Each address may send `burst` requests at once and keep up `per_second` after that, which is
// far above what one game sends (five polls a second and a shot now and then), so only a flood
// is ever refused. The bucket is kept as a single number, the moment it will be full again (the
// "theoretical arrival time" of the generic cell rate algorithm, which is a token bucket told
// the other way round): a request is allowed while that moment is at most burst - 1 intervals
// ahead, and pushes it one interval on. One number means one compare-and-swap, so the threads
// serving one address's connections share its bucket without a lock (server/address_book keeps
// the buckets). A bucket whose moment has passed is full, the same as no bucket at all.
//
// The limiter holds only the settings; it is immutable and safe to share between threads.

#include <atomic>
#include <cstdint>

class RateLimiter {
public:
    // per_second <= 0 turns the limit off.
    RateLimiter(double per_second, double burst);

    bool off() const { return _interval_us <= 0; }
    // Takes one request's worth from `bucket` at `now_ms`; false (and the bucket unchanged)
    // when the address has run out.
    bool allow(std::atomic<int64_t>& bucket, int64_t now_ms) const;
    // The bucket would be full by `now_ms`: nothing is lost by forgetting it.
    bool full(const std::atomic<int64_t>& bucket, int64_t now_ms) const;

private:
    // Both in microseconds, so rates far above one a millisecond still count exactly enough.
    double _interval_us;   // between two requests at the steady rate
    double _tolerance_us;  // how far ahead of now the bucket may run: burst - 1 intervals
};
