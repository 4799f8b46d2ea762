// ui/app_navigation: what the screens' buttons and the dialogs' controls do (see the header).
#include "ui/app_navigation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/engine.h"
#include "game/board_view.h"
#include "game/companion.h"
#include "game/companion_roster.h"
#include "rules/solo_rules.h"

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

std::string AppNavigation::utc_date(double wall_ms) {
    return iso_date(static_cast<int64_t>(std::floor(wall_ms / 86400000.0)));
}

std::string AppNavigation::_today() const {
    return utc_date(_links.utc_ms ? _links.utc_ms() : engine::wall_ms());
}

// The home screen, the level map and the dialog view report their taps here.
AppNavigation::AppNavigation(Parts parts, Links links) : _p(parts), _links(std::move(links)) {
    _p.home.play_pressed = [this] { open_map(); };
    _p.home.race_pressed = [this] { _p.duel.show_lobby(); };
    _p.home.settings_pressed = [this] { modal(Mode::settings, {}); };
    _p.home.leaderboard_pressed = [this] {
        if (_leaderboard_opener) _leaderboard_opener();
    };
    _p.home.chest_pressed = [this] { _open_chest(); };
    _p.map.home_pressed = [this] { open_home(); };
    _p.home.paint_companion = _p.map.paint_companion = paint_companion;
    _p.map.level_chosen = [this](int n) {
        _p.play.go_to_level(n);
        _p.play.start(true);
        _links.shell.world_changed();
    };
    // A locked node says what opens it rather than doing nothing.
    _p.map.locked_chosen = [this](int n) {
        _links.shell.toast("Level " + std::to_string(n) + " is locked: win level " +
                           std::to_string(std::clamp(_p.play.unlocked, 1, VantuSolo::LEVEL_COUNT)) + " first");
    };
    _p.dialog.action = [this](const std::string& id) { action(id); };
    _p.dialog.music_volume = [this](int pct) { _set_music_pct(pct); };
}

void AppNavigation::open_home() {
    _p.play.nav().go(NavEvent::home_opened);
    _links.end_aim();
    close_modal();
    _p.home.cancel();
    _p.home.coins = _p.play.coins;
    _p.home.level = _p.play.level;
    _p.home.companion = _p.play.companion_id;
    _p.home.chest_ready = _p.settings.store().read_text("qv-chest", "") != _today();
}

void AppNavigation::open_map() {
    if (_p.play.racing()) return;
    // Leaving a won level by its Map link moves the marker on, but never past what is unlocked.
    if (_p.play.mode() == Mode::win) {
        _p.play.move_marker_on();
    }
    _p.play.nav().go(NavEvent::map_opened);
    _links.end_aim();
    close_modal();
    // A node may start a level of any world reached so far: their pictures are decoded now,
    // while the map is looked at, so the level's first frame has them.
    for (int first = 1; first <= std::min(_p.play.unlocked, VantuSolo::LEVEL_COUNT); first += VantuSolo::LEVELS_PER_WORLD) {
        _p.world.prefetch(std::string(VantuSolo::world_for(first).art));
    }
    _p.map.coins = _p.play.coins;
    _p.map.level = _p.play.level;
    _p.map.unlocked = _p.play.unlocked;
    _p.map.stars = _p.play.level_stars;
    _p.map.companion = _p.play.companion_id;
    _p.map.place(_p.frame);
    _p.map.open();
}

// Once per UTC calendar day: 50 coins and a little fanfare. Only equality of dates counts, so
// a clock set back opens a new chest on the day it shows.
void AppNavigation::_open_chest() {
    const std::string today = _today();
    if (_p.settings.store().read_text("qv-chest", "") == today) return;
    _p.play.add_coins(CHEST_COINS);
    _p.settings.save_value("qv-chest", SaveValue(today));
    _p.play.save();
    _p.home.coins = _p.play.coins;
    _p.home.chest_ready = false;
    for (int i = 0; i < 5; ++i) _p.settings.sfx().play("coin", i);
}

// ---- Dialogs -----------------------------------------------------------------------------------

// The texts of each dialog kind; a kind not listed shows what it is given.
ModalTexts AppNavigation::texts_for(Mode kind, const ModalData& data) const {
    const VantuPlay& p = _p.play;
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
            t.offer_moves = !danger;
            break;
        }
        default: break;
    }
    return t;
}

