// The stored form of a room (server/room_codec) and the room store's side of sharing rooms:
// a room written out and taken in by another store plays on exactly as it would have where it
// was, changes are listed for writing (and a poll alone is not), and a damaged value is refused.

#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "rules/board.h"
#include "server/address_book.h"
#include "server/room_codec.h"
#include "server/rooms.h"
#include "test_support.h"

namespace {

// Phases are shortened so that a whole race fits in about a minute of test time. From the
// fixture's start at 1000 the countdown ends at 2000 and the 60000 ms race is over by 62500. The
// fields not set here keep the defaults of RoomTimings, idle_ms among them, which is why one test
// reads timings().idle_ms instead of a number.
RoomTimings timings() {
    RoomTimings t;
    t.countdown_ms = 1000;
    t.race_ms = 60000;
    t.garbage_ms = 500;
    return t;
}

struct Seated {
    std::string code;
    std::string token[2];
};

// Creating and joining at the same moment leaves the room in its countdown, so the caller must
// still tick past countdown_ms before a shot counts. The creator holds seat 0 and the joiner seat
// 1, and token[i] belongs to seat i.
Seated start_race(RoomStore& store, int64_t now) {
    Seated s;
    const RoomReply made = store.create("Ada", false, now, "10.0.0.1");
    s.code = made.room->code;
    s.token[0] = made.room->seats[0].token;
    const RoomReply joined = store.join("Bob", s.code, now, "10.0.0.2");
    s.token[1] = joined.room->seats[1].token;
    return s;
}

// The same few shots and waits on a store: pops, misses, garbage sent and landed.
void play_some(RoomStore& store, const Seated& s, int64_t& now) {
    // The angles are negative because upward is negative here, with -pi/2 straight up. Six shots
    // shared by i % 2 give three to each seat.
    const double angles[] = {-1.2, -1.9, -std::numbers::pi / 2, -0.7, -2.4, -1.55};
    for (int i = 0; i < 6; ++i) {
        // The step of 400 ms is shorter than the 500 ms garbage delay on purpose: an attack sent
        // at T is not yet due at the tick of T + 400 and lands at the tick of T + 800, so garbage
        // is in flight between shots. The caller's clock ends 2400 ms further on.
        now += 400;
        // The 1 is the round, so this helper suits the first race of a room. Replies are not
        // looked at: a shot refused on one store has to be refused on the other as well, or the
        // comparison of the two rooms fails.
        store.shot(s.code, s.token[i % 2], angles[i], 1, now);
        store.tick(now);
    }
}

class SharedRoomStore : public ::testing::Test {
protected:
    // The two stores get different seeds, so a room that plays on alike in both must take its
    // randomness from the stored room and not from the store that holds it.
    SeededEntropy entropy_a{7};
    SeededEntropy entropy_b{99};
    // Declared before b, which is given its address: members are constructed in this order and
    // destroyed in reverse, so the book outlives the store that uses it.
    AddressBook book_b{AddressLimits{}};
    RoomStore a{timings(), BotStrength::medium, entropy_a};
    RoomStore b{timings(), BotStrength::medium, entropy_b, RoomLimits{}, &book_b};
    int64_t now = 1000;
};

TEST_F(SharedRoomStore, ARoomTakenInByAnotherStorePlaysOnExactlyAsWhereItWas) {
    const Seated s = start_race(a, now);
    // The clock goes from 1000 to 2500, past the end of the countdown at 2000, so the tick starts
    // the race before the first shot.
    now += 1500;
    a.tick(now);
    play_some(a, s, now);
    ASSERT_NE(a.peek(s.code), nullptr);
    // The room is stored in the middle of play, at 4900, right after the sixth shot. Anything that
    // shot sent would be due at 5400, so a pending attack has to survive the move too.
    const std::string stored = encode_room(*a.peek(s.code));
    ASSERT_EQ(encode_room(*decode_room(stored)), stored) << "the stored form reads back unchanged";

    ASSERT_TRUE(decode_room(stored).has_value());
    b.adopt(*decode_room(stored), now);
    ASSERT_TRUE(b.has(s.code));
    // Store a goes on first and carries the clock from 4900 to 7300. The same shots can then be
    // given to b only after the clock has been wound back.
    play_some(a, s, now);
    const int64_t same = now;
    now -= 2400;  // b replays the same six shots at the same moments
    play_some(b, s, now);
    ASSERT_EQ(now, same);
    // The last shots fall at 7300, so their garbage is due by 7800 and the tick at 7900 lands it.
    // The tick at 62500 then lies beyond the 60000 ms of the race.
    for (int64_t t : {now + 600, int64_t{62500}}) {  // garbage due, then the clock runs out
        a.tick(t);
        b.tick(t);
    }
    ASSERT_NE(a.peek(s.code), nullptr);
    ASSERT_NE(b.peek(s.code), nullptr);
    // Comparing the stored texts checks every stored field at once, including the generator's
    // state and the times, without naming them one by one.
    EXPECT_EQ(encode_room(*b.peek(s.code)), encode_room(*a.peek(s.code)));
    // Two rooms still running could be equal as well. This line makes sure the comparison reached
    // the end of a race.
    EXPECT_EQ(b.peek(s.code)->status, RoomStatus::finished);
}

TEST_F(SharedRoomStore, ChangesAreListedForWritingButAPollAloneIsNot) {
    a.track_changes(true);
    const Seated s = start_race(a, now);
    // Creating and joining are two changes to one room, yet its code is listed once. Taking the
    // list also empties it, which the next expectations rely on: each sees just what happened
    // since the take before.
    EXPECT_EQ(a.take_changed(), std::vector<std::string>{s.code});
    a.poll(s.code, s.token[0], -1.0, now + 10);
    EXPECT_TRUE(a.take_changed().empty()) << "an aim is not worth a write";
    // The countdown began at 1000 and lasts 1000 ms, so this tick falls exactly on its end. A
    // change made by the clock is listed just like one made by a player.
    a.tick(now + 1000);  // the countdown ends
    EXPECT_EQ(a.take_changed(), std::vector<std::string>{s.code});
    a.shot(s.code, s.token[0], -1.2, 1, now + 1100);
    EXPECT_EQ(a.take_changed(), std::vector<std::string>{s.code});
    // The second leave empties the room and removes it, but its code stays on the list. Whoever
    // writes the changes must therefore look each code up and take a missing room as one to
    // delete, not as an error.
    a.leave(s.code, s.token[0], now + 1200);
    a.leave(s.code, s.token[1], now + 1200);
    EXPECT_EQ(a.take_changed(), std::vector<std::string>{s.code});
    EXPECT_FALSE(a.has(s.code)) << "a listed code no longer in the store was reclaimed";
}

TEST_F(SharedRoomStore, AdoptedRoomsCountInTheSharesAndPlayersGetFreshSilence) {
    const RoomReply made = a.create("Ada", true, now, "10.0.0.1");
    const std::string code = made.room->code;
    const std::string stored = encode_room(*a.peek(code));
    // The takeover comes 50 s after the room was made, long enough for the stored last_seen of
    // 1000 to differ plainly from the takeover time of 51000.
    b.adopt(*decode_room(stored), now + 50000);
    // A room against the bot counts under both kinds, bot_room and room, for the address of its
    // player. Adopting has to add both, or the limits would not see rooms that came from another
    // store.
    EXPECT_EQ(book_b.held("10.0.0.1", AddressBook::Kind::bot_room), 1);
    EXPECT_EQ(book_b.held("10.0.0.1", AddressBook::Kind::room), 1);
    EXPECT_EQ(b.peek(code)->seats[0].last_seen, now + 50000);
    // One millisecond short of the idle limit, counted from the takeover. Counted from the stored
    // last_seen the silence would be 50000 ms longer, and the player would be put out by this
    // tick.
    b.tick(now + 50000 + timings().idle_ms - 1);
    EXPECT_TRUE(b.peek(code)->seats[0].connected) << "silence counts from the takeover";
    // Dropping gives the share back to the book. Without that the address would go on being
    // charged for a room this store no longer has.
    b.drop(code);
    EXPECT_EQ(book_b.held("10.0.0.1", AddressBook::Kind::bot_room), 0);
    EXPECT_FALSE(b.has(code));
}

// A room in which every field holds a value no other field holds (the second seat's all differ
// from the first's), so a field written or read under another field's key cannot come back
// looking right. The four flags of a seat take the four true/false pairs across the two seats.
Room distinct_room() {
    int n = 10;
    // Adds 7 and returns the sum, so the calls yield 17, 24, 31 and so on without a repeat. The
    // round becomes 17, opened_at 1'000'024 and started_at 1'000'031. A new field should take its
    // value from here as well, to stay unlike the others.
    const auto fresh = [&n] { return n += 7; };
    Room room;
    room.code = "A1B2C3";
    room.kind = RoomKind::quick;
    room.bot_stepped_in = true;
    room.status = RoomStatus::playing;
    room.round = fresh();
    room.opened_at = 1'000'000 + fresh();
    room.started_at = 1'000'000 + fresh();
    room.phase_end = 1'000'000 + fresh();
    room.finished_at = 1'000'000 + fresh();
    room.winner = 1;
    room.cause = EndCause::time_up;
    // (taken, bot, connected, ready) of each seat: across the two seats each flag has its own pair.
    const bool flags[2][4] = {{true, false, true, false}, {true, true, false, false}};
    for (int i = 0; i < 2; ++i) {
        Seat& s = room.seats[i];
        // Read by column, taken is true/true, bot false/true, connected true/false and ready
        // false/false. Exchanging the keys of two flags therefore shows in at least one seat.
        s.taken = flags[i][0];
        s.bot = flags[i][1];
        s.connected = flags[i][2];
        s.ready = flags[i][3];
        s.name = "Name" + std::to_string(fresh());
        s.token = "Token" + std::to_string(fresh());
        s.address = "10.0.0." + std::to_string(fresh());
        s.wins = fresh();
        // A fraction such as -0.080 has no exact binary form. The test compares doubles with
        // EXPECT_EQ, so the codec must write enough digits to bring back the identical value.
        s.aim = -0.001 * fresh();
        s.shot_n = fresh();
        s.shot_angle = -0.001 * fresh();
        s.shot_color = fresh();
        s.garbage_due = 1'000'000 + fresh();
        s.last_seen = 1'000'000 + fresh();
        s.revision = static_cast<uint32_t>(fresh());
        RacerState& g = s.game;
        // Elements of a braced list are evaluated from left to right, so each number of each cell
        // is distinct and the same in every run. The values need not make a playable board; they
        // must only be told apart.
        g.board = {{fresh(), fresh(), fresh()}, {fresh(), fresh(), fresh()}};
        g.score = fresh();
        g.shots = fresh();
        g.misses = fresh();
        g.combo = fresh();
        g.initial = fresh();
        g.status = i == 0 ? RaceStatus::cleared : RaceStatus::lost;
        g.colors = fresh();
        g.incoming = fresh();
        g.garbage_sent = fresh();
        g.landed = fresh();
        g.last_landing = {{fresh(), fresh(), fresh()}};
        g.rng = VantuRng(fresh());
        // The shape has to be one of the real arenas, because the decoder refuses an unknown name.
        // Index 1 + i gives the two seats different ones.
        g.shape = VantuRace::ARENA_SHAPES[1 + i];
        g.current = fresh();
        g.next = fresh();
    }
    room.bot.next_shot_at = 1'000'000 + fresh();
    room.bot.plan_at = 1'000'000 + fresh();
    room.bot.planned = true;
    room.bot.plan.angle = -0.001 * fresh();
    // Kept opposite to planned, so that the two flags of the bot cannot be exchanged unnoticed.
    room.bot.plan.swap = false;
    room.bot.planned_landed = fresh();
    room.bot.aim_target = -0.001 * fresh();
    room.bot.aim_at = 1'000'000 + fresh();
    return room;
}

TEST(RoomCodec, EveryFieldReadsBackFromItsOwnKey) {
    const Room in = distinct_room();
    const std::optional<Room> out = decode_room(encode_room(in));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->code, in.code);
    EXPECT_EQ(out->kind, in.kind);
    EXPECT_EQ(out->bot_stepped_in, in.bot_stepped_in);
    EXPECT_EQ(out->status, in.status);
    EXPECT_EQ(out->round, in.round);
    EXPECT_EQ(out->opened_at, in.opened_at);
    EXPECT_EQ(out->started_at, in.started_at);
    EXPECT_EQ(out->phase_end, in.phase_end);
    EXPECT_EQ(out->finished_at, in.finished_at);
    EXPECT_EQ(out->winner, in.winner);
    EXPECT_EQ(out->cause, in.cause);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("seat " + std::to_string(i));
        // Here a is the seat as written and b the seat as read back; g and h below are their games
        // in the same order.
        const Seat& a = in.seats[i];
        const Seat& b = out->seats[i];
        EXPECT_EQ(b.taken, a.taken);
        EXPECT_EQ(b.bot, a.bot);
        EXPECT_EQ(b.connected, a.connected);
        EXPECT_EQ(b.ready, a.ready);
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.token, a.token);
        EXPECT_EQ(b.address, a.address);
        EXPECT_EQ(b.wins, a.wins);
        EXPECT_EQ(b.aim, a.aim);
        EXPECT_EQ(b.shot_n, a.shot_n);
        EXPECT_EQ(b.shot_angle, a.shot_angle);
        EXPECT_EQ(b.shot_color, a.shot_color);
        EXPECT_EQ(b.garbage_due, a.garbage_due);
        EXPECT_EQ(b.last_seen, a.last_seen);
        EXPECT_EQ(b.revision, a.revision);
        const RacerState& g = a.game;
        const RacerState& h = b.game;
        EXPECT_EQ(VantuBoard::pack(h.board), VantuBoard::pack(g.board));
        EXPECT_EQ(h.score, g.score);
        EXPECT_EQ(h.shots, g.shots);
        EXPECT_EQ(h.misses, g.misses);
        EXPECT_EQ(h.combo, g.combo);
        EXPECT_EQ(h.initial, g.initial);
        EXPECT_EQ(h.status, g.status);
        EXPECT_EQ(h.colors, g.colors);
        EXPECT_EQ(h.incoming, g.incoming);
        EXPECT_EQ(h.garbage_sent, g.garbage_sent);
        EXPECT_EQ(h.landed, g.landed);
        EXPECT_EQ(VantuBoard::pack(h.last_landing), VantuBoard::pack(g.last_landing));
        // The state is compared, not a seed: a generator that restarted would deal other colours
        // than the room left behind.
        EXPECT_EQ(h.rng.state(), g.rng.state());
        EXPECT_EQ(h.shape, g.shape);
        EXPECT_EQ(h.current, g.current);
        EXPECT_EQ(h.next, g.next);
    }
    EXPECT_EQ(out->bot.next_shot_at, in.bot.next_shot_at);
    EXPECT_EQ(out->bot.plan_at, in.bot.plan_at);
    EXPECT_EQ(out->bot.planned, in.bot.planned);
    EXPECT_EQ(out->bot.plan.angle, in.bot.plan.angle);
    EXPECT_EQ(out->bot.plan.swap, in.bot.plan.swap);
    EXPECT_EQ(out->bot.planned_landed, in.bot.planned_landed);
    EXPECT_EQ(out->bot.aim_target, in.bot.aim_target);
    EXPECT_EQ(out->bot.aim_at, in.bot.aim_at);
}

