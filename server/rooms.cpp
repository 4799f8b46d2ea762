#include "server/rooms.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "rules/board.h"
#include "server/player_names.h"
#include "wire/errors.h"

namespace {

constexpr std::string_view CODE_DIGITS = "0123456789ABCDEF";
constexpr int MAX_INCOMING = 1000000;  // garbage can pile up, but not overflow
// A waiting quick player polls five times a second; one silent this long has probably closed
// the game, so a newcomer is not paired with them (their room is reclaimed at the idle timeout).
constexpr int64_t QUICK_FRESH_MS = 5000;

// The refusals of the rooms; their texts and codes are rows of wire/errors.
constexpr std::string_view REFUSE_MALFORMED = wire_error_text(WireError::bad_code);
constexpr std::string_view REFUSE_UNKNOWN = wire_error_text(WireError::room_not_found);
constexpr std::string_view REFUSE_NOT_YOURS = wire_error_text(WireError::not_in_room);
constexpr std::string_view REFUSE_LEFT = wire_error_text(WireError::left_room);
constexpr std::string_view REFUSE_FULL = wire_error_text(WireError::room_full);
constexpr std::string_view REFUSE_NOT_STARTED = wire_error_text(WireError::not_started);
constexpr std::string_view REFUSE_OVER = wire_error_text(WireError::race_over);
constexpr std::string_view REFUSE_STALE = wire_error_text(WireError::stale_round);
constexpr std::string_view REFUSE_NOT_OVER = wire_error_text(WireError::not_over);
constexpr std::string_view REFUSE_RIVAL_GONE = wire_error_text(WireError::rival_gone);
constexpr std::string_view REFUSE_BUSY = wire_error_text(WireError::server_full);
constexpr std::string_view REFUSE_TOO_MANY_WAITING = wire_error_text(WireError::too_many_waiting);
constexpr std::string_view REFUSE_TOO_MANY_BOTS = wire_error_text(WireError::too_many_bots);
constexpr std::string_view REFUSE_BOTS_BUSY = wire_error_text(WireError::bots_busy);
constexpr std::string_view REFUSE_GUESSING = wire_error_text(WireError::too_many_guesses);
constexpr int64_t MINUTE_MS = 60000;

RoomReply refuse(int status, std::string_view text) {
    RoomReply reply;
    reply.status = status;
    reply.error = text;
    return reply;
}

// The book of a store that has none given: the room shares of its own limits.
AddressLimits room_shares(const RoomLimits& limits) {
    AddressLimits shares;
    shares.waiting_per_address = limits.waiting_per_address;
    shares.bot_rooms_per_address = limits.bot_rooms_per_address;
    shares.bot_rooms_total = limits.bot_rooms_total;
    shares.rooms_total = limits.rooms_total;
    shares.failed_joins_per_minute = limits.failed_joins_per_minute;
    shares.counted_wins_per_pair_per_hour = limits.counted_wins_per_pair_per_hour;
    return shares;
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

std::string_view kind_name(RoomKind kind) {
    switch (kind) {
        case RoomKind::quick: return "quick";
        case RoomKind::bot: return "bot";
        case RoomKind::friends: break;
    }
    return "friends";
}

std::string_view cause_name(EndCause cause) {
    switch (cause) {
        case EndCause::cleared: return "board cleared";
        case EndCause::lost: return "board lost";
        case EndCause::time_up: return "time up";
        case EndCause::left_race: return "rival left";
        case EndCause::left_countdown: return "rival left before the start";
        case EndCause::none: break;
    }
    return "none";
}

}  // namespace

std::string_view status_name(RoomStatus status) {
    switch (status) {
        case RoomStatus::countdown: return "countdown";
        case RoomStatus::playing: return "playing";
        case RoomStatus::finished: return "finished";
        case RoomStatus::waiting: break;
    }
    return "waiting";
}

RoomStore::RoomStore(RoomTimings timings, BotStrength strength, EntropySource& secrets, RoomLimits limits,
                     AddressBook* book)
    : _timings(timings),
      _limits(limits),
      _own_book(book == nullptr ? std::make_unique<AddressBook>(room_shares(limits)) : nullptr),
      _book(book == nullptr ? *_own_book : *book),
      _strength(strength),
      _secrets(secrets),
      _whims(secrets.next_u64()) {}

bool RoomStore::code_well_formed(std::string_view code) {
    return code.size() == CODE_LENGTH &&
           std::all_of(code.begin(), code.end(),
                       [](char ch) { return CODE_DIGITS.find(ch) != std::string_view::npos; });
}

std::string RoomStore::typed_code(std::string_view typed) {
    std::string code(trim_blanks(typed));
    for (char& ch : code) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return code;
}

Room* RoomStore::lookup(std::string_view code) {
    const auto it = _rooms.find(std::string(code));
    return it == _rooms.end() ? nullptr : it->second.get();
}

// Whoever asks from outside may change the room behind the store's back, so the room is looked
// at again on the next tick whatever its timer said.
Room* RoomStore::find(std::string_view code) {
    Room* room = lookup(code);
    if (room != nullptr && room->scheduled_at != INT64_MIN) {
        room->scheduled_at = INT64_MIN;
        _timers.push({INT64_MIN, room->code});
    }
    return room;
}

std::vector<RoomEvent> RoomStore::take_events() { return std::exchange(_events, {}); }

void RoomStore::emit(RoomEventKind kind, Room& room, std::string text, std::string_view client) {
    _events.push_back({kind, room.code, "room " + room.code + " " + text, false, "", room.round, room.opened_at,
                       std::string(client)});
    mark_changed(room);
}

void RoomStore::mark_changed(Room& room) {
    if (!_track_changes || room.changed) return;
    room.changed = true;
    _changed.push_back(room.code);
}

std::vector<std::string> RoomStore::take_changed() {
    for (const std::string& code : _changed) {
        if (Room* room = lookup(code)) room->changed = false;
    }
    return std::exchange(_changed, {});
}

// Six hex digits straight from the CSPRNG (16 divides 256, so each digit is uniform), drawn
// again on the rare clash with a live room.
std::string RoomStore::fresh_code() {
    if (!_next_code.empty()) return std::exchange(_next_code, {});
    return draw_code();
}

std::string RoomStore::draw_code() {
    for (;;) {
        uint8_t bytes[CODE_LENGTH];
        _secrets.fill(bytes, sizeof bytes);
        std::string code(CODE_LENGTH, '0');
        for (int i = 0; i < CODE_LENGTH; ++i) code[i] = CODE_DIGITS[bytes[i] & 15];
        if (!_rooms.contains(code) && shard_of(code, _shards) == _shard) return code;
    }
}

void RoomStore::own_shard(int index, int count) {
    _shard = index;
    _shards = std::max(count, 1);
}

// The code read as a hexadecimal number, modulo the count: codes are uniform, so each thread
// gets its share of the rooms.
int RoomStore::shard_of(std::string_view code, int count) {
    if (count <= 1) return 0;
    uint32_t value = 0;
    for (char ch : code) value = value * 16 + static_cast<uint32_t>(CODE_DIGITS.find(ch) & 15);
    return static_cast<int>(value % static_cast<uint32_t>(count));
}

Room& RoomStore::open_room(RoomKind kind, const std::string& name, int64_t now, std::string_view client,
                           AddressBook::Share room_share) {
    auto room = std::make_unique<Room>();
    room->code = fresh_code();
    room->kind = kind;
    room->opened_at = now;
    room->room_share = std::move(room_share);
    Room& placed = *room;
    _rooms.emplace(placed.code, std::move(room));
    seat_player(placed, 0, name, now);
    placed.seats[0].address = client;
    emit(RoomEventKind::created, placed, "created (" + std::string(kind_name(kind)) + ") by " + quoted(name),
         placed.seats[0].address);
    return placed;
}

void RoomStore::seat_player(Room& room, int seat, const std::string& name, int64_t now) {
    Seat& s = room.seats[seat];
    s = Seat();
    s.taken = true;
    s.connected = true;
    s.name = name;
    s.token = _secrets.hex(TOKEN_BYTES);
    s.last_seen = now;
}

void RoomStore::seat_bot(Room& room, int64_t now) {
    Seat& s = room.seats[1];
    s = Seat();
    s.taken = true;
    s.bot = true;
    s.connected = true;
    s.name = RaceBot::name_for(_strength);
    s.last_seen = now;
    emit(RoomEventKind::bot_joined, room, "joined by the " + std::string(bot_strength_name(_strength)) + " bot");
}

// Both players get the same fresh seed, so both boards and both colour sequences start alike.
void RoomStore::begin_round(Room& room, int64_t now) {
    room.round += 1;
    const auto seed = static_cast<int64_t>(_secrets.next_u64() & 0xFFFFFFFFu);
    for (Seat& s : room.seats) {
        s.game = VantuRace::new_player(seed, room.round);
        s.revision += 1;
        s.ready = false;
        s.aim = -std::numbers::pi / 2;
        s.shot_n = 0;
        s.shot_angle = -std::numbers::pi / 2;
        s.shot_color = 0;
        s.garbage_due = 0;
    }
    mark_changed(room);
    room.status = RoomStatus::countdown;
    room.phase_end = now + _timings.countdown_ms;
    room.winner = -1;
    room.cause = EndCause::none;
    room.bot = BotMind{};
    std::erase(_quick_queue, room.code);
    room.waiting_share.reset();
}

// Every room leaves the store through here; the shares it held go back with it.
void RoomStore::reclaim(const std::string& code, std::string_view why) {
    const auto it = _rooms.find(code);
    if (it == _rooms.end()) return;
    emit(RoomEventKind::reclaimed, *it->second, "reclaimed (" + std::string(why) + ")");
    std::erase(_quick_queue, code);
    std::erase(_plan_queue, code);
    _rooms.erase(it);
}

void RoomStore::adopt(Room room, int64_t now) {
    drop(room.code);
    auto placed = std::make_unique<Room>(std::move(room));
    Room& r = *placed;
    r.scheduled_at = INT64_MAX;
    r.changed = false;
    for (Seat& seat : r.seats) {
        if (seat.taken && !seat.bot && seat.connected) seat.last_seen = std::max(seat.last_seen, now);
        seat.wire_revision = UINT32_MAX;
    }
    // The plan queue is not stored: a bot that was waiting for a plan asks again.
    r.bot.plan_wanted = false;
    // The shares the room held where it was made, forced: it exists already.
    const std::string& owner = r.seats[0].address;
    r.room_share = _book.take(owner, AddressBook::Kind::room, nullptr, true);
    if (r.status == RoomStatus::waiting) {
        r.waiting_share = _book.take(owner, AddressBook::Kind::waiting_room, nullptr, true);
    }
    if (r.seats[1].bot) r.bot_share = _book.take(owner, AddressBook::Kind::bot_room, nullptr, true);
    if (r.kind == RoomKind::quick && r.status == RoomStatus::waiting && !r.seats[1].taken) {
        _quick_queue.push_back(r.code);
    }
    const std::string code = r.code;
    Room& in_store = *(_rooms[code] = std::move(placed));
    schedule(in_store, now);
}

void RoomStore::drop(std::string_view code) {
    const auto it = _rooms.find(std::string(code));
    if (it == _rooms.end()) return;
    std::erase(_quick_queue, it->first);
    std::erase(_plan_queue, it->first);
    _rooms.erase(it);
}

const Room* RoomStore::peek(std::string_view code) const {
    const auto it = _rooms.find(std::string(code));
    return it == _rooms.end() ? nullptr : it->second.get();
}

std::vector<std::string> RoomStore::codes() const {
    std::vector<std::string> out;
    out.reserve(_rooms.size());
    for (const auto& [code, room] : _rooms) out.push_back(code);
    return out;
}

RoomCensus RoomStore::census() const {
    RoomCensus census;
    for (const auto& [code, room] : _rooms) {
        switch (room->status) {
            case RoomStatus::waiting: census.waiting += 1; break;
            case RoomStatus::countdown: census.countdown += 1; break;
            case RoomStatus::playing: census.playing += 1; break;
            case RoomStatus::finished: census.finished += 1; break;
        }
        if (room->seats[1].bot) census.bot_rooms += 1;
    }
    return census;
}

void RoomStore::mark_all_changed() {
    for (auto& [code, room] : _rooms) mark_changed(*room);
}

RoomReply RoomStore::reply(Room& room, int seat, int64_t now, bool with_token) {
    // Every action ends here with the room it changed, so this is where its timer is set.
    schedule(room, now);
    RoomReply r;
    r.room = &room;
    r.seat = seat;
    r.with_token = with_token;
    return r;
}

RoomReply RoomStore::create(const std::string& name, bool bot, int64_t now, std::string_view client) {
    AddressBook::Share room_share = _book.take(client, AddressBook::Kind::room);
    if (!room_share) return refuse(503, REFUSE_BUSY);
    AddressBook::Refusal why = AddressBook::Refusal::none;
    AddressBook::Share share = _book.take(client, bot ? AddressBook::Kind::bot_room : AddressBook::Kind::waiting_room, &why);
    if (!share) {
        // Each bot room costs the server's thread a plan every shot, so they are rationed.
        if (!bot) return refuse(429, REFUSE_TOO_MANY_WAITING);
        return why == AddressBook::Refusal::address_full ? refuse(429, REFUSE_TOO_MANY_BOTS)
                                                         : refuse(503, REFUSE_BOTS_BUSY);
    }
    Room& room = open_room(bot ? RoomKind::bot : RoomKind::friends, name, now, client, std::move(room_share));
    if (bot) {
        room.bot_share = std::move(share);
        seat_bot(room, now);
        begin_round(room, now);
    } else {
        room.waiting_share = std::move(share);
    }
    return reply(room, 0, now, true);
}

RoomReply RoomStore::quick(const std::string& name, int64_t now, std::string_view client) {
    // The longest-waiting quick player who is still around gets the newcomer.
    const std::vector<std::string> waiting = _quick_queue;
    for (const std::string& code : waiting) {
        RoomReply paired = quick_pair(code, name, now, client);
        if (paired.ok()) return paired;
    }
    return quick_alone(name, now, client);
}

RoomReply RoomStore::quick_pair(std::string_view code, const std::string& name, int64_t now, std::string_view client) {
    Room* room = lookup(code);
    if (room == nullptr) return refuse(404, REFUSE_UNKNOWN);
    advance(*room, now);
    const bool looking = room->kind == RoomKind::quick && room->status == RoomStatus::waiting &&
                         !room->seats[1].taken && !abandoned(*room);
    if (!looking || now - room->seats[0].last_seen > QUICK_FRESH_MS) return refuse(409, REFUSE_FULL);
    seat_player(*room, 1, name, now);
    room->seats[1].address = client;
    emit(RoomEventKind::joined, *room, "joined by " + quoted(name) + " (quick match)", room->seats[1].address);
    begin_round(*room, now);
    return reply(*room, 1, now, true);
}

RoomReply RoomStore::quick_alone(const std::string& name, int64_t now, std::string_view client) {
    AddressBook::Share room_share = _book.take(client, AddressBook::Kind::room);
    if (!room_share) return refuse(503, REFUSE_BUSY);
    AddressBook::Share waits = _book.take(client, AddressBook::Kind::waiting_room);
    if (!waits) return refuse(429, REFUSE_TOO_MANY_WAITING);
    Room& room = open_room(RoomKind::quick, name, now, client, std::move(room_share));
    room.waiting_share = std::move(waits);
    _quick_queue.push_back(room.code);
    return reply(room, 0, now, true);
}

RoomReply RoomStore::join(const std::string& name, std::string_view code, int64_t now, std::string_view client) {
    if (!code_well_formed(code)) return refuse(400, REFUSE_MALFORMED);
    // Codes are only six hex digits, so a client trying codes would find strangers' rooms; a
    // few mistakes a minute are plenty for a person typing one.
    if (_book.joins_blocked(client, now)) return refuse(429, REFUSE_GUESSING);
    Room* room = lookup(code);
    if (room == nullptr) {
        _book.count_failed_join(client, now);
        return refuse(404, REFUSE_UNKNOWN);
    }
    advance(*room, now);
    if (room->status != RoomStatus::waiting || room->seats[1].taken || abandoned(*room)) {
        _book.count_failed_join(client, now);
        return refuse(409, REFUSE_FULL);
    }
    seat_player(*room, 1, name, now);
    room->seats[1].address = client;
    emit(RoomEventKind::joined, *room, "joined by " + quoted(name), room->seats[1].address);
    begin_round(*room, now);
    return reply(*room, 1, now, true);
}

// Finds the asker's room and seat. Every token of the room is compared in full, so the time
// taken says nothing about which seat, or how much of a token, matched.
RoomStore::Entry RoomStore::enter(std::string_view code, std::string_view token, int64_t now) {
    Entry entry;
    if (!code_well_formed(code)) {
        entry.refusal = refuse(400, REFUSE_MALFORMED);
        return entry;
    }
    Room* room = lookup(code);
    if (room == nullptr) {
        entry.refusal = refuse(404, REFUSE_UNKNOWN);
        return entry;
    }
    const std::string given(token);
    int seat = -1;
    for (int s = 0; s < 2; ++s) {
        const Seat& candidate = room->seats[s];
        const bool match = same_secret(candidate.token, given);
        if (match && candidate.taken && !candidate.bot && !candidate.token.empty()) seat = s;
    }
    if (seat < 0) {
        entry.refusal = refuse(403, REFUSE_NOT_YOURS);
        return entry;
    }
    advance(*room, now);
    if (!room->seats[seat].connected) {
        entry.refusal = refuse(410, REFUSE_LEFT);
        return entry;
    }
    room->seats[seat].last_seen = now;
    entry.room = room;
    entry.seat = seat;
    return entry;
}

RoomReply RoomStore::poll(std::string_view code, std::string_view token, std::optional<double> aim,
                          int64_t now) {
    Entry entry = enter(code, token, now);
    if (entry.room == nullptr) return entry.refusal;
    if (aim) entry.room->seats[entry.seat].aim = *aim;
    return reply(*entry.room, entry.seat, now);
}

RoomReply RoomStore::shot(std::string_view code, std::string_view token, double angle, int round,
                          int64_t now) {
    Entry entry = enter(code, token, now);
    if (entry.room == nullptr) return entry.refusal;
    Room& room = *entry.room;
    if (round != room.round) return refuse(409, REFUSE_STALE);
    if (room.status == RoomStatus::finished) return refuse(409, REFUSE_OVER);
    if (room.status != RoomStatus::playing) return refuse(409, REFUSE_NOT_STARTED);
    RaceShot result = fire(room, entry.seat, angle, now);
    if (!result.ok()) return refuse(result.error == VantuRace::REFUSE_AIM ? 400 : 409, result.error);
    RoomReply r = reply(room, entry.seat, now);
    r.effects = std::move(result);
    return r;
}

RoomReply RoomStore::swap(std::string_view code, std::string_view token, int round, int64_t now) {
    Entry entry = enter(code, token, now);
    if (entry.room == nullptr) return entry.refusal;
    Room& room = *entry.room;
    if (round != room.round) return refuse(409, REFUSE_STALE);
    if (room.status == RoomStatus::finished) return refuse(409, REFUSE_OVER);
    if (room.status != RoomStatus::playing) return refuse(409, REFUSE_NOT_STARTED);
    RacerState& game = room.seats[entry.seat].game;
    if (game.status != RaceStatus::playing) return refuse(409, VantuRace::REFUSE_FINISHED);
    std::swap(game.current, game.next);
    room.seats[entry.seat].revision += 1;
    mark_changed(room);
    return reply(room, entry.seat, now);
}

RoomReply RoomStore::rematch(std::string_view code, std::string_view token, int64_t now) {
    Entry entry = enter(code, token, now);
    if (entry.room == nullptr) return entry.refusal;
    Room& room = *entry.room;
    if (room.status != RoomStatus::finished) return refuse(409, REFUSE_NOT_OVER);
    Seat& me = room.seats[entry.seat];
    Seat& rival = room.seats[1 - entry.seat];
    if (!rival.taken || !rival.connected) return refuse(409, REFUSE_RIVAL_GONE);
    me.ready = true;
    mark_changed(room);
    if (rival.bot) rival.ready = true;  // the bot is always up for another go
    if (rival.ready) {
        begin_round(room, now);
        emit(RoomEventKind::joined, room, "rematch: round " + std::to_string(room.round) + " set up");
    }
    return reply(room, entry.seat, now);
}

RoomReply RoomStore::leave(std::string_view code, std::string_view token, int64_t now) {
    Entry entry = enter(code, token, now);
    if (entry.room == nullptr) return entry.refusal;
    Room& room = *entry.room;
    depart(room, entry.seat, now, "left");
    RoomReply r;
    if (abandoned(room)) {
        reclaim(std::string(code), "everyone left");
        return r;
    }
    return reply(room, entry.seat, now);
}

// ---- time ------------------------------------------------------------------------------------

void RoomStore::advance(Room& room, int64_t now) {
    if (room.status == RoomStatus::waiting && room.kind == RoomKind::quick && !room.seats[1].taken &&
        !abandoned(room) && now - room.opened_at >= _timings.quick_wait_ms) {
        // Nobody else is looking for a race: rather than keep the player waiting forever, the
        // practice bot steps in. The race then does not count for the leaderboard.
        room.bot_stepped_in = true;
        seat_bot(room, now);
        // Counted among the bot rooms even past the limits: the player was promised a race.
        room.bot_share = _book.take(room.seats[0].address, AddressBook::Kind::bot_room, nullptr, true);
        begin_round(room, now);
    }
    if (room.status == RoomStatus::countdown && now >= room.phase_end) {
        room.status = RoomStatus::playing;
        room.started_at = room.phase_end;
        room.phase_end += _timings.race_ms;
        emit(RoomEventKind::started, room,
             "round " + std::to_string(room.round) + " started (" + std::string(room.seats[0].game.shape) + ")");
    }
    if (room.status == RoomStatus::playing) advance_play(room, now);
    for (int s = 0; s < 2; ++s) {
        const Seat& seat = room.seats[s];
        if (seat.taken && !seat.bot && seat.connected && now - seat.last_seen > _timings.idle_ms) {
            depart(room, s, now, "went silent");
        }
    }
    // A waiting game polls several times a second; a waiting room nobody polls any more only
    // blocks its owner's share and the server's room table, so it goes well before the idle
    // timeout.
    const Seat& host = room.seats[0];
    if (room.status == RoomStatus::waiting && host.connected && now - host.last_seen > _timings.waiting_idle_ms) {
        depart(room, 0, now, "stopped waiting");
    }
    schedule(room, now);
}

// Everything that happens during a race, in time order up to `now` or the end of the race,
// whichever is first: garbage landing, the bot's turns, and then the clock running out.
void RoomStore::advance_play(Room& room, int64_t now) {
    const int64_t until = std::min(now, room.phase_end);
    for (int s = 0; s < 2 && room.status == RoomStatus::playing; ++s) land_due_garbage(room, s, until);
    if (room.status == RoomStatus::playing && room.seats[1].bot) step_bot(room, until);
    if (room.status != RoomStatus::playing || now < room.phase_end) return;
    const size_t left0 = room.seats[0].game.board.size();
    const size_t left1 = room.seats[1].game.board.size();
    finish(room, left0 < left1 ? 0 : left1 < left0 ? 1 : -1, EndCause::time_up, room.phase_end);
}

void RoomStore::land_due_garbage(Room& room, int seat, int64_t until) {
    Seat& s = room.seats[seat];
    while (s.garbage_due != 0 && s.garbage_due <= until && room.status == RoomStatus::playing) {
        const int64_t landed_at = s.garbage_due;
        VantuRace::land_garbage(s.game);
        s.revision += 1;
        mark_changed(room);
        // More than one landing's worth waits another full fuse, so it arrives in waves.
        s.garbage_due = s.game.incoming > 0 && s.game.status == RaceStatus::playing
                            ? landed_at + std::max<int64_t>(_timings.garbage_ms, 1)
                            : 0;
        check_boards(room, landed_at);
    }
}

void RoomStore::step_bot(Room& room, int64_t until) {
    Seat& bot = room.seats[1];
    BotMind& mind = room.bot;
    if (mind.next_shot_at == 0) {
        const int64_t start = room.phase_end - _timings.race_ms;
        const int64_t pause = RaceBot::pause_ms(_strength, _timings.bot_min_ms, _timings.bot_max_ms, _whims);
        mind.next_shot_at = start + pause;
        mind.plan_at = start + pause / 2;
        mind.aim_at = start;
        mind.aim_target = RaceBot::drift_target(bot.aim, _whims);
    }
    // Between shots the aim wanders, then swings to the chosen shot, so the rival's miniature
    // shows a player thinking rather than a turret snapping into place.
    if (!mind.planned && std::abs(bot.aim - mind.aim_target) < 0.01) {
        mind.aim_target = RaceBot::drift_target(bot.aim, _whims);
    }
    // Garbage that landed since the plan changes the board, so it looks again before firing.
    if (mind.planned && bot.game.landed != mind.planned_landed) mind.planned = false;
    // Plans are worked out at the end of the tick, a few per tick for all rooms together
    // (serve_bot_plans), so a crowd of bots slows the bots a little, never the polls.
    if (!mind.planned && !mind.plan_wanted && until >= mind.plan_at) {
        mind.plan_wanted = true;
        _plan_queue.push_back(room.code);
    }
    bot.aim = RaceBot::aim_toward(bot.aim, mind.aim_target, until - mind.aim_at);
    mind.aim_at = until;
    if (until < mind.next_shot_at) return;
    if (!mind.planned) {
        mind.next_shot_at = until;  // still thinking: it fires as soon as its plan is ready
        return;
    }
    if (mind.plan.swap) {
        std::swap(bot.game.current, bot.game.next);
        bot.revision += 1;
    }
    const int64_t fired_at = mind.next_shot_at;
    fire(room, 1, RaceBot::with_noise(mind.plan.angle, _strength, _whims), fired_at);
    const int64_t pause = RaceBot::pause_ms(_strength, _timings.bot_min_ms, _timings.bot_max_ms, _whims);
    mind.next_shot_at = fired_at + pause;
    mind.plan_at = fired_at + pause / 2;
    mind.planned = false;
    mind.aim_target = RaceBot::drift_target(bot.aim, _whims);
}

RaceShot RoomStore::fire(Room& room, int seat, double angle, int64_t now) {
    Seat& me = room.seats[seat];
    Seat& rival = room.seats[1 - seat];
    const int colour = me.game.current;
    RaceShot result = VantuRace::shoot(me.game, angle);
    if (!result.ok()) return result;
    mark_changed(room);
    me.revision += 1;
    me.shot_n += 1;
    me.shot_angle = angle;
    me.shot_color = colour;
    me.aim = angle;
    if (result.attack > 0 && rival.taken && rival.game.status == RaceStatus::playing) {
        rival.game.incoming = static_cast<int>(
            std::min<int64_t>(MAX_INCOMING, int64_t{rival.game.incoming} + result.attack));
        rival.revision += 1;
        // The fuse starts with the first attack; later ones ride along with it.
        if (rival.garbage_due == 0) rival.garbage_due = now + _timings.garbage_ms;
    }
    check_boards(room, now);
    return result;
}

void RoomStore::check_boards(Room& room, int64_t now) {
    if (room.status != RoomStatus::playing) return;
    for (int s = 0; s < 2; ++s) {
        const RaceStatus board = room.seats[s].game.status;
        if (board == RaceStatus::cleared) return finish(room, s, EndCause::cleared, now);
        if (board == RaceStatus::lost) return finish(room, 1 - s, EndCause::lost, now);
    }
}

void RoomStore::finish(Room& room, int winner, EndCause cause, int64_t now) {
    room.status = RoomStatus::finished;
    room.finished_at = now;
    room.winner = winner;
    room.cause = cause;
    for (Seat& s : room.seats) {
        s.ready = false;
        s.garbage_due = 0;
    }
    // A race called off before the start names no real winner in the room's tally.
    if (winner >= 0 && cause != EndCause::left_countdown) room.seats[winner].wins += 1;

    const bool real_rivals = room.seats[0].taken && room.seats[1].taken && !room.seats[0].bot &&
                             !room.seats[1].bot && room.kind != RoomKind::bot && !room.bot_stepped_in;
    std::string text = "round " + std::to_string(room.round) + " finished (" + std::string(cause_name(cause)) + "): ";
    if (winner >= 0) {
        text += quoted(room.seats[winner].name) + " beat " + quoted(room.seats[1 - winner].name);
    } else {
        text += "draw";
    }
    text += ", " + std::to_string(room.seats[0].game.board.size()) + " vs " +
            std::to_string(room.seats[1].game.board.size()) + " bubbles left";
    bool counts = real_rivals && winner >= 0 && cause != EndCause::left_countdown;
    if (counts) {
        const std::string_view why_not = uncounted_because(room, winner, now);
        if (!why_not.empty()) text += "; not counted for the board: " + std::string(why_not);
        counts = why_not.empty();
    }
    emit(RoomEventKind::finished, room, std::move(text));
    RoomEvent& event = _events.back();
    event.counts = counts;
    if (winner >= 0) event.winner_name = room.seats[winner].name;
}

// A win goes on the board only for a race that was really played: both players shot, it ran
// for a while, the two came from different addresses, and the same two names have not traded
// a few wins already this hour. One client playing both seats, or two friends swapping wins
// back and forth, cannot climb the board that way.
std::string_view RoomStore::uncounted_because(const Room& room, int winner, int64_t now) {
    const Seat& won = room.seats[winner];
    const Seat& lost = room.seats[1 - winner];
    if (won.shot_n == 0 || lost.shot_n == 0) return "not both players shot";
    if (now - room.started_at < _limits.counted_race_min_ms) return "the race was too short";
    if (won.address.empty() || won.address == lost.address) return "both seats came from one address";
    if (!_book.count_pair_win(name_key(won.name) + "\n" + name_key(lost.name), now)) {
        return "these two have traded enough wins this hour";
    }
    return {};
}

// The bot rooms that asked for a plan, oldest request first, as many as the tick's budget.
void RoomStore::serve_bot_plans() {
    int budget = _limits.bot_plans_per_tick;
    size_t served = 0;
    for (; served < _plan_queue.size() && budget > 0; ++served) {
        Room* room = lookup(_plan_queue[served]);
        if (room == nullptr || !room->seats[1].bot) continue;
        BotMind& mind = room->bot;
        mind.plan_wanted = false;
        if (room->status != RoomStatus::playing || mind.planned) continue;
        const Seat& bot = room->seats[1];
        mind.plan = RaceBot::choose(bot.game, _strength, _whims);
        mind.planned = true;
        mind.planned_landed = bot.game.landed;
        mind.aim_target = mind.plan.angle;
        budget -= 1;
    }
    _plan_queue.erase(_plan_queue.begin(), _plan_queue.begin() + static_cast<std::ptrdiff_t>(served));
}

void RoomStore::depart(Room& room, int seat, int64_t now, std::string_view why) {
    Seat& s = room.seats[seat];
    if (!s.connected) return;
    s.connected = false;
    s.ready = false;
    emit(RoomEventKind::left, room, quoted(s.name) + " " + std::string(why), s.address);
    // Walking out of a race hands it to the rival; before the start it is simply called off.
    if (room.status == RoomStatus::playing) finish(room, 1 - seat, EndCause::left_race, now);
    if (room.status == RoomStatus::countdown) finish(room, 1 - seat, EndCause::left_countdown, now);
}

bool RoomStore::abandoned(const Room& room) const {
    return std::none_of(room.seats.begin(), room.seats.end(),
                        [](const Seat& s) { return s.taken && !s.bot && s.connected; });
}

// The earliest moment anything in the room changes by itself; the store never needs to look at
// the room before then (a request in between moves it on and reschedules it anyway).
int64_t RoomStore::next_due(const Room& room) const {
    int64_t due = INT64_MAX;
    const auto sooner = [&due](int64_t at) { due = std::min(due, at); };
    if (abandoned(room)) sooner(INT64_MIN);  // reclaimed at the next tick
    switch (room.status) {
        case RoomStatus::waiting:
            if (room.kind == RoomKind::quick && !room.seats[1].taken) sooner(room.opened_at + _timings.quick_wait_ms);
            break;
        case RoomStatus::countdown: sooner(room.phase_end); break;
        case RoomStatus::playing:
            sooner(room.phase_end);
            for (const Seat& seat : room.seats) {
                if (seat.garbage_due != 0) sooner(seat.garbage_due);
            }
            // The bot's aim sweeps smoothly between shots, so its room moves on every tick.
            if (room.seats[1].bot) sooner(INT64_MIN);
            break;
        case RoomStatus::finished: sooner(room.finished_at + _timings.finished_ms + 1); break;
    }
    for (const Seat& seat : room.seats) {
        if (seat.taken && !seat.bot && seat.connected) sooner(seat.last_seen + _timings.idle_ms + 1);
    }
    const Seat& host = room.seats[0];
    if (room.status == RoomStatus::waiting && host.connected) sooner(host.last_seen + _timings.waiting_idle_ms + 1);
    return due;
}

void RoomStore::schedule(Room& room, int64_t now) {
    // Never at or before `now`: a tick moving a room must not find it due again in the same tick.
    const int64_t due = std::max(next_due(room), now + 1);
    if (due >= room.scheduled_at) return;
    room.scheduled_at = due;
    _timers.push({due, room.code});
}

void RoomStore::tick(int64_t now) {
    std::vector<std::pair<std::string, std::string_view>> doomed;
    while (!_timers.empty() && _timers.top().at <= now) {
        const Timer timer = _timers.top();
        _timers.pop();
        Room* room = lookup(timer.code);
        if (room == nullptr || room->scheduled_at != timer.at) continue;
        room->scheduled_at = INT64_MAX;
        advance(*room, now);
        if (abandoned(*room)) {
            doomed.emplace_back(timer.code, "no one left");
        } else if (room->status == RoomStatus::finished && now - room->finished_at > _timings.finished_ms) {
            doomed.emplace_back(timer.code, "finished, no rematch");
        }
    }
    for (const auto& [code, why] : doomed) reclaim(code, why);
    serve_bot_plans();
    if (now - _last_sweep >= MINUTE_MS) {
        _last_sweep = now;
        // A shared book is swept by the server; a store's own book by the store.
        if (_own_book) _own_book->forget_idle(now);
    }
}
