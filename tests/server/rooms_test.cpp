// Unit tests of the room store: the race logic driven by a hand-held clock and seeded
// randomness, so every timing edge is exact and every run the same. No sockets here; the
// same logic over real HTTP is covered by race_server_test.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "rules/board.h"
#include "server/rooms.h"
#include "server/wire.h"
#include "test_support.h"

namespace {

// Each limit the tests touch is written out here, because they check both sides of it in plain
// numbers: 2999 and 3000 for the countdown, 1499 and 1500 for garbage, 19999 and 20000 for the
// quick wait. Changing a value here means changing those numbers too.
RoomTimings test_timings() {
    RoomTimings t;
    t.countdown_ms = 3000;
    t.race_ms = 120000;
    t.garbage_ms = 1500;
    t.idle_ms = 60000;
    t.finished_ms = 300000;
    t.quick_wait_ms = 20000;
    t.bot_min_ms = 1200;
    t.bot_max_ms = 2500;
    return t;
}

// What a player needs for later calls. Both texts are copies, so an Entered stays usable after its
// room has been reclaimed and can be used to show that it is gone.
struct Entered {
    std::string code;
    std::string token;
};

// Both players poll every 20 s (well inside the idle timeout) from `from` to `until`, with the
// store ticking along, as two attentive games would.
void stay_until(RoomStore& store, const Entered& a, const Entered& b, int64_t from, int64_t until) {
    // For example from 4000 until 123999 gives rounds at 4000, 24000 and so on to 104000. The loop
    // stops short of `until`, which gets its own round below, so the last tick falls exactly there
    // whatever the distance.
    for (int64_t t = from; t < until; t += 20000) {
        store.poll(a.code, a.token, std::nullopt, t);
        store.poll(b.code, b.token, std::nullopt, t);
        store.tick(t);
    }
    // The polls come before the tick, so neither player counts as silent when a deadline at
    // `until` is handled.
    store.poll(a.code, a.token, std::nullopt, until);
    store.poll(b.code, b.token, std::nullopt, until);
    store.tick(until);
}

class RoomsTest : public ::testing::Test {
protected:
    // A fixed seed makes codes, layouts and colours the same in every run. It stands before the
    // store because members are constructed in order and the store is given it.
    SeededEntropy entropy{42};
    RoomStore store{test_timings(), BotStrength::medium, entropy};
    int64_t now = 1000;

    // Turns a reply into the caller's own credentials: r.seat picks the seat just taken, so the
    // same helper serves create, join and quick. It returns a value, and the ASSERT macros need a
    // void function, hence EXPECT. It reads r.room afterwards, so it is meant for calls that
    // should succeed.
    Entered entered(const RoomReply& r) {
        EXPECT_TRUE(r.ok()) << r.error;
        return {r.room->code, r.room->seats[r.seat].token};
    }

    // Two players in one room, the race running from `now`.
    std::pair<Entered, Entered> racing() {
        const Entered a = entered(store.create("Ada", false, now));
        const Entered b = entered(store.join("Bob", a.code, now));
        // The fixture's clock itself moves, from 1000 to 4000, so after racing() `now` is the
        // first instant of the race and now + race_ms its end.
        now += store.timings().countdown_ms;
        store.tick(now);
        EXPECT_EQ(room(a).status, RoomStatus::playing);
        return {a, b};
    }

