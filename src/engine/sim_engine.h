#pragma once
// engine/sim_engine: the engine in simulated time, for tests and the balance tool.
//
// A SimulatedEngine owns a simulated clock, a scheduler on it, a seeded random source and a quiet
// error log, and installs them as the process-wide services for its lifetime (the previous ones
// come back when it is destroyed). Time moves only through advance() and frame(): a two-minute
// level runs in milliseconds, and every timer fires exactly at its due time on the way, as if the
// frames had fallen on it.
//
// Declare it before anything that uses the engine (a play controller, a client), so those are
// destroyed first. One at a time per process; nesting works and restores in reverse order.

#include <cstdint>
#include <functional>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/error_log.h"
#include "engine/random.h"
#include "engine/scheduler.h"

class SimulatedEngine {
public:
    explicit SimulatedEngine(uint64_t seed = 1);
    ~SimulatedEngine();
    SimulatedEngine(const SimulatedEngine&) = delete;
    SimulatedEngine& operator=(const SimulatedEngine&) = delete;

    SimulatedClock& clock() { return _clock; }
    Scheduler& scheduler() { return _scheduler; }
    EngineRandom& random() { return _random; }
    ErrorLog& log() { return _log; }
    double now() const { return _clock.monotonic_ms(); }

    // Moves the clock on by ms, firing each timer at its own due time on the way.
    void advance(double ms);
    // One frame of dt_ms: the clock moves on (timers firing on the way), the scheduler runs its
    // frame step, then on_frame gets dt in seconds, as the app's frame callback would.
    void frame(double dt_ms, const std::function<void(double)>& on_frame = {});
    // Frames of dt_ms until done() holds (checked before each frame) or max_ms has passed;
    // returns whether done() held.
    bool run_until(const std::function<bool()>& done, double max_ms, double dt_ms,
                   const std::function<void(double)>& on_frame = {});

private:
    SimulatedClock _clock;
    Scheduler _scheduler{_clock};
    EngineRandom _random;
    ErrorLog _log{false};
    engine::Services _previous;
};
