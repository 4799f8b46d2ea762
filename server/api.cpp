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

using nlohmann::json;

namespace {

constexpr std::string_view INSTALL_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr int64_t MAX_SOLO_SCORE = 2000000000;
constexpr int MAX_LEVEL = 1000;

// A refusal of a badly formed request: the text names the field, for whoever wrote the client.
// Thrown by the field readers below and caught in handle(); it never leaves this file.
struct BadRequest {
    std::string text;
};

ApiReply error_reply(int status, std::string_view text) { return {status, error_json(text)}; }

ApiReply ok_reply() { return {200, R"({"ok":true})"}; }

ApiReply unavailable_reply() { return error_reply(503, "The leaderboard is not available right now."); }

const json* field(const json& body, const char* name) {
    const auto it = body.find(name);
    return it == body.end() ? nullptr : &*it;
}

std::string text_field(const json& body, const char* name) {
    const json* value = field(body, name);
    if (value == nullptr) throw BadRequest{std::string("Missing field: ") + name + "."};
    if (!value->is_string()) throw BadRequest{std::string("The field ") + name + " must be text."};
    return value->get<std::string>();
}

std::optional<std::string> optional_text(const json& body, const char* name) {
    if (field(body, name) == nullptr || field(body, name)->is_null()) return std::nullopt;
    return text_field(body, name);
}

// Any JSON number that is finite. JSON has no NaN, but a huge literal such as 1e999 reads as
// infinity, and must be refused like a string would be.
double number_field(const json& body, const char* name) {
    const json* value = field(body, name);
    if (value == nullptr) throw BadRequest{std::string("Missing field: ") + name + "."};
    if (!value->is_number()) throw BadRequest{std::string("The field ") + name + " must be a number."};
    const double number = value->get<double>();
    if (!std::isfinite(number)) throw BadRequest{std::string("The field ") + name + " must be a finite number."};
    return number;
}

// Whole numbers may come with a fraction, which is dropped, as the game itself reads them.
int64_t whole_field(const json& body, const char* name, int64_t low, int64_t high) {
    const json* value = field(body, name);
    if (value != nullptr && value->is_number_integer()) {
        if (value->is_number_unsigned() && value->get<uint64_t>() > static_cast<uint64_t>(high)) {
            throw BadRequest{std::string("The field ") + name + " is out of range."};
        }
        const int64_t whole = value->is_number_unsigned() ? static_cast<int64_t>(value->get<uint64_t>())
                                                          : value->get<int64_t>();
        if (whole < low || whole > high) throw BadRequest{std::string("The field ") + name + " is out of range."};
        return whole;
    }
    const double number = std::trunc(number_field(body, name));
    if (number < static_cast<double>(low) || number > static_cast<double>(high)) {
        throw BadRequest{std::string("The field ") + name + " is out of range."};
    }
    return static_cast<int64_t>(number);
}

bool bool_field(const json& body, const char* name, bool fallback) {
    const json* value = field(body, name);
    if (value == nullptr || value->is_null()) return fallback;
    if (!value->is_boolean()) throw BadRequest{std::string("The field ") + name + " must be true or false."};
    return value->get<bool>();
}

std::string checked_name(const json& body) {
    NameCheck check = check_player_name(text_field(body, "name"));
    if (!check.ok()) throw BadRequest{check.error};
    return check.name;
}

// Codes are typed by people: blanks around them and lower case are forgiven.
std::string typed_code(const json& body) { return RoomStore::typed_code(text_field(body, "code")); }

// The aim only moves the rival's miniature, so a value a hair outside the allowed arc (a float
// rounded on the client) is pulled in; one pointing below the horizon is refused.
double checked_aim(double aim) {
    constexpr double LOW = -std::numbers::pi + VantuRace::AIM_MARGIN;
    constexpr double HIGH = -VantuRace::AIM_MARGIN;
    if (aim < -std::numbers::pi || aim > 0) throw BadRequest{std::string(VantuRace::REFUSE_AIM)};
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
    std::string out;
    JsonWriter w(out);
    const auto row = [&](const BoardRow& r) {
        w.begin_object().key("rank").value(r.rank).key("name").value(r.name).key("value").value(r.value);
        if (kind == BoardKind::solo) w.key("level").value(r.level);
        w.end_object();
    };
    w.begin_object().key("entries").begin_array();
    for (const BoardRow& r : top.entries) row(r);
    w.end_array().key("you");
    if (top.you) row(*top.you); else w.null();
    w.end_object();
    return out;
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
        reply = error_reply(400, bad.text);
    } catch (const std::exception& e) {
        log_event(LogLevel::error, std::string("internal error in ") + std::string(action) + ": " + e.what());
        reply = error_reply(500, "Something went wrong on the server.");
    }
    drain_events(wall_ms);
    if (reply) done(std::move(*reply));
}

