#include "tools/capture_app.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>

#include "engine/engine.h"
#include "game/companion_roster.h"
#include "tools/contact_sheet.h"
#include "ui/app.h"

using namespace engine;

namespace {

constexpr double UP = -std::numbers::pi / 2;

const char* yes(bool b) { return b ? "true" : "false"; }

// One report line, flushed at once: a tour killed by a time limit still shows how far it got.
template <class... A>
void say(const char* format, A... args) {
    std::printf(format, args...);
    std::printf("\n");
    std::fflush(stdout);
}

std::string env_text(const char* name) { return env_var(name).value_or(""); }

}  // namespace

// ---- Configuration -------------------------------------------------------------------------------

std::optional<CaptureConfig> CaptureConfig::from_env() {
    CaptureConfig c;
    c.out = env_text("QV_CAPTURE");
    if (c.out.empty()) return std::nullopt;
    c.shot_size = env_text("QV_SHOT_SIZE");
    c.polish = env_text("QV_POLISH");
    c.race = env_text("QV_RACE");
    c.race_url = env_text("QV_RACE_URL");
    return c;
}

std::string CaptureConfig::tour() const {
    if (polish == "solo" || polish == "companions") return polish;
    if (polish == "race") return "race-polish";
    if (!race.empty()) return "race";
    return "main";
}

bool CaptureConfig::online() const {
    const std::string t = tour();
    return t == "race" || t == "race-polish";
}

