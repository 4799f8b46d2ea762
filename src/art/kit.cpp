// art/kit: fonts, text, gradients, point lists, painting and the button helper. The icons are in
// kit_icons.cpp.
#include "art/kit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>

#include "engine/canvas_device.h"
#include "engine/data_files.h"
#include "engine/image.h"
#include "engine/input.h"
#include "engine/text_util.h"
#include "art/kit_system_fonts.h"

#ifndef VANTU_KIT_DATA_ROOT
#define VANTU_KIT_DATA_ROOT "data"
#endif

using engine::Canvas;
using engine::Color;
using engine::Picture;
using engine::Rect;
using engine::Vec2;

namespace {

constexpr float PI = std::numbers::pi_v<float>;

// One font kind: the game's own files tried first, then system families at a CSS weight.
struct FontKind {
    std::string_view name;
    std::vector<std::string_view> files;
    std::vector<std::string_view> families;
    int weight;
};

// The face files are static weights (the text engine has no variation axes), so the 600 weight
// of Fredoka is a file of its own, with the 700 file as its next best.
const std::vector<FontKind>& font_kinds() {
    static const std::vector<FontKind> kinds = {
        {"lilita", {"fonts/LilitaOne-Regular.ttf"}, {"Lilita One", "Arial Black", "Arial"}, 900},
        {"fredoka", {"fonts/Fredoka.ttf"}, {"Fredoka", "Trebuchet MS", "Arial"}, 700},
        {"fredoka600", {"fonts/Fredoka-SemiBold.ttf", "fonts/Fredoka.ttf"}, {"Fredoka", "Trebuchet MS", "Arial"}, 600},
        {"outfit", {"fonts/Outfit.ttf"}, {"Outfit", "Trebuchet MS"}, 600},
        {"bold", {}, {"Trebuchet MS", "Arial"}, 700},
    };
    return kinds;
}

const FontKind& kind_of(std::string_view name) {
    static const FontKind other{"", {}, {"Trebuchet MS", "Arial"}, 400};
    for (const FontKind& k : font_kinds()) {
        if (k.name == name) return k;
    }
    return other;
}

// The faces bundled with the game for when the system has nothing (always so on the web):
// their Latin cut draws the kinds without a file of their own, and the whole faces draw the
// characters a kind's face lacks (a player's name in another script).
constexpr std::string_view FALLBACK_REGULAR = "fonts/Fallback-Regular.ttf";
constexpr std::string_view FALLBACK_BOLD = "fonts/Fallback-Bold.ttf";
constexpr std::string_view FALLBACK_REGULAR_LATIN = "fonts/Fallback-Regular-Latin.ttf";
constexpr std::string_view FALLBACK_BOLD_LATIN = "fonts/Fallback-Bold-Latin.ttf";

std::string& root_dir() {
    static std::string root = [] {
        std::string r = VANTU_KIT_DATA_ROOT;
        if (!r.empty() && r.back() != '/') r += '/';
        return r;
    }();
    return root;
}

std::map<std::string, KitFontRef, std::less<>>& font_cache() {
    static std::map<std::string, KitFontRef, std::less<>> cache;
    return cache;
}

std::map<std::string, KitFontRef, std::less<>>& spaced_cache() {
    static std::map<std::string, KitFontRef, std::less<>> cache;
    return cache;
}

// Textures belong to one canvas's device; the device's alive flag tells a dead one from a new
// canvas that happens to sit at the old one's address.
struct TextureCache {
    const Canvas* owner = nullptr;
    std::shared_ptr<const bool> alive;
    std::map<std::string, Picture, std::less<>> pictures;
};

TextureCache& gradient_cache() {
    static TextureCache cache;
    return cache;
}

KitFontRef load_kind(const FontKind& kind) {
    auto made = std::make_shared<KitFont>();
    auto try_file = [&](const std::string& path) {
        if (made->face) return;
        if (engine::FontRef f = engine::load_font(path)) made->face = f, made->source = path;
    };
    for (std::string_view file : kind.files) try_file(root_dir() + std::string(file));
    if (!made->face) {
        if (auto path = kit_fonts::system_font_file(kind.families, kind.weight)) try_file(*path);
    }
    const bool bold = kind.weight >= 600;
    for (std::string_view file : {bold ? FALLBACK_BOLD_LATIN : FALLBACK_REGULAR_LATIN, FALLBACK_REGULAR_LATIN,
                                  bold ? FALLBACK_BOLD : FALLBACK_REGULAR, FALLBACK_REGULAR}) {
        try_file(root_dir() + std::string(file));
    }
    made->fallback_file = root_dir() + std::string(bold ? FALLBACK_BOLD : FALLBACK_REGULAR);
    return made;
}

// The whole fallback faces by path, loaded once (none for a file that could not be read).
std::map<std::string, engine::FontRef, std::less<>>& fallback_faces() {
    static std::map<std::string, engine::FontRef, std::less<>> faces;
    return faces;
}

// Once a text has met a character the kit font's face lacks, gives the face its fallback as
// soon as the file is at hand. On the web the first such text starts fetching it, and a text
// of a later frame attaches it (and is laid out with it). True when it was attached just now.
bool attach_fallback(const KitFont& f) {
    if (!f.face || !engine::wants_fallback_font(*f.face) || f.fallback_file == f.source) return false;
    if (engine::request_data_file(f.fallback_file) != engine::DataFile::READY) return false;
    auto& faces = fallback_faces();
    auto found = faces.find(f.fallback_file);
    if (found == faces.end()) found = faces.emplace(f.fallback_file, engine::load_font(f.fallback_file)).first;
    if (!found->second) return false;
    engine::set_fallback_font(*f.face, found->second);
    return true;
}

// Colours and numbers printed into cache keys, so equal arguments share one texture.
std::string printed(const std::vector<KitColor>& colors) {
    std::string s = "[";
    char buf[96];
    for (const KitColor& k : colors) {
        std::snprintf(buf, sizeof buf, "(%g,%g,%g,%g)", k.value.r, k.value.g, k.value.b, k.value.a);
        s += buf;
    }
    return s + "]";
}

std::string printed(const std::vector<float>& values) {
    std::string s = "[";
    char buf[32];
    for (float v : values) {
        std::snprintf(buf, sizeof buf, "%g,", v);
        s += buf;
    }
    return s + "]";
}

std::vector<Color> plain(const std::vector<KitColor>& colors) {
    std::vector<Color> out;
    for (const KitColor& k : colors) out.push_back(k.value);
    return out;
}

// The cached texture of key, made by paint() the first time on this canvas.
template <class Paint>
Picture cached_texture(Canvas& c, const std::string& key, Paint&& paint) {
    TextureCache& cache = gradient_cache();
    if (cache.owner != &c || !cache.alive || !*cache.alive) {
        cache.pictures.clear();  // another canvas's textures are of no use here
        cache.owner = &c;
        cache.alive = c.device().alive_flag();
    }
    auto found = cache.pictures.find(key);
    if (found != cache.pictures.end()) return found->second;
    Picture p = c.make_picture(paint());
    cache.pictures.emplace(key, p);
    return p;
}

Rect bounds_of(const std::vector<Vec2>& pts) {
    float x0 = pts[0].x, y0 = pts[0].y, x1 = x0, y1 = y0;
    for (const Vec2& p : pts) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect grown(const Rect& r, float g) { return {r.x - g, r.y - g, r.w + 2 * g, r.h + 2 * g}; }

}  // namespace

// ---- Data root and fonts -----------------------------------------------------------------------

void UiKit::set_data_root(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    if (dir == root_dir()) return;
    root_dir() = std::move(dir);
    font_cache().clear();
    spaced_cache().clear();
}

const std::string& UiKit::data_root() { return root_dir(); }

KitFontRef UiKit::font(std::string_view kind) {
    auto& cache = font_cache();
    auto found = cache.find(kind);
    if (found != cache.end()) return found->second;
    KitFontRef f = load_kind(kind_of(kind));
    cache.emplace(std::string(kind), f);
    return f;
}

KitFontRef UiKit::spaced(std::string_view kind, float spacing) {
    if (spacing == 0) return font(kind);
    char buf[32];
    std::snprintf(buf, sizeof buf, ":%g", spacing);
    std::string key(kind);
    key += buf;
    auto& cache = spaced_cache();
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    // A copy of the kind's font, so its face (and weight) stay; only the spacing differs.
    auto made = std::make_shared<KitFont>(*font(kind));
    made->spacing = std::round(spacing);
    cache.emplace(key, made);
    return made;
}

// ---- Text --------------------------------------------------------------------------------------

std::vector<std::string> UiKit::wrap(const std::string& text, float size, float width, std::string_view kind) {
    std::vector<std::string> lines;
    std::string line;
    size_t i = 0;
    while (i < text.size()) {
        const size_t end = std::min(text.find(' ', i), text.size());
        const std::string word = text.substr(i, end - i);
        i = end + 1;
        if (word.empty()) continue;
        const std::string joined = line.empty() ? word : line + " " + word;
        if (!line.empty() && text_width(joined, size, kind) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = joined;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string UiKit::fit(const std::string& s, float size, std::string_view kind, float width) {
    if (text_width(s, size, kind) <= width) return s;
    std::string cut = s;
    while (!cut.empty()) {
        cut.resize(engine::utf8_prev_boundary(cut, cut.size()));
        const std::string tried = trim(cut) + "\u2026";
        if (text_width(tried, size, kind) <= width) return tried;
    }
    return "\u2026";
}

float UiKit::text_width(std::string_view s, float size, std::string_view kind, float spacing) {
    const KitFontRef f = spaced(kind, spacing);
    if (!f->face) return 0;
    const float w = engine::text_width(*f->face, s, std::round(size), f->spacing);
    return attach_fallback(*f) ? engine::text_width(*f->face, s, std::round(size), f->spacing) : w;
}

void UiKit::text(Canvas& c, std::string_view s, Vec2 pos, float size, Color color, int align,
                 std::string_view kind, const TextOpts& opts) {
    const float px = std::round(size);
    if (!(px > 0) || s.empty()) return;
    const KitFontRef f = spaced(kind, opts.spacing);
    if (!f->face) return;
    const engine::Font& face = *f->face;
    float w = engine::text_width(face, s, px, f->spacing);
    if (attach_fallback(*f)) w = engine::text_width(face, s, px, f->spacing);
    const float x = pos.x - w * static_cast<float>(align) * 0.5f;
    float y = pos.y;
    if (opts.valign == "middle") {
        // Centre the ink box on pos.y, nudged up a little: caps sit visually high otherwise.
        const engine::FontMetrics m = engine::font_metrics(face, px);
        y += (m.ascent - m.descent) * 0.5f - 0.06f * px;
    }
    const float outline = opts.outline > 0 ? std::max(1.0f, std::round(opts.outline)) : 0;
    engine::TextStyle st;
    st.size = px;
    st.spacing = f->spacing;
    st.outline = outline;
    for (const Shadow& sh : opts.shadows) {
        // A shadow of outlined text is outlined too, in its own colour.
        st.color = sh.color.faded(opts.alpha);
        st.outline_color = st.color;
        engine::draw_text(c, face, s, {x + sh.offset.x, y + sh.offset.y}, st);
    }
    st.color = color.faded(opts.alpha);
    st.outline_color = opts.outline_color.faded(opts.alpha);
    engine::draw_text(c, face, s, {x, y}, st);
}

// ---- Gradients ---------------------------------------------------------------------------------

Picture UiKit::vgrad(Canvas& c, const std::vector<KitColor>& colors, const std::vector<float>& stops) {
    std::string key = "v";
    key += printed(colors);
    key += printed(stops);
    return cached_texture(c, key, [&] {
        const std::vector<Color> cols = plain(colors);
        const std::vector<float> offsets = stops.size() == cols.size() ? stops : std::vector<float>{};
        return engine::linear_gradient(4, 128, cols, offsets, {0.5f, 0}, {0.5f, 1});
    });
}

Picture UiKit::rgrad(Canvas& c, const std::vector<KitColor>& colors, const std::vector<float>& stops, Vec2 center,
                     float reach) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%g,%g)%g", center.x, center.y, reach);
    std::string key = "r";
    key += printed(colors);
    key += printed(stops);
    key += buf;
    return cached_texture(c, key, [&] {
        return engine::radial_gradient(128, 128, plain(colors), stops, center, reach);
    });
}

void UiKit::release_textures() {
    gradient_cache().pictures.clear();
    gradient_cache().owner = nullptr;
    gradient_cache().alive.reset();
}

// ---- Point lists -------------------------------------------------------------------------------

std::vector<Vec2> UiKit::rrect_points(const Rect& r, float radius, int segments) {
    const float rad = std::min(radius, std::min(r.w, r.h) * 0.5f);
    if (rad <= 0.5f) return {{r.x, r.y}, {r.right(), r.y}, {r.right(), r.bottom()}, {r.x, r.bottom()}};
    const struct {
        Vec2 centre;
        float start;
    } corners[4] = {{{r.right() - rad, r.y + rad}, -PI / 2},
                    {{r.right() - rad, r.bottom() - rad}, 0},
                    {{r.x + rad, r.bottom() - rad}, PI / 2},
                    {{r.x + rad, r.y + rad}, PI}};
    std::vector<Vec2> pts;
    const int n = std::max(1, segments);
    for (const auto& k : corners) {
        for (int i = 0; i <= n; ++i) {
            const float a = k.start + (PI / 2) * static_cast<float>(i) / static_cast<float>(n);
            const Vec2 p = k.centre + Vec2{std::cos(a), std::sin(a)} * rad;
            // Straight sides of zero length (radius = half a side) would repeat a point.
            if (pts.empty() || engine::length(p - pts.back()) > 0.01f) pts.push_back(p);
        }
    }
    if (pts.size() > 1 && engine::length(pts.back() - pts.front()) <= 0.01f) pts.pop_back();
    return pts;
}

std::vector<Vec2> UiKit::circle_points(Vec2 center, float r, int segments) {
    std::vector<Vec2> pts;
    pts.reserve(std::max(0, segments));
    for (int i = 0; i < segments; ++i) {
        const float a = 2 * PI * static_cast<float>(i) / static_cast<float>(segments);
        pts.push_back(center + Vec2{std::cos(a), std::sin(a)} * r);
    }
    return pts;
}

std::vector<Vec2> UiKit::_tp(const std::vector<Vec2>& pts, Vec2 origin, float s) {
    std::vector<Vec2> out;
    out.reserve(pts.size());
    for (const Vec2& p : pts) out.push_back(origin + p * s);
    return out;
}

void UiKit::_cubic(std::vector<Vec2>& out, Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3, int n) {
    for (int i = 1; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n), u = 1 - t;
        out.push_back(p0 * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + p3 * (t * t * t));
    }
}

// ---- Painting ----------------------------------------------------------------------------------

void UiKit::fill(Canvas& c, const std::vector<Vec2>& pts, const KitPaint& paint, Rect bounds, bool aa) {
    if (pts.size() < 3) return;
    const Rect bb = bounds_of(pts);
    if (bb.w < 0.05f || bb.h < 0.05f) return;
    if (const Color* colour = std::get_if<Color>(&paint)) {
        // The canvas draws a one-pixel antialiased fringe itself: that is the edge smoothing.
        c.fill_polygon(pts, *colour, aa);
        return;
    }
    const Picture& tex = std::get<Picture>(paint);
    const Rect box = bounds.w == 0 || bounds.h == 0 ? bb : bounds;
    std::vector<Vec2> uvs;
    uvs.reserve(pts.size());
    for (const Vec2& p : pts) {
        uvs.push_back({(p.x - box.x) / std::max(box.w, 0.001f), (p.y - box.y) / std::max(box.h, 0.001f)});
    }
    c.fill_textured(pts, tex, uvs, engine::WHITE, false);
}

void UiKit::fill_angle(Canvas& c, const std::vector<Vec2>& pts, const Picture& tex, Rect rect, float angle_deg) {
    if (pts.size() < 3) return;
    const float th = angle_deg * PI / 180;
    const Vec2 dir{std::sin(th), -std::cos(th)};
    const float len = std::fabs(rect.w * dir.x) + std::fabs(rect.h * dir.y);
    const Vec2 centre{rect.x + rect.w / 2, rect.y + rect.h / 2};
    std::vector<Vec2> uvs;
    uvs.reserve(pts.size());
    for (const Vec2& p : pts) {
        uvs.push_back({0.5f, std::clamp(engine::dot(p - centre, dir) / std::max(len, 0.001f) + 0.5f, 0.0f, 1.0f)});
    }
    c.fill_textured(pts, tex, uvs, engine::WHITE, false);
}

void UiKit::stroke(Canvas& c, const std::vector<Vec2>& pts, Color color, float width, bool closed) {
    if (pts.size() < 2) return;
    c.stroke_polyline(pts, color, width, closed);
}

void UiKit::box(Canvas& c, Rect r, float radius, const KitPaint& paint, float border, Color border_color,
                const std::vector<BoxShadow>& shadows) {
    for (const BoxShadow& sh : shadows) {
        const Rect moved{r.x + sh.offset.x, r.y + sh.offset.y, r.w, r.h};
        fill(c, rrect_points(grown(moved, sh.spread), radius + sh.spread), sh.color);
    }
    if (border > 0) fill(c, rrect_points(r, radius), border_color);
    const Rect inner = grown(r, -border);
    fill(c, rrect_points(inner, std::max(0.0f, radius - border)), paint, inner);
}

void UiKit::soft_shadow(Canvas& c, Rect r, float radius, Vec2 offset, float blur, Color color) {
    const Rect moved{r.x + offset.x, r.y + offset.y, r.w, r.h};
    for (int i = 0; i < 4; ++i) {
        const float g = blur * static_cast<float>(i + 1) / 4 * 0.6f;
        fill(c, rrect_points(grown(moved, g), radius + g), color.faded(1.0f / 5), {}, false);
    }
}

// ---- Buttons -----------------------------------------------------------------------------------

void UiKit::Buttons::begin() { _items.clear(); }

bool UiKit::Buttons::add(std::string_view id, Rect r) {
    _items.emplace_back(std::string(id), r);
    return !_pressed.empty() && _pressed == id && r.contains(_pointer);
}

std::optional<std::string> UiKit::Buttons::hit(Vec2 p) const {
    // Later buttons are drawn over earlier ones, so the last one under p is the one seen.
    for (auto it = _items.rbegin(); it != _items.rend(); ++it) {
        if (it->second.contains(p)) return it->first;
    }
    return std::nullopt;
}

bool UiKit::Buttons::press(Vec2 p) {
    _pointer = p;
    const auto id = hit(p);
    _pressed = id.value_or("");
    return id.has_value();
}

void UiKit::Buttons::move(Vec2 p) { _pointer = p; }

std::optional<std::string> UiKit::Buttons::release(Vec2 p) {
    _pointer = p;
    std::string was;
    std::swap(was, _pressed);
    if (was.empty()) return std::nullopt;
    const auto id = hit(p);
    if (id && *id == was) return id;
    return std::nullopt;
}

void UiKit::Buttons::cancel() { _pressed.clear(); }
