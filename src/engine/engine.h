#pragma once
// engine/engine: the process-wide platform services, reached from anywhere on the main thread.
//
//   engine::clock() ....... the monotonic and wall clocks (engine/clock.h)
//   engine::scheduler() ... timers and coroutine resumption (engine/scheduler.h, engine/task.h)
//   engine::random() ...... the global uniform random source (engine/random.h)
//   engine::log() ......... the error log (engine/error_log.h)
//
// By default these are the machine's clock, a scheduler on it, a random source seeded from the
// machine and a log that echoes to stderr, all made on first use and kept for the whole run.
// install() swaps in other services (SimulatedEngine in engine/sim_engine.h does this for tests
// and the balance tool) and returns the previous set, so a scope can put them back. Services
// installed must outlive their installation. Nothing here fails.

#include <string_view>

#include "engine/clock.h"
#include "engine/error_log.h"
#include "engine/random.h"
#include "engine/scheduler.h"

namespace engine {

struct Services {
    const Clock* clock = nullptr;  // nullptr: the default of that service
    Scheduler* scheduler = nullptr;
    EngineRandom* random = nullptr;
    ErrorLog* log = nullptr;
};

// ---- The services --------------------------------------------------------------------------
const Clock& clock();
Scheduler& scheduler();
EngineRandom& random();
ErrorLog& log();

// ---- Shorthands ----------------------------------------------------------------------------
// Monotonic milliseconds.
inline double now_ms() { return clock().monotonic_ms(); }
// Milliseconds since the Unix epoch.
inline double wall_ms() { return clock().wall_ms(); }
// Writes one line to the error log.
inline void log_error(std::string_view line) { log().write(line); }

// ---- Installation --------------------------------------------------------------------------
// The services in use (defaults shown as nullptr).
Services installed();
// Uses these services from now on; returns the previous ones.
Services install(const Services& services);
// Sends the rules' reports (an unknown power-up kind) to the current error log. Idempotent.
void hook_rules_log();

}  // namespace engine
