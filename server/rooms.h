#pragma once
// server/rooms: the room store and the race logic, with no I/O.
//
// The HTTP front turns each action into one call here (create, quick, join, poll, shot, swap,
// rematch, leave) and calls tick() a few dozen times a second; both take `now`, the server's
// monotonic clock in milliseconds, so the unit tests drive time by hand and every outcome is
// deterministic. Randomness comes from the EntropySource given at construction (room codes,
// tokens, seeds) and from a seeded generator for the bot's whims.
//
// Ownership: the store owns every Room; a RoomReply points into the store and is valid until
// the next call that can change the store. Each player's race state is a RacerState changed
// only by the race rules (VantuRace::shoot, land_garbage) plus swap; the store adds what the
// rules leave to the server: timing, garbage delivery, the end of a race and its winner.
//
// Each address gets a share (RoomLimits): waiting rooms, bot rooms, failed joins. The shares
// are kept in an AddressBook, the whole process's when the server runs several stores (one per
// thread), so an address's share is one share however many threads it reaches. Bots plan
// their shots within a budget per tick, rooms served in turn, so no crowd of bots can slow the
// polls. A win is marked as counting for the board only for a race really played between two
// addresses, a few times an hour per pair of names.
//
// Failures come back as values: a RoomReply with an HTTP status and an `error` text the game
// shows unchanged; a refused action changes nothing. What happened to rooms (created, joined,
// started, finished, left, reclaimed) is queued as RoomEvents for the caller to log and to feed
// the leaderboard (take_events()).

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <queue>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rules/race.h"
#include "server/address_book.h"
#include "server/metrics.h"
#include "server/bot.h"
#include "server/entropy.h"

struct RoomTimings {
    int64_t countdown_ms = 3000;    // "Get ready" before each race
    int64_t race_ms = 120000;       // length of a race
    int64_t garbage_ms = 1500;      // fuse between an attack and its landing
    int64_t idle_ms = 60000;        // silence after which a player counts as gone
    int64_t finished_ms = 300000;   // a finished room without a rematch lives this long
    int64_t quick_wait_ms = 20000;  // a lone quick-match player then gets the bot
    int64_t bot_min_ms = 1200;      // the bot's pause between shots
    int64_t bot_max_ms = 2500;
    int64_t waiting_idle_ms = 20000;  // a waiting room its player stopped polling goes this soon
};

// What one client address may hold, so a single address (or a handful) cannot fill the server
// or burn its thread. An empty address (the unit tests' direct calls) is not limited.
struct RoomLimits {
    int waiting_per_address = 10;     // open waiting rooms (a household behind one NAT fits)
    int bot_rooms_per_address = 3;    // live practice-bot rooms
    int bot_rooms_total = 2000;
    int rooms_total = 50000;          // beyond this, new rooms are refused rather than risk memory
    int bot_plans_per_tick = 16;      // bot shot plans worked out per tick, rooms served in turn
    int failed_joins_per_minute = 5;  // wrong or taken codes, before joins are refused a while
    int64_t counted_race_min_ms = 30000;  // a race shorter than this wins nothing on the board
    int counted_wins_per_pair_per_hour = 3;
};

enum class RoomStatus : uint8_t { waiting, countdown, playing, finished };
enum class RoomKind : uint8_t { friends, quick, bot };
// How the last race ended.
enum class EndCause : uint8_t { none, cleared, lost, time_up, left_race, left_countdown };

std::string_view status_name(RoomStatus status);

constexpr int CODE_LENGTH = 6;
constexpr int TOKEN_BYTES = 16;  // 128 bits, sent as 32 hex characters

struct Seat {
    bool taken = false;
    bool bot = false;
    bool connected = false;  // false once the player left or went silent
    bool ready = false;      // asked for a rematch
    std::string name;
    std::string token;       // empty for the bot
    std::string address;     // the client address it joined from; empty for the bot
    int wins = 0;
    double aim = -std::numbers::pi / 2;
    RacerState game;
    int shot_n = 0;          // shots fired this round; the rival's replay follows it
    double shot_angle = -std::numbers::pi / 2;
    int shot_color = 0;
    int64_t garbage_due = 0;  // when the waiting garbage lands; 0 when none waits
    int64_t last_seen = 0;
    // Bumped by the store whenever `game` changes. Between shots a board sits still for
    // dozens of polls, so the wire keeps this seat's game JSON and board text and writes
    // them again only when the revision moves on.
    uint32_t revision = 0;
    mutable uint32_t wire_revision = UINT32_MAX;
    mutable std::string wire_game;   // the `game` object
    mutable std::string wire_board;  // the board text form, as the rival sees it
};

