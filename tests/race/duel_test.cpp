// The duel controller: whole races between headless games through the real race server, and
// the room states it paints, fed by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

#include "duel_fixture.h"
#include "server_process.h"
#include "net/room_client.h"

using json = nlohmann::json;

namespace {

GridBoard cells_of(const SoloBoard& board) {
    GridBoard cells;
    for (const BubbleRecord& b : board) cells.push_back({b.r, b.c, b.color});
    return cells;
}

// Boards compared in the text form: readable in a failure, and blind to the order of cells.
std::string shown(const HeadlessGame& g) { return VantuBoard::pack(cells_of(g.play.board)); }
std::string served(HeadlessGame& g) {
    return g.duel.room.you && g.duel.room.you->game ? VantuBoard::pack(g.duel.room.you->game->board) : "";
}

// Races through the real server in real time: the engine's own clock and scheduler.
class DuelRaceTest : public testing::Test {
protected:
    DuelRaceTest() : server(data.path(), ServerProcess::quick_timings()) {}

    std::string url() const { return "http://127.0.0.1:" + std::to_string(server.port()); }

    // Runs both games' frames (about 60 a second) until done() or `seconds` have passed: a bound
    // for a hung race, far above what the events waited for take even on a busy machine.
    bool run(const std::vector<HeadlessGame*>& games, const std::function<bool()>& done,
             double seconds = 60) {
        const auto give_up = std::chrono::steady_clock::now() +
                             std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        double last = engine::now_ms();
        while (!done()) {
            if (std::chrono::steady_clock::now() > give_up) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
            const double now = engine::now_ms();
            engine::scheduler().frame(now);
            for (HeadlessGame* g : games) {
                g->frame((now - last) / 1000);
                g->play_a_shot();
            }
            last = now;
        }
        return true;
    }
    static std::string status(HeadlessGame& g) { return g.duel.status(); }

    TempDir data;
    ServerProcess server;
};

}  // namespace

TEST_F(DuelRaceTest, TwoPlayersRaceToTheEndThenRematch) {
    HeadlessGame ana(engine::scheduler(), url());
    HeadlessGame ben(engine::scheduler(), url());
    ana.duel.show_lobby();
    EXPECT_TRUE(ana.lobby.shown);
    EXPECT_EQ(ana.play.mode(), Mode::network);
    ana.duel.request_create("Ana", false);
    ASSERT_TRUE(run({&ana}, [&] { return ana.duel.client.in_room(); }));
    EXPECT_EQ(ana.lobby.view, "create");
    ben.duel.request_join("Ben  Baker", ana.duel.client.room_code());

    // The race runs to its end, both players shooting.
    ASSERT_TRUE(run({&ana, &ben}, [&] { return status(ana) == "finished" && status(ben) == "finished"; }));
    EXPECT_GT(ana.shots, 0);
    EXPECT_GT(ben.shots, 0);
    for (HeadlessGame* g : {&ana, &ben}) {
        ASSERT_TRUE(run({&ana, &ben}, [&] { return !g->duel_shell.results.empty(); }));
        EXPECT_EQ(g->play.mode(), Mode::duel_end);
        EXPECT_EQ(g->duel.hud.race_clock, "Finished");
        // The board shown is the server's board.
        EXPECT_EQ(shown(*g), served(*g));
        EXPECT_EQ(g->duel_shell.results.back().primary, "Play again");
        EXPECT_EQ(g->duel_shell.results.back().link, "Home");
    }
    EXPECT_EQ(ana.duel.hud.rival_name, "Ben");   // first word only
    const std::string winner = ana.duel.room.winner;
    const std::string other = ben.duel.room.winner;
    const std::string mirrored = winner == "you" ? "opponent" : winner == "opponent" ? "you" : winner;
    EXPECT_EQ(other, mirrored);
    const RaceResult& result = ana.duel_shell.results.back();
    EXPECT_EQ(result.eyebrow, winner == "you" ? "You win!" : winner == "opponent" ? "You lose" : "Draw");
    EXPECT_EQ(result.copy, ana.duel.room.reason);
    EXPECT_EQ(ana.sounds.count(winner == "you" ? "win" : "gameOver"), 1);

    // Play again: waiting for the rival, then the new round in the second arena.
    ana.duel.rematch();
    ASSERT_TRUE(run({&ana, &ben}, [&] { return ana.duel_shell.results.back().primary == "Waiting\u2026"; }));
    EXPECT_TRUE(ana.duel_shell.results.back().primary_disabled);
    ben.duel.rematch();
    ASSERT_TRUE(run({&ana, &ben}, [&] { return ana.duel.round_number == 2 && ben.duel.round_number == 2; }));
    EXPECT_EQ(ana.duel.room.shape, "mirror");
    EXPECT_EQ(ana.play.board.size(), 55u);
    EXPECT_EQ(ana.shell.shown.back(), "Arena: Mirror");
    ASSERT_TRUE(run({&ana, &ben}, [&] { return status(ana) == "playing"; }));
    EXPECT_EQ(ana.play.mode(), Mode::play);
    EXPECT_FALSE(ana.lobby.shown);

    // Ben leaves mid-race: Ana sees it; Ben is back in solo play.
    ben.duel.leave();
    EXPECT_FALSE(ben.play.racing());
    ASSERT_TRUE(run({&ana}, [&] {
        const std::optional<WireRival>& o = ana.duel.room.opponent;
        return !o || !o->connected || status(ana) == "finished";
    }));
}

