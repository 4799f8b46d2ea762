#include "game/cannon.h"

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

using namespace engine;

namespace {

constexpr double PI = std::numbers::pi;

// One part of a launcher atlas: its rectangle and pivot, in atlas pixels.
struct Part {
    Rect src;
    Vec2 pivot;
};

// A skin's layout and atlas under one data root; `ok` false when its files are missing.
struct Skin {
    bool ok = false;
    std::optional<Image> atlas_image;
    std::map<std::string, Part, std::less<>> parts;
    double socket_y = 0.13, socket_split = 0.2;
    const Canvas* owner = nullptr;
    std::shared_ptr<const bool> alive;
    Picture atlas, thumb;
    bool thumb_tried = false;
};

std::string& root() {
    static std::string dir;
    return dir;
}

std::string base_of(std::string_view key) { return root() + "art/painted/cannon/cannon-" + std::string(key); }

Skin& skin_of(std::string_view key) {
    static std::map<std::string, Skin, std::less<>> cache;
    const std::string id = root() + "|" + std::string(key);
    auto found = cache.find(id);
    if (found != cache.end()) return found->second;
    const std::string base = base_of(key);
    // On the web a launcher other than the first one shown arrives after the page has started;
    // until both files are here it is drawn as nothing, and asked for again next frame.
    const bool json_coming = engine::request_data_file(base + ".json") == engine::DataFile::COMING;
    if (engine::request_data_file(base + ".png") == engine::DataFile::COMING || json_coming) {
        static Skin arriving;
        arriving = Skin{};
        return arriving;
    }
    Skin& skin = cache[id];
    const auto bytes = read_file_bytes(base + ".json");
    if (!bytes) return skin;
    const nlohmann::json j = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!j.is_object() || !j.contains("parts") || !j["parts"].is_object()) return skin;
    for (const auto& [name, part] : j["parts"].items()) {
        if (!part.is_object()) continue;
        Part pt;
        pt.src = {part.value("x", 0.0f), part.value("y", 0.0f), part.value("w", 0.0f), part.value("h", 0.0f)};
        pt.pivot = {part.value("px", 0.0f), part.value("py", 0.0f)};
        if (pt.src.w > 0 && pt.src.h > 0) skin.parts[name] = pt;
    }
    if (j.contains("socket") && j["socket"].is_object()) {
        skin.socket_y = j["socket"].value("y", 0.13);
        skin.socket_split = j["socket"].value("split", 0.2);
    }
    skin.atlas_image = load_image(base + ".png");
    skin.ok = skin.atlas_image && !skin.atlas_image->empty() && skin.parts.count("base") &&
              skin.parts.count("barrel") && skin.parts.at("barrel").pivot.y > 0;
    return skin;
}

// Textures made on another (or a dead) canvas are of no use on this one.
void adopt(Canvas& c, Skin& s) {
    if (s.owner == &c && s.alive && *s.alive) return;
    s.owner = &c;
    s.alive = c.device().alive_flag();
    s.atlas = s.thumb = {};
    s.thumb_tried = false;
}

}  // namespace

double Cannon::recoil_of(double since) {
    return since >= 0 && since <= 1.4 ? std::exp(-7 * since) * std::cos(11 * since) : 0;
}

double Cannon::kick_needle(double since) {
    return since >= 0 && since <= 1.6 ? std::exp(-5.5 * since) * std::cos(9 * since) : 0;
}

Cannon::Pose Cannon::update(Motion& m, double now, double aim, double fired_at, double loaded_at, bool aiming,
                            bool reduced) {
    const double lean = aim + PI / 2;
    if (reduced) {
        m.last = now, m.started = true, m.seen_fire = fired_at, m.seen_load = loaded_at;
        return {lean, 0, 1, -1.6 * lean, 3.2 * lean, 1.1 * lean, 0};
    }
    const double dt = m.started ? std::clamp((now - m.last) / 1000, 0.0, 0.05) : 0;
    m.last = now;
    m.started = true;
    // A shot older than 300 ms when first seen (a skin switched in later) does not spin the wheel.
    if (fired_at != m.seen_fire) {
        m.seen_fire = fired_at;
        if (now - fired_at < 300) m.spin_v += 13;
    }
    if (loaded_at != m.seen_load) {
        m.seen_load = loaded_at;
        if (now - loaded_at < 500) m.tick_from = m.gear_tick, m.tick_at = now;
    }
    m.spin_v *= std::exp(-1.7 * dt);
    m.spin += m.spin_v * dt;
    const double since = (now - fired_at) / 1000;
    const double k = recoil_of(since);
    // One tooth per load in 260 ms, with a slight overshoot that settles exactly on the tooth.
    const double tk = std::clamp((now - m.tick_at) / 260, 0.0, 1.0);
    const double tooth = 2 * PI / 12;
    if (tk < 1) m.gear_tick = m.tick_from + tooth * (1 - std::pow(1 - tk, 3) + 0.12 * std::sin(PI * tk));
    else m.gear_tick = m.tick_from + tooth;
    Pose pose;
    pose.rot = lean;
    pose.recoil = RECOIL_PX * k;
    pose.squash = 1 - 0.38 * std::max(0.0, k);
    pose.gear = -1.6 * lean + m.gear_tick + (aiming ? 0.01 * std::sin(now / 90) : 0);
    pose.fly = 3.2 * lean + m.spin;
    pose.needle = 1.1 * lean + 0.9 * kick_needle(since) + (aiming ? 0.035 * std::sin(now / 70) : 0);
    pose.vent = std::clamp(1 - since / 0.5, 0.0, 1.0);
    return pose;
}

