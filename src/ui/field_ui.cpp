#include "ui/field_ui.h"

#include <algorithm>
#include <cmath>

#include "art/candy_bubbles.h"
#include "rules/geometry.h"
#include "ui/kit.h"

using namespace engine;

namespace {

const Color PIP_FILL = hex("#0A1638");
const Color LIMIT_PINK = hex("#FF6FA8");

Vec2 at(FieldPoint p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

// A dashed line from a to b: dashes of `on` with gaps of `off`.
void dashed(Canvas& c, Vec2 a, Vec2 b, float on, float off, Color color, float width) {
    const Vec2 d = b - a;
    const float len = std::hypot(d.x, d.y);
    if (len <= 0) return;
    const Vec2 u = d * (1 / len);
    for (float s = 0; s < len; s += on + off) c.stroke_line(a + u * s, a + u * std::min(len, s + on), color, width);
}

}  // namespace

void FieldUi::frame(double dt) {
    if (_racing()) replay.step(std::min(dt, 0.033));
}

Rect FieldUi::pip_rect(Vec2 field) { return {field.x - PIP_MARGIN - PIP_W, 0.55f * field.y, PIP_W, PIP_H}; }

std::string FieldUi::ping_text(double ms) {
    if (ms <= -2) return "";
    if (ms < 0) return "\u2013";
    return std::to_string(static_cast<long long>(std::lround(ms))) + " ms";
}

Color FieldUi::ping_color(double ms) {
    if (ms < 0 || ms >= 200) return hex("#FF4D4D");
    if (ms >= 100) return hex("#FFB020");
    return hex("#3DDC6B");
}

void FieldUi::draw(Canvas& c, Vec2 field) const {
    if (!_racing()) return;
    const Rect box = pip_rect(field);
    UiKit::soft_shadow(c, box, 8, {0, 3}, 8, BLACK.faded(0.45f));
    UiKit::box(c, box, 8, PIP_FILL.faded(0.85f));
    _draw_board(c, box);
    UiKit::stroke(c, UiKit::rrect_points(box, 8), WHITE.faded(0.85f), 1.2f);

    // The rival's name, then the connection chip, right-aligned under the box.
    const float right = box.right();
    const float name_y = box.bottom() + 9 + 6;
    UiKit::text(c, rival_name, {right, name_y}, 12, WHITE, 2, "bold", {.shadows = {{{0, 1.5f}, BLACK.faded(0.7f)}}});
    const std::string ping = ping_text(ping_ms);
    if (!ping.empty()) {
        const float tw = UiKit::text_width(ping, 11, "bold");
        const Rect chip{right - (tw + 26), name_y + 6 + 8, tw + 26, 18};
        UiKit::box(c, chip, 9, BLACK.faded(0.55f));
        c.fill_circle({chip.x + 9, chip.y + chip.h / 2}, 3.5f, ping_color(ping_ms));
        UiKit::text(c, ping, {chip.x + 17, chip.y + chip.h / 2}, 11, WHITE, 0, "bold");
    }
}

void FieldUi::_draw_board(Canvas& c, const Rect& box) const {
    using G = VantuGeometry;
    const bool night = play != nullptr && play->night;
    const float k = box.w / static_cast<float>(G::W);
    c.save();
    c.clip_rect(box);
    c.translate(box.x, box.y);
    c.scale(k, k);
    dashed(c, {0, float(G::LIMIT)}, {float(G::W), float(G::LIMIT)}, 16, 12, LIMIT_PINK, 5);
    const float r = static_cast<float>(G::R);
    for (const GridCell& cell : replay.board) {
        CandyBubbles::draw(c, at(G::point(cell.r, cell.c)), r, cell.color, night);
    }
    for (const RivalReplay::Particle& p : replay.particles) {
        const float alpha = static_cast<float>(std::min(1.0, 3 * p.life));
        c.fill_circle(at(p.pos), static_cast<float>(p.size), CandyBubbles::light(p.colour).faded(alpha));
    }
    if (!replay.shot) {
        const Vec2 o = at(G::ORIGIN);
        const Vec2 tip = o + Vec2{float(std::cos(replay.aim)), float(std::sin(replay.aim))} * 170;
        dashed(c, o, tip, 14, 10, WHITE.faded(0.5f), 5);
    } else {
        CandyBubbles::draw(c, at(replay.shot->pos), r, replay.shot->colour, night);
    }
    if (replay.current >= 0) CandyBubbles::draw(c, at(G::ORIGIN), 24, replay.current, night);
    c.restore();
}
