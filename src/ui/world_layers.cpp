#include "ui/world_layers.h"

#include <algorithm>
#include <cmath>

#include "engine/image.h"
#include "game/board_view.h"
#include "game/play.h"

using namespace engine;

namespace {

constexpr double TOP = 24, R = 19;
// Launcher art is drawn on a 360-unit grid; the playfield is 400 wide.
constexpr double P = 400.0 / 360.0;

// Per world art key: the ledge picture's aspect and how much of it stands above the launcher's
// base line.
struct LedgeRow {
    const char* key;
    double aspect, rise;
};
constexpr LedgeRow LEDGE[4] = {{"day", 900.0 / 306, 0.29}, {"night", 900.0 / 307, 0.26},
                               {"fp", 900.0 / 270, 0.15}, {"lcc", 900.0 / 270, 0.15}};

const LedgeRow& ledge_row(const std::string& key) {
    for (const LedgeRow& row : LEDGE) if (key == row.key) return row;
    return LEDGE[0];
}

Color wall_top(const std::string& key) {
    if (key == "night") return hex("#1d1456");
    if (key == "fp") return hex("#9fd8ff");
    if (key == "lcc") return hex("#3a1a12");
    return hex("#ff9cc9");
}

// Draws a picture into rect: "cover" crops to fill (centred, or from the top), else stretches;
// the rectangle is zoomed about its centre and moved by offset.
void draw_cover(Canvas& c, const Picture& pic, const Rect& rect, bool cover, bool top_anchor, Vec2 offset,
                float zoom, float opacity) {
    if (!pic.valid() || rect.empty()) return;
    Rect src{0, 0, float(pic.width()), float(pic.height())};
    if (cover) {
        const float s = std::max(rect.w / pic.width(), rect.h / pic.height());
        const float sw = rect.w / s, sh = rect.h / s;
        src = {(pic.width() - sw) / 2, top_anchor ? 0 : (pic.height() - sh) / 2, sw, sh};
    }
    const Rect dst{rect.x + rect.w / 2 * (1 - zoom) + offset.x, rect.y + rect.h / 2 * (1 - zoom) + offset.y,
                   rect.w * zoom, rect.h * zoom};
    c.draw_picture_region(pic, src, dst, WHITE.faded(opacity));
}

Picture load_picture(Canvas& c, const std::string& path) {
    const auto img = load_image(path);
    return img ? c.make_picture(*img) : Picture{};
}

// The multiply tint: each stop mixed halfway-plus toward white so the top darkens gently.
Picture tint_gradient(Canvas& c, bool night) {
    std::vector<Color> cols;
    std::vector<float> stops;
    if (night) {
        cols = {hex("#5c44be"), hex("#a493ec"), WHITE, WHITE};
        stops = {0, 0.45f, 0.78f, 1};
    } else {
        cols = {hex("#2a62dc"), hex("#5a97ff"), hex("#86b8ff"), hex("#c9deff"), WHITE, WHITE};
        stops = {0, 0.3f, 0.55f, 0.72f, 0.86f, 1};
    }
    for (Color& col : cols) col = {1 + 0.55f * (col.r - 1), 1 + 0.55f * (col.g - 1), 1 + 0.55f * (col.b - 1), 1};
    return c.make_picture(linear_gradient(4, 256, cols, stops));
}

}  // namespace

void WorldLayers::set_world(const std::string& art_key) {
    if (art_key == _key && _loaded) return;
    _key = art_key;
    _loaded = false;
}

