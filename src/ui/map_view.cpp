/*
 * Places a long painted map and its level nodes from fractions of the map's size, draws them at
 * the current scroll, and turns presses into drags, flings or level choices. The road data is read
 * once at construction; from then on drawing and hit tests go through the same geometry methods,
 * so a tap lands where a node is seen. They share the view's rectangle and the scroll offset, and
 * drawing also stores the home button's rectangle that a tap is tested against. The rectangle must
 * therefore be set before the map is opened, and the clock must advance each frame for drag speed
 * to be measured.
 */
#include "ui/map_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/data_files.h"
#include "rules/solo_rules.h"

namespace {

using engine::Canvas;
using engine::Color;
using engine::hex;
using engine::Rect;
using engine::Vec2;
using engine::WHITE;
using json = nlohmann::json;

constexpr float PI = 3.14159265358979f;
// Comes to 48.4 units. It only decides when a label has left the view; the pill itself starts 6
// below the label's top and is 25 tall, so it lies inside this box.
constexpr float LABEL_H = 22 * 1.2f + 16 + 6;  // a world label's box

// 0 .. 1 .. 0 once every 1.2 s: the pulse of the current node and the bob of the pin.
float beat(double t_ms) { return static_cast<float>(0.5 - 0.5 * std::cos(2 * PI * t_ms / 1200.0)); }

std::string world_title(int level) {
    const WorldInfo w = VantuSolo::world_for(level);
    char buf[128];
    // The precision limits the read to name.size() bytes, so the name needs no terminating zero.
    // The world index counts from 0 and is shown from 1; a title longer than 127 bytes is cut.
    std::snprintf(buf, sizeof buf, "World %d \xc2\xb7 %.*s", w.index + 1, static_cast<int>(w.name.size()),
                  w.name.data());
    return buf;
}

// A missing key and a value of another type look the same to the caller, so a quoted "8" counts as
// absent.
std::optional<float> number(const json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return std::nullopt;
    return it->get<float>();
}

}  // namespace

// ---- Road file -----------------------------------------------------------------------------------

MapRoad MapRoad::parse(std::string_view text) {
    MapRoad r;
    // The last argument turns exceptions off: broken text gives a discarded value, which fails the
    // object test below and leaves the defaults.
    const json j = json::parse(text.begin(), text.end(), nullptr, false);
    if (!j.is_object()) return r;
    // content_h() divides by w and x_fraction() divides by step, so zero and negative values are
    // ignored here and the defaults stay.
    if (const auto w = number(j, "w"); w && *w > 0) r.w = *w;
    if (const auto h = number(j, "h"); h && *h > 0) r.h = *h;
    if (const auto s = number(j, "step"); s && *s > 0) r.step = *s;
    if (const auto it = j.find("nodes"); it != j.end() && it->is_array() && it->size() == VantuSolo::LEVEL_COUNT) {
        std::vector<Vec2> pts;
        for (const json& p : *it) {
            // One bad pair ends the loop, which leaves the list short and makes the size test
            // below drop all of it. Members after the first two are ignored.
            if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number()) break;
            pts.push_back({p[0].get<float>(), p[1].get<float>()});
        }
        if (pts.size() == VantuSolo::LEVEL_COUNT) r.nodes = std::move(pts);
    }
    if (const auto it = j.find("x"); it != j.end() && it->is_array()) {
        for (const json& v : *it) {
            if (!v.is_number()) {
                // A sample's position in the list is its height on the road, so skipping one bad
                // entry would shift all those after it. The whole list goes instead.
                r.x.clear();
                break;
            }
            r.x.push_back(v.get<float>());
        }
    }
    if (const auto it = j.find("worlds"); it != j.end() && it->is_array() && it->size() == 5) {
        std::vector<float> ws;
        for (const json& v : *it) {
            // Bad entries are skipped here, but that leaves fewer than 5 numbers and the list is
            // then refused as a whole.
            if (v.is_number()) ws.push_back(v.get<float>());
        }
        if (ws.size() == 5) r.worlds = std::move(ws);
    }
    return r;
}

