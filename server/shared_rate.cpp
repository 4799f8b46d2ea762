#include "server/shared_rate.h"

#include <cmath>

#include "server/redis_client.h"

namespace {

// KEYS[1] the window's key; ARGV[1] the count to add, ARGV[2] the expiry. Returns the total.
constexpr std::string_view LUA_ADD = R"lua(
local total = redis.call('INCRBY', KEYS[1], ARGV[1])
if total == tonumber(ARGV[1]) then redis.call('PEXPIRE', KEYS[1], ARGV[2]) end
return total
)lua";

}  // namespace

SharedRate::SharedRate(RedisClient& client, double per_second, double burst)
    : _client(client),
      _limit(per_second <= 0 ? 0
                             : static_cast<int64_t>(std::ceil(per_second * WINDOW_MS / 1000.0 + std::max(burst, 1.0)))) {}

bool SharedRate::allow(std::string_view address, int64_t now_ms) {
    if (_limit <= 0 || address.empty()) return true;
    const int64_t window = now_ms / WINDOW_MS;
    Count& count = _counts[std::string(address)];
    if (count.window != window) count = Count{window, 0, 0, false};
    if (count.refused) return false;
    if (count.known + count.unsent >= _limit) {
        count.refused = true;
        return false;
    }
    count.unsent += 1;
    return true;
}

void SharedRate::flush(int64_t now_ms) {
    if (_limit <= 0) return;
    const int64_t window = now_ms / WINDOW_MS;
    for (auto it = _counts.begin(); it != _counts.end();) {
        Count& count = it->second;
        if (count.window != window && count.unsent == 0) {
            it = _counts.erase(it);
            continue;
        }
        if (count.unsent > 0) {
            const std::string key = "vantu:rate:" + it->first + ":" + std::to_string(count.window);
            const int64_t sent = count.unsent;
            count.known += sent;
            count.unsent = 0;
            // The address's entry may be gone (or on a new window) when the answer comes.
            _client.command({"EVAL", std::string(LUA_ADD), "1", key, std::to_string(sent), std::to_string(2 * WINDOW_MS)},
                            [this, address = it->first, of_window = count.window](const RedisReply& reply) {
                                if (reply.type != RedisReply::Type::integer) return;
                                const auto found = _counts.find(address);
                                if (found == _counts.end() || found->second.window != of_window) return;
                                Count& c = found->second;
                                c.known = std::max(c.known, reply.integer);
                                if (c.known >= _limit) c.refused = true;
                            });
        }
        ++it;
    }
}