    // Works on the live room and assumes it is still in the store; a test that expects a reclaimed
    // room must ask store.find and compare with nullptr. Looking a room up also wakes it, so a
    // test of the timers alone cannot use this.
    Room& room(const Entered& e) { return *store.find(e.code); }
    // A reference into the store, which lets a test lay out a board or set colours directly and
    // then act through the public calls.
    RacerState& game(const Entered& e, int seat) { return room(e).seats[seat].game; }
};

TEST_F(RoomsTest, RoomGoesFromWaitingThroughCountdownToPlayingAndEndsWhenTimeRunsOut) {
    const Entered a = entered(store.create("Ada", false, now));
    EXPECT_EQ(room(a).status, RoomStatus::waiting);
    EXPECT_EQ(room(a).round, 0);

    const Entered b = entered(store.join("Bob", a.code, now));
    EXPECT_EQ(b.code, a.code);
    EXPECT_EQ(room(a).status, RoomStatus::countdown);
    EXPECT_EQ(room(a).round, 1);
    // One seed per round: both players start from the same layout and colours.
    EXPECT_EQ(game(a, 0), game(a, 1));
    EXPECT_EQ(game(a, 0).shape, "full");
    EXPECT_EQ(game(a, 0).initial, 70);

    // The countdown runs from the join at 1000, so 3999 is still countdown and 4000 is the start.
    store.tick(now + 2999);
    EXPECT_EQ(room(a).status, RoomStatus::countdown);
    store.tick(now + 3000);
    EXPECT_EQ(room(a).status, RoomStatus::playing);

    // The race runs from 4000 to 124000. Both players are kept polling up to 123999, so what ends
    // the race on the next tick is the clock and not somebody's silence.
    stay_until(store, a, b, now + 3000, now + 3000 + 119999);
    EXPECT_EQ(room(a).status, RoomStatus::playing);
    store.tick(now + 3000 + 120000);
    EXPECT_EQ(room(a).status, RoomStatus::finished);
    EXPECT_EQ(room(a).cause, EndCause::time_up);
    EXPECT_EQ(room(a).winner, -1);  // untouched boards are equal: a draw
}

TEST_F(RoomsTest, CodesAndTokensAreWellFormedAndDistinct) {
    std::set<std::string> codes;
    std::set<std::string> tokens;
    for (int i = 0; i < 200; ++i) {
        const Entered e = entered(store.create("Ada", false, now));
        EXPECT_TRUE(RoomStore::code_well_formed(e.code)) << e.code;
        // A token is written in hexadecimal, two digits for each byte, hence twice TOKEN_BYTES.
        EXPECT_EQ(e.token.size(), 2u * TOKEN_BYTES);
        EXPECT_EQ(e.token.find_first_not_of("0123456789abcdef"), std::string::npos);
        codes.insert(e.code);
        tokens.insert(e.token);
    }
    // A set drops duplicates, so 200 entries after 200 insertions mean that no code was repeated;
    // the same goes for the tokens.
    EXPECT_EQ(codes.size(), 200u);
    EXPECT_EQ(tokens.size(), 200u);
}

TEST_F(RoomsTest, AttackLandsOnTheRivalExactlyAfterTheGarbageDelay) {
    auto [a, b] = racing();
    RacerState& shooter = game(a, 0);
    shooter.board = VantuBoard::unpack("000....111" ".......222");
    shooter.current = 0;
    // Searches for an angle whose predicted shot sends an attack, so the test does not depend on a
    // hand-picked number. The search may find none, which the assertion below catches before the
    // angle is used.
    const auto angle = angle_where(shooter.board, 0, 0, [](const RaceShot& s) { return s.attack > 0; });
    ASSERT_TRUE(angle);
    // The shot is worked out beforehand from the same board and colours. The reply, the rival's
    // incoming count and the landing are then all held against this one figure.
    const RaceShot expected = VantuRace::predict(shooter.board, 0, 0, *angle);

    const RoomReply shot = store.shot(a.code, a.token, *angle, 1, now);
    ASSERT_TRUE(shot.ok()) << shot.error;
    ASSERT_TRUE(shot.effects);
    EXPECT_EQ(shot.effects->sent, expected.attack);
    EXPECT_EQ(game(a, 1).incoming, expected.attack);
    // Fired at 4000, so the attack is due at 5500. Until then it is counted in incoming and the
    // rival's board stays as it was.
    EXPECT_EQ(room(a).seats[1].garbage_due, now + 1500);

    // A copy, not a reference, since the landing changes the board it is compared with.
    const GridBoard before = game(a, 1).board;
    // One millisecond early nothing may move; at 5500 exactly the whole attack lands. One landing
    // is counted however many bubbles it brings.
    store.tick(now + 1499);
    EXPECT_EQ(game(a, 1).landed, 0);
    EXPECT_EQ(game(a, 1).board, before);
    store.tick(now + 1500);
    EXPECT_EQ(game(a, 1).landed, 1);
    EXPECT_EQ(game(a, 1).incoming, 0);
    EXPECT_EQ(game(a, 1).last_landing.size(), static_cast<size_t>(expected.attack));
    EXPECT_EQ(game(a, 1).board.size(), before.size() + expected.attack);
    // Zero means that nothing is on its way. A leftover time here would announce a landing with no
    // bubbles behind it.
    EXPECT_EQ(room(a).seats[1].garbage_due, 0);
}

TEST_F(RoomsTest, MoreGarbageThanOneLandingArrivesInWaves) {
    auto [a, b] = racing();
    Seat& victim = room(a).seats[1];
    // One landing brings at most 10 bubbles. Of 14 set here, 10 land at 4100 and 4 remain; these
    // wait another 1500 ms and land at 5600, which is the now + 1600 below.
    victim.game.incoming = 14;
    victim.garbage_due = now + 100;
    store.tick(now + 100);
    EXPECT_EQ(victim.game.landed, 1);
    EXPECT_EQ(victim.game.incoming, 4);
    EXPECT_EQ(victim.garbage_due, now + 100 + 1500);
    store.tick(now + 1600);
    EXPECT_EQ(victim.game.landed, 2);
    EXPECT_EQ(victim.game.incoming, 0);
}

// Each case sets up one ending and says who must win (seat index, -1 for a draw) and what
// each seat is told.
struct Ending {
    const char* name;
    // Brings about the ending, starting from a race that has just begun. It gets the store and
    // both players, and `now` by reference, so it acts on the fixture's own clock.
    std::function<void(RoomsTest&, RoomStore&, Entered&, Entered&, int64_t&)> play;
    EndCause cause;
    int winner;
    const char* reason0;
    const char* reason1;
};

// Joins the fixture with the table below: the one test body runs once for each Ending, each time
// on a fresh store.
class RoomEndings : public RoomsTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(RoomEndings, DecideTheWinnerAndTellEachSideWhy) {
    auto [a, b] = racing();
    Ending ending = GetParam();
    ending.play(*this, store, a, b, now);
    // The room can still be looked up after every ending in the table, because even when one
    // player leaves or falls silent the other is still in it.
    const Room& r = *store.find(a.code);
    EXPECT_EQ(r.status, RoomStatus::finished);
    EXPECT_EQ(r.cause, ending.cause);
    EXPECT_EQ(r.winner, ending.winner);
    EXPECT_EQ(reason_for(r, 0), ending.reason0);
    EXPECT_EQ(reason_for(r, 1), ending.reason1);
    for (int s = 0; s < 2; ++s) {
        // A win is credited to the winner's seat alone. In a draw the winner is -1, which equals
        // no seat, so both stay at 0. The exception for left_countdown states the rule in full;
        // that ending has its own test further down.
        const int wins = ending.winner == s && ending.cause != EndCause::left_countdown ? 1 : 0;
        EXPECT_EQ(r.seats[s].wins, wins) << "seat " << s;
    }
}

void clear_with_shot(RoomsTest&, RoomStore& store, Entered& a, Entered&, int64_t& now) {
    RacerState& g = store.find(a.code)->seats[0].game;
    // Two bubbles of colour 0 and a third one fired at them. The search looks for an angle after
    // which the predicted board is empty, so seat 0 wins by clearing it.
    g.board = VantuBoard::unpack("....00");
    g.current = 0;
    const auto angle = angle_where(g.board, 0, 0, [](const RaceShot& s) { return s.board.empty(); });
    // An assertion that fails in a helper returns from the helper only. The test body goes on, and
    // its check that the race is finished then fails as well.
    ASSERT_TRUE(angle);
    ASSERT_TRUE(store.shot(a.code, a.token, *angle, 1, now).ok());
}

void overflow_with_shot(RoomsTest&, RoomStore& store, Entered& a, Entered&, int64_t& now) {
    RacerState& g = store.find(a.code)->seats[0].game;
    // With 14 full rows there is no room left above the line: a shot straight up that stays on the
    // board loses the race for the player who fired it. So the shooter in seat 0 loses and seat 1
    // wins.
    g.board = striped_rows(14);
    g.current = 2;
    ASSERT_TRUE(store.shot(a.code, a.token, -std::numbers::pi / 2, 1, now).ok());
}

void overflow_with_garbage(RoomsTest&, RoomStore& store, Entered& a, Entered&, int64_t& now) {
    Seat& victim = store.find(a.code)->seats[1];
    // The same full board, this time for the rival, with three bubbles due 10 ms later. Nobody
    // fires; the tick alone lands them and decides the race for seat 0.
    victim.game.board = striped_rows(14);
    victim.game.incoming = 3;
    victim.garbage_due = now + 10;
    store.tick(now + 10);
}

void time_up_with_fewer_for_seat_1(RoomsTest&, RoomStore& store, Entered& a, Entered& b, int64_t& now) {
    // Both boards start out equal, so taking away a single bubble is enough to make seat 1 the
    // winner on time. The race then runs exactly to its end, with both players polling.
    store.find(a.code)->seats[1].game.board.pop_back();
    stay_until(store, a, b, now, now + store.timings().race_ms);
}

void time_up_level(RoomsTest&, RoomStore& store, Entered& a, Entered& b, int64_t& now) {
    stay_until(store, a, b, now, now + store.timings().race_ms);
}

void seat_1_leaves(RoomsTest&, RoomStore& store, Entered&, Entered& b, int64_t& now) {
    ASSERT_TRUE(store.leave(b.code, b.token, now).ok());
}

void seat_0_goes_silent(RoomsTest&, RoomStore& store, Entered&, Entered& b, int64_t& now) {
    // Seat 1 is heard at 54000, while seat 0 has been silent since creating the room at 1000. At
    // the tick of 64001 seat 0 is past the 60000 ms limit and seat 1 has been quiet for only 10001
    // ms, so one leaves and the other wins. The race itself would run until 124000.
    store.poll(b.code, b.token, std::nullopt, now + 50000);
    store.tick(now + store.timings().idle_ms + 1);
}

// The lambda at the end names each test after its entry, so the names must be distinct and made of
// characters that a GoogleTest name may hold. The order of each entry is the cause, the winning
// seat, then the texts for seat 0 and seat 1.
INSTANTIATE_TEST_SUITE_P(
    AllEnds, RoomEndings,
    ::testing::Values(
        Ending{"cleared", clear_with_shot, EndCause::cleared, 0, "You cleared your board first!",
               "Your rival cleared their board first."},
        Ending{"lost_by_shot", overflow_with_shot, EndCause::lost, 1, "Your bubbles reached the line.",
               "Your rival's bubbles reached the line."},
        Ending{"lost_by_garbage", overflow_with_garbage, EndCause::lost, 0, "Your rival's bubbles reached the line.",
               "Your bubbles reached the line."},
        Ending{"time_up_fewer", time_up_with_fewer_for_seat_1, EndCause::time_up, 1,
               "Time's up: your rival had fewer bubbles left.", "Time's up: you had fewer bubbles left."},
        Ending{"time_up_draw", time_up_level, EndCause::time_up, -1,
               "Time's up with the same number of bubbles left: a draw.",
               "Time's up with the same number of bubbles left: a draw."},
        Ending{"rival_left", seat_1_leaves, EndCause::left_race, 0, "Your rival left the race.", "You left the race."},
        Ending{"rival_silent", seat_0_goes_silent, EndCause::left_race, 1, "You left the race.",
               "Your rival left the race."}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

TEST_F(RoomsTest, LeavingDuringTheCountdownCallsTheRaceOffWithoutAWin) {
    const Entered a = entered(store.create("Ada", false, now));
    const Entered b = entered(store.join("Bob", a.code, now));
    // Only 100 ms into a countdown of 3000, so no shot has been possible. The room still goes to
    // finished, with a cause of its own that keeps the win from being credited.
    ASSERT_TRUE(store.leave(b.code, b.token, now + 100).ok());
    EXPECT_EQ(room(a).status, RoomStatus::finished);
    EXPECT_EQ(room(a).cause, EndCause::left_countdown);
    EXPECT_EQ(reason_for(room(a), 0), std::string("Your rival left before the start."));
    EXPECT_EQ(room(a).seats[0].wins, 0);
    EXPECT_FALSE(room(a).seats[1].connected);
    // Taken into a local variable first, because the iterator found below points into it.
    const auto events = store.take_events();
    const auto finished = std::find_if(events.begin(), events.end(),
                                       [](const RoomEvent& e) { return e.kind == RoomEventKind::finished; });
    ASSERT_NE(finished, events.end());
    // The event is sent although the race never began; the counts flag tells its receivers to
    // leave this one out.
    EXPECT_FALSE(finished->counts);
}

TEST_F(RoomsTest, RefusedActionsChangeNothing) {
    auto [a, b] = racing();
    // A copy of both seats from before the first refusal. Every case is compared with this same
    // copy, so a change that slipped in early would show in the later cases too.
    const std::array<Seat, 2> before = room(a).seats;
    struct Case {
        const char* what;
        std::function<RoomReply()> act;
        int status;
        const char* error;
    };
    // The calls are stored as lambdas and made one by one in the loop, all on the same running
    // race of round 1; that makes round 0 stale and round 2 too early. The wrong token is a real
    // one with a digit added, so it can match neither seat. The unknown code is chosen to be well
    // formed and not the room's own, which separates 404 from the 400 for a malformed code.
    const Case cases[] = {
        {"stale shot", [&] { return store.shot(a.code, a.token, -1.5, 0, now); }, 409, "That was meant for an earlier race."},
        {"future shot", [&] { return store.shot(a.code, a.token, -1.5, 2, now); }, 409, "That was meant for an earlier race."},
        {"stale swap", [&] { return store.swap(a.code, a.token, 0, now); }, 409, "That was meant for an earlier race."},
        {"flat shot", [&] { return store.shot(a.code, a.token, -0.13, 1, now); }, 400, "Aim toward the bubbles."},
        {"downward shot", [&] { return store.shot(a.code, a.token, 1.0, 1, now); }, 400, "Aim toward the bubbles."},
        {"nan shot", [&] { return store.shot(a.code, a.token, std::nan(""), 1, now); }, 400, "Aim toward the bubbles."},
        {"wrong token", [&] { return store.shot(a.code, b.token + "0", -1.5, 1, now); }, 403, "You are not in that room."},
        {"empty token", [&] { return store.poll(a.code, "", std::nullopt, now); }, 403, "You are not in that room."},
        {"unknown code", [&] { return store.poll("ABCDEF" == a.code ? "ABCDE0" : "ABCDEF", a.token, std::nullopt, now); },
         404, "No room has that code."},
        {"bad code", [&] { return store.poll("abc", a.token, std::nullopt, now); }, 400, "Enter the six-character room code."},
        {"rematch mid-race", [&] { return store.rematch(a.code, a.token, now); }, 409, "The race is not over yet."},
        {"join running room", [&] { return store.join("Cy", a.code, now); }, 409, "That room is full or has already started."},
    };
    for (const Case& c : cases) {
        const RoomReply r = c.act();
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
        EXPECT_EQ(room(a).seats[0].game, before[0].game) << c.what;
        EXPECT_EQ(room(a).seats[1].game, before[1].game) << c.what;
        EXPECT_EQ(room(a).seats[0].shot_n, 0) << c.what;
    }
}

TEST_F(RoomsTest, ShotsAndSwapsAreRefusedOutsideTheRace) {
    const Entered a = entered(store.create("Ada", false, now));
    // Round 0 is the right round for a room still waiting, so the refusal is about the state of
    // the room and not about a stale number. After the join the round is 1, and the calls below
    // pass that.
    EXPECT_EQ(store.shot(a.code, a.token, -1.5, 0, now).error, "The race has not started yet.");
    const Entered b = entered(store.join("Bob", a.code, now));
    EXPECT_EQ(store.swap(b.code, b.token, 1, now).error, "The race has not started yet.");
    EXPECT_EQ(store.shot(b.code, b.token, -1.5, 1, now).error, "The race has not started yet.");
    ASSERT_TRUE(store.leave(b.code, b.token, now).ok());
    EXPECT_EQ(store.shot(a.code, a.token, -1.5, 1, now).error, "This race is over.");
    // The token of a player who left is still recognised and gets its own message, unlike an
    // unknown token, which hears that it is not in the room.
    EXPECT_EQ(store.poll(b.code, b.token, std::nullopt, now).error, "You have left this room.");
}

TEST_F(RoomsTest, SwapExchangesTheTwoColours) {
    auto [a, b] = racing();
    // Two different colours are set by hand, since dealt ones might be equal and an exchange would
    // not show: 1 and 3 must become 3 and 1.
    game(a, 0).current = 1;
    game(a, 0).next = 3;
    ASSERT_TRUE(store.swap(a.code, a.token, 1, now).ok());
    EXPECT_EQ(game(a, 0).current, 3);
    EXPECT_EQ(game(a, 0).next, 1);
}

TEST_F(RoomsTest, RematchStartsRoundTwoInTheMirrorArenaOnceBothAreReady) {
    auto [a, b] = racing();
    const GridBoard first_board = game(a, 0).board;
    game(a, 1).board.pop_back();  // seat 1 wins round 1 on time
    stay_until(store, a, b, now, now + store.timings().race_ms);
    // stay_until works on its own copy of the time, so the fixture's clock has to be moved to the
    // end of the race separately.
    now += store.timings().race_ms;
    ASSERT_EQ(room(a).status, RoomStatus::finished);

    ASSERT_TRUE(store.rematch(a.code, a.token, now + 10).ok());
    // One player being ready does not start anything. The room stays finished until the other asks
    // as well.
    EXPECT_EQ(room(a).status, RoomStatus::finished);
    EXPECT_TRUE(room(a).seats[0].ready);
    EXPECT_FALSE(room(a).seats[1].ready);
    ASSERT_TRUE(store.rematch(b.code, b.token, now + 20).ok());

    EXPECT_EQ(room(a).status, RoomStatus::countdown);
    EXPECT_EQ(room(a).round, 2);
    // The countdown starts from the second request, not the first: with the race over at 124000 it
    // ends at 124020 + 3000 = 127020.
    EXPECT_EQ(room(a).phase_end, now + 20 + store.timings().countdown_ms);
    EXPECT_EQ(game(a, 0).shape, "mirror");
    EXPECT_EQ(game(a, 0), game(a, 1));
    EXPECT_EQ(game(a, 0).initial, 55);
    EXPECT_NE(game(a, 0).board, first_board);
    // The ready flags are used up by the new round. If they stayed set, one request after round
    // two would be enough to start round three.
    EXPECT_FALSE(room(a).seats[0].ready);
    EXPECT_EQ(room(a).seats[1].wins, 1) << "wins in the room carry over";
}

TEST_F(RoomsTest, RematchNeedsARivalStillInTheRoom) {
    auto [a, b] = racing();
    ASSERT_TRUE(store.leave(b.code, b.token, now).ok());
    const RoomReply r = store.rematch(a.code, a.token, now);
    EXPECT_EQ(r.status, 409);
    EXPECT_EQ(r.error, "Your rival has left the room.");
    // The refusal comes before the flag is set, so the player left behind is not shown as waiting
    // for a rematch that cannot happen.
    EXPECT_FALSE(room(a).seats[0].ready);
}

TEST_F(RoomsTest, QuickMatchPairsTheLongestWaitingPlayer) {
    const Entered first = entered(store.quick("Ada", now));
    const Entered second = entered(store.quick("Bob", now + 10));
    EXPECT_EQ(first.code, second.code);
    EXPECT_EQ(room(first).status, RoomStatus::countdown);
    EXPECT_EQ(room(first).kind, RoomKind::quick);
    const Entered third = entered(store.quick("Cy", now + 20));
    EXPECT_NE(third.code, first.code);
    EXPECT_EQ(room(third).status, RoomStatus::waiting);

    // Cy stops polling; five seconds on, a newcomer gets a room of their own instead.
    const Entered fourth = entered(store.quick("Dee", now + 20 + 5001));
    EXPECT_NE(fourth.code, third.code);
    EXPECT_EQ(room(fourth).status, RoomStatus::waiting);
    // Cy's room is the older one, but its player was last heard 5002 ms ago, while Dee came in a
    // millisecond ago. So the longest wait counts only among players still polling, and Eve joins
    // Dee.
    const Entered fifth = entered(store.quick("Eve", now + 20 + 5002));
    EXPECT_EQ(fifth.code, fourth.code);
}

TEST_F(RoomsTest, ALoneQuickPlayerGetsTheBotWhenTheWaitRunsOut) {
    const Entered a = entered(store.quick("Ada", now));
    // This poll comes 1 ms before the bot is due. The wait is counted from the entry at 1000, so
    // polling keeps the player in the room without pushing the bot's arrival past 21000.
    store.poll(a.code, a.token, std::nullopt, now + 19999);
    EXPECT_EQ(room(a).status, RoomStatus::waiting);
    store.tick(now + 20000);
    EXPECT_EQ(room(a).status, RoomStatus::countdown);
    EXPECT_TRUE(room(a).seats[1].bot);
    EXPECT_TRUE(room(a).bot_stepped_in);
    EXPECT_EQ(reason_for(room(a), 0), std::string("No other racer came along, so a practice bot stepped in."));
    // Nobody may pair with a room the bot has taken.
    const Entered b = entered(store.quick("Bob", now + 20001));
    EXPECT_NE(b.code, a.code);
}

TEST_F(RoomsTest, SilentPlayersLeaveAndEmptyOrStaleRoomsAreReclaimed) {
    // Nobody polls this room again. By the ticks of the race below, which runs to 124000, its
    // player has long passed the 60000 ms of silence, so an abandoned room goes while its
    // neighbour plays on.
    const Entered waiting = entered(store.create("Ada", false, now));
    auto [a, b] = racing();
    stay_until(store, a, b, now, now + store.timings().race_ms);
    now += store.timings().race_ms;
    EXPECT_EQ(room(a).status, RoomStatus::finished);
    EXPECT_EQ(store.find(waiting.code), nullptr) << "nobody polled the waiting room for the idle time";

    // Copied out of the room, because it is needed again after the room has been reclaimed.
    const int64_t finished_at = room(a).finished_at;
    // Players who keep polling a finished room hold it only for the finished timeout.
    for (int64_t t = finished_at; t <= finished_at + store.timings().finished_ms; t += 30000) {
        // Steps of 30000 ms divide the 300000 ms evenly, so the last round of polls and the last
        // tick fall exactly on the limit. The room must still be there at that point and be gone
        // one millisecond later.
        store.poll(a.code, a.token, std::nullopt, t);
        store.poll(b.code, b.token, std::nullopt, t);
        store.tick(t);
    }
    EXPECT_NE(store.find(a.code), nullptr);
    store.tick(finished_at + store.timings().finished_ms + 1);
    EXPECT_EQ(store.find(a.code), nullptr);
}

TEST_F(RoomsTest, EveryoneLeavingReclaimsTheRoomAtOnce) {
    auto [a, b] = racing();
    ASSERT_TRUE(store.leave(a.code, a.token, now).ok());
    EXPECT_NE(store.find(a.code), nullptr);
    // No tick follows: the second leave removes the room by itself. The first one merely ends the
    // race, and the room stays for the player still in it.
    ASSERT_TRUE(store.leave(b.code, b.token, now).ok());
    EXPECT_EQ(store.find(a.code), nullptr);
}

TEST_F(RoomsTest, BotPlaysAtAHumanPaceWithAMovingAim) {
    const Entered a = entered(store.create("Ada", true, now));
    EXPECT_EQ(room(a).status, RoomStatus::countdown);
    EXPECT_TRUE(room(a).seats[1].bot);
    const int64_t start = now + store.timings().countdown_ms;
    std::vector<int64_t> shot_times;
    std::set<double> aims_between_shots;
    int last_n = 0;
    // The clock moves in steps of 20 ms, fine enough to see the aim move between shots. The human
    // polls once a second, well inside the idle limit, since a silent player would end the race
    // early.
    for (int64_t t = now; t <= start + store.timings().race_ms && room(a).status != RoomStatus::finished; t += 20) {
        if ((t - now) % 1000 == 0) store.poll(a.code, a.token, std::nullopt, t);
        store.tick(t);
        const Seat& bot = room(a).seats[1];
        // A change of shot_n is how a shot is noticed, so the time recorded is that of the tick
        // that saw it, which may be up to one step after the moment it was due.
        if (bot.shot_n != last_n) {
            shot_times.push_back(t);
            last_n = bot.shot_n;
        } else if (room(a).status == RoomStatus::playing) {
            aims_between_shots.insert(bot.aim);
        }
    }
    ASSERT_GE(shot_times.size(), 3u);
    for (size_t i = 1; i < shot_times.size(); ++i) {
        const int64_t gap = shot_times[i] - shot_times[i - 1];
        // The bot's pace is 1200 to 2500 ms. Both ends get 20 ms of slack, because each recorded
        // time is rounded to the loop's step.
        EXPECT_GE(gap, 1200 - 20);
        EXPECT_LE(gap, 2500 + 20);
    }
    // The set keeps each distinct aim once. A bot that jumped straight from one target to the next
    // would add about one value for each shot.
    EXPECT_GT(aims_between_shots.size(), 10u) << "the aim should move between shots";
    EXPECT_GT(room(a).seats[1].game.shots, 0);
}

}  // namespace

namespace {

// The store's ticks alone must bring every due moment exactly on time, even though a tick now
// looks only at rooms whose timer is up: the start, silence postponed by polls (never at the
// first deadline), time running out, and the reclaim. Nothing here looks a room up (that would
// wake it), so only the timers can move it.
TEST_F(RoomsTest, TicksAloneBringEveryDueMomentAndPollsPostponeSilence) {
    const Entered a = entered(store.create("Ada", false, now));
    const Entered b = entered(store.join("Bob", a.code, now));
    // Throws away the events of creating and joining, so the first list below holds just what the
    // ticks cause.
    store.take_events();
    // Ticks once and returns the kinds of the events since the call before, in order. An empty
    // list therefore proves that nothing at all happened up to that moment.
    const auto after_tick = [&](int64_t at) {
        store.tick(at);
        std::vector<RoomEventKind> kinds;
        for (const RoomEvent& e : store.take_events()) kinds.push_back(e.kind);
        return kinds;
    };
    using K = RoomEventKind;
    const int64_t start = now + store.timings().countdown_ms;
    const int64_t idle = store.timings().idle_ms;
    EXPECT_EQ(after_tick(start - 1), std::vector<K>{});
    EXPECT_EQ(after_tick(start), std::vector<K>{K::started});
    // Both rounds of polls are made before the next tick, with times of 54000 and 104000. The tick
    // at 64001 then finds the first idle deadline passed but both players heard since, so it must
    // set a later deadline instead of putting them out.
    for (const int64_t at : {start + 50000, start + 100000}) {
        store.poll(a.code, a.token, std::nullopt, at);
        store.poll(b.code, b.token, std::nullopt, at);
    }
    EXPECT_EQ(after_tick(start + idle + 1), std::vector<K>{}) << "the polls postponed the silence";
    EXPECT_EQ(after_tick(start + store.timings().race_ms - 1), std::vector<K>{});
    EXPECT_EQ(after_tick(start + store.timings().race_ms), std::vector<K>{K::finished});
    // Last heard at 104000, the players may be silent for 60000 ms, and at exactly 164000 they
    // still count as present. One millisecond later both leave and the empty room goes in the same
    // tick, long before the finished timeout would have come up.
    EXPECT_EQ(after_tick(start + 100000 + idle), std::vector<K>{});
    EXPECT_EQ(after_tick(start + 100000 + idle + 1), (std::vector<K>{K::left, K::left, K::reclaimed}));
    EXPECT_EQ(store.size(), 0u);
}

}  // namespace
