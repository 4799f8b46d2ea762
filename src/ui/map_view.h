#pragma once
// ui/map_view: the scrolling campaign map on which the player picks one of the 60 levels.
//
// A tall painted map (art/painted/map.jpg) is drawn ZOOM times as wide as the view, centred, and
// scrolls vertically under the finger or the wheel; a release after a drag keeps the last
// velocity as a fling that keeps 5 % of its speed per second. The level nodes sit where the
// road file (art/painted/road.json) puts them: locked nodes show a lock, open ones their number
// and stars, every fifteenth is a gold-glowing boss, and the current level pulses with the
// companion standing beside it under "YOU". A top bar holds the home button, the coins and the
// name of the world in view (it follows the scroll).
//
// Use: the shell fills the fields, calls open() each time it shows the map, frame(dt) every
// frame (the fling and the clock that samples drag speed), draw() while shown and routes
// pointer and wheel events here. All positions are view units from the rect's corner, except
// the events, which come in the units of the rect the view was drawn into.
//
// Failures: without the road file (or with one that is not a JSON object) the nodes stand in
// a vertical line at the middle with even spacing; without the map picture the view's blue
// shows through. Nothing is reported.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/canvas.h"
#include "engine/input.h"
#include "ui/home_view.h"

// The road file: every member optional. A nodes list is used only with 60 pairs, a worlds list
// only with 5 numbers.
struct MapRoad {
    float w = 667;
    std::optional<float> h;        // 4000 for the content height, 2000 for the sample lookup
    std::vector<engine::Vec2> nodes;  // fractions of the map's width and height, level 1 first
    std::vector<float> x;          // road x fractions every `step` road units from the top
    float step = 8;
    std::vector<float> worlds;     // world boundaries as fractions of the map's height

    // Reads the file's text; anything that is not a JSON object gives the defaults.
    static MapRoad parse(std::string_view json_text);
};

class MapView {
public:
    static constexpr float ZOOM = 1.3f;
    static constexpr float DRAG_SLOP = 6;  // units a press may move and still be a tap

    // ---- Fields (set by the shell before open()) ---------------------------------------------
    long long coins = 0;
    int level = 1;
    int unlocked = 1;
    std::map<std::string, int> stars;  // best stars by level number in decimal
    std::string companion = "peach";
    CompanionPainter paint_companion;  // none: no companion is drawn

    // ---- State -------------------------------------------------------------------------------
    float scroll = 0;  // content units scrolled; 0 shows the top of the map

    // ---- Events ------------------------------------------------------------------------------
    std::function<void()> home_pressed;
    std::function<void(int)> level_chosen;
    std::function<void(int)> locked_chosen;  // a tap on a locked level's node

    // Reads the road file under data_root (ends in '/'); the picture comes on the first draw.
    explicit MapView(std::string data_root = UiKit::data_root());

    // The rectangle the view occupies (draw() sets it too); open() and hits use its size.
    void place(engine::Rect rect) { _rect = rect; }
    // Scrolls the current level's node to 55 % of the view's height and stops any fling.
    void open();
    // Advances the clock by dt seconds and carries a fling on.
    void frame(double dt);
    // Draws the map into rect; t_ms is the game clock (the pulse and the bob).
    void draw(engine::Canvas& c, engine::Rect rect, double t_ms);
    // Primary press, motion while dragging and release; returns whether it was used.
    bool pointer(const engine::PointerEvent& e);
    // The wheel: 60 units a notch; always used.
    bool wheel(const engine::WheelEvent& e);

    // ---- Geometry (view units) -----------------------------------------------------------------
    float content_h() const;
    float max_scroll() const;
    // The y fraction of level n's node, and the road's x fraction at a y fraction.
    float level_fraction(int n) const;
    float x_fraction(float y_fraction) const;
    // Level n's node centre on screen at the current scroll.
    engine::Vec2 node_centre(int n) const;
    // The unlocked level whose node is under p, lowest level first.
    std::optional<int> node_at(engine::Vec2 p) const;
    // The locked level whose node is under p (the map's levels past `unlocked`).
    std::optional<int> locked_node_at(engine::Vec2 p) const;
    // The world label's top in content units (w = 0 .. 3).
    float label_top(int w) const;
    // World w's name pill on screen at the current scroll.
    engine::Rect label_pill(int w) const;
    // The companion and its "YOU" beside the current level, as last drawn (empty: not drawn).
    engine::Rect pin_rect() const { return _pin_rect; }

    // The level whose node is nearest the view's middle: the top bar shows its world's name.
    int level_in_view() const;

    enum class NodeState { LOCKED, OPEN, CURRENT };
    NodeState state_of(int n) const;
    // Stars earned on level n (0 when none are recorded).
    int stars_of(int n) const;

    // The top bar's world name in avail units: the font size (15 down to 11) and the box width.
    struct TitleFit {
        float size, width;
    };
    static TitleFit fit_title(std::string_view text, float avail);

    const MapRoad& road() const { return _road; }
    float velocity() const { return _velocity; }
    bool dragging() const { return _dragging; }
    engine::Rect home_rect() const { return _home_rect; }

private:
    void _draw_node(engine::Canvas& c, int n, engine::Vec2 at, double t_ms);
    void _draw_top_bar(engine::Canvas& c);
    void _draw_pin(engine::Canvas& c, engine::Vec2 node, double t_ms);
    float _clamp(float s) const;

    std::string _root;
    MapRoad _road;
    bool _loaded = false;
    engine::Picture _map;
    engine::Rect _rect{0, 0, 400, 711};
    engine::Rect _home_rect;
    engine::Rect _pin_rect;

    double _now = 0;  // seconds
    bool _dragging = false, _moved = false;
    engine::Vec2 _press;
    float _press_scroll = 0;
    float _velocity = 0;  // units per second; positive scrolls the content down
    float _last_y = 0;
    double _last_t = 0;
};
