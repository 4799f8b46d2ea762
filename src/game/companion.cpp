/*
 * Loads a companion's atlas and pose layout, turns each pose into a textured mesh, and draws it
 * standing on its pivot. The public calls start at entry(), which finds or loads the art; the
 * drawing ones then go through mesh_of() and texture() to paint(). Layouts and meshes are kept for
 * the run, while textures are dropped when a different or dead canvas is seen. The motion helpers
 * are pure functions that turn loading progress, events and aim into positions, pose names and a
 * lean.
 */
#include "game/companion.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/canvas_device.h"
#include "engine/data_files.h"
#include "engine/image.h"
#include "engine/tessellate.h"
#include "game/companion_roster.h"

using namespace engine;

namespace {

// The rectangle is in atlas pixels; the pivot and the clip outline are measured from its top left
// corner.
struct PoseRecord {
    Rect rect;
    Vec2 pivot;
    std::vector<Vec2> clip;
};

// One companion's art under one data root, loaded on first use and kept.
struct Entry {
    bool ok = false;
    double scale = 0.14;
    Vec2 size;
    std::map<std::string, PoseRecord, std::less<>> poses;
    std::optional<Image> atlas;
    // Built from the layout alone, so these survive a change of canvas.
    std::map<std::string, Companion::PoseMesh, std::less<>> meshes;
    // Textures of the canvas that made them.
    const Canvas* owner = nullptr;
    // The address alone cannot identify a canvas, since a new one may be allocated where a dead
    // one stood.
    std::shared_ptr<const bool> alive;
    Picture texture, flat, thumb;
    bool thumb_tried = false;
};

std::string& root() {
    static std::string dir;
    return dir;
}

std::map<std::string, Entry, std::less<>>& entries() {
    static std::map<std::string, Entry, std::less<>> cache;
    return cache;
}

// Anything but an array starting with two numbers gives (0, 0), so malformed data never reaches a
// throwing get().
Vec2 point_of(const nlohmann::json& j) {
    if (!j.is_array() || j.size() < 2 || !j[0].is_number() || !j[1].is_number()) return {};
    return {j[0].get<float>(), j[1].get<float>()};
}

void read_description(Entry& e, const std::string& base) {
    const auto bytes = read_file_bytes(base + ".json");
    if (!bytes) return;
    // Exceptions are off: broken JSON comes back as a discarded value, which fails the is_object()
    // test below.
    const nlohmann::json d = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!d.is_object() || !d.contains("poses") || !d["poses"].is_object()) return;
    e.size = point_of(d.value("size", nlohmann::json::array()));
    // A width of 128 gives 0.25 units per atlas pixel; without a numeric width the default scale
    // stays.
    if (d.contains("width") && d["width"].is_number()) e.scale = d["width"].get<double>() / 512;
    for (const auto& [name, p] : d["poses"].items()) {
        if (!p.is_object() || !p.contains("rect") || !p["rect"].is_array() || p["rect"].size() < 4) continue;
        const auto& r = p["rect"];
        // get<float>() throws on a non-number, so a pose with a bad rectangle is skipped and the
        // others still load.
        if (!r[0].is_number() || !r[1].is_number() || !r[2].is_number() || !r[3].is_number()) continue;
        PoseRecord rec;
        rec.rect = {r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>()};
        rec.pivot = point_of(p.value("pivot", nlohmann::json::array()));
        if (p.contains("clip") && p["clip"].is_array()) {
            for (const auto& q : p["clip"]) rec.clip.push_back(point_of(q));
        }
        e.poses[name] = std::move(rec);
    }
    e.atlas = load_image(base + ".png");
    // Every pose falls back to "ready", so without it the companion cannot be drawn at all.
    e.ok = e.atlas && !e.atlas->empty() && e.poses.count("ready") && e.size.x > 0 && e.size.y > 0;
}

