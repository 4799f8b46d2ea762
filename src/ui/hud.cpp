#include "ui/hud.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace engine;

namespace {

const Color NAVY = hex("#0B1D4D");
const Color GOLD = hex("#FFC83D");
const Color PLAQUE = hex("#1b3f8f");

std::vector<Vec2> rounded(const Rect& r, float radius) {
    radius = std::min(radius, std::min(r.w, r.h) / 2);
    const Vec2 centres[4] = {{r.right() - radius, r.y + radius}, {r.right() - radius, r.bottom() - radius},
                             {r.x + radius, r.bottom() - radius}, {r.x + radius, r.y + radius}};
    std::vector<Vec2> pts;
    constexpr int SEG = 8;
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i <= SEG; ++i) {
            const float a = std::numbers::pi_v<float> * (-0.5f + k * 0.5f + 0.5f * i / SEG);
            pts.push_back(centres[k] + Vec2{std::cos(a), std::sin(a)} * radius);
        }
    }
    return pts;
}

TextStyle style(float size, Color colour) {
    TextStyle st;
    st.size = size;
    st.color = colour;
    return st;
}

}  // namespace

void hud_box(Canvas& c, const Rect& r, float radius, Color fill, Color border, float border_w, Color shadow,
             float shadow_dy) {
    if (shadow_dy > 0) c.fill_polygon(rounded({r.x, r.y + shadow_dy, r.w, r.h}, radius), shadow);
    const auto pts = rounded(r, radius);
    c.fill_polygon(pts, fill);
    if (border_w > 0) {
        // The border lies inside the box, so its outer edge is the box's edge.
        const float h = border_w / 2;
        c.stroke_polyline(rounded({r.x + h, r.y + h, r.w - 2 * h, r.h - 2 * h}, std::max(0.0f, radius - h)), border,
                          border_w, true);
    }
}

void hud_text(Canvas& c, const FontRef& font, std::string_view text, Vec2 at, const TextStyle& st) {
    if (!font || text.empty()) return;
    const FontMetrics m = font_metrics(*font, st.size);
    const float w = text_width(*font, text, st.size, st.spacing);
    draw_text(c, *font, text, {at.x - w / 2, at.y + (m.ascent - m.descent) / 2}, st);
}

void hud_star(Canvas& c, Vec2 at, float r, Color fill, Color rim) {
    std::vector<Vec2> pts;
    for (int i = 0; i < 10; ++i) {
        const float a = -std::numbers::pi_v<float> / 2 + i * std::numbers::pi_v<float> / 5;
        const float k = i % 2 ? 0.46f : 1.0f;
        pts.push_back(at + Vec2{std::cos(a), std::sin(a)} * (r * k));
    }
    c.fill_polygon(pts, fill);
    c.stroke_polyline(pts, rim, 1.6f, true);
}

std::string HudView::fmt(int64_t n) {
    const bool negative = n < 0;
    std::string digits = std::to_string(negative ? -n : n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ",");
    return negative ? "-" + digits : digits;
}

Rect HudView::pause_rect(float width) const { return {width - PAD - 44, 10 + inset, 44, 44}; }

Rect HudView::race_rect() const { return {PAD, 10 + inset, 44, 44}; }

bool HudView::race_hit(Vec2 p) const {
    if (racing || !race_button || dimmed) return false;
    const Rect b = race_rect();
    return Rect{b.x - 6, b.y - 6, b.w + 12, b.h + 12}.contains(p);
}

bool HudView::hit(Vec2 p, float width) const {
    const Rect b = pause_rect(width);
    const Rect grown{b.x - 6, b.y - 6, b.w + 12, b.h + 12};
    if (grown.contains(p) || race_hit(p)) return true;
    return racing && Rect{0, 0, width, HEIGHT + inset}.contains(p);
}

void HudView::draw(Canvas& c, float width, float frame_h) {
    if (dimmed && !racing) return;
    if (racing) {
        for (int i = 0; i < 5; ++i) {
            c.fill_rect({0, HEIGHT + inset + 2.5f * i, width, 2.5f}, BLACK.faded(0.22f * (1 - i / 5.0f)));
        }
        const Vec2 bar[4] = {{0, 0}, {width, 0}, {width, HEIGHT - 3 + inset}, {0, HEIGHT - 3 + inset}};
        const Color grad[4] = {hex("#2559c6"), hex("#2559c6"), hex("#1a43a0"), hex("#1a43a0")};
        c.fill_polygon(bar, grad, false);
        c.fill_rect({0, HEIGHT - 3 + inset, width, 3}, hex("#f5c63c"));
    }
    const Rect b = pause_rect(width);
    hud_box(c, b, 14, PLAQUE, GOLD, 3, NAVY, 3);
    if (racing) {
        TextStyle x = style(30, WHITE);
        hud_text(c, title_font, "\u00d7", {b.x + b.w / 2, b.y + b.h / 2 - 1}, x);
    } else {
        // The pause icon: two rounded bars.
        const float cx = b.x + b.w / 2, cy = b.y + b.h / 2;
        hud_box(c, {cx - 7, cy - 9, 5, 18}, 2, WHITE, WHITE, 0, NAVY, 0);
        hud_box(c, {cx + 2, cy - 9, 5, 18}, 2, WHITE, WHITE, 0, NAVY, 0);
    }
    if (!racing && race_button) {
        // The race button: "VS" on the race colour, the way into the lobby.
        const Rect rb = race_rect();
        hud_box(c, rb, 14, hex("#e8407e"), GOLD, 3, NAVY, 3);
        TextStyle vs = style(17, WHITE);
        vs.shadows = {{{0, 1.5f}, NAVY}};
        hud_text(c, title_font, "VS", {rb.x + rb.w / 2, rb.y + rb.h / 2}, vs);
    }
    if (racing) _race(c, width);
    else _solo(c, width, frame_h);
    if (dimmed) c.fill_rect({0, 0, width, HEIGHT + inset}, BLACK.faded(0.6f));
}

