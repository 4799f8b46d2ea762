/*
 * Counts requests on the threads that answer them and turns the sums into Prometheus text.
 * RequestCounters::count picks a row and column for the reply and adds to the calling thread's own
 * block; a new block is pushed onto the list at first_block. RequestCounters::sum walks that list
 * into a plain Totals, which render_metrics writes out through Page together with the values
 * gathered in a MetricsPage. KIND_NAMES, COUNTED_STATUSES and LATENCY_BOUNDS_US share their
 * indexes with the counter arrays, so their order is part of the data's meaning.
 */
#include "server/metrics.h"

#include <algorithm>
#include <cstdio>

namespace {

// Indexed by RequestKind, so the order must follow the enum. A name too many does not compile, but
// one too few leaves an empty label at the end without an error.
constexpr std::array<std::string_view, REQUEST_KINDS> KIND_NAMES{
    "create", "quick", "join",  "poll",   "shot",  "swap",  "rematch", "leave",   "board/top",
    "board/score", "ping", "unknown", "file", "healthz", "livez", "readyz", "metrics", "refused",
};

// Blocks are linked into one list as threads first count, and never freed: a thread's counts
// stay on the page after it ends, and the list only grows by one block per thread.
std::atomic<RequestCounters::Block*> first_block{nullptr};

// The lambda runs once per thread, at its first count; later calls just return the pointer.
RequestCounters::Block& own_block() {
    thread_local RequestCounters::Block* mine = [] {
        auto* block = new RequestCounters::Block();
        block->next = first_block.load(std::memory_order_relaxed);
        // A failed exchange writes the current head into block->next, so the empty loop body
        // retries with a fresh link. The release order publishes the zeroed counters and the link
        // to the acquire load in sum().
        while (!first_block.compare_exchange_weak(block->next, block, std::memory_order_release,
                                                  std::memory_order_relaxed)) {
        }
        return block;
    }();
    return *mine;
}

// Only this thread writes its block: a load and a store, no locked read-modify-write.
void bump(std::atomic<uint64_t>& counter, uint64_t by = 1) {
    // Two threads sharing a block could both load 7 and both store 8, losing a count. A reader on
    // another thread sees the old or the new value, not a torn one.
    counter.store(counter.load(std::memory_order_relaxed) + by, std::memory_order_relaxed);
}

// Stops before the last slot, whose 0 stands for any status not listed: 404 gives slot 5, while
// 502 matches nothing and gives slot 16.
size_t status_slot(int status) {
    for (size_t i = 0; i + 1 < COUNTED_STATUSES.size(); ++i) {
        if (COUNTED_STATUSES[i] == status) return i;
    }
    return COUNTED_STATUSES.size() - 1;
}

// Bounds are inclusive: 1000 gives slot 3 and 1001 slot 4. Anything over 2500000 gets slot 14, the
// extra +Inf bucket, and a negative time falls into slot 0.
size_t latency_slot(int64_t micros) {
    for (size_t i = 0; i < LATENCY_BOUNDS_US.size(); ++i) {
        if (micros <= LATENCY_BOUNDS_US[i]) return i;
    }
    return LATENCY_BOUNDS_US.size();
}

// %.6g keeps six significant digits and drops trailing zeros, so the 250 microsecond bound, passed
// as 0.00025, prints as 0.00025 and 1.0 as 1.
std::string seconds_text(double seconds) {
    char text[40];
    std::snprintf(text, sizeof text, "%.6g", seconds);
    return text;
}

// Appends to a string owned by the caller, which must outlive the Page. Call family() once before
// a metric's samples, and keep those samples together, as the text format expects.
class Page {
public:
    explicit Page(std::string& out) : _out(out) {}

