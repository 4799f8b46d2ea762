#include "ui/app.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "engine/build_info.h"
#include "engine/engine.h"
#include "engine/image.h"
#include "engine/text_util.h"
#include "game/cannon.h"
#include "game/companion.h"
#include "game/companion_roster.h"

using namespace engine;

namespace {

constexpr float W = 400, H = 711;
const Color NAVY = hex("#0B1D4D");

}  // namespace

VantuApp::VantuApp(AppConfig config) : _cfg(std::move(config)), _settings(_cfg.data_dir), _pilot(_cfg.seed) {}
VantuApp::~VantuApp() = default;

// ---- Start-up ----------------------------------------------------------------------------------

void VantuApp::start(Platform& p) {
    Canvas& c = p.canvas();
    _platform = &p;
    _phone = p.phone();
    // A save that failed stays said until the player has read it and tapped it away.
    _settings.told = [this](std::string_view text) { lasting_toast(text); };
    _settings.merged = [this] { _take_save_from_store(); };
    _settings.open(p, _cfg.save_path);
    _board_view.sprites().warm(c);
    mark_startup_web("sprites");

    // The kit's own faces, shipped with the game (a browser page has no system fonts at all).
    _title = UiKit::font("lilita")->face;
    _bold = UiKit::font("fredoka")->face;
    if (!_bold) _bold = _title;
    mark_startup_web("fonts");
    // With worker threads the whole set bakes in moments; without them (the web) it would hold
    // the first frame back by seconds, so it is baked a little on each frame after the first.
    if (has_worker_threads()) _prebake_glyphs(c);
    else _glyph_backlog = true;
    mark_startup_web("glyphs");

    _world = std::make_unique<WorldLayers>(_cfg.data_dir);
    // Rendering every clip ahead takes a worker thread; without one it waits for the frames after
    // the first (_work_off_backlog).
    _audio_backlog = !has_worker_threads();
    _settings.load(p, !_audio_backlog);
    mark_startup_web("settings");

    _play = std::make_unique<VantuPlay>();
    _play->app = this;
    _play->audio = _settings.sfx_link();
    _play->load_save(_settings.store());
    // A stale or hand-edited choice falls back to the first companion rather than nobody.
    _play->choose_companion(
        CompanionRoster::by_id(_settings.store().read_text(CompanionRoster::SAVE_KEY, CompanionRoster::DEFAULT)).id);

    _board_view.play = _play.get();
    // One data root for everything the game loads: pictures, fonts, sounds and music.
    UiKit::set_data_root(_cfg.data_dir);
    Cannon::set_data_root(_cfg.data_dir);
    Companion::set_data_root(_cfg.data_dir);
    _board_view.title_font = UiKit::font("lilita")->face;
    _board_view.label_font = UiKit::font("outfit")->face;

    // The race server: the command line's, else the one last raced on, else the build's default.
    // A web page always races on the server that served it, which is also where invites point.
    std::string server = !_cfg.server.empty() ? _cfg.server
                                              : _settings.store().read_text("race-server", std::string(engine::default_race_server()));
    std::optional<WebStart> web;
    if (engine::is_web_build()) {
        web = read_web_start(p.page_origin_web(), p.page_query_web());
        if (!web->server.empty()) server = web->server;
        _cfg.autoplay = _cfg.autoplay || web->autoplay;
        if (web->level > 0) _cfg.level = web->level, _cfg.home = false;
    }
    _lobby = std::make_unique<LobbyView>();
    // "Player" is the name of someone who never typed one: the field shows it empty.
    const std::string name = _settings.store().read_text("race-name", "");
    entry_set_text(_lobby->name_input, name == "Player" ? "" : name);
    entry_set_text(_lobby->server_input, server);
    _lobby->invite_base = server;
#ifndef NDEBUG
    _lobby->set_server_visible(!web);
#endif
    if (web && !web->room.empty()) entry_set_text(_lobby->code_input, web->room);
    _lobby->clipboard = p.clipboard();
    _leaderboard = std::make_unique<LeaderboardView>();
    _leaderboard->app = this;
    _leaderboard->clipboard = p.clipboard();
    _overlay = std::make_unique<FieldUi>();
    _overlay->play = _play.get();
    _duel = std::make_unique<VantuDuel>(scheduler(), *_play, *this, *_lobby, *_overlay, server);
    _play->duel = _duel.get();
    _reports = std::make_unique<ScoreReporter>(
        _duel->client, ScoreReporter::Source{[this] { return std::string(_lobby->player_name()); },
                                             [this] { return _play->best; }, [this] { return _play->unlocked; }});
    _lobby->create_requested = [this](const std::string& name, bool bot) { _duel->request_create(name, bot); };
    _lobby->quick_requested = [this](const std::string& name) { _duel->request_quick(name); };
    _lobby->join_requested = [this](const std::string& name, const std::string& code) { _duel->request_join(name, code); };
    _lobby->close_requested = [this] { _duel->leave(); };

    _home = std::make_unique<HomeView>(_cfg.data_dir);
    _map = std::make_unique<MapView>(_cfg.data_dir);
    _nav = std::make_unique<AppNavigation>(
        AppNavigation::Parts{*_play, *_duel, *_home, *_map, _modal_view, _hud, *_world, *_overlay, _settings, _stats,
                             _frame_rect},
        AppNavigation::Links{*this, [this] { _end_aim(); }, _cfg.utc_ms});
    _nav->set_leaderboard_opener([this] { _leaderboard->open(); });

    _safe = _insets(p);
    _hud.inset = _safe.top;
    _layout(p.logical_size());
    // A returning player picks up where the save file left off, unless a level was asked for
    // (the command line, the page's address).
    _play->go_to_level(_cfg.level > 0 ? _cfg.level : _play->resume_level());
    _play->start();
    world_changed();
    mark_startup_web("screens");
    // Start-up is the loading moment: the first frame only draws.
    _world->load(c);
    mark_startup_web("world");
    _board_view.warm(c);
    mark_startup_web("board");
    _modal_view.pictures.warm(c, _play->companion_id);
    mark_startup_web("pictures");
    // Without worker threads (the web) the rehearsal would hold the first frame back by most of
    // a second on a slow phone: there it runs one dialog a frame after the first instead.
    if (has_worker_threads()) {
        for (const char* kind : REHEARSED_DIALOGS) _rehearse_dialog(c, kind);
        _modal_view.close();
    } else {
        _dialog_backlog = std::size(REHEARSED_DIALOGS);
    }
    if (_cfg.home && !_cfg.race_bot) open_home();
    // The install id is written on the very first start, whether or not the ping goes out.
    _settings.make_install_id();
    _send_ping(p);
    if (!_settings.notice().empty()) lasting_toast(_settings.notice());
    if (web && !web->room.empty()) {
        // An invite link: straight to the lobby's join view with the code filled in.
        _home->race_pressed();
        _lobby->show_view("join");
    }

    if (_cfg.race_bot) {
        // Straight into a practice race, as if "Practice vs bot" had been pressed in the lobby.
        _duel->show_lobby();
        if (utf8_length(_lobby->player_name()) < 2 || _lobby->player_name() == "Player") {
            entry_set_text(_lobby->name_input, "Racer");
        }
        _lobby->activate("bot");
    }

    // Start-up's writes went to disk at once (an unwritable file is known, and said, before
    // play); from here on the frame never waits for the disk.
    _settings.store().write_in_background();
}

