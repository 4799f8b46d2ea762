// ui/app_navigation: which screen is shown and what every dialog control does.
//
// The play controller's mode is the one record of what is on screen: "home", "map", "play", a
// dialog kind while a dialog is open, or the controller's own modes. The home screen, the map
// and the dialog view only report taps; this file turns them into screen changes, level starts
// and race requests, so a dialog's behaviour is found in one place.
#include <algorithm>

#include "ui/app.h"

using namespace engine;

// The home screen, the level map and the dialog view report their taps here.
void VantuApp::_link_screens() {
    _home = std::make_unique<HomeView>(_cfg.data_dir);
    _map = std::make_unique<MapView>(_cfg.data_dir);
    _home->play_pressed = [this] { open_map(); };
    _home->race_pressed = [this] { _duel->show_lobby(); };
    _map->home_pressed = [this] { open_home(); };
    _map->level_chosen = [this](int n) {
        _play->level = n;
        _play->start(true);
        world_changed();
    };
    _modal_view.action = [this](const std::string& id) { _modal_action(id); };
}

void VantuApp::open_home() {
    close_modal();
    _home->coins = _play->coins;
    _home->level = _play->level;
    _home->companion = _play->companion_id;
    _play->mode = "home";
}

void VantuApp::open_map() {
    _map->coins = _play->coins;
    _map->level = _play->level;
    _map->unlocked = _play->unlocked;
    _map->stars = _play->level_stars;
    _map->companion = _play->companion_id;
    _map->place(_frame_rect);
    _map->open();
    _play->mode = "map";
}

// ---- Dialogs -----------------------------------------------------------------------------------

void VantuApp::close_modal() {
    _modal_view.close();
    _hud.dimmed = false;
}

void VantuApp::modal(std::string_view kind, const ModalData& data) {
    _modal_view.open(kind, data);
    _play->mode = std::string(kind);
    _pointer = false;
    _play->aiming = false;
    _hud.dimmed = true;
    if (kind == "win") ++_stats.levels_won;
    if (kind == "loss") ++_stats.levels_lost;
}

// Opens the race-result panel, or refreshes what it shows; the play mode is the duel's to set.
void VantuApp::show_race_result(const RaceResult& result) {
    if (_modal_view.kind != "race-result") {
        _pointer = false;
        _play->aiming = false;
        _hud.dimmed = true;
    }
    _modal_view.open_race_result(result);
}

void VantuApp::racing_changed() {
    sync_ui();
    _close_armed_at = -1e9;
    if (_modal_view.kind == "race-result" && !_play->racing()) close_modal();
}

void VantuApp::focus_changed(Platform& p, bool focused) {
    (void)p;
    if (!focused && _play && _play->mode == "play" && !_play->racing() && !_modal_view.is_open()) modal("pause", {});
}

Rect VantuApp::result_button(std::string_view id) const {
    const Rect r = _modal_view.button_rect(id);
    if (r.empty()) return {};
    return {r.x + _frame_rect.x, r.y + _frame_rect.y, r.w, r.h};
}

// What a tapped dialog control does. The race result asks the duel controller for a rematch
// or leaves; the solo panels go on.
void VantuApp::_modal_action(const std::string& id) {
    if (_modal_view.kind == "race-result") {
        if (id == "primary") {
            if (!_modal_view.race.primary_disabled) _duel->rematch();
        } else if (id == "secondary" || id == "close") {
            _duel->leave();
        }
        return;
    }
    if (id == "primary") _continue();
}

// The result panel's tap: the next level after a win, the same level afresh after a loss.
void VantuApp::_continue() {
    VantuPlay& p = *_play;
    const std::string kind = _modal_view.kind;
    close_modal();
    if (kind == "win") {
        const int world = p.world_index;
        p.level += 1;
        p.level_start_score = p.score;
        p.start();
        if (p.world_index != world) toast("Welcome to " + p.world_name);
        else toast("Welcome to vantu " + std::to_string(p.level));
    } else if (kind == "loss") {
        p.start(true);
    } else {
        p.mode = "play";
    }
    sync_ui();
}

// The race HUD's close button: a first tap arms it, a second within 2.5 s leaves the race.
void VantuApp::_close_tapped() {
    const double now = _play->now();
    if (now - _close_armed_at <= 2500) {
        _close_armed_at = -1e9;
        _duel->leave();
        return;
    }
    _close_armed_at = now;
    toast("Tap \u00d7 again to leave the race");
}
