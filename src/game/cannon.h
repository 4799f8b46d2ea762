#pragma once
// game/cannon: the launcher at the bottom of the playfield, drawn from a painted part atlas.
//
// Each skin ("candy", "brass", ...) is an atlas of parts (art/painted/cannon/cannon-<key>.png)
// with a layout of their rectangles and pivots (cannon-<key>.json) and a shop thumbnail
// (cannon-<key>-thumb.png), all under the data root. A small mechanical model animates it: the
// barrel turns with the aim and recoils on a damped spring, the springs squash with the recoil,
// the gear turns with the aim and clicks on one tooth per loaded bubble, the flywheel spins up
// on each shot and coasts down, and the gauge needle follows the aim and kicks when firing.
//
//   Cannon::set_data_root(dir);
//   Cannon::Pose pose = Cannon::update(motion, now, aim, fired_at, loaded_at, aiming, reduced);
//   Cannon::draw(c, "brass", pose, nudge);     // false when the skin's art is missing
//   Cannon::thumb(c, "jade");                  // the shop picture
//
// The caller owns one Motion per skin (so switching skins resumes where each left off). Skin
// layouts are read on first use and kept for the run, a missing one included (not retried);
// textures belong to the canvas that made them. Failures: a missing or malformed layout or atlas
// makes draw() return false and draw nothing; a missing thumbnail is a null picture.

#include <string>
#include <string_view>

#include "engine/canvas.h"

class Cannon {
public:
    // Layout, playfield units around the launcher origin.
    static constexpr double RECOIL_PX = 9, BARREL_LEN = 78, BASE_W = 132, BASE_DY = 14, GEAR_D = 76;
    static constexpr double SPRING_LAT = 23, SPRING_W = 16, SPRING_FROM = -2;
    static constexpr engine::Vec2 ORIGIN{200, 576};

    // The mechanical state of one skin between frames.
    struct Motion {
        double spin_v = 0, spin = 0;  // flywheel speed (rad/s) and angle
        double seen_fire = -1e9, seen_load = -1e9;
        double last = -1;
        double gear_tick = 0, tick_from = 0, tick_at = -1e9;
        bool started = false;
    };
    // The launcher's pose for one frame (radians, units).
    struct Pose {
        double rot = 0, recoil = 0, squash = 1, gear = 0, fly = 0, needle = 0, vent = 0;
    };

    // Damped swings after a shot, since in seconds: both start at 1 and settle to 0.
    static double recoil_of(double since);
    static double kick_needle(double since);

    // Advances a motion record to now (ms) and gives the pose.
    static Pose update(Motion& m, double now, double aim, double fired_at = -1e9, double loaded_at = -1e9,
                       bool aiming = false, bool reduced = false);

    static void set_data_root(std::string dir);
    // The skin's layout and atlas could be read.
    static bool has_skin(std::string_view key);
    // Draws the launcher of a skin in the pose, moved sideways by nudge; false if its art is missing.
    static bool draw(engine::Canvas& c, std::string_view key, const Pose& pose, double nudge = 0);
    // Reads the skin and makes its atlas texture now, so the first frame of play does not stall.
    static void warm(engine::Canvas& c, std::string_view key);
    // The skin's shop thumbnail; a null picture when it is missing.
    static engine::Picture thumb(engine::Canvas& c, std::string_view key);
};