void AppNavigation::push_shared() {
    _p.dialog.coins = _p.play.coins;
    _p.dialog.shooter_ix = _p.play.shooter_ix;
    _p.dialog.owned = _p.play.owned_shooters;
    _p.dialog.companion = _p.play.companion_id;
    _p.settings.show_in(_p.dialog);
}

void AppNavigation::_open_dialog(std::string_view kind, const ModalTexts& texts) {
    _links.end_aim();
    push_shared();
    _p.dialog.open(kind, texts);
    _p.hud.dimmed = true;
}

void AppNavigation::modal(Mode kind, const ModalData& data) {
    const std::optional<NavEvent> opened = dialog_event(kind);
    if (!opened) return;  // not a dialog
    _p.play.nav().go(*opened);
    _open_dialog(mode_name(kind), texts_for(kind, data));
    if (kind == Mode::pause && _p.settings.music().playing()) _p.settings.music().stop();
    if (kind == Mode::win) ++_p.stats.levels_won;
    if (kind == Mode::loss) ++_p.stats.levels_lost;
}

void AppNavigation::close_modal() {
    _p.dialog.close();
    _p.hud.dimmed = false;
}

// Opens the race result, or refreshes its texts; the play mode is the duel controller's to set.
void AppNavigation::show_race_result(const RaceResult& r) {
    ModalTexts t;
    t.eyebrow = r.eyebrow, t.copy = r.copy, t.primary = r.primary, t.link = r.link;
    t.primary_disabled = r.primary_disabled;
    t.score_you = r.score_you, t.score_rival = r.score_rival;
    t.rival_label = r.rival_label.empty() ? "Rival" : r.rival_label;
    t.result_win = r.result_win;
    _race_result = r;
    if (_p.dialog.kind == "race-result") {
        _p.dialog.texts = t;
        return;
    }
    _open_dialog("race-result", t);
}

void AppNavigation::race_changed() {
    _leave_armed_at = -1e9;
    if (_p.dialog.kind == "race-result" && !_p.play.racing()) close_modal();
    // "Incoming ×3!" or "Sent 2!" said just before leaving would otherwise linger over home.
    if (!_p.play.racing()) _p.overlay.clear_messages();
}

// ---- What each control does ----------------------------------------------------------------------

void AppNavigation::action(const std::string& id) {
    const bool race = _p.play.racing();
    const Mode mode = _p.play.mode();
    if (id.starts_with("shooter:")) {
        _choose_shooter(std::string_view(id).substr(8));
    } else if (id.starts_with("companion:")) {
        select_companion(id.substr(10));
    } else if (id == "chip:sound" || id == "sw:sound") {
        toggle_sound();
    } else if (id == "chip:music") {
        _set_music_flag(!_p.settings.music_on());
    } else if (id == "sw:vibration") {
        _toggle_vibration();
    } else if (id == "sw:ping") {
        _p.settings.toggle_usage_ping();
        _p.settings.show_in(_p.dialog);
    } else if (id == "customize") {
        modal(Mode::customize, {});
    } else if (id == "help") {
        modal(Mode::help, {});
    } else if (id == "quit") {
        open_map();
    } else if (id == "primary") {
        _primary();
    } else if (id == "secondary") {
        if (race) _p.duel.leave();
        else _p.play.start(true);
    } else if (id == "map") {
        if (!race) open_map();
    } else if (id == "close") {
        if (race) _p.duel.leave();
        else if (mode == Mode::settings) open_home();
        else if (mode_in(mode, {Mode::customize, Mode::help})) modal(Mode::settings, {});
        else if (mode == Mode::pause) _primary();
        else open_map();
    } else if (id == "continue") {
        _buy_moves();
    }
}

