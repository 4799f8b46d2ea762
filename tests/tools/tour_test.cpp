// The capture tours, run as a developer runs them: the real `vantu` program headless with
// QV_CAPTURE (and a real race_server on a free loopback port for the race tours). Each suite
// runs its tour once, then judges what it left: the program ended by itself, every shot of the
// tour is a window-sized picture with real content (or a step this build says it cannot take
// yet), the printed lines say what they must, and a few pixels per screen are what that screen
// has to show there. No golden images: fonts and the software renderer may move a pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/canvas.h"
#include "engine/image.h"
#include "server_process.h"
#include "tour_run.h"
#include "ui/lobby_view.h"
#include "ui/map_view.h"

using namespace engine;
using tour_tests::run_tour;
using tour_tests::SHOT_H;
using tour_tests::SHOT_W;
using tour_tests::TourRun;

namespace {

// Wall-clock bounds on a whole tour (a hung tour fails instead of blocking the suite): just
// short of ctest's TIMEOUT of 900 s, so a busy machine's slow tour still finishes and a hung
// one still says so itself.
constexpr double SOLO_LIMIT_S = 850, RACE_LIMIT_S = 850;

// Shots of screens this build does not have yet; the tour must say so when it skips them.
const std::set<std::string> PENDING = {};
const std::vector<std::string> ROSTER = {"peach", "mint", "berry", "citrus", "cloud", "cocoa"};
bool pending(const std::string& name) { return PENDING.count(name) != 0; }

// ---- Pixels ----------------------------------------------------------------------------------

// Board units to pixels at the tour's window size: the field fills the width and sits on the
// bottom edge.
constexpr float FIT = std::min(SHOT_W / 400.0f, SHOT_H / 711.0f);
Vec2 field(float x, float y) { return {x * FIT, SHOT_H - 711 * FIT + y * FIT}; }

Color at(const Image& img, Vec2 p) { return img.get(int(p.x), int(p.y)); }

Color mean(const Image& img, Rect r) {
    float s[3] = {0, 0, 0};
    int n = 0;
    for (int y = int(r.y); y < int(r.bottom()); ++y) {
        for (int x = int(r.x); x < int(r.right()); ++x) {
            const Color c = img.get(x, y);
            s[0] += c.r, s[1] += c.g, s[2] += c.b, ++n;
        }
    }
    return n ? Color{s[0] / n, s[1] / n, s[2] / n, 1} : Color{};
}

float dist(Color a, Color b) { return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)}); }

// Mean absolute difference of two pictures over a rectangle, per channel averaged.
float difference(const Image& a, const Image& b, Rect r) {
    double s = 0;
    int n = 0;
    for (int y = int(r.y); y < int(r.bottom()); ++y) {
        for (int x = int(r.x); x < int(r.right()); ++x) {
            const Color p = a.get(x, y), q = b.get(x, y);
            s += (std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b)) / 3, ++n;
        }
    }
    return n ? float(s / n) : 0;
}

// Distinct colours at 5 bits a channel: a blank or flat frame has a handful.
int distinct_colours(const Image& img) {
    std::set<int> seen;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const Color c = img.get(x, y);
            seen.insert(int(c.r * 31.99f) << 10 | int(c.g * 31.99f) << 5 | int(c.b * 31.99f));
        }
    }
    return int(seen.size());
}

// Pixels of a warm candy colour (red, orange, yellow, green): bubbles, never the blue sky.
int warm_pixels(const Image& img, Rect r) {
    int n = 0;
    for (int y = int(r.y); y < int(r.bottom()); ++y) {
        for (int x = int(r.x); x < int(r.right()); ++x) {
            const Color c = img.get(x, y);
            n += std::max(c.r, c.g) - c.b > 0.3f;
        }
    }
    return n;
}

