#include "server/rate_limit.h"

#include <algorithm>

RateLimiter::RateLimiter(double per_second, double burst)
    : _per_ms(per_second / 1000.0), _burst(std::max(burst, 1.0)) {}

bool RateLimiter::allow(std::string_view address, int64_t now_ms) {
    if (_per_ms <= 0) return true;
    auto [it, fresh] = _buckets.try_emplace(std::string(address));
    Bucket& bucket = it->second;
    if (fresh) {
        bucket.tokens = _burst;
    } else {
        const double elapsed = static_cast<double>(std::max<int64_t>(0, now_ms - bucket.at_ms));
        bucket.tokens = std::min(_burst, bucket.tokens + elapsed * _per_ms);
    }
    bucket.at_ms = now_ms;
    if (bucket.tokens < 1.0) return false;
    bucket.tokens -= 1.0;
    return true;
}

void RateLimiter::forget_idle(int64_t now_ms) {
    if (_per_ms <= 0) return;
    // A bucket that would be full again by now is the same as no bucket at all.
    std::erase_if(_buckets, [&](const auto& entry) {
        const Bucket& b = entry.second;
        return b.tokens + static_cast<double>(now_ms - b.at_ms) * _per_ms >= _burst;
    });
}
