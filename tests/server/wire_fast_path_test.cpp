// The server's hand-written room reply (its fast path, every poll of every player) against the
// typed writer of the RoomSnapshot it stands for: byte-equal over a table of rooms in every
// state, from both seats, with and without the token and a shot's effects, and again once the
// seats' cached game JSON is warm. And the poll body's fast reader against the typed reader:
// wherever the fast one reads a body, it reads what the typed one reads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/poll_body.h"
#include "server/rooms.h"
#include "server/wire.h"
#include "test_support.h"
#include "wire/messages.h"

namespace {

RoomTimings fast_timings() {
    RoomTimings t;
    t.countdown_ms = 3000;
    t.race_ms = 120000;
    t.garbage_ms = 1500;
    t.bot_min_ms = 1200;
    t.bot_max_ms = 2500;
    t.idle_ms = 600000;  // the test jumps the clock over whole races: nobody goes idle
    t.finished_ms = 600000;
    return t;
}

class WireFastPath : public ::testing::Test {
protected:
    // Checks one reply both ways, twice (the second time from the seats' caches).
    void check(const std::string& what, const RoomReply& r) {
        ASSERT_TRUE(r.ok()) << what << ": " << r.error;
        ASSERT_NE(r.room, nullptr) << what;
        for (int pass = 0; pass < 2; ++pass) {
            const std::string fast = room_json(r, now, store.timings());
            const std::string typed = wire_write(room_snapshot(r, now, store.timings()));
            EXPECT_EQ(fast, typed) << what << " (pass " << pass << ")";
            const WireRead<RoomSnapshot> back = wire_read<RoomSnapshot>(nlohmann::json::parse(fast));
            EXPECT_TRUE(back.ok()) << what << ": " << (back.ok() ? "" : back.error->text);
            const RoomSnapshot& s = back.value;
            seen.effects |= s.effects.has_value();
            seen.garbage_in |= s.you && s.you->garbage_in > 0;
            seen.no_rival |= !s.opponent;
            seen.bot |= s.vs_bot;
            seen.finished |= s.status == RoomSnapshot::FINISHED && !s.reason.empty();
        }
    }

    SeededEntropy entropy{7};
    RoomStore store{fast_timings(), BotStrength::medium, entropy};
    int64_t now = 1000;
    struct {
        bool effects = false, garbage_in = false, no_rival = false, bot = false, finished = false;
    } seen;  // what the table reached
};

}  // namespace

TEST_F(WireFastPath, TheRoomReplyIsByteEqualToTheTypedWriterInEveryState) {
    // A name with bytes the writer must escape.
    const RoomReply made = store.create("Ana \"Q\" \\ \x01", false, now);
    check("created, with token", made);
    const std::string code = made.room->code;
    const std::string ana = made.room->seats[made.seat].token;
    check("waiting, polled", store.poll(code, ana, -1.2, now));

    const RoomReply joined = store.join("Ben", code, now);
    check("joined, with token", joined);
    const std::string ben = joined.room->seats[joined.seat].token;
    check("countdown, first seat", store.poll(code, ana, std::nullopt, now += 500));
    check("countdown, second seat", store.poll(code, ben, -2.0, now));

    now += store.timings().countdown_ms;
    store.tick(now);
    check("playing", store.poll(code, ana, std::nullopt, now));
    // Shots from both sides until one sends garbage on its way: effects, incoming, garbageIn.
    bool garbage = false;
    for (int i = 0; i < 80 && !garbage; ++i) {
        const double angle = AIM_LOW + (AIM_HIGH - AIM_LOW) * ((i * 37) % 100) / 100.0;
        const std::string& token = i % 2 == 0 ? ana : ben;
        const RoomReply shot = store.shot(code, token, angle, 1, now += 450);
        if (!shot.ok()) continue;
        check("a shot's reply with effects", shot);
        const Room& room = *store.find(code);
        garbage = room.seats[0].game.incoming > 0 || room.seats[1].game.incoming > 0;
    }
    EXPECT_TRUE(garbage) << "no shot sent garbage";
    check("garbage on its way, first seat", store.poll(code, ana, std::nullopt, now += 100));
    check("garbage on its way, second seat", store.poll(code, ben, std::nullopt, now));
    check("after a swap", store.swap(code, ana, 1, now += 10));

    now += store.timings().race_ms;
    store.tick(now);
    check("finished, first seat", store.poll(code, ana, std::nullopt, now));
    check("finished, second seat", store.poll(code, ben, std::nullopt, now));
    check("asked for a rematch", store.rematch(code, ana, now += 10));
    store.leave(code, ben, now += 10);
    check("the rival left", store.poll(code, ana, std::nullopt, now));

    const RoomReply bot = store.create("Cy", true, now);
    check("a practice room", bot);
    const std::string bot_code = bot.room->code;
    const std::string cy = bot.room->seats[bot.seat].token;
    for (int step = 0; step < 40; ++step) store.tick(now += 250);
    check("racing the bot", store.poll(bot_code, cy, std::nullopt, now));

    const RoomReply quick = store.quick("Dee", now);
    check("a quick room, waiting", quick);
    EXPECT_TRUE(seen.effects && seen.garbage_in && seen.no_rival && seen.bot && seen.finished);
}

TEST(WirePollBody, TheFastReaderReadsWhatTheTypedReaderReads) {
    const char* bodies[] = {
        R"({"code":"ABCDEF","token":"0123abcd","aim":-1.5})",
        R"({"aim":-2.25,"token":"t","code":" abcdef "})",
        R"({"code":"ABCDEF","token":"t"})",
        R"({"code":"ABCDEF","token":"t","aim":-3})",
        R"({"code":"ABCDEF","token":"t","aim":-0.000001})",
        R"( { "code" : "ABCDEF" , "token" : "t" , "aim" : -1e0 } )",
        R"({"code":"ABCDEF","token":"t","aim":-15e-1})",
    };
    for (const char* body : bodies) {
        const std::optional<PollBody> fast = read_poll_body(body);
        ASSERT_TRUE(fast.has_value()) << body;
        const WireRead<PollRequest> typed = wire_read<PollRequest>(nlohmann::json::parse(body));
        ASSERT_TRUE(typed.ok()) << body;
        EXPECT_EQ(fast->code, typed.value.code) << body;
        EXPECT_EQ(fast->token, typed.value.token) << body;
        EXPECT_EQ(fast->aim, typed.value.aim) << body;
    }
}
