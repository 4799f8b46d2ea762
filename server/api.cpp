#include "server/api.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <numbers>
#include <optional>

#include <nlohmann/json.hpp>

#include "server/log.h"
#include "server/room_cluster.h"
#include "server/player_names.h"
#include "server/wire.h"
#include "wire/errors.h"
#include "wire/messages.h"

using nlohmann::json;

namespace {

constexpr std::string_view INSTALL_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// A refusal of a badly formed request: its code and a text that names the field, for whoever
// wrote the client. Thrown by the readers below and caught in handle(); it never leaves this
// file.
struct BadRequest {
    WireError code;
    std::string text;
};

ApiReply error_reply(int status, std::string_view text) { return {status, error_json(text)}; }

// A refusal of the table in wire/errors, with its status and text.
ApiReply refusal(WireError error) {
    const WireErrorRow& row = wire_error_row(error);
    return {row.status, wire_error_json(error, row.text)};
}

ApiReply ok_reply() { return {200, wire_write(OkReply{})}; }

// The fields of a request, each checked for presence, type and range by its message's table.
template <WireMessage T>
T read_request(const json& body) {
    WireRead<T> in = wire_read<T>(body);
    if (!in.ok()) throw BadRequest{in.error->code, std::move(in.error->text)};
    return std::move(in.value);
}

std::string checked_name(const std::string& name) {
    NameCheck check = check_player_name(name);
    if (!check.ok()) throw BadRequest{wire_error_for_text(check.error), check.error};
    return check.name;
}

// The aim only moves the rival's miniature, so a value a hair outside the allowed arc (a float
// rounded on the client) is pulled in; one pointing below the horizon is refused.
double checked_aim(double aim) {
    constexpr double LOW = -std::numbers::pi + VantuRace::AIM_MARGIN;
    constexpr double HIGH = -VantuRace::AIM_MARGIN;
    if (aim < -std::numbers::pi || aim > 0) {
        throw BadRequest{WireError::aim_refused, std::string(wire_error_text(WireError::aim_refused))};
    }
    return std::clamp(aim, LOW, HIGH);
}

std::string utc_day(int64_t wall_ms) {
    const std::time_t seconds = static_cast<std::time_t>(wall_ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &utc);
    return day;
}

std::string board_json(const BoardTop& top, BoardKind kind) {
    const auto row = [kind](const BoardRow& r) {
        BoardRowReply out{r.rank, r.name, r.value, std::nullopt};
        if (kind == BoardKind::solo) out.level = r.level;
        return out;
    };
    BoardTopReply reply;
    for (const BoardRow& r : top.entries) reply.entries.push_back(row(r));
    if (top.you) reply.you = row(*top.you);
    return wire_write(reply);
}

}  // namespace

json RaceApi::parse_body(std::string_view body) {
    // A NUL byte would end the text for some readers and not for others: no JSON has one.
    if (body.find('\0') != std::string_view::npos) return json(json::value_t::discarded);
    return json::parse(body, nullptr, false);
}

void RaceApi::handle(std::string_view action, std::string_view body, std::string_view client, int64_t now,
                     int64_t wall_ms, ReplyDone done) {
    if (action == "poll" && _cluster == nullptr) {
        if (const std::optional<PollBody> poll = read_poll_body(body)) {
            return handle_poll(*poll, now, wall_ms, std::move(done));
        }
    }
    handle_json(action, parse_body(body), client, now, wall_ms, std::move(done));
}

template <class Work>
void RaceApi::answer(std::string_view action, int64_t wall_ms, ReplyDone& done, Work work) {
    std::optional<ApiReply> reply;
    try {
        reply = work();
    } catch (const BadRequest& bad) {
        reply = ApiReply{400, wire_error_json(bad.code, bad.text)};
    } catch (const std::exception& e) {
        log_event(LogLevel::error, std::string("internal error in ") + std::string(action) + ": " + e.what());
        reply = refusal(WireError::internal);
    }
    drain_events(wall_ms);
    if (reply) done(std::move(*reply));
}

void RaceApi::handle_json(std::string_view action, const json& parsed, std::string_view client, int64_t now,
                          int64_t wall_ms, ReplyDone done) {
    if (parsed.is_discarded() || !parsed.is_object()) {
        return done(refusal(WireError::body_not_object));
    }
    answer(action, wall_ms, done, [&] { return dispatch(action, parsed, client, now, wall_ms, done); });
}

void RaceApi::handle_poll(const PollBody& poll, int64_t now, int64_t wall_ms, ReplyDone done) {
    answer("poll", wall_ms, done, [&]() -> std::optional<ApiReply> {
        const std::optional<double> aim = poll.aim ? std::optional(checked_aim(*poll.aim)) : std::nullopt;
        return poll_reply(RoomStore::typed_code(poll.code), poll.token, aim, now);
    });
}

