#pragma once
// ui/dialog_pictures: the painted pictures the dialogs show: a companion in one of its poses
// (from the companion's pose atlas), the companions' faces and the launchers' thumbnails.
//
// Use: one instance per dialog view, given the data root. draw_pose() and draw_face() fit the
// picture into a box keeping its aspect (centred); draw_launcher() does the same for a launcher
// index 0..6. Pictures are read on first use and kept for the run (release() lets them go
// before the canvas ends). The figure that moves in play is drawn by the game's own companion;
// this module only shows still pictures, so that figure can take its place here later.
//
// Failures: a missing or broken picture or atlas layout draws nothing; an unknown companion id
// or pose, or a launcher index out of range, draws nothing.

#include <map>
#include <string>
#include <string_view>

#include "engine/canvas.h"

class DialogPictures {
public:
    explicit DialogPictures(std::string data_root) : _root(std::move(data_root)) {}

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
    void release();

private:
    struct Atlas {
        engine::Picture sheet;
        std::map<std::string, engine::Rect, std::less<>> poses;  // pixel rectangles in the sheet
    };
    const Atlas& _atlas(engine::Canvas& c, std::string_view id);
    const engine::Picture& _picture(engine::Canvas& c, const std::string& path);

    std::string _root;
    std::map<std::string, Atlas, std::less<>> _atlases;
    std::map<std::string, engine::Picture, std::less<>> _pictures;  // by path; null when unreadable
};

// The largest rectangle of aspect w : h inside box, centred.
engine::Rect fit_inside(float w, float h, engine::Rect box);