void RaceApi::handle_json(std::string_view action, const json& parsed, std::string_view client, int64_t now,
                          int64_t wall_ms, ReplyDone done) {
    if (parsed.is_discarded() || !parsed.is_object()) {
        return done(error_reply(400, "The request body must be one JSON object."));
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
        (void)checked_name(body);
        if (action == "create") (void)bool_field(body, "bot", false);
    } catch (const BadRequest& bad) {
        return error_reply(400, bad.text);
    }
    return std::nullopt;
}

bool RaceApi::is_room_action(std::string_view action) {
    return action == "create" || action == "quick" || action == "join" || action == "poll" || action == "shot" ||
           action == "swap" || action == "rematch" || action == "leave";
}

ApiReply RaceApi::room_action(std::string_view action, const json& body, std::string_view client, int64_t now,
                              int64_t wall_ms) {
    ApiReply out = error_reply(404, "Unknown action.");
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

    if (action == "create") {
        const std::string name = checked_name(body);
        return room_reply(_rooms.create(name, bool_field(body, "bot", false), now, client));
    }
    if (action == "quick") return room_reply(_rooms.quick(checked_name(body), now, client));
    if (action == "join") {
        const std::string name = checked_name(body);
        return room_reply(_rooms.join(name, typed_code(body), now, client));
    }

    const bool in_room = action == "poll" || action == "shot" || action == "swap" || action == "rematch" ||
                         action == "leave";
    if (in_room) {
        const std::string code = typed_code(body);
        const std::string token = text_field(body, "token");
        if (action == "poll") {
            std::optional<double> aim;
            if (field(body, "aim") != nullptr) aim = checked_aim(number_field(body, "aim"));
            return poll_reply(code, token, aim, now);
        }
        if (action == "shot") {
            const double angle = number_field(body, "angle");
            const int round = static_cast<int>(whole_field(body, "round", 0, std::numeric_limits<int>::max()));
            return room_reply(_rooms.shot(code, token, angle, round, now));
        }
        if (action == "swap") {
            const int round = static_cast<int>(whole_field(body, "round", 0, std::numeric_limits<int>::max()));
            return room_reply(_rooms.swap(code, token, round, now));
        }
        if (action == "rematch") return room_reply(_rooms.rematch(code, token, now));
        return room_reply(_rooms.leave(code, token, now));
    }
    // The two halves of a quick match, for the cluster, which keeps the queue in Redis; they
    // never come from outside (HTTP requests reach only the actions above).
    if (action == QUICK_PAIR) return room_reply(_rooms.quick_pair(typed_code(body), checked_name(body), now, client));
    if (action == QUICK_ALONE) return room_reply(_rooms.quick_alone(checked_name(body), now, client));
    return std::nullopt;
}

std::optional<ApiReply> RaceApi::board_dispatch(std::string_view action, const json& body, int64_t wall_ms,
                                                ReplyDone& done) {

    if (action == "board/top") {
        const std::string kind_text = text_field(body, "kind");
        if (kind_text != "races" && kind_text != "solo") throw BadRequest{"Unknown leaderboard."};
        const BoardKind kind = kind_text == "races" ? BoardKind::races : BoardKind::solo;
        // A name that could never be on the board simply has no row.
        const NameCheck name = check_player_name(optional_text(body, "name").value_or(""));
        _board.top(kind, name.ok() ? name.name : "", [kind, done = std::move(done)](std::optional<BoardTop> top) {
            done(top ? ApiReply{200, board_json(*top, kind)} : unavailable_reply());
        });
        return std::nullopt;
    }
    if (action == "board/score") {
        const std::string name = checked_name(body);
        const int64_t best = whole_field(body, "best", 0, MAX_SOLO_SCORE);
        const int level = static_cast<int>(whole_field(body, "level", 0, MAX_LEVEL));
        _board.report_solo(name, best, level, wall_ms, [done = std::move(done)](bool written) {
            done(written ? ok_reply() : unavailable_reply());
        });
        return std::nullopt;
    }
    if (action == "ping") {
        const std::string id = text_field(body, "id");
        const bool well_formed = id.size() == 6 && id.find_first_not_of(INSTALL_ALPHABET) == std::string::npos;
        if (!well_formed) throw BadRequest{"The install id must be six characters."};
        // Only the id and the day it was first seen are kept; the version and the system
        // are read (so a malformed ping is refused) and forgotten.
        (void)optional_text(body, "v");
        (void)optional_text(body, "p");
        _board.count_install(id, utc_day(wall_ms), [done = std::move(done)](bool written) {
            done(written ? ok_reply() : error_reply(503, "The server could not record that right now."));
        });
        return std::nullopt;
    }
    return error_reply(404, "Unknown action.");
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
