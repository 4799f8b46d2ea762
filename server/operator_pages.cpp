// The operator's pages of RaceApi beside /healthz: /metrics and /readyz (see server/api.h).
#include "server/api.h"
#include "server/metrics.h"
#include "server/room_cluster.h"
#include "server/wire.h"

// Starts from this object's own rooms and one thread, lets the cluster, if there is one, add its
// figures, and hands the reply to done before returning.
void RaceApi::metrics(int64_t uptime_ms, size_t connections, ReplyDone done) {
    ServerCounts counts{_rooms.size(), connections, 1};
    if (_cluster != nullptr) _cluster->add_counts(counts);
    done(metrics_page(uptime_ms, counts, _rooms.census()));
}

// Takes counts and census ready-made, so a caller can pass sums over several threads; only the
// store's health and the request totals are fetched here.
ApiReply RaceApi::metrics_page(int64_t uptime_ms, const ServerCounts& counts, const RoomCensus& rooms) const {
    MetricsPage page;
    page.rooms = rooms;
    page.connections = counts.connections;
    page.threads = counts.threads;
    page.uptime_s = static_cast<double>(uptime_ms) / 1000.0;
    page.shared_rooms = counts.shared_rooms;
    page.rooms_linked = counts.rooms_linked;
    page.leases = counts.leases;
    page.taken_over = counts.taken_over;
    page.forwarded = counts.forwarded;
    page.store = _board.health();
    return {200, render_metrics(RequestCounters::sum(), page)};
}

ApiReply RaceApi::readiness() const {
    // The connection count can be 0 because the overload below reads just shared_rooms and
    // rooms_linked.
    ServerCounts counts{_rooms.size(), 0, 1};
    if (_cluster != nullptr) _cluster->add_counts(counts);
    return readiness(counts);
}

ApiReply RaceApi::readiness(const ServerCounts& counts) const {
    const StoreHealth store = _board.health();
    // Rooms kept in this process need no link, so they count as reachable.
    const bool rooms = !counts.shared_rooms || counts.rooms_linked;
    std::string out;
    JsonWriter w(out);
    w.begin_object().key("ready").value(rooms && store.ok).key("rooms").value(rooms ? "ok" : "unreachable")
        .key("store").value(store.ok ? "ok" : "degraded").end_object();
    return {rooms && store.ok ? 200 : 503, std::move(out)};
}