bool is_gold(Color c) { return c.r > 0.9f && c.g > 0.6f && c.g < 0.88f && c.b < 0.45f; }
bool is_ribbon(Color c) { return c.b > 0.7f && c.r > 0.4f && c.r < 0.75f && c.g < 0.45f; }
bool is_cream(Color c) { return c.r > 0.95f && c.g > 0.85f && c.b > 0.7f && c.b < 0.97f; }

// A dialog's purple ribbon down the column left of its heading, with the cream panel under it.
struct Ribbon {
    int top = 0, bottom = 0;
};
std::optional<Ribbon> dialog_at(const Image& img) {
    const int x = SHOT_W / 5;
    for (int y = 0; y < img.height(); ++y) {
        if (!is_ribbon(img.get(x, y))) continue;
        int end = y;
        while (end < img.height() && is_ribbon(img.get(x, end))) ++end;
        if (end - y >= 15 && is_cream(img.get(x, std::min(img.height() - 1, end + 30)))) return Ribbon{y, end};
        y = end;
    }
    return std::nullopt;
}

std::string describe(Color c) {
    char s[48];
    std::snprintf(s, sizeof s, "(%.2f %.2f %.2f)", c.r, c.g, c.b);
    return s;
}

// ---- Checks shared by every tour -----------------------------------------------------------

// The tour ended by itself, said so, and left its contact sheet.
void expect_completed(const TourRun& run) {
    ASSERT_TRUE(run.finished) << "the tour did not end within its limit; last line: "
                              << (run.lines.empty() ? "" : run.lines.back());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_FALSE(run.line("CAPTURE done").empty());
    const auto sheet = engine::load_image(run.dir + "/contact-sheet.png");
    ASSERT_TRUE(sheet.has_value()) << "no contact sheet in " << run.dir;
    EXPECT_GT(sheet->width(), SHOT_W);
}

// Every shot exists at the window's size with real content, unless it is a screen still to
// come and the tour said it skipped it.
void expect_shots(const TourRun& run, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto img = run.shot(name);
        if (!img) {
            EXPECT_TRUE(pending(name) && run.skipped(name)) << "missing without a reason: " << name;
            continue;
        }
        EXPECT_EQ(img->width(), SHOT_W);
        EXPECT_EQ(img->height(), SHOT_H);
        EXPECT_GE(distinct_colours(*img), 64) << "a blank or flat picture";
    }
    // Nothing is skipped that this build should have.
    for (const std::string& l : run.lines) {
        if (l.rfind("CAPTURE skipped ", 0) != 0) continue;
        const std::string name = l.substr(16, l.find(':') - 16);
        EXPECT_TRUE(pending(name) || name.find('*') != std::string::npos) << l;
    }
}

Image need(const TourRun& run, const std::string& name) {
    auto img = run.shot(name);
    return img ? std::move(*img) : Image{};
}

// ---- Main tour -----------------------------------------------------------------------------

const TourRun& main_tour() { return run_tour("main", {}, SOLO_LIMIT_S); }

const std::vector<std::string> MAIN_SHOTS = {
    "01-home",       "01b-settings",   "02-map",        "02b-map-world2", "02c-map-summit",
    "02d-map-pin-right", "03-play-aim", "04-shot-flying", "05-after-shot", "06-pause",
    "07-fever",      "08-win",         "09-lose",       "10-level-16",    "10-level-31",
    "10-level-46",   "11-inferno",     "12-after-boosters", "13-sugar-rush", "14-after-rush",
};

TEST(MainTour, RunsToItsEndAndTakesEveryShot) {
    const TourRun& run = main_tour();
    expect_completed(run);
    expect_shots(run, MAIN_SHOTS);
}

