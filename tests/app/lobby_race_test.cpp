// A whole practice race in the real app shell, headless, against a real race_server: the app
// opens the lobby, presses "Practice vs bot", plays the race by autoplay and shows the result.
// The frames are looked at on the way: the race bar and the rival's miniature mid-race, the
// result panel at the end; its "Home" link leads back to solo play.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/engine.h"
#include "engine/image.h"
#include "engine/platform.h"
#include "http_client.h"
#include "server_process.h"
#include "pixel_checks.h"
#include "ui/app.h"

using namespace engine;
using app_tests::luminance;
using app_tests::near;

namespace {

std::string temp_path(const std::string& name) { return app_tests::temp_path("vantu_lobby_tests", name); }


// The spread of luminance over the image: a blank or one-colour frame has none.
double contrast(const Image& img) {
    double sum = 0, sq = 0, n = 0;
    for (int y = 0; y < img.height(); y += 4) {
        for (int x = 0; x < img.width(); x += 4) {
            const double l = luminance(img.get(x, y));
            sum += l, sq += l * l, n += 1;
        }
    }
    return std::sqrt(sq / n - (sum / n) * (sum / n));
}

// Saturated pixels in a rectangle: bubble candy, not the pip's navy or a grey line.
int candy_pixels(const Image& img, Rect r) {
    int n = 0;
    for (int y = int(r.y); y < int(r.bottom()); ++y) {
        for (int x = int(r.x); x < int(r.right()); ++x) {
            const Color c = img.get(x, y);
            const float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
            if (hi > 0.55f && hi - lo > 0.35f) ++n;
        }
    }
    return n;
}


// A run of the shell in real time (the server's race runs on it), given up after ten minutes
// (a loaded machine draws the frames slowly, a few a second when every core is busy; the race
// itself takes seconds).
struct RealTimeRun : App {
    VantuApp app;
    std::chrono::steady_clock::time_point give_up;
    bool timed_out = false;
    // The race look, seen mid-race and after leaving.
    float scene_hue_mid = 1, scene_hue_after = 1;
    bool boosters_mid = true, toggle_mid = true;

    explicit RealTimeRun(AppConfig cfg) : app(std::move(cfg)) {}
    void start(Platform& p) override {
        app.start(p);
        give_up = std::chrono::steady_clock::now() + std::chrono::seconds(600);
    }
    void input(Platform& p, const InputEvent& e) override { app.input(p, e); }
    void stop(Platform& p) override { app.stop(p); }

    // A finger's tap at the middle of r, in window units.
    void tap(Platform& p, Rect r) {
        PointerEvent e;
        e.x = r.x + r.w / 2, e.y = r.y + r.h / 2;
        e.button = 1;
        e.is_mouse = false;
        e.action = PointerAction::PRESS;
        app.input(p, e);
        e.action = PointerAction::RELEASE;
        app.input(p, e);
    }
    // One frame of the shell; false (and the run ends) once the time is up.
    bool tick(Platform& p, Canvas& c, double dt) {
        // A short pause keeps the frames near 60 a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        app.frame(p, c, dt);
        if (std::chrono::steady_clock::now() <= give_up) return true;
        timed_out = true;
        p.quit();
        return false;
    }
};

// The race, scripted: what the test saw on the way.
struct RaceRun final : RealTimeRun {
    std::string mid_png, result_png;
    bool mid_saved = false, result_saved = false, left = false;
    int playing_frames = 0, result_frames = 0, after_leave = 0;
    int playing_with_rival = 0;  // frames of play with the rival's board in the pip
    size_t rival_cells = 0;       // the replay's board when the mid-race frame was taken
    std::string rival_name, race_clock_mid, race_clock_end;
    RaceResult result;
    Rect result_box, result_primary;  // the result dialog's box and main button as drawn
    bool racing_after_leave = true;
    std::string modal_after_leave = "?";
    std::string toast_after_leave = "?";

    explicit RaceRun(AppConfig cfg) : RealTimeRun(std::move(cfg)) {}