// ---- Geometry ------------------------------------------------------------------------------------

MapView::MapView(std::string data_root) : _root(std::move(data_root)) {
    std::ifstream in(_root + "art/painted/road.json", std::ios::binary);
    if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        _road = MapRoad::parse(text.str());
    }
}

// The map keeps its proportions at ZOOM times the view's width. With a view 400 wide and the
// default road size this is 400 * 1.3 * 4000 / 667, about 3118 units.
float MapView::content_h() const { return _rect.w * ZOOM * _road.h.value_or(4000) / _road.w; }

// Zero when the content is shorter than the view, which also keeps the lower bound in _clamp()
// from exceeding the upper one.
float MapView::max_scroll() const { return std::max(0.0f, content_h() - _rect.h); }

float MapView::_clamp(float s) const { return std::clamp(s, 0.0f, max_scroll()); }

// Numbers outside the map are pulled to the first or last level, so the index into nodes is valid
// for every n.
float MapView::level_fraction(int n) const {
    n = std::clamp(n, 1, VantuSolo::LEVEL_COUNT);
    if (_road.nodes.size() == VantuSolo::LEVEL_COUNT) return _road.nodes[n - 1].y;
    // Heights count from the top, so level 1 stands near the bottom at 0.97 and the last level at
    // 0.03.
    return 0.97f - (n - 1) * 0.94f / (VantuSolo::LEVEL_COUNT - 1);
}

float MapView::x_fraction(float fy) const {
    for (const Vec2& p : _road.nodes) {
        // A node's own x goes before the road samples, so a node stands exactly where the file
        // puts it. The tolerance absorbs float rounding, and the first match in level order wins.
        if (std::fabs(p.y - fy) <= 1e-6f) return p.x;
    }
    if (_road.x.empty()) return 0.5f;
    const float h = _road.h.value_or(2000);
    // Picks the nearest sample: with fy 0.5, height 2000 and step 8 it is number 125. Heights
    // beyond either end take the first or last sample.
    const long i = std::lround(fy * h / _road.step);
    const long last = static_cast<long>(_road.x.size()) - 1;
    return _road.x[static_cast<size_t>(std::clamp(i, 0L, last))];
}

Vec2 MapView::node_centre(int n) const {
    const float fy = level_fraction(n);
    // The picture is wider than the view by ZOOM - 1, and half of that hangs over each side. An x
    // of 0.5 gives 0.65 - 0.15, still the middle; 0.25 gives 0.175, or 70 in a view 400 wide.
    return {(x_fraction(fy) * ZOOM - (ZOOM - 1) / 2) * _rect.w, fy * content_h() - scroll};
}

std::optional<int> MapView::node_at(Vec2 p) const {
    for (int n = 1; n <= std::min(unlocked, VantuSolo::LEVEL_COUNT); ++n) {
        const Vec2 c = node_centre(n);
        // The reach is wider than the drawn radius (44 for the current node, 27 for an open one),
        // so a near miss still counts.
        const float reach = n == level ? 46.0f : 36.0f;
        if (std::hypot(p.x - c.x, p.y - c.y) <= reach) return n;
    }
    return std::nullopt;
}

std::optional<int> MapView::locked_node_at(Vec2 p) const {
    // Starts just past the range that node_at() searches, so no level can answer to both. The
    // reach of 30 is likewise wider than the drawn 19.
    for (int n = std::max(1, unlocked + 1); n <= VantuSolo::LEVEL_COUNT; ++n) {
        const Vec2 c = node_centre(n);
        if (std::hypot(p.x - c.x, p.y - c.y) <= 30.0f) return n;
    }
    return std::nullopt;
}

Rect MapView::label_pill(int w) const {
    const std::string text = world_title(VantuSolo::LEVELS_PER_WORLD * w + 1);
    // Font, size and spacing must match those draw() uses for the title, or the text would not fit
    // its pill. The 28 leaves 14 at each side.
    const float pw = UiKit::text_width(text, 13, "lilita", 0.5f) + 28;
    return {_rect.w / 2 - pw / 2, label_top(w) - scroll + 6, pw, 25};
}