struct Room {
    std::string code;
    RoomKind kind = RoomKind::friends;
    bool bot_stepped_in = false;  // a quick room whose wait ran out
    RoomStatus status = RoomStatus::waiting;
    int round = 0;               // 0 until the first race is set up
    int64_t opened_at = 0;       // when the first player came in
    int64_t started_at = 0;      // when the current race began playing
    // What the room counts for in the address book: one of all rooms, and while it waits one of
    // its first player's waiting rooms, or, with a bot, one of their bot rooms. Given back when
    // the room goes (or stops waiting).
    AddressBook::Share room_share;
    AddressBook::Share waiting_share;
    AddressBook::Share bot_share;
    int64_t phase_end = 0;       // end of the countdown, or of the race while playing
    int64_t finished_at = 0;
    int winner = -1;             // seat index; -1 for a draw (only when finished)
    EndCause cause = EndCause::none;
    std::array<Seat, 2> seats;
    BotMind bot;                 // the bot's thinking when seat 1 is the bot
    int64_t scheduled_at = INT64_MAX;  // its live entry in the store's timer heap
    bool changed = false;        // listed for take_changed() since it was last taken
};

struct RoomReply {
    int status = 200;           // HTTP status
    std::string error;          // set on a refusal
    const Room* room = nullptr;
    int seat = 0;               // the asker's seat
    bool with_token = false;    // replies to create, quick and join carry the token
    std::optional<RaceShot> effects;  // reply to a shot

    bool ok() const { return error.empty(); }
};

enum class RoomEventKind : uint8_t { created, joined, bot_joined, started, finished, left, reclaimed };

struct RoomEvent {
    RoomEventKind kind;
    std::string code;
    std::string text;            // a log line, without tokens
    bool counts = false;         // finished: a race between two real players with a winner
    std::string winner_name;     // finished with a winner
    int round = 0;               // the room's round and opening time: with the code, they name
    int64_t opened_at = 0;       // one race for good, even after the code is used again
    std::string client;          // created, joined, left: the player's address, for the log
};

class RoomStore {
public:
    // `book` keeps the per-address shares and the totals of rooms and bot rooms; shared by the
    // stores of every thread, it must outlive them. Without one, the store keeps its own, made
    // from `limits`.
    RoomStore(RoomTimings timings, BotStrength strength, EntropySource& secrets, RoomLimits limits = {},
              AddressBook* book = nullptr);

    // `client` is the asker's address, for the per-address shares of RoomLimits.
    RoomReply create(const std::string& name, bool bot, int64_t now, std::string_view client = {});
    RoomReply quick(const std::string& name, int64_t now, std::string_view client = {});
    // The two halves of quick(), for servers that keep the quick-match queue elsewhere: seat the
    // newcomer in the waiting quick room `code` (refused with 409 when it is no longer looking
    // for a rival, or its player has gone quiet), or open a quick room of the newcomer's own.
    RoomReply quick_pair(std::string_view code, const std::string& name, int64_t now, std::string_view client = {});
    RoomReply quick_alone(const std::string& name, int64_t now, std::string_view client = {});
    RoomReply join(const std::string& name, std::string_view code, int64_t now, std::string_view client = {});
    RoomReply poll(std::string_view code, std::string_view token, std::optional<double> aim, int64_t now);
    RoomReply shot(std::string_view code, std::string_view token, double angle, int round, int64_t now);
    RoomReply swap(std::string_view code, std::string_view token, int round, int64_t now);
    RoomReply rematch(std::string_view code, std::string_view token, int64_t now);
    RoomReply leave(std::string_view code, std::string_view token, int64_t now);

    // Moves the rooms that have something due by `now` on: countdowns, garbage, the bot, race
    // ends, silence, reclaim. A timer heap holds each room's next due time, so a tick costs
    // only the rooms it moves, however many sit waiting between polls.
    void tick(int64_t now);

    // With the rooms spread over several stores (one per server thread), each store hands out
    // only codes that shard_of() maps to its own index, so a room's code says which thread owns
    // it. The default, one store, owns every code.
    void own_shard(int index, int count);
    static int shard_of(std::string_view code, int count);

    std::vector<RoomEvent> take_events();

