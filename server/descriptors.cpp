#include "server/descriptors.h"

#include <sys/resource.h>

#include <algorithm>

namespace {

// Standard streams, the event loop, the acceptor, timers, the database with its log and
// shared-memory files, and room for a few stray opens.
constexpr uint64_t OWN_DESCRIPTORS = 64;
// Each further thread: its event loop, wake-up and timer descriptors, acceptor, CSPRNG reader,
// and one to spare.
constexpr uint64_t PER_THREAD = 6;

}  // namespace

uint64_t raise_descriptor_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) return raised.rlim_cur;
    }
    return limit.rlim_cur;
}

int connection_cap(int wanted, uint64_t descriptors, int threads) {
    const uint64_t own = OWN_DESCRIPTORS + PER_THREAD * static_cast<uint64_t>(std::max(threads, 1) - 1);
    if (descriptors <= own + 2) return 1;
    // Two descriptors per connection: its socket, and the file it may be sending.
    const uint64_t fits = (descriptors - own) / 2;
    return static_cast<int>(std::clamp<uint64_t>(fits, 1, static_cast<uint64_t>(std::max(wanted, 1))));
}
