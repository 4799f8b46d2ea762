// What one address (or a few) can no longer take from everyone else: the waiting rooms, the
// practice bots and their thinking time, strangers' rooms found by guessing codes, and the
// races board farmed by playing both seats. Every case comes from its own loopback address
// (127.0.0.x), so the shares of one never touch another's, and a newcomer from a fresh
// address is always served.

#include "live_server.h"

namespace {

class HostileClients : public LiveServer {
protected:
    static void SetUpTestSuite() {
        start_server({"--waiting-per-address", "3", "--waiting-timeout", "5", "--bot-rooms-per-address", "2",
                      "--bot-rooms", "3", "--bot-plans-per-tick", "1", "--join-failures", "3",
                      "--counted-wins-per-pair", "2"});
    }

    static json races_row(const std::string& name, uint16_t on = port()) {
        HttpClient http(on);
        return http.post("board/top", {{"kind", "races"}, {"name", name}}).json["you"];
    }
};

TEST_F(HostileClients, OneAddressGetsAShareOfTheWaitingRoomsAndUnpolledOnesGoSoon) {
    Player hoarder(port(), "127.0.0.3");
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(hoarder.enter("create", {{"name", "Hoarder"}}).contains("token"));
    const HttpReply refused = hoarder.http.post("create", {{"name", "Hoarder"}});
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.error(), "You already have several rooms waiting. Close one, or wait for a friend to join.");
    EXPECT_EQ(hoarder.http.post("quick", {{"name", "Hoarder"}}).status, 429) << "quick rooms wait too";

    Player newcomer(port(), "127.0.0.4");
    EXPECT_TRUE(newcomer.enter("create", {{"name", "Newcomer"}}).contains("token"));

    // Nobody polls the hoarder's rooms: they are reclaimed at the waiting timeout (5 s here,
    // far sooner than the idle timeout of 30 s, and far longer than a busy machine takes to
    // make the requests above), and the share is free again.
    const HttpReply again = ask_until([&] { return hoarder.http.post("create", {{"name", "Hoarder"}}); },
                                      [](const HttpReply& r) { return r.status == 200; });
    EXPECT_EQ(again.status, 200) << again.body;
}

TEST_F(HostileClients, PracticeBotsAreRationedAndEveryBotStillGetsItsTurnToThink) {
    Player first(port(), "127.0.0.5");
    Player second(port(), "127.0.0.5");
    Player third(port(), "127.0.0.5");
    ASSERT_TRUE(first.enter("create", {{"name", "Botter"}, {"bot", true}}).contains("token"));
    ASSERT_TRUE(second.enter("create", {{"name", "Botter"}, {"bot", true}}).contains("token"));
    const json refused = third.enter("create", {{"name", "Botter"}, {"bot", true}});
    EXPECT_EQ(third.http.post("create", {{"name", "Botter"}, {"bot", true}}).status, 429);
    EXPECT_EQ(refused["error"], "You already have several practice races open. Finish one before starting another.");

    Player other(port(), "127.0.0.6");
    ASSERT_TRUE(other.enter("create", {{"name", "Other"}, {"bot", true}}).contains("token"));
    Player late(port(), "127.0.0.7");
    const HttpReply full = late.http.post("create", {{"name", "Late"}, {"bot", true}});
    EXPECT_EQ(full.status, 503);
    EXPECT_EQ(full.error(), "All practice bots are busy right now. Please try again in a minute.");

    // One plan per tick for all three bots together: each still fires, in turn.
    for (Player* p : {&first, &second, &other}) {
        const json state = p->poll_until([](const json& s) {
            return s.contains("opponent") && s["opponent"].contains("shot") && s["opponent"]["shot"]["n"].get<int>() > 0;
        });
        EXPECT_GT(state["opponent"]["shot"]["n"].get<int>(), 0) << state;
    }
    // Leaving gives the share back.
    ASSERT_EQ(first.act("leave").status, 200);
    EXPECT_TRUE(third.enter("create", {{"name", "Botter"}, {"bot", true}}).contains("token"));
}

TEST_F(HostileClients, GuessingRoomCodesIsCutOffAfterAFewMisses) {
    Player host(port(), "127.0.0.8");
    host.enter("create", {{"name", "Host"}});
    Player guesser(port(), "127.0.0.9");
    for (const char* code : {"000000", "000001", "000002"}) {
        if (code == host.code) continue;
        EXPECT_EQ(guesser.http.post("join", {{"name", "Guesser"}, {"code", code}}).status, 404);
    }
    const HttpReply blocked = guesser.http.post("join", {{"name", "Guesser"}, {"code", host.code}});
    EXPECT_EQ(blocked.status, 429) << "even the right code is refused once the misses are used up";
    EXPECT_EQ(blocked.error(), "Too many wrong room codes. Please wait a minute and try again.");

    Player friend_(port(), "127.0.0.10");
    EXPECT_TRUE(friend_.enter("join", {{"name", "Friend"}, {"code", host.code}}).contains("token"))
        << "someone else with the right code still gets in";
}

TEST_F(HostileClients, OnlyRacesReallyPlayedBetweenTwoHouseholdsCountAndAPairOnlyAFewAnHour) {
    // One client playing both seats, with all the motions of a real race.
    for (int i = 0; i < 3; ++i) win_race(port(), "Farmer", "Alt", "127.0.0.1");
    EXPECT_TRUE(races_row("Farmer").is_null());

    // Two addresses, but the loser walks out before anyone shot, or right after the first shots:
    // on a server of its own where a race counts from 30 s on, so "right after" stays too short
    // however slow the machine is.
    TempDir strict_data;
    std::vector<std::string> strict_flags = ServerProcess::quick_timings();
    strict_flags.insert(strict_flags.end(), {"--race", "60", "--counted-race", "30"});
    ServerProcess strict(strict_data.path(), strict_flags);
    ASSERT_TRUE(strict.started()) << strict.output();
    for (bool shots : {false, true}) {
        Player a(strict.port(), "127.0.0.11");
        Player b(strict.port(), "127.0.0.12");
        a.enter("create", {{"name", "Quick Win"}});
        b.enter("join", {{"name", "Walker"}, {"code", a.code}});
        ASSERT_TRUE(has_status(a.poll_until([](const json& s) { return has_status(s, "playing"); }), "playing"));
        if (shots) both_shoot(a, b);
        ASSERT_EQ(b.act("leave").status, 200);
        ASSERT_EQ(a.poll()["winner"], "you");
    }
    EXPECT_TRUE(races_row("Quick Win", strict.port()).is_null());
    EXPECT_TRUE(strict.prints("not counted for the board: the race was too short")) << strict.output();

    // Real races count, but the same two names trade at most two wins an hour here.
    for (int i = 0; i < 3; ++i) win_race(port(), "Ada", "Bob", "127.0.0.13");
    EXPECT_EQ(races_row("Ada")["value"], 2);
    win_race(port(), "Ada", "Cy", "127.0.0.13");
    EXPECT_EQ(races_row("Ada")["value"], 3) << "a new rival is a new pair";
    EXPECT_NE(server->output().find("not counted for the board: both seats came from one address"), std::string::npos);
}

}  // namespace