std::optional<Vec2> CaptureConfig::size() const {
    int w = 0, h = 0;
    char x = 0, rest = 0;
    if (std::sscanf(shot_size.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X')) return std::nullopt;
    if (w < 64 || h < 64) return std::nullopt;
    return Vec2{float(w), float(h)};
}

// ---- The tour's frame --------------------------------------------------------------------------

CaptureApp::CaptureApp(VantuApp& app, Platform& platform, CaptureConfig config)
    : _app(app), _p(platform), _cfg(std::move(config)) {}

CaptureApp::~CaptureApp() = default;

// ---- The game with its tour ----------------------------------------------------------------------

CaptureRun::CaptureRun(VantuApp& app, CaptureConfig config) : _app(app), _cfg(std::move(config)) {}
CaptureRun::~CaptureRun() = default;

// The tour starts where the shell's start-up ends, before the first frame.
void CaptureRun::start(Platform& p) {
    _app.start(p);
    _tour = std::make_unique<CaptureApp>(_app, p, _cfg);
    _tour->run();
}
void CaptureRun::frame(Platform& p, Canvas& c, double dt) { _app.frame(p, c, dt); }
void CaptureRun::input(Platform& p, const InputEvent& e) { _app.input(p, e); }
void CaptureRun::resized(Platform& p, Vec2 size) { _app.resized(p, size); }
void CaptureRun::focus_changed(Platform& p, bool focused) { _app.focus_changed(p, focused); }
void CaptureRun::paused(Platform& p) { _app.paused(p); }
void CaptureRun::resumed(Platform& p) { _app.resumed(p); }
bool CaptureRun::quit_requested(Platform& p) { return _app.quit_requested(p); }
// The tour holds on to the shell's parts: it goes first.
void CaptureRun::stop(Platform& p) {
    _tour.reset();
    _app.stop(p);
}

void CaptureApp::run() {
    std::error_code ec;
    std::filesystem::create_directories(_cfg.out, ec);
    _tasks.start(_tour());
}

Task<void> CaptureApp::_tour() {
    if (const auto size = _cfg.size()) {
        _p.set_window_size(int(size->x), int(size->y));
        _p.set_window_position_desktop(0, 0);
        _app.resized(_p, _p.logical_size());
        co_await _wait(0.8);
    }
    const std::string tour = _cfg.tour();
    say("CAPTURE tour=%s out=%s", tour.c_str(), _cfg.out.c_str());
    if (tour == "solo") co_await _solo_polish();
    else if (tour == "race-polish") co_await _race_polish();
    else if (tour == "companions") co_await _companion_polish();
    else if (tour == "race") co_await _race_tour();
    else co_await _main_tour();
    _finish();
}

void CaptureApp::_finish() {
    const std::string sheet = _cfg.out + "/contact-sheet.png";
    contact_sheet::Style style;
    style.data_root = _app.data_dir();
    // A desktop window wider than the game's frame: the sheet shows the frame alone.
    const engine::Rect f = _app.frame_rect();
    const float k = _p.pixel_ratio();
    style.crop_x = int(std::lround(f.x * k)), style.crop_y = int(std::lround(f.y * k));
    style.crop_w = int(std::lround(f.w * k)), style.crop_h = int(std::lround(f.h * k));
    if (contact_sheet::write(_cfg.out, _shots, sheet, style)) say("CAPTURE sheet %s", sheet.c_str());
    say("CAPTURE done shots=%d frames=%llu", int(_shots.size()), static_cast<unsigned long long>(_p.frame_count()));
    _p.quit();
}

// ---- Steps ---------------------------------------------------------------------------------------

Task<void> CaptureApp::_wait(double seconds) { co_await scheduler().delay(seconds * 1000); }

Task<void> CaptureApp::_shot(std::string name) {
    _shots.push_back(name);
    // Asked for while the frame is still to be drawn: the picture is the frame this step sees.
    _p.save_frame_png(_cfg.out + "/" + name + ".png", [name](bool ok) {
        if (ok) say("CAPTURE shot %s", name.c_str());
    });
    co_await scheduler().next_frame();
}

void CaptureApp::_skipped(std::string_view name, std::string_view why) {
    say("CAPTURE skipped %.*s: %.*s", int(name.size()), name.data(), int(why.size()), why.data());
}

Task<void> CaptureApp::_action(std::string id) {
    // The controls are those of the frame last drawn: a dialog that has just opened (or an
    // action just taken) shows its controls after the next frame.
    for (int f = 0; f < 4; ++f) {
        co_await scheduler().next_frame();
        const Rect r = _app.dialog_button(id);
        if (!r.empty()) {
            _tap({r.x + r.w / 2, r.y + r.h / 2});
            co_return;
        }
    }
    say("CAPTURE no control %s in dialog '%s'", id.c_str(), _app.modal_kind().c_str());
}

// ---- A player's hands ----------------------------------------------------------------------------

void CaptureApp::_pointer(PointerAction action, Vec2 window) {
    PointerEvent e;
    e.action = action;
    e.x = window.x, e.y = window.y;
    e.button = action == PointerAction::MOTION ? 0 : 1;
    e.is_mouse = false;  // a finger: nothing aims by hovering
    e.buttons_down = action != PointerAction::RELEASE;
    _app.input(_p, e);
}

void CaptureApp::_tap(Vec2 window) {
    _pointer(PointerAction::PRESS, window);
    _pointer(PointerAction::RELEASE, window);
}

bool CaptureApp::_press_home(std::string_view id) {
    if (!_home_shown()) return false;
    const Rect r = _app.home().button_rect(id);
    if (r.empty()) return false;
    const Rect f = _app.frame_rect();
    _tap({f.x + r.x + r.w / 2, f.y + r.y + r.h / 2});
    return true;
}

void CaptureApp::_press_drawer_toggle() {
    // The overlay lays its controls out in field units; the field sits inside the frame.
    const Rect f = _app.frame_rect(), pf = _app.field_rect();
    const Rect t = _app.overlay().toggle_rect();
    _tap({f.x + pf.x + t.x + t.w / 2, f.y + pf.y + t.y + t.h / 2});
}

void CaptureApp::_press_pause() {
    const Rect f = _app.frame_rect();
    const Rect b = _app.hud().pause_rect(f.w);
    _tap({f.x + b.x + b.w / 2, f.y + b.y + b.h / 2});
}

// ---- Game operations ---------------------------------------------------------------------------

std::string CaptureApp::_mode() const { return std::string(_app.play()->nav().name()); }
bool CaptureApp::_home_shown() const { return _app.play()->mode() == Mode::home && !_app.lobby().visible(); }
bool CaptureApp::_map_shown() const { return _app.play()->mode() == Mode::map && !_app.lobby().visible(); }

// A level afresh, as the map's node starts it; the map or the home screen goes.
void CaptureApp::_start_level(int level) {
    VantuPlay& p = *_app.play();
    p.go_to_level(level);
    p.start(true);
    _app.world_changed();
    _app.sync_ui();
}

void CaptureApp::_aim() { _app.play()->aim_at(150, 250); }

// Fires at UP + offset radians, as the keys turn and fire the launcher.
void CaptureApp::_fire_at(double offset) {
    VantuPlay& p = *_app.play();
    p.aim_angle(UP + offset);
    p.fire();
}

void CaptureApp::_win(long long score) {
    VantuPlay& p = *_app.play();
    p.score = score;
    p.finish_win();
}

// The loss dialog at once (the failure sequence is for the tours that wait it out).
void CaptureApp::_lose(std::string_view reason) { _app.play()->show_loss(reason); }

void CaptureApp::_open_map() {
    if (!_press_home("play")) _app.open_map();
}

Task<void> CaptureApp::_wait_until(std::string_view status, double step_s, int tries) {
    for (int i = 0; i < tries && _app.duel().status() != status; ++i) co_await _wait(step_s);
}

// ---- The main tour -------------------------------------------------------------------------------

Task<void> CaptureApp::_main_tour() {
    VantuApp& app = _app;
    VantuPlay& p = *app.play();

    // 1. Home, and the settings dialog from its button.
    co_await _wait(1.5);
    say("CAPTURE home=%s map=%s mode=%s", yes(_home_shown()), yes(_map_shown()), _mode().c_str());
    co_await _shot("01-home");
    _press_home("settings");
    co_await _wait(0.5);
    if (app.modal_kind() == "settings") co_await _shot("01b-settings");
    else _skipped("01b-settings", "the home screen's settings button opens no dialog yet");
    co_await _action("primary");
    co_await _wait(0.4);
    say("CAPTURE after Done home=%s map=%s mode=%s", yes(_home_shown()), yes(_map_shown()), _mode().c_str());

    // 2. The map: its first screen, the second world's boundary, the summit, the pin on the right.
    _open_map();
    co_await _wait(0.6);
    co_await _shot("02-map");
    MapView& map = app.map();
    const float view_h = app.frame_rect().h;
    if (map.road().worlds.size() == 5) {
        map.scroll = std::clamp(map.road().worlds[1] * map.content_h() - view_h / 2, 0.0f, map.max_scroll());
        co_await _wait(0.3);
        co_await _shot("02b-map-world2");
    } else {
        _skipped("02b-map-world2", "the road data has no five world bounds");
    }
    map.scroll = 0;
    co_await _wait(0.3);
    co_await _shot("02c-map-summit");
    const int kept_level = map.level;
    map.level = 3;
    map.open();
    co_await _wait(0.3);
    co_await _shot("02d-map-pin-right");
    map.level = kept_level;

    // 3. Level 5: aim, a shot in flight, after it.
    _start_level(5);
    p.coins = 1240;
    app.sync_ui();
    co_await _wait(0.8);
    _aim();
    co_await _wait(0.4);
    co_await _shot("03-play-aim");
    p.fire();
    co_await _wait(0.12);
    co_await _shot("04-shot-flying");
    co_await _wait(1.2);
    co_await _shot("05-after-shot");

    // 4. Pause from the HUD's button; fever.
    _press_pause();
    co_await _wait(0.4);
    co_await _shot("06-pause");
    co_await _action("primary");
    p.meter = 100;
    p.start_fever();
    co_await _wait(0.5);
    co_await _shot("07-fever");

    // 5. A win, then a loss for lack of moves.
    _win(44650);
    co_await _wait(0.5);
    co_await _shot("08-win");
    p.start(true);
    _lose("moves");
    co_await _wait(0.5);
    co_await _shot("09-lose");

    // 6. The first level of each later world.
    for (int level : {16, 31, 46}) {
        _start_level(level);
        // The new world's pictures decode on a worker thread; a busy machine can take longer
        // than the wait, and the picture must show that world, not the one before.
        app.finish_world_decoding();
        co_await _wait(0.6);
        char name[32];
        std::snprintf(name, sizeof name, "10-level-%d", level);
        co_await _shot(name);
    }

    // 7. The last launcher, with the layers fitted to it.
    p.choose_shooter(6);
    app.resized(_p, _p.logical_size());
    co_await _wait(0.3);
    co_await _shot("11-inferno");

    // 8. Soak: 40 shots at random angles, the boosters and an earned bomb among them.
    _start_level(3);
    say("SOAK start board=%d", int(p.board.size()));
    static constexpr const char* BOOSTERS[4] = {"bomb", "rainbow", "lightning", "fire"};
    for (int shot = 1; shot <= 40; ++shot) {
        if (p.mode() != Mode::play) p.start(true);
        if (shot <= 4) p.select_booster(BOOSTERS[shot - 1]);
        if (shot == 7) {
            p.next_power = "bomb";
            p.swap();
        }
        // A shot refused during the reload or a swap would be lost: wait for the launcher first.
        for (int f = 0; f < 60 && (p.reload_cycle(VantuPlay::now()) || p.swapping()); ++f) {
            co_await scheduler().next_frame();
        }
        _fire_at((engine::random().next() * 2 - 1) * 1.2);
        for (int f = 0; f < 90 && (p.projectile || p.await_next); ++f) co_await scheduler().next_frame();
        if (shot == 4) co_await _shot("12-after-boosters");
    }
    say("SOAK shots done mode=%s score=%lld board=%d", _mode().c_str(), static_cast<long long>(p.score),
        int(p.board.size()));

    // 9. Sugar rush: one bubble left, a pair made beside it, and the shot that clears the board.
    p.start(true);
    if (!p.board.empty()) {
        const BubbleRecord first = p.board.front();
        p.board = {first};
        ++p.board_rev;
        p.current = first.color;
        p.current_power.clear();
        p.selected_booster.clear();
        const FieldPoint at = p.point(first.r, first.c);
        p.aim_at(at.x, at.y);
        const int beside = first.c + 1 < VantuGeometry::COLS ? first.c + 1 : first.c - 1;
        p.board.push_back({first.r, beside, first.color, BubbleKind::plain});
        ++p.board_rev;
        p.fire();
    }
    co_await _wait(2.2);
    co_await _shot("13-sugar-rush");
    co_await _wait(4.0);
    say("SOAK rush mode=%s", _mode().c_str());
    co_await _shot("14-after-rush");
}

// ---- The race tour -------------------------------------------------------------------------------

Task<void> CaptureApp::_race_tour() {
    VantuApp& app = _app;
    VantuPlay& p = *app.play();
    VantuDuel& duel = app.duel();
    LobbyView& lobby = app.lobby();

    co_await _wait(1.0);
    if (!_press_home("race")) duel.show_lobby();
    entry_set_text(lobby.server_input, _cfg.race);
    co_await _wait(0.3);
    co_await _shot("20-lobby");

    entry_set_text(lobby.name_input, "Tester");
    lobby.create_requested("Tester", true);
    co_await _wait(1.0);
    co_await _shot("21-waiting");

    for (int i = 0; i < 60 && !duel.playing(); ++i) co_await _wait(0.25);
    co_await _wait(0.5);
    say("RACE status=%s active=%s", duel.status().c_str(), yes(duel.active()));
    co_await _shot("22-race");

    for (int i = 0; i < 12; ++i) {
        _fire_at((engine::random().next() * 2 - 1) * 1.0);
        co_await _wait(0.9);
    }
    say("RACE after shots mode=%s board=%d score=%lld clock=%s", _mode().c_str(), int(p.board.size()),
        static_cast<long long>(p.score), duel.hud.race_clock.c_str());
    co_await _shot("23-race-mid");

    duel.leave();
    co_await _wait(1.0);
    co_await _shot("24-back-solo");
    say("RACE left mode=%s active=%s", _mode().c_str(), yes(duel.active()));
}

// ---- The polish tours ------------------------------------------------------------------------------

Task<void> CaptureApp::_solo_polish() {
    VantuApp& app = _app;
    VantuPlay& p = *app.play();

    co_await _wait(1.5);
    co_await _shot("p01-home");
    _press_home("settings");
    co_await _wait(0.4);
    say("DBG after settings: mode=%s home=%s map=%s modal=%s kind=%s", _mode().c_str(), yes(_home_shown()),
        yes(_map_shown()), yes(!app.modal_kind().empty()), app.modal_kind().c_str());
    if (app.modal_kind() == "settings") {
        co_await _shot("p02-settings-off");
        co_await _action("sw:sound");
        co_await _wait(0.3);
        co_await _shot("p02b-settings-on");
        co_await _action("customize");
        co_await _wait(0.4);
        co_await _shot("p03-customize");
        co_await _action("primary");
        co_await _wait(0.3);
        co_await _action("help");
        co_await _wait(0.4);
        co_await _shot("p04-help");
        co_await _action("primary");
        co_await _action("primary");
        co_await _wait(0.4);
    } else {
        for (const char* name : {"p02-settings-off", "p02b-settings-on", "p03-customize", "p04-help"}) {
            _skipped(name, "the home screen's settings button opens no dialog yet");
        }
    }

    _open_map();
    co_await _wait(0.8);
    co_await _shot("p05-map");
    _start_level(1);
    co_await _wait(0.8);
    _aim();
    co_await _wait(0.4);
    co_await _shot("p06-play");
    _press_drawer_toggle();
    co_await _wait(0.4);
    co_await _shot("p06b-drawer");
    _press_drawer_toggle();  // closed again: the next shots show the field as it plays
    co_await _wait(0.2);
    p.meter = 60;
    p.score = p.level_start_score + 1200;
    app.sync_ui();
    co_await _wait(0.5);
    co_await _shot("p06c-fever-meter");

    _press_pause();
    co_await _wait(0.4);
    co_await _shot("p07-pause");
    co_await _action("primary");
    _win(44650);
    co_await _wait(0.5);
    co_await _shot("p08-win");
    p.start(true);
    _lose("moves");
    co_await _wait(0.5);
    co_await _shot("p09-loss-moves");
    p.start(true);
    _lose("danger");
    co_await _wait(0.5);
    co_await _shot("p09b-loss-line");
    // Out of moves and short of coins: the greyed "+5 Moves" tapped says what is missing.
    p.start(true);
    p.coins = 550;
    _lose("moves");
    co_await _wait(0.5);
    co_await _action("continue");
    co_await _wait(0.4);
    co_await _shot("p09c-loss-short");
    // A message that stays until it no longer holds, over the field.
    p.start(true);
    app.lasting_toast(VantuRoomClient::UNREACHABLE);
    co_await _wait(0.6);
    co_await _shot("p10-lasting-toast");
    app.withdraw_toast();
}

Task<void> CaptureApp::_race_polish() {
    VantuApp& app = _app;
    VantuDuel& duel = app.duel();
    LobbyView& lobby = app.lobby();
    const std::string name = "Sunny Racer";

    co_await _wait(1.2);
    entry_set_text(lobby.server_input, _cfg.race_url);
    if (!_cfg.race_url.empty()) duel.client.base_url = _cfg.race_url;
    if (!_press_home("race")) duel.show_lobby();
    co_await _wait(0.4);
    co_await _shot("r01-menu");
    lobby.show_view("friend");
    co_await _wait(0.3);
    co_await _shot("r02-friend");
    lobby.show_view("join");
    co_await _wait(0.3);
    lobby.show_error("That room is full or has already started.");
    co_await _wait(0.3);
    co_await _shot("r05-join-error");
    lobby.show_error("");
    lobby.show_view("friend");
    entry_set_text(lobby.name_input, name);
    lobby.create_requested(name, false);
    co_await _wait(1.2);
    co_await _shot("r03-create");
    duel.leave();
    co_await _wait(0.8);

    if (!_press_home("race")) duel.show_lobby();
    lobby.quick_requested(name);
    co_await _wait(1.0);
    co_await _shot("r09-search");
    co_await _wait_until("countdown", 0.1, 80);
    co_await _wait(0.6);
    co_await _shot("r10-found");
    co_await _wait_until("playing", 0.1, 80);
    co_await _wait(1.5);
    for (int i = 0; i < 6; ++i) {
        _fire_at((engine::random().next() * 2 - 1) * 1.0);
        co_await _wait(0.9);
    }
    co_await _shot("r11-race");
    co_await _wait_until("finished", 0.25, 120);
    co_await _wait(1.0);
    say("RACE status=%s active=%s", duel.status().c_str(), yes(duel.active()));
    co_await _shot("r12-result");
    duel.leave();
    co_await _wait(0.6);
    co_await _shot("r13-home");
}

Task<void> CaptureApp::_companion_polish() {
    VantuApp& app = _app;
    VantuPlay& p = *app.play();
    auto named = [](const char* form, std::string_view id) {
        char name[64];
        std::snprintf(name, sizeof name, form, std::string(id).c_str());
        return std::string(name);
    };

    // The picker in the customize dialog, and a companion chosen there.
    co_await _wait(1.5);
    _press_home("settings");
    co_await _wait(0.3);
    if (app.modal_kind() == "settings") {
        co_await _action("customize");
        co_await _wait(0.5);
        co_await _shot("c00-customize");
        co_await _action("companion:berry");
        co_await _wait(0.3);
        co_await _shot("c01-customize-berry");
        co_await _action("primary");
        co_await _action("primary");
        co_await _wait(0.3);
    } else {
        for (const char* name : {"c00-customize", "c01-customize-berry"}) {
            _skipped(name, "the home screen's settings button opens no dialog");
        }
    }

    // Each companion on the home screen, then the map, then at the dock of a fresh level.
    for (const CompanionInfo& c : CompanionRoster::COMPANIONS) {
        app.select_companion(c.id);
        co_await _wait(0.3);
        co_await _shot(named("c10-%s-home", c.id));
    }
    _open_map();
    co_await _wait(0.6);
    co_await _shot("c20-map");
    for (const CompanionInfo& c : CompanionRoster::COMPANIONS) {
        app.select_companion(c.id);
        _start_level(1);
        app.close_modal();
        co_await _wait(0.6);
        _aim();
        co_await _wait(0.3);
        co_await _shot(named("c30-%s-board", c.id));
    }

    // The loading companion's reload and swap, frame by frame.
    app.select_companion("mint");
    p.start(true);
    co_await _wait(0.6);
    _aim();
    p.fire();
    for (int i = 0; i < 6; ++i) {
        co_await _wait(0.09);
        co_await _shot("c40-reload-" + std::to_string(i));
    }
    co_await _wait(1.0);
    p.swap();
    for (int i = 0; i < 4; ++i) {
        co_await _wait(0.1);
        co_await _shot("c41-swap-" + std::to_string(i));
    }

    // Each companion's reactions: a match, a miss, a win, and a loss waited out to its dialog.
    for (const CompanionInfo& c : CompanionRoster::COMPANIONS) {
        app.select_companion(c.id);
        p.comp_trigger("match");
        co_await _wait(0.2);
        co_await _shot(named("c50-%s-happy", c.id));
        p.comp_trigger("miss");
        co_await _wait(0.2);
        co_await _shot(named("c51-%s-worried", c.id));
        _win(44650);
        co_await _wait(0.5);
        co_await _shot(named("c60-%s-win", c.id));
        p.start(true);
        app.close_modal();
        p.finish_lose("moves");
        co_await _wait(3.5);
        co_await _shot(named("c61-%s-loss", c.id));
        p.start(true);
        app.close_modal();
    }
}