void AppNavigation::_primary() {
    VantuPlay& p = _p.play;
    if (p.racing()) {
        if (!_p.dialog.texts.primary_disabled) _p.duel.rematch();
        return;
    }
    const Mode mode = p.mode();
    if (mode == Mode::settings) {
        open_home();
    } else if (mode_in(mode, {Mode::customize, Mode::help})) {
        modal(Mode::settings, {});
    } else if (mode == Mode::win) {
        const int world = p.world_index;
        p.advance_level();
        p.start();
        if (p.world_index != world) _links.shell.toast("Welcome to " + p.world_name);
        else _links.shell.toast("Welcome to level " + std::to_string(p.level));
    } else if (mode == Mode::loss) {
        p.start(true);
    } else {
        p.nav().go(NavEvent::resumed);
        close_modal();
    }
    _links.shell.sync_ui();
}

// Five more moves after a level lost for want of moves, for 900 coins; too few coins are said.
void AppNavigation::_buy_moves() {
    VantuPlay& p = _p.play;
    if (p.racing() || !p.nav().can(NavEvent::moves_bought) || !_p.dialog.texts.offer_moves) return;
    if (!p.spend_coins(MORE_MOVES_PRICE)) {
        _links.shell.toast("Need " + std::to_string(MORE_MOVES_PRICE - p.coins) + " more coins");
        return;
    }
    p.add_moves(MORE_MOVES);
    p.save();
    p.nav().go(NavEvent::moves_bought);
    close_modal();
    _links.shell.sync_ui();
}

// A locked launcher is bought and chosen in one tap; an owned one is simply chosen.
void AppNavigation::_choose_shooter(std::string_view index) {
    int n = -1;
    const auto [end, ec] = std::from_chars(index.data(), index.data() + index.size(), n);
    if (ec != std::errc() || end != index.data() + index.size() || n < 0 || n > 6) return;
    VantuPlay& p = _p.play;
    const auto& owned = p.owned_shooters;
    if (std::find(owned.begin(), owned.end(), n) == owned.end()) {
        const int price = BoardView::SHOOTERS[size_t(n)].price;
        if (!p.spend_coins(price)) {
            _links.shell.toast("Need " + std::to_string(price - p.coins) + " more coins");
            return;
        }
        p.own_shooter(n);
        _p.settings.sfx().play("win");
        _links.shell.sync_ui();
    }
    p.choose_shooter(n);
    p.save();
    push_shared();
    if (_p.dialog.kind == "customize") _p.dialog.texts.title = HudView::fmt(p.coins);
}

void AppNavigation::select_companion(std::string_view id) {
    if (!CompanionRoster::is_valid(id)) return;
    _p.play.choose_companion(id);
    _p.settings.save_value(CompanionRoster::SAVE_KEY, SaveValue(std::string(id)));
    _p.home.companion = _p.map.companion = _p.dialog.companion = _p.play.companion_id;
}

// ---- The settings switches -------------------------------------------------------------------------

void AppNavigation::toggle_sound() {
    _p.settings.toggle_sound();
    _p.settings.show_in(_p.dialog);
}

void AppNavigation::_set_music_flag(bool on) {
    _p.settings.set_music_flag(on);
    _p.settings.show_in(_p.dialog);
}

void AppNavigation::_set_music_pct(int pct) {
    _p.settings.set_music_pct(pct);
    _p.settings.show_in(_p.dialog);
}

void AppNavigation::_toggle_vibration() {
    if (_p.settings.toggle_vibration()) _links.shell.buzz({15});
    _p.settings.show_in(_p.dialog);
}

// ---- Pausing -------------------------------------------------------------------------------------

// The pause button and P. In a race the same button is the close button: a first tap arms it,
// a second within 2.5 s leaves the race.
void AppNavigation::pause_pressed() {
    if (_p.play.racing()) {
        const double now = _p.play.now();
        if (now - _leave_armed_at < LEAVE_CONFIRM_MS) {
            _leave_armed_at = -1e9;
            _p.duel.leave();
            return;
        }
        _leave_armed_at = now;
        _links.shell.toast("Tap \u00d7 again to leave the race");
        return;
    }
    if (_p.play.mode() == Mode::play) modal(Mode::pause, {});
    else if (_p.play.mode() == Mode::pause) _primary();
}

// Losing focus (or the system pausing the game) pauses solo play only, and not behind the
// race lobby, which has the screen then.
void AppNavigation::focus_lost(bool lobby_shown) {
    if (_p.play.mode() == Mode::play && !_p.play.racing() && !lobby_shown) modal(Mode::pause, {});
}
