// The stored form of a room (server/room_codec) and the room store's side of sharing rooms:
// a room written out and taken in by another store plays on exactly as it would have where it
// was, changes are listed for writing (and a poll alone is not), and a damaged value is refused.

#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "server/address_book.h"
#include "server/room_codec.h"
#include "server/rooms.h"
#include "test_support.h"

namespace {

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
    const double angles[] = {-1.2, -1.9, -std::numbers::pi / 2, -0.7, -2.4, -1.55};
    for (int i = 0; i < 6; ++i) {
        now += 400;
        store.shot(s.code, s.token[i % 2], angles[i], 1, now);
        store.tick(now);
    }
}

class SharedRoomStore : public ::testing::Test {
protected:
    SeededEntropy entropy_a{7};
    SeededEntropy entropy_b{99};
    AddressBook book_b{AddressLimits{}};
    RoomStore a{timings(), BotStrength::medium, entropy_a};
    RoomStore b{timings(), BotStrength::medium, entropy_b, RoomLimits{}, &book_b};
    int64_t now = 1000;
};

TEST_F(SharedRoomStore, ARoomTakenInByAnotherStorePlaysOnExactlyAsWhereItWas) {
    const Seated s = start_race(a, now);
    now += 1500;
    a.tick(now);
    play_some(a, s, now);
    ASSERT_NE(a.peek(s.code), nullptr);
    const std::string stored = encode_room(*a.peek(s.code));
    ASSERT_EQ(encode_room(*decode_room(stored)), stored) << "the stored form reads back unchanged";

    ASSERT_TRUE(decode_room(stored).has_value());
    b.adopt(*decode_room(stored), now);
    ASSERT_TRUE(b.has(s.code));
    play_some(a, s, now);
    const int64_t same = now;
    now -= 2400;  // b replays the same six shots at the same moments
    play_some(b, s, now);
    ASSERT_EQ(now, same);
    for (int64_t t : {now + 600, int64_t{62500}}) {  // garbage due, then the clock runs out
        a.tick(t);
        b.tick(t);
    }
    ASSERT_NE(a.peek(s.code), nullptr);
    ASSERT_NE(b.peek(s.code), nullptr);
    EXPECT_EQ(encode_room(*b.peek(s.code)), encode_room(*a.peek(s.code)));
    EXPECT_EQ(b.peek(s.code)->status, RoomStatus::finished);
}

TEST_F(SharedRoomStore, ChangesAreListedForWritingButAPollAloneIsNot) {
    a.track_changes(true);
    const Seated s = start_race(a, now);
    EXPECT_EQ(a.take_changed(), std::vector<std::string>{s.code});
    a.poll(s.code, s.token[0], -1.0, now + 10);
    EXPECT_TRUE(a.take_changed().empty()) << "an aim is not worth a write";
    a.tick(now + 1000);  // the countdown ends
    EXPECT_EQ(a.take_changed(), std::vector<std::string>{s.code});
    a.shot(s.code, s.token[0], -1.2, 1, now + 1100);
    EXPECT_EQ(a.take_changed(), std::vector<std::string>{s.code});
    a.leave(s.code, s.token[0], now + 1200);
    a.leave(s.code, s.token[1], now + 1200);
    EXPECT_EQ(a.take_changed(), std::vector<std::string>{s.code});
    EXPECT_FALSE(a.has(s.code)) << "a listed code no longer in the store was reclaimed";
}

TEST_F(SharedRoomStore, AdoptedRoomsCountInTheSharesAndPlayersGetFreshSilence) {
    const RoomReply made = a.create("Ada", true, now, "10.0.0.1");
    const std::string code = made.room->code;
    const std::string stored = encode_room(*a.peek(code));
    b.adopt(*decode_room(stored), now + 50000);
    EXPECT_EQ(book_b.held("10.0.0.1", AddressBook::Kind::bot_room), 1);
    EXPECT_EQ(book_b.held("10.0.0.1", AddressBook::Kind::room), 1);
    EXPECT_EQ(b.peek(code)->seats[0].last_seen, now + 50000);
    b.tick(now + 50000 + timings().idle_ms - 1);
    EXPECT_TRUE(b.peek(code)->seats[0].connected) << "silence counts from the takeover";
    b.drop(code);
    EXPECT_EQ(book_b.held("10.0.0.1", AddressBook::Kind::bot_room), 0);
    EXPECT_FALSE(b.has(code));
}

TEST(RoomCodec, DamagedValuesAreRefused) {
    SeededEntropy entropy{3};
    RoomStore store{timings(), BotStrength::medium, entropy};
    const Seated s = start_race(store, 1000);
    const std::string good = encode_room(*store.peek(s.code));
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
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
    EXPECT_TRUE(decode_room(good).has_value());
}

}  // namespace