TEST(MainTour, PrintedLinesTellWhereItWas) {
    const TourRun& run = main_tour();
    const std::string first = run.line("CAPTURE home=");
    EXPECT_EQ(TourRun::field(first, "home"), "true") << first;
    EXPECT_EQ(TourRun::field(first, "map"), "false") << first;
    EXPECT_EQ(TourRun::field(first, "mode"), "home") << first;
    EXPECT_FALSE(run.line("CAPTURE after Done home=").empty());

    // The soak ends in a mode of the game, with fewer bubbles than the level began with.
    const std::string start = run.line("SOAK start"), done = run.line("SOAK shots done");
    ASSERT_FALSE(done.empty());
    const std::set<std::string> modes = {"play", "rush", "win", "loss", "failing"};
    EXPECT_TRUE(modes.count(TourRun::field(done, "mode"))) << done;
    EXPECT_LT(std::stoi(TourRun::field(done, "board")), std::stoi(TourRun::field(start, "board"))) << done;
    EXPECT_GT(std::stoll(TourRun::field(done, "score")), 0) << done;
    // The last bubble's pair cleared the board: the rush runs (or has already won).
    const std::string rush = run.line("SOAK rush");
    EXPECT_TRUE(TourRun::field(rush, "mode") == "rush" || TourRun::field(rush, "mode") == "win") << rush;
}

TEST(MainTour, HomeAndMapShowTheirButtonsAndRoad) {
    const TourRun& run = main_tour();
    const Image home = need(run, "01-home");
    ASSERT_FALSE(home.empty());
    // The big green Play button below the logo.
    const Color play = at(home, {SHOT_W * 0.2f, SHOT_H * 0.72f});
    EXPECT_GT(play.g - std::max(play.r, play.b), 0.3f) << describe(play);

    // The map opened on level 1: its node is the current one (green), the next one is locked
    // (the steel lock disc, nothing like the pink map under it).
    const Image map = need(run, "02-map");
    ASSERT_FALSE(map.empty());
    MapView view(VANTU_DATA_DIR "/");
    view.level = 1;
    view.unlocked = 1;
    view.place({0, 0, float(SHOT_W), float(SHOT_H)});
    view.open();
    const Color current = at(map, view.node_centre(1) + Vec2{-10, 8});
    EXPECT_GT(current.g - std::max(current.r, current.b), 0.2f) << describe(current);
    const Color locked = at(map, view.node_centre(2) + Vec2{-8, 0});
    EXPECT_LT(locked.r, 0.75f) << describe(locked);
    // Scrolled to the second world, the map shows another part of its picture.
    const Image world2 = need(run, "02b-map-world2");
    ASSERT_FALSE(world2.empty());
    EXPECT_GT(difference(map, world2, {0, 60, float(SHOT_W), float(SHOT_H - 60)}), 0.08f);
}

TEST(MainTour, DialogsShowTheirRibbonsPanelsAndStars) {
    const TourRun& run = main_tour();
    for (const char* name : {"06-pause", "08-win", "09-lose"}) {
        SCOPED_TRACE(name);
        const Image img = need(run, name);
        ASSERT_FALSE(img.empty());
        EXPECT_TRUE(dialog_at(img).has_value()) << "no ribbon over a cream panel";
    }
    // Play shows no dialog: the check above does not see one anywhere.
    const Image play = need(run, "03-play-aim");
    ASSERT_FALSE(play.empty());
    EXPECT_FALSE(dialog_at(play).has_value());
    // 44,650 points on level 5: all three stars stand gold above the ribbon.
    const Image win = need(run, "08-win");
    const auto ribbon = dialog_at(win);
    ASSERT_TRUE(ribbon.has_value());
    for (int i = -1; i <= 1; ++i) {
        const int x = SHOT_W / 2 + i * 88;
        int gold = 0;
        for (int y = 0; y < ribbon->top; ++y) gold += is_gold(win.get(x, y));
        EXPECT_GT(gold, 20) << "star " << i;
    }
}

TEST(MainTour, FeverWashTintsTheField) {
    const TourRun& run = main_tour();
    const Image before = need(run, "05-after-shot"), fever = need(run, "07-fever");
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(fever.empty());
    // An empty stretch of sky beside the board, the same in both but for the wash.
    const Rect sky{4, field(0, 420).y, 40, 50};
    EXPECT_GT(dist(mean(before, sky), mean(fever, sky)), 0.012f)
        << describe(mean(before, sky)) << " " << describe(mean(fever, sky));
}

