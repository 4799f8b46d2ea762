/*
 * Each accessor looks at g_installed on every call and falls back to a function-local static, so a
 * default is built only if it is needed.
 */
#include "engine/engine.h"

#include "rules/rules_log.h"

namespace {

engine::Services g_installed;

const SystemClock& default_clock() {
    static const SystemClock clock;
    return clock;
}

Scheduler& default_scheduler() {
    // Takes default_clock(), not clock(), so a clock installed on its own is not handed to this
    // scheduler.
    static Scheduler scheduler(default_clock());
    return scheduler;
}

EngineRandom& default_random() {
    static EngineRandom random(machine_seed());
    return random;
}

ErrorLog& default_log() {
    static ErrorLog log(true);
    return log;
}

void forward_rules_report(std::string_view message) { engine::log().write(message); }

}  // namespace

namespace engine {

const Clock& clock() { return g_installed.clock ? *g_installed.clock : default_clock(); }
Scheduler& scheduler() {
    return g_installed.scheduler ? *g_installed.scheduler : default_scheduler();
}
EngineRandom& random() { return g_installed.random ? *g_installed.random : default_random(); }
ErrorLog& log() { return g_installed.log ? *g_installed.log : default_log(); }

Services installed() { return g_installed; }

Services install(const Services& services) {
    // The whole set is replaced: a null field brings back that service's default, so changing just
    // one means starting from installed().
    const Services previous = g_installed;
    g_installed = services;
    return previous;
}

void hook_rules_log() { set_rules_log(&forward_rules_report); }

}  // namespace engine