    // ---- for servers that share their rooms (server/room_cluster) ----
    // With tracking on, every room whose stored form would change (a player in or out, a shot,
    // garbage, the phase, a rematch) is listed until take_changed(); an aim or a poll alone is
    // not. A code listed but no longer in the store was reclaimed.
    void track_changes(bool on) { _track_changes = on; }
    std::vector<std::string> take_changed();
    // A new code free in this store and owned by its shard; the next room opened gets the code
    // given to use_code_next() instead of drawing one (the caller has reserved it elsewhere).
    std::string draw_code();
    void use_code_next(std::string code) { _next_code = std::move(code); }
    // Takes a room in as it was stored (replacing one of the same code), with the shares its
    // phase holds in the address book. Players get a fresh `last_seen`, since their polls went
    // to another server meanwhile; the room is looked at on the next tick. drop() lets a room
    // go without an event, as if it had never been here.
    void adopt(Room room, int64_t now);
    void drop(std::string_view code);
    bool has(std::string_view code) const { return _rooms.contains(std::string(code)); }
    // The room of a code as it stands, or null; unlike find() it leaves the room's timer alone.
    const Room* peek(std::string_view code) const;
    std::vector<std::string> codes() const;
    // Lists every room for take_changed(), so all are written again.
    void mark_all_changed();

    size_t size() const { return _rooms.size(); }
    // The rooms by state, for the metrics page: one walk over them, only when it is asked for.
    RoomCensus census() const;
    const RoomTimings& timings() const { return _timings; }
    // The room of a code, or null; for the tests and the health page. The room is moved on at
    // the next tick, since the caller may have changed it.
    Room* find(std::string_view code);

    // Checks the form of a code: six characters, 0-9 and A-F.
    static bool code_well_formed(std::string_view code);
    // A code as people type it, read as the store's: blanks around it trimmed, lower case
    // raised.
    static std::string typed_code(std::string_view typed);

private:
    struct Entry {
        Room* room = nullptr;
        int seat = -1;
        RoomReply refusal;
    };

    Room* lookup(std::string_view code);
    Room& open_room(RoomKind kind, const std::string& name, int64_t now, std::string_view client,
                    AddressBook::Share room_share);
    void reclaim(const std::string& code, std::string_view why);
    // Empty when the win may go on the board (and is then remembered for the pair's hourly
    // share); otherwise why not, for the log.
    std::string_view uncounted_because(const Room& room, int winner, int64_t now);
    void serve_bot_plans();
    std::string fresh_code();
    Entry enter(std::string_view code, std::string_view token, int64_t now);
    RoomReply reply(Room& room, int seat, int64_t now, bool with_token = false);

    void seat_player(Room& room, int seat, const std::string& name, int64_t now);
    void seat_bot(Room& room, int64_t now);
    void begin_round(Room& room, int64_t now);
    void advance(Room& room, int64_t now);
    void advance_play(Room& room, int64_t now);
    void land_due_garbage(Room& room, int seat, int64_t until);
    void step_bot(Room& room, int64_t now);
    RaceShot fire(Room& room, int seat, double angle, int64_t now);
    void check_boards(Room& room, int64_t now);
    void finish(Room& room, int winner, EndCause cause, int64_t now);
    void depart(Room& room, int seat, int64_t now, std::string_view why);
    bool abandoned(const Room& room) const;
    void emit(RoomEventKind kind, Room& room, std::string text, std::string_view client = {});
    void mark_changed(Room& room);
    int64_t next_due(const Room& room) const;
    void schedule(Room& room, int64_t now);

    struct Timer {
        int64_t at;
        std::string code;
        bool operator>(const Timer& other) const { return at > other.at; }
    };

    RoomTimings _timings;
    RoomLimits _limits;
    // Before the rooms, which hold its shares: it must outlive them.
    std::unique_ptr<AddressBook> _own_book;  // only when no shared book was given
    AddressBook& _book;
    BotStrength _strength;
    EntropySource& _secrets;
    std::mt19937_64 _whims;  // the bot's imperfections; not secret
    std::unordered_map<std::string, std::unique_ptr<Room>> _rooms;
    std::vector<std::string> _quick_queue;  // codes of quick rooms waiting, oldest first
    std::vector<std::string> _doomed;       // codes to reclaim at the end of a tick
    std::vector<RoomEvent> _events;
    // Earliest first. An entry whose time is no longer its room's scheduled_at (the room was
    // rescheduled sooner, or is gone) is skipped when it comes up.
    std::priority_queue<Timer, std::vector<Timer>, std::greater<>> _timers;
    int _shard = 0;
    int _shards = 1;
    std::vector<std::string> _plan_queue;  // bot rooms waiting for a shot plan, first come first
    int64_t _last_sweep = 0;
    bool _track_changes = false;
    std::vector<std::string> _changed;
    std::string _next_code;
};
