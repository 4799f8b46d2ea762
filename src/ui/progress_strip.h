#pragma once
// ui/progress_strip: the thin bar under the race HUD that shows how much of the own board is
// cleared.
//
// The shell sets the target (percent of the board cleared, 0..100) whenever the board changes,
// calls step(dt) every frame so the drawn fill eases toward it, and draws it just under the race
// bar while a race is on. Plain data, no resources, nothing fails.

#include "engine/canvas.h"

struct ProgressStrip {
    static constexpr float HEIGHT = 3;

    float shown = 0;   // the drawn fill, percent
    float target = 0;  // the wanted fill, percent

    // The share of the board cleared: none at the start, 100 when empty.
    static float cleared(int bubbles, int initial);
    // Eases the fill toward the target, a tenth of a second to get most of the way.
    void step(double dt);
    // The strip across r: its dark track, then the fill from the left.
    void draw(engine::Canvas& c, const engine::Rect& r) const;
};
