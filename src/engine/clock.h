#pragma once
// engine/clock: the two clocks of the game.
//
//   monotonic_ms() .. milliseconds that never go back; all game, effect, timer and network timing.
//                     It is always well above 0, because the play state uses 0 to mean "not yet"
//                     (no failure running, no reload cycle begun).
//   wall_ms() ....... milliseconds since the Unix epoch; only for durations the race server sends
//                     (race clock, countdown, garbage fuse), which are added to it on arrival.
//
//   thread_cpu_ms() . CPU time the calling thread has used, in milliseconds: what a piece of the
//                     frame costs, whatever else the machine runs (the steady clock where the
//                     platform cannot tell, as on the web).
//
// SystemClock reads the machine; SimulatedClock moves only when told, so tests and the balance
// tool run minutes of play in milliseconds. The process-wide clock is engine::clock()
// (engine/engine.h). Both are plain objects with no failure modes.

#include <cstdint>

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds, with a fraction.
    virtual double monotonic_ms() const = 0;
    // Milliseconds since the Unix epoch, with a fraction.
    virtual double wall_ms() const = 0;
};

// The machine's steady and system clocks. The monotonic reading starts at START_MS when the
// object is made, so it is positive from the first frame on.
class SystemClock final : public Clock {
public:
    static constexpr double START_MS = 1000.0;

    SystemClock();
    double monotonic_ms() const override;
    double wall_ms() const override;

private:
    int64_t _origin_ns;  // steady_clock reading at construction
};

// A clock that stands still until advanced. Both readings move together.
class SimulatedClock final : public Clock {
public:
    // The first monotonic reading, and the wall reading that goes with it (2026-01-01 UTC).
    static constexpr double START_MS = 1000.0;
    static constexpr double START_WALL_MS = 1767225600000.0;

    double monotonic_ms() const override { return _mono; }
    double wall_ms() const override { return _wall; }

    // Moves both readings forward by ms (a negative ms is ignored: the clock never goes back).
    void advance(double ms);
    // Moves to a monotonic reading; earlier readings are ignored.
    void advance_to(double monotonic_ms);

private:
    double _mono = START_MS;
    double _wall = START_WALL_MS;
};

// CPU time of the calling thread in milliseconds (see the top of this file).
double thread_cpu_ms();
