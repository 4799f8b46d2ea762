/*
 * Keeps a count per address for the current time window and settles it with Redis in batches.
 * allow(), below() and count() touch only the local map, through current(), which starts a fresh
 * entry on a new window and decides on refusal. flush() moves unsent counts into the known ones
 * and sends them; the reply reaches learn(), which raises the known total to the shared one.
 */
#include "server/shared_rate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "server/redis_client.h"

namespace {

// KEYS: the windows' keys; ARGV: the count to add to each, then the expiry. Returns the totals.
constexpr std::string_view LUA_ADD = R"lua(
local expiry = ARGV[#KEYS + 1]
local totals = {}
for i, key in ipairs(KEYS) do
  local total = redis.call('INCRBY', key, ARGV[i])
  if total == tonumber(ARGV[i]) then redis.call('PEXPIRE', key, expiry) end
  totals[i] = total
end
return totals
)lua";

}  // namespace

SharedRate::SharedRate(std::string prefix, int64_t window_ms, int64_t limit)
    : _prefix(std::move(prefix)), _window_ms(std::max<int64_t>(window_ms, 1)), _limit(limit) {}

// The burst counts as at least 1 and the sum is rounded up: 0.5 a second with burst 0 gives
// ceil(1.5) = 2. A rate of zero or less gives 0, which switches the limit off.
int64_t SharedRate::per_second_limit(double per_second, double burst) {
    return per_second <= 0 ? 0 : static_cast<int64_t>(std::ceil(per_second + std::max(burst, 1.0)));
}

SharedRate::Count& SharedRate::current(std::string_view address, int64_t now_ms) {
    const int64_t window = now_ms / _window_ms;
    Count& count = _counts[std::string(address)];
    if (count.window != window) count = Count{window, 0, 0, false};
    // With a limit of 3, three allowed calls bring unsent to 3 and the fourth is refused here. The
    // flag then holds until the window number changes.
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
            // An entry still holding unsent counts of a past window is sent first, under that
            // window's key, and erased by a later flush.
            if (count.window != window && count.unsent == 0) {
                it = _counts.erase(it);
                continue;
            }
            if (count.unsent > 0) {
                sends.push_back({it->first, count.window, count.unsent});
                // Moved to known at once, so the sum that current() checks does not drop while the
                // reply is under way.
                count.known += count.unsent;
                count.unsent = 0;
            }
            ++it;
        }
    }
    if (sends.empty()) return;
    // One script call for every address at once, however many there are.
    std::vector<std::string> command = {"EVAL", std::string(LUA_ADD), std::to_string(sends.size())};
    for (const Send& send : sends) {
        command.push_back("vantu:" + _prefix + ":" + send.address + ":" + std::to_string(send.window));
    }
    // The counts follow the order of the keys, since the script pairs them by index, and the
    // expiry must come last.
    for (const Send& send : sends) command.push_back(std::to_string(send.count));
    command.push_back(std::to_string(2 * _window_ms));
    client.command(std::move(command), [this, sends = std::move(sends)](const RedisReply& reply) {
        if (reply.type != RedisReply::Type::array || reply.items.size() != sends.size()) return;
        for (size_t i = 0; i < sends.size(); ++i) learn(sends[i].address, sends[i].window, reply.items[i].integer);
    });
}

// The address's entry may be gone (or on a new window) when the answer comes.
void SharedRate::learn(const std::string& address, int64_t window, int64_t total) {
    const std::lock_guard lock(_lock);
    const auto found = _counts.find(address);
    if (found == _counts.end() || found->second.window != window) return;
    Count& count = found->second;
    // Counts flushed after this request are already in known but not in this total, so a lower
    // total must not replace it.
    count.known = std::max(count.known, total);
    if (count.known >= _limit) count.refused = true;
}
