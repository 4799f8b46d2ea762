#pragma once
// ui/dialog_pictures: the painted pictures the dialogs show: a companion in one of its poses,
// the companions' faces and the launchers' thumbnails.
//
// Use: one instance per dialog view. draw_pose() stands the companion on the bottom of a box,
// fitted into it (the same mesh cut to the figure's outline that the dock draws, game/companion);
// draw_face() and draw_launcher() fit a thumbnail into a box, centred. The pictures come from
// Companion and Cannon, which read them under the data root the shell gives them on first use
// and keep them for the run, so this holds nothing of its own.
//
// Failures: a missing picture or atlas draws nothing; an unknown companion id draws the first
// companion, an unknown pose its "ready" pose; a launcher index out of range draws nothing.

#include <string_view>

#include "engine/canvas.h"

class DialogPictures {
public:
    // Companion id ("peach", "mint"...) in a pose ("happy", "worried", "ready"...), fitted into box.
    void draw_pose(engine::Canvas& c, std::string_view id, std::string_view pose, engine::Rect box,
                   float alpha = 1);
    // The companion's face thumbnail, fitted into box.
    void draw_face(engine::Canvas& c, std::string_view id, engine::Rect box, float alpha = 1);
    // Launcher thumbnail by index, fitted into box.
    void draw_launcher(engine::Canvas& c, int index, engine::Rect box, float alpha = 1);
    // Reads the companion's pose atlas and face now (start-up), so the first dialog that shows
    // them does not stall on decoding.
    void warm(engine::Canvas& c, std::string_view id);
};

// The largest rectangle of aspect w : h inside box, centred.
engine::Rect fit_inside(float w, float h, engine::Rect box);
