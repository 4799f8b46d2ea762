// Race mode: rounds, the server's snapshots, a shot's guess and the server's verdict, and the
// way back to solo. The duel controller is an in-process stand-in whose "server" runs the race
// rules on its own RacerState, as the real server does.
#include <algorithm>
#include <memory>
#include <numbers>

#include "play_fixture.h"
#include "rules/race.h"

using nlohmann::json;

namespace {

// Starts from json::array() so that an empty list of cells still goes out as an array; a default
// json value would be null.
json cells_json(const GridBoard& cells) {
    json list = json::array();
    for (const GridCell& c : cells) list.push_back({{"r", c.r}, {"c", c.c}, {"color", c.color}});
    return list;
}

// Both the opening state given to begin_race and the "you.game" part of each reply are built here,
// so the controller reads one shape throughout a race. The tests also edit single keys of it to
// make snapshots the rules would not produce.
json game_json(const RacerState& s) {
    return {{"board", cells_json(s.board)}, {"score", s.score},     {"shots", s.shots},
            {"misses", s.misses},           {"combo", s.combo},     {"initial", s.initial},
            {"current", s.current},         {"next", s.next},       {"incoming", s.incoming},
            {"landed", s.landed},           {"lastLanding", cells_json(s.last_landing)},
            {"colors", s.colors}};
}

// Firing and answering are separate steps: shoot() only queues the shot, and nothing happens on
// the server's state until a test calls answer(). That lets a test look at the guess first, or
// start a new round, leave, or destroy the controller while the reply is still out.
class StandInDuel : public PlayDuel {
public:
    RacerState server;  // the player's state as the server holds it
    bool in_room = true;
    bool room_playing = true;
    bool is_busy = false;
    int swaps = 0;
    std::vector<std::string> failures;
    std::vector<json> accepted;
    // The angle is kept with the reply because the shot runs through the rules when it is
    // answered, on whatever `server` holds by then, not when it is fired.
    std::vector<std::pair<ShotReply, double>> pending;  // sent, not yet answered

    bool active() const override { return in_room; }
    bool busy() const override { return is_busy; }
    bool playing() const override { return room_playing; }
    // The caller and the queue hold the same reply, so resolving the queued one in answer()
    // completes the one the controller awaits.
    ShotReply shoot(double angle) override {
        ShotReply reply(engine::scheduler());
        pending.emplace_back(reply, angle);
        return reply;
    }
    // An empty reply gets an error object at once, in the same form as a refusal from the server,
    // instead of being awaited.
    Task<json> await_shot(ShotReply reply) override {
        if (!reply) co_return json{{"error", "No shot in flight."}};
        co_return co_await reply;
    }
    void failed(std::string_view message) override { failures.emplace_back(message); }
    void accept(const json& snapshot) override { accepted.push_back(snapshot); }
    void swap() override { ++swaps; }

    // The server answers the oldest shot; `edit` may change the reply on its way.
    void answer(const std::function<void(json&)>& edit = {}) {
        // This must copy the front entry, because the erase that follows would leave a reference
        // dangling. At least one shot has to be pending.
        auto [reply, angle] = pending.front();
        pending.erase(pending.begin());
        const RaceShot shot = VantuRace::shoot(server, angle);
        json out = {{"status", "playing"},
                    {"you", {{"game", game_json(server)}, {"garbageIn", 0}}},
                    {"effects",
                     {{"popped", cells_json(shot.popped)},
                      {"dropped", cells_json(shot.dropped)},
                      {"gain", shot.gain},
                      {"sent", shot.sent},
                      {"placed", {{"r", shot.placed.r}, {"c", shot.placed.c}}}}}};
        // Only the outgoing message is edited; `server` keeps the true result of the shot. After
        // an edit the two may differ, so such tests compare with the edited numbers.
        if (edit) edit(out);
        reply.resolve(out);
    }
};

class Race : public PlayTest {
protected:
    StandInDuel duel;

    Race() { play.duel = &duel; }

    void SetUp() override {
        play.level = 12;
        play.start();
        duel.server = VantuRace::new_player(4242, 1);
        play.begin_race(game_json(duel.server), {"ABCDEF", 2, "towers"});
        enter(play, Mode::play);  // the duel controller lets the player shoot once the room plays
    }