// The id is normalised by the roster first, so ids that resolve to the same companion share one
// entry. The root is part of the key, so a changed data root loads its own art. References to
// cached entries stay valid because map nodes do not move and none are erased.
Entry& entry(std::string_view id) {
    const std::string_view norm = CompanionRoster::by_id(id).id;
    std::string key = root() + "|" + std::string(norm);
    auto found = entries().find(key);
    if (found != entries().end()) return found->second;
    const std::string base = root() + "art/companions/" + std::string(norm);
    // On the web a companion's art may arrive after the page has started: until both files are
    // here it is not drawn, and it is asked for again on the next call.
    const bool json_coming = engine::request_data_file(base + ".json") == engine::DataFile::COMING;
    // The JSON request is made beforehand, outside this condition, so short-circuiting cannot
    // delay either file: both are asked for in the same call.
    if (engine::request_data_file(base + ".png") == engine::DataFile::COMING || json_coming) {
        // A shared placeholder, wiped on each such call and kept out of the cache, so a later call
        // can still load the real art.
        static Entry arriving;
        arriving = Entry{};
        return arriving;
    }
    // Inserted before reading, so art that fails to load is remembered with ok false and not read
    // again.
    Entry& e = entries()[key];
    read_description(e, base);
    return e;
}

// Textures made on another (or a dead) canvas are of no use on this one.
void adopt(Canvas& c, Entry& e) {
    if (e.owner == &c && e.alive && *e.alive) return;
    e.owner = &c;
    e.alive = c.device().alive_flag();
    e.texture = e.flat = e.thumb = {};
    e.thumb_tried = false;
}

// Needs an entry whose ok is true, because the atlas is dereferenced unchecked. Each of the two
// textures is made on first use, after adopt() has cleared those of another canvas.
Picture texture(Canvas& c, Entry& e, bool silhouette) {
    adopt(c, e);
    if (!silhouette) {
        if (!e.texture.valid()) e.texture = c.make_picture(*e.atlas);
        return e.texture;
    }
    if (!e.flat.valid()) {
        // White with the atlas's coverage: tinted by the modulate colour it becomes a flat figure.
        Image flat = *e.atlas;
        uint8_t* px = flat.data();
        // Only the three colour bytes of each pixel change; the fourth, alpha, keeps the figure's
        // shape.
        for (size_t i = 0, n = size_t(flat.width()) * flat.height(); i < n; ++i) px[4 * i] = px[4 * i + 1] = px[4 * i + 2] = 255;
        e.flat = c.make_picture(flat);
    }
    return e.flat;
}

// The fallback dereferences the "ready" pose without a check, so callers must have seen ok true.
const PoseRecord& record(const Entry& e, std::string_view pose) {
    auto found = e.poses.find(pose);
    return found != e.poses.end() ? found->second : e.poses.find("ready")->second;
}

// Points are stored relative to the pivot, texture coordinates as fractions of the atlas. With a
// rectangle at x 100, an outline point at 20 and an atlas 400 wide, u is 120 / 400 = 0.3.
Companion::PoseMesh build_mesh(const Entry& e, const PoseRecord& rec) {
    Companion::PoseMesh m;
    m.size = {rec.rect.w, rec.rect.h};
    m.pivot = rec.pivot;
    std::vector<Vec2> outline = rec.clip;
    // The triangulator always hands back something; an outline with no area would draw nothing.
    if (outline.size() >= 3 && std::fabs(signed_area2(outline)) >= 2) triangulate(outline, m.indices);
    m.clipped = !m.indices.empty();
    if (!m.clipped) {
        // With no usable outline the whole rectangle is drawn, as two triangles.
        outline = {{0, 0}, {rec.rect.w, 0}, {rec.rect.w, rec.rect.h}, {0, rec.rect.h}};
        m.indices = {0, 1, 2, 0, 2, 3};
    }
    for (const Vec2& q : outline) {
        m.points.push_back(q - rec.pivot);
        m.uvs.push_back({(rec.rect.x + q.x) / e.size.x, (rec.rect.y + q.y) / e.size.y});
    }
    return m;
}