void Cannon::set_data_root(std::string dir) { root() = std::move(dir); }

bool Cannon::has_skin(std::string_view key) { return skin_of(key).ok; }

bool Cannon::draw(Canvas& c, std::string_view key, const Pose& pose, double nudge) {
    Skin& skin = skin_of(key);
    if (!skin.ok) return false;
    warm(c, key);
    const float ox = float(ORIGIN.x + nudge), oy = ORIGIN.y;
    // One atlas part with its pivot at pos, scaled to width w (or height h), turned, squashed.
    auto part = [&](const char* name, Vec2 pos, double w, double h, double rot, double sy) {
        const auto found = skin.parts.find(name);
        if (found == skin.parts.end()) return;
        const Part& pt = found->second;
        const float s = float(w > 0 ? w / pt.src.w : h / pt.src.h);
        c.save();
        c.translate(pos.x, pos.y);
        c.rotate(float(rot));
        c.scale(1, float(sy));
        c.draw_picture_region(skin.atlas, pt.src, {-pt.pivot.x * s, -pt.pivot.y * s, pt.src.w * s, pt.src.h * s});
        c.restore();
    };
    const Part& base = skin.parts.at("base");
    const float bh = float(BASE_W * base.src.h / base.src.w);
    const float bx = float(ox - BASE_W / 2), by = float(oy + BASE_DY - skin.socket_y * bh);
    const float split = float(skin.socket_split);
    part("gear", {ox, oy}, GEAR_D, 0, pose.gear, 1);
    // The base is cut in two so the barrel sits inside its socket: the back behind, the front over.
    c.draw_picture_region(skin.atlas, {base.src.x, base.src.y, base.src.w, base.src.h * split},
                          {bx, by, float(BASE_W), split * bh});
    const double cs = std::cos(pose.rot), sn = std::sin(pose.rot);
    for (int side = -1; side <= 1; side += 2) {
        const Vec2 at{float(ox + sn * SPRING_FROM + cs * side * SPRING_LAT),
                      float(oy - cs * SPRING_FROM + sn * side * SPRING_LAT)};
        part("spring", at, SPRING_W, 0, pose.rot, pose.squash);
    }
    const Part& barrel = skin.parts.at("barrel");
    const double bs = BARREL_LEN / barrel.pivot.y;
    part("barrel", {float(ox - sn * pose.recoil), float(oy + cs * pose.recoil)}, barrel.src.w * bs, 0, pose.rot, 1);
    c.draw_picture_region(skin.atlas,
                          {base.src.x, base.src.y + base.src.h * split, base.src.w, base.src.h * (1 - split)},
                          {bx, by + split * bh, float(BASE_W), (1 - split) * bh});
    part("flywheel", {ox - 44, oy + 35}, 30, 0, pose.fly, 1);
    part("gauge", {ox, oy + 37}, 26, 0, 0, 1);
    part("needle", {ox, oy + 37}, 0, 0.42 * 26, std::clamp(pose.needle, -1.7, 1.7), 1);
    part("vent", {ox + 46, oy + 12}, 16, 0, 0, 1);
    return true;
}

void Cannon::warm(Canvas& c, std::string_view key) {
    Skin& skin = skin_of(key);
    if (!skin.ok) return;
    adopt(c, skin);
    if (!skin.atlas.valid()) skin.atlas = c.make_picture(*skin.atlas_image);
}

Picture Cannon::thumb(Canvas& c, std::string_view key) {
    Skin& skin = skin_of(key);
    adopt(c, skin);
    // A web page fetches the file on first asking: it is tried once it has come.
    if (!skin.thumb_tried) {
        const std::string file = base_of(key) + "-thumb.png";
        if (engine::request_data_file(file) != engine::DataFile::COMING) {
            skin.thumb_tried = true;
            if (auto img = load_image(file)) skin.thumb = c.make_picture(*img);
        }
    }
    return skin.thumb;
}
