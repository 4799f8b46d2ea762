#include "race/duel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/text_util.h"
#include "net/wire_fields.h"

using json = nlohmann::json;

namespace {

const json NONE;  // null

// A field of a room state by reference: null when missing (the wire_* readers give defaults).
const json& field(const json& obj, const char* key) {
    const json* v = wire_field(obj, key);
    return v != nullptr ? *v : NONE;
}
json no_shot() { return json{{"error", "No shot in flight."}}; }

// The code and token of the room the client is in. Built outside the coroutines: GCC 12 cannot
// keep the string literals of a braced JSON initializer inside a coroutine frame.
json room_body(const VantuRoomClient& client) {
    return json{{"code", client.room_code()}, {"token", client.room_token()}};
}

const json& opponent_of(const json& s) {
    const json& o = field(s, "opponent");
    return o.is_object() ? o : NONE;
}

// "%d:%02d" with the seconds rounded up.
std::string clock_text(double ms_left) {
    const int secs = static_cast<int>(std::ceil(std::max(0.0, ms_left) / 1000));
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d:%02d", secs / 60, secs % 60);
    return buf;
}

}  // namespace

VantuDuel::VantuDuel(Scheduler& scheduler, VantuPlay& play, DuelShell& app, DuelLobby& lobby,
                     DuelOverlay& overlay, std::string base_url)
    : client(scheduler, std::move(base_url)),
      _scheduler(&scheduler),
      _play(&play),
      _app(&app),
      _lobby(&lobby),
      _overlay(&overlay) {
    client.snapshot.connect([this](const json& s) { _on_snapshot(s); });
    client.failed.connect([this](const std::string& m) { _on_failed(m); });
    client.latency.connect([this](double ms) { _on_latency(ms); });
    client.room_gone.connect([this](const std::string&) { _drop(ENDED_ROOM_GONE); });
    _play->duel = this;
}

VantuDuel::~VantuDuel() {
    _tasks.cancel_all();
    if (_play->duel == this) _play->duel = nullptr;
}

std::string VantuDuel::status() const { return wire_text(room, "status"); }

// ---- Lobby and entering ------------------------------------------------------------------------

void VantuDuel::show_lobby() {
    if (!_session) {
        _play->nav().go(NavEvent::lobby_opened);
        _lobby->open_menu();
        return;
    }
    _play->nav().go(NavEvent::race_waiting);
    const std::string st = room.empty() ? "waiting" : status();
    _lobby->present(st.empty() ? "waiting" : st, quick, client.room_code(),
                    wire_text(field(room, "you"), "name", "You"),
                    wire_text(opponent_of(room), "name", "Rival"));
}

void VantuDuel::request_create(std::string name, bool bot) {
    _tasks.start(_enter("create", std::move(name), bot, ""));
}
void VantuDuel::request_join(std::string name, std::string code) {
    _tasks.start(_enter("join", std::move(name), false, std::move(code)));
}
void VantuDuel::request_quick(std::string name) {
    _tasks.start(_enter("quick", std::move(name), false, ""));
}

Task<void> VantuDuel::_enter(std::string action, std::string name, bool bot, std::string code) {
    _lobby->set_busy(true);
    _lobby->show_error("");
    quick = action == "quick";
    vs_bot = bot;
    ping = -1;
    _overlay->set_ping(-2);
    const std::string player = trim(name);
    if (!player.empty()) _app->save_value("race-name", player);
    const std::string server = trim(_lobby->server_text());
    if (!server.empty()) {
        client.base_url = server;
        _app->save_value("race-server", server);
    }
    if (_app->mobile_release() && client.base_url.starts_with("http://")) {
        _lobby->set_busy(false);
        _lobby->show_error("The race server must use https.");
        co_return;
    }
    if (action == "quick") {
        co_await client.quick_match(player);
    } else if (action == "join") {
        co_await client.join_room(player, code);
    } else {
        co_await client.create_room(player, bot);
    }
    _lobby->set_busy(false);
}

// ---- Room states -------------------------------------------------------------------------------

void VantuDuel::_on_snapshot(const json& s) {
    if (!s.is_object() || !s.contains("you")) return;
    _lost_since = 0;
    _told_unreachable = false;
    // The poll went through: a message that the connection is lost is no longer true.
    if (_told_lost) _app->withdraw_toast();
    _told_lost = false;
    if (!_session) {
        _session = true;
        ++_visit;
        round_number = 0;
        room = json::object();
        ending = false;
        _overlay->reset_replay();
    }
    _paint(s);
}

std::string VantuDuel::_short_rival() const {
    const std::string full = trim(wire_text(opponent_of(room), "name"));
    std::string first = full.substr(0, full.find_first_of(" \t\r\n"));
    if (first.size() > 10) first.resize(10);
    return first.empty() ? "Rival" : first;
}

