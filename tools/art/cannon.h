#pragma once
// tools/art cannon: the launcher part atlases. Shared with the previews, which assemble a
// launcher from its atlas exactly the way the game does.

#include "canvas.h"

#include <string>

namespace art {

struct Part {
    int x, y, w, h;
    double px, py;  // pivot inside the rectangle (unused for the base)
};

struct CannonLayout {
    Part base, gear, spring, barrel, flywheel, gauge, needle, vent;
    double socket_y, socket_split;
};

// The layout every skin shares (the atlas places each part at the same rectangle).
const CannonLayout& cannon_layout();

// Draws the launcher from an atlas with the game's assembly rules, origin at (ox, oy) in the
// current user space (playfield units), barrel turned by rot (0 = straight up).
void assemble_cannon(cairo_t* cr, const Picture& atlas, double ox, double oy, double rot,
                     double recoil = 0, double squash = 1, double gear = 0, double fly = 0,
                     double needle = 0);

// Paints one skin's atlas (used by paint_cannons and the previews).
Picture paint_cannon_atlas(const std::string& skin);

}  // namespace art
