/*
 * Keeps the game in step with one online race. Room states from polls, shots, swaps and rematches
 * all end in _paint, which stores the state, turns its remaining times into local deadlines,
 * begins new rounds and updates lobby, HUD, overlay and board. Requests are coroutines, so the
 * player may have left or entered another room before a reply arrives: _session, _visit and
 * _dropped decide whether it still counts. frame() does what cannot wait for a reply, such as
 * clocks, the give-up timer and a result held back by a shot in flight. _drop ends a race locally;
 * leave() resets the state for the next one.
 */
#include "race/duel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/text_util.h"
#include "wire/errors.h"

using json = nlohmann::json;

namespace {

// Has the shape of a refused request, so whoever awaits a shot handles a missing one as an
// ordinary error reply.
json no_shot() { return wire_error_object(WireError::no_shot, wire_error_text(WireError::no_shot)); }

// The result points into `s` or to a static default, so callers can read fields unchecked but must
// not keep the reference past a change to `s`.
const WireYou& you_of(const RoomSnapshot& s) {
    static const WireYou none;
    return s.you ? *s.you : none;
}

int score_of(const WireYou& you) { return you.game ? you.game->score : 0; }

// "%d:%02d" with the seconds rounded up.
std::string clock_text(double ms_left) {
    // Rounding up keeps the clock above zero until time has really run out: 61200 ms gives 62 and
    // "1:02", 1 ms gives "0:01", and a deadline already passed gives "0:00".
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
    // The handlers capture `this`, which holds because the client is a member and the controller
    // cannot be copied.
    client.snapshot.connect([this](const json& s) { _on_snapshot(s); });
    client.failed.connect([this](const std::string& m) { _on_failed(m); });
    client.latency.connect([this](double ms) { _on_latency(ms); });
    client.room_gone.connect([this](const std::string&) { _drop(ENDED_ROOM_GONE); });
    _play->duel = this;
}

VantuDuel::~VantuDuel() {
    // Tasks go first, since they use the members and the linked screens. The link is cleared only
    // if it still points here, so another controller that has taken it over keeps it.
    _tasks.cancel_all();
    if (_play->duel == this) _play->duel = nullptr;
}

std::string VantuDuel::status() const { return room.status; }

// ---- Lobby and entering ------------------------------------------------------------------------

void VantuDuel::show_lobby() {
    if (!_session) {
        _play->nav().go(NavEvent::lobby_opened);
        _lobby->open_menu();
        return;
    }
    _play->nav().go(NavEvent::race_waiting);
    // A session whose room has no status yet is presented as waiting.
    const std::string st = _has_room() ? status() : "";
    _lobby->present(st.empty() ? RoomSnapshot::WAITING : st, quick, client.room_code(), you_of(room).name,
                    room.opponent ? room.opponent->name : "Rival");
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

// The strings are taken by value because the coroutine can outlive the call that started it.
Task<void> VantuDuel::_enter(std::string action, std::string name, bool bot, std::string code) {
    _lobby->set_busy(true);
    _lobby->show_error("");
    quick = action == "quick";
    // Set before the request, because _on_latency reads it from the first poll on to keep the ping
    // hidden against a bot.
    vs_bot = bot;
    ping = -1;
    _overlay->set_ping(-2);
    const std::string player = trim(name);
    if (!player.empty()) _app->save_value("race-name", player);
    // An empty field keeps the address used before; an empty name is still sent, just not saved.
    const std::string server = trim(_lobby->server_text());
    if (!server.empty()) {
        client.base_url = server;
        _app->save_value("race-server", server);
    }
    // Checked after the field is taken over, so it judges the address the request would use, even
    // one kept from earlier. This exit must clear the busy state itself.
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
    // The client has handled the reply by now: the session has begun or the error line has its
    // text, so only the busy state remains.
    _lobby->set_busy(false);
}

// ---- Room states -------------------------------------------------------------------------------

void VantuDuel::_on_snapshot(const json& reply) {
    const RoomSnapshot s = wire_read<RoomSnapshot>(reply).value;
    // A state without the player's seat changes nothing, not even the lost-connection timer.
    if (!s.you) return;
    _lost_since = 0;
    _told_unreachable = false;
    // The poll went through: a message that the connection is lost is no longer true.
    if (_told_lost) _app->withdraw_toast();
    _told_lost = false;
    if (!_session) {
        _session = true;
        // Makes replies still under way from an earlier room stale. With round_number back at 0, a
        // first state of round 1 differs from it, so _paint begins the race.
        ++_visit;
        round_number = 0;
        room = RoomSnapshot{};
        ending = false;
        _overlay->reset_replay();
    }
    _paint(s);
}

std::string VantuDuel::_short_rival() const {
    const std::string full = trim(room.opponent ? room.opponent->name : "");
    // A name without blanks gives npos and is kept whole before the cut: "Maximiliana Rossi"
    // becomes "Maximilian", and a blank name ends as "Rival".
    std::string first = full.substr(0, full.find_first_of(" \t\r\n"));
    if (first.size() > 10) first.resize(10);
    return first.empty() ? "Rival" : first;
}

void VantuDuel::_paint(const RoomSnapshot& s) {
    if (!_dropped.empty()) return;  // a late reply from a server we have given up on
    // Stored before the rest, because _short_rival, status and _finish read `room` rather than
    // `s`.
    room = s;
    const double now = _wall();
    // The server sends time left, not a time of day, so the two clocks need not agree. Each state
    // sets the deadlines anew and frame() counts down between them.
    deadline = now + static_cast<double>(s.remaining);
    countdown_at = now + static_cast<double>(s.starts_in);

    const WireYou& you = you_of(s);
    const std::optional<WireRival>& rival = s.opponent;
    const std::string short_name = _short_rival();
    hud.rival_name = short_name;
    _overlay->set_rival_name(short_name);
    hud.rival_left = rival ? std::to_string(rival->remaining) : "\u2013";
    hud.my_wins = you.wins;
    hud.rival_wins = rival ? rival->wins : 0;
    _overlay->set_rival(rival);

    const std::optional<WireGame>& game = you.game;
    // A rematch comes through here too, as a state with another round number. Clearing `ending`
    // lets the new round announce its own end.
    if (s.round != round_number) {
        round_number = s.round;
        ending = false;
        _overlay->reset_replay();
        // The replay was reset after the rival was first handed over, so the rival is given again.
        _overlay->set_rival(rival);
        const std::string shape = s.shape.empty() ? "full" : s.shape;
        _play->begin_race(game.value_or(WireGame{}), RaceRoundInfo{client.room_code(), round_number, shape});
        _play->nav().go(NavEvent::race_waiting);
        _app->racing_changed();
    }

    const std::string st = status();
    if (st == RoomSnapshot::WAITING || st == RoomSnapshot::COUNTDOWN) {
        const std::string wanted = st == RoomSnapshot::COUNTDOWN ? "found" : (quick ? "search" : "create");
        // Presents only on a change of view, not at every poll: a quick match stays on "search"
        // until the countdown asks for "found".
        if (!_lobby->visible() || _lobby->view_name() != wanted) {
            _lobby->present(st, quick, client.room_code(), you.name, rival ? rival->name : "Rival");
        }
    } else if (st == RoomSnapshot::PLAYING) {
        if (_lobby->visible()) _lobby->hide();
        // A shot may have been counted without its answer arriving, so the server's board replaces
        // the local one. connection_lost is cleared only after it has chosen both this step and
        // the event below.
        if (connection_lost && !_in_flight() && game) _play->receive_game(*game, false);
        // Back to play after a lost connection, or when the room starts playing.
        _play->nav().go(connection_lost ? NavEvent::race_reconnected : NavEvent::race_playing);
        connection_lost = false;
    }
    // A board with a shot flying or resolving is left alone; a later state refreshes it once it
    // has settled.
    if (game && (st == RoomSnapshot::PLAYING || st == RoomSnapshot::FINISHED) && !_in_flight()) {
        _play->refresh_game(*game, static_cast<double>(you.garbage_in));
    }
    if (st == RoomSnapshot::FINISHED) _finish();
    _app->sync_ui();
}

void VantuDuel::_finish() {
    // Runs every frame while the room is finished, so a result held back by a shot appears once
    // the shot settles. Steps that must happen once are guarded by `ending`; the dialog is
    // refilled each time, which shows a rival getting ready or leaving.
    if (!_has_room() || status() != RoomSnapshot::FINISHED || _in_flight()) return;
    if (_lobby->visible()) _lobby->hide();
    const WireYou& you = you_of(room);
    const std::optional<WireRival>& rival = room.opponent;

    RaceResult result;
    // A race ended on this side has no winner to judge and no rematch, so it shows the reason and
    // the last known scores.
    if (!_dropped.empty()) {
        if (!ending) {
            ending = true;
            _play->nav().go(NavEvent::race_over);
            _play->sfx("gameOver");
        }
        result.eyebrow = ENDED;
        result.copy = _dropped;
        result.score_you = score_of(you);
        result.score_rival = rival ? rival->score : 0;
        result.rival_label = _short_rival();
        result.primary = "Home";
        _app->show_race_result(result);
        return;
    }
    // These cases must match rematch(), which leaves when the rival is gone and does nothing once
    // the player is ready. With only the player ready the button reads "Waiting…", with both
    // "Starting…".
    if (!rival || !rival->connected) {
        result.primary = "Home";
    } else if (you.ready) {
        result.primary = rival->ready ? "Starting\u2026" : "Waiting\u2026";
        result.primary_disabled = true;
    } else {
        result.primary = "Play again";
        result.link = "Home";
    }
    const std::string winner = room.winner;
    if (!ending) {
        ending = true;
        _play->nav().go(NavEvent::race_over);
        _play->sfx(winner == RoomSnapshot::WON ? "win" : "gameOver");
        // The round's last word is the server's: a shot refused because time ran out, or a
        // landing that came while that shot flew, would otherwise leave a board on screen that
        // never was.
        if (you.game) _play->receive_game(*you.game, false);
        connection_lost = false;
    }
    // Any text other than WON or LOST, the empty one included, reads as a draw, though a draw
    // plays the same sound as a loss.
    result.eyebrow = winner == RoomSnapshot::WON ? "You win!" : winner == RoomSnapshot::LOST ? "You lose" : "Draw";
    result.copy = room.reason;
    result.score_you = score_of(you);
    result.score_rival = rival ? rival->score : 0;
    result.rival_label = _short_rival();
    result.result_win = winner == RoomSnapshot::WON;
    _app->show_race_result(result);
}

void VantuDuel::frame() {
    client.aim = _play->angle;
    const double now = _wall();
    // Both tests are needed: failed() sets connection_lost without a start time, so only failing
    // polls run this timer. Lost at 100000 with the default 15000, the race is dropped from 115000
    // on.
    if (connection_lost && _lost_since > 0 && now - _lost_since >= give_up_ms) _drop(ENDED_UNREACHABLE);
    // Comes after the drop, which may just have emptied the room.
    if (!_has_room()) return;
    const std::string st = status();
    if (st == RoomSnapshot::PLAYING) {
        hud.race_clock = clock_text(deadline - now);
    } else if (st == RoomSnapshot::FINISHED) {
        hud.race_clock = "Finished";
        _finish();
    } else {
        hud.race_clock = "Get ready";
    }
    if (st == RoomSnapshot::COUNTDOWN) {
        // Held at 1 or more, so a late state never shows 0 or less: 2300 ms left gives 3, and a
        // countdown already over gives 1.
        const int secs = std::max(1, static_cast<int>(std::ceil((countdown_at - now) / 1000)));
        _lobby->set_countdown(std::to_string(secs));
    } else {
        _lobby->set_countdown("");
    }
    hud.wins_shown = hud.my_wins + hud.rival_wins > 0;
}

// ---- Client events -----------------------------------------------------------------------------

void VantuDuel::_on_failed(const std::string& message) {
    // Without a session the failure belongs to an entry, so it goes to the lobby.
    if (!_session) {
        _lobby->show_error(message);
        return;
    }
    // The kind of failure is told by its first words, so these prefixes must change together with
    // INTERRUPTED and UNREACHABLE in the client.
    if (message.starts_with("Connection interrupted")) {
        connection_lost = true;
        // Only the first report starts the timer; later ones in the same outage must not push the
        // end back.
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
    // Copied now, because leave() empties the room.
    const std::string st = status();
    if (st == RoomSnapshot::WAITING || st == RoomSnapshot::COUNTDOWN || !_has_room()) {
        // Nothing was played yet: back to the lobby's menu, with the reason on its error line.
        leave();
        // leave() has ended the session, so this opens the menu instead of the room's waiting
        // view.
        show_lobby();
        _lobby->show_error(reason);
        return;
    }
    // The server had ended the race and said how before the room went away (a finished room
    // is reclaimed once both players have gone): its result stands, and with no room left
    // there is no rematch to ask for ("Play again" leaves).
    if (st == RoomSnapshot::FINISHED) {
        if (room.opponent) room.opponent->connected = false;
        return;
    }
    // Set before _finish, which picks its result by it; from here on _paint also ignores late
    // states.
    _dropped = reason;
    connection_lost = false;
    // Forced locally, since _finish and frame() show a result only for a finished room.
    room.status = RoomSnapshot::FINISHED;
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
        // The first sample after none is taken whole, later ones are smoothed: 100 followed by 200
        // gives 130.
        ping = ping < 0 ? ms : ping * 0.7 + ms * 0.3;
    }
    _overlay->set_ping(ping);
}

// ---- Shots and swaps ---------------------------------------------------------------------------

ShotReply VantuDuel::shoot(double angle) {
    // Set before the task starts, so nothing else is sent in between. The caller's handle is
    // resolved by the task later.
    _busy = true;
    ShotReply reply(*_scheduler);
    _tasks.start(_send_shot(reply, angle));
    return reply;
}

Task<void> VantuDuel::_send_shot(ShotReply reply, double angle) {
    // The cooldown runs from sending: an answer after 150 ms leaves 250 ms to wait, one after 600
    // ms has used it up. The reply is resolved before that wait, so only the next shot is held
    // back.
    const double sent = _scheduler->clock().monotonic_ms();
    // Each request is made into its task in a statement of its own: GCC 12 frees a temporary
    // that spans a co_await inside a coroutine twice.
    Task<json> request = client.send(ShotRequest{client.room_code(), client.room_token(), angle, round_number});
    reply.resolve(co_await std::move(request));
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
    // Leaves _lost_since alone: if polls still succeed, the next playing state restores the
    // server's board and resumes play.
    connection_lost = true;
}

void VantuDuel::accept(const json& snapshot) {
    const RoomSnapshot s = wire_read<RoomSnapshot>(snapshot).value;
    // A reply that comes after leaving must not fill the room again.
    if (_session && s.you) _paint(s);
}

void VantuDuel::swap() {
    // Shares _busy with shots, so a swap and a shot are never under way together.
    if (_busy || status() != RoomSnapshot::PLAYING) return;
    _busy = true;
    _tasks.start(_send_swap());
}

Task<void> VantuDuel::_send_swap() {
    const uint64_t visit = _visit;
    Task<json> request = client.send(SwapRequest{client.room_code(), client.room_token(), round_number});
    const json reply = co_await std::move(request);
    if (error_of(reply)) {
        _app->lasting_toast(words_for(reply));
    } else if (_session && _visit == visit) {
        const RoomSnapshot s = wire_read<RoomSnapshot>(reply).value;
        // Taken separately because _paint skips the board while a shot is in flight.
        if (s.you && s.you->game) _play->take_colours(s.you->game->current, s.you->game->next);
        if (s.you) _paint(s);
    }
    // Reached after refusals and stale replies too; otherwise shooting would stay blocked.
    _busy = false;
}

void VantuDuel::rematch() {
    if (!_dropped.empty()) {
        leave();
        return;
    }
    if (!room.opponent || !room.opponent->connected) {
        leave();
        return;
    }
    if (you_of(room).ready) return;
    _tasks.start(_send_rematch());
}

Task<void> VantuDuel::_send_rematch() {
    const uint64_t visit = _visit;
    Task<json> request = client.send(RematchRequest{client.room_code(), client.room_token()});
    const json reply = co_await std::move(request);
    if (error_of(reply)) {
        _app->lasting_toast(words_for(reply));
    } else if (const RoomSnapshot s = wire_read<RoomSnapshot>(reply).value; _session && _visit == visit && s.you) {
        // Shows the player's changed ready state without waiting for the next poll.
        _paint(s);
    }
}

void VantuDuel::leave() {
    // Remembered before the reset, so closing a lobby without a session sends no leave request.
    const bool was_in_room = _session;
    // Requests under way are not cancelled; clearing this is what makes their late replies
    // ignored.
    _session = false;
    quick = false;
    room = RoomSnapshot{};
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
