/*
 * Turns an on/off pattern into timed pulses, then sends those due now straight to the platform and
 * leaves the rest to timers.
 */
#include "ui/buzzer.h"

#include <algorithm>

std::vector<std::pair<int, int>> Buzzer::pulses(const std::vector<int>& pattern) {
    std::vector<std::pair<int, int>> out;
    int t = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (i % 2 == 0) {
            // Lengthening a pulse delays what follows: {10, 20, 50} gives (0, 28) and (48, 50).
            const int length = std::max(pattern[i], MIN_MS);
            out.emplace_back(t, length);
            t += length;
        } else {
            t += std::max(0, pattern[i]);
        }
    }
    return out;
}

void Buzzer::buzz(engine::Platform& p, const std::vector<int>& pattern) {
    for (const auto& [start, length] : pulses(pattern)) {
        if (start <= 0) {
            p.vibrate(length);
        } else {
            engine::Platform* platform = &p;
            const int ms = length;
            _timers.after(start, [platform, ms] { platform->vibrate(ms); });
        }
    }
}
