#include "ui/playfield_backdrop.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "audio/clip_workers.h"

using namespace engine;

namespace {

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

const ColorFilter SCENE_FILTER{0, 1.05f, 0.95f, 1.02f, 2};
const ColorFilter LEDGE_FILTER{0, 1.2f, 1.05f, 1.0f, 2};
const ColorFilter FORE_FILTER{0, 1.1f, 1.0f, 0.85f, 0.55f};
constexpr float VIGNETTE = 0.55f;

// The part of a picture that "cover" shows in a rectangle: cropped to fill it, centred, or
// from the top.
Rect cover_src(const Picture& pic, const Rect& rect, bool top_anchor) {
    const float s = std::max(rect.w / pic.width(), rect.h / pic.height());
    const float sw = rect.w / s, sh = rect.h / s;
    return {(pic.width() - sw) / 2, top_anchor ? 0 : (pic.height() - sh) / 2, sw, sh};
}

// The rectangle zoomed about its centre and moved by offset.
Rect zoomed(const Rect& r, Vec2 offset, float zoom) {
    return {r.x + r.w / 2 * (1 - zoom) + offset.x, r.y + r.h / 2 * (1 - zoom) + offset.y, r.w * zoom, r.h * zoom};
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

// The background overshoots the field by this much on every side, so the parallax and the
// shake's zoom never show its edge.
constexpr float OVERSHOOT = 0.02f;

}  // namespace

struct PlayfieldBackdrop::Decoded {
    std::string key;
    std::optional<Image> scene, ledge, fore, wall;
    std::atomic<bool> done{false};
};

PlayfieldBackdrop::PlayfieldBackdrop() = default;
PlayfieldBackdrop::~PlayfieldBackdrop() {
    _workers.reset();  // joins a decode still running before its record goes
}

void PlayfieldBackdrop::set_world(const std::string& key) {
    if (key == _key && (_decoding || _scene.valid())) return;
    _key = key;
    _scene = _ledge = _fore = _wall = {};
    _layer_key.clear();
    auto job = std::make_shared<Decoded>();
    job->key = key;
    _decoding = job;
    if (!_workers) _workers = std::make_unique<ClipWorkers>(1);
    const std::string root = data_dir + "art/painted/";
    // Runs on the worker where there are threads, else here and now.
    _workers->submit([job, root] {
        job->scene = load_image(root + "bg-" + job->key + "-blur.jpg");
        job->ledge = load_image(root + "layers/ledge-" + job->key + ".png");
        job->fore = load_image(root + "layers/fore-" + job->key + "-blur.png");
        job->wall = load_image(root + "layers/wall-" + job->key + ".jpg");
        job->done = true;
    });
}

// Uploads the decoded pictures on the frame thread (GL lives there); waits for the worker if
// the frame needs them before it is through.
void PlayfieldBackdrop::_take_pictures(Canvas& c) {
    if (!_tint_day.valid()) {
        _tint_day = tint_gradient(c, false);
        _tint_night = tint_gradient(c, true);
    }
    if (!_decoding) return;
    if (!_decoding->done) _workers->wait_idle();
    Decoded& d = *_decoding;
    auto up = [&](const std::optional<Image>& img) { return img ? c.make_picture(*img) : Picture{}; };
    _scene = up(d.scene);
    _ledge = up(d.ledge);
    _fore = up(d.fore);
    _wall = up(d.wall);
    _decoding.reset();
}

// The background as the field shows it with no lean and no shake: the picture through its
// filter, then the tint multiplied in.
void PlayfieldBackdrop::_render_layer(Canvas& c, const Rect& scene) {
    _layer = c.make_layer(scene.w, scene.h);
    if (!_layer.valid()) return;
    ++_redraws;
    const Rect all{0, 0, scene.w, scene.h};
    c.begin_layer(_layer, TRANSPARENT);
    c.set_color_filter(SCENE_FILTER);
    c.draw_picture_region(_scene, cover_src(_scene, all, false), all);
    c.clear_color_filter();
    c.set_blend(Blend::MULTIPLY);
    c.draw_picture(_key == "night" ? _tint_night : _tint_day, all);
    c.end_layer();
}

void PlayfieldBackdrop::draw(Canvas& c, const View& v) {
    const float fw = v.field.x, fh = v.field.y;
    if (fw <= 0 || fh <= 0) return;
    _take_pictures(c);
    const Rect field{0, 0, fw, fh};
    const Rect scene{-OVERSHOOT * fw, -OVERSHOOT * fh, (1 + 2 * OVERSHOOT) * fw, (1 + 2 * OVERSHOOT) * fh};
    const Rect moved = zoomed(scene, {-8 * v.parallax, 0}, 1 + 0.03f * v.punch);
    if (_scene.valid()) {
        const std::string key = _key + ":" + std::to_string(fw) + "x" + std::to_string(fh) + "@" +
                                std::to_string(c.pixel_ratio());
        if (key != _layer_key) {
            _render_layer(c, scene);
            _layer_key = key;
        }
        // The layer's texels that land on the field, once the lean and the zoom have moved it.
        const float k = _layer.picture().width() / scene.w;
        const Rect src{(field.x - moved.x) / moved.w * scene.w * k, (field.y - moved.y) / moved.h * scene.h * k,
                       fw / moved.w * scene.w * k, fh / moved.h * scene.h * k};
        c.draw_picture_vignetted(_layer.picture(), src, field, VIGNETTE);
    } else {
        c.fill_rect(field, hex("#5aa8f5"));
        c.save();
        c.set_blend(Blend::MULTIPLY);
        c.draw_picture(_key == "night" ? _tint_night : _tint_day, scene);
        c.restore();
        c.draw_vignette(field, {fw, fh}, VIGNETTE);
    }

    // The wall hangs above the ceiling and comes down with it; only its visible part is drawn.
    if (v.wall_bottom > 0) {
        const float wb = std::min(v.wall_bottom, fh);
        c.fill_rect({0, 0, fw, wb}, wall_top(_key));
        if (_wall.valid()) {
            const float h = fw * _wall.height() / _wall.width();
            const float shown = std::min(h, wb);
            const float texels = shown / h * _wall.height();
            c.draw_picture_region(_wall, {0, float(_wall.height()) - texels, float(_wall.width()), texels},
                                  {0, wb - shown, fw, shown});
        }
        for (int i = 0; i < 7; ++i) {
            const float k = 1 - i / 7.0f;
            c.fill_rect({0, v.wall_bottom + 2 * i, fw, 2}, Color{0.043f, 0.114f, 0.302f, 0.4f * k * k});
        }
    }

    const LedgeRow& row = ledge_row(_key);
    const float lw = 1.12f * fw, lh = float(lw / row.aspect);
    const float ly = float(v.ledge_base - row.rise * lh);
    c.save();
    c.set_color_filter(LEDGE_FILTER);
    c.draw_picture(_ledge, {(fw - lw) / 2, ly, lw, lh});
    c.clear_color_filter();
    if (_fore.valid()) {
        const Rect strip{0, 0, fw, 0.4f * fh};
        c.set_color_filter(FORE_FILTER);
        c.draw_picture_region(_fore, cover_src(_fore, strip, true), zoomed(strip, {18 * v.parallax, 0}, 1.02f + 0.06f * v.punch),
                              WHITE.faded(0.7f));
    }
    c.restore();
}

void PlayfieldBackdrop::release() {
    _workers.reset();
    _decoding.reset();
    _scene = _ledge = _fore = _wall = _tint_day = _tint_night = {};
    _layer = {};
    _layer_key.clear();
    _key.clear();
}