TEST(RoomCodec, DamagedValuesAreRefused) {
    SeededEntropy entropy{3};
    RoomStore store{timings(), BotStrength::medium, entropy};
    const Seated s = start_race(store, 1000);
    const std::string good = encode_room(*store.peek(s.code));
    // Makes a damaged copy by replacing the first match of a text. The check that the text was
    // found matters: if the stored form changed its spelling, the copy would come back undamaged
    // and the case would no longer test what it says.
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // The cases go from text that is no JSON, through JSON of the wrong kind and JSON cut in half,
    // to whole rooms with one fault: a code of three characters, an unknown shape, a status out of
    // range, a bare number among the board's cells, and a key that is missing because it was
    // renamed.
    const std::string cases[] = {
        "",
        "not json",
        "[1,2,3]",
        good.substr(0, good.size() / 2),
        with("\"code\":\"" + s.code + "\"", "\"code\":\"XYZ\""),
        with("\"shape\":\"full\"", "\"shape\":\"moon\""),
        with("\"status\":1", "\"status\":9"),
        with("\"board\":[", "\"board\":[1,"),
        with("\"winner\":-1", "\"loser\":-1"),
    };
    for (const std::string& text : cases) EXPECT_FALSE(decode_room(text).has_value()) << text.substr(0, 80);
    // The control: the unedited text is accepted, so the refusals above come from the damage and
    // not from the room itself.
    EXPECT_TRUE(decode_room(good).has_value());
}

}  // namespace