// Cached under the requested name, so an unknown pose keeps its own copy of the "ready" mesh.
const Companion::PoseMesh& mesh_of(Entry& e, std::string_view pose) {
    auto found = e.meshes.find(pose);
    if (found != e.meshes.end()) return found->second;
    return e.meshes.emplace(std::string(pose), build_mesh(e, record(e, pose))).first->second;
}

// The mesh with its pivot at foot, scaled by (sx, s): sx is negative for a mirrored figure.
void paint(Canvas& c, Entry& e, std::string_view pose, Vec2 foot, float sx, float s, Color modulate, bool silhouette) {
    const Companion::PoseMesh& m = mesh_of(e, pose);
    const Picture tex = texture(c, e, silhouette);
    if (!tex.valid()) return;
    std::vector<MeshVertex> vertices;
    vertices.reserve(m.points.size());
    for (size_t i = 0; i < m.points.size(); ++i) vertices.push_back({m.points[i], m.uvs[i], modulate});
    c.save();
    // Translating before scaling leaves the foot position unscaled and makes a negative sx mirror
    // the figure about its pivot.
    c.translate(foot.x, foot.y);
    c.scale(sx, s);
    c.draw_mesh(vertices, m.indices, tex);
    c.restore();
}

}  // namespace

// ---- Motion helpers ----------------------------------------------------------------------------

double Companion::clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Eases with zero speed at both ends: 0.25 gives 0.0625 * 2.5 = 0.15625, and 0.5 stays 0.5.
double Companion::smooth(double v) {
    v = clamp01(v);
    return v * v * (3 - 2 * v);
}

// A straight line plus a half sine wave that peaks at p = 0.5. The lift is subtracted because y
// points down.
Companion::Vec2 Companion::arc(Vec2 a, Vec2 b, double p, double lift) {
    return {static_cast<float>(a.x + (b.x - a.x) * p),
            static_cast<float>(a.y + (b.y - a.y) * p - lift * std::sin(std::numbers::pi * p))};
}

// Each leg rescales its share of progress to 0..1 and starts where the previous one ended, so the
// bubble never jumps. At 0.405 the first leg is at 0.125 / 0.25 = 0.5: halfway from pod to
// TRANSFER, raised by 2.
Companion::Vec2 Companion::loading_point(double progress, Vec2 pod, Vec2 origin) {
    const double p = clamp01(progress);
    if (p <= 0.28) return pod;  // still being picked up
    if (p <= 0.53) return arc(pod, TRANSFER, smooth((p - 0.28) / 0.25), 2);
    if (p <= 0.78) return arc(TRANSFER, LIFT, smooth((p - 0.53) / 0.25), 1);
    return arc(LIFT, origin, smooth((p - 0.78) / 0.22), 3);
}

// The thresholds match the legs of loading_point() and must change together with them, or the pose
// would no longer fit the bubble's movement.
std::string_view Companion::loading_pose(double progress) {
    if (progress < 0.28) return "pickup";
    if (progress < 0.53) return "push";
    if (progress < 0.78) return "lift";
    return "ready";
}

std::string_view Companion::carry_pose(double since_ms, double progress, bool firing) {
    // The shot's kick reads as the companion shoving the lever.
    if (firing && since_ms < 80) return "push";
    return loading_pose(progress);
}

std::string_view Companion::resting_pose(std::string_view event) {
    if (event == "match" || event == "combo" || event == "fever" || event == "win") return "happy";
    if (event == "miss" || event == "nervous" || event == "lose") return "worried";
    return "ready";
}

// Straight up (-pi/2) gives 0, and the result is held within -2..2, reached 1.43 radians to either
// side; 0.715 radians off gives 1.
double Companion::lean(double angle) { return std::clamp((angle + std::numbers::pi / 2) / 1.43, -1.0, 1.0) * 2; }

// ---- Art ---------------------------------------------------------------------------------------

void Companion::set_data_root(std::string dir) { root() = std::move(dir); }

bool Companion::ready_to_draw(std::string_view id) { return entry(id).ok; }

