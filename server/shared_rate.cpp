#include "server/shared_rate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "server/redis_client.h"

namespace {

// KEYS[1] the window's key; ARGV[1] the count to add, ARGV[2] the expiry. Returns the total.
constexpr std::string_view LUA_ADD = R"lua(
local total = redis.call('INCRBY', KEYS[1], ARGV[1])
if total == tonumber(ARGV[1]) then redis.call('PEXPIRE', KEYS[1], ARGV[2]) end
return total
)lua";

}  // namespace

SharedRate::SharedRate(std::string prefix, int64_t window_ms, int64_t limit)
    : _prefix(std::move(prefix)), _window_ms(std::max<int64_t>(window_ms, 1)), _limit(limit) {}

int64_t SharedRate::per_second_limit(double per_second, double burst) {
    return per_second <= 0 ? 0 : static_cast<int64_t>(std::ceil(per_second + std::max(burst, 1.0)));
}

SharedRate::Count& SharedRate::current(std::string_view address, int64_t now_ms) {
    const int64_t window = now_ms / _window_ms;
    Count& count = _counts[std::string(address)];
    if (count.window != window) count = Count{window, 0, 0, false};
    if (!count.refused && count.known + count.unsent >= _limit) count.refused = true;
    return count;
}

bool SharedRate::allow(std::string_view address, int64_t now_ms) {
    if (_limit <= 0 || address.empty()) return true;
    const std::lock_guard lock(_lock);
    Count& count = current(address, now_ms);
    if (count.refused) return false;
    count.unsent += 1;
    return true;
}

bool SharedRate::below(std::string_view address, int64_t now_ms) {
    if (_limit <= 0 || address.empty()) return true;
    const std::lock_guard lock(_lock);
    return !current(address, now_ms).refused;
}

void SharedRate::count(std::string_view address, int64_t now_ms) {
    if (_limit <= 0 || address.empty()) return;
    const std::lock_guard lock(_lock);
    current(address, now_ms).unsent += 1;
}

void SharedRate::flush(RedisClient& client, int64_t now_ms) {
    if (_limit <= 0) return;
    const int64_t window = now_ms / _window_ms;
    struct Send {
        std::string address;
        int64_t window;
        int64_t count;
    };
    std::vector<Send> sends;
    {
        const std::lock_guard lock(_lock);
        for (auto it = _counts.begin(); it != _counts.end();) {
            Count& count = it->second;
            if (count.window != window && count.unsent == 0) {
                it = _counts.erase(it);
                continue;
            }
            if (count.unsent > 0) {
                sends.push_back({it->first, count.window, count.unsent});
                count.known += count.unsent;
                count.unsent = 0;
            }
            ++it;
        }
    }
    for (Send& send : sends) {
        std::string key = "vantu:" + _prefix + ":" + send.address + ":" + std::to_string(send.window);
        client.command({"EVAL", std::string(LUA_ADD), "1", std::move(key), std::to_string(send.count),
                        std::to_string(2 * _window_ms)},
                       [this, address = std::move(send.address), of_window = send.window](const RedisReply& reply) {
                           if (reply.type == RedisReply::Type::integer) learn(address, of_window, reply.integer);
                       });
    }
}

// The address's entry may be gone (or on a new window) when the answer comes.
void SharedRate::learn(const std::string& address, int64_t window, int64_t total) {
    const std::lock_guard lock(_lock);
    const auto found = _counts.find(address);
    if (found == _counts.end() || found->second.window != window) return;
    Count& count = found->second;
    count.known = std::max(count.known, total);
    if (count.known >= _limit) count.refused = true;
}
