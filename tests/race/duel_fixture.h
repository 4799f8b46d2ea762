#pragma once
// Stand-ins for the screens the duel controller talks to, and a whole headless game: play
// controller + duel controller + room client, with a simple aiming player.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "../play/play_fixture.h"
#include "race/duel.h"
#include "rules/race.h"
#include "ui/rival_replay.h"

class RecordingDuelShell : public DuelShell {
public:
    std::vector<std::pair<std::string, std::string>> saved;
    std::vector<std::string> toasts;
    std::vector<RaceResult> results;
    bool mobile = false;
    int racing_changes = 0;

    void save_value(std::string_view key, std::string_view value) override {
        saved.emplace_back(key, value);
    }
    void toast(std::string_view text) override { toasts.emplace_back(text); }
    void show_race_result(const RaceResult& r) override { results.push_back(r); }
    void racing_changed() override { ++racing_changes; }
    void sync_ui() override {}
    bool mobile_release() const override { return mobile; }
};

class RecordingLobby : public DuelLobby {
public:
    bool shown = false;
    std::string view = "menu";
    std::string server;
    std::string error;
    std::string countdown;
    std::string presented_rival;  // the rival name of the latest present()
    bool busy_flag = false;

    bool visible() const override { return shown; }
    std::string view_name() const override { return view; }
    std::string server_text() const override { return server; }
    void set_busy(bool b) override { busy_flag = b; }
    void show_error(std::string_view t) override { error = t; }
    void present(std::string_view status, bool quick, std::string_view, std::string_view,
                 std::string_view rival) override {
        shown = true;
        view = status == "countdown" ? "found" : (quick ? "search" : "create");
        presented_rival = rival;
    }
    void open_menu() override {
        shown = true;
        view = "menu";
    }
    void hide() override { shown = false; }
    void set_countdown(std::string_view t) override { countdown = t; }
};

// The overlay's race parts, with a real replay fed as the overlay would feed it.
class RecordingOverlay : public DuelOverlay {
public:
    double ping_ms = -2;
    std::string rival_name;
    RivalReplay replay;
    int resets = 0;

    void set_ping(double ms) override { ping_ms = ms; }
    void set_rival_name(std::string_view n) override { rival_name = n; }
    void set_rival(const std::optional<WireRival>& o) override { replay.update(o); }
    void reset_replay() override {
        replay.reset();
        ++resets;
    }
};

// One player's whole game, headless.
struct HeadlessGame {
    RecordingShell shell;
    RecordingSounds sounds;
    RecordingDuelShell duel_shell;
    RecordingLobby lobby;
    RecordingOverlay overlay;
    VantuPlay play;
    VantuDuel duel;
    int shots = 0;

    HeadlessGame(Scheduler& scheduler, std::string server)
        : duel(scheduler, play, duel_shell, lobby, overlay, std::move(server)) {
        play.app = &shell;
        play.audio = &sounds;
        play.start();
    }

    // One frame of the game loop, as the shell runs it.
    void frame(double dt) {
        play.frame(dt);
        duel.frame();
        overlay.replay.step(std::min(dt, 0.033));
    }

    // Fires when the race lets it: at the angle whose predicted outcome is best.
    void play_a_shot() {
        if (play.mode() != Mode::play || !duel.playing() || duel.busy() || play.projectile ||
            play.resolving) {
            return;
        }
        GridBoard cells;
        for (const BubbleRecord& b : play.board) cells.push_back({b.r, b.c, b.color});
        const int combo = duel.room.you && duel.room.you->game ? duel.room.you->game->combo : 0;
        double best_angle = -std::numbers::pi / 2;
        int best = -1;
        for (double a = -std::numbers::pi + 0.2; a < -0.2; a += 0.05) {
            const RaceShot guess = VantuRace::predict(cells, play.current, combo, a);
            const int value = guess.ok() ? static_cast<int>(guess.popped.size() * 3 + guess.dropped.size() * 4) : -1;
            if (value > best) {
                best = value;
                best_angle = a;
            }
        }
        play.angle = best_angle;
        play.fire();
        if (play.projectile) ++shots;
    }
};
