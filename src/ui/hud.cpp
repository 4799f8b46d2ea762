/*
 * Lays out, draws and hit-tests the strip at the top of the frame in a solo and a race form, and
 * supplies three free drawing helpers. draw() turns the fields, the width and the canvas placement
 * into a key; a matching key replays the kept recording, otherwise _draw() builds a new one and
 * hands over to _solo() or _race(). The rectangle methods recompute sizes without drawing, so
 * their numbers must stay in step with the drawing code. They give frame coordinates, except
 * race_row(), whose rows start below the inset.
 */
#include "ui/hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "game/play.h"

using namespace engine;

namespace {

const Color NAVY = hex("#0B1D4D");
const Color GOLD = hex("#FFC83D");
const Color PLAQUE = hex("#1b3f8f");

// Traces r clockwise on screen from the top-right corner. Each corner is a quarter circle of nine
// points, both ends included, and the straight sides come from joining one arc's end to the next
// one's start.
std::vector<Vec2> rounded(const Rect& r, float radius) {
    // A larger radius would make the corner centres cross; a 40 by 20 box asked for 16 gets 10.
    radius = std::min(radius, std::min(r.w, r.h) / 2);
    const Vec2 centres[4] = {{r.right() - radius, r.y + radius}, {r.right() - radius, r.bottom() - radius},
                             {r.x + radius, r.bottom() - radius}, {r.x + radius, r.y + radius}};
    std::vector<Vec2> pts;
    constexpr int SEG = 8;
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i <= SEG; ++i) {
            // Corner k starts k quarter turns after straight up, so k = 0 sweeps from up to right
            // and k = 1 from right to down. The centres must stay listed in this order.
            const float a = std::numbers::pi_v<float> * (-0.5f + k * 0.5f + 0.5f * i / SEG);
            pts.push_back(centres[k] + Vec2{std::cos(a), std::sin(a)} * radius);
        }
    }
    return pts;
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
        // The path moves in by half the border and the radius shrinks equally, which keeps the
        // curves concentric: radius 16 with a border of 3 gives a path radius of 14.5.
        c.stroke_polyline(rounded({r.x + h, r.y + h, r.w - 2 * h, r.h - 2 * h}, std::max(0.0f, radius - h)), border,
                          border_w, true);
    }
}

void hud_text(Canvas& c, const FontRef& font, std::string_view text, Vec2 at, const TextStyle& st) {
    if (!font || text.empty()) return;
    const FontMetrics m = font_metrics(*font, st.size);
    const float w = text_width(*font, text, st.size, st.spacing);
    // at is the middle of the text both ways: with ascent 16 and descent 4 the baseline falls 6
    // below at.y, leaving 10 above and 10 below.
    draw_text(c, *font, text, {at.x - w / 2, at.y + (m.ascent - m.descent) / 2}, st);
}