// Every dialog kind is drawn once at start-up on a frame that is never shown (the next
// begin_frame() drops it): the gradients, pictures, glyphs and the backdrop's layer that the
// dialogs use are made now, not on the frame where a dialog first appears. Customize is left
// out: its thirteen launcher and companion thumbnails would add a tenth of a second to every
// start for a dialog most sessions never open.
void VantuApp::_rehearse_dialog(Canvas& c, const char* kind) {
    const float ratio = c.pixel_ratio();
    c.begin_frame(int(std::lround(c.size().x * ratio)), int(std::lround(c.size().y * ratio)), ratio);
    _nav->push_shared();
    const ModalData sample{3, 85, true, "moves"};
    // The race result is no mode of the game: its texts come from the duel controller.
    const std::optional<Mode> solo = mode_named(kind);
    ModalTexts t = solo ? _nav->texts_for(*solo, sample) : ModalTexts{};
    if (!solo) t.eyebrow = "You win!", t.primary = "Play again", t.link = "Leave";
    _modal_view.open(kind, t);
    _modal_view.draw(c);
}

// Every text the screens show is drawn from these characters; baking them ahead keeps glyph
// work off the frame where a dialog or a message first appears. With a budget (ms of this
// thread's time) it stops once that is spent and says whether glyphs are left to bake.
bool VantuApp::_prebake_glyphs(Canvas& c, double budget_ms) {
    static constexpr std::string_view CHARS =
        " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"
        "\u00b7\u00d7\u2026\u2019\u2014\u2013";
    GlyphAtlas& atlas = c.glyph_atlas();
    std::vector<FontRef> faces{_title, _bold};
    for (std::string_view kind : {"lilita", "fredoka", "fredoka600", "outfit", "bold"}) {
        if (const KitFontRef k = UiKit::font(kind)) faces.push_back(k->face);
    }
    const double until = thread_cpu_ms() + budget_ms;
    for (const FontRef& f : faces) {
        if (!f) continue;
        if (budget_ms <= 0) atlas.prebake(*f, CHARS);
        else if (atlas.prebake_within(*f, CHARS, std::max(0.0, until - thread_cpu_ms())) > 0) return true;
    }
    return false;
}

