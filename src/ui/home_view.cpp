/*
 * Redraws the whole title screen every frame and turns pointer input into the shell's callbacks.
 * draw() empties the button lists, lays the screen out from the frame's size and registers each
 * button's rectangle as it is drawn, so hit tests follow the latest frame. pointer() shifts
 * positions by the corner draw() stored, lets the button list match press with release, and hands
 * a completed id to activate(). The helpers in the screen namespace keep no state, while pictures
 * are loaded once and kept.
 */
#include "ui/home_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using engine::Canvas;
using engine::Color;
using engine::hex;
using engine::Rect;
using engine::Vec2;
using engine::WHITE;

constexpr float PI = 3.14159265358979f;

Vec2 centre(const Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

}  // namespace

// ---- Shared helpers ------------------------------------------------------------------------------

namespace screen {

// The larger of the two ratios is the scale, so one side fits exactly and the other is cropped. A
// 1000x500 picture in a 400x711 rect gets s = 1.422, which keeps a strip about 281 wide and the
// full 500 high, starting at x = 359. A picture without a size yields an empty source.
std::pair<Rect, Rect> cover(Vec2 picture, Rect rect, bool top) {
    if (picture.x <= 0 || picture.y <= 0) return {rect, {}};
    const float s = std::max(rect.w / picture.x, rect.h / picture.y);
    const float sw = rect.w / s, sh = rect.h / s;
    const float sx = (picture.x - sw) / 2;
    const float sy = top ? 0.0f : (picture.y - sh) / 2;
    return {rect, {sx, sy, sw, sh}};
}

// The smaller ratio wins here, so nothing is cropped: 200x100 in a 100x100 rect becomes 100x50,
// set 25 down. A picture without a size gives a zero-sized rectangle at the centre, which avoids
// dividing by zero.
Rect contain(Vec2 picture, Rect rect) {
    if (picture.x <= 0 || picture.y <= 0) return {rect.x + rect.w / 2, rect.y + rect.h / 2, 0, 0};
    const float s = std::min(rect.w / picture.x, rect.h / picture.y);
    const float w = picture.x * s, h = picture.y * s;
    return {rect.x + (rect.w - w) / 2, rect.y + (rect.h - h) / 2, w, h};
}

void pill(Canvas& c, Rect r) {
    UiKit::box(c, r, 30, hex("#17356b"), 3, hex("#ffcc3b"), {{{0, 4}, hex("#061b49")}});
}

void square_button(Canvas& c, Rect r, std::string_view glyph) {
    UiKit::box(c, r, 14, hex("#215ccc"), 3, hex("#ffcc3b"), {{{0, 4}, hex("#061b49")}});
    UiKit::icon(c, glyph, centre(r), 26, WHITE);
}

void big_button(Canvas& c, Rect r, std::string_view label, bool green, float font_size, float radius, bool pressed) {
    // r is a copy, so the shift moves only what is drawn here; the caller's rectangle, used for
    // hit tests, stays put.
    if (pressed) r.y += 1;
    if (green) {
        UiKit::soft_shadow(c, r, radius, {0, 10}, 15, hex("#123a69"));
        UiKit::box(c, r, radius, UiKit::vgrad(c, {"#68e548", "#17a924"}), 3, hex("#0d325e"),
                   {{{0, 7}, hex("#075d18")}});
    } else {
        UiKit::soft_shadow(c, r, radius, {0, 9}, 12, hex("#123a69"));
        UiKit::box(c, r, radius, UiKit::vgrad(c, {"#70afff", "#1d4faf"}), 3, hex("#0d325e"),
                   {{{0, 6}, hex("#0b255f")}});
    }
    if (!label.empty()) {
        const Color shade = hex(green ? "#1c6923" : "#183472");
        UiKit::text(c, label, centre(r), font_size, WHITE, 1, "lilita", {.shadows = {{{0, 2}, shade}}});
    }
}

std::string fmt(long long n) {
    // Negating after the cast to unsigned is defined even for the lowest long long, whose
    // magnitude does not fit in the signed type.
    unsigned long long v = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    std::string digits = std::to_string(v);
    std::string out;
    // The first group takes the leftover digits, or three when the count divides evenly, so the
    // text never starts with a comma. 1200000 has 7 digits: lead is 1, then ",200" and ",000"
    // follow.
    const size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, lead);
    for (size_t i = lead; i < digits.size(); i += 3) {
        out += ',';
        out.append(digits, i, 3);
    }
    return out;
}

}  // namespace screen

// ---- Home view -----------------------------------------------------------------------------------

HomeView::HomeView(std::string data_root) : _root(std::move(data_root)) {}