float MapView::label_top(int w) const {
    const float ch = content_h();
    // The first world has no boundary above it to hang from, so its label is measured from the
    // bottom of the map.
    if (w == 0) return ch - 44;
    if (_road.worlds.size() == 5) return _road.worlds[w] * ch - 22;
    // Without boundaries in the road file the label goes slightly below the world's first level,
    // as larger fractions are lower on the map.
    return (level_fraction(VantuSolo::LEVELS_PER_WORLD * w + 1) + 0.03f) * ch;
}

// The bar names the world being looked at, so it changes as the road is scrolled through.
int MapView::level_in_view() const {
    int best = 1;
    float best_d = 1e30f;
    for (int n = 1; n <= VantuSolo::LEVEL_COUNT; ++n) {
        const float d = std::fabs(node_centre(n).y - _rect.h / 2);
        // The strict comparison keeps the lower level when two are equally near.
        if (d < best_d) best_d = d, best = n;
    }
    return best;
}

MapView::NodeState MapView::state_of(int n) const {
    // This test comes first, so a current level beyond `unlocked` counts as locked.
    if (n > unlocked) return NodeState::LOCKED;
    return n == level ? NodeState::CURRENT : NodeState::OPEN;
}

int MapView::stars_of(int n) const {
    const auto it = stars.find(std::to_string(n));
    // The clamp keeps a recorded value within the three star places _draw_node() has.
    return it == stars.end() ? 0 : std::clamp(it->second, 0, 3);
}

MapView::TitleFit MapView::fit_title(std::string_view text, float avail) {
    float size = 15;
    while (size > 11 && UiKit::text_width(text, size, "lilita", 0.6f) + 24 > avail) size -= 1;
    // Text still too wide at size 11 gets a box of just avail units, and _draw_top_bar() clips it.
    // A negative avail gives width 0.
    return {size, std::max(0.0f, std::min(avail, UiKit::text_width(text, size, "lilita", 0.6f) + 24))};
}

// ---- Scrolling and choosing ------------------------------------------------------------------------

void MapView::open() {
    // Near the ends the clamp wins over the 55 % position. In a view of 400 by 711 with the
    // default road, level 1 asks for about 2634 but the scroll stops at about 2407.
    scroll = _clamp(level_fraction(level) * content_h() - 0.55f * _rect.h);
    _velocity = 0;
    _dragging = false;
}

void MapView::frame(double dt) {
    // The clock runs on during a drag, because pointer() divides by the time between two samples
    // of it.
    _now += dt;
    if (_dragging) return;
    if (std::fabs(_velocity) > 1) {
        scroll = _clamp(scroll + static_cast<float>(_velocity * dt));
        // Raising to the power dt makes the slowdown independent of the frame rate: 1000 units per
        // second become 50 after one second, however many frames that took. At 1 unit per second
        // or less the fling ends.
        _velocity *= static_cast<float>(std::pow(0.05, dt));
    } else {
        _velocity = 0;
    }
}

// The velocity is left alone, so a fling under way goes on from the new position.
bool MapView::wheel(const engine::WheelEvent& e) {
    // Positive dy is the wheel turned away, which brings the content above into view.
    scroll = _clamp(scroll - 60 * e.dy);
    return true;
}