ApiReply RaceApi::poll_reply(std::string_view typed_code, std::string_view token, std::optional<double> aim,
                             int64_t now) {
    const RoomReply r = _rooms.poll(typed_code, token, aim, now);
    if (!r.ok()) return error_reply(r.status, r.error);
    if (r.room == nullptr) return ok_reply();
    return ApiReply{r.status, room_json(r, now, _rooms.timings())};
}

std::optional<ApiReply> RaceApi::refuse_bad_entry(std::string_view action, const json& body) {
    try {
        (void)checked_name(action == CreateRequest::ACTION ? read_request<CreateRequest>(body).name
                                                           : read_request<QuickRequest>(body).name);
    } catch (const BadRequest& bad) {
        return ApiReply{400, wire_error_json(bad.code, bad.text)};
    }
    return std::nullopt;
}

bool RaceApi::is_room_action(std::string_view action) {
    return action == CreateRequest::ACTION || action == QuickRequest::ACTION || action == JoinRequest::ACTION ||
           action == PollRequest::ACTION || action == ShotRequest::ACTION || action == SwapRequest::ACTION ||
           action == RematchRequest::ACTION || action == LeaveRequest::ACTION;
}

ApiReply RaceApi::room_action(std::string_view action, const json& body, std::string_view client, int64_t now,
                              int64_t wall_ms) {
    ApiReply out = refusal(WireError::unknown_action);
    ReplyDone keep = [&out](ApiReply reply) { out = std::move(reply); };
    answer(action, wall_ms, keep, [&] { return room_dispatch(action, body, client, now); });
    return out;
}

std::optional<ApiReply> RaceApi::dispatch(std::string_view action, const json& body, std::string_view client,
                                          int64_t now, int64_t wall_ms, ReplyDone& done) {
    if (is_room_action(action)) {
        if (_cluster != nullptr) {
            // Shared rooms: the cluster finds the server that runs the room (maybe this one) and
            // answers once the change is stored.
            _cluster->handle(action, body, client, std::move(done));
            return std::nullopt;
        }
        return room_dispatch(action, body, client, now);
    }
    return board_dispatch(action, body, wall_ms, done);
}

std::optional<ApiReply> RaceApi::room_dispatch(std::string_view action, const json& body, std::string_view client,
                                               int64_t now) {
    const auto room_reply = [&](const RoomReply& r) {
        if (!r.ok()) return error_reply(r.status, r.error);
        if (r.room == nullptr) return ok_reply();
        return ApiReply{r.status, room_json(r, now, _rooms.timings())};
    };

    if (action == CreateRequest::ACTION) {
        const CreateRequest in = read_request<CreateRequest>(body);
        return room_reply(_rooms.create(checked_name(in.name), in.bot, now, client));
    }
    if (action == QuickRequest::ACTION) {
        return room_reply(_rooms.quick(checked_name(read_request<QuickRequest>(body).name), now, client));
    }
    if (action == JoinRequest::ACTION) {
        const JoinRequest in = read_request<JoinRequest>(body);
        const std::string name = checked_name(in.name);
        return room_reply(_rooms.join(name, RoomStore::typed_code(in.code), now, client));
    }
    // Codes are typed by people: blanks around them and lower case are forgiven.
    if (action == PollRequest::ACTION) {
        const PollRequest in = read_request<PollRequest>(body);
        const std::optional<double> aim = in.aim ? std::optional(checked_aim(*in.aim)) : std::nullopt;
        return poll_reply(RoomStore::typed_code(in.code), in.token, aim, now);
    }
    if (action == ShotRequest::ACTION) {
        const ShotRequest in = read_request<ShotRequest>(body);
        return room_reply(_rooms.shot(RoomStore::typed_code(in.code), in.token, in.angle, in.round, now));
    }
    if (action == SwapRequest::ACTION) {
        const SwapRequest in = read_request<SwapRequest>(body);
        return room_reply(_rooms.swap(RoomStore::typed_code(in.code), in.token, in.round, now));
    }
    if (action == RematchRequest::ACTION) {
        const RematchRequest in = read_request<RematchRequest>(body);
        return room_reply(_rooms.rematch(RoomStore::typed_code(in.code), in.token, now));
    }
    if (action == LeaveRequest::ACTION) {
        const LeaveRequest in = read_request<LeaveRequest>(body);
        return room_reply(_rooms.leave(RoomStore::typed_code(in.code), in.token, now));
    }
    // The two halves of a quick match, for the cluster, which keeps the queue in Redis; they
    // never come from outside (HTTP requests reach only the actions above).
    if (action == QUICK_PAIR) {
        const JoinRequest in = read_request<JoinRequest>(body);
        return room_reply(_rooms.quick_pair(RoomStore::typed_code(in.code), checked_name(in.name), now, client));
    }
    if (action == QUICK_ALONE) {
        return room_reply(_rooms.quick_alone(checked_name(read_request<QuickRequest>(body).name), now, client));
    }
    return std::nullopt;
}