// What start-up leaves for later in a build without worker threads: the glyphs of every
// screen's texts first (a dialog may open any moment), then the sound clips (sound waits for the
// player's first touch anyway). A few ms a frame: a glyph or a clip is about a millisecond here,
// several on a slow phone.
void VantuApp::_work_off_backlog(Canvas& c) {
    const double until = thread_cpu_ms() + BACKLOG_MS;
    if (_glyph_backlog) _glyph_backlog = _prebake_glyphs(c, BACKLOG_MS);
    while (!_glyph_backlog && _audio_backlog && thread_cpu_ms() < until) _audio_backlog = _settings.sfx().warm_up_next();
}

// One dialog of the start-up rehearsal (see _rehearse_dialog), before this frame draws anything;
// the frame then starts over as the platform began it (the window's own background colour).
void VantuApp::_rehearse_next_dialog(Canvas& c) {
    const Vec2 size = c.size();
    const float ratio = c.pixel_ratio();
    if (_modal_view.is_open()) return;  // the player's own dialog is up: the rehearsal waits
    _rehearse_dialog(c, REHEARSED_DIALOGS[std::size(REHEARSED_DIALOGS) - _dialog_backlog]);
    _modal_view.close();
    --_dialog_backlog;
    c.begin_frame(int(std::lround(size.x * ratio)), int(std::lround(size.y * ratio)), ratio, AppOptions{}.clear);
}

void VantuApp::stop(Platform& p) {
    // Network tasks go before the client they use; the controller before the sound it links
    // to; the players before the mixer.
    _reports.reset();
    flush_save();  // every change is on disk before the program ends
    if (_duel) _duel.reset();
    if (_play) _play->audio = nullptr;
    _settings.release_players();
    _board_view.release();
    if (_world) _world->release();
    _platform = nullptr;
    if (!_cfg.shot.empty()) {
        std::printf("vantu: frames %d, shots fired %d, landed %d, won %d, lost %d, level %d, score %lld, mode %s\n",
                    _stats.frames, _stats.shots_fired, _stats.shots_landed, _stats.levels_won, _stats.levels_lost,
                    _play ? _play->level : 0, _play ? static_cast<long long>(_play->score) : 0LL,
                    _play ? std::string(_play->nav().name()).c_str() : "-");
        // What the last frame asked of the GPU, the same counters on every backend.
        const FrameStats fs = p.canvas().stats();
        std::printf("vantu: last frame: %u draw calls, %u triangles, painted %.2fx its area\n", fs.draw_calls,
                    fs.triangles, fs.frame_pixels > 0 ? fs.pixels / fs.frame_pixels : 0.0);
    }
}

// ---- Layout ------------------------------------------------------------------------------------