bool MapView::pointer(const engine::PointerEvent& e) {
    const Vec2 p{e.x - _rect.x, e.y - _rect.y};
    switch (e.action) {
        case engine::PointerAction::PRESS:
            if (e.button != 1) return false;
            _dragging = true;
            _moved = false;
            _press = p;
            // Motion is measured from this pair rather than added up step by step, so dragging
            // past an end and back brings the content back under the finger.
            _press_scroll = scroll;
            _velocity = 0;
            _last_y = p.y;
            _last_t = _now;
            return true;
        case engine::PointerAction::MOTION:
            if (!_dragging) return false;
            // Once set, this stays for the whole drag, so returning to the starting point does not
            // make it a tap. Only vertical travel counts.
            if (std::fabs(p.y - _press.y) > DRAG_SLOP) _moved = true;
            // A press at y 400 with scroll 1000, moved up to 340, gives 1060.
            scroll = _clamp(_press_scroll - (p.y - _press.y));
            // Several motions can arrive between two frames with the same clock value. They are
            // held over until time has passed, which also avoids dividing by zero.
            if (_now > _last_t) {
                _velocity = static_cast<float>(-(p.y - _last_y) / (_now - _last_t));
                _last_y = p.y;
                _last_t = _now;
            }
            return true;
        case engine::PointerAction::RELEASE:
            if (e.button != 1) return false;
            if (!_dragging) return true;
            _dragging = false;
            if (_moved) return true;  // a fling: the velocity carries on
            // A tap may have moved a few units within the slop and left a velocity behind, which
            // would make the map drift after the choice.
            _velocity = 0;
            // The home button lies over the map and is tested first, so a node scrolled beneath it
            // cannot take the tap.
            if (_home_rect.contains(p)) {
                if (home_pressed) home_pressed();
            } else if (const auto n = node_at(p)) {
                if (level_chosen) level_chosen(*n);
            } else if (const auto locked = locked_node_at(p)) {
                if (locked_chosen) locked_chosen(*locked);
            }
            return true;
        case engine::PointerAction::CANCEL:
            // Ends the drag without a tap or a fling; the scroll stays where the drag left it.
            _dragging = false;
            _velocity = 0;
            return false;
    }
    return false;
}

// ---- Drawing -------------------------------------------------------------------------------------

void MapView::draw(Canvas& c, Rect rect, double t_ms) {
    // The big map picture is not part of a web page's first download: it comes when first asked.
    if (!_loaded && engine::request_data_file(_root + "art/painted/map.jpg") != engine::DataFile::COMING) {
        // Set whatever the load brings, so a missing picture is not asked for again every frame.
        // While the file is still coming the request is repeated at each draw.
        _loaded = true;
        _map = c.load_picture(_root + "art/painted/map.jpg");
    }
    // Must precede content_h() and the other geometry calls, which all read _rect.
    _rect = rect;
    const float cw = rect.w, H = rect.h;
    if (cw <= 0 || H <= 0) return;
    const float ch = content_h();
    // A new rectangle changes the scroll range, so an offset that was valid for the last frame may
    // be outside it now.
    scroll = _clamp(scroll);

    c.save();
    c.translate(rect.x, rect.y);
    c.clip_rect({0, 0, cw, H});
    c.fill_rect({0, 0, cw, H}, hex("#306fd0"));
    // The left offset is the same overhang node_centre() subtracts, which keeps the nodes on the
    // painted road.
    if (_map) c.draw_picture(_map, {-(ZOOM - 1) / 2 * cw, -scroll, ZOOM * cw, ch});

    // World labels along the road.
    for (int w = 0; w < 4; ++w) {
        const WorldInfo info = VantuSolo::world_for(VantuSolo::LEVELS_PER_WORLD * w + 1);
        const std::string text = world_title(VantuSolo::LEVELS_PER_WORLD * w + 1);
        const float top = label_top(w) - scroll;
        if (top + LABEL_H < -10 || top > H + 10) continue;
        const Rect pill = label_pill(w);
        UiKit::box(c, pill, 12.5f, hex("#0b1d4dbb"));
        UiKit::text(c, text, {cw / 2, pill.y + pill.h / 2}, 13, hex(info.key == "night" ? "#cfe0ff" : "#ffe58a"), 1,
                    "lilita", {.spacing = 0.5f});
    }

    // Nodes from level 1 up; the current level's centre is kept for the pin.
    // Where the road bends tight on a narrow frame the big current node overlaps its
    // neighbours: locked nodes go under it, open ones (a level to replay) over it, so no lock
    // covers the level to play and every open number stays in sight.
    const auto on_screen = [&](Vec2 at) { return at.y >= -120 && at.y <= H + 60; };
    // Each state gets its own pass over the levels, so the stacking order depends on the state and
    // not on the level number.
    for (const NodeState layer : {NodeState::LOCKED, NodeState::CURRENT, NodeState::OPEN}) {
        for (int n = 1; n <= VantuSolo::LEVEL_COUNT; ++n) {
            if (state_of(n) != layer) continue;
            if (const Vec2 at = node_centre(n); on_screen(at)) _draw_node(c, n, at, t_ms);
        }
    }
    const Vec2 current = node_centre(level);

    // Cleared first, so pin_rect() is empty whenever the pin is skipped below.
    _pin_rect = {};
    // node_centre() clamps its argument, so without the range test a level outside the map would
    // put the pin at the first or last node.
    if (level >= 1 && level <= VantuSolo::LEVEL_COUNT && current.y > -200 && paint_companion) _draw_pin(c, current, t_ms);

    _draw_top_bar(c);
    c.restore();
}

