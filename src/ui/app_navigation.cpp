// ui/app_navigation: which screen is shown and what every button and dialog control does.
//
// What is on screen is the game's navigation state (game/navigation), changed only by the
// events of its transition table; this file raises the screen events (home, map, the solo
// dialogs, resume, buying moves) and reads the mode to pick what a control does. The home
// screen, the map and the dialog view only report taps; this file turns them into screen
// changes, level starts, purchases and race requests, so a dialog's behaviour is found in one
// place: its texts in _texts_for, its controls in _modal_action.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "game/companion.h"
#include "game/companion_roster.h"
#include "rules/solo_rules.h"
#include "engine/engine.h"
#include "ui/app.h"

using namespace engine;

namespace {

// Home and the map show the chosen companion standing ready; a tint draws its flat shadow copy.
void paint_companion(Canvas& c, std::string_view id, Rect box, bool mirrored, const Color* tint) {
    if (tint) Companion::draw_figure_fit(c, id, "ready", box, mirrored, *tint, true);
    else Companion::draw_figure_fit(c, id, "ready", box, mirrored);
}

// Days since 1970-01-01 to a civil date (the proleptic Gregorian calendar).
std::string iso_date(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char out[64];
    std::snprintf(out, sizeof out, "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                  static_cast<long long>(d));
    return out;
}

}  // namespace

std::string VantuApp::utc_date(double wall_ms) {
    return iso_date(static_cast<int64_t>(std::floor(wall_ms / 86400000.0)));
}

std::string VantuApp::_today() const {
    return utc_date(_cfg.utc_ms ? _cfg.utc_ms() : engine::wall_ms());
}

// The home screen, the level map and the dialog view report their taps here.
void VantuApp::_link_screens() {
    _home = std::make_unique<HomeView>(_cfg.data_dir);
    _map = std::make_unique<MapView>(_cfg.data_dir);
    _home->play_pressed = [this] { open_map(); };
    _home->race_pressed = [this] { _duel->show_lobby(); };
    _home->settings_pressed = [this] { modal(Mode::settings, {}); };
    _home->leaderboard_pressed = [this] {
        if (_leaderboard_opener) _leaderboard_opener();
    };
    _home->chest_pressed = [this] { _open_chest(); };
    _map->home_pressed = [this] { open_home(); };
    _home->paint_companion = _map->paint_companion = paint_companion;
    _map->level_chosen = [this](int n) {
        _play->level = n;
        _play->start(true);
        world_changed();
    };
    _modal_view.action = [this](const std::string& id) { _modal_action(id); };
    _modal_view.music_volume = [this](int pct) { _set_music_pct(pct); };
}

void VantuApp::set_leaderboard_opener(std::function<void()> open) { _leaderboard_opener = std::move(open); }

void VantuApp::_end_aim() {
    _pointer = false;
    _play->aiming = false;
}

void VantuApp::open_home() {
    _play->nav().go(NavEvent::home_opened);
    _end_aim();
    close_modal();
    _home->cancel();
    _home->coins = _play->coins;
    _home->level = _play->level;
    _home->companion = _play->companion_id;
    _home->chest_ready = _store->read_text("qv-chest", "") != _today();
}

void VantuApp::open_map() {
    if (_play->racing()) return;
    // Leaving a won level by its Map link moves the marker on, but never past what is unlocked.
    if (_play->mode() == Mode::win) {
        _play->level = std::min(_play->unlocked, _play->level + 1);
        _play->level_start_score = _play->score;
    }
    _play->nav().go(NavEvent::map_opened);
    _end_aim();
    close_modal();
    // A node may start a level of any world reached so far: their pictures are decoded now,
    // while the map is looked at, so the level's first frame has them.
    for (int first = 1; first <= std::min(_play->unlocked, VantuSolo::LEVEL_COUNT); first += VantuSolo::LEVELS_PER_WORLD) {
        _world->prefetch(std::string(VantuSolo::world_for(first).art));
    }
    _map->coins = _play->coins;
    _map->level = _play->level;
    _map->unlocked = _play->unlocked;
    _map->stars = _play->level_stars;
    _map->companion = _play->companion_id;
    _map->place(_frame_rect);
    _map->open();
}

// Once per UTC calendar day: 50 coins and a little fanfare. Only equality of dates counts, so
// a clock set back opens a new chest on the day it shows.
void VantuApp::_open_chest() {
    const std::string today = _today();
    if (_store->read_text("qv-chest", "") == today) return;
    _play->coins += 50;
    save_value("qv-chest", SaveValue(today));
    _play->save();
    _home->coins = _play->coins;
    _home->chest_ready = false;
    for (int i = 0; i < 5; ++i) _sfx->play("coin", i);
}

// ---- Dialogs -----------------------------------------------------------------------------------

// The texts of each dialog kind; a kind not listed shows what it is given.
ModalTexts VantuApp::_texts_for(Mode kind, const ModalData& data) const {
    const VantuPlay& p = *_play;
    ModalTexts t;
    switch (kind) {
        case Mode::pause:
            t.eyebrow = "Paused", t.primary = "Resume", t.secondary = "Restart", t.link = "Quit level";
            break;
        case Mode::settings:
            t.eyebrow = "Settings", t.primary = "Done", t.secondary = "Customize", t.link = "How to play";
            break;
        case Mode::customize:
            t.eyebrow = "Customize", t.title = HudView::fmt(p.coins), t.copy = "Pick your companion and launcher";
            t.primary = "Done";
            break;
        case Mode::help: t.eyebrow = "How to play", t.primary = "Got it"; break;
        case Mode::win: {
            const int s = data.stars;
            t.eyebrow = "Level complete", t.title = HudView::fmt(p.score);
            t.copy = data.new_best ? "New best score!"
                                   : "Level " + std::to_string(p.level) + " \u00b7 " + std::to_string(s) + " star" + (s == 1 ? "" : "s");
            t.primary = "Next", t.link = "Map";
            t.stars = s, t.award = data.award;
            break;
        }
        case Mode::loss: {
            const bool danger = data.reason == "danger";
            t.eyebrow = danger ? "Line reached" : "Out of moves";
            t.copy = danger ? "The bubbles reached the line." : "You ran out of moves.";
            t.primary = "Try again", t.link = "Map";
            break;
        }
        default: break;
    }
    return t;
}

void VantuApp::_push_shared() {
    _modal_view.coins = _play->coins;
    _modal_view.shooter_ix = _play->shooter_ix;
    _modal_view.owned = _play->owned_shooters;
    _modal_view.companion = _play->companion_id;
    _push_audio_state();
}

void VantuApp::_open_dialog(std::string_view kind, const ModalTexts& texts) {
    _end_aim();
    _push_shared();
    _modal_view.open(kind, texts);
    _hud.dimmed = true;
}

void VantuApp::modal(Mode kind, const ModalData& data) {
    const std::optional<NavEvent> opened = dialog_event(kind);
    if (!opened) return;  // not a dialog
    _play->nav().go(*opened);
    _open_dialog(mode_name(kind), _texts_for(kind, data));
    if (kind == Mode::pause && _music->playing()) _music->stop();
    if (kind == Mode::win) ++_stats.levels_won;
    if (kind == Mode::loss) ++_stats.levels_lost;
}

void VantuApp::close_modal() {
    _modal_view.close();
    _hud.dimmed = false;
}

// Opens the race result, or refreshes its texts; the play mode is the duel controller's to set.
void VantuApp::show_race_result(const RaceResult& r) {
    ModalTexts t;
    t.eyebrow = r.eyebrow, t.copy = r.copy, t.primary = r.primary, t.link = r.link;
    t.primary_disabled = r.primary_disabled;
    t.score_you = r.score_you, t.score_rival = r.score_rival;
    t.rival_label = r.rival_label.empty() ? "Rival" : r.rival_label;
    t.result_win = r.result_win;
    _race_result = r;
    if (_modal_view.kind == "race-result") {
        _modal_view.texts = t;
        return;
    }
    _open_dialog("race-result", t);
}

void VantuApp::racing_changed() {
    if (_world) _world->set_racing(_play->racing());
    sync_ui();
    _leave_armed_at = -1e9;
    if (_modal_view.kind == "race-result" && !_play->racing()) close_modal();
    // "Incoming ×3!" or "Sent 2!" said just before leaving would otherwise linger over home.
    if (!_play->racing()) _overlay->clear_messages();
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

// ---- What each control does ----------------------------------------------------------------------

void VantuApp::_modal_action(const std::string& id) {
    const bool race = _play->racing();
    const Mode mode = _play->mode();
    if (id.starts_with("shooter:")) {
        _choose_shooter(std::string_view(id).substr(8));
    } else if (id.starts_with("companion:")) {
        select_companion(id.substr(10));
    } else if (id == "chip:sound" || id == "sw:sound") {
        _toggle_sound();
    } else if (id == "chip:music") {
        _set_music_flag(!_music_flag);
    } else if (id == "sw:vibration") {
        _toggle_vibration();
    } else if (id == "customize") {
        modal(Mode::customize, {});
    } else if (id == "help") {
        modal(Mode::help, {});
    } else if (id == "quit") {
        open_map();
    } else if (id == "primary") {
        _primary();
    } else if (id == "secondary") {
        if (race) _duel->leave();
        else _play->start(true);
    } else if (id == "map") {
        if (!race) open_map();
    } else if (id == "close") {
        if (race) _duel->leave();
        else if (mode == Mode::settings) open_home();
        else if (mode_in(mode, {Mode::customize, Mode::help})) modal(Mode::settings, {});
        else if (mode == Mode::pause) _primary();
        else open_map();
    } else if (id == "continue") {
        _buy_moves();
    }
}

void VantuApp::_primary() {
    VantuPlay& p = *_play;
    if (p.racing()) {
        if (!_modal_view.texts.primary_disabled) _duel->rematch();
        return;
    }
    const Mode mode = p.mode();
    if (mode == Mode::settings) {
        open_home();
    } else if (mode_in(mode, {Mode::customize, Mode::help})) {
        modal(Mode::settings, {});
    } else if (mode == Mode::win) {
        const int world = p.world_index;
        p.level += 1;
        p.level_start_score = p.score;
        p.start();
        if (p.world_index != world) toast("Welcome to " + p.world_name);
        else toast("Welcome to vantu " + std::to_string(p.level));
    } else if (mode == Mode::loss) {
        p.start(true);
    } else {
        p.nav().go(NavEvent::resumed);
        close_modal();
    }
    sync_ui();
}

// Five more moves after a lost level, for 900 coins.
void VantuApp::_buy_moves() {
    VantuPlay& p = *_play;
    if (p.racing() || !p.nav().can(NavEvent::moves_bought) || p.coins < 900) return;
    p.coins -= 900;
    p.moves_left += 5;
    p.hide_board = false;
    p.save();
    p.nav().go(NavEvent::moves_bought);
    close_modal();
    sync_ui();
}

// A locked launcher is bought and chosen in one tap; an owned one is simply chosen.
void VantuApp::_choose_shooter(std::string_view index) {
    int n = -1;
    const auto [end, ec] = std::from_chars(index.data(), index.data() + index.size(), n);
    if (ec != std::errc() || end != index.data() + index.size() || n < 0 || n > 6) return;
    VantuPlay& p = *_play;
    auto& owned = p.owned_shooters;
    if (std::find(owned.begin(), owned.end(), n) == owned.end()) {
        const int price = BoardView::SHOOTERS[size_t(n)].price;
        if (p.coins < price) {
            toast("Need " + std::to_string(price - p.coins) + " more coins");
            return;
        }
        p.coins -= price;
        owned.push_back(n);
        _sfx->play("win");
        sync_ui();
    }
    p.shooter_ix = n;
    p.save();
    _push_shared();
    if (_modal_view.kind == "customize") _modal_view.texts.title = HudView::fmt(p.coins);
}

void VantuApp::select_companion(std::string_view id) {
    if (!CompanionRoster::is_valid(id)) return;
    _play->companion_id = std::string(id);
    save_value(CompanionRoster::SAVE_KEY, SaveValue(std::string(id)));
    _home->companion = _map->companion = _modal_view.companion = _play->companion_id;
}

// ---- Pausing -------------------------------------------------------------------------------------

// The pause button and P. In a race the same button is the close button: a first tap arms it,
// a second within 2.5 s leaves the race.
void VantuApp::_pause_game() {
    if (_play->racing()) {
        const double now = _play->now();
        if (now - _leave_armed_at < 2500) {
            _leave_armed_at = -1e9;
            _duel->leave();
            return;
        }
        _leave_armed_at = now;
        toast("Tap \u00d7 again to leave the race");
        return;
    }
    if (_play->mode() == Mode::play) modal(Mode::pause, {});
    else if (_play->mode() == Mode::pause) _primary();
}

// Losing focus (or the system pausing the game) pauses solo play only, and not behind the
// race lobby, which has the screen then.
void VantuApp::focus_changed(Platform& p, bool focused) {
    (void)p;
    if (!focused && _play && _play->mode() == Mode::play && !_play->racing() && !_lobby->visible()) modal(Mode::pause, {});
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
    if (!race && p.score > _store->read_int("lumbrel-best", 0)) {
        p.best = std::max(p.best, p.score);
        save_value("lumbrel-best", SaveValue(p.best));
    }
}