void HomeView::_load(Canvas& c) {
    if (_loaded) return;
    // Set before loading, so a missing picture is not tried again on every frame.
    _loaded = true;
    _bg = c.load_picture(_root + "art/painted/bg-day.jpg");
    _logo = c.load_picture(_root + "art/painted/logo.png");
}

void HomeView::_add(std::string_view id, Rect r) {
    _buttons.add(id, r);
    _rects.emplace_back(std::string(id), r);
}

// One cycle lasts 2400 ms: the chest rests for the first 70% (1680 ms), then swings between the
// key angles with straight-line interpolation. At t_ms = 1728, k is 0.72, halfway between the
// first two keys, giving -4.5 degrees.
float HomeView::wobble(double t_ms, bool ready) {
    if (!ready) return 0;
    double k = std::fmod(t_ms / 2400.0, 1.0);
    // fmod keeps the sign of its first argument, so a negative clock is moved back into 0..1.
    if (k < 0) k += 1;
    static constexpr float KEYS[][2] = {{0.70f, 0}, {0.74f, -9}, {0.78f, 8}, {0.82f, -6}, {0.86f, 4}, {1.0f, 0}};
    if (k < KEYS[0][0]) return 0;
    for (size_t i = 1; i < std::size(KEYS); ++i) {
        if (k <= KEYS[i][0]) {
            const double f = (k - KEYS[i - 1][0]) / (KEYS[i][0] - KEYS[i - 1][0]);
            return static_cast<float>(KEYS[i - 1][1] + (KEYS[i][1] - KEYS[i - 1][1]) * f);
        }
    }
    return 0;
}

std::string HomeView::level_label(int level) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "LEVEL %02d", level);
    return buf;
}

float HomeView::coin_pill_width(long long coins) {
    // The fixed parts add up to 58, so the pill grows past its minimum of 80 once the text is
    // wider than 22.
    return std::max(80.0f, 24 + 22 + 6 + UiKit::text_width(screen::fmt(coins), 18, "bold") + 6);
}

float HomeView::race_width(float w) {
    // The share of the frame sets the width (about 184 at w = 400), unless the label with its 62
    // units of room needs more.
    return std::max(0.82f * w * 0.56f, UiKit::text_width("Race online", 20, "lilita") + 62);
}

Rect HomeView::button_rect(std::string_view id) const {
    for (auto it = _rects.rbegin(); it != _rects.rend(); ++it) {
        if (it->first == id) return it->second;
    }
    return {};
}