// The companion beside the current level, under "YOU". Where a world's name pill lies in its
// way (level 1 sits just above the first world's pill at the map's bottom), the pin stands
// higher beside its node rather than covering the name.
void MapView::_draw_pin(Canvas& c, Vec2 node, double t_ms) {
    const float cw = _rect.w;
    const float bob = -8 * beat(t_ms);
    const bool left_half = node.x < cw / 2;
    // The pin goes toward the middle of the view, where there is more room than at the near edge.
    const float px = node.x + (left_half ? 80.0f : -80.0f);
    float top = node.y - 50 + bob;
    // The figure's box from top + 31, the word's line ending 10 below its middle at top + 113.
    auto pin_at = [&](float t) { return Rect{px - 34, t + 31, 68, 92}; };
    for (int w = 0; w < 4; ++w) {
        const Rect pill = label_pill(w);
        // Rebuilt for each pill, since an earlier one may already have moved the pin up.
        const Rect pin = pin_at(top);
        if (pill.x < pin.right() && pin.x < pill.right() && pill.y < pin.bottom() && pin.y < pill.bottom()) {
            // Lifts the pin until it ends 6 above the pill: a pin ending at 200 over a pill
            // starting at 180 moves up 26, to 174.
            top -= pin.bottom() - pill.y + 6;
        }
    }
    _pin_rect = pin_at(top);
    const Rect box{px - 34, top + 31, 68, 74};
    const Color shade{0, 0, 0, 0.3f};
    // The same figure is painted twice, first in the shade colour and 4 lower, so the second pass
    // leaves only the shadow's edge visible.
    paint_companion(c, companion, {box.x, box.y + 4, box.w, box.h}, left_half, &shade);
    paint_companion(c, companion, box, left_half, nullptr);
    UiKit::text(c, "YOU", {px, top + 113}, 16, WHITE, 1, "lilita", {.shadows = {{{0, 2}, Color{0, 0, 0, 0.35f}}}});
}

