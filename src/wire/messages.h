#pragma once
// wire/messages: every action of the race server and every reply, as typed structs.
//
// This is the one place where the wire is spelled: each struct lists its fields once, with
// their wire names (lower camel case), in the order they go out, and read and write with
// wire_read<T>() and wire_write() (wire/fields). The server reads requests with it and writes
// replies with it (its poll reply has a hand-written fast path, tested byte-equal to
// wire_write of a RoomSnapshot); the game writes requests and reads replies.
//
//   action       request            reply
//   "create"     CreateRequest      RoomSnapshot with code and token
//   "quick"      QuickRequest       RoomSnapshot with code and token
//   "join"       JoinRequest        RoomSnapshot with code and token
//   "poll"       PollRequest        RoomSnapshot
//   "shot"       ShotRequest        RoomSnapshot with effects
//   "swap"       SwapRequest        RoomSnapshot
//   "rematch"    RematchRequest     RoomSnapshot
//   "leave"      LeaveRequest       OkReply (the game ignores it)
//   "board/top"  BoardTopRequest    BoardTopReply
//   "board/score" BoardScoreRequest OkReply
//   "ping"       PingRequest        OkReply (the game ignores it)
// and any of them can fail with an ErrorReply (wire/errors).
//
// To add a field: add the member and its line in fields(). To add an action: a request struct
// with its ACTION and fields(), a row above, and its handler on the server.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "rules/geometry.h"
#include "wire/fields.h"

// ---- Requests ----------------------------------------------------------------------------------

struct CreateRequest {
    friend bool operator==(const CreateRequest&, const CreateRequest&) = default;
    static constexpr std::string_view ACTION = "create";
    std::string name;
    bool bot = false;  // a practice room against a bot
    static constexpr auto fields() {
        return std::tuple{wire_field("name", &CreateRequest::name, REQUIRED), wire_field("bot", &CreateRequest::bot)};
    }
};

struct QuickRequest {
    friend bool operator==(const QuickRequest&, const QuickRequest&) = default;
    static constexpr std::string_view ACTION = "quick";
    std::string name;
    static constexpr auto fields() { return std::tuple{wire_field("name", &QuickRequest::name, REQUIRED)}; }
};

struct JoinRequest {
    friend bool operator==(const JoinRequest&, const JoinRequest&) = default;
    static constexpr std::string_view ACTION = "join";
    std::string name;
    std::string code;  // as typed: the game trims and upper-cases it, the server forgives both
    static constexpr auto fields() {
        return std::tuple{wire_field("name", &JoinRequest::name, REQUIRED),
                          wire_field("code", &JoinRequest::code, REQUIRED)};
    }
};

// The room and seat every in-room action names.
inline constexpr WireRule ROUND_RULE{.required = true, .low = 0, .high = std::numeric_limits<int>::max()};

struct PollRequest {
    friend bool operator==(const PollRequest&, const PollRequest&) = default;
    static constexpr std::string_view ACTION = "poll";
    std::string code;
    std::string token;
    std::optional<double> aim;  // radians; the rival's miniature follows it
    static constexpr auto fields() {
        return std::tuple{wire_field("code", &PollRequest::code, REQUIRED),
                          wire_field("token", &PollRequest::token, REQUIRED), wire_field("aim", &PollRequest::aim)};
    }
};

struct ShotRequest {
    friend bool operator==(const ShotRequest&, const ShotRequest&) = default;
    static constexpr std::string_view ACTION = "shot";
    std::string code;
    std::string token;
    double angle = 0;  // radians
    int round = 0;     // the race the shot was aimed in
    static constexpr auto fields() {
        return std::tuple{wire_field("code", &ShotRequest::code, REQUIRED),
                          wire_field("token", &ShotRequest::token, REQUIRED),
                          wire_field("angle", &ShotRequest::angle, REQUIRED),
                          wire_field("round", &ShotRequest::round, ROUND_RULE)};
    }
};

