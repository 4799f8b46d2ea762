/*
 * Turns a room into the state one seat may see, by two routes. room_json() appends straight into
 * one string through the write_ functions, while room_snapshot() fills message structs through the
 * _message functions. Both take their derived values from garbage_in(), winner_for(), reason_for()
 * and remaining_ms(), so a change to one of those rules reaches both. Only the first route reads
 * the text cached in the seats, which refresh_wire() has to bring up to date beforehand. A key
 * added or moved on one route needs the same change on the other.
 */
#include "server/wire.h"

#include <algorithm>

#include "rules/board.h"
#include "wire/errors.h"

namespace {

// The fast path below writes the keys of wire/messages' RoomSnapshot, WireYou, WireGame,
// WireRival and WireEffects by hand, in their tables' order; room_snapshot() further down is
// the same state through the typed writer, and the two are tested byte-equal.

bool has_game(const Room& room) { return room.round > 0; }

// The text is cached per seat revision, so it may hold only state that a new revision accompanies.
// A value that moves with the clock, such as garbageIn, belongs in write_you() instead.
void write_game(JsonWriter& w, const RacerState& g) {
    w.begin_object();
    w.key("board").cells(g.board);
    w.key("score").value(g.score);
    w.key("shots").value(g.shots);
    w.key("misses").value(g.misses);
    w.key("combo").value(g.combo);
    w.key("initial").value(g.initial);
    w.key("current").value(g.current);
    w.key("next").value(g.next);
    w.key("incoming").value(g.incoming);
    w.key("landed").value(g.landed);
    w.key("lastLanding").cells(g.last_landing);
    w.key("colors").value(g.colors);
    w.key("state").value(status_name(g.status));
    w.end_object();
}

// Brings the seat's cached game JSON and board text up to its revision.
void refresh_wire(const Seat& seat) {
    // Equal revisions mean the cached text is reused as it is, so a change to seat.game shows up
    // here only once seat.revision has changed too. The cache is written through a const Seat: two
    // threads must not serialize the same seat at once without a lock.
    if (seat.wire_revision == seat.revision) return;
    seat.wire_game.clear();
    JsonWriter w(seat.wire_game);
    write_game(w, seat.game);
    seat.wire_board = VantuBoard::pack(seat.game.board);
    // Stored last, so if building the text throws, the revisions still differ and the next call
    // builds it again.
    seat.wire_revision = seat.revision;
}

// Milliseconds until the waiting garbage lands: due at 5000, it gives 800 at 4200 and 0 at 5300. 0
// therefore means either nothing on its way or due already; the game's incoming count tells them
// apart.
int64_t garbage_in(const Seat& seat, const Room& room, int64_t now) {
    if (room.status != RoomStatus::playing || seat.game.incoming <= 0 || seat.garbage_due == 0) return 0;
    return std::max<int64_t>(0, seat.garbage_due - now);
}

void write_you(JsonWriter& w, const Room& room, int seat, int64_t now) {
    const Seat& me = room.seats[seat];
    w.begin_object();
    w.key("name").value(me.name);
    w.key("wins").value(me.wins);
    w.key("ready").value(me.ready);
    w.key("connected").value(me.connected);
    w.key("garbageIn").value(garbage_in(me, room, now));
    w.key("game");
    if (has_game(room)) {
        refresh_wire(me);
        // The cached text is already a complete JSON object, so it is pasted in unquoted.
        w.raw(me.wire_game);
    } else {
        w.begin_object().end_object();
    }
    w.end_object();
}

void write_opponent(JsonWriter& w, const Room& room, int seat) {
    // Seats are numbered 0 and 1, so 1 - seat is the other one; any other seat number would index
    // wrongly.
    const Seat& rival = room.seats[1 - seat];
    if (!rival.taken) {
        w.null();
        return;
    }
    const bool game = has_game(room);
    w.begin_object();
    w.key("name").value(rival.name);
    w.key("wins").value(rival.wins);
    w.key("remaining").value(game ? rival.game.board.size() : size_t{0});
    w.key("score").value(game ? rival.game.score : 0);
    w.key("connected").value(rival.connected);
    w.key("ready").value(rival.ready);
    w.key("bot").value(rival.bot);
    w.key("current");
    if (game) w.value(rival.game.current); else w.null();
    w.key("aim").value(rival.aim);
    // Has to run before wire_board is read below. It also builds the rival's game JSON, which the
    // rival's own reply then reuses at the same revision.
    if (game) refresh_wire(rival);
    w.key("board").value(game ? std::string_view(rival.wire_board) : std::string_view());
    w.key("incoming").value(game ? rival.game.incoming : 0);
    w.key("shot").begin_object();
    w.key("n").value(rival.shot_n).key("angle").value(rival.shot_angle).key("color").value(rival.shot_color);
    w.end_object();
    w.end_object();
}

void write_effects(JsonWriter& w, const RaceShot& shot) {
    w.begin_object();
    w.key("popped").cells(shot.popped);
    w.key("dropped").cells(shot.dropped);
    w.key("gain").value(shot.gain);
    w.key("sent").value(shot.sent);
    w.key("combo").value(shot.combo);
    w.key("placed").begin_object().key("r").value(shot.placed.r).key("c").value(shot.placed.c).end_object();
    w.end_object();
}

std::string_view winner_for(const Room& room, int seat) {
    if (room.status != RoomStatus::finished) return "";
    // A negative winner is a draw. Tested before the comparison, since -1 matches neither seat and
    // both players would be told they lost.
    if (room.winner < 0) return RoomSnapshot::DRAW;
    return room.winner == seat ? RoomSnapshot::WON : RoomSnapshot::LOST;
}

int64_t remaining_ms(const Room& room, int64_t now, const RoomTimings& timings) {
    switch (room.status) {
        case RoomStatus::waiting:
        // The race clock has not started, so the full length is shown. During the countdown
        // phase_end is the moment the race starts, not its end, and is reported as startsIn.
        case RoomStatus::countdown: return timings.race_ms;
        case RoomStatus::playing: return std::max<int64_t>(0, room.phase_end - now);
        case RoomStatus::finished: break;
    }
    return 0;
}

}  // namespace

