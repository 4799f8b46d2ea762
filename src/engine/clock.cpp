/*
 * Derives millisecond readings from a stored origin for the machine clock, and moves both
 * simulated readings through one shared step.
 */
#include "engine/clock.h"

#include <chrono>
#include <ctime>

namespace {

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

SystemClock::SystemClock() : _origin_ns(steady_ns()) {}

double SystemClock::monotonic_ms() const {
    // The subtraction is done on integers, before the conversion to double, so no nanoseconds are
    // rounded away first; 2,500,000 ns after construction reads 1002.5.
    return START_MS + static_cast<double>(steady_ns() - _origin_ns) / 1e6;
}

double SystemClock::wall_ms() const {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count()) /
           1000.0;
}

void SimulatedClock::advance(double ms) {
    // Written as a negated test so that NaN is turned away too; `ms <= 0.0` would let it into both
    // readings.
    if (!(ms > 0.0)) return;
    _mono += ms;
    _wall += ms;
}

void SimulatedClock::advance_to(double monotonic_ms) { advance(monotonic_ms - _mono); }

double thread_cpu_ms() {
#if defined(CLOCK_THREAD_CPUTIME_ID) && !defined(__EMSCRIPTEN__)
    timespec ts{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) == 0) return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
#endif
    return static_cast<double>(steady_ns()) / 1e6;
}