void MapView::_draw_node(Canvas& c, int n, Vec2 at, double t_ms) {
    const NodeState st = state_of(n);
    const bool locked = st == NodeState::LOCKED, cur = st == NodeState::CURRENT;
    const float r = cur ? 44.0f : locked ? 19.0f : 27.0f;
    const float rim = cur ? 5.0f : 3.0f;

    c.save();
    if (cur) {
        const float s = 1 + 0.1f * beat(t_ms);
        // Moving the centre to the origin and back makes the node grow in place; scaling alone
        // would also push it away from the view's corner.
        c.translate(at.x, at.y);
        c.scale(s, s);
        c.translate(-at.x, -at.y);
    }
    if (VantuSolo::is_boss_level(n)) {
        // Four circles, each 5 wider and fainter than the one before: opacity runs 0.16, 0.125,
        // 0.09, 0.055. They overlap, so the glow is strongest next to the node.
        for (int g = 0; g < 4; ++g) c.fill_circle(at, r + 4 + 5.0f * g, UiKit::GOLD.faded(0.16f - 0.035f * g));
        c.fill_circle(at, r + 4, UiKit::GOLD);
    }
    c.fill_circle({at.x, at.y + 10}, r, Color{0, 0, 0, 0.3f});
    c.fill_circle({at.x, at.y + (cur ? 6.0f : 3.0f)}, r, UiKit::NAVY);
    c.fill_circle(at, r, UiKit::NAVY);

    const float br = r - rim;
    const Rect body{at.x - br, at.y - br, 2 * br, 2 * br};
    const engine::Picture grad =
        locked ? UiKit::rgrad(c, {"#C9D6F2", "#8EA2CF", "#5B6E9E"}, {0, 0.5f, 1}, {0.35f, 0.3f}, 0.955f)
        : cur  ? UiKit::rgrad(c, {"#8AF06A", "#46CB3C", "#1D7F22"}, {0, 0.5f, 1}, {0.35f, 0.3f}, 0.955f)
               : UiKit::rgrad(c, {"#FFF1A6", "#FFC83D", "#C97A06"}, {0, 0.45f, 1}, {0.35f, 0.3f}, 0.955f);
    UiKit::fill(c, UiKit::circle_points(at, br, 48), grad, body);

    if (locked) {
        UiKit::lock(c, {at.x - 9, at.y - 9, 18, 18});
    } else {
        UiKit::text(c, std::to_string(n), at, cur ? 40.0f : 24.0f, WHITE, 1, "lilita",
                    {.shadows = {{{0, 2}, Color{0, 0, 0, 0.4f}}}});
        if (const int s = stars_of(n); s > 0) {
            // Left edges of three stars 20 wide with gaps of 1, so the row runs from -31 to 31
            // around the node. Unearned places are drawn too, once at least one star is earned.
            const float xs[3] = {-31, -10, 11};
            for (int i = 0; i < 3; ++i) {
                UiKit::star(c, {at.x + xs[i], at.y + r - 6, 20, 20}, i < s ? -1.0f : 0.6f, false);
            }
        }
    }
    c.restore();
}

void MapView::_draw_top_bar(Canvas& c) {
    const float cw = _rect.w, top = 0.01f * _rect.h, left = 0.04f * cw, right = cw - 0.04f * cw;
    // Kept for pointer(), which tests taps against the place drawn last.
    _home_rect = {left, top, 47, 47};
    screen::square_button(c, _home_rect, "home");

    const std::string coin_text = screen::fmt(coins);
    // The text starts 38 in, after the coin, and has 18 behind it, together 56. Short amounts
    // still get a pill 80 wide.
    const float pw = std::max(80.0f, 56 + UiKit::text_width(coin_text, 16, "bold"));
    const Rect pill{right - pw, top + 7, pw, 33};
    screen::pill(c, pill);
    const float mid = pill.y + pill.h / 2;
    UiKit::coin(c, {pill.x + 12, mid - 10, 20, 20});
    UiKit::text(c, coin_text, {pill.x + 38, mid}, 16, WHITE, 0, "bold");

    const std::string title = world_title(level_in_view());
    // The space between button and pill less 10 at each side. In a view 400 wide with the smallest
    // pill it is 304 - 63 - 20 = 221.
    const float avail = pill.x - _home_rect.right() - 20;
    if (avail <= 0) return;
    const TitleFit fit = fit_title(title, avail);
    const Rect box{_home_rect.right() + 10 + (avail - fit.width) / 2, top + 7, fit.width, 33};
    UiKit::box(c, box, 17, hex("#0b1d4dcc"));
    c.save();
    // Needed for a title that is too wide even at the smallest size.
    c.clip_rect(box);
    UiKit::text(c, title, {box.x + box.w / 2, box.y + box.h / 2}, fit.size, hex("#ffe58a"), 1, "lilita",
                {.spacing = 0.6f, .shadows = {{{0, 2}, UiKit::NAVY}}});
    c.restore();
}