TEST_F(DuelRaceTest, APracticeRaceAgainstTheBot) {
    HeadlessGame ana(engine::scheduler(), url());
    ana.duel.request_create("Ana", true);
    ASSERT_TRUE(run({&ana}, [&] { return status(ana) == "finished"; }));
    ASSERT_TRUE(run({&ana}, [&] { return !ana.duel_shell.results.empty(); }));
    EXPECT_GT(ana.shots, 0);
    EXPECT_EQ(ana.overlay.ping_ms, -2);  // no ping readout against the bot
    // The bot's shots were replayed in the pip.
    EXPECT_FALSE(ana.overlay.replay.board.empty() && ana.duel.room.opponent && ana.duel.room.opponent->remaining > 0);
    EXPECT_EQ(shown(ana), served(ana));
    ana.duel.leave();
    EXPECT_FALSE(ana.duel.active());
    EXPECT_FALSE(ana.duel.client.in_room());
}

// The server dies mid-race. Started again on the same port it no longer has the room: the race
// ends at once with the reason and a way home, and the next race is served. Gone for good, the
// race ends once the give-up time has passed, and the player is home again by a single tap.
TEST_F(DuelRaceTest, AServerThatDiesMidRaceEndsTheRaceAndOneThatComesBackServesTheNext) {
    const std::string port = std::to_string(server.port());
    HeadlessGame ana(engine::scheduler(), url());
    ana.duel.give_up_ms = 1500;
    ana.duel.request_create("Ana", true);
    ASSERT_TRUE(run({&ana}, [&] { return status(ana) == "playing"; }));

    server.stop(SIGKILL);
    TempDir fresh;
    std::vector<std::string> flags = ServerProcess::quick_timings();
    flags.insert(flags.end(), {"--port", port});
    auto again = std::make_unique<ServerProcess>(fresh.path(), flags);
    ASSERT_TRUE(again->started()) << again->output();
    ASSERT_TRUE(run({&ana}, [&] { return !ana.duel_shell.results.empty(); }));
    const RaceResult& gone = ana.duel_shell.results.back();
    EXPECT_EQ(gone.eyebrow, VantuDuel::ENDED);
    EXPECT_EQ(gone.copy, VantuDuel::ENDED_ROOM_GONE);
    EXPECT_EQ(gone.primary, "Home");
    EXPECT_EQ(ana.duel.hud.race_clock, "Finished");
    EXPECT_EQ(ana.play.mode(), Mode::duel_end);
    ana.duel.rematch();  // the dialog's one button
    EXPECT_FALSE(ana.play.racing());
    EXPECT_FALSE(ana.duel.active());

    // The next race, on the server that came back.
    ana.duel_shell.results.clear();
    ana.duel.request_create("Ana", true);
    ASSERT_TRUE(run({&ana}, [&] { return status(ana) == "playing"; }));

    // This time it stays away: the race ends after the give-up time, not never.
    again->stop(SIGKILL);
    ASSERT_TRUE(run({&ana}, [&] { return !ana.duel_shell.results.empty(); }));
    const RaceResult& lost = ana.duel_shell.results.back();
    EXPECT_EQ(lost.eyebrow, VantuDuel::ENDED);
    EXPECT_EQ(lost.copy, VantuDuel::ENDED_UNREACHABLE);
    EXPECT_EQ(ana.duel.hud.race_clock, "Finished");
    const auto& toasts = ana.duel_shell.toasts;
    EXPECT_LE(std::count(toasts.begin(), toasts.end(), std::string(VantuRoomClient::UNREACHABLE)), 1)
        << "said once, so it does not keep covering the HUD's hints";
    ana.duel.rematch();
    EXPECT_FALSE(ana.play.racing());
}