    void family(std::string_view name, std::string_view type, std::string_view help) {
        _out += "# HELP ";
        _out += name;
        _out += ' ';
        _out += help;
        _out += "\n# TYPE ";
        _out += name;
        _out += ' ';
        _out += type;
        _out += '\n';
    }
    void sample(std::string_view name, std::string_view labels, std::string_view value) {
        _out += name;
        // Labels arrive as finished name="value" pairs and go in verbatim; without any, the braces
        // are left out.
        if (!labels.empty()) {
            _out += '{';
            _out += labels;
            _out += '}';
        }
        _out += ' ';
        _out += value;
        _out += '\n';
    }
    void sample(std::string_view name, std::string_view labels, uint64_t value) {
        // The temporary string lives until the call returns, so the view passed on stays valid.
        sample(name, labels, std::to_string(value));
    }
    void single(std::string_view name, std::string_view type, std::string_view help, uint64_t value) {
        family(name, type, help);
        sample(name, "", value);
    }

private:
    std::string& _out;
};

}  // namespace

RequestKind request_kind_of(std::string_view action) {
    // The search ends at ping, so an action named "metrics" or "refused" cannot pass for one of
    // the server's own kinds. Unmatched text shares one kind, which keeps clients from adding
    // labels to the page.
    for (size_t i = 0; i <= static_cast<size_t>(RequestKind::ping); ++i) {
        if (KIND_NAMES[i] == action) return static_cast<RequestKind>(i);
    }
    return RequestKind::unknown_action;
}

std::string_view request_kind_name(RequestKind kind) { return KIND_NAMES[static_cast<size_t>(kind)]; }

void RequestCounters::count(RequestKind kind, int status, int64_t micros) {
    Block& block = own_block();
    // These are separate relaxed writes, so a page read in between can show the request before its
    // latency.
    bump(block.requests[static_cast<size_t>(kind)][status_slot(status)]);
    bump(block.latency[latency_slot(micros)]);
    // A negative time would wrap to a huge unsigned number: -5 adds 0 here, though it still counts
    // in the first bucket.
    bump(block.latency_sum_us, static_cast<uint64_t>(std::max<int64_t>(micros, 0)));
}

uint64_t RequestCounters::Totals::requests_total() const {
    uint64_t total = 0;
    for (const auto& by_status : requests) {
        for (uint64_t n : by_status) total += n;
    }
    return total;
}

RequestCounters::Totals RequestCounters::sum() {
    Totals totals;
    // A block's next is fixed once it is published, so the walk needs no lock. A block pushed
    // after this load shows up on the next page.
    for (const Block* block = first_block.load(std::memory_order_acquire); block != nullptr; block = block->next) {
        for (size_t k = 0; k < REQUEST_KINDS; ++k) {
            for (size_t s = 0; s < STATUS_SLOTS; ++s) {
                totals.requests[k][s] += block->requests[k][s].load(std::memory_order_relaxed);
            }
        }
        for (size_t i = 0; i < totals.latency.size(); ++i) {
            totals.latency[i] += block->latency[i].load(std::memory_order_relaxed);
        }
        totals.latency_sum_us += block->latency_sum_us.load(std::memory_order_relaxed);
    }
    return totals;
}

// A field added to RoomCensus must be added here too, or summed censuses leave it out.
RoomCensus& RoomCensus::operator+=(const RoomCensus& other) {
    waiting += other.waiting;
    countdown += other.countdown;
    playing += other.playing;
    finished += other.finished;
    bot_rooms += other.bot_rooms;
    return *this;
}

