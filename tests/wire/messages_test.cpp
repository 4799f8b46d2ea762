// The wire's messages through their one reader and one writer: every message type round-trips
// with a different value in every field (so a field read under another's key shows), the
// exact texts pin the wire names, and malformed input gives the fault a client is told.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "wire/errors.h"
#include "wire/messages.h"

using nlohmann::json;

namespace {

// The ten plain numbers here all differ and none is 0, the value an unset number is written as, so
// a field that is skipped or read from another's key fails the comparison. A new field needs a
// value of its own that is neither a neighbour's nor its default.
WireGame sample_game() {
    WireGame g;
    g.board = {{0, 1, 2}, {1, 3, 4}};
    g.score = 1201;
    g.shots = 17;
    g.misses = 3;
    g.combo = 4;
    g.initial = 55;
    g.current = 1;
    g.next = 2;
    g.incoming = 6;
    g.landed = 7;
    g.last_landing = {{5, 6, 0}};
    g.colors = 5;
    g.state = "playing";
    return g;
}

// The numbers differ from each other for the same reason as in sample_game. The angles -1.25 and
// -2.5 are exact in binary, so they compare equal without a tolerance.
WireRival sample_rival() {
    WireRival r;
    r.name = "Bob";
    r.wins = 2;
    r.remaining = 41;
    r.score = 380;
    r.connected = true;
    r.ready = true;
    r.bot = true;
    r.current = 3;
    r.aim = -1.25;
    r.board = "12.34";
    r.incoming = 9;
    r.shot = {8, -2.5, 4};
    return r;
}

// Sets every optional part, so tests that need an absent one start from this room and reset it.
RoomSnapshot sample_room() {
    RoomSnapshot s;
    s.code = "A1B2C3";
    s.token = "f00d";
    s.status = "playing";
    s.round = 3;
    s.shape = "towers";
    s.remaining = 91000;
    s.starts_in = 2500;
    s.winner = "you";
    s.reason = "Time's up.";
    s.vs_bot = true;
    // The initialisers of you and effects go by position, so reordering the members of those
    // structs silently moves these values.
    s.you = WireYou{"Ada", 5, true, true, 1400, sample_game()};
    s.opponent = sample_rival();
    s.effects = WireEffects{{{2, 2, 1}}, {{3, 3, 1}, {4, 4, 1}}, 60, 2, 11, {6, 7}};
    return s;
}

// Writes the message, parses the text, reads it back, then compares both the value and a second
// writing of it. The value check catches a field the writer or the reader drops; the text check
// catches output that changes between two writings.
template <class T>
void expect_round_trip(const T& message) {
    const std::string text = wire_write(message);
    // Attaches the JSON to any failure below, since a bare comparison of two structs would not
    // show which field differs.
    SCOPED_TRACE(text);
    const json parsed = json::parse(text);
    const WireRead<T> back = wire_read<T>(parsed);
    // The streamed operand is evaluated only when the check fails, so error is dereferenced only
    // when there is one.
    EXPECT_TRUE(back.ok()) << back.error->text;
    EXPECT_TRUE(back.value == message);
    EXPECT_EQ(wire_write(back.value), text) << "the writer is not stable over a round trip";
}

}  // namespace

