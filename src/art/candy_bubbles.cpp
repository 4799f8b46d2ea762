// art/candy_bubbles: the colour tables, the texture cache and drawing. The bakes themselves are
// in candy_bubbles_bake.cpp.
#include "art/candy_bubbles.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "engine/canvas_device.h"
#include "art/kit.h"

using engine::Canvas;
using engine::Color;
using engine::hex;
using engine::Picture;
using engine::Rect;
using engine::Vec2;

const std::array<CandyBubbles::Shades, 7> CandyBubbles::COLORS = {{
    {hex("#FF8FA3"), hex("#FF2D55"), hex("#A80A2C")},
    {hex("#FFC66B"), hex("#FF8A00"), hex("#B84A00")},
    {hex("#FFF27A"), hex("#FFD000"), hex("#B88600")},
    {hex("#8EF2A8"), hex("#1FCC55"), hex("#0B7A2E")},
    {hex("#8ACBFF"), hex("#1E8CFF"), hex("#0747A8")},
    {hex("#D9A3FF"), hex("#A945FF"), hex("#5E14B0")},
    {hex("#7FF0E8"), hex("#16C7BA"), hex("#0A7D75")},
}};

const std::array<std::string_view, 7> CandyBubbles::GLYPHS = {"heart", "triangle", "star", "diamond",
                                                              "ring",  "square",   "plus"};

const std::array<std::string_view, 4> CandyBubbles::SPECIALS = {"bomb", "lightning", "fire", "rainbow"};

const std::array<Color, 7> CandyBubbles::RAINBOW = {hex("#FF3B5C"), hex("#FF9A1F"), hex("#FFD93B"), hex("#3DD66B"),
                                                    hex("#2F9BFF"), hex("#B35CFF"), hex("#FF3B5C")};

const CandyBubbles::Shades& CandyBubbles::special_shades(std::string_view kind) {
    static const Shades bomb{hex("#6B5B8F"), hex("#2A2340"), hex("#0E0A1C")};
    static const Shades lightning{hex("#CDEBFF"), hex("#2F9BFF"), hex("#0A3FA8")};
    static const Shades fire{hex("#FFE08A"), hex("#FF6A1F"), hex("#B81E0B")};
    if (kind == "lightning") return lightning;
    if (kind == "fire") return fire;
    return bomb;
}

namespace {

// The sprites of one canvas: one atlas sheet, and the cell of each key ("color:3:1",
// "stone", "special:fire", "ice", "shadow", "pearl", "ring").
struct SpriteCache {
    const Canvas* owner = nullptr;
    std::shared_ptr<const bool> alive;  // the owner's device, so a new canvas at its address starts over
    engine::SpriteAtlas atlas;
    std::map<std::string, size_t, std::less<>> index;
};

SpriteCache& cache() {
    static SpriteCache c;
    return c;
}

bool known_special(std::string_view kind) {
    return kind == "bomb" || kind == "lightning" || kind == "fire" || kind == "rainbow";
}

std::string color_key(int n, bool night) { return "color:" + std::to_string(n) + ":" + (night ? "1" : "0"); }

// Bakes the whole set at once: a sheet is uploaded in one go, and everything on it is drawn
// within the first frames of play anyway.
void fill(SpriteCache& k) {
    auto add = [&](std::string key, engine::Image img) { k.index.emplace(std::move(key), k.atlas.add(std::move(img))); };
    for (bool night : {false, true}) {
        for (int n = 0; n < 7; ++n) add(color_key(n, night), CandyBubbles::bake_color(n, night));
    }
    add("stone", CandyBubbles::bake_stone());
    for (std::string_view kind : CandyBubbles::SPECIALS) add("special:" + std::string(kind), CandyBubbles::bake_special(kind));
    add("ice", CandyBubbles::bake_ice());
    add("shadow", CandyBubbles::bake_shadow());
    add("pearl", CandyBubbles::bake_pearl(false));
    add("ring", CandyBubbles::bake_pearl(true));
}

engine::Sprite cached(Canvas& c, std::string_view key) {
    SpriteCache& k = cache();
    if (k.owner != &c || !k.alive || !*k.alive) {
        k = SpriteCache{};  // a sheet of another canvas is of no use on this one
        k.owner = &c;
        k.alive = c.device().alive_flag();
    }
    if (!k.atlas.built()) {
        if (k.index.empty()) fill(k);
        k.atlas.build(c);
    }
    const auto found = k.index.find(key);
    return found == k.index.end() ? engine::Sprite{} : k.atlas.sprite(found->second);
}

Rect square(Vec2 pos, float half) { return {pos.x - half, pos.y - half, 2 * half, 2 * half}; }

}  // namespace

// ---- Colours -----------------------------------------------------------------------------------

Color CandyBubbles::light(int color) { return COLORS[std::clamp(color, 0, 6)].light; }
Color CandyBubbles::mid(int color) { return COLORS[std::clamp(color, 0, 6)].mid; }

// ---- Cache -------------------------------------------------------------------------------------