void VantuApp::_layout(Vec2 window) {
    _window = window;
    _frame_rect = frame_for(window, _safe);
    const float app_w = _frame_rect.w, app_h = _frame_rect.h;
    _modal_view.frame = {app_w, app_h};
    const bool racing = _play && _play->racing();
    const float top = racing ? HudView::HEIGHT + _hud.inset + 3 : 0;
    _field_rect = {0, top, app_w, app_h - top};
    const float fw = _field_rect.w, fh = _field_rect.h;
    if (fw <= 0 || fh <= 0) return;
    _fit = std::min(fw / W, fh / H);
    // In solo play the HUD lies over the playfield: the board shrinks, if it must, until the
    // top edge of its first row clears the plaque and the pause button, so no bubble the
    // player has to hit is ever hidden under them.
    const double row_top = VantuPlay::TOP - VantuPlay::R;
    if (!racing) _fit = std::min(_fit, float((fh - _hud.solo_bottom()) / (H - row_top)));
    _canvas_pos = {(fw - W * _fit) / 2, fh - H * _fit};
    if (_overlay) _overlay->size = {fw, fh};
}

// The frame: a portrait column centred in the part of the window clear of the side and bottom
// insets (rounded corners, a home bar). The top inset is not taken off here: the field's sky runs
// up under a notch and the HUD moves down by it instead.
Rect VantuApp::frame_for(Vec2 window, const SafeArea& safe) {
    const float vw = std::max(0.0f, window.x - safe.left - safe.right);
    const float vh = std::max(0.0f, window.y - safe.bottom);
    float app_h = std::min(vh, 940.0f);
    float app_w = std::min({vw, 480.0f, app_h * 0.5f});
    if (vw < 600) app_w = std::min(vw, 480.0f), app_h = vh;
    return {safe.left + std::floor((vw - app_w) / 2), std::floor((vh - app_h) / 2), app_w, app_h};
}

// The display's cutouts, each capped so a tall notch or a wide corner cannot squeeze the
// playfield; a configured top stands in for the platform's (headless shots of a phone frame).
SafeArea VantuApp::_insets(const Platform& p) const {
    SafeArea s = p.safe_area();
    if (_cfg.safe_top >= 0) s.top = _cfg.safe_top;
    for (float* side : {&s.top, &s.right, &s.bottom, &s.left}) *side = std::clamp(*side, 0.0f, 80.0f);
    return s;
}

void VantuApp::resized(Platform& p, Vec2 size) {
    _safe = _insets(p);
    _hud.inset = _safe.top;
    _layout(size);
}

Vec2 VantuApp::to_plane(Vec2 window) const {
    const Vec2 field = window - Vec2{_frame_rect.x + _field_rect.x, _frame_rect.y + _field_rect.y};
    return (field - _canvas_pos) * (1 / _fit);
}

Vec2 VantuApp::plane_to_window(Vec2 q) const {
    return Vec2{_frame_rect.x + _field_rect.x, _frame_rect.y + _field_rect.y} + _canvas_pos + q * _fit;
}

// ---- Shell links -------------------------------------------------------------------------------

void VantuApp::world_changed() {
    if (!_world || !_play) return;
    _world->set_world(_play->world_art);
    _world->set_racing(_play->racing());
    // What comes next is decoded while this is played: the next level's world, or in a race
    // both of its looks (rounds alternate them).
    if (_play->racing()) {
        _world->prefetch("day");
        _world->prefetch("night");
    } else {
        _world->prefetch(std::string(VantuSolo::world_for(_play->level + 1).art));
    }
    _modal_view.refresh_backdrop();  // a dialog over the field shows the new world behind it
}

// Announcements closer together than the gate's gap are dropped, not queued: a burst of
// combos shows its first word clearly rather than a stack of them.
bool VantuApp::announce(std::string_view text, int tier, bool force) {
    if (!_play || !_gate.admit(_play->now(), force)) return false;
    tier = std::clamp(tier, 1, 4);
    _overlay->announce(text, tier);
    _play->sfx("combo", tier);
    return true;
}

void VantuApp::toast(std::string_view text) { _overlay->toast(text); }

void VantuApp::lasting_toast(std::string_view text) { _overlay->toast(text, FieldUi::Hold::lasting); }

void VantuApp::withdraw_toast() { _overlay->withdraw_toast(); }

// ---- Screens: navigation decides --------------------------------------------------------------

void VantuApp::open_home() { _nav->open_home(); }
void VantuApp::open_map() { _nav->open_map(); }
void VantuApp::modal(Mode kind, const ModalData& data) { _nav->modal(kind, data); }
// The play controller closes dialogs from its very first level start on; there may be none yet.
void VantuApp::close_modal() {
    if (_nav) _nav->close_modal();
}
void VantuApp::show_race_result(const RaceResult& result) { _nav->show_race_result(result); }