TEST(WireMessages, EveryMessageRoundTripsFieldForField) {
    expect_round_trip(CreateRequest{"Ada", true});
    expect_round_trip(QuickRequest{"Ada"});
    expect_round_trip(JoinRequest{"Ada", "A1B2C3"});
    // The angle needs all its digits: a writer that rounded it to -1.0472 would fail the equality
    // check.
    expect_round_trip(PollRequest{"A1B2C3", "f00d", -1.0471975511965976});
    // An absent aim must come back empty and not as 0, which would be a real angle.
    expect_round_trip(PollRequest{"A1B2C3", "f00d", std::nullopt});
    expect_round_trip(ShotRequest{"A1B2C3", "f00d", -2.0943951023931953, 4});
    expect_round_trip(SwapRequest{"A1B2C3", "f00d", 5});
    expect_round_trip(RematchRequest{"A1B2C3", "f00d"});
    expect_round_trip(LeaveRequest{"A1B2C3", "f00d"});
    expect_round_trip(BoardTopRequest{"solo", "Ada"});
    expect_round_trip(BoardTopRequest{"races", std::nullopt});
    expect_round_trip(BoardScoreRequest{"Ada", 1999999999, 42});
    expect_round_trip(PingRequest{"AB23CD", "1.2.3", "linux"});
    expect_round_trip(sample_room());
    // Absence has several spellings on the wire: token and effects are left out, a missing game is
    // an empty object and a missing opponent is null. The reader has to turn each of them back
    // into an empty optional.
    RoomSnapshot before_first_race = sample_room();
    before_first_race.token.reset();
    before_first_race.you->game.reset();
    before_first_race.opponent.reset();
    before_first_race.effects.reset();
    expect_round_trip(before_first_race);
    RoomSnapshot no_current = sample_room();
    no_current.opponent->current.reset();
    expect_round_trip(no_current);
    // One row has its last value and the next has none, so a value carried over from one row to
    // the other would show.
    expect_round_trip(BoardTopReply{{{1, "Ada", 900, 12}, {2, "Bob", 800, std::nullopt}}, BoardRowReply{7, "Cy", 5, 3}});
    expect_round_trip(BoardTopReply{{}, std::nullopt});
    expect_round_trip(OkReply{});
    expect_round_trip(ErrorReply{"No room has that code.", "room_not_found"});
}