void VantuDuel::_paint(const json& s) {
    if (!_dropped.empty()) return;  // a late reply from a server we have given up on
    room = s;
    const double now = _wall();
    deadline = now + wire_number(s, "remaining");
    countdown_at = now + wire_number(s, "startsIn");

    const json& you = field(s, "you");
    const json& rival = opponent_of(s);
    const std::string short_name = _short_rival();
    hud.rival_name = short_name;
    _overlay->set_rival_name(short_name);
    hud.rival_left = rival.is_object() ? std::to_string(wire_int(rival, "remaining")) : "\u2013";
    hud.my_wins = wire_int(you, "wins");
    hud.rival_wins = wire_int(rival, "wins");
    _overlay->set_rival(rival.is_object() ? rival : json::object());

    const json& game = field(you, "game");
    const int round = wire_int(s, "round");
    if (round != round_number) {
        round_number = round;
        ending = false;
        _overlay->reset_replay();
        _overlay->set_rival(rival.is_object() ? rival : json::object());
        const std::string shape = wire_text(s, "shape", "full");
        _play->begin_race(game.is_object() ? game : json::object(),
                          RaceRoundInfo{client.room_code(), round_number, shape.empty() ? "full" : shape});
        _play->nav().go(NavEvent::race_waiting);
        _app->racing_changed();
    }

    const std::string st = status();
    if (st == "waiting" || st == "countdown") {
        const std::string wanted = st == "countdown" ? "found" : (quick ? "search" : "create");
        if (!_lobby->visible() || _lobby->view_name() != wanted) {
            _lobby->present(st, quick, client.room_code(), wire_text(you, "name", "You"),
                            wire_text(rival, "name", "Rival"));
        }
    } else if (st == "playing") {
        if (_lobby->visible()) _lobby->hide();
        if (connection_lost && !_in_flight() && game.is_object()) _play->receive_game(game, false);
        // Back to play after a lost connection, or when the room starts playing.
        _play->nav().go(connection_lost ? NavEvent::race_reconnected : NavEvent::race_playing);
        connection_lost = false;
    }
    if (game.is_object() && (st == "playing" || st == "finished") && !_in_flight()) {
        _play->refresh_game(game, wire_number(you, "garbageIn"));
    }
    if (st == "finished") _finish();
    _app->sync_ui();
}

void VantuDuel::_finish() {
    if (room.empty() || status() != "finished" || _in_flight()) return;
    if (_lobby->visible()) _lobby->hide();
    const json& you = field(room, "you");
    const json& rival = opponent_of(room);

    RaceResult result;
    if (!_dropped.empty()) {
        if (!ending) {
            ending = true;
            _play->nav().go(NavEvent::race_over);
            _play->sfx("gameOver");
        }
        result.eyebrow = ENDED;
        result.copy = _dropped;
        result.score_you = wire_int(field(you, "game"), "score");
        result.score_rival = wire_int(rival, "score");
        result.rival_label = _short_rival();
        result.primary = "Home";
        _app->show_race_result(result);
        return;
    }
    if (!rival.is_object() || !wire_flag(rival, "connected")) {
        result.primary = "Home";
    } else if (wire_flag(you, "ready")) {
        result.primary = wire_flag(rival, "ready") ? "Starting\u2026" : "Waiting\u2026";
        result.primary_disabled = true;
    } else {
        result.primary = "Play again";
        result.link = "Home";
    }
    const std::string winner = wire_text(room, "winner");
    if (!ending) {
        ending = true;
        _play->nav().go(NavEvent::race_over);
        _play->sfx(winner == "you" ? "win" : "gameOver");
        // The round's last word is the server's: a shot refused because time ran out, or a
        // landing that came while that shot flew, would otherwise leave a board on screen that
        // never was.
        const json& game = field(you, "game");
        if (game.is_object()) _play->receive_game(game, false);
        connection_lost = false;
    }
    result.eyebrow = winner == "you" ? "You win!" : winner == "opponent" ? "You lose" : "Draw";
    result.copy = wire_text(room, "reason");
    result.score_you = wire_int(field(you, "game"), "score");
    result.score_rival = wire_int(rival, "score");
    result.rival_label = _short_rival();
    result.result_win = winner == "you";
    _app->show_race_result(result);
}

void VantuDuel::frame() {
    client.aim = _play->angle;
    const double now = _wall();
    if (connection_lost && _lost_since > 0 && now - _lost_since >= give_up_ms) _drop(ENDED_UNREACHABLE);
    if (room.empty()) return;
    const std::string st = status();
    if (st == "playing") {
        hud.race_clock = clock_text(deadline - now);
    } else if (st == "finished") {
        hud.race_clock = "Finished";
        _finish();
    } else {
        hud.race_clock = "Get ready";
    }
    if (st == "countdown") {
        const int secs = std::max(1, static_cast<int>(std::ceil((countdown_at - now) / 1000)));
        _lobby->set_countdown(std::to_string(secs));
    } else {
        _lobby->set_countdown("");
    }
    hud.wins_shown = hud.my_wins + hud.rival_wins > 0;
}