TEST(MainTour, EachWorldAndLauncherHasItsOwnLook) {
    const TourRun& run = main_tour();
    const Image night = need(run, "10-level-16"), frost = need(run, "10-level-31"), lava = need(run, "10-level-46");
    ASSERT_FALSE(night.empty());
    ASSERT_FALSE(frost.empty());
    ASSERT_FALSE(lava.empty());
    // Beside the launcher: a violet night, a pale frost, a warm canyon.
    const Rect ground{4, field(0, 600).y, 36, 30};
    const Color n = mean(night, ground), f = mean(frost, ground), l = mean(lava, ground);
    EXPECT_GT(n.b, n.g + 0.1f) << describe(n);
    EXPECT_GT(f.r + f.g + f.b, n.r + n.g + n.b + 0.3f) << describe(f);
    EXPECT_GT(l.r, l.b + 0.05f) << describe(l);

    // The last launcher on the same level changes the launcher and nothing far from it.
    const Image inferno = need(run, "11-inferno");
    ASSERT_FALSE(inferno.empty());
    const Vec2 a = field(165, 520), b = field(235, 610);
    EXPECT_GT(difference(lava, inferno, {a.x, a.y, b.x - a.x, b.y - a.y}), 0.05f);
}

TEST(MainTour, SugarRushClearsTheBoard) {
    const TourRun& run = main_tour();
    const Image full = need(run, "03-play-aim"), rush = need(run, "13-sugar-rush");
    ASSERT_FALSE(full.empty());
    ASSERT_FALSE(rush.empty());
    // Under the HUD, where the top rows hang in the blue sky of the first world: the warm
    // colours of bubbles on a fresh level, next to none once the board is clear.
    const Vec2 a = field(0, 112), b = field(400, 163);
    const Rect rows{a.x, a.y, b.x - a.x, b.y - a.y};
    EXPECT_GT(warm_pixels(full, rows), int(rows.w * rows.h / 4));
    EXPECT_LT(warm_pixels(rush, rows), warm_pixels(full, rows) / 10) << warm_pixels(rush, rows);
}

// ---- Solo and companion polish tours -----------------------------------------------------

const TourRun& solo_tour() { return run_tour("solo", {"QV_POLISH=solo"}, SOLO_LIMIT_S); }

TEST(SoloPolishTour, RunsToItsEndAndTakesEveryShot) {
    const TourRun& run = solo_tour();
    expect_completed(run);
    expect_shots(run, {"p01-home", "p02-settings-off", "p02b-settings-on", "p03-customize", "p04-help", "p05-map",
                       "p06-play", "p06b-drawer", "p06c-fever-meter", "p07-pause", "p08-win", "p09-loss-moves",
                       "p09b-loss-line", "p09c-loss-short", "p10-lasting-toast"});
    EXPECT_FALSE(run.line("DBG after settings: mode=").empty());
}

TEST(SoloPolishTour, DialogsShowAndTheTwoLossesSayDifferentThings) {
    const TourRun& run = solo_tour();
    // (The customize dialog is taller than this window: its ribbon lies above the top edge.)
    for (const char* name : {"p02-settings-off", "p02b-settings-on", "p04-help", "p07-pause", "p08-win"}) {
        SCOPED_TRACE(name);
        const Image img = need(run, name);
        ASSERT_FALSE(img.empty());
        EXPECT_TRUE(dialog_at(img).has_value()) << "no ribbon over a cream panel";
    }
    const Image moves = need(run, "p09-loss-moves"), line = need(run, "p09b-loss-line");
    ASSERT_FALSE(moves.empty());
    ASSERT_FALSE(line.empty());
    const auto a = dialog_at(moves), b = dialog_at(line);
    ASSERT_TRUE(a.has_value());
    ASSERT_TRUE(b.has_value());
    // The same dialog with another heading and reason: the ribbons' rows read differently.
    EXPECT_GT(difference(moves, line, {SHOT_W * 0.3f, float(a->top), SHOT_W * 0.4f, float(a->bottom - a->top)}), 0.03f);
}