engine::Sprite CandyBubbles::sprite(Canvas& c, int color, bool night, std::string_view kind) {
    if (kind == "stone") return cached(c, "stone");
    return cached(c, color_key(std::clamp(color, 0, 6), night));
}

engine::Sprite CandyBubbles::special_body(Canvas& c, std::string_view kind) {
    return cached(c, "special:" + std::string(known_special(kind) ? kind : "bomb"));
}

engine::Sprite CandyBubbles::ice_overlay(Canvas& c) { return cached(c, "ice"); }
engine::Sprite CandyBubbles::shadow_texture(Canvas& c) { return cached(c, "shadow"); }
engine::Sprite CandyBubbles::pearl(Canvas& c, bool ring) { return cached(c, ring ? "ring" : "pearl"); }

void CandyBubbles::warm(Canvas& c) { cached(c, "stone"); }

void CandyBubbles::release_textures() { cache() = SpriteCache{}; }

// ---- Drawing -----------------------------------------------------------------------------------

void CandyBubbles::draw(Canvas& c, Vec2 pos, float r, int color, bool night, float alpha, std::string_view kind) {
    const Color tint{1, 1, 1, alpha};
    engine::draw_sprite(c, sprite(c, color, night, kind == "stone" ? "stone" : "color"), square(pos, r), tint);
    // The overlay reaches a fixed margin past any bubble, so the frost reads the same at any size.
    if (kind == "ice") engine::draw_sprite(c, ice_overlay(c), square(pos, r + ICE_MARGIN), tint);
}

void CandyBubbles::shadow(Canvas& c, Vec2 pos, float r, bool night) {
    const float dx = night ? -1.0f : 1.0f;  // away from the light: upper left by day, upper right at night
    engine::draw_sprite(c, shadow_texture(c), {pos.x - 1.05f * r + dx * 0.22f * r, pos.y - 0.25f * r, 2.1f * r, 1.6f * r});
}

void CandyBubbles::special(Canvas& c, Vec2 pos, float r, std::string_view kind, double t, bool reduced) {
    const engine::Sprite body = special_body(c, kind);
    if (kind == "rainbow") {
        c.save();
        c.translate(pos.x, pos.y);
        c.rotate(reduced ? 0.0f : static_cast<float>(3 * t));
        engine::draw_sprite(c, body, {-r, -r, 2 * r, 2 * r});
        c.restore();
    } else {
        engine::draw_sprite(c, body, square(pos, r));
    }
    // The highlight is live, not baked, so it stays put while the rainbow body spins under it.
    const float turn = -0.5f, cs = std::cos(turn), sn = std::sin(turn);
    std::vector<Vec2> hl;
    for (int i = 0; i < 24; ++i) {
        const float a = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / 24;
        const float x = 0.34f * r * std::cos(a), y = 0.16f * r * std::sin(a);
        hl.push_back(pos + Vec2{-0.32f * r, -0.42f * r} + Vec2{x * cs - y * sn, x * sn + y * cs});
    }
    UiKit::fill(c, hl, hex("#ffffffc0"));
    UiKit::fill(c, UiKit::circle_points(pos + Vec2{0.42f, 0.35f} * r, 0.09f * r, 16), hex("#ffffff90"));

    if (kind == "bomb") {
        c.stroke_line(pos + Vec2{0.5f, -0.6f} * r, pos + Vec2{0.8f, -0.95f} * r, hex("#C9A36A"), 0.18f * r);
        // sin(40 t) > 0 half the time: a spark flickering at about 6.4 Hz.
        const bool lit = reduced || std::sin(40 * t) > 0;
        UiKit::fill(c, UiKit::circle_points(pos + Vec2{0.85f, -1.02f} * r, 0.22f * r, 20),
                    hex(lit ? "#FFD93B" : "#FF5A1F"));
    } else if (kind == "lightning") {
        const Vec2 bolt[6] = {{0.1f, -0.7f}, {-0.4f, 0.1f}, {0, 0.1f}, {-0.15f, 0.7f}, {0.45f, -0.15f}, {0.05f, -0.15f}};
        std::vector<Vec2> pts;
        for (const Vec2& b : bolt) pts.push_back(pos + b * r);
        UiKit::fill(c, pts, hex("#FFE14A"));
    } else if (kind == "fire") {
        // Two quadratic curves, each giving its points from the start up to (not including) its end.
        const Vec2 top = pos + Vec2{0, -0.6f} * r, low = pos + Vec2{0, 0.5f} * r;
        const Vec2 right = pos + Vec2{0.55f, 0} * r, left = pos + Vec2{-0.55f, 0} * r;
        std::vector<Vec2> flame;
        for (const auto& [a, ctrl, b] : {std::array<Vec2, 3>{top, right, low}, std::array<Vec2, 3>{low, left, top}}) {
            for (int i = 0; i < 10; ++i) {
                const float u = static_cast<float>(i) / 10;
                const Vec2 p = a + (ctrl - a) * u, q = ctrl + (b - ctrl) * u;
                flame.push_back(p + (q - p) * u);
            }
        }
        UiKit::fill(c, flame, hex("#FFE14A"));
    }
}
