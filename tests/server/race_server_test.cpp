// The race over real HTTP: two scripted players, quick match, a full room, the bot, rematch,
// leaving, and the shot effects checked against the rules' own prediction on the board the
// server sent. Each test program run starts the real race_server (see live_server.h).

#include <algorithm>
#include <set>

#include "live_server.h"
#include "rules/board.h"
#include "rules/race.h"
#include "test_support.h"

namespace {

// Plays through rooms as a client sees them, by posting actions and reading the JSON state that
// comes back. A player first calls enter with create, join or quick, and later act and poll calls
// speak for that seat. The state's status moves from waiting through countdown and playing to
// finished, and the tests wait for a step with poll_until instead of sleeping. Tests of a running
// race between two players call start_race first. The fixture adds nothing to LiveServer, which
// supplies the port and the server whose log the last test reads.
class RaceOverHttp : public LiveServer {};

// Creates a room for `a` and lets `b` join it; returns once the race is running.
void start_race(Player& a, Player& b) {
    // Ada must enter first, because Bob joins with the room code her reply brought. A failed
    // ASSERT in this helper returns from the helper only, so the calling test still runs on.
    a.enter("create", {{"name", "Ada"}});
    ASSERT_EQ(a.last.value("status", ""), "waiting") << a.last;
    EXPECT_EQ(a.last["round"], 0);
    EXPECT_TRUE(a.last["opponent"].is_null());
    const json joined = b.enter("join", {{"name", "Bob"}, {"code", a.code}});
    ASSERT_EQ(joined.value("status", ""), "countdown") << joined;
    EXPECT_EQ(joined["round"], 1);
    EXPECT_EQ(joined["shape"], "full");
    EXPECT_GT(joined["startsIn"].get<int>(), 0);
    EXPECT_LE(joined["startsIn"].get<int>(), 200);
    EXPECT_EQ(joined["opponent"]["name"], "Ada");
    // Compares the whole game objects, not just the boards, so a difference in the colours to
    // shoot would fail here too.
    EXPECT_EQ(joined["you"]["game"], a.poll()["you"]["game"]) << "both start from one layout";
    ASSERT_TRUE(has_status(a.poll_until([](const json& s) { return has_status(s, "playing"); }), "playing"));
}

TEST_F(RaceOverHttp, WholeRaceWithGarbageLandingOnTheRivalAfterTheAnnouncedDelay) {
    Player a(port());
    Player b(port());
    start_race(a, b);

    // Ada fires her strongest shot until one sends garbage; every reply's effects must be
    // exactly what the rules predict on the board the server had sent her.
    int sent = 0;
    // Declared outside the loop because Bob's view is compared with it later. The increment also
    // runs after the shot that ends the loop: if the first shot sends nothing and the second sends
    // 4, shots is 2.
    int shots = 0;
    for (; shots < 30 && sent == 0; ++shots) {
        // The state is fetched afresh before each choice, since the prediction only holds for the
        // board the server has now. The poll also reports an aim of -1.2, which Bob's view is
        // checked for further down.
        const RacerState mine = game_of(a.poll(-1.2));
        const Choice choice = strongest_shot(mine);
        // The swap has to reach the server before the shot, as the chosen angle and predicted
        // effects belong to the exchanged colours.
        if (choice.swap) {
            ASSERT_EQ(a.act("swap", {{"round", 1}}).status, 200);
        }
        const HttpReply reply = a.act("shot", {{"angle", choice.angle}, {"round", 1}});
        ASSERT_EQ(reply.status, 200) << reply.body;
        expect_effects_equal_prediction(reply.json["effects"], choice.predicted);
        EXPECT_EQ(VantuBoard::from_json(reply.json["you"]["game"]["board"]).size() > 0, true);
        sent = reply.json["effects"]["sent"].get<int>();
    }
    // Stops the test here, because the checks on Bob's side all build on a non-zero count.
    ASSERT_GT(sent, 0) << "no shot sent garbage";

    // Bob sees it coming: the count, the fuse, and Ada's latest shot in his rival view.
    const json warned = b.poll();
    const json& mine = warned["you"]["game"];
    EXPECT_EQ(mine["incoming"], sent);
    EXPECT_EQ(mine["landed"], 0);
    // Above zero means the garbage is still on its way, so this poll must come before the fuse
    // runs out.
    EXPECT_GT(warned["you"]["garbageIn"].get<int>(), 0);
    EXPECT_LE(warned["you"]["garbageIn"].get<int>(), 300);
    EXPECT_EQ(warned["opponent"]["shot"]["n"], shots);
    EXPECT_EQ(warned["opponent"]["board"], VantuBoard::pack(game_of(a.poll(-1.2)).board));
    // The aim Ada's poll just carried is what Bob's miniature of her shows next.
    EXPECT_DOUBLE_EQ(b.poll()["opponent"]["aim"].get<double>(), -1.2);
    // Counted before the landing. Bob never shoots in this test, so garbage is the only thing that
    // can change his board.
    const size_t before = VantuBoard::from_json(mine["board"]).size();

    const json landed = b.poll_until([](const json& s) { return s["you"]["game"]["landed"] == 1; });
    const json& hit = landed["you"]["game"];
    // Checked again after the wait, so that a wait ending without a landing stops the test before
    // lastLanding is read.
    ASSERT_EQ(hit["landed"], 1);
    const GridBoard placed = VantuBoard::from_json(hit["lastLanding"]);
    // One landing places at most 10 bubbles and the rest stay incoming. With 13 sent, 10 are
    // placed and 3 still wait; with 4 sent, 4 are placed and none wait.
    EXPECT_EQ(placed.size(), static_cast<size_t>(std::min(sent, 10)));
    const GridBoard after = VantuBoard::from_json(hit["board"]);
    EXPECT_EQ(after.size(), before + placed.size());
    for (const GridCell& cell : placed) EXPECT_NE(std::find(after.begin(), after.end(), cell), after.end());
    EXPECT_EQ(hit["incoming"], std::max(0, sent - 10));

    // The clock runs out: fewer bubbles left wins, and each side hears it its own way.
    const json end_a = a.poll_until([](const json& s) { return has_status(s, "finished"); });
    const json end_b = b.poll();
    ASSERT_TRUE(has_status(end_a, "finished"));
    const size_t left_a = VantuBoard::from_json(end_a["you"]["game"]["board"]).size();
    const size_t left_b = VantuBoard::from_json(end_b["you"]["game"]["board"]).size();
    // With 40 bubbles left for Ada and 52 for Bob, Ada should read "you" and Bob "opponent"; equal
    // counts read "draw" on both sides.
    const std::string expected_a = left_a < left_b ? "you" : left_b < left_a ? "opponent" : "draw";
    EXPECT_EQ(end_a["winner"], expected_a);
    const std::string mirror = expected_a == "you" ? "opponent" : expected_a == "opponent" ? "you" : "draw";
    EXPECT_EQ(end_b["winner"], mirror);
    EXPECT_EQ(end_a["remaining"], 0);
    EXPECT_FALSE(end_a["reason"].get<std::string>().empty());
    // The exact wording is checked only when Ada wins; for the other outcomes the reason just has
    // to be non-empty.
    if (expected_a == "you") {
        EXPECT_EQ(end_a["reason"], "Time's up: you had fewer bubbles left.");
    }
    // This remaining is the rival's bubble count, unlike the top-level remaining above, which is 0
    // once the clock has run out.
    EXPECT_EQ(end_b["opponent"]["remaining"].get<size_t>(), left_a);
}

TEST_F(RaceOverHttp, RematchStartsRoundTwoInTheMirrorArena) {
    Player a(port());
    Player b(port());
    start_race(a, b);
    // Nobody shoots, so the round ends by the clock alone.
    ASSERT_TRUE(has_status(a.poll_until([](const json& s) { return has_status(s, "finished"); }), "finished"));

    // The first request only marks Ada as ready and the room stays finished; Bob's request is the
    // one that starts round 2.
    const HttpReply first = a.act("rematch");
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.json["status"], "finished");
    EXPECT_TRUE(first.json["you"]["ready"].get<bool>());
    EXPECT_TRUE(b.poll()["opponent"]["ready"].get<bool>());

