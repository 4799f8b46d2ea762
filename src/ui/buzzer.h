#pragma once
// ui/buzzer: vibration patterns played through the platform's vibrator.
//
// A pattern is a list of alternating on and off durations in ms, starting with "on". Every
// pulse lasts at least MIN_MS (shorter ones are not felt on most phones) and so does every slot
// a pulse takes; the first pulse starts at once and the later ones on one-shot timers.
//
//   Buzzer buzzer(engine::scheduler());
//   if (vibration_on) buzzer.buzz(platform, {30, 60, 30});   // two short pulses
//
// The caller checks the player's vibration switch. Platforms without a vibrator (the desktop)
// ignore the calls; the web asks the browser. A pulse already scheduled still runs if the
// switch turns off meanwhile. The platform must outlive the
// buzzer's pending pulses, which the buzzer withdraws when it goes.

#include <utility>
#include <vector>

#include "engine/platform.h"
#include "engine/scheduler.h"

class Buzzer {
public:
    static constexpr int MIN_MS = 28;

    explicit Buzzer(Scheduler& s) : _timers(s) {}

    // Plays the pattern: the first pulse now, the others on timers.
    void buzz(engine::Platform& p, const std::vector<int>& pattern);
    // The pulses of a pattern as (start, length) pairs in ms from now.
    static std::vector<std::pair<int, int>> pulses(const std::vector<int>& pattern);

private:
    TimerGroup _timers;
};
