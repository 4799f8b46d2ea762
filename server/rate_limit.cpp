/*
 * Turns a rate and a burst into two fixed time spans, and moves the caller's atomic bucket one
 * interval on for each allowed request.
 */
#include "server/rate_limit.h"

#include <algorithm>
#include <cmath>

// At 200 per second and a burst of 400, the interval is 5000 us and the tolerance 399 times that,
// 1,995,000 us.
RateLimiter::RateLimiter(double per_second, double burst)
    : _interval_us(per_second > 0 ? 1e6 / per_second : 0),
      _tolerance_us((std::max(burst, 1.0) - 1.0) * _interval_us) {}

bool RateLimiter::allow(std::atomic<int64_t>& bucket, int64_t now_ms) const {
    if (off()) return true;
    const double now_us = static_cast<double>(now_ms) * 1000.0;
    int64_t full_at = bucket.load(std::memory_order_relaxed);
    for (;;) {
        // A moment already past counts as now, so idle time never earns more than the burst.
        const double from = std::max(static_cast<double>(full_at), now_us);
        if (from - now_us > _tolerance_us) return false;
        const auto next = static_cast<int64_t>(std::llround(from + _interval_us));
        // Another thread moved the bucket meanwhile: try again from what it left.
        if (bucket.compare_exchange_weak(full_at, next, std::memory_order_relaxed)) return true;
    }
}

bool RateLimiter::full(const std::atomic<int64_t>& bucket, int64_t now_ms) const {
    return bucket.load(std::memory_order_relaxed) <= now_ms * 1000;
}