struct SwapRequest {
    friend bool operator==(const SwapRequest&, const SwapRequest&) = default;
    static constexpr std::string_view ACTION = "swap";
    std::string code;
    std::string token;
    int round = 0;
    static constexpr auto fields() {
        return std::tuple{wire_field("code", &SwapRequest::code, REQUIRED),
                          wire_field("token", &SwapRequest::token, REQUIRED),
                          wire_field("round", &SwapRequest::round, ROUND_RULE)};
    }
};

struct RematchRequest {
    friend bool operator==(const RematchRequest&, const RematchRequest&) = default;
    static constexpr std::string_view ACTION = "rematch";
    std::string code;
    std::string token;
    static constexpr auto fields() {
        return std::tuple{wire_field("code", &RematchRequest::code, REQUIRED),
                          wire_field("token", &RematchRequest::token, REQUIRED)};
    }
};

struct LeaveRequest {
    friend bool operator==(const LeaveRequest&, const LeaveRequest&) = default;
    static constexpr std::string_view ACTION = "leave";
    std::string code;
    std::string token;
    static constexpr auto fields() {
        return std::tuple{wire_field("code", &LeaveRequest::code, REQUIRED),
                          wire_field("token", &LeaveRequest::token, REQUIRED)};
    }
};

struct BoardTopRequest {
    friend bool operator==(const BoardTopRequest&, const BoardTopRequest&) = default;
    static constexpr std::string_view ACTION = "board/top";
    static constexpr std::string_view RACES = "races";
    static constexpr std::string_view SOLO = "solo";
    std::string kind;                 // RACES or SOLO
    std::optional<std::string> name;  // whose row to add; empty or absent for none
    static constexpr auto fields() {
        return std::tuple{wire_field("kind", &BoardTopRequest::kind, REQUIRED),
                          wire_field("name", &BoardTopRequest::name)};
    }
};

struct BoardScoreRequest {
    friend bool operator==(const BoardScoreRequest&, const BoardScoreRequest&) = default;
    static constexpr std::string_view ACTION = "board/score";
    static constexpr int64_t MAX_BEST = 2000000000;
    static constexpr int MAX_LEVEL = 1000;
    std::string name;
    int64_t best = 0;  // the best solo score
    int level = 0;     // the highest unlocked level
    static constexpr auto fields() {
        return std::tuple{wire_field("name", &BoardScoreRequest::name, REQUIRED),
                          wire_field("best", &BoardScoreRequest::best, {.required = true, .low = 0, .high = MAX_BEST}),
                          wire_field("level", &BoardScoreRequest::level, {.required = true, .low = 0, .high = MAX_LEVEL})};
    }
};

struct PingRequest {
    friend bool operator==(const PingRequest&, const PingRequest&) = default;
    static constexpr std::string_view ACTION = "ping";
    std::string id;                       // the six-character install id
    std::optional<std::string> version;   // the game's version text
    std::optional<std::string> system;    // the operating system, lower case
    static constexpr auto fields() {
        return std::tuple{wire_field("id", &PingRequest::id, REQUIRED), wire_field("v", &PingRequest::version),
                          wire_field("p", &PingRequest::system)};
    }
};

// ---- Room state --------------------------------------------------------------------------------

// The player's own race state (the rules' RacerState as it travels).
struct WireGame {
    friend bool operator==(const WireGame&, const WireGame&) = default;
    GridBoard board;
    int score = 0;
    int shots = 0;
    int misses = 0;
    int combo = 0;
    int initial = 0;
    int current = 0;
    int next = 0;
    int incoming = 0;
    int landed = 0;
    GridBoard last_landing;
    std::optional<int> colors;  // absent: the game keeps the colours it had
    std::string state;          // the racer's status name
    static constexpr auto fields() {
        return std::tuple{wire_field("board", &WireGame::board),       wire_field("score", &WireGame::score),
                          wire_field("shots", &WireGame::shots),       wire_field("misses", &WireGame::misses),
                          wire_field("combo", &WireGame::combo),       wire_field("initial", &WireGame::initial),
                          wire_field("current", &WireGame::current),   wire_field("next", &WireGame::next),
                          wire_field("incoming", &WireGame::incoming), wire_field("landed", &WireGame::landed),
                          wire_field("lastLanding", &WireGame::last_landing),
                          wire_field("colors", &WireGame::colors),     wire_field("state", &WireGame::state)};
    }
};