double Companion::pixel_scale(std::string_view id) { return entry(id).scale; }

// Null when the art is not loaded; otherwise the pointer stays valid, since cached meshes are
// never erased.
const Companion::PoseMesh* Companion::mesh(std::string_view id, std::string_view pose) {
    Entry& e = entry(id);
    return e.ok ? &mesh_of(e, pose) : nullptr;
}

void Companion::draw(Canvas& c, std::string_view id, std::string_view pose, Vec2 foot, double k, bool flip,
                     Color modulate, bool silhouette) {
    Entry& e = entry(id);
    if (!e.ok) return;
    const float s = static_cast<float>(e.scale * k);
    paint(c, e, pose, foot, flip ? -s : s, s, modulate, silhouette);
}

// Fits the pose's whole rectangle, centred and resting on the bottom of the box. A 100 x 200
// rectangle with pivot (40, 190) in a 50 x 50 box at the origin gets scale 0.25 and foot (22.5,
// 47.5); flipped, the foot moves to x 27.5 so the picture stays centred.
void Companion::draw_fit(Canvas& c, std::string_view id, std::string_view pose, Rect box, bool flip, Color modulate,
                         bool silhouette) {
    Entry& e = entry(id);
    if (!e.ok || box.w <= 0 || box.h <= 0) return;
    const PoseRecord& rec = record(e, pose);
    if (rec.rect.w <= 0 || rec.rect.h <= 0) return;
    const float s = std::min(box.w / rec.rect.w, box.h / rec.rect.h);
    const float side = flip ? -1.0f : 1.0f;
    const Vec2 foot{box.x + box.w / 2 - (rec.rect.w / 2 - rec.pivot.x) * s * side,
                    box.y + box.h - (rec.rect.h - rec.pivot.y) * s};
    paint(c, e, pose, foot, side * s, s, modulate, silhouette);
}

// Fits the mesh outline instead of the rectangle, so empty margin outside the clip does not shrink
// the figure.
void Companion::draw_figure_fit(Canvas& c, std::string_view id, std::string_view pose, Rect box, bool flip,
                                Color modulate, bool silhouette) {
    Entry& e = entry(id);
    if (!e.ok || box.w <= 0 || box.h <= 0) return;
    const PoseMesh& m = mesh_of(e, pose);
    if (m.points.empty()) return;
    // The outline's bounds, in atlas pixels about the foot.
    Vec2 lo = m.points.front(), hi = m.points.front();
    for (const Vec2& q : m.points) {
        lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
        hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
    }
    if (hi.x - lo.x <= 0 || hi.y - lo.y <= 0) return;
    const float s = std::min(box.w / (hi.x - lo.x), box.h / (hi.y - lo.y));
    const float side = flip ? -1.0f : 1.0f;
    // The bounds are already relative to the pivot, so their centre and lower edge give the foot's
    // offsets directly.
    const Vec2 foot{box.x + box.w / 2 - (lo.x + hi.x) / 2 * s * side, box.y + box.h - hi.y * s};
    paint(c, e, pose, foot, side * s, s, modulate, silhouette);
}

void Companion::warm(Canvas& c, std::string_view id) {
    Entry& e = entry(id);
    if (e.ok) texture(c, e, false);
}

// Does not require ok, so a thumbnail can show even when the atlas is missing.
Picture Companion::thumb(Canvas& c, std::string_view id) {
    Entry& e = entry(id);
    adopt(c, e);
    // A web page fetches the file on first asking: it is tried once it has come.
    if (!e.thumb_tried) {
        const std::string file = root() + "art/companions/" + std::string(CompanionRoster::by_id(id).id) + "-thumb.png";
        if (engine::request_data_file(file) != engine::DataFile::COMING) {
            // Set before loading, so a cached entry tries a missing file once per canvas, not on
            // every call.
            e.thumb_tried = true;
            if (auto img = load_image(file)) e.thumb = c.make_picture(*img);
        }
    }
    return e.thumb;
}