    void frame(Platform& p, Canvas& c, double dt) override {
        if (!tick(p, c, dt)) return;
        VantuDuel& duel = app.duel();
        if (duel.status() == "playing") ++playing_frames;
        if (duel.status() == "playing" && !app.overlay().replay.board.empty()) ++playing_with_rival;
        // Mid-race: once the rival's board is in and the race has run a little, or, on a busy
        // machine where frames come slowly, before the race is over.
        const bool ending_soon = duel.deadline - engine::wall_ms() < 2000;
        if (!mid_saved && duel.status() == "playing" && (playing_frames > 20 || ending_soon) &&
            !app.overlay().replay.board.empty()) {
            mid_saved = true;
            rival_cells = app.overlay().replay.board.size();
            race_clock_mid = app.hud().race_clock;
            scene_hue_mid = app.world().filters().scene.hue_deg;
            const FieldUi& o = app.overlay();
            boosters_mid = o.booster_rect("bomb").has_value() || o.booster_rect("rainbow").has_value();
            toggle_mid = o.toggle_at({o.toggle_rect().x + 18, o.toggle_rect().y + 18});
            p.save_frame_png(mid_png);
        }
        if (!left && app.modal_kind() == "race-result") {
            ++result_frames;
            if (result_frames == 30) {
                result = app.race_result();
                result_box = app.dialog().box();
                result_primary = app.dialog_button("primary");
                rival_name = app.hud().rival_name;
                race_clock_end = app.hud().race_clock;
                result_saved = true;
                p.save_frame_png(result_png);
            }
            if (result_frames == 40) {
                app.toast("Incoming \u00d73!");  // a race message just before leaving
                tap(p, app.result_button("link"));
                left = true;
            }
        }
        if (left && ++after_leave == 10) {
            racing_after_leave = app.play()->racing();
            scene_hue_after = app.world().filters().scene.hue_deg;
            modal_after_leave = app.modal_kind();
            toast_after_leave = app.last_toast();
            p.quit();
        }
    }
};

}  // namespace

TEST(LobbyRace, PracticeRaceAgainstTheBotRunsToTheResultAndHome) {
    TempDir data;
    std::vector<std::string> flags = ServerProcess::quick_timings();
    // Later flags win: a little more race to look at, and a bot at a human pace, so it neither
    // clears nor loses its board before the race has been seen (the test pace is ten shots a second).
    flags.insert(flags.end(), {"--race", "6", "--bot-pace", "0.4:0.7"});
    ServerProcess server(data.path(), flags);
    ASSERT_TRUE(server.started()) << server.output();

    AppConfig cfg;
    cfg.data_dir = VANTU_DATA_DIR "/";
    cfg.save_path = temp_path("race.cfg");
    std::filesystem::remove(cfg.save_path);
    cfg.server = "http://127.0.0.1:" + std::to_string(server.port());
    cfg.autoplay = true;
    cfg.race_bot = true;
    RaceRun run(cfg);
    run.mid_png = temp_path("race-mid.png");
    run.result_png = temp_path("race-result.png");
    std::filesystem::remove(run.mid_png);
    std::filesystem::remove(run.result_png);

    const AppOptions o = app_tests::headless_options();
    ASSERT_EQ(run_app(run, o), 0);
    ASSERT_FALSE(run.timed_out) << "the race did not reach its result";

    // The result panel, with the race's own texts.
    EXPECT_TRUE(run.result.eyebrow == "You win!" || run.result.eyebrow == "You lose" || run.result.eyebrow == "Draw")
        << run.result.eyebrow;
    EXPECT_EQ(run.result.primary, "Play again");
    EXPECT_EQ(run.result.link, "Home");
    EXPECT_EQ(run.race_clock_end, "Finished");
    EXPECT_EQ(run.rival_name, run.result.rival_label);
    EXPECT_FALSE(run.rival_name.empty());
    // "Home" left the race: solo play again, no panel.
    EXPECT_FALSE(run.racing_after_leave);
    EXPECT_EQ(run.modal_after_leave, "");
    EXPECT_NE(run.toast_after_leave, "Incoming \u00d73!") << "a race message lingers over solo play after leaving";

    // The race look: the background's colours turn warmer for the race and back after it; no
    // booster or drawer toggle is shown or hit during it.
    EXPECT_FLOAT_EQ(run.scene_hue_mid, -18);
    EXPECT_FLOAT_EQ(run.scene_hue_after, 0);
    EXPECT_FALSE(run.boosters_mid);
    EXPECT_FALSE(run.toggle_mid);

    // Mid-race: a real frame, the race bar on top, the bot's board in the pip.
    ASSERT_TRUE(run.mid_saved) << run.playing_frames << " frames of play, " << run.playing_with_rival
                               << " with the rival's board";
    const auto mid = load_image(run.mid_png);
    ASSERT_TRUE(mid.has_value());
    EXPECT_GT(contrast(*mid), 0.08);
    EXPECT_TRUE(run.race_clock_mid.find(':') != std::string::npos) << run.race_clock_mid;
    const Color bar = mid->get(4, 60);
    EXPECT_TRUE(near(bar, hex("#1f4db3"), 0.08f))  // the bar's gradient, left edge
        << "bar pixel " << bar.r << "," << bar.g << "," << bar.b << " clock " << run.race_clock_mid;
    EXPECT_GT(run.rival_cells, 10u);
    // The progress strip lies just under the bar's gold line: its dark track at the right end
    // (the board is far from cleared), across the whole width.
    const Color track = mid->get(396, int(HudView::HEIGHT + 1));
    EXPECT_TRUE(near(track, hex("#12232a"), 0.1f) || near(track, hex("#9ec6b2"), 0.1f))
        << track.r << "," << track.g << "," << track.b;
    // No booster button in the race frame's bottom left, where solo play has the bomb.
    const Color corner = mid->get(36, 711 - 36);
    EXPECT_FALSE(near(corner, hex("#16307A"), 0.12f));
    // The pip sits in the field (which starts under the bar) at the right; its top rows are the
    // bot's bubbles, its lower part is the dark board with no candy but the loaded bubble.
    const float field_top = HudView::HEIGHT + 3;
    const Vec2 field{400, 711 - field_top};
    Rect pip = FieldUi::pip_rect(field);
    pip.y += field_top;
    const Rect rows{pip.x + 2, pip.y + 2, pip.w - 4, 10};
    const Rect empty{pip.x + 2, pip.y + pip.h * 0.5f, pip.w - 4, 10};
    EXPECT_GT(candy_pixels(*mid, rows), 60);
    // A band of the board's lower half: dark, but for at most one small shot of the bot's
    // crossing it on its way up (a filled band would hold hundreds of candy pixels).
    EXPECT_LT(candy_pixels(*mid, empty), 60);

    // The result frame is a real picture too.
    ASSERT_TRUE(run.result_saved);
    const auto end = load_image(run.result_png);
    ASSERT_TRUE(end.has_value());
    EXPECT_GT(contrast(*end), 0.08);
    // It is the game's dialog: the cream box, the purple ribbon, the green "Play again".
    const Rect& b = run.result_box;
    ASSERT_FALSE(b.empty());
    EXPECT_TRUE(near(end->get(int(b.x + 14), int(b.y + b.h * 0.5f)), hex("#fcedc9"), 0.08f));
    const Color ribbon = end->get(int(b.x + 4 + 0.08f * (b.w - 8) + 10), int(b.y - 6));
    EXPECT_GT(ribbon.b, ribbon.g + 0.25f);
    const Color primary = end->get(int(run.result_primary.x + 10), int(run.result_primary.y + run.result_primary.h / 2));
    EXPECT_GT(primary.g, primary.r + 0.25f);
}