struct WireYou {
    friend bool operator==(const WireYou&, const WireYou&) = default;
    std::string name = "You";
    int wins = 0;
    bool ready = false;  // asked for a rematch
    bool connected = false;
    int64_t garbage_in = 0;       // ms until the announced garbage lands
    std::optional<WireGame> game;  // none before the first race ({} on the wire)
    static constexpr auto fields() {
        return std::tuple{wire_field("name", &WireYou::name),           wire_field("wins", &WireYou::wins),
                          wire_field("ready", &WireYou::ready),         wire_field("connected", &WireYou::connected),
                          wire_field("garbageIn", &WireYou::garbage_in),
                          wire_field("game", &WireYou::game, {.empty = WireEmpty::empty_object})};
    }
};

// The rival's latest shot, for the replay in the miniature.
struct WireRivalShot {
    friend bool operator==(const WireRivalShot&, const WireRivalShot&) = default;
    int n = 0;  // grows with every shot the rival fires
    std::optional<double> angle;
    int color = 0;
    static constexpr auto fields() {
        return std::tuple{wire_field("n", &WireRivalShot::n), wire_field("angle", &WireRivalShot::angle),
                          wire_field("color", &WireRivalShot::color)};
    }
};

struct WireRival {
    friend bool operator==(const WireRival&, const WireRival&) = default;
    std::string name = "Rival";
    int wins = 0;
    int remaining = 0;  // bubbles left on the rival's board
    int score = 0;
    bool connected = false;
    bool ready = false;
    bool bot = false;
    std::optional<int> current;  // the loaded colour; none before the first race
    std::optional<double> aim;   // absent: the miniature keeps the aim it had
    std::string board;           // the board text form
    int incoming = 0;
    WireRivalShot shot;
    static constexpr auto fields() {
        return std::tuple{wire_field("name", &WireRival::name),
                          wire_field("wins", &WireRival::wins),
                          wire_field("remaining", &WireRival::remaining),
                          wire_field("score", &WireRival::score),
                          wire_field("connected", &WireRival::connected),
                          wire_field("ready", &WireRival::ready),
                          wire_field("bot", &WireRival::bot),
                          wire_field("current", &WireRival::current, {.empty = WireEmpty::null}),
                          wire_field("aim", &WireRival::aim),
                          wire_field("board", &WireRival::board),
                          wire_field("incoming", &WireRival::incoming),
                          wire_field("shot", &WireRival::shot)};
    }
};

struct WirePlaced {
    friend bool operator==(const WirePlaced&, const WirePlaced&) = default;
    int r = 0;
    int c = 0;
    static constexpr auto fields() { return std::tuple{wire_field("r", &WirePlaced::r), wire_field("c", &WirePlaced::c)}; }
};

// What a shot did (the reply to "shot" only).
struct WireEffects {
    friend bool operator==(const WireEffects&, const WireEffects&) = default;
    GridBoard popped;
    GridBoard dropped;
    int gain = 0;
    int sent = 0;  // garbage sent to the rival
    int combo = 0;
    WirePlaced placed;
    static constexpr auto fields() {
        return std::tuple{wire_field("popped", &WireEffects::popped), wire_field("dropped", &WireEffects::dropped),
                          wire_field("gain", &WireEffects::gain),     wire_field("sent", &WireEffects::sent),
                          wire_field("combo", &WireEffects::combo),   wire_field("placed", &WireEffects::placed)};
    }
};