// ---- Client events -----------------------------------------------------------------------------

void VantuDuel::_on_failed(const std::string& message) {
    if (!_session) {
        _lobby->show_error(message);
        return;
    }
    if (message.starts_with("Connection interrupted")) {
        connection_lost = true;
        if (_lost_since == 0) _lost_since = _wall();
        _play->nav().go(NavEvent::race_waiting);
        _app->lasting_toast(VantuRoomClient::INTERRUPTED);
        _told_lost = true;
    } else if (message.starts_with("Cannot reach")) {
        // Said once: it stays on screen until a poll goes through again.
        if (!_told_unreachable) _app->lasting_toast(VantuRoomClient::UNREACHABLE);
        _told_unreachable = _told_lost = true;
    } else {
        _app->lasting_toast(message);
    }
}

void VantuDuel::_drop(std::string_view reason) {
    if (!_session || !_dropped.empty()) return;
    client.leave_room();  // stops the polls; the leave goes out in case the server still hears
    const std::string st = status();
    if (st == "waiting" || st == "countdown" || room.empty()) {
        // Nothing was played yet: back to the lobby's menu, with the reason on its error line.
        leave();
        show_lobby();
        _lobby->show_error(reason);
        return;
    }
    _dropped = reason;
    connection_lost = false;
    room["status"] = "finished";
    _finish();
    _app->sync_ui();
}

void VantuDuel::_on_latency(double ms) {
    if (!_session || vs_bot) {
        _overlay->set_ping(-2);
        return;
    }
    if (ms < 0) {
        ping = -1;
    } else {
        ping = ping < 0 ? ms : ping * 0.7 + ms * 0.3;
    }
    _overlay->set_ping(ping);
}

// ---- Shots and swaps ---------------------------------------------------------------------------

ShotReply VantuDuel::shoot(double angle) {
    _busy = true;
    ShotReply reply(*_scheduler);
    _tasks.start(_send_shot(reply, angle));
    return reply;
}

Task<void> VantuDuel::_send_shot(ShotReply reply, double angle) {
    const double sent = _scheduler->clock().monotonic_ms();
    json body = room_body(client);
    body["angle"] = angle;
    body["round"] = round_number;
    reply.resolve(co_await client.post(std::string("shot"), std::move(body)));
    // The next shot only once this one is answered and a short beat has passed.
    co_await _scheduler->delay(SHOT_COOLDOWN - (_scheduler->clock().monotonic_ms() - sent));
    _busy = false;
}

Task<json> VantuDuel::await_shot(ShotReply reply) {
    if (!reply) co_return no_shot();
    co_return co_await reply;
}

void VantuDuel::failed(std::string_view message) {
    _app->lasting_toast(message);
    _play->nav().go(NavEvent::race_waiting);
    connection_lost = true;
}

void VantuDuel::accept(const json& snapshot) {
    if (_session) _paint(snapshot);
}

void VantuDuel::swap() {
    if (_busy || status() != "playing") return;
    _busy = true;
    _tasks.start(_send_swap());
}

Task<void> VantuDuel::_send_swap() {
    const uint64_t visit = _visit;
    json body = room_body(client);
    body["round"] = round_number;
    const json reply = co_await client.post(std::string("swap"), std::move(body));
    if (reply.contains("error")) {
        _app->lasting_toast(wire_text(reply, "error", reply["error"].dump()));
    } else if (_session && _visit == visit) {
        const json& game = field(field(reply, "you"), "game");
        _play->take_colours(wire_int(game, "current", _play->current), wire_int(game, "next", _play->next_colour));
        _paint(reply);
    }
    _busy = false;
}

void VantuDuel::rematch() {
    if (!_dropped.empty()) {
        leave();
        return;
    }
    const json& rival = opponent_of(room);
    if (!rival.is_object() || !wire_flag(rival, "connected")) {
        leave();
        return;
    }
    if (wire_flag(field(room, "you"), "ready")) return;
    _tasks.start(_send_rematch());
}

Task<void> VantuDuel::_send_rematch() {
    const uint64_t visit = _visit;
    const json reply = co_await client.post(std::string("rematch"), room_body(client));
    if (reply.contains("error")) {
        _app->lasting_toast(wire_text(reply, "error", reply["error"].dump()));
    } else if (_session && _visit == visit) {
        _paint(reply);
    }
}

void VantuDuel::leave() {
    const bool was_in_room = _session;
    _session = false;
    quick = false;
    room = json::object();
    round_number = 0;
    ending = false;
    connection_lost = false;
    _lost_since = 0;
    _told_unreachable = false;
    _dropped.clear();
    vs_bot = false;
    ping = -1;
    _overlay->set_ping(-2);
    _overlay->reset_replay();
    _lobby->hide();
    _app->racing_changed();
    _play->back_to_solo(!was_in_room);
    if (was_in_room) client.leave_room();
}
