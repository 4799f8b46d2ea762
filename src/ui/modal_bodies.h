#pragma once
// ui/modal_bodies: the body block each dialog kind stacks under its title and copy: the level
// complete rewards, the pause dialog's sound and music chips, the settings rows (sound switch,
// music volume slider, vibration switch), the four how-to-play steps, the race scores and the
// companion and launcher picker.
//
// Use: the dialog view asks size_of(kind) while it lays its blocks out and calls draw() with
// the block's area (the full inner width, starting inside the box's padding). A block reads the
// view's shared fields (coins, launchers, companion, settings) and registers its tappable parts
// in the view's button list with their action ids ("chip:sound", "sw:vibration", "shooter:5",
// "companion:mint"); the settings block also records the slider's track for the view's drag.
// Blocks draw only; nothing here acts on a tap. Nothing fails.

#include <optional>
#include <string_view>

#include "engine/canvas.h"

class ModalView;

namespace modal_body {

// A body block's height, margins and width (a fraction of the inner width).
struct Size {
    float h, top, bottom, width = 1;
};
// The kind's body block; none for kinds without one. Settings grows a row for the usage ping's
// switch where the build sends the ping (ping_row).
std::optional<Size> size_of(std::string_view kind, bool ping_row = false);
// Draws the open kind's body block into its area.
void draw(engine::Canvas& c, ModalView& view, engine::Rect area);

// One how-to-play step: title and text.
struct Step {
    const char *title, *text;
};
inline constexpr Step STEPS[4] = {{"Aim", "Drag, then let go to shoot."},
                                  {"Match 3", "Same colour bubbles pop."},
                                  {"Bank shots", "Bounce off the wall to reach hidden spots."},
                                  {"Plan ahead", "Check Next, then choose your shot."}};

}  // namespace modal_body
