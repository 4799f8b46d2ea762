// ui/app_input: input routing. Every pointer, wheel, key and text event goes to the screen on
// top: the lobby, then the leaderboard, then the menus (home, the map), then an open dialog,
// then the HUD's pause or close button, and last the playfield, where a press aims (or swaps, on
// the "NEXT" pod, or works the booster drawer), a drag aims and the release fires. Keys work the
// field and the dialogs (see ui/app.h). The autopilot plays through the same path.
#include <algorithm>
#include <numbers>

#include "ui/app.h"

using namespace engine;

namespace {

constexpr float W = 400;
constexpr double AIM_STEP = 0.055;  // radians per arrow key press (and per repeat)

}  // namespace

// ---- Input -------------------------------------------------------------------------------------

void VantuApp::input(Platform& p, const InputEvent& e) {
    (void)p;
    if (!_play) return;
    if (_lobby->visible()) {
        // The lobby lies over everything and takes every event while it is shown.
        if (const auto* k = std::get_if<KeyEvent>(&e)) _lobby->key(*k);
        if (const auto* t = std::get_if<TextEvent>(&e)) _lobby->text(*t);
        if (const auto* pe = std::get_if<PointerEvent>(&e)) _lobby->pointer(*pe);
        return;
    }
    if (_leaderboard->visible()) {
        // So does the leaderboard, just below it.
        if (const auto* k = std::get_if<KeyEvent>(&e)) _leaderboard->key(*k);
        if (const auto* t = std::get_if<TextEvent>(&e)) _leaderboard->text(*t);
        if (const auto* pe = std::get_if<PointerEvent>(&e)) _leaderboard->pointer(*pe);
        if (const auto* w = std::get_if<WheelEvent>(&e)) _leaderboard->wheel(*w);
        return;
    }
    if (const auto* k = std::get_if<KeyEvent>(&e)) {
        if (k->down) _key(*k);
        return;
    }
    if (const auto* pe = std::get_if<PointerEvent>(&e); pe && _toast_tapped(*pe)) return;
    if (mode_in(_play->mode(), {Mode::home, Mode::map})) {
        // The menus take every pointer and wheel event while they are shown.
        if (const auto* pe = std::get_if<PointerEvent>(&e)) {
            if (_play->mode() == Mode::home) _home->pointer(*pe);
            else _map->pointer(*pe);
        }
        if (const auto* w = std::get_if<WheelEvent>(&e); w && _play->mode() == Mode::map) _map->wheel(*w);
        return;
    }
    const auto* pe = std::get_if<PointerEvent>(&e);
    if (pe == nullptr || (pe->action != PointerAction::MOTION && pe->button > 1)) return;
    const Vec2 win{pe->x, pe->y};
    const Vec2 frame_p = win - Vec2{_frame_rect.x, _frame_rect.y};
    // An open dialog takes every press and release.
    if (_modal_view.is_open()) {
        _modal_view.pointer(*pe, frame_p);
        return;
    }
    if (pe->action == PointerAction::PRESS && _hud.hit(frame_p, _frame_rect.w)) {
        // In a race the whole bar takes presses, and only its close button acts.
        const Rect b = _hud.pause_rect(_frame_rect.w);
        const bool on_button = Rect{b.x - 6, b.y - 6, b.w + 12, b.h + 12}.contains(frame_p);
        if (_play->racing()) {
            if (on_button) _nav->pause_pressed();
        } else {
            _nav->pause_pressed();
        }
        return;
    }
    _field_input(*pe, frame_p - Vec2{_field_rect.x, _field_rect.y});
}

// A press on a lasting toast (over the menus, the dialogs or the field) takes it away, and is
// not passed on.
bool VantuApp::_toast_tapped(const PointerEvent& e) {
    if (e.action != PointerAction::PRESS || e.button > 1) return false;
    const Vec2 field = Vec2{e.x, e.y} - Vec2{_frame_rect.x + _field_rect.x, _frame_rect.y + _field_rect.y};
    return _overlay->dismiss_toast_at(field);
}