void hud_star(Canvas& c, Vec2 at, float r, Color fill, Color rim) {
    std::vector<Vec2> pts;
    for (int i = 0; i < 10; ++i) {
        // Ten points 36 degrees apart, starting straight up; odd ones are pulled in to 0.46 of the
        // radius to form the notches.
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
    // Works from the right so earlier positions stay valid: 1234567 gets a comma at 4, then at 1.
    // Stopping at 0 keeps 123 from gaining a leading comma, and the sign is left off until the end
    // for the same reason.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ",");
    return negative ? "-" + digits : digits;
}

std::string HudView::bubbles_text(int64_t n) { return VantuPlay::bubbles(n); }

Rect HudView::pause_rect(float width) const { return {width - PAD - 44, 10 + inset, 44, 44}; }

Rect HudView::plaque_rect(float width) const {
    // The same width formula as in _solo(); change both together.
    const float w = std::max(96.0f, UiKit::text_width(bubbles_text(bubbles_left), 11, "bold") + 28);
    // Without an inset the top is cut at 0 and the height is 64; with an inset of 30 the shift is
    // 46, the top 30 and the height 80.
    const float top = std::max(0.0f, _solo_shift() - 16);
    return {width / 2 - w / 2, top, w, _solo_shift() + 64 - top};
}

// The extra 3 covers the drop shadow under both boxes. The width passed to pause_rect() affects
// only x, so 0 will do.
float HudView::solo_bottom() const { return std::max(_solo_shift() + 64 + 3, pause_rect(0).bottom() + 3); }

bool HudView::hit(Vec2 p, float width) const {
    const Rect b = pause_rect(width);
    const Rect grown{b.x - 6, b.y - 6, b.w + 12, b.h + 12};
    if (grown.contains(p)) return true;
    // In a race the whole bar takes presses; in solo only the button, grown by 6 on each side,
    // does, and the plaque lets them through to the playfield.
    return racing && Rect{0, 0, width, HEIGHT + inset}.contains(p);
}

// Everything a drawing depends on: the shown values, the width, and where the canvas puts it
// (the recording is in device pixels).
std::string HudView::_shown_key(const Canvas& c, float width) const {
    const Affine m = c.current_transform();
    char buf[256];
    // Any new field that _draw() reads must be added here, or a change to it would go on replaying
    // the old picture.
    std::snprintf(buf, sizeof buf, "%d|%d|%d|%d|%.2f|%.2f|%d|%d|%d|%g,%g,%g,%g,%g,%g@%g|", bubbles_left, moves_left,
                  int(racing), int(dimmed), inset, width, my_wins, rival_wins, int(wins_shown), m.a, m.b, m.c, m.d,
                  m.e, m.f, c.pixel_ratio());
    // The texts are appended outside the fixed buffer, so a long name is not cut off.
    return buf + rival_name + "|" + rival_left + "|" + race_clock;
}

void HudView::draw(Canvas& c, float width) {
    std::string key = _shown_key(c, width);
    // The kept key starts empty and a built key has separators in it, so the first call builds.
    if (key == _kept_key) {
        c.replay_recording(_kept);
        return;
    }
    c.begin_recording();
    _draw(c, width);
    _kept = c.end_recording();
    _kept_key = std::move(key);
    ++_builds;
}

void HudView::_draw(Canvas& c, float width) {
    if (dimmed && !racing) return;  // a dialog hides the solo HUD entirely
    if (racing) {
        // The bar's soft shadow falls over the progress strip and the top of the playfield.
        for (int i = 0; i < 5; ++i) {
            // Five strips of 2.5 fade from 0.22 to 0.044 opacity, reaching 12.5 below the bar.
            c.fill_rect({0, HEIGHT + inset + 2.5f * i, width, 2.5f}, BLACK.faded(0.22f * (1 - i / 5.0f)));
        }
        const Vec2 bar[4] = {{0, 0}, {width, 0}, {width, HEIGHT - 3 + inset}, {0, HEIGHT - 3 + inset}};
        const Color grad[4] = {hex("#2559c6"), hex("#2559c6"), hex("#1a43a0"), hex("#1a43a0")};
        c.fill_polygon(bar, grad, false);
        c.fill_rect({0, HEIGHT - 3 + inset, width, 3}, hex("#f5c63c"));
    }
    const Rect b = pause_rect(width);
    // pause_rect() already includes the inset, so the button is drawn before _solo() or _race()
    // shifts the canvas.
    UiKit::box(c, b, 14, PLAQUE, 3, UiKit::GOLD, {{{0, 3}, UiKit::NAVY}});
    const Vec2 mid{b.x + b.w / 2, b.y + b.h / 2};
    if (racing) UiKit::text(c, "\u00d7", {mid.x, mid.y - 1}, 30, WHITE, 1, "lilita");
    else UiKit::pause_icon(c, mid, 18);
    if (racing) _race(c, width);
    else _solo(c, width);
    // Comes last to darken the finished bar and its button; only a race gets this far while
    // dimmed.
    if (dimmed) c.fill_rect({0, 0, width, HEIGHT + inset}, BLACK.faded(0.6f));
}

void HudView::_solo(Canvas& c, float width) {
    c.save();
    // With a notch the plaque's top edge sits on the inset line; without one its top 16 units
    // lie above the frame, so it seems to hang from the edge.
    c.translate(0, _solo_shift());
    const bool low = moves_left <= 5;
    const std::string left = bubbles_text(bubbles_left);
    const float w = std::max(96.0f, UiKit::text_width(left, 11, "bold") + 28);
    const float cx = width / 2;
    UiKit::box(c, {cx - w / 2, -16, w, 80}, 16, PLAQUE, 3, low ? hex("#ff5a4d") : UiKit::GOLD, {{{0, 3}, UiKit::NAVY}});
    UiKit::text(c, "MOVES", {cx, 12}, 10, hex("#FFD76A"), 1, "bold", {.spacing = 1});
    UiKit::text(c, fmt(moves_left), {cx, 33}, 30, low ? hex("#ff8a70") : WHITE, 1, "lilita",
                {.shadows = {{{0, 2}, UiKit::NAVY}}});
    UiKit::text(c, left, {cx, 54}, 11, hex("#CFE0FF"), 1, "bold");
    c.restore();
}

namespace {

std::string upper(std::string text) {
    // The unsigned char parameter matters: std::toupper is undefined for negative values, which
    // bytes of non-ASCII letters can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return std::toupper(ch); });
    return text;
}

// A stat column: the label over the value, as wide as the wider of the two.
Rect column_at(float cx, const std::string& label, const std::string& value) {
    // The sizes and letter spacing must match those _race() draws with, or the columns would be
    // measured wrongly.
    const float w = std::max(UiKit::text_width(label, 10, "bold", 1) + 6, UiKit::text_width(value, 32, "lilita"));
    return {cx - w / 2, 0, w, 48};
}

}  // namespace

HudView::RaceRow HudView::race_row(float width) const {
    constexpr float GAP = 8;
    RaceRow row;
    row.own = column_at(PAD + 4 + 31, "YOU", fmt(bubbles_left));
    row.rival = column_at(pause_rect(width).x - 10 - 31, upper(rival_name), rival_left);
    // A long name moves its column left rather than under the close button.
    row.rival.x = std::min(row.rival.x, pause_rect(width).x - 6 - row.rival.w);
    // With the columns at 18 to 80 and 190 to 252, the room is 110 less two gaps of 8, or 94, and
    // the clock is centred on 135, not on the frame.
    const float room = row.rival.x - row.own.right() - 2 * GAP;
    const float mid_x = (row.own.right() + row.rival.x) / 2;
    while (row.clock_size > 14 && UiKit::text_width(race_clock, row.clock_size, "lilita") > room) row.clock_size -= 1;
    // Shrinking stops at 14 even if the text is still too wide, so the width is measured again at
    // the final size.
    const float w = UiKit::text_width(race_clock, row.clock_size, "lilita");
    row.clock = {mid_x - w / 2, 28 - row.clock_size / 2, w, row.clock_size};
    return row;
}

void HudView::_race(Canvas& c, float width) {
    c.save();
    c.translate(0, inset);
    const RaceRow row = race_row(width);
    auto column = [&](const Rect& r, const std::string& label, const std::string& value) {
        const float cx = r.x + r.w / 2;
        UiKit::text(c, label, {cx, 9}, 10, WHITE, 1, "bold", {.spacing = 1, .outline = 3});
        UiKit::text(c, value, {cx, 31}, 32, WHITE, 1, "lilita", {.shadows = {{{0, 2}, UiKit::NAVY}}});
    };
    column(row.own, "YOU", fmt(bubbles_left));
    column(row.rival, upper(rival_name), rival_left);
    const float mid_x = row.clock.x + row.clock.w / 2;
    UiKit::text(c, race_clock, {mid_x, 28}, row.clock_size, hex("#FFE58A"), 1, "lilita",
                {.shadows = {{{0, 2}, UiKit::NAVY}}});
    if (wins_shown) {
        const std::string a = std::to_string(my_wins), b = std::to_string(rival_wins);
        const float wa = UiKit::text_width(a, 14, "lilita"), wv = UiKit::text_width("vs", 11, "bold"),
                    wb = UiKit::text_width(b, 14, "lilita");
        // The 12 is two gaps of 6. With widths 8, 12 and 8 the line is 40 long, so it starts 20
        // left of the clock's centre.
        float x = mid_x - (wa + wv + wb + 12) / 2;
        UiKit::text(c, a, {x, 51}, 14, hex("#FFE58A"), 0, "lilita");
        x += wa + 6;
        UiKit::text(c, "vs", {x, 51}, 11, hex("#CFE0FF"), 0, "bold");
        x += wv + 6;
        UiKit::text(c, b, {x, 51}, 14, hex("#FFE58A"), 0, "lilita");
    }
    c.restore();
}
