#pragma once
// ui/app_autoplay: the game playing itself, for demos and headless tests.
//
// AutoPilot looks at the play controller and decides what a player would do next, returning
// pointer gestures in board canvas units; the app shell turns them into window positions and
// feeds them through its own input handler, so an autoplayed shot takes exactly the path a
// player's press, drag and release take. It aims by trying a fan of angles, flying each as the
// controller will and settling the landing with the solo rules: pops and drops are good, a bubble
// set next to its own colour is a little good, a deep miss is a little bad. It holds each aim
// for a moment so the guide is visible, and taps a result panel after a pause.
//
// Plain object, no links kept; seeded, so a run with the same seed plays the same game.

#include <cstdint>
#include <optional>

#include "engine/geometry2d.h"
#include "engine/random.h"
#include "game/play.h"

class AutoPilot {
public:
    static constexpr int AIMS = 48;          // angles tried per colour
    static constexpr double THINK_MS = 260;  // pause before pressing, once the launcher is ready
    static constexpr double HOLD_MS = 320;   // the aim is held this long before the release
    static constexpr double TAP_MS = 1400;   // a result panel is read this long before the tap

    enum class Gesture { none, press, move, release, tap_pod, tap_panel };
    struct Step {
        Gesture gesture = Gesture::none;
        engine::Vec2 at;  // board canvas units
    };

    explicit AutoPilot(uint64_t seed = 1) : _noise(seed) {}

    // The next gesture at time now (ms of the play clock); Gesture::none to wait.
    Step step(const VantuPlay& play, double now);
    // The angle picked for the loaded bubble (and whether a swap first does better).
    double choose(const VantuPlay& play, bool& swap_first);

private:
    double _value_of(const VantuPlay& play, double angle, int colour, const std::string& kind) const;

    EngineRandom _noise;
    enum class Phase { idle, holding } _phase = Phase::idle;
    double _ready_at = -1;   // when the launcher was first seen ready
    double _pressed_at = 0;
    double _panel_at = -1;
    double _angle = 0;
    bool _swap_done = false;
};
