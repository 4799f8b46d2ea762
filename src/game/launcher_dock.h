#pragma once
// game/launcher_dock: the working corner at the bottom of the playfield.
//
// Draws, over the board, the launcher of the chosen skin with its smoothed aim and mechanical
// motion, the feeder pipe, the crank lever and the launcher's handle (the "shooter" part), then
// the "NEXT" pod, the companion who carries each bubble from the pod up to the launcher, the
// ammunition in all its movements (reloading after a shot, swapping, sliding in), the flying
// shot and the floating score labels (the "dock" part). Both animate every frame.
//
// Use: the board renderer owns one and calls draw() each frame in playfield units, after its
// cached board layers. The dock reads the play controller and never changes it; it keeps only
// the smoothed aim and one launcher Motion per skin, so switching launchers and back resumes
// where each left off. What it drew last (the companion's pose and foot, the carried bubble) is
// kept for read-back.
//
// Failures: missing launcher or companion art leaves that figure out; the pod, the ammunition
// and the labels are still drawn. Nothing throws.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/canvas.h"
#include "engine/text.h"
#include "game/board_view_sprites.h"
#include "game/cannon.h"
#include "game/play.h"

class LauncherDock {
public:
    // What the companion did in the last drawn frame.
    struct CompanionFrame {
        std::string pose;     // "" when its art is missing
        engine::Vec2 foot;    // where its foot stood (hop and lean included)
    };

    engine::FontRef title_font;  // the "NEXT" label
    engine::FontRef label_font;  // floating score labels

    // Draws the launcher and the dock for the controller at time t (ms), in playfield units.
    void draw(engine::Canvas& c, const VantuPlay& p, BubbleSprites& sprites, double t);

    // The event the resting companion shows at t (win, lose, a recent match...), from the mode,
    // the latest companion event, fever and a worried mascot.
    static std::string companion_event(const VantuPlay& p, double t);

    // ---- Read back (tests, the capture tour) --------------------------------------------------
    const CompanionFrame& companion() const { return _companion; }
    // Where the bubble being carried to the launcher was drawn; none outside a reload.
    const std::optional<engine::Vec2>& carried() const { return _carried; }
    // The smoothed aim the launcher was drawn with.
    double aim() const { return _vis; }

private:
    void _draw_shooter(engine::Canvas& c, double t);
    void _draw_feeder(engine::Canvas& c, double t, double aim, double nudge, const Cannon::Pose& pose);
    void _draw_dock(engine::Canvas& c, double t);
    void _draw_companion(engine::Canvas& c, double t, double aim, bool cycle, double progress, double swap);
    void _draw_labels(engine::Canvas& c);
    void _ammo(engine::Canvas& c, engine::Vec2 pos, int colour, const std::string& kind, float r);
    double _smoothed_aim(double aim, double t);

    const VantuPlay* _p = nullptr;       // during draw() only
    BubbleSprites* _sprites = nullptr;   // during draw() only
    double _vis = -1.5707963267948966, _vis_at = 0;
    std::map<std::string, Cannon::Motion, std::less<>> _motions;
    CompanionFrame _companion;
    std::optional<engine::Vec2> _carried;
};