std::optional<ApiReply> RaceApi::board_dispatch(std::string_view action, const json& body, int64_t wall_ms,
                                                ReplyDone& done) {

    if (action == BoardTopRequest::ACTION) {
        const BoardTopRequest in = read_request<BoardTopRequest>(body);
        if (in.kind != BoardTopRequest::RACES && in.kind != BoardTopRequest::SOLO) {
            throw BadRequest{WireError::unknown_board, std::string(wire_error_text(WireError::unknown_board))};
        }
        const BoardKind kind = in.kind == BoardTopRequest::RACES ? BoardKind::races : BoardKind::solo;
        // A name that could never be on the board simply has no row.
        const NameCheck name = check_player_name(in.name.value_or(""));
        _board.top(kind, name.ok() ? name.name : "", [kind, done = std::move(done)](std::optional<BoardTop> top) {
            done(top ? ApiReply{200, board_json(*top, kind)} : refusal(WireError::board_unavailable));
        });
        return std::nullopt;
    }
    if (action == BoardScoreRequest::ACTION) {
        const BoardScoreRequest in = read_request<BoardScoreRequest>(body);
        const std::string name = checked_name(in.name);
        _board.report_solo(name, in.best, in.level, wall_ms, [done = std::move(done)](bool written) {
            done(written ? ok_reply() : refusal(WireError::board_unavailable));
        });
        return std::nullopt;
    }
    if (action == PingRequest::ACTION) {
        // Only the id and the day it was first seen are kept; the version and the system are
        // read (so a malformed ping is refused) and forgotten.
        const PingRequest in = read_request<PingRequest>(body);
        const bool well_formed = in.id.size() == 6 && in.id.find_first_not_of(INSTALL_ALPHABET) == std::string::npos;
        if (!well_formed) {
            throw BadRequest{WireError::bad_install_id, std::string(wire_error_text(WireError::bad_install_id))};
        }
        _board.count_install(in.id, utc_day(wall_ms), [done = std::move(done)](bool written) {
            done(written ? ok_reply() : refusal(WireError::not_recorded));
        });
        return std::nullopt;
    }
    return refusal(WireError::unknown_action);
}

void RaceApi::tick(int64_t now, int64_t wall_ms) {
    if (_cluster != nullptr) {
        // Shared rooms run on the wall clock, the one clock every server reads alike, and only
        // while this server's leases on them are sure.
        if (!_cluster->leases_sure()) return;
        _rooms.tick(wall_ms);
        drain_events(wall_ms);
        _cluster->store_changes();
        return;
    }
    _rooms.tick(now);
    drain_events(wall_ms);
}

void RaceApi::drain_events(int64_t wall_ms) {
    for (const RoomEvent& event : _rooms.take_events()) {
        if (event.client.empty()) {
            log_line(event.text);
        } else {
            log_event(LogLevel::info, event.text, {{"client", event.client}});
        }
        if (event.kind == RoomEventKind::finished && event.counts && !event.winner_name.empty()) {
            // Shared rooms store the win together with the finished room, exactly once.
            if (_cluster != nullptr) {
                _cluster->note_win(event, wall_ms);
            } else {
                _board.add_win(event.winner_name, wall_ms);
            }
        }
    }
}

ApiReply RaceApi::health(int64_t uptime_ms, size_t connections) const {
    ServerCounts counts{_rooms.size(), connections, 1};
    if (_cluster != nullptr) _cluster->add_counts(counts);
    return health(uptime_ms, counts);
}

ApiReply RaceApi::health(int64_t uptime_ms, const ServerCounts& counts) const {
    const StoreHealth store = _board.health();
    std::string out;
    JsonWriter w(out);
    w.begin_object()
        .key("ok").value(store.ok)
        .key("rooms").value(counts.rooms)
        .key("uptime").value(static_cast<double>(uptime_ms) / 1000.0)
        .key("connections").value(counts.connections)
        .key("threads").value(counts.threads)
        .key("store").value(store.ok ? "ok" : "degraded")
        .key("storeKind").value(store.kind)
        .key("storeQueued").value(store.queued)
        .key("unwrittenWins").value(store.unwritten_wins)
        .key("droppedWins").value(store.dropped_wins);
    if (!store.last_error.empty()) w.key("storeError").value(store.last_error);
    if (counts.shared_rooms) {
        w.key("roomStore").value(counts.rooms_linked ? "ok" : "unreachable")
            .key("leases").value(counts.leases)
            .key("takenOver").value(counts.taken_over)
            .key("forwarded").value(counts.forwarded);
    }
    w.end_object();
    // A balancer or a monitor reads the status alone: 503 takes this server out of rotation
    // until its results can be stored again.
    return {store.ok ? 200 : 503, std::move(out)};
}