void HudView::_solo(Canvas& c, float width, float frame_h) {
    c.save();
    c.translate(0, inset + (inset > 0 ? 16 : 0));
    const bool low = moves_left <= 5;
    const std::string left = fmt(bubbles_left) + " bubbles";
    const float text_w = bold_font ? text_width(*bold_font, left, 11) : 60;
    const float w = std::max(96.0f, text_w + 28);
    const float cx = width / 2;
    hud_box(c, {cx - w / 2, -16, w, 80}, 16, PLAQUE, low ? hex("#ff5a4d") : GOLD, 3, NAVY, 3);
    TextStyle label = style(10, hex("#FFD76A"));
    label.spacing = 1;
    hud_text(c, bold_font, "MOVES", {cx, 12}, label);
    TextStyle count = style(30, low ? hex("#ff8a70") : WHITE);
    count.shadows = {{{0, 2}, NAVY}};
    hud_text(c, title_font, fmt(moves_left), {cx, 33}, count);
    hud_text(c, bold_font, left, {cx, 54}, style(11, hex("#CFE0FF")));

    c.restore();

    // Level, score and the stars reached: a small card on the ledge at the bottom right, where
    // it hides no bubble and stays clear of the launcher.
    const Rect card{width - PAD - 104, frame_h - 84, 104, 72};
    hud_box(c, card, 12, PLAQUE.faded(0.92f), GOLD, 2, NAVY, 3);
    TextStyle lvl = style(10, hex("#FFD76A"));
    lvl.spacing = 1;
    hud_text(c, bold_font, "LEVEL " + std::to_string(level), {card.x + card.w / 2, card.y + 11}, lvl);
    TextStyle sc = style(17, WHITE);
    sc.shadows = {{{0, 1.5f}, NAVY}};
    hud_text(c, title_font, fmt(score), {card.x + card.w / 2, card.y + 28}, sc);
    for (int i = 0; i < 3; ++i) {
        const bool on = i < stars;
        hud_star(c, {card.x + card.w / 2 - 16 + i * 16, card.y + 46}, 6.5f, on ? GOLD : hex("#31508f"),
                 on ? hex("#8a5a00") : NAVY);
    }
    if (next_star > 0) {
        TextStyle goal = style(9, hex("#CFE0FF"));
        hud_text(c, bold_font, fmt(next_star) + " for \u2605" + std::to_string(stars + 1),
                 {card.x + card.w / 2, card.y + 62}, goal);
    }
}

void HudView::_race(Canvas& c, float width) {
    c.save();
    c.translate(0, inset);
    const float left_cx = PAD + 4 + 31;
    const float right_cx = pause_rect(width).x - 10 - 31;
    auto column = [&](float cx, std::string label, const std::string& value) {
        std::transform(label.begin(), label.end(), label.begin(), [](unsigned char ch) { return std::toupper(ch); });
        TextStyle l = style(10, WHITE);
        l.spacing = 1;
        l.outline = 3;
        l.outline_color = NAVY;
        hud_text(c, bold_font, label, {cx, 9}, l);
        TextStyle v = style(32, WHITE);
        v.shadows = {{{0, 2}, NAVY}};
        hud_text(c, title_font, value, {cx, 31}, v);
    };
    column(left_cx, "You", fmt(bubbles_left));
    column(right_cx, rival_name, rival_left);
    const float mid_x = (left_cx + right_cx) / 2;
    TextStyle clock = style(30, hex("#FFE58A"));
    clock.shadows = {{{0, 2}, NAVY}};
    hud_text(c, title_font, race_clock, {mid_x, 28}, clock);
    if (wins_shown && title_font && bold_font) {
        const std::string a = std::to_string(my_wins), b = std::to_string(rival_wins);
        const float wa = text_width(*title_font, a, 14), wv = text_width(*bold_font, "vs", 11),
                    wb = text_width(*title_font, b, 14);
        float x = mid_x - (wa + wv + wb + 12) / 2;
        hud_text(c, title_font, a, {x + wa / 2, 51}, style(14, hex("#FFE58A")));
        x += wa + 6;
        hud_text(c, bold_font, "vs", {x + wv / 2, 51}, style(11, hex("#CFE0FF")));
        x += wv + 6;
        hud_text(c, title_font, b, {x + wb / 2, 51}, style(14, hex("#FFE58A")));
    }
    c.restore();
}