std::string_view reason_for(const Room& room, int seat) {
    const bool won = room.winner == seat;
    // Until the room is finished its cause is ignored, so the switch falls through to the
    // practice-bot line or an empty text. The views returned point at string literals and stay
    // valid after the room is gone.
    switch (room.status == RoomStatus::finished ? room.cause : EndCause::none) {
        case EndCause::cleared:
            return won ? "You cleared your board first!" : "Your rival cleared their board first.";
        case EndCause::lost:
            return won ? "Your rival's bubbles reached the line." : "Your bubbles reached the line.";
        case EndCause::time_up:
            if (room.winner < 0) return "Time's up with the same number of bubbles left: a draw.";
            return won ? "Time's up: you had fewer bubbles left." : "Time's up: your rival had fewer bubbles left.";
        case EndCause::left_race: return won ? "Your rival left the race." : "You left the race.";
        case EndCause::left_countdown:
            return won ? "Your rival left before the start." : "You left before the start.";
        case EndCause::none: break;
    }
    if (room.bot_stepped_in) return "No other racer came along, so a practice bot stepped in.";
    return "";
}

std::string room_json(const RoomReply& reply, int64_t now, const RoomTimings& timings) {
    const Room& room = *reply.room;
    const int seat = reply.seat;
    std::string out;
    // A starting capacity that saves regrowing the string, not a limit: a longer reply still fits.
    out.reserve(3072);
    JsonWriter w(out);
    w.begin_object();
    w.key("code").value(room.code);
    // The viewer's own token, and only when the reply asks for it; write_opponent() leaves the
    // rival's out.
    if (reply.with_token) w.key("token").value(room.seats[seat].token);
    w.key("status").value(status_name(room.status));
    w.key("round").value(room.round);
    // Before the first race the round is 0, and the shape shown is that of round 1.
    w.key("shape").value(VantuRace::arena_shape_for(std::max(room.round, 1)));
    w.key("remaining").value(remaining_ms(room, now, timings));
    w.key("startsIn").value(room.status == RoomStatus::countdown ? std::max<int64_t>(0, room.phase_end - now)
                                                                 : int64_t{0});
    w.key("winner").value(winner_for(room, seat));
    w.key("reason").value(reason_for(room, seat));
    // Seat 1 is read whichever seat is viewing, so both get the same answer; opponent.bot depends
    // on the viewer.
    w.key("vsBot").value(room.seats[1].bot);
    w.key("you");
    write_you(w, room, seat, now);
    w.key("opponent");
    write_opponent(w, room, seat);
    // Without a shot the key is left out altogether, unlike opponent, which is written as null
    // when the seat is free.
    if (reply.effects) {
        w.key("effects");
        write_effects(w, *reply.effects);
    }
    w.end_object();
    return out;
}