namespace {

// A practice race left by the HUD's close button: one tap arms it, a second 3 s later only
// arms it again, losing focus then opens no pause dialog, and a tap a frame later leaves.
struct LeaveRun final : RealTimeRun {
    int stage = 0;
    double armed_at = 0;
    std::vector<std::string> toasts;
    std::vector<bool> racing;
    std::string mode_after_focus = "?", modal_after_focus = "?";
    int after = 0;

    explicit LeaveRun(AppConfig cfg) : RealTimeRun(std::move(cfg)) {}
    void tap_close(Platform& p) {
        const Rect b = app.hud().pause_rect(app.frame_rect().w);
        tap(p, {b.x + app.frame_rect().x, b.y + app.frame_rect().y, b.w, b.h});
        toasts.push_back(app.last_toast());
        racing.push_back(app.play()->racing());
    }
    void frame(Platform& p, Canvas& c, double dt) override {
        if (!tick(p, c, dt)) return;
        const double now = app.play()->now();
        if (stage == 0 && app.duel().status() == "playing") {
            tap_close(p);
            armed_at = now, stage = 1;
        } else if (stage == 1 && now - armed_at >= 3000) {
            tap_close(p);  // too late to confirm: arms again
            armed_at = now, stage = 2;
            app.focus_changed(p, false);
            mode_after_focus = std::string(app.play()->nav().name()), modal_after_focus = app.modal_kind();
        } else if (stage == 2) {
            tap_close(p);  // a frame later, well within 2.5 s: leaves
            stage = 3;
        } else if (stage == 3 && ++after == 10) {
            racing.push_back(app.play()->racing());
            p.quit();
        }
    }
};

}  // namespace

