#pragma once
// game/board_view: the board renderer, a pure view of the play controller.
//
// Draws, in playfield units (400 x 711, y down), the ceiling with its miss lamps, the danger
// line, the bubbles with shadows, breathing, ceiling shiver, landing ripples and the grey-out of
// a lost level, the aiming guide, the short-lived effects (rising arrivals, pop rings, rockets,
// sparks and falling bubbles, the shot's trail), then, through its LauncherDock (game/launcher_dock),
// the launcher with its feeder and the dock (the "NEXT" pod, the companion, the ammunition, the
// flying shot, score labels).
//
// Use: the app shell makes one, sets `play` (and optionally the fonts), and
// calls draw() once per frame with where the 400 x 711 canvas sits and how much it is scaled.
// The board is drawn again only when something moved or every IDLE_MS while idle, and in
// between replayed as recorded geometry (Canvas::begin_recording); the effects (alive only while the board is busy anyway), the shooter and the dock
// animate every frame and are drawn straight onto the canvas above it. The view never changes the controller and takes no input.
//
// Lifetimes: pictures and layers are made on first use on the canvas passed in and kept; call
// release() before the canvas goes. The launcher and companion art are read from the roots given
// to Cannon and Companion. Failures: no controller draws nothing; missing launcher art or fonts
// leave those parts out; nothing throws.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/canvas.h"
#include "engine/random.h"
#include "engine/text.h"
#include "game/board_view_sprites.h"
#include "game/launcher_dock.h"
#include "game/navigation.h"
#include "game/play.h"

// One launcher of the shop table.
struct ShooterInfo {
    const char* name;
    const char* cannon;  // skin key of its art
    int drop;            // design units from the origin down to the ledge's line
    int price;           // coins; 0 for the free ones
};

class BoardView {
public:
    static constexpr double IDLE_MS = 42.0;      // idle redraw period of the board
    static constexpr double P = 400.0 / 360.0;   // design units to playfield units
    static constexpr double PEARL_STEP = 7;      // guide path step
    static constexpr int FREE_SHOOTERS = 4;
    static constexpr std::array<ShooterInfo, 7> SHOOTERS{{
        {"Candy", "candy", 40, 0}, {"Brass", "brass", 40, 0}, {"Frost", "frost", 40, 0},
        {"Royal", "royal", 40, 0}, {"Amethyst", "amethyst", 40, 400}, {"Jade", "jade", 40, 900},
        {"Inferno", "inferno", 40, 1600},
    }};

    BoardView();
    ~BoardView();
    BoardView(const BoardView&) = delete;
    BoardView& operator=(const BoardView&) = delete;

    VantuPlay* play = nullptr;          // set once by the shell; unset: nothing is drawn
    engine::FontRef title_font;         // the "NEXT" label
    engine::FontRef label_font;         // floating score labels

    // Draws the whole view with the 400 x 711 canvas at `pos` scaled by `fit` (window units).
    void draw(engine::Canvas& canvas, engine::Vec2 pos, float fit);
    // Bakes the sprites and loads the current launcher's and companion's art now (start-up),
    // not on first draw.
    void warm(engine::Canvas& canvas);
    // Releases every picture and layer (before the canvas goes).
    void release();

    // ---- Read back (tests, the debug overlay) ----------------------------------------------
    // How many times the board was drawn afresh (not replayed).
    uint64_t layer_redraws() const { return _redraws; }
    // The current shake offset in playfield units.
    engine::Vec2 shake() const { return _shake; }
    // The aiming guide's path for the controller's state (cached on its key).
    const std::vector<engine::Vec2>& guide_path();
    // The bubble painter (the app's dialogs draw stars and bubbles with it too).
    BubbleSprites& sprites() { return _sprites; }
    // The launcher and its dock, as last drawn (the companion's pose, the carried bubble).
    const LauncherDock& dock() const { return _dock; }

private:
    bool _frame_step();
    void _draw_board(engine::Canvas& c);
    void _draw_fx(engine::Canvas& c);
    void _draw_ceiling(engine::Canvas& c, double t);
    void _danger_line(engine::Canvas& c, double t);
    std::vector<engine::Vec2> _ripple_offsets(const std::vector<engine::Vec2>& points) const;
    void _trajectory(engine::Canvas& c, double t);
    void _gray_over(engine::Canvas& c, engine::Vec2 at, float r, float g);
    void _bubble(engine::Canvas& c, engine::Vec2 pos, int colour, float r = 19, float alpha = 1,
                 std::string_view kind = "color");

    BubbleSprites _sprites;
    engine::Recording _board;           // the board as last drawn, replayed while it holds still
    engine::Vec2 _drawn_at;             // where it was drawn (window units), its scale and pixel ratio
    float _drawn_fit = 0, _drawn_ratio = 0;
    engine::Vec2 _shake;
    std::vector<double> _signature;
    Mode _sig_mode = Mode::play;
    double _idle_at = -1e9;
    uint64_t _redraws = 0;
    std::vector<double> _guide_key;
    std::vector<engine::Vec2> _guide;
    EngineRandom _shake_random{0x5EED};
    LauncherDock _dock;
};