// The race ends on the server and its result is shown; then the room goes (the server restarts):
// the result shown stays the server's, not a "Race ended" of its own with the scores it last saw,
// and "Play again" leaves, as there is no room for a rematch.
TEST_F(DuelRaceTest, AFinishedRaceKeepsTheServersResultWhenTheRoomGoesAway) {
    const std::string port = std::to_string(server.port());
    HeadlessGame ana(engine::scheduler(), url());
    ana.duel.request_create("Ana", true);
    ASSERT_TRUE(run({&ana}, [&] { return !ana.duel_shell.results.empty(); }, 30));
    const RaceResult result = ana.duel_shell.results.back();
    ASSERT_NE(result.eyebrow, VantuDuel::ENDED);

    server.stop(SIGKILL);
    TempDir fresh;
    std::vector<std::string> flags = ServerProcess::quick_timings();
    flags.insert(flags.end(), {"--port", port});
    ServerProcess again(fresh.path(), flags);
    ASSERT_TRUE(again.started()) << again.output();
    ASSERT_TRUE(run({&ana}, [&] { return !ana.duel.client.in_room(); }));
    run({&ana}, [] { return false; }, 0.5);  // a few more frames, for anything still on its way
    EXPECT_EQ(ana.duel_shell.results.back().eyebrow, result.eyebrow);
    EXPECT_EQ(ana.duel_shell.results.back().score_you, result.score_you);
    EXPECT_EQ(ana.duel_shell.results.back().score_rival, result.score_rival);
    EXPECT_EQ(ana.duel.status(), "finished");
    ana.duel.rematch();  // the dialog's first button
    EXPECT_FALSE(ana.duel.active());
}

// ---- Room states fed by hand, in simulated time --------------------------------------------

namespace {

class DuelPaintTest : public testing::Test {
protected:
    DuelPaintTest() : game(sim.scheduler(), "http://127.0.0.1:1") {}

    // A room state of one player with a few fields set.
    static json state(std::string status, json extra = json::object()) {
        json s{{"code", "ABC123"}, {"status", status}, {"round", 1}, {"shape", "full"},
               {"you", {{"name", "Ana"}, {"wins", 0}, {"game", {{"board", json::array()}}}}}};
        for (auto& [k, v] : extra.items()) s[k] = v;
        return s;
    }
    void feed(const json& s) { game.duel.client.snapshot.emit(s); }
    void frames(double ms) {
        for (double t = 0; t < ms; t += 16) sim.frame(16, [this](double dt) { game.frame(dt); });
    }

    SimulatedEngine sim{7};
    HeadlessGame game;
};

}  // namespace

TEST_F(DuelPaintTest, RivalNamesShortAndLong) {
    struct Case { const char* name; const char* shown; };
    for (const Case k : {Case{"   Maria del Carmen", "Maria"}, Case{"Bartholomew1234", "Bartholome"},
                         Case{"   ", "Rival"}}) {
        feed(state("countdown", {{"opponent", {{"name", k.name}, {"connected", true}}}}));
        EXPECT_EQ(game.duel.hud.rival_name, k.shown);
        EXPECT_EQ(game.overlay.rival_name, k.shown);
    }
    feed(state("countdown", {{"opponent", {{"name", "   Maria del Carmen"}}}, {"round", 2}}));
    EXPECT_EQ(game.lobby.view, "found");
    EXPECT_EQ(game.lobby.presented_rival, "   Maria del Carmen");  // in full in the lobby
    feed(state("waiting", {{"opponent", nullptr}}));
    EXPECT_EQ(game.duel.hud.rival_name, "Rival");
    EXPECT_EQ(game.duel.hud.rival_left, "\u2013");
}

TEST_F(DuelPaintTest, CountdownNeverShowsZero) {
    feed(state("countdown", {{"startsIn", 2500}}));
    std::vector<std::string> seen;
    for (int i = 0; i < 6; ++i) {
        frames(600);
        if (seen.empty() || seen.back() != game.lobby.countdown) seen.push_back(game.lobby.countdown);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"2", "1"}));
    feed(state("countdown", {{"startsIn", 2500}}));
    game.duel.frame();
    EXPECT_EQ(game.lobby.countdown, "3");
    feed(state("playing", {{"remaining", 61200}}));
    game.duel.frame();
    EXPECT_EQ(game.lobby.countdown, "");
    EXPECT_EQ(game.duel.hud.race_clock, "1:02");
    feed(state("playing", {{"remaining", 0}}));
    game.duel.frame();
    EXPECT_EQ(game.duel.hud.race_clock, "0:00");
    EXPECT_EQ(game.play.mode(), Mode::play);
}