void WorldLayers::_load(Canvas& c) {
    if (!_made) {
        _made = true;
        _tint_day = tint_gradient(c, false);
        _tint_night = tint_gradient(c, true);
        const Color wash[4] = {hex("#ff60c7"), hex("#ffdf57"), hex("#62edff"), hex("#ff60c7")};
        const float wash_stops[4] = {0, 0.333f, 0.667f, 1};
        _wash = c.make_picture(linear_gradient(64, 64, wash, wash_stops, {0.067f, 0.25f}, {0.933f, 0.75f}));
    }
    if (_loaded) return;
    _loaded = true;
    const std::string root = _root + "art/painted/";
    _scene = load_picture(c, root + "bg-" + _key + "-blur.jpg");
    _ledge = load_picture(c, root + "layers/ledge-" + _key + ".png");
    _fore = load_picture(c, root + "layers/fore-" + _key + "-blur.png");
    _wall = load_picture(c, root + "layers/wall-" + _key + ".jpg");
}

void WorldLayers::draw_back(Canvas& c, const VantuPlay& p, const Placement& at, double parallax) {
    _load(c);
    const float fw = at.field.x, fh = at.field.y;
    const float punch = float(p.trauma * p.trauma);
    c.fill_rect({0, 0, fw, fh}, hex("#5aa8f5"));

    const Rect scene{-0.02f * fw, -0.02f * fh, 1.04f * fw, 1.04f * fh};
    c.save();
    c.set_color_filter({0, 1.05f, 0.95f, 1.02f, 2});
    draw_cover(c, _scene, scene, true, false, {float(-8 * parallax), 0}, 1 + 0.03f * punch, 1);
    c.restore();
    c.save();
    c.set_blend(Blend::MULTIPLY);
    c.draw_picture(_key == "night" ? _tint_night : _tint_day, scene);
    c.restore();
    c.draw_vignette({0, 0, fw, fh}, {fw, fh});

    // The wall hangs above the ceiling and comes down with it.
    const float wall_bottom = at.canvas_pos.y + float((TOP - R + p.shift_y) * at.fit);
    if (wall_bottom > 0) {
        c.fill_rect({0, 0, fw, wall_bottom}, wall_top(_key));
        if (_wall.valid()) {
            const float h = fw * _wall.height() / _wall.width();
            c.draw_picture(_wall, {0, wall_bottom - h, fw, h});
        }
        for (int i = 0; i < 7; ++i) {
            const float k = 1 - i / 7.0f;
            c.fill_rect({0, wall_bottom + 2 * i, fw, 2}, Color{0.043f, 0.114f, 0.302f, 0.4f * k * k});
        }
    }

    // The ledge stands on the launcher's base line, which depends on the launcher's drop.
    const LedgeRow& row = ledge_row(_key);
    const float lw = 1.12f * fw, lh = float(lw / row.aspect);
    const double drop = BoardView::SHOOTERS[std::clamp(p.shooter_ix, 0, 6)].drop * P;
    const float ly = float(at.canvas_pos.y + (VantuPlay::ORIGIN.y + drop) * at.fit - row.rise * lh);
    c.save();
    c.set_color_filter({0, 1.2f, 1.05f, 1.0f, 2});
    c.draw_picture(_ledge, {(fw - lw) / 2, ly, lw, lh});
    c.restore();
    c.save();
    c.set_color_filter({0, 1.1f, 1.0f, 0.85f, 0.55f});
    draw_cover(c, _fore, {0, 0, fw, 0.4f * fh}, true, true, {float(18 * parallax), 0}, 1.02f + 0.06f * punch, 0.7f);
    c.restore();
}

void WorldLayers::draw_wash(Canvas& c, const VantuPlay& p, const Placement& at) {
    if (!p.fever_active) return;
    c.save();
    const float hue = p.reduced ? 0 : float(std::fmod(p.now() / 12000, 1.0) * 360);
    c.set_color_filter({hue, 1, 1, 1, 2});
    c.draw_picture(_wash, {0, 0, at.field.x, at.field.y}, WHITE.faded(0.08f));
    c.restore();
}

void WorldLayers::release() {
    _scene = _ledge = _fore = _wall = {};
    _tint_day = _tint_night = _wash = {};
    _loaded = _made = false;
}