namespace {

WireGame game_message(const RacerState& g) {
    WireGame out;
    out.board = g.board;
    out.score = g.score;
    out.shots = g.shots;
    out.misses = g.misses;
    out.combo = g.combo;
    out.initial = g.initial;
    out.current = g.current;
    out.next = g.next;
    out.incoming = g.incoming;
    out.landed = g.landed;
    out.last_landing = g.last_landing;
    out.colors = g.colors;
    out.state = std::string(status_name(g.status));
    return out;
}

WireYou you_message(const Room& room, int seat, int64_t now) {
    const Seat& me = room.seats[seat];
    WireYou out;
    out.name = me.name;
    out.wins = me.wins;
    out.ready = me.ready;
    out.connected = me.connected;
    out.garbage_in = garbage_in(me, room, now);
    // Left at its default before the first round, the counterpart of the empty object in
    // write_you().
    if (has_game(room)) out.game = game_message(me.game);
    return out;
}

std::optional<WireRival> rival_message(const Room& room, int seat) {
    const Seat& rival = room.seats[1 - seat];
    if (!rival.taken) return std::nullopt;
    const bool game = has_game(room);
    WireRival out;
    out.name = rival.name;
    out.wins = rival.wins;
    out.remaining = game ? static_cast<int>(rival.game.board.size()) : 0;
    out.score = game ? rival.game.score : 0;
    out.connected = rival.connected;
    out.ready = rival.ready;
    out.bot = rival.bot;
    if (game) out.current = rival.game.current;
    out.aim = rival.aim;
    // Packed afresh instead of read from seat.wire_board, so this route neither needs nor touches
    // the cache, and a stale cache shows up as a difference between the two.
    if (game) out.board = VantuBoard::pack(rival.game.board);
    out.incoming = game ? rival.game.incoming : 0;
    out.shot = {rival.shot_n, rival.shot_angle, rival.shot_color};
    return out;
}

WireEffects effects_message(const RaceShot& shot) {
    // Filled by position: the order must follow the members of WireEffects, as swapping two
    // numbers such as gain and sent could still compile and send wrong values.
    return {shot.popped, shot.dropped, shot.gain, shot.sent, shot.combo, {shot.placed.r, shot.placed.c}};
}

}  // namespace

RoomSnapshot room_snapshot(const RoomReply& reply, int64_t now, const RoomTimings& timings) {
    const Room& room = *reply.room;
    const int seat = reply.seat;
    RoomSnapshot out;
    out.code = room.code;
    if (reply.with_token) out.token = room.seats[seat].token;
    out.status = std::string(status_name(room.status));
    out.round = room.round;
    out.shape = std::string(VantuRace::arena_shape_for(std::max(room.round, 1)));
    out.remaining = remaining_ms(room, now, timings);
    out.starts_in = room.status == RoomStatus::countdown ? std::max<int64_t>(0, room.phase_end - now) : 0;
    out.winner = std::string(winner_for(room, seat));
    out.reason = std::string(reason_for(room, seat));
    out.vs_bot = room.seats[1].bot;
    out.you = you_message(room, seat, now);
    out.opponent = rival_message(room, seat);
    if (reply.effects) out.effects = effects_message(*reply.effects);
    return out;
}

std::string error_json(std::string_view text) { return wire_error_json(text); }