// A round trip cannot notice a key renamed in both the reader and the writer, so these texts are
// compared character for character. Order counts too: name stands before bot, while a plain
// nlohmann json object would sort bot first.
TEST(WireMessages, TheWireNamesAndTheirOrderAreFixed) {
    struct Case {
        std::string written;
        const char* expected;
    };
    // Only board and colors are set, so the expected text also pins the defaults of the other
    // fields: 0, an empty list or empty text.
    WireGame small_game;
    small_game.board = {{0, 1, 2}};
    small_game.colors = 4;
    // Pins the defaults of a room nobody has joined yet, such as shape "full" and the player name
    // "You".
    RoomSnapshot waiting;
    waiting.code = "ABCDEF";
    waiting.status = "waiting";
    waiting.you = WireYou{};
    const Case cases[] = {
        {wire_write(CreateRequest{"Ada", false}), R"({"name":"Ada","bot":false})"},
        {wire_write(JoinRequest{"Ada", "ABCDEF"}), R"({"name":"Ada","code":"ABCDEF"})"},
        {wire_write(PollRequest{"ABCDEF", "t", -1.5}), R"({"code":"ABCDEF","token":"t","aim":-1.5})"},
        {wire_write(PollRequest{"ABCDEF", "t", std::nullopt}), R"({"code":"ABCDEF","token":"t"})"},
        {wire_write(ShotRequest{"ABCDEF", "t", -0.5, 2}), R"({"code":"ABCDEF","token":"t","angle":-0.5,"round":2})"},
        {wire_write(BoardTopRequest{"races", std::nullopt}), R"({"kind":"races"})"},
        {wire_write(BoardScoreRequest{"Ada", 10, 3}), R"({"name":"Ada","best":10,"level":3})"},
        {wire_write(PingRequest{"AB23CD", "1.0", "linux"}), R"({"id":"AB23CD","v":"1.0","p":"linux"})"},
        {wire_write(small_game),
         R"({"board":[{"r":0,"c":1,"color":2}],"score":0,"shots":0,"misses":0,"combo":0,"initial":0,"current":0,)"
         R"("next":0,"incoming":0,"landed":0,"lastLanding":[],"colors":4,"state":""})"},
        {wire_write(waiting),
         R"({"code":"ABCDEF","status":"waiting","round":0,"shape":"full","remaining":0,"startsIn":0,"winner":"",)"
         R"("reason":"","vsBot":false,"you":{"name":"You","wins":0,"ready":false,"connected":false,"garbageIn":0,)"
         R"("game":{}},"opponent":null})"},
        {wire_write(BoardTopReply{{{1, "Ada", 9, std::nullopt}}, std::nullopt}),
         R"({"entries":[{"rank":1,"name":"Ada","value":9}],"you":null})"},
        {wire_write(OkReply{}), R"({"ok":true})"},
        {wire_error_json(WireError::room_full, wire_error_text(WireError::room_full)),
         R"({"error":"That room is full or has already started.","code":"room_full"})"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every text that changed.
    for (const Case& c : cases) EXPECT_EQ(c.written, c.expected);
}

TEST(WireMessages, MalformedRequestsNameTheFieldAndTheFault) {
    struct Case {
        const char* what;
        const char* body;
        WireError code;
        const char* text;
    };
    // Most rows spoil one field of a valid shot. The large rounds need a range check before the
    // value is narrowed: 2147483648 is one past the largest 32-bit int and would typically wrap to
    // a negative number, and 18446744073709551615 would turn into -1. In the last row code, token,
    // angle and round are all bad or missing, and only code, the first one checked, is reported.
    const Case shots[] = {
        {"not an object", "[1]", WireError::body_not_object, "The request body must be one JSON object."},
        {"code missing", R"({"token":"t","angle":-1,"round":1})", WireError::missing_field, "Missing field: code."},
        {"token a number", R"({"code":"C","token":7,"angle":-1,"round":1})", WireError::wrong_type,
         "The field token must be text."},
        {"angle text", R"({"code":"C","token":"t","angle":"-1","round":1})", WireError::wrong_type,
         "The field angle must be a number."},
        {"angle null", R"({"code":"C","token":"t","angle":null,"round":1})", WireError::wrong_type,
         "The field angle must be a number."},
        {"round missing", R"({"code":"C","token":"t","angle":-1})", WireError::missing_field, "Missing field: round."},
        {"round a flag", R"({"code":"C","token":"t","angle":-1,"round":true})", WireError::wrong_type,
         "The field round must be a number."},
        {"round negative", R"({"code":"C","token":"t","angle":-1,"round":-1})", WireError::out_of_range,
         "The field round is out of range."},
        {"round past int", R"({"code":"C","token":"t","angle":-1,"round":2147483648})", WireError::out_of_range,
         "The field round is out of range."},
        {"round huge", R"({"code":"C","token":"t","angle":-1,"round":1e30})", WireError::out_of_range,
         "The field round is out of range."},
        {"round past uint64", R"({"code":"C","token":"t","angle":-1,"round":18446744073709551615})",
         WireError::out_of_range, "The field round is out of range."},
        {"the first fault wins", R"({"code":5,"angle":"x"})", WireError::wrong_type, "The field code must be text."},
    };
    for (const Case& c : shots) {
        const WireRead<ShotRequest> read = wire_read<ShotRequest>(json::parse(c.body));
        // ASSERT is needed because the next lines dereference error, which is empty after a
        // successful read.
        ASSERT_FALSE(read.ok()) << c.what;
        EXPECT_EQ(read.error->code, c.code) << c.what;
        EXPECT_EQ(read.error->text, c.text) << c.what;
    }

    // These rows belong to different message types, so they are picked by index below and their
    // order matters. Both numbers fit an int, so the limits tested are the fields' own; the round
    // trip above accepts a best of 1999999999, which places that limit just under 2000000001.
    const Case others[] = {
        {"bot a text", R"({"name":"Ada","bot":"yes"})", WireError::wrong_type, "The field bot must be true or false."},
        {"best too big", R"({"name":"Ada","best":2000000001,"level":1})", WireError::out_of_range,
         "The field best is out of range."},
        {"level too big", R"({"name":"Ada","best":1,"level":1001})", WireError::out_of_range,
         "The field level is out of range."},
    };
    EXPECT_EQ(wire_read<CreateRequest>(json::parse(others[0].body)).error->text, others[0].text);
    EXPECT_EQ(wire_read<BoardScoreRequest>(json::parse(others[1].body)).error->text, others[1].text);
    EXPECT_EQ(wire_read<BoardScoreRequest>(json::parse(others[2].body)).error->text, others[2].text);
}

TEST(WireMessages, OptionalFieldsMayBeAbsentOrNullAndFractionsAreDropped) {
    const WireRead<CreateRequest> create = wire_read<CreateRequest>(json::parse(R"({"name":"Ada","bot":null})"));
    EXPECT_TRUE(create.ok());
    EXPECT_FALSE(create.value.bot);
    // Here v is null and p is missing altogether; neither counts as a fault.
    const WireRead<PingRequest> ping = wire_read<PingRequest>(json::parse(R"({"id":"AB23CD","v":null})"));
    EXPECT_TRUE(ping.ok());
    EXPECT_FALSE(ping.value.version.has_value());
    // 2.9 becomes 2: the fraction is cut off, where rounding would give 3.
    const WireRead<SwapRequest> swap = wire_read<SwapRequest>(json::parse(R"({"code":"C","token":"t","round":2.9})"));
    EXPECT_TRUE(swap.ok());
    EXPECT_EQ(swap.value.round, 2);
    // A required text may not be null: the server says what it wanted.
    EXPECT_EQ(wire_read<QuickRequest>(json::parse(R"({"name":null})")).error->text, "The field name must be text.");
}

TEST(WireMessages, ARoomStateIsReadLenientlyWithItsDefaults) {
    // A reply from an older or newer server: missing fields take their defaults, odd ones are
    // reported but never stop the rest from being read.
    const json odd = json::parse(R"({
        "code": "ABCDEF", "status": "playing", "round": 1e12, "remaining": "soon", "extra": 1,
        "you": {"wins": 2.7, "game": {"board": [{"r": 1, "c": 2, "color": 3}, 7], "score": -1e300}},
        "opponent": {"name": "Bob", "current": null, "shot": {"n": 4}}
    })");
    // One read yields both a fault and a usable value, so a caller may use value even when ok() is
    // false.
    const WireRead<RoomSnapshot> read = wire_read<RoomSnapshot>(odd);
    EXPECT_FALSE(read.ok());
    // The text in remaining is a fault as well, but round comes first and the first fault is kept.
    EXPECT_EQ(read.error->text, "The field round is out of range.");
    const RoomSnapshot& s = read.value;
    EXPECT_EQ(s.code, "ABCDEF");
    // 1e12 is clamped to the largest int. Converting an out-of-range double straight to int is
    // undefined in C++, so the clamp has to come first.
    EXPECT_EQ(s.round, std::numeric_limits<int>::max());
    // A field of the wrong type keeps its default, just as a missing one does.
    EXPECT_EQ(s.remaining, 0);
    EXPECT_EQ(s.shape, "full");
    ASSERT_TRUE(s.you.has_value());
    EXPECT_EQ(s.you->name, "You");
    EXPECT_EQ(s.you->wins, 2);
    ASSERT_TRUE(s.you->game.has_value());
    // The stray 7 in the list is skipped and the valid cell beside it is kept.
    EXPECT_EQ(s.you->game->board, (GridBoard{{1, 2, 3}}));
    EXPECT_EQ(s.you->game->score, std::numeric_limits<int>::min());
    // Unlike score or round, colors has no default number: absent stays distinguishable from any
    // count that was sent.
    EXPECT_FALSE(s.you->game->colors.has_value());
    ASSERT_TRUE(s.opponent.has_value());
    EXPECT_FALSE(s.opponent->current.has_value());
    EXPECT_FALSE(s.opponent->aim.has_value());
    EXPECT_EQ(s.opponent->shot.n, 4);
    // A partly filled shot is accepted: n is read and the missing angle stays empty.
    EXPECT_FALSE(s.opponent->shot.angle.has_value());
    EXPECT_FALSE(s.effects.has_value());

    // Nested faults are named by their path.
    EXPECT_EQ(wire_read<RoomSnapshot>(json::parse(R"({"you":{"game":{"score":"x"}}})")).error->text,
              "The field you.game.score must be a number.");
    // An empty array is a fault here, whereas null is the normal way to say there is no opponent.
    EXPECT_EQ(wire_read<RoomSnapshot>(json::parse(R"({"opponent":[]})")).error->text,
              "The field opponent must be an object.");
    // A bad list element is reported under the name of its list, without an index.
    EXPECT_EQ(wire_read<BoardTopReply>(json::parse(R"({"entries":[1]})")).error->text,
              "The field entries must be a list of objects.");
}