    const HttpReply second = b.act("rematch");
    ASSERT_EQ(second.status, 200) << second.body;
    EXPECT_EQ(second.json["status"], "countdown");
    EXPECT_EQ(second.json["round"], 2);
    EXPECT_EQ(second.json["shape"], "mirror");
    EXPECT_EQ(second.json["you"]["game"]["initial"], 55);
    EXPECT_EQ(second.json["you"]["game"]["shots"], 0);

    // Waiting for playing matters: the refusal below then comes from the old round number and not
    // from the countdown.
    const json running = a.poll_until([](const json& s) { return has_status(s, "playing"); });
    EXPECT_EQ(running["round"], 2);
    // A shot for round 1 is now stale and changes nothing.
    const HttpReply stale = a.act("shot", {{"angle", -1.5}, {"round", 1}});
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.error(), "That was meant for an earlier race.");
    EXPECT_EQ(a.poll()["you"]["game"]["shots"], 0);
}

TEST_F(RaceOverHttp, QuickMatchPairsTwoPlayersAndAThirdIsTurnedAway) {
    Player a(port());
    Player b(port());
    Player c(port());
    const json first = a.enter("quick", {{"name", "Ada"}});
    EXPECT_EQ(first["status"], "waiting");
    const json second = b.enter("quick", {{"name", "Bob"}});
    EXPECT_EQ(second["code"], first["code"]);
    EXPECT_EQ(second["status"], "countdown");
    EXPECT_EQ(second["opponent"]["name"], "Ada");
    EXPECT_FALSE(second["vsBot"].get<bool>());
    EXPECT_NE(second["token"], first["token"]);

    // Quick match has already filled both seats, so even the right code gets Cy a refusal, and one
    // without a token.
    const HttpReply refused = c.http.post("join", {{"name", "Cy"}, {"code", a.code}});
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.error(), "That room is full or has already started.");
    EXPECT_FALSE(refused.json.contains("token"));
}