std::string render_metrics(const RequestCounters::Totals& requests, const MetricsPage& page) {
    std::string out;
    // A starting size to spare regrowth, not a limit.
    out.reserve(4096);
    Page p(out);

    p.family("vantu_requests_total", "counter", "Requests answered, by what was asked and the reply's status.");
    for (size_t k = 0; k < REQUEST_KINDS; ++k) {
        for (size_t s = 0; s < STATUS_SLOTS; ++s) {
            const uint64_t n = requests.requests[k][s];
            // There are 18 kinds times 17 statuses, 306 pairs; those not seen yet are left off the
            // page.
            if (n == 0) continue;
            const std::string status = COUNTED_STATUSES[s] == 0 ? "other" : std::to_string(COUNTED_STATUSES[s]);
            p.sample("vantu_requests_total",
                     "action=\"" + std::string(KIND_NAMES[k]) + "\",status=\"" + status + "\"", n);
        }
    }

    p.family("vantu_request_duration_seconds", "histogram",
             "Time from a request's headers to its reply going out.");
    uint64_t cumulative = 0;
    for (size_t i = 0; i < requests.latency.size(); ++i) {
        // Totals keeps each bucket apart, but the format wants running sums: counts of 3, 2 and 0
        // print as 3, 5 and 5.
        cumulative += requests.latency[i];
        const std::string bound =
            i < LATENCY_BOUNDS_US.size() ? seconds_text(static_cast<double>(LATENCY_BOUNDS_US[i]) / 1e6) : "+Inf";
        p.sample("vantu_request_duration_seconds_bucket", "le=\"" + bound + "\"", cumulative);
    }
    p.sample("vantu_request_duration_seconds_sum", "", seconds_text(static_cast<double>(requests.latency_sum_us) / 1e6));
    // Reusing the running sum makes the count equal the +Inf bucket, as a histogram requires, even
    // while other threads go on counting.
    p.sample("vantu_request_duration_seconds_count", "", cumulative);

    p.family("vantu_rooms", "gauge", "Rooms this process runs, by state.");
    p.sample("vantu_rooms", "state=\"waiting\"", page.rooms.waiting);
    p.sample("vantu_rooms", "state=\"countdown\"", page.rooms.countdown);
    p.sample("vantu_rooms", "state=\"playing\"", page.rooms.playing);
    p.sample("vantu_rooms", "state=\"finished\"", page.rooms.finished);
    p.single("vantu_bot_rooms", "gauge", "Rooms with the practice bot as the rival.", page.rooms.bot_rooms);
    p.single("vantu_connections", "gauge", "Open client connections.", page.connections);
    p.single("vantu_threads", "gauge", "Event loops serving connections.", static_cast<uint64_t>(page.threads));
    p.family("vantu_uptime_seconds", "gauge", "Seconds since the process started.");
    p.sample("vantu_uptime_seconds", "", seconds_text(page.uptime_s));

    // Without shared rooms these families are absent rather than zero, so a single process does
    // not report a link or leases it has no use for.
    if (page.shared_rooms) {
        p.single("vantu_room_store_up", "gauge", "1 while every thread's link to the shared rooms is up.",
                 page.rooms_linked ? 1 : 0);
        p.single("vantu_leases_held", "gauge", "Shared rooms whose lease this process holds.", page.leases);
        p.single("vantu_leases_taken_over_total", "counter",
                 "Shared rooms taken over from a process that stopped renewing its leases.", page.taken_over);
        p.single("vantu_requests_forwarded_total", "counter",
                 "Requests passed on to the process holding their room.", page.forwarded);
    }

    p.family("vantu_store_up", "gauge", "1 while the leaderboard store keeps up, 0 while degraded.");
    p.sample("vantu_store_up", "kind=\"" + std::string(page.store.kind) + "\"", page.store.ok ? 1 : 0);
    p.single("vantu_store_failures_total", "counter", "Leaderboard writes or reads that failed.",
             page.store.failures);
    p.single("vantu_store_queued", "gauge", "Leaderboard work waiting for the storage, wins included.",
             page.store.queued);
    p.single("vantu_store_unwritten_wins", "gauge", "Race wins held back by failed writes, waiting for a retry.",
             page.store.unwritten_wins);
    p.single("vantu_store_dropped_wins_total", "counter", "Race wins given up because too many were waiting.",
             page.store.dropped_wins);
    return out;
}
