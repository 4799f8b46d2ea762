#include "ui/world_layers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <optional>

#include "engine/data_files.h"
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

constexpr float VIGNETTE = 0.55f;
// The background overshoots the field by this much on every side, so the parallax and the
// shake's zoom never show its edge.
constexpr float OVERSHOOT = 0.02f;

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

}  // namespace

struct WorldLayers::Decoded {
    std::string key;
    std::optional<Image> scene, ledge, fore, wall;
    std::atomic<bool> done{false};
};

WorldLayers::WorldLayers(std::string data_root) : _root(std::move(data_root)) {}
WorldLayers::~WorldLayers() {
    _workers.reset();  // joins a decode still running before its record goes
}

WorldLayers::Filters WorldLayers::filters_for(bool racing) {
    const ColorFilter fore{0, 1.1f, 1.0f, 0.85f, 0.55f};
    if (racing) return {{-18, 1.3f, 1.05f, 1.05f, 2}, {-18, 1.4f, 1.1f, 1.0f, 2}, fore};
    return {{0, 1.05f, 0.95f, 1.02f, 2}, {0, 1.2f, 1.05f, 1.0f, 2}, fore};
}

void WorldLayers::set_racing(bool racing) {
    _racing = racing;
    _filters = filters_for(racing);
}

void WorldLayers::set_world(const std::string& art_key) {
    if (art_key == _key && _loaded) return;
    _key = art_key;
    _loaded = false;
    _decoded_for(_key);
}

void WorldLayers::prefetch(const std::string& art_key) {
    if (!art_key.empty()) _decoded_for(art_key);
}

// The world's decoded pictures, or their decoding under way; started now (on the worker where
// there are threads, else here) if neither. None while the files are still on their way.
std::shared_ptr<WorldLayers::Decoded> WorldLayers::_decoded_for(const std::string& key) {
    for (const auto& d : _decoded) {
        if (d->key == key) return d;
    }
    if (!_files_here(key)) return nullptr;
    auto job = std::make_shared<Decoded>();
    job->key = key;
    // Every world kept decoded is a few megabytes; more than all four are never asked for.
    if (_decoded.size() >= 4) _decoded.erase(_decoded.begin());
    _decoded.push_back(job);
    if (!_workers) _workers = std::make_unique<engine::WorkGroup>(1);
    _workers->submit([job, files = _files(key)] {
        // Premultiplied here, off the frame thread, as the textures hold them.
        auto decoded = [](const std::string& file) {
            std::optional<Image> img = load_image(file);
            if (img) premultiply(*img);
            return img;
        };
        job->scene = decoded(files[0]);
        job->ledge = decoded(files[1]);
        job->fore = decoded(files[2]);
        job->wall = decoded(files[3]);
        job->done = true;
    });
    return job;
}

// The world's four pictures: background, ledge, fore layer, wall.
std::array<std::string, 4> WorldLayers::_files(const std::string& key) const {
    const std::string root = _root + "art/painted/";
    return {root + "bg-" + key + "-blur.jpg", root + "layers/ledge-" + key + ".png",
            root + "layers/fore-" + key + "-blur.png", root + "layers/wall-" + key + ".jpg"};
}

// On the web a later world's pictures are fetched when the world is entered or foreseen (the
// desktop has them all on disk). Until all four are here the field keeps what it shows.
bool WorldLayers::_files_here(const std::string& key) const {
    bool coming = false;
    for (const std::string& f : _files(key)) coming |= engine::request_data_file(f) == engine::DataFile::COMING;
    return !coming;
}

// Uploads what the worker decoded, on the frame thread where GL lives. A frame never waits for
// the decoding: until it is through, the field goes on showing the world it shows (or its
// plain colours, before the first). Only a loading moment (wait) waits.
void WorldLayers::_load(Canvas& c, bool wait) {
    if (!_made) {
        _made = true;
        _tint_day = tint_gradient(c, false);
        _tint_night = tint_gradient(c, true);
        const Color wash[4] = {hex("#ff60c7"), hex("#ffdf57"), hex("#62edff"), hex("#ff60c7")};
        const float wash_stops[4] = {0, 0.333f, 0.667f, 1};
        _wash = c.make_picture(linear_gradient(64, 64, wash, wash_stops, {0.067f, 0.25f}, {0.933f, 0.75f}));
    }
    if (_loaded) return;
    const std::shared_ptr<Decoded> d = _decoded_for(_key);
    if (!d) return;
    if (!d->done) {
        if (!wait) return;
        _workers->wait_idle();
    }
    // A frame uploads one picture (each costs milliseconds where the GL is software and makes
    // the mipmaps on this thread) and the world changes on the frame after the last, which then
    // renders the background layer; a loading moment does it all at once.
    if (_staged_key != _key) _staged = {}, _staged_key = _key, _staged_count = 0;
    const std::optional<Image>* images[4] = {&d->scene, &d->ledge, &d->fore, &d->wall};
    bool uploaded = false;
    while (_staged_count < 4 && (wait || !uploaded)) {
        const std::optional<Image>& img = *images[_staged_count];
        _staged[_staged_count++] = img ? c.make_picture(*img, {.premultiplied = true}) : Picture{};
        uploaded = true;
    }
    if (_staged_count < 4 || (uploaded && !wait)) return;
    _scene = _staged[0];
    _ledge = _staged[1];
    _fore = _staged[2];
    _wall = _staged[3];
    _staged = {};
    _staged_key.clear();
    _shown = _key;
    _loaded = true;
    _layer_key.clear();
}

