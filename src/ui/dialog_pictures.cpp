#include "ui/dialog_pictures.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/store.h"
#include "game/board_view.h"

using namespace engine;

Rect fit_inside(float w, float h, Rect box) {
    if (w <= 0 || h <= 0) return {};
    const float s = std::min(box.w / w, box.h / h);
    return {box.x + (box.w - w * s) / 2, box.y + (box.h - h * s) / 2, w * s, h * s};
}

const Picture& DialogPictures::_picture(Canvas& c, const std::string& path) {
    auto it = _pictures.find(path);
    if (it == _pictures.end()) it = _pictures.emplace(path, c.load_picture(path)).first;
    return it->second;
}

// The atlas layout: {"poses": {"happy": {"rect": [x, y, w, h], ...}, ...}}.
void DialogPictures::warm(Canvas& c, std::string_view id) {
    _atlas(c, id);
    _picture(c, _root + "art/companions/" + std::string(id) + "-thumb.png");
}

const DialogPictures::Atlas& DialogPictures::_atlas(Canvas& c, std::string_view id) {
    auto it = _atlases.find(id);
    if (it != _atlases.end()) return it->second;
    Atlas atlas;
    const std::string base = _root + "art/companions/" + std::string(id);
    if (const auto text = read_text_file(base + ".json")) {
        const auto doc = nlohmann::json::parse(*text, nullptr, false);
        if (doc.is_object() && doc.contains("poses") && doc["poses"].is_object()) {
            for (const auto& [name, pose] : doc["poses"].items()) {
                const auto r = pose.is_object() ? pose.value("rect", nlohmann::json()) : nlohmann::json();
                if (!r.is_array() || r.size() != 4 || !r[0].is_number()) continue;
                atlas.poses[name] = {r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>()};
            }
        }
    }
    if (!atlas.poses.empty()) atlas.sheet = c.load_picture(base + ".png");
    return _atlases.emplace(std::string(id), std::move(atlas)).first->second;
}

void DialogPictures::draw_pose(Canvas& c, std::string_view id, std::string_view pose, Rect box, float alpha) {
    const Atlas& atlas = _atlas(c, id);
    const auto it = atlas.poses.find(pose);
    if (!atlas.sheet.valid() || it == atlas.poses.end()) return;
    const Rect& src = it->second;
    c.draw_picture_region(atlas.sheet, src, fit_inside(src.w, src.h, box), WHITE.faded(alpha));
}

void DialogPictures::draw_face(Canvas& c, std::string_view id, Rect box, float alpha) {
    const Picture& pic = _picture(c, _root + "art/companions/" + std::string(id) + "-thumb.png");
    if (!pic.valid()) return;
    c.draw_picture(pic, fit_inside(float(pic.width()), float(pic.height()), box), WHITE.faded(alpha));
}

void DialogPictures::draw_launcher(Canvas& c, int index, Rect box, float alpha) {
    if (index < 0 || index >= int(BoardView::SHOOTERS.size())) return;
    const std::string key = BoardView::SHOOTERS[size_t(index)].cannon;
    const Picture& pic = _picture(c, _root + "art/painted/cannon/cannon-" + key + "-thumb.png");
    if (!pic.valid()) return;
    c.draw_picture(pic, fit_inside(float(pic.width()), float(pic.height()), box), WHITE.faded(alpha));
}

void DialogPictures::release() {
    _atlases.clear();
    _pictures.clear();
}