TEST_F(DuelPaintTest, PingIsSmoothedAndHiddenAgainstTheBot) {
    feed(state("playing"));
    for (double ms : {100.0, 200.0}) game.duel.client.latency.emit(ms);
    EXPECT_DOUBLE_EQ(game.overlay.ping_ms, 130);
    game.duel.client.latency.emit(-1.0);
    EXPECT_EQ(game.overlay.ping_ms, -1);
    game.duel.client.latency.emit(50.0);
    EXPECT_EQ(game.overlay.ping_ms, 50);
    game.duel.vs_bot = true;
    game.duel.client.latency.emit(80.0);
    EXPECT_EQ(game.overlay.ping_ms, -2);
}

TEST_F(DuelPaintTest, FinishedAfterTheRivalLeftOffersOnlyHome) {
    feed(state("finished", {{"winner", "you"}, {"reason", "Ben left the race."},
                            {"opponent", {{"name", "Ben"}, {"connected", false}, {"score", 300}}}}));
    ASSERT_FALSE(game.duel_shell.results.empty());
    const RaceResult& r = game.duel_shell.results.back();
    EXPECT_EQ(r.primary, "Home");
    EXPECT_EQ(r.link, "");
    EXPECT_EQ(r.eyebrow, "You win!");
    EXPECT_EQ(r.score_rival, 300);
    EXPECT_EQ(game.play.mode(), Mode::duel_end);
    EXPECT_EQ(game.sounds.count("win"), 1);
    frames(100);  // the dialog follows every frame; the cue plays once
    EXPECT_EQ(game.sounds.count("win"), 1);
    game.duel.rematch();  // "Home": leaves the room
    EXPECT_FALSE(game.duel.active());
}

TEST_F(DuelPaintTest, ConnectionTroubleHoldsThePlayer) {
    feed(state("playing"));
    game.duel.client.failed.emit(std::string(VantuRoomClient::INTERRUPTED));
    EXPECT_TRUE(game.duel.connection_lost);
    EXPECT_EQ(game.play.mode(), Mode::network);
    EXPECT_EQ(game.duel_shell.toasts.back(), "Connection interrupted. Reconnecting\u2026");
    game.duel.client.failed.emit(std::string(VantuRoomClient::UNREACHABLE));
    EXPECT_EQ(game.duel_shell.toasts.back(), "Cannot reach the room. Check your connection.");
    // A good poll while playing brings the board in line and lets the player shoot again.
    json back = state("playing");
    back["you"]["game"]["board"] = json::array({{{"r", 0}, {"c", 3}, {"color", 2}}});
    feed(back);
    EXPECT_FALSE(game.duel.connection_lost);
    EXPECT_EQ(game.play.mode(), Mode::play);
    EXPECT_EQ(cells_of(game.play.board), (GridBoard{{0, 3, 2}}));
}

TEST_F(DuelPaintTest, EntryFailuresAndTheHttpsRule) {
    game.duel_shell.mobile = true;
    game.duel.request_create("Ana", false);
    EXPECT_EQ(game.lobby.error, "The race server must use https.");
    EXPECT_FALSE(game.lobby.busy_flag);
    EXPECT_FALSE(game.duel.client.in_room());
    EXPECT_EQ(game.duel_shell.saved, (std::vector<std::pair<std::string, std::string>>{{"race-name", "Ana"}}));
    // Outside a room a client failure goes to the lobby's error line.
    game.duel.client.failed.emit(std::string("That room is full or has already started."));
    EXPECT_EQ(game.lobby.error, "That room is full or has already started.");
}

TEST_F(DuelPaintTest, LobbyVisitWithoutARaceReturnsWhereItCameFrom) {
    enter(game.play, Mode::home);
    game.duel.show_lobby();
    EXPECT_EQ(game.play.mode(), Mode::network);
    EXPECT_EQ(game.lobby.view, "menu");
    game.duel.leave();
    EXPECT_EQ(game.play.mode(), Mode::home);
    EXPECT_FALSE(game.lobby.shown);
}

TEST_F(DuelPaintTest, NoShotInFlight) {
    Task<json> task = game.duel.await_shot(ShotReply());
    task.start();
    ASSERT_TRUE(task.done());
    EXPECT_EQ(task.result(), (json{{"error", "No shot in flight."}, {"code", "no_shot"}}));
}