// The background as the field shows it with no lean and no shake: the picture through its
// filter, then the tint multiplied in.
void WorldLayers::_render_layer(Canvas& c, const Rect& scene) {
    _layer = c.make_layer(scene.w, scene.h);
    if (!_layer.valid()) return;
    ++_redraws;
    const Rect all{0, 0, scene.w, scene.h};
    c.begin_layer(_layer, TRANSPARENT);
    c.set_color_filter(_filters.scene);
    c.draw_picture_region(_scene, cover_src(_scene, all, false), all);
    c.clear_color_filter();
    c.set_blend(Blend::MULTIPLY);
    c.draw_picture(_shown == "night" ? _tint_night : _tint_day, all);
    c.end_layer();
}

void WorldLayers::draw_back(Canvas& c, const VantuPlay& p, const Placement& at, double parallax) {
    const float fw = at.field.x, fh = at.field.y;
    if (fw <= 0 || fh <= 0) return;
    // Until the field has been drawn once, every frame is still the loading moment.
    _load(c, !_drawn);
    _drawn = true;
    const std::string& art = _shown.empty() ? _key : _shown;  // the world whose pictures are up
    const float punch = float(p.trauma * p.trauma);
    const Rect field{0, 0, fw, fh};
    const Rect scene{-OVERSHOOT * fw, -OVERSHOOT * fh, (1 + 2 * OVERSHOOT) * fw, (1 + 2 * OVERSHOOT) * fh};
    if (_scene.valid()) {
        const std::string key = art + (_racing ? "/race:" : ":") + std::to_string(fw) + "x" + std::to_string(fh) + "@" +
                                std::to_string(c.pixel_ratio());
        if (key != _layer_key) {
            _render_layer(c, scene);
            _layer_key = key;
        }
        // The layer's texels that land on the field once the lean and the zoom have moved it.
        const Rect moved = zoomed(scene, {float(-8 * parallax), 0}, 1 + 0.03f * punch);
        const float kx = _layer.picture().width() / moved.w, ky = _layer.picture().height() / moved.h;
        const Rect src{(field.x - moved.x) * kx, (field.y - moved.y) * ky, fw * kx, fh * ky};
        c.draw_picture_vignetted(_layer.picture(), src, field, VIGNETTE);
    } else {
        c.fill_rect(field, hex("#5aa8f5"));
        c.save();
        c.set_blend(Blend::MULTIPLY);
        c.draw_picture(art == "night" ? _tint_night : _tint_day, scene);
        c.restore();
        c.draw_vignette(field, {fw, fh}, VIGNETTE);
    }

    // The wall hangs above the ceiling and comes down with it; only its visible part is drawn.
    const float wall_bottom = at.canvas_pos.y + float((TOP - R + p.shift_y) * at.fit);
    if (wall_bottom > 0) {
        const float wb = std::min(wall_bottom, fh);
        c.fill_rect({0, 0, fw, wb}, wall_top(art));
        if (_wall.valid()) {
            const float h = fw * _wall.height() / _wall.width();
            const float shown = std::min(h, wb), texels = shown / h * _wall.height();
            c.draw_picture_region(_wall, {0, _wall.height() - texels, float(_wall.width()), texels}, {0, wb - shown, fw, shown});
        }
        for (int i = 0; i < 7; ++i) {
            const float k = 1 - i / 7.0f;
            c.fill_rect({0, wall_bottom + 2 * i, fw, 2}, Color{0.043f, 0.114f, 0.302f, 0.4f * k * k});
        }
    }

    // The ledge stands on the launcher's base line, which depends on the launcher's drop.
    const LedgeRow& row = ledge_row(art);
    const float lw = 1.12f * fw, lh = float(lw / row.aspect);
    const double drop = BoardView::SHOOTERS[std::clamp(p.shooter_ix, 0, 6)].drop * P;
    const float ly = float(at.canvas_pos.y + (VantuPlay::ORIGIN.y + drop) * at.fit - row.rise * lh);
    c.save();
    c.set_color_filter(_filters.ledge);
    c.draw_picture(_ledge, {(fw - lw) / 2, ly, lw, lh});
    if (_fore.valid()) {
        const Rect strip{0, 0, fw, 0.4f * fh};
        c.set_color_filter(_filters.fore);
        c.draw_picture_region(_fore, cover_src(_fore, strip, true),
                              zoomed(strip, {float(18 * parallax), 0}, 1.02f + 0.06f * punch), WHITE.faded(0.7f));
    }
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

void WorldLayers::finish_decoding() {
    if (_workers) _workers->wait_idle();
}

void WorldLayers::release() {
    _workers.reset();
    _decoded.clear();
    _staged = {};
    _staged_key.clear();
    _scene = _ledge = _fore = _wall = {};
    _tint_day = _tint_night = _wash = {};
    _layer = {};
    _layer_key.clear();
    _shown.clear();
    _loaded = _made = _drawn = false;
}
