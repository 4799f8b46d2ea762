#pragma once
// server/metrics: what the operator's GET /metrics shows, in the Prometheus text format.
//
// Requests are counted where their reply goes out, by what was asked (the game's action, a
// file, a health page...) and the status, with the time from the request's headers to its
// reply in a histogram. The counting sits on the way of every poll, so it takes no lock and no
// locked instruction: each thread has a block of counters of its own (found through a
// thread_local pointer), written only by that thread with plain relaxed loads and stores, and
// the page sums every block. A count is exact once its reply has gone out; a block outlives
// its thread, so nothing counted is ever lost.
//
// The rest of the page is read when it is asked for: rooms by state (each thread counts its
// own rooms, on its own loop, see server/shards), connections and bot rooms from the address
// book, leases from the shared-room clusters, and the leaderboard store's health.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/board_store.h"

// What a request asked for: the game's actions, then the server's own pages.
enum class RequestKind : uint8_t {
    create, quick, join, poll, shot, swap, rematch, leave, board_top, board_score, ping, unknown_action,
    file, health, live, ready, metrics, refused,  // refused: turned away before it was read whole
};
constexpr size_t REQUEST_KINDS = static_cast<size_t>(RequestKind::refused) + 1;

// The kind of POST /api/<action>.
RequestKind request_kind_of(std::string_view action);
std::string_view request_kind_name(RequestKind kind);

// The statuses the server answers with; any other is counted as "other".
constexpr std::array<int, 17> COUNTED_STATUSES{200, 206, 304, 400, 403, 404, 405, 409, 410,
                                               413, 416, 429, 431, 500, 501, 503, 0};
constexpr size_t STATUS_SLOTS = COUNTED_STATUSES.size();

// Upper bounds of the latency histogram's buckets, in microseconds (then +Inf).
constexpr std::array<int64_t, 14> LATENCY_BOUNDS_US{100,   250,    500,    1000,   2500,    5000,   10000,
                                                    25000, 50000, 100000, 250000, 500000, 1000000, 2500000};

class RequestCounters {
public:
    // Counts one reply on the calling thread's block.
    static void count(RequestKind kind, int status, int64_t micros);

    struct Totals {
        std::array<std::array<uint64_t, STATUS_SLOTS>, REQUEST_KINDS> requests{};
        std::array<uint64_t, LATENCY_BOUNDS_US.size() + 1> latency{};  // per bucket, not cumulative
        uint64_t latency_sum_us = 0;
        uint64_t requests_total() const;
    };
    // Every thread's counts summed.
    static Totals sum();

    // One thread's block; public only for the registry.
    struct alignas(64) Block {
        std::array<std::array<std::atomic<uint64_t>, STATUS_SLOTS>, REQUEST_KINDS> requests{};
        std::array<std::atomic<uint64_t>, LATENCY_BOUNDS_US.size() + 1> latency{};
        std::atomic<uint64_t> latency_sum_us{0};
        Block* next = nullptr;
    };
};

// Everything else on the page, gathered when it is asked for.
struct RoomCensus {
    size_t waiting = 0;
    size_t countdown = 0;
    size_t playing = 0;
    size_t finished = 0;
    size_t bot_rooms = 0;
    RoomCensus& operator+=(const RoomCensus& other);
};

struct MetricsPage {
    RoomCensus rooms;
    size_t connections = 0;
    int threads = 1;
    double uptime_s = 0;
    bool shared_rooms = false;
    bool rooms_linked = true;
    size_t leases = 0;
    size_t taken_over = 0;
    size_t forwarded = 0;
    StoreHealth store;
};

// The page: requests, latency and the gathered values, in the text exposition format.
std::string render_metrics(const RequestCounters::Totals& requests, const MetricsPage& page);

constexpr std::string_view METRICS_CONTENT_TYPE = "text/plain; version=0.0.4; charset=utf-8";