const TourRun& companion_tour() { return run_tour("companions", {"QV_POLISH=companions"}, SOLO_LIMIT_S); }

TEST(CompanionPolishTour, RunsToItsEndAndTakesEveryShot) {
    const TourRun& run = companion_tour();
    expect_completed(run);
    std::vector<std::string> names = {"c00-customize", "c01-customize-berry", "c20-map"};
    for (const std::string& id : ROSTER) {
        for (const char* form : {"c10-%s-home", "c30-%s-board", "c50-%s-happy", "c51-%s-worried", "c60-%s-win",
                                 "c61-%s-loss"}) {
            char name[48];
            std::snprintf(name, sizeof name, form, id.c_str());
            names.push_back(name);
        }
    }
    for (int i = 0; i < 6; ++i) names.push_back("c40-reload-" + std::to_string(i));
    for (int i = 0; i < 4; ++i) names.push_back("c41-swap-" + std::to_string(i));
    expect_shots(run, names);
}

TEST(CompanionPolishTour, EachCompanionHasItsOwnFigure) {
    const TourRun& run = companion_tour();
    // The loss dialog shows the chosen companion under its ribbon: six companions, six figures.
    for (size_t i = 0; i + 1 < ROSTER.size(); ++i) {
        SCOPED_TRACE(ROSTER[i]);
        const Image a = need(run, "c61-" + ROSTER[i] + "-loss"), b = need(run, "c61-" + ROSTER[i + 1] + "-loss");
        ASSERT_FALSE(a.empty());
        ASSERT_FALSE(b.empty());
        const auto ribbon = dialog_at(a);
        ASSERT_TRUE(ribbon.has_value());
        const Rect figure{SHOT_W / 2.0f - 60, float(ribbon->bottom + 10), 120, 100};
        EXPECT_GT(difference(a, b, figure), 0.03f) << ROSTER[i] << " and " << ROSTER[i + 1] << " look alike";
    }
}

TEST(CompanionPolishTour, ReloadAndSwapAnimateFrameByFrame) {
    const TourRun& run = companion_tour();
    // Around the launcher and the pod: the loading bubble and the swap move between frames.
    const Vec2 a = field(90, 540), b = field(240, 640);
    const Rect dock{a.x, a.y, b.x - a.x, b.y - a.y};
    for (const auto& [first, last] : {std::pair{"c40-reload-0", "c40-reload-3"}, std::pair{"c41-swap-0", "c41-swap-2"}}) {
        SCOPED_TRACE(first);
        const Image x = need(run, first), y = need(run, last);
        ASSERT_FALSE(x.empty());
        ASSERT_FALSE(y.empty());
        EXPECT_GT(difference(x, y, dock), 0.01f);
    }
}

// ---- Race tours, against a real race_server ---------------------------------------------------

// A text field of a lobby view is a white box where the lobby lays it out at this window size
// (looked at near its two ends, clear of the text, the placeholder and the caret).
void expect_lobby_field(const Image& img, const char* view, const char* field) {
    ASSERT_FALSE(img.empty());
    LobbyView lobby;
    lobby.show_view(view);
    lobby.layout({float(SHOT_W), float(SHOT_H)});
    const auto& items = lobby.items();
    const auto it = std::find_if(items.begin(), items.end(), [&](const LobbyView::Item& i) { return i.id == field; });
    ASSERT_NE(it, items.end()) << field;
    for (const float fx : {0.05f, 0.95f}) {
        const Color px = at(img, {it->rect.x + it->rect.w * fx, it->rect.y + it->rect.h * 0.5f});
        EXPECT_GT(std::min({px.r, px.g, px.b}), 0.8f) << field << " " << fx << " " << describe(px);
    }
}

std::string server_url(const ServerProcess& server) { return "http://127.0.0.1:" + std::to_string(server.port()); }

