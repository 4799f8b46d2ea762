/*
 * Turns a bubble count into a cleared percentage and draws a bar that eases toward it.
 */
#include "ui/progress_strip.h"

#include <algorithm>

using namespace engine;

float ProgressStrip::cleared(int bubbles, int initial) {
    // The divisor is at least 1, so an initial of 0 never divides by zero.
    return std::max(0.0f, 100.0f - 100.0f * static_cast<float>(bubbles) / static_cast<float>(std::max(1, initial)));
}

// The factor stops at 1, so a frame longer than 0.1 s lands on the target instead of overshooting.
void ProgressStrip::step(double dt) { shown += (target - shown) * static_cast<float>(std::min(1.0, 10 * dt)); }

void ProgressStrip::draw(Canvas& c, const Rect& r) const {
    c.fill_rect(r, hex("#12232a"));
    const float w = r.w * std::clamp(shown, 0.0f, 100.0f) / 100;
    if (w > 0) c.fill_rect({r.x, r.y, w, r.h}, hex("#9ec6b2"));
}