void VantuApp::racing_changed() {
    if (_world) _world->set_racing(_play->racing());
    sync_ui();
    _nav->race_changed();
}

// Losing focus (or the system pausing the game) pauses solo play only, and not behind the
// race lobby, which has the screen then.
void VantuApp::focus_changed(Platform& p, bool focused) {
    (void)p;
    if (!focused && _nav) _nav->focus_lost(_lobby->visible());
}

void VantuApp::_end_aim() {
    _pointer = false;
    _play->set_aiming(false);
}

Rect VantuApp::result_button(std::string_view id) const {
    const Rect r = _modal_view.button_rect(id == "link" ? "secondary" : id);
    if (r.empty()) return {};
    return {r.x + _frame_rect.x, r.y + _frame_rect.y, r.w, r.h};
}

Rect VantuApp::dialog_button(std::string_view id) const {
    const Rect r = _modal_view.button_rect(id);
    if (r.empty()) return {};
    return {r.x + _frame_rect.x, r.y + _frame_rect.y, r.w, r.h};
}

// ---- The HUD -------------------------------------------------------------------------------------

void VantuApp::sync_ui() {
    if (!_play) return;
    VantuPlay& p = *_play;
    const bool race = p.racing();
    _hud.bubbles_left = static_cast<int>(p.board.size());
    _hud.moves_left = p.moves_left;
    // The playfield moves under or out from under the race bar when a race begins or ends.
    if (_hud.racing != race) {
        _hud.racing = race;
        _layout(_window);
    }
    _progress_target = std::max(0.0, 100.0 - double(p.board.size()) / std::max(1, p.initial) * 100.0);
    // A new best is kept on disk the moment it is reached, not only when the level ends (the
    // controller may have raised its own best already; the file is what counts).
    if (!race && p.score > _settings.store().read_int("lumbrel-best", 0)) {
        p.keep_best();
        save_value("lumbrel-best", SaveValue(p.best));
    }
}

void VantuApp::save_value(std::string_view key, const SaveValue& value) { _settings.save_value(key, value); }
void VantuApp::save_value(std::string_view key, std::string_view value) { save_value(key, SaveValue(std::string(value))); }
void VantuApp::report_score() { _reports->report(); }

void VantuApp::buzz(const BuzzPattern& pattern) {
    if (!_settings.vibration() || _platform == nullptr) return;
    _buzzer.buzz(*_platform, pattern);
}

void VantuApp::resumed(Platform& p) { _send_ping(p); }

// The usage ping, at start and on every return to the game; the day it went out is saved so a
// second start the same UTC day (or a game left open overnight) sends one more only tomorrow.
void VantuApp::_send_ping(Platform& p) {
    const std::string today = AppNavigation::utc_date(_cfg.utc_ms ? _cfg.utc_ms() : wall_ms());
    if (_reports->ping(_settings.install_id(), p.phone() && _settings.usage_ping(), today, _settings.store().read_text(PING_DAY_KEY, "")))
        save_value(PING_DAY_KEY, SaveValue(today));
}

// ---- Other tabs and the keyboard -------------------------------------------------------------

void VantuApp::saved_elsewhere(Platform& p) {
    (void)p;
    if (_settings.is_open() && _settings.reload()) _take_save_from_store();
}

// Progress, the chosen companion and the switches as the store now holds them.
void VantuApp::_take_save_from_store() {
    if (!_play) return;  // during start-up: the game reads the store when it is made
    _settings.reread_switches();
    _play->load_save(_settings.store());
    _play->choose_companion(
        CompanionRoster::by_id(_settings.store().read_text(CompanionRoster::SAVE_KEY, CompanionRoster::DEFAULT)).id);
    _settings.show_in(_modal_view);
    sync_ui();
}

bool VantuApp::focused_text_field(Platform& p, Rect& where) {
    (void)p;
    if (!_lobby || !_lobby->visible() || _lobby->focus().empty()) return false;
    for (const LobbyView::Item& it : _lobby->items()) {
        if (it.kind == LobbyView::Item::FIELD && it.id == _lobby->focus()) {
            where = it.rect;
            return true;
        }
    }
    return false;
}