TEST_F(RaceOverHttp, ALoneQuickPlayerGetsThePracticeBot) {
    Player a(port());
    a.enter("quick", {{"name", "Ada"}});
    // Waits for any status other than waiting, so the test does not depend on how far the bot's
    // race has got.
    const json found = a.poll_until([](const json& s) { return !has_status(s, "waiting"); });
    EXPECT_TRUE(found["vsBot"].get<bool>());
    EXPECT_TRUE(found["opponent"]["bot"].get<bool>());
    EXPECT_EQ(found["reason"], "No other racer came along, so a practice bot stepped in.");
}

TEST_F(RaceOverHttp, BotRoomIsPlayedToTheEnd) {
    Player a(port());
    const json created = a.enter("create", {{"name", "Ada"}, {"bot", true}});
    EXPECT_EQ(created["status"], "countdown");
    EXPECT_TRUE(created["opponent"]["bot"].get<bool>());
    EXPECT_TRUE(created["opponent"]["connected"].get<bool>());

    // Sets keep distinct values only, so their sizes tell how often the bot's aim and board were
    // seen to change, however many polls were made.
    std::set<double> aims;
    std::set<std::string> boards;
    int shots_seen = 0;
    const json end = a.poll_until([&](const json& s) {
        if (has_status(s, "playing")) {
            aims.insert(s["opponent"]["aim"].get<double>());
            boards.insert(s["opponent"]["board"].get<std::string>());
            shots_seen = s["opponent"]["shot"]["n"].get<int>();
        }
        return has_status(s, "finished");
    });
    ASSERT_TRUE(has_status(end, "finished"));
    EXPECT_GT(end["opponent"]["shot"]["n"].get<int>(), 0);
    // Taken only from states still playing, so it proves the bot's shots showed during the race
    // and not just in the final state.
    EXPECT_GT(shots_seen, 0);
    EXPECT_GE(aims.size(), 3u) << "the bot's aim should move";
    EXPECT_GE(boards.size(), 2u) << "the bot's board should change";
    const std::set<std::string> winners = {"you", "opponent", "draw"};
    EXPECT_TRUE(winners.contains(end["winner"].get<std::string>()));
    EXPECT_FALSE(end["reason"].get<std::string>().empty());

    // The bot is always up for another round.
    const HttpReply again = a.act("rematch");
    // One request is enough here, whereas two human players must both ask.
    EXPECT_EQ(again.json["status"], "countdown");
    EXPECT_EQ(again.json["round"], 2);
}