// The race tour sees the countdown, then a round long enough for its twelve shots against an
// easy bot.
std::vector<std::string> race_timings() {
    return {"--countdown", "3", "--race", "60", "--garbage-delay", "1", "--bot-strength", "easy", "--bot-pace",
            "1.5:2.5", "--idle-timeout", "30", "--finished-timeout", "60"};
}

// The polish tour sees the quick match searching, then paired by the bot with its countdown,
// and a round that ends within the tour's wait for the result.
std::vector<std::string> polish_timings() {
    return {"--countdown", "3", "--race", "20", "--quick-wait", "4", "--garbage-delay", "1", "--bot-strength",
            "easy", "--bot-pace", "1.5:2.5", "--idle-timeout", "30", "--finished-timeout", "60"};
}

const TourRun& race_tour() {
    static TempDir data;
    static ServerProcess server(data.path(), race_timings());
    return run_tour("race", {"QV_RACE=" + server_url(server)}, RACE_LIMIT_S);
}

TEST(RaceTour, RunsToItsEndAndTakesEveryShot) {
    const TourRun& run = race_tour();
    expect_completed(run);
    expect_shots(run, {"20-lobby", "21-waiting", "22-race", "23-race-mid", "24-back-solo"});
}

TEST(RaceTour, TheRaceReachedPlayAndLeftCleanly) {
    const TourRun& run = race_tour();
    const std::string status = run.line("RACE status=");
    EXPECT_EQ(TourRun::field(status, "status"), "playing") << status;
    EXPECT_EQ(TourRun::field(status, "active"), "true") << status;
    const std::string left = run.line("RACE left");
    EXPECT_EQ(TourRun::field(left, "active"), "false") << left;
    EXPECT_FALSE(run.line("RACE after shots mode=").empty());
}

TEST(RaceTour, LobbyAndRaceBarShowWhereTheyMust) {
    const TourRun& run = race_tour();
    // The lobby's menu: the name field, a white box, where the lobby lays it out.
    expect_lobby_field(need(run, "20-lobby"), "menu", "name");

    // The race bar's gold line along its bottom edge, gone again back in solo play.
    const Image race = need(run, "22-race"), back = need(run, "24-back-solo");
    ASSERT_FALSE(race.empty());
    ASSERT_FALSE(back.empty());
    for (float x : {20.0f, 120.0f}) {
        EXPECT_LT(dist(at(race, {x, 97}), hex("#f5c63c")), 0.08f) << x << " " << describe(at(race, {x, 97}));
        EXPECT_GT(dist(at(back, {x, 97}), hex("#f5c63c")), 0.08f) << x;
    }
}

const TourRun& race_polish_tour() {
    static TempDir data;
    static ServerProcess server(data.path(), polish_timings());
    return run_tour("race-polish", {"QV_POLISH=race", "QV_RACE_URL=" + server_url(server)}, RACE_LIMIT_S);
}

TEST(RacePolishTour, RunsToItsEndAndTakesEveryShot) {
    const TourRun& run = race_polish_tour();
    expect_completed(run);
    expect_shots(run, {"r01-menu", "r02-friend", "r05-join-error", "r03-create", "r09-search", "r10-found",
                       "r11-race", "r12-result", "r13-home"});
    // The server's bot took the quick match, and the race ran to its result.
    const std::string status = run.line("RACE status=");
    EXPECT_EQ(TourRun::field(status, "status"), "finished") << status;
}

TEST(RacePolishTour, JoinFormAndResultShowWhereTheyMust) {
    const TourRun& run = race_polish_tour();
    // The join form: its code field, a white box, where the lobby lays it out.
    expect_lobby_field(need(run, "r05-join-error"), "join", "code");

    // The result panel: cream under the heading ribbon, below the race bar.
    const Image result = need(run, "r12-result");
    ASSERT_FALSE(result.empty());
    const Color cream = at(result, {32, 200});
    EXPECT_LT(dist(cream, hex("#FFF0D8")), 0.08f) << describe(cream);
}

}  // namespace