// ---- Frame -------------------------------------------------------------------------------------

void VantuApp::frame(Platform& p, Canvas& c, double dt) {
    const double began = thread_cpu_ms();
    dt = std::min(dt, MAX_DT);
    if (_cfg.advance_clock) _cfg.advance_clock(dt * 1000);
    // The autopilot plays the field; the lobby's forms are the player's (or a script's) to fill.
    if (_cfg.autoplay && !_lobby->visible() && !_leaderboard->visible()) _step_autoplay(p);
    _play->frame(dt);
    _duel->frame();
    _overlay->frame(dt);
    _lobby->offline = !p.online();
    _lobby->frame(dt);
    _leaderboard->frame(dt);
    _screen_ms += dt * 1000;
    _progress_shown += (_progress_target - _progress_shown) * std::min(1.0, 10 * dt);
    if (_play->mode() == Mode::map) _map->frame(dt);
    // The race values of the HUD come from the duel controller every frame.
    const RaceHud& race = _duel->hud;
    _hud.race_clock = race.race_clock;
    _hud.rival_name = race.rival_name;
    _hud.rival_left = race.rival_left;
    _hud.my_wins = race.my_wins;
    _hud.rival_wins = race.rival_wins;
    _hud.wins_shown = race.wins_shown;
    if (_modal_view.kind == "race-result" && _duel->status() != "finished") close_modal();
    const bool typing = _lobby->visible() || (_leaderboard->visible() && _leaderboard->name_row_shown());
    if (typing != _text_input) {
        _text_input = typing;
        if (_text_input) p.start_text_input();
        else p.stop_text_input();
    }
    _settings.sync_music(dt, _play->mode(), _play->racing(), _play->world_index, _stats.frames);
    _settings.check_written();
    _count_shots();
    ++_stats.frames;

    // The backgrounds lean against the aim, a little, for depth.
    const bool playing = mode_in(_play->mode(), {Mode::play, Mode::rush});
    const double a = playing ? std::clamp((_play->angle + std::numbers::pi / 2) / (std::numbers::pi / 2), -1.0, 1.0) * 0.8 : 0;
    _parallax = _play->reduced ? 0 : _parallax + (a - _parallax) * std::min(1.0, 3 * dt);
    if (_hud.racing != _play->racing()) {
        sync_ui();
        _layout(_window);
    }

    const double drawing = thread_cpu_ms();
    if (_dialog_backlog > 0 && _stats.frames > 1 && !_glyph_backlog) _rehearse_next_dialog(c);
    _draw(c);
    _stats.update_ms = drawing - began;
    _stats.draw_ms = thread_cpu_ms() - drawing;
    if (_stats.frames > 1 && (_glyph_backlog || _audio_backlog)) _work_off_backlog(c);

    if (_cfg.frames > 0 && !_cfg.shot.empty()) {
        const int n = _stats.frames;
        if (_cfg.every > 0 && n % _cfg.every == 0 && n < _cfg.frames) {
            char name[32];
            std::snprintf(name, sizeof name, "-%04d.png", n);
            std::string path = _cfg.shot;
            if (path.size() > 4 && path.ends_with(".png")) path.resize(path.size() - 4);
            p.save_frame_png(path + name);
        }
        if (n >= _cfg.frames) {
            p.save_frame_png(_cfg.shot, [this](bool ok) { _stats.saved_png = ok; });
            p.quit();
        }
    } else if (_cfg.frames > 0 && _stats.frames >= _cfg.frames) {
        p.quit();
    }
}

void VantuApp::_count_shots() {
    const bool flying = _play->projectile.has_value();
    if (flying && !_had_projectile) ++_stats.shots_fired;
    if (!flying && _had_projectile) ++_stats.shots_landed;
    _had_projectile = flying;
}

// ---- Drawing -----------------------------------------------------------------------------------