// The room as one player sees it: the reply to every room action but "leave".
struct RoomSnapshot {
    friend bool operator==(const RoomSnapshot&, const RoomSnapshot&) = default;
    static constexpr std::string_view WAITING = "waiting";
    static constexpr std::string_view COUNTDOWN = "countdown";
    static constexpr std::string_view PLAYING = "playing";
    static constexpr std::string_view FINISHED = "finished";
    static constexpr std::string_view WON = "you";            // winner: this player
    static constexpr std::string_view LOST = "opponent";      // winner: the rival
    static constexpr std::string_view DRAW = "draw";
    std::string code;
    std::optional<std::string> token;  // only in the replies to create, quick and join
    std::string status;
    int round = 0;
    std::string shape = "full";
    int64_t remaining = 0;   // ms left in the race
    int64_t starts_in = 0;   // ms left in the countdown
    std::string winner;      // WON, LOST or DRAW (a game reads anything else as a draw)
    std::string reason;
    bool vs_bot = false;
    std::optional<WireYou> you;        // a reply without it is no room state
    std::optional<WireRival> opponent;  // none while the room has no rival (null on the wire)
    std::optional<WireEffects> effects;
    static constexpr auto fields() {
        return std::tuple{wire_field("code", &RoomSnapshot::code),
                          wire_field("token", &RoomSnapshot::token),
                          wire_field("status", &RoomSnapshot::status),
                          wire_field("round", &RoomSnapshot::round),
                          wire_field("shape", &RoomSnapshot::shape),
                          wire_field("remaining", &RoomSnapshot::remaining),
                          wire_field("startsIn", &RoomSnapshot::starts_in),
                          wire_field("winner", &RoomSnapshot::winner),
                          wire_field("reason", &RoomSnapshot::reason),
                          wire_field("vsBot", &RoomSnapshot::vs_bot),
                          wire_field("you", &RoomSnapshot::you),
                          wire_field("opponent", &RoomSnapshot::opponent, {.empty = WireEmpty::null}),
                          wire_field("effects", &RoomSnapshot::effects)};
    }
};

// ---- Other replies -----------------------------------------------------------------------------

struct BoardRowReply {
    friend bool operator==(const BoardRowReply&, const BoardRowReply&) = default;
    int rank = 0;
    std::string name;
    int64_t value = 0;         // race wins, or the best solo score
    std::optional<int> level;  // solo rows only: the highest unlocked level
    static constexpr auto fields() {
        return std::tuple{wire_field("rank", &BoardRowReply::rank), wire_field("name", &BoardRowReply::name),
                          wire_field("value", &BoardRowReply::value), wire_field("level", &BoardRowReply::level)};
    }
};

struct BoardTopReply {
    friend bool operator==(const BoardTopReply&, const BoardTopReply&) = default;
    std::vector<BoardRowReply> entries;  // in rank order
    std::optional<BoardRowReply> you;    // the asker's row, when the board has one
    static constexpr auto fields() {
        return std::tuple{wire_field("entries", &BoardTopReply::entries),
                          wire_field("you", &BoardTopReply::you, {.empty = WireEmpty::null})};
    }
};

// The reply of an action that has nothing else to say.
struct OkReply {
    friend bool operator==(const OkReply&, const OkReply&) = default;
    bool ok = true;
    static constexpr auto fields() { return std::tuple{wire_field("ok", &OkReply::ok)}; }
};

// A refusal; `code` is a row of wire/errors.
struct ErrorReply {
    friend bool operator==(const ErrorReply&, const ErrorReply&) = default;
    std::string error;
    std::string code;
    static constexpr auto fields() {
        return std::tuple{wire_field("error", &ErrorReply::error, REQUIRED), wire_field("code", &ErrorReply::code)};
    }
};
