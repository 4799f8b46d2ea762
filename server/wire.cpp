#include "server/wire.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "rules/board.h"

JsonWriter& JsonWriter::begin_object() {
    separate();
    _out += '{';
    _first = true;
    return *this;
}

JsonWriter& JsonWriter::end_object() {
    _out += '}';
    _first = false;
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    separate();
    _out += '[';
    _first = true;
    return *this;
}

JsonWriter& JsonWriter::end_array() {
    _out += ']';
    _first = false;
    return *this;
}

void JsonWriter::separate() {
    if (!_first) _out += ',';
    _first = false;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    // Names are the server's own wire names, short identifiers with nothing to escape, and
    // every reply has dozens of them: each goes out, with its comma and quotes, in one copy.
    char buffer[64];
    if (name.size() > sizeof buffer - 4) {
        _out.append(_first ? "\"" : ",\"", _first ? 1 : 2);
        _out.append(name);
        _out.append("\":", 2);
    } else {
        size_t n = 0;
        if (!_first) buffer[n++] = ',';
        buffer[n++] = '"';
        std::memcpy(buffer + n, name.data(), name.size());
        n += name.size();
        buffer[n++] = '"';
        buffer[n++] = ':';
        _out.append(buffer, n);
    }
    _first = true;  // the value that follows needs no comma
    return *this;
}

namespace {

// The bytes a JSON text must escape: the quote, the backslash and the control characters.
constexpr std::array<bool, 256> ESCAPED = [] {
    std::array<bool, 256> table{};
    for (int ch = 0; ch < 0x20; ++ch) table[static_cast<size_t>(ch)] = true;
    table['"'] = true;
    table['\\'] = true;
    return table;
}();

}  // namespace

JsonWriter& JsonWriter::value(std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    separate();
    _out += '"';
    // Runs of plain bytes go out in one copy each; most texts (codes, names, the board text)
    // are one run.
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* run = p;
        while (p < end && !ESCAPED[static_cast<unsigned char>(*p)]) ++p;
        _out.append(run, static_cast<size_t>(p - run));
        if (p == end) break;
        const auto byte = static_cast<unsigned char>(*p++);
        if (byte == '"' || byte == '\\') {
            _out += '\\';
            _out += static_cast<char>(byte);
        } else {
            _out += "\\u00";
            _out += HEX[byte >> 4];
            _out += HEX[byte & 15];
        }
    }
    _out += '"';
    return *this;
}

JsonWriter& JsonWriter::value(int64_t number) {
    separate();
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
    _out.append(buffer, end);
    return *this;
}

JsonWriter& JsonWriter::value(double number) {
    if (!std::isfinite(number)) return null();
    separate();
    char buffer[32];
    // Shortest text that reads back as the same double, so angles round-trip exactly.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
    _out.append(buffer, end);
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    separate();
    _out += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    _out += "null";
    return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
    separate();
    _out.append(json);
    return *this;
}

JsonWriter& JsonWriter::cells(const GridBoard& board) {
    // The own board goes out in every reply, so each cell is formatted in one small buffer
    // and appended at once rather than field by field.
    begin_array();
    bool first = true;
    for (const GridCell& cell : board) {
        char buffer[80];
        char* p = buffer;
        const auto put = [&p](std::string_view text) {
            std::memcpy(p, text.data(), text.size());
            p += text.size();
        };
        put(first ? "{\"r\":" : ",{\"r\":");
        p = std::to_chars(p, buffer + sizeof buffer, cell.r).ptr;
        put(",\"c\":");
        p = std::to_chars(p, buffer + sizeof buffer, cell.c).ptr;
        put(",\"color\":");
        p = std::to_chars(p, buffer + sizeof buffer, cell.color).ptr;
        put("}");
        _out.append(buffer, p);
        first = false;
    }
    return end_array();
}

namespace {

bool has_game(const Room& room) { return room.round > 0; }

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
    if (seat.wire_revision == seat.revision) return;
    seat.wire_game.clear();
    JsonWriter w(seat.wire_game);
    write_game(w, seat.game);
    seat.wire_board = VantuBoard::pack(seat.game.board);
    seat.wire_revision = seat.revision;
}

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
        w.raw(me.wire_game);
    } else {
        w.begin_object().end_object();
    }
    w.end_object();
}

void write_opponent(JsonWriter& w, const Room& room, int seat) {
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
    if (room.winner < 0) return "draw";
    return room.winner == seat ? "you" : "opponent";
}

int64_t remaining_ms(const Room& room, int64_t now, const RoomTimings& timings) {
    switch (room.status) {
        case RoomStatus::waiting:
        case RoomStatus::countdown: return timings.race_ms;
        case RoomStatus::playing: return std::max<int64_t>(0, room.phase_end - now);
        case RoomStatus::finished: break;
    }
    return 0;
}

}  // namespace

std::string_view reason_for(const Room& room, int seat) {
    const bool won = room.winner == seat;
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
    out.reserve(3072);
    JsonWriter w(out);
    w.begin_object();
    w.key("code").value(room.code);
    if (reply.with_token) w.key("token").value(room.seats[seat].token);
    w.key("status").value(status_name(room.status));
    w.key("round").value(room.round);
    w.key("shape").value(VantuRace::arena_shape_for(std::max(room.round, 1)));
    w.key("remaining").value(remaining_ms(room, now, timings));
    w.key("startsIn").value(room.status == RoomStatus::countdown ? std::max<int64_t>(0, room.phase_end - now)
                                                                 : int64_t{0});
    w.key("winner").value(winner_for(room, seat));
    w.key("reason").value(reason_for(room, seat));
    w.key("vsBot").value(room.seats[1].bot);
    w.key("you");
    write_you(w, room, seat, now);
    w.key("opponent");
    write_opponent(w, room, seat);
    if (reply.effects) {
        w.key("effects");
        write_effects(w, *reply.effects);
    }
    w.end_object();
    return out;
}

std::string error_json(std::string_view text) {
    std::string out;
    JsonWriter(out).begin_object().key("error").value(text).end_object();
    return out;
}