void VantuApp::_draw(Canvas& c) {
    // The frame starts cleared to navy; only the margins beside a narrower frame need it again.
    const Rect& f = _frame_rect;
    c.fill_rect({0, 0, f.x, _window.y}, NAVY);
    c.fill_rect({f.right(), 0, _window.x - f.right(), _window.y}, NAVY);
    c.fill_rect({f.x, 0, f.w, f.y}, NAVY);
    c.fill_rect({f.x, f.bottom(), f.w, _window.y - f.bottom()}, NAVY);
    // An open dialog keeps the frame behind it, blurred, in its backdrop: while that is current
    // nothing under the dialog is drawn again.
    const bool behind = !_modal_view.covers_frame(c);
    c.save();
    c.translate(_frame_rect.x, _frame_rect.y);
    c.clip_rect({0, 0, _frame_rect.w, _frame_rect.h});
    if (behind) {
        c.save();
        c.translate(_field_rect.x, _field_rect.y);
        c.clip_rect({0, 0, _field_rect.w, _field_rect.h});
        _draw_playfield(c);
        c.restore();
        _draw_progress(c);
        _hud.draw(c, _frame_rect.w);
    }
    c.restore();
    // The menus lie under the dialog view, which may open over home (settings and its friends).
    c.save();
    c.clip_rect(_frame_rect);
    if (behind && (_play->mode() == Mode::home || _menu_dialog())) _home->draw(c, _frame_rect, _screen_ms);
    if (behind && _play->mode() == Mode::map) _map->draw(c, _frame_rect, _screen_ms);
    c.translate(_frame_rect.x, _frame_rect.y);
    _modal_view.draw(c);
    if (_messages_on_top()) {
        // Messages ("Need 50 more coins") stay readable over the menus and the dialogs too.
        c.translate(_field_rect.x, _field_rect.y);
        _overlay->draw_messages(c);
    }
    c.restore();
    _leaderboard->draw(c, _window);
    _lobby->draw(c, _window);
    // A phone held sideways would show the portrait game as a thin column: it is asked to turn.
    // Tablets and desktop windows keep the column.
    if (turn_card_shown()) _draw_turn_card(c);
}

void VantuApp::_draw_turn_card(Canvas& c) {
    c.fill_rect({0, 0, _window.x, _window.y}, NAVY);
    const Rect card{_window.x / 2 - 150, _window.y / 2 - 80, 300, 160};
    UiKit::box(c, card, 22, UiKit::vgrad(c, {"#FFF8EA", "#FFE6BF"}), 4, UiKit::GOLD);
    // A phone outline, upright.
    const Rect phone{card.x + card.w / 2 - 17, card.y + 22, 34, 56};
    UiKit::box(c, phone, 8, NAVY);
    UiKit::box(c, {phone.x + 4, phone.y + 7, phone.w - 8, phone.h - 14}, 3, hex("#7FF0E8"));
    UiKit::text(c, "Turn your phone upright", {card.x + card.w / 2, card.y + 108}, 22, NAVY, 1, "lilita");
    UiKit::text(c, "Vantu plays in portrait", {card.x + card.w / 2, card.y + 134}, 14, hex("#66502b"), 1, "bold");
}

void VantuApp::_draw_playfield(Canvas& c) {
    const WorldLayers::Placement at{{_field_rect.w, _field_rect.h}, _canvas_pos, _fit};
    _world->draw_back(c, *_play, at, _parallax);
    _board_view.draw(c, _canvas_pos, _fit);
    _world->draw_wash(c, *_play, at);
    _overlay->draw(c, !_messages_on_top());
}

// Over the menus and every dialog ("Need 50 more coins" in customize, "Need 350 more coins"
// after a loss) the field's messages are drawn on top, so what a dialog's button answers is
// seen; in play they lie on the field under the HUD.
bool VantuApp::_messages_on_top() const {
    return mode_in(_play->mode(), {Mode::home, Mode::map}) || _modal_view.is_open();
}

// Settings, customize and how to play are opened from the home screen and show it behind them.
bool VantuApp::_menu_dialog() const {
    const std::string& k = _modal_view.kind;
    return k == "settings" || k == "customize" || k == "help";
}

// The race's thin strip under the bar: how much of the board has been cleared.
void VantuApp::_draw_progress(Canvas& c) {
    if (!_hud.racing) return;
    const Rect strip{0, HudView::HEIGHT + _hud.inset, _frame_rect.w, 3};
    c.fill_rect(strip, hex("#12232a"));
    c.fill_rect({strip.x, strip.y, float(strip.w * _progress_shown / 100), strip.h}, hex("#9ec6b2"));
}