    // An aim that pops something on the server's current board.
    double popping_angle() const {
        // Tries aims from -2.9 to -0.2 radians in steps of 0.01, on both sides of straight up at
        // -pi/2, and takes the first that pops. predict() works on the const server state, so
        // searching does not use up a shot.
        for (double a = -2.9; a < -0.2; a += 0.01) {
            const RaceShot s = VantuRace::predict(duel.server.board, duel.server.current,
                                                  duel.server.combo, a);
            if (s.ok() && !s.popped.empty()) return a;
        }
        // A fatal assertion cannot be used in a function that returns a value, so the test is
        // marked as failed and goes on with a straight-up aim.
        ADD_FAILURE() << "no popping aim on this board";
        return -std::numbers::pi / 2;
    }
    // Fires at the angle and flies the shot to its contact with the board.
    void race_shot(double a) {
        play.angle = a;
        play.fire();
        // A fatal assertion here leaves only this helper; the calling test carries on with its
        // next line.
        ASSERT_TRUE(play.projectile);
        fly();
        ASSERT_EQ(play.mode(), Mode::resolving);
    }
};

TEST_F(Race, BeginRaceSetsUpTheRoundFromTheServersState) {
    EXPECT_EQ(play.generation, 1);
    EXPECT_EQ(play.race_return_level, 12);
    EXPECT_EQ(play.level, 1);
    EXPECT_EQ(play.level_start_score, 0);
    EXPECT_EQ(play.board.size(), duel.server.board.size());
    EXPECT_EQ(play.current, duel.server.current);
    EXPECT_EQ(play.next_colour, duel.server.next);
    EXPECT_EQ(play.initial, duel.server.initial);
    // Round 2 of ABCDEF wears theme 6: a day theme.
    EXPECT_EQ(play.world_index, 6);
    EXPECT_FALSE(play.night);
    EXPECT_EQ(play.world_name, "Candy Coast");
    EXPECT_EQ(shell.shown, std::vector<std::string>{"Arena: Towers"});
    EXPECT_EQ(play.ceil_every, 0);
    EXPECT_TRUE(play.racing());

    // A second round keeps the level remembered from before the first; "full" announces nothing.
    play.begin_race(game_json(duel.server), {"ABCDEF", 3, "full"});
    // By now play.level is 1, from the first round. Remembering it again would overwrite 12, and
    // the player would come back to the wrong solo level.
    EXPECT_EQ(play.race_return_level, 12);
    EXPECT_EQ(play.world_index, 1);
    EXPECT_TRUE(play.night);
    EXPECT_EQ(shell.shown.size(), 1u);
}

TEST_F(Race, RaceShotsHaveNoMovesBoostersOrPowersAndRefuseWhileBusyOrNotPlaying) {
    play.select_booster("bomb");
    EXPECT_EQ(play.selected_booster, "");
    // Set directly, since select_booster was refused above: even a power that is already loaded
    // must not reach the projectile.
    play.current_power = "bomb";
    duel.is_busy = true;
    play.fire();
    EXPECT_FALSE(play.projectile);
    duel.is_busy = false;
    duel.room_playing = false;
    play.fire();
    EXPECT_FALSE(play.projectile);
    // Neither refusal got as far as the duel controller. Each condition was tried with the other
    // one clear, so each blocks a shot by itself.
    EXPECT_TRUE(duel.pending.empty());
    duel.room_playing = true;
    const int moves = play.moves_left;
    play.fire();
    ASSERT_TRUE(play.projectile);
    EXPECT_EQ(play.projectile->kind, "");  // no power in a race
    EXPECT_EQ(play.moves_left, moves);
    EXPECT_EQ(duel.pending.size(), 1u);    // sent at once
    EXPECT_FALSE(play.await_next);         // no reload cycle
    // Swapping is the server's work.
    fly();
    // The shot is landed and answered first, so that the swap is asked for with no shot
    // outstanding.
    duel.answer();
    frame();
    play.swap();
    EXPECT_EQ(duel.swaps, 1);
}

TEST_F(Race, AGuessThatAgreesWithTheServerIsShownOnceAndTheServersStateIsTaken) {
    const double a = popping_angle();
    // Taken before firing, from the same board, colour and combo the controller starts with. The
    // server's state does not move until answer(), so this is what the guess has to match.
    const RaceShot expected =
        VantuRace::predict(duel.server.board, duel.server.current, duel.server.combo, a);
    const int rev = play.board_rev;
    race_shot(a);
    // Shown at contact, before any reply.
    EXPECT_TRUE(play.resolving);
    EXPECT_GT(play.board_rev, rev);
    EXPECT_EQ(play.board.size(), expected.board.size());
    EXPECT_EQ(play.score, expected.gain);
    ASSERT_EQ(play.labels.size(), 1u);
    EXPECT_EQ(play.labels[0].text, "+" + std::to_string(expected.gain));
    const size_t rings = play.rings.size();
    EXPECT_EQ(rings, expected.popped.size());
    wait(500);  // the game goes on while the server thinks
    EXPECT_TRUE(play.resolving);

    duel.answer();
    frame();
    EXPECT_FALSE(play.resolving);
    EXPECT_EQ(play.mode(), Mode::play);
    EXPECT_EQ(play.labels.size(), 1u);  // agreed: nothing shown twice
    EXPECT_EQ(play.score, duel.server.score);
    EXPECT_EQ(play.current, duel.server.current);
    EXPECT_EQ(play.next_colour, duel.server.next);
    EXPECT_EQ(play.shots, duel.server.shots);
    ASSERT_EQ(duel.accepted.size(), 1u);
    // accept() is given the whole reply, effects included, not just the game state inside it.
    EXPECT_TRUE(duel.accepted[0].contains("effects"));
}

TEST_F(Race, WhenTheServerDisagreesItsOutcomeIsShownToo) {
    const double a = popping_angle();
    race_shot(a);
    ASSERT_EQ(play.labels.size(), 1u);
    const size_t rings = play.rings.size();
    duel.answer([](json& reply) {
        json& e = reply["effects"];
        e["gain"] = 777;
        e["sent"] = 0;
        // One more popped cell than the guess had, and below another gain and landing place, so
        // the reply cannot pass for agreement. The label expected at (2, 3) shows that the
        // position comes from the reply too.
        e["popped"].push_back({{"r", 5}, {"c", 5}, {"color", 1}});
        e["placed"] = {{"r", 2}, {"c", 3}};
        reply["you"]["game"]["combo"] = 3;
        reply["you"]["game"]["score"] = 777;
    });
    frame();
    ASSERT_EQ(play.labels.size(), 2u);
    EXPECT_EQ(play.labels[1].text, "+777");
    EXPECT_NEAR(play.labels[1].x, VantuGeometry::px(2, 3), 1e-9);
    EXPECT_GT(play.rings.size(), rings);
    EXPECT_EQ(play.score, 777);  // the server's score, not guess + server
    EXPECT_EQ(play.combo, 3);
    EXPECT_EQ(sounds.cues.back(), "pop(3)");  // with the server's streak
    EXPECT_EQ(shell.toasts.back(), "3× combo!");
}

TEST_F(Race, RepliesAfterANewRoundOrAfterLeavingAreIgnored) {
    race_shot(popping_angle());
    // A new round begins before the reply arrives.
    RacerState next_round = VantuRace::new_player(99, 2);
    play.begin_race(game_json(next_round), {"ABCDEF", 3, "mirror"});
    enter(play, Mode::play);
    const std::string board_now = packed();
    duel.answer();
    frame();
    EXPECT_EQ(packed(), board_now);
    EXPECT_EQ(play.mode(), Mode::play);
    EXPECT_TRUE(duel.accepted.empty());

    // Leaving the race while a shot is out.
    duel.server = next_round;
    race_shot(popping_angle());
    duel.in_room = false;
    play.back_to_solo(false);
    // Read after back_to_solo(), which restarts the level; a change from here on could only come
    // from the late reply.
    const int rev = play.board_rev;
    duel.answer();
    frame();
    EXPECT_EQ(play.board_rev, rev);
    EXPECT_TRUE(duel.accepted.empty());
    EXPECT_TRUE(duel.failures.empty());
}

TEST_F(Race, AnErrorReplyIsHandedToTheDuelController) {
    race_shot(popping_angle());
    // The whole object is replaced, so there is no "you" or "effects" to read. The controller must
    // still stop resolving, or the player could not go on.
    duel.answer([](json& reply) { reply = {{"error", "You are not in a room."}}; });
    frame();
    EXPECT_EQ(duel.failures, std::vector<std::string>{"You are not in a room."});
    EXPECT_FALSE(play.resolving);
    EXPECT_TRUE(duel.accepted.empty());
}

TEST_F(Race, ReceiveGameReportsGarbageLandingsAndWarnings) {
    json s = game_json(duel.server);
    s["landed"] = 1;
    s["lastLanding"] = cells_json({{9, 1, 2}, {9, 2, 3}, {9, 3, 4}});
    // Without animation nothing is announced, even though "landed" grew.
    EXPECT_EQ(play.receive_game(s, false), "");
    EXPECT_TRUE(play.arrivals.empty());
    EXPECT_EQ(play.landed, 1);

    // "landed" is a running count of landings, and the unannounced call above already brought it
    // to 1. Going to 2 is one new landing; the 3 in the message is the length of "lastLanding".
    s["landed"] = 2;
    EXPECT_EQ(play.receive_game(s, true), "3 bubbles landed!");
    EXPECT_EQ(play.arrivals.size(), 3u);
    EXPECT_EQ(sounds.cues.back(), "garbageReceive");

    s["incoming"] = 4;
    // The exact comparison below relies on the test's clock standing still between this reading
    // and the call.
    const double wall = engine::wall_ms();
    EXPECT_EQ(play.receive_game(s, true, 2500), "Incoming ×4!");
    EXPECT_EQ(sounds.cues.back(), "warning");
    EXPECT_DOUBLE_EQ(play.garbage_due, wall + 2500);
    // Arrivals fade in every mode.
    enter(play, Mode::duel_end);
    wait(460);
    EXPECT_TRUE(play.arrivals.empty());
}

TEST_F(Race, RefreshGameTakesTheBoardOnlyWithALanding) {
    json s = game_json(duel.server);
    // The extra bubble makes the snapshot's board differ from the one shown, while "landed" stays
    // the same. The size check below would fail if the board were taken anyway.
    s["board"].push_back({{"r", 9}, {"c", 0}, {"color", 1}});
    s["incoming"] = 2;
    const int rev = play.board_rev;
    const size_t size = play.board.size();
    play.refresh_game(s);
    EXPECT_EQ(play.board.size(), size);  // no landing: the board stays
    EXPECT_EQ(shell.toasts.back(), "Incoming ×2!");
    EXPECT_EQ(play.incoming, 2);

    s["landed"] = 1;
    s["incoming"] = 0;
    s["lastLanding"] = cells_json({{9, 0, 1}});
    play.refresh_game(s, 0);
    EXPECT_EQ(play.board.size(), size + 1);
    EXPECT_GT(play.board_rev, rev);  // the renderers must see the new board
    EXPECT_EQ(shell.toasts.back(), "1 bubble landed!");
    EXPECT_EQ(play.arrivals.size(), 1u);
    EXPECT_EQ(play.incoming, 0);
}

TEST_F(Race, BackToSoloAfterARaceRestartsTheRememberedLevelAtHome) {
    play.score = 4000;
    duel.in_room = false;
    const int generation = play.generation;
    play.back_to_solo(false);
    EXPECT_EQ(play.generation, generation + 1);
    EXPECT_EQ(play.level, 12);
    EXPECT_EQ(play.race_return_level, 0);
    EXPECT_EQ(play.score, 0);
    EXPECT_EQ(play.mode(), Mode::play);
    EXPECT_EQ(play.world_index, 0);
    EXPECT_EQ(play.world_name, "Candy Coast");
    EXPECT_EQ(play.ceil_every, 2);
    EXPECT_EQ(play.round_colors, VantuGeometry::level_colors(12));
    EXPECT_EQ(shell.calls.back(), "open_home");
}

TEST_F(Race, AControllerDestroyedWhileAShotAwaitsItsReplyIsNeverResumed) {
    auto other = std::make_unique<VantuPlay>();
    other->duel = &duel;
    other->begin_race(game_json(duel.server), {"ABCDEF", 1, "full"});
    enter(*other, Mode::play);
    other->angle = popping_angle();
    other->fire();
    // This second controller is driven by its own frame(). The limit of 200 frames keeps a shot
    // that does not land from hanging the test; the assertion after the loop then reports it.
    for (int i = 0; i < 200 && other->projectile; ++i) {
        sim.frame(FRAME_MS, [&](double dt) { other->frame(dt); });
    }
    ASSERT_TRUE(other->resolving);
    other.reset();  // its pending wait and timers go with it
    // Resolves a reply whose waiter is gone. Resuming it would run code on a destroyed controller.
    duel.answer();
    frame();
    EXPECT_TRUE(duel.accepted.empty());
    EXPECT_EQ(sim.scheduler().pending_count(), 0u);
}

class Lobby : public PlayTest {
protected:
    StandInDuel duel;
    Lobby() { play.duel = &duel; }
};

// The lobby is opened from each of three modes, and leaving must return to that same mode with
// board and level untouched. From play, neither the home screen nor the map may open.
TEST_F(Lobby, LeavingTheLobbyWithoutARaceLeavesTheSoloGameAlone) {
    duel.in_room = false;
    play.level = 7;
    play.start();
    const std::string board = packed();
    for (const Mode from : {Mode::home, Mode::map, Mode::play}) {
        // Cleared on each pass, so the counts below cover only the calls made for this mode.
        shell.calls.clear();
        enter(play, from);
        play.nav().go(NavEvent::lobby_opened);
        EXPECT_EQ(play.mode(), Mode::network);
        play.back_to_solo(true);
        EXPECT_EQ(play.mode(), from);
        EXPECT_EQ(packed(), board);
        EXPECT_EQ(play.level, 7);
        const bool home = shell.count("open_home") == 1;
        const bool map = shell.count("open_map") == 1;
        EXPECT_EQ(home, from == Mode::home);
        EXPECT_EQ(map, from == Mode::map);
    }
}

}  // namespace