TEST_F(RaceOverHttp, SwapExchangesTheColoursForBothViews) {
    Player a(port());
    Player b(port());
    start_race(a, b);
    const json before = a.poll()["you"]["game"];
    const HttpReply swapped = a.act("swap", {{"round", 1}});
    ASSERT_EQ(swapped.status, 200) << swapped.body;
    EXPECT_EQ(swapped.json["you"]["game"]["current"], before["next"]);
    EXPECT_EQ(swapped.json["you"]["game"]["next"], before["current"]);
    EXPECT_EQ(a.poll()["you"]["game"]["current"], before["next"]);
    EXPECT_EQ(b.poll()["opponent"]["current"], before["next"]);
    // Swapping back restores the pair; the board never moved.
    const HttpReply back = a.act("swap", {{"round", 1}});
    // Compares the complete game object, so a swap that counted as a shot or touched the board
    // would fail.
    EXPECT_EQ(back.json["you"]["game"], before);
}

TEST_F(RaceOverHttp, LeavingHandsTheRaceToTheRivalWhoSeesItDisconnected) {
    Player a(port());
    Player b(port());
    start_race(a, b);
    const HttpReply left = b.act("leave");
    EXPECT_EQ(left.status, 200);
    // A single poll is enough: the race must already be over when the reply to leave has come
    // back.
    const json seen = a.poll();
    EXPECT_FALSE(seen["opponent"]["connected"].get<bool>());
    EXPECT_EQ(seen["status"], "finished");
    EXPECT_EQ(seen["winner"], "you");
    EXPECT_EQ(seen["reason"], "Your rival left the race.");
    EXPECT_EQ(seen["you"]["wins"], 1);

    // Bob's seat answers 410 once he has left, while Ada's stays valid and only her rematch is
    // refused, with 409.
    const HttpReply gone = b.act("poll");
    EXPECT_EQ(gone.status, 410);
    EXPECT_EQ(gone.error(), "You have left this room.");
    const HttpReply rematch = a.act("rematch");
    EXPECT_EQ(rematch.status, 409);
    EXPECT_EQ(rematch.error(), "Your rival has left the room.");
}

TEST_F(RaceOverHttp, RoomEventsAreLoggedOneLineEachWithoutTokens) {
    Player a(port());
    Player b(port());
    start_race(a, b);
    // The order matters: Bob leaving first gives Ada the win the log should name, and the room is
    // reclaimed once she has left as well.
    ASSERT_EQ(b.act("leave").status, 200);
    ASSERT_EQ(a.act("leave").status, 200);
    const std::string log = server->output();
    for (const char* event : {" created (friends) by \"Ada\"", " joined by \"Bob\"", " round 1 started (full)",
                              " round 1 finished (rival left): \"Ada\" beat \"Bob\"", " \"Bob\" left", " reclaimed"}) {
        // The room code is part of the search, so lines about other rooms in the same log cannot
        // satisfy it.
        EXPECT_NE(log.find("room " + a.code + event), std::string::npos) << event << " in\n" << log;
    }
    // Searches the whole log. An empty token would be found at position 0, so a player who never
    // got one fails here too.
    EXPECT_EQ(log.find(a.token), std::string::npos) << "a token was logged";
    EXPECT_EQ(log.find(b.token), std::string::npos) << "a token was logged";
}

}  // namespace
