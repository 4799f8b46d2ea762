/*
 * Moves simulated time and the scheduler together: run_until repeats frame, frame starts with
 * advance, and advance hops from one due time to the next until it reaches its target. Next_due is
 * asked afresh after every tick, because a fired timer may schedule another before the target.
 */
#include "engine/sim_engine.h"

SimulatedEngine::SimulatedEngine(uint64_t seed) : _random(seed) {
    _previous = engine::install({&_clock, &_scheduler, &_random, &_log});
    engine::hook_rules_log();
}

SimulatedEngine::~SimulatedEngine() { engine::install(_previous); }

void SimulatedEngine::advance(double ms) {
    const double target = _clock.monotonic_ms() + (ms > 0.0 ? ms : 0.0);
    // Stop at every due time on the way, so each timer sees the clock at its own moment.
    for (;;) {
        const std::optional<double> due = _scheduler.next_due();
        if (!due || *due > target) break;
        _clock.advance_to(*due);
        _scheduler.tick(_clock.monotonic_ms());
    }
    _clock.advance_to(target);
    _scheduler.tick(target);
}

void SimulatedEngine::frame(double dt_ms, const std::function<void(double)>& on_frame) {
    advance(dt_ms);
    _scheduler.frame(_clock.monotonic_ms());
    if (on_frame) on_frame(dt_ms / 1000.0);
}

bool SimulatedEngine::run_until(const std::function<bool()>& done, double max_ms, double dt_ms,
                                const std::function<void(double)>& on_frame) {
    // The limit is tested between frames, not inside one: from 0, with max_ms 100 and dt_ms 16,
    // the seventh frame starts at 96 and ends at 112.
    const double end = _clock.monotonic_ms() + max_ms;
    while (!done()) {
        if (_clock.monotonic_ms() >= end) return false;
        frame(dt_ms, on_frame);
    }
    return true;
}