TEST(LobbyRace, TheCloseButtonLeavesOnlyOnASecondTapWithinTwoAndAHalfSeconds) {
    TempDir data;
    std::vector<std::string> flags = ServerProcess::quick_timings();
    flags.insert(flags.end(), {"--race", "30", "--bot-pace", "0.4:0.7"});
    ServerProcess server(data.path(), flags);
    ASSERT_TRUE(server.started()) << server.output();
    AppConfig cfg;
    cfg.data_dir = VANTU_DATA_DIR "/";
    cfg.save_path = temp_path("leave.cfg");
    std::filesystem::remove(cfg.save_path);
    cfg.server = "http://127.0.0.1:" + std::to_string(server.port());
    cfg.race_bot = true;
    LeaveRun run(cfg);
    const AppOptions o = app_tests::headless_options();
    ASSERT_EQ(run_app(run, o), 0);
    ASSERT_FALSE(run.timed_out);
    const std::string armed = "Tap \u00d7 again to leave the race";
    ASSERT_EQ(run.toasts.size(), 3u);
    EXPECT_EQ(run.toasts[0], armed);
    EXPECT_EQ(run.toasts[1], armed);
    ASSERT_EQ(run.racing.size(), 4u);
    EXPECT_TRUE(run.racing[0]);
    EXPECT_TRUE(run.racing[1]);  // the second tap, 3 s on, only armed it again
    EXPECT_FALSE(run.racing[3]);  // the third, a frame after, left
    // Losing focus in a race opens no pause dialog.
    EXPECT_EQ(run.modal_after_focus, "");
    EXPECT_NE(run.mode_after_focus, "pause");
}

namespace {

// The lobby opened from solo play with R, driven by presses: frames of its menu and join views.
struct LobbyTour final : App {
    VantuApp app;
    std::string dir;
    std::vector<std::string> views;  // view name at each snapshot
    std::vector<Rect> error_rects;   // the error line's box at each snapshot (empty: none)
    Rect menu_panel;
    std::string mode_in_lobby, mode_after;
    explicit LobbyTour(AppConfig cfg) : app(std::move(cfg)) {}
    void start(Platform& p) override { app.start(p); }
    void input(Platform& p, const InputEvent& e) override { app.input(p, e); }
    void stop(Platform& p) override { app.stop(p); }
    void tap(Platform& p, std::string_view id) {
        const Vec2 at = app.lobby().centre_of(id);
        PointerEvent e;
        e.x = at.x, e.y = at.y, e.button = 1, e.is_mouse = false;
        e.action = PointerAction::PRESS;
        app.input(p, e);
        e.action = PointerAction::RELEASE;
        app.input(p, e);
    }
    void snap(Platform& p, const std::string& name) {
        views.push_back(app.lobby().view_name());
        Rect err;
        for (const LobbyView::Item& it : app.lobby().items()) {
            if (it.kind == LobbyView::Item::ERROR && app.lobby().visible()) err = it.rect;
        }
        error_rects.push_back(err);
        if (name == "lobby-menu") menu_panel = app.lobby().panel();
        p.save_frame_png(dir + "/" + name + ".png");
    }
    int n = 0;
    void frame(Platform& p, Canvas& c, double dt) override {
        ++n;
        if (n == 3) app.input(p, KeyEvent{Key::R});
        if (n == 4) {
            mode_in_lobby = std::string(app.play()->nav().name());
            tap(p, "quick");  // no name yet: refused with the error line
        }
        if (n == 8) app.input(p, TextEvent{"Mika"});
        if (n == 9) tap(p, "friend");
        if (n == 10) tap(p, "join_room");
        if (n == 11) app.input(p, TextEvent{"abg12"});
        if (n == 12) tap(p, "join");
        if (n == 14) tap(p, "back");
        if (n == 15) tap(p, "back");
        if (n == 16) tap(p, "back");
        app.frame(p, c, dt);
        if (n == 6) snap(p, "lobby-menu");
        if (n == 13) snap(p, "lobby-join");
        if (n == 18) {
            mode_after = std::string(app.play()->nav().name());
            snap(p, "after");
            p.quit();
        }
    }
};

// Pixels near a colour in a rectangle.
int count_near(const Image& img, Rect r, Color want, float tol) {
    int n = 0;
    for (int y = int(r.y); y < int(r.bottom()); ++y) {
        for (int x = int(r.x); x < int(r.right()); ++x) n += near(img.get(x, y), want, tol);
    }
    return n;
}

}  // namespace