void VantuApp::_field_input(const PointerEvent& e, Vec2 field) {
    VantuPlay& p = *_play;
    const Vec2 q = (field - _canvas_pos) * (1 / _fit);
    const bool can_aim = p.mode() == Mode::play && !p.projectile;
    switch (e.action) {
    case PointerAction::PRESS: {
        // The booster drawer and buttons sit over the field and take their presses first.
        if (_overlay->toggle_at(field)) {
            _overlay->drawer_open = !_overlay->drawer_open;
            p.sfx("toggle");
            return;
        }
        if (const std::string kind = _overlay->booster_at(field); !kind.empty()) {
            p.select_booster(kind);
            if (kind == "lightning" || kind == "fire") _overlay->drawer_open = false;
            return;
        }
        if (!can_aim || q.x < 0 || q.x > W) return;
        const double dx = q.x - VantuPlay::NEXT_POD.x, dy = q.y - VantuPlay::NEXT_POD.y;
        if (dx * dx + dy * dy < (VantuPlay::POD_R + 10) * (VantuPlay::POD_R + 10)) {
            p.swap();
            return;
        }
        if (q.y > VantuPlay::ORIGIN.y + 34) return;  // presses below the launcher do nothing
        _pointer = true;
        p.set_aiming(true);
        p.aim_at(q.x, q.y);
        return;
    }
    case PointerAction::RELEASE:
    case PointerAction::CANCEL: {
        if (!_pointer) return;
        _pointer = false;
        p.set_aiming(false);
        // Dragging back below the launcher is the way to take a shot back.
        if (e.action == PointerAction::CANCEL || q.y > VantuPlay::ORIGIN.y + 34) {
            toast("Shot cancelled");
            return;
        }
        p.fire();
        return;
    }
    case PointerAction::MOTION:
        // A mouse aims by hovering; a finger only while it is held down.
        if (!can_aim || !(_pointer || e.is_mouse)) return;
        if (q.y < VantuPlay::ORIGIN.y) p.aim_at(q.x, q.y);
        return;
    }
}

void VantuApp::_key(const KeyEvent& k) {
    VantuPlay& p = *_play;
    // Escape on the map goes back home, as its home button does.
    if (k.key == Key::ESCAPE && !k.repeat && p.mode() == Mode::map && !_modal_view.is_open()) {
        _nav->open_home();
        return;
    }
    // P and Escape pause and resume (in a race: arm and confirm leaving, as the x button does).
    if ((k.key == Key::P || k.key == Key::ESCAPE) && !k.repeat) {
        if (k.key == Key::ESCAPE && _modal_view.is_open() && p.mode() != Mode::pause) _nav->action("close");
        else _nav->pause_pressed();
        return;
    }
    if (_modal_view.is_open()) {
        if (!k.repeat && (k.key == Key::SPACE || k.key == Key::ENTER)) _nav->action("primary");
        return;
    }
    const bool playing = p.mode() == Mode::play;
    switch (k.key) {
    case Key::LEFT:
        if (playing) p.turn_aim(-AIM_STEP);
        break;
    case Key::RIGHT:
        if (playing) p.turn_aim(AIM_STEP);
        break;
    case Key::SPACE:
        if (playing && !k.repeat) p.fire();
        break;
    case Key::S:
        if (playing) p.swap();
        break;
    case Key::M:
        if (!k.repeat) {
            _nav->toggle_sound();
            toast(_settings.sound() ? "Sound on" : "Sound off");
        }
        break;
    case Key::R:
        if (playing && !p.racing() && !k.repeat) _duel->show_lobby();
        break;
    default: break;
    }
}

void VantuApp::_step_autoplay(Platform& p) {
    const AutoPilot::Step s = _pilot.step(*_play, _play->now());
    auto send = [&](PointerAction action, Vec2 q) {
        const Vec2 w = plane_to_window(q);
        PointerEvent e;
        e.action = action;
        e.x = w.x, e.y = w.y;
        e.button = action == PointerAction::MOTION ? 0 : 1;
        e.is_mouse = false;  // a finger: it aims only while held
        e.buttons_down = action != PointerAction::RELEASE;
        input(p, e);
    };
    switch (s.gesture) {
    case AutoPilot::Gesture::none: break;
    case AutoPilot::Gesture::press: send(PointerAction::PRESS, s.at); break;
    case AutoPilot::Gesture::move: send(PointerAction::MOTION, s.at); break;
    case AutoPilot::Gesture::release: send(PointerAction::RELEASE, s.at); break;
    case AutoPilot::Gesture::tap_pod:
        send(PointerAction::PRESS, s.at);
        send(PointerAction::RELEASE, s.at);
        break;
    case AutoPilot::Gesture::tap_panel: {
        // The dialog's main button: the next level, or the same one again.
        const Rect b = dialog_button("primary");
        if (b.empty()) break;
        const Vec2 at = to_plane({b.x + b.w / 2, b.y + b.h / 2});
        send(PointerAction::PRESS, at);
        send(PointerAction::RELEASE, at);
        break;
    }
    }
}
