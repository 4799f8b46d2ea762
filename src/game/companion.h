#pragma once
// game/companion: how a companion moves and how it is drawn.
//
// Two halves. The motion helpers are pure functions of time and progress: where a carried bubble
// is on its way from the "NEXT" pod to the launcher, which pose the companion takes while
// loading, carrying and resting, and how far it leans with the aim. The drawing half paints a
// pose from the companion's painted atlas (art/companions/<id>.json and .png under the data
// root) as a textured mesh cut to the figure's outline, so the atlas cell's empty corners cost
// nothing and never cover what lies behind them.
//
//   Companion::set_data_root(dir);                              once, by the shell
//   Companion::draw(c, "mint", "happy", Companion::LAYOUT);     at its foot point, normal size
//   Companion::draw_fit(c, id, "ready", box);                   its atlas cell fitted into a box (dialogs)
//   Companion::draw_figure_fit(c, id, "ready", box);            the figure itself fitted (home, map)
//
// Every id goes through CompanionRoster::by_id first, so an unknown id draws the first companion.
// A pose the atlas lacks falls back to "ready".
//
// Caches (class-level, for the whole run, never emptied): per id the parsed description, the
// decoded atlas and the pose meshes by requested name; the textures belong to the canvas that
// made them and are made again on another canvas. Failures: a missing or unreadable description
// or atlas makes ready_to_draw() false and every drawing call draw nothing (it is not retried);
// an outline that cannot be triangulated falls back to the pose's whole rectangle.

#include <string>
#include <string_view>
#include <vector>

#include "engine/canvas.h"

class Companion {
public:
    using Vec2 = engine::Vec2;

    // ---- Timing and dock layout (playfield units, ms) ----------------------------------------
    static constexpr double SWAP_MS = 340;
    static constexpr Vec2 LAYOUT{143, 621};                  // the companion's foot in the dock
    static constexpr Vec2 OPERATOR_GRIP{162.125f, 603.5625f};  // the feeder knob at rest
    static constexpr Vec2 TRANSFER{175, 600};                // first waypoint of the loading path
    static constexpr Vec2 LIFT{190, 574};                    // second waypoint, under the muzzle

    // ---- Motion helpers (pure) ----------------------------------------------------------------
    static double clamp01(double v);
    // Smoothstep of clamp01(v).
    static double smooth(double v);
    // From a to b by p, bowed upward by lift at the middle.
    static Vec2 arc(Vec2 a, Vec2 b, double p, double lift);
    // Where a carried bubble is: held at the pod, then over the transfer and lift points to origin.
    static Vec2 loading_point(double progress, Vec2 pod, Vec2 origin);
    // "pickup", "push", "lift", then "ready" as the loading progresses.
    static std::string_view loading_pose(double progress);
    // The loading pose, except a "push" in the first 80 ms after a shot.
    static std::string_view carry_pose(double since_ms, double progress, bool firing);
    // "happy" for good news, "worried" for bad, else "ready".
    static std::string_view resting_pose(std::string_view event);
    // A sideways lean of up to 2 units that follows the aim.
    static double lean(double angle);

    // ---- Pose meshes (canvas-free; tests read them) ------------------------------------------
    struct PoseMesh {
        std::vector<Vec2> points;  // atlas pixels relative to the pivot (the foot)
        std::vector<Vec2> uvs;     // 0..1 over the atlas
        std::vector<uint32_t> indices;
        Vec2 size;                 // the pose rectangle, pixels
        Vec2 pivot;                // the foot inside it, pixels
        bool clipped = false;      // cut to the outline (false: the whole rectangle)
    };

    // Folder the companion art is read from (ends in '/'). Entries loaded under an older root stay.
    static void set_data_root(std::string dir);
    // The description and the atlas of the id are both present.
    static bool ready_to_draw(std::string_view id);
    // Playfield units per atlas pixel at the normal size; 0.14 without a description.
    static double pixel_scale(std::string_view id);
    // The mesh of a pose (built on first request, cached under the requested name); null when
    // the companion is not ready to draw.
    static const PoseMesh* mesh(std::string_view id, std::string_view pose);

    // ---- Drawing -----------------------------------------------------------------------------
    // The pose with its foot on `foot` at k times the normal size; flip mirrors it left-right;
    // the atlas colours are multiplied by modulate. silhouette: a flat figure of the modulate
    // colour (its shadow copy) instead of the painted one.
    static void draw(engine::Canvas& c, std::string_view id, std::string_view pose, Vec2 foot, double k = 1,
                     bool flip = false, engine::Color modulate = engine::WHITE, bool silhouette = false);
    // The pose scaled to fit box, centred horizontally and standing on its bottom edge.
    static void draw_fit(engine::Canvas& c, std::string_view id, std::string_view pose, engine::Rect box,
                         bool flip = false, engine::Color modulate = engine::WHITE, bool silhouette = false);
    // The pose scaled so the figure itself (its outline, not the atlas cell with its margins)
    // fills box, centred horizontally and standing on its bottom edge: the screens that show
    // the companion as a character of its own (home, the map's pin) use it.
    static void draw_figure_fit(engine::Canvas& c, std::string_view id, std::string_view pose, engine::Rect box,
                                bool flip = false, engine::Color modulate = engine::WHITE, bool silhouette = false);
    // Reads the companion's art and makes its atlas texture now, so its first drawing in play
    // does not stall a frame.
    static void warm(engine::Canvas& c, std::string_view id);
    // The shop thumbnail (art/companions/<id>-thumb.png); a null picture when it is missing.
    static engine::Picture thumb(engine::Canvas& c, std::string_view id);
};