void HomeView::draw(Canvas& c, Rect rect, double t_ms) {
    _load(c);
    _rect = rect;
    _buttons.begin();
    // Both lists are emptied before the size check, so a frame without area leaves no stale
    // buttons to hit.
    _rects.clear();
    const float W = rect.w, H = rect.h;
    if (W <= 0 || H <= 0) return;

    c.save();
    c.translate(rect.x, rect.y);
    c.clip_rect({0, 0, W, H});

    // Background and its cool wash.
    const Rect all{0, 0, W, H};
    // This flat blue still fills the frame when the background picture is missing.
    c.fill_rect(all, hex("#2f7fe0"));
    if (_bg) {
        const auto [dst, src] = screen::cover({float(_bg.width()), float(_bg.height())}, all);
        c.draw_picture_region(_bg, src, dst);
    }
    c.draw_picture(UiKit::vgrad(c, {"#2376d31a", "#9cd8ff11", "#143cb017"}, {0, 0.6f, 1}), all);

    // Top row: coins, lives, leaderboards and settings.
    const float top = 0.02f * H, left = 0.04f * W, right = W - 0.04f * W;
    const std::string coin_text = screen::fmt(coins);
    // The offset of 5.5 centres the 36-high pill on the 47-high square buttons of the same row.
    const Rect coin_pill{left, top + 5.5f, coin_pill_width(coins), 36};
    screen::pill(c, coin_pill);
    const float mid = coin_pill.y + coin_pill.h / 2;
    UiKit::coin(c, {left + 12, mid - 11, 22, 22});
    UiKit::text(c, coin_text, {left + 40, mid}, 18, WHITE, 0, "bold");

    const Rect lives{W / 2 - 40, coin_pill.y, 80, 36};
    screen::pill(c, lives);
    UiKit::icon(c, "heart", {W / 2 - 12, mid}, 17, WHITE);
    UiKit::text(c, "5", {W / 2 + 10, mid}, 18, WHITE, 1, "bold");

    const Rect gear{right - 47, top, 47, 47};
    const Rect trophy{gear.x - 10 - 47, top, 47, 47};
    screen::square_button(c, gear, "gear");
    _add("settings", gear);
    screen::square_button(c, trophy, "trophy");
    _add("leaderboard", trophy);

    // Logo and companion.
    if (_logo) {
        const Vec2 size{float(_logo.width()), float(_logo.height())};
        c.draw_picture(_logo, screen::contain(size, {0.06f * W, 0.21f * H, 0.88f * W, 0.88f * W * size.y / size.x}));
    }
    // Bottom: Play above the row of Race online and the chest.
    const float bottom = 0.95f * H, y = bottom - 50;
    const float rw = race_width(W);
    const float row_left = W / 2 - (rw + 14 + 52) / 2;
    const Rect race{row_left, y, rw, 50};
    const Rect chest{row_left + rw + 14, y + 1, 52, 48};
    const Rect play{0.09f * W, y - 14 - 98, 0.82f * W, 98};

    // The companion stands just behind Play, its feet tucked under the button's top edge, so
    // the whole figure shows at every frame height.
    const Rect pal{0.35f * W, play.y + 12 - 0.24f * H, 0.3f * W, 0.24f * H};
    if (paint_companion) {
        const Color shade{0.1f, 0.26f, 0.55f, 0.3f};
        // The silhouette goes first and 10 units lower, so the figure painted next covers all but
        // its shadow.
        paint_companion(c, companion, {pal.x, pal.y + 10, pal.w, pal.h}, false, &shade);
        paint_companion(c, companion, pal, false, nullptr);
    }

    const bool play_down = _buttons.pressed() == "play";
    // The label is left empty because Play has two lines of its own, drawn below; they need dy to
    // sink with the pressed button.
    screen::big_button(c, play, "", true, 0, 26, play_down);
    const float dy = play_down ? 1.0f : 0.0f;
    const UiKit::Shadow play_shade{{0, 2}, hex("#1c6923")};
    UiKit::text(c, "Play", {W / 2, play.y + 38 + dy}, 48, WHITE, 1, "lilita", {.spacing = 2.4f, .shadows = {play_shade}});
    UiKit::text(c, level_label(level), {W / 2, play.y + 76 + dy}, 18, WHITE, 1, "lilita",
                {.spacing = 1.4f, .alpha = 0.92f, .shadows = {play_shade}});
    _add("play", play);

    screen::big_button(c, race, "Race online", false, 20, 16, _buttons.pressed() == "race");
    _add("race", race);

    const Vec2 cc = centre(chest);
    c.save();
    // Moving the origin to the chest's centre and back makes it turn about its middle. The badge
    // is drawn under the same transform and swings along, while the hit rectangle stays upright.
    c.translate(cc.x, cc.y);
    c.rotate(wobble(t_ms, chest_ready) * PI / 180);
    c.translate(-cc.x, -cc.y);
    UiKit::chest(c, chest, !chest_ready);
    if (chest_ready) {
        const Vec2 b{cc.x + 21, cc.y - 19};
        c.fill_circle(b, 13, WHITE);
        c.fill_circle(b, 10, hex("#FF3B5C"));
        UiKit::text(c, "1", b, 14, WHITE, 1, "fredoka");
    }
    c.restore();
    // Added whether or not the chest is ready, so chest_pressed can fire in both states.
    _add("chest", chest);

    c.restore();
}

bool HomeView::pointer(const engine::PointerEvent& e) {
    // Motion is handled before the button number is checked and is not consumed, so the caller can
    // still pass it on.
    if (e.action == engine::PointerAction::MOTION) {
        _buttons.move({e.x - _rect.x, e.y - _rect.y});
        return false;
    }
    if (e.action == engine::PointerAction::CANCEL) {
        _buttons.cancel();
        return false;
    }
    if (e.button != 1) return false;
    const Vec2 p{e.x - _rect.x, e.y - _rect.y};
    if (e.action == engine::PointerAction::PRESS) {
        _buttons.press(p);
    } else {
        if (const auto id = _buttons.release(p)) activate(*id);
    }
    // A primary press or release that hits no button is consumed too.
    return true;
}

void HomeView::activate(std::string_view id) {
    const std::function<void()>* ev = id == "play"          ? &play_pressed
                                      : id == "race"        ? &race_pressed
                                      : id == "settings"    ? &settings_pressed
                                      : id == "leaderboard" ? &leaderboard_pressed
                                      : id == "chest"       ? &chest_pressed
                                                            : nullptr;
    // An unknown id or an unset callback does nothing. The callback runs at once, inside the
    // pointer() call that saw the release.
    if (ev && *ev) (*ev)();
}