TEST(LobbyRace, LobbyOpensFromSoloPlayShowsItsErrorsAndCloses) {
    AppConfig cfg;
    cfg.data_dir = VANTU_DATA_DIR "/";
    cfg.save_path = temp_path("tour.cfg");
    std::filesystem::remove(cfg.save_path);
    cfg.server = "http://127.0.0.1:9";  // never reached: no request is made
    LobbyTour tour(cfg);
    tour.dir = temp_path("");
    const AppOptions o = app_tests::headless_options();
    ASSERT_EQ(run_app(tour, o), 0);
    EXPECT_EQ(tour.mode_in_lobby, "network");
    EXPECT_EQ(tour.views, (std::vector<std::string>{"menu", "join", "menu"}));
    EXPECT_EQ(tour.mode_after, "play");  // "Back" from the menu returned to the untouched level
    EXPECT_FALSE(tour.app.lobby().visible());

    const std::vector<std::string> names = {"lobby-menu", "lobby-join", "after"};
    const Color cream = hex("#FFF0D8");
    for (size_t i = 0; i < names.size(); ++i) {
        const auto img = load_image(tour.dir + "/" + names[i] + ".png");
        ASSERT_TRUE(img.has_value()) << names[i];
        EXPECT_GT(contrast(*img), 0.05) << names[i];
        const Rect err = tour.error_rects[i];
        const bool open = names[i] != "after";
        // The error line is shown in red letters inside the panel.
        if (open) {
            ASSERT_GT(err.h, 0) << names[i];
            EXPECT_GT(count_near(*img, err, hex("#E0344B"), 0.15f), 40) << names[i];
        }
        // The cream panel covers the middle of the window while the lobby is open, and is gone after.
        // A strip of the panel's left margin, where no control lies, in its middle.
        const Rect mid{tour.menu_panel.x + 6, tour.menu_panel.y + tour.menu_panel.h / 2 - 40, 8, 80};
        const int panel_px = count_near(*img, mid, cream, 0.06f);
        if (open) EXPECT_GT(panel_px, 500) << names[i];
        else EXPECT_LT(panel_px, 50) << names[i];
    }
}

namespace {

// The shell on a save file with a name and a best score: the daily chest's save reports the
// best to the real server; the test looks the solo board up until the row is there (or not).
struct ScoreRun final : RealTimeRun {
    HttpClient board;
    int frames = 0;
    bool seen = false;

    ScoreRun(AppConfig cfg, uint16_t port) : RealTimeRun(std::move(cfg)), board(port) {}
    void frame(Platform& p, Canvas& c, double dt) override {
        if (!tick(p, c, dt)) return;
        ++frames;
        if (frames == 3) {
            const Rect r = app.home().button_rect("chest");
            tap(p, {r.x + app.frame_rect().x, r.y + app.frame_rect().y, r.w, r.h});
        }
        if (frames > 3 && frames % 10 == 0) {
            const nlohmann::json top = board.post("board/top", {{"kind", "solo"}}).json;
            for (const auto& row : top.value("entries", nlohmann::json::array())) {
                if (row.value("value", 0) == 5000) seen = true;
            }
        }
        if (seen || frames > 120) p.quit();
    }
};

bool reported(const std::string& name, uint16_t port, const std::string& dir) {
    const std::string save = dir + "/score-" + std::to_string(name.size()) + ".cfg";
    std::ofstream(save) << "[save]\nrace-name = \"" << name << "\"\nlumbrel-best = 5000\nqv-unlocked = 7\n";
    AppConfig cfg;
    cfg.data_dir = VANTU_DATA_DIR "/";
    cfg.save_path = save;
    cfg.server = "http://127.0.0.1:" + std::to_string(port);
    cfg.home = true;
    ScoreRun run(cfg, port);
    const AppOptions o = app_tests::headless_options();
    EXPECT_EQ(run_app(run, o), 0);
    return run.seen;
}

}  // namespace

TEST(LobbyRace, TheBestSoloScoreIsReportedOnlyUnderAUsableName) {
    TempDir data;
    ServerProcess server(data.path(), ServerProcess::quick_timings());
    ASSERT_TRUE(server.started()) << server.output();
    // "Player" is the name of someone who never chose one: nothing is sent under it.
    EXPECT_FALSE(reported("Player", server.port(), data.path()));
    EXPECT_TRUE(reported("Ann", server.port(), data.path()));
}
