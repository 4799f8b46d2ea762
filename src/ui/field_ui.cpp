/*
 * Draws what lies over the playing field: toasts, announcements, booster buttons with their drawer
 * toggle, the fever meter and, in a race, a small view of the rival's board. Messages are kept as
 * a text and time stamps on the VantuPlay::now() clock; opacity and scale are worked out from
 * those at each draw, so drawing changes no state. The slot rectangles serve both the drawing and
 * the hit tests, which keeps a button's picture and its touch area together. frame() moves only
 * the rival's replay forward.
 */
#include "ui/field_ui.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "art/candy_bubbles.h"
#include "rules/geometry.h"
#include "rules/utf8.h"
#include "art/kit.h"

using namespace engine;

namespace {

const Color PIP_FILL = hex("#0A1638");
const Color NAVY_DARK = hex("#06102E");
const Color LIMIT_PINK = hex("#FF6FA8");

Vec2 at(FieldPoint p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

// A dashed line from a to b: dashes of `on` with gaps of `off`.
void dashed(Canvas& c, Vec2 a, Vec2 b, float on, float off, Color color, float width) {
    const Vec2 d = b - a;
    const float len = std::hypot(d.x, d.y);
    // Points that coincide have no direction, and the division below would be by zero.
    if (len <= 0) return;
    const Vec2 u = d * (1 / len);
    // The last dash is cut at b: over a length of 90, dashes of 16 with gaps of 12 start at 0, 28,
    // 56 and 84, the last only 6 long. on + off must be above 0 or the loop never ends.
    for (float s = 0; s < len; s += on + off) c.stroke_line(a + u * s, a + u * std::min(len, s + on), color, width);
}

}  // namespace

void FieldUi::frame(double dt) {
    // The step is capped at 0.033, so after a stalled frame the replay goes on from where it was
    // instead of leaping ahead.
    if (_racing()) replay.step(std::min(dt, 0.033));
}

// ---- Messages ----------------------------------------------------------------------------------

void FieldUi::toast(std::string_view text, Hold hold) {
    const double now = VantuPlay::now();
    _toast = std::string(text);
    _toast_hold = hold;
    // A toast that replaces one still on screen takes its place without blinking.
    if (now > _toast_until) _toast_at = now;
    // An infinite end time keeps a lasting toast at full opacity until it is withdrawn, tapped
    // away, replaced or cleared.
    _toast_until = hold == Hold::lasting ? std::numeric_limits<double>::infinity() : now + toast_ms(text);
}

double FieldUi::toast_ms(std::string_view text) {
    return std::min(TOAST_MAX_MS, TOAST_MS + TOAST_CHAR_MS * static_cast<double>(utf8::count(text)));
}

// Ends a lasting toast by moving its end to now, which starts the usual fade-out. A brief toast is
// left to run its time, so this can be called without knowing which one is showing.
void FieldUi::withdraw_toast() {
    if (_toast_hold != Hold::lasting) return;
    _toast_hold = Hold::brief;
    _toast_until = std::min(_toast_until, VantuPlay::now());
}

bool FieldUi::dismiss_toast_at(Vec2 p) {
    const double now = VantuPlay::now();
    // Only a lasting toast takes taps: a brief one goes by itself, and a press under it aims.
    if (_toast_hold != Hold::lasting || toast_opacity(now) <= 0) return false;
    // Tested against the plate at its resting place; the small rise during the fade is not
    // counted.
    if (!toast_layout(_toast, size).plate.contains(p)) return false;
    _toast_hold = Hold::brief;
    _toast_until = now;
    return true;
}

FieldUi::ToastLayout FieldUi::toast_layout(std::string_view text, Vec2 field) {
    constexpr float PAD_X = 16, PAD_Y = 9, LEADING = 1.22f;
    // The floor of 1 keeps the width given to wrap() and fit() positive on a very narrow field.
    const float room = std::max(1.0f, field.x - 2 * TOAST_MARGIN - 2 * PAD_X);
    ToastLayout out;
    // Wrapped at the largest size at which every line fits; a single word too wide for the
    // frame at the least size is cut with an ellipsis rather than run off the sides.
    for (out.size = TOAST_SIZE;; out.size -= 1) {
        out.lines = UiKit::wrap(std::string(text), out.size, room, "outfit");
        float widest = 0;
        for (const std::string& line : out.lines) widest = std::max(widest, UiKit::text_width(line, out.size, "outfit"));
        if (widest <= room || out.size <= TOAST_MIN_SIZE) break;
    }
    float widest = 0;
    for (std::string& line : out.lines) {
        line = UiKit::fit(line, out.size, "outfit", room);
        widest = std::max(widest, UiKit::text_width(line, out.size, "outfit"));
    }
    // An empty text still gets the height of one line. Two lines at size 15 make 2 * 15 * 1.22 +
    // 18 = 54.6 units, centred a little below the middle of the field.
    const float h = std::max<size_t>(1, out.lines.size()) * out.size * LEADING + 2 * PAD_Y;
    const float w = widest + 2 * PAD_X;
    out.plate = {(field.x - w) / 2, 0.53f * field.y - h / 2, w, h};
    return out;
}

void FieldUi::clear_messages() {
    _toast.clear();
    // An end far in the past makes toast_opacity() and animating() treat the message as long gone,
    // so it vanishes without a fade.
    _toast_until = -1e9;
    _announce.clear();
    _announce_at = -1e9;
}

void FieldUi::announce(std::string_view text, int tier) {
    _announce = std::string(text);
    // The clamp bounds the lettering: announce_size() starts from 50 for tier 1 and goes up to 68
    // for tier 4.
    _announce_tier = std::clamp(tier, 1, 4);
    _announce_at = VantuPlay::now();
}

float FieldUi::toast_opacity(double now) const {
    // Past its end the toast fades from 1 to 0 over TOAST_FADE_MS; before that, the same span from
    // _toast_at fades it in. The checks on the end come first, so a toast withdrawn early goes
    // straight into its fade-out.
    if (_toast.empty() || now > _toast_until + TOAST_FADE_MS) return 0;
    if (now > _toast_until) return float(std::clamp(1 - (now - _toast_until) / TOAST_FADE_MS, 0.0, 1.0));
    return float(std::clamp((now - _toast_at) / TOAST_FADE_MS, 0.0, 1.0));
}

float FieldUi::announce_scale(double now) const {
    const double since = now - _announce_at;
    if (_announce.empty() || since >= ANNOUNCE_MS || since < 0) return 0;
    // p is the linear progress of the pop and e its eased form, fast at first. The peak at e =
    // 0.65 therefore falls at p of about 0.41, and at p = 0.5, where e is 0.75, the scale is
    // already back to 1.05.
    const double p = std::clamp(since / ANNOUNCE_POP_MS, 0.0, 1.0), e = 1 - (1 - p) * (1 - p);
    // With reduced motion the word stands at full size from the start, for the same length of
    // time.
    if ((play != nullptr && play->reduced) || p >= 1) return 1;
    // A pop that overshoots to 107 % and settles.
    if (e < 0.65) return float(0.65 + (1.07 - 0.65) * e / 0.65);
    return float(1.07 + (1.0 - 1.07) * (e - 0.65) / 0.35);
}

float FieldUi::announce_size() const {
    float px = 44.0f + 6.0f * _announce_tier;
    const float width = UiKit::text_width(_announce, px, "bold");
    // Even at the overshoot the word keeps 12 units clear of each side.
    const float room = (size.x - 24) / 1.07f;
    // A word 500 wide at size 68 on a field of 400 has room for about 351, so the size becomes
    // floor(68 * 351 / 500) = 47. Rounding down keeps the result within the room.
    if (width > room && width > 0) px = std::floor(px * room / width);
    return px;
}

// ---- Slots and hit tests -----------------------------------------------------------------------

Rect FieldUi::toggle_rect() const { return {size.x - 46, size.y - 46, TOGGLE, TOGGLE}; }

Rect FieldUi::fever_rect() const {
    // The bar fills the gap between the second booster slot, which starts at x = 70, and the
    // drawer toggle, 14 units from each. Moving either in _slot() or toggle_rect() means checking
    // this too; on a narrow field the width stops at 0.
    const float left = 70 + BS + 14, right = toggle_rect().x - 14;
    return {left, size.y - 24, std::max(0.0f, right - left), 10};
}

// The first two slots sit side by side at the bottom left; the others stand in a column above the
// toggle and are reached only with the drawer open.
Rect FieldUi::_slot(size_t slot) const {
    const float top = toggle_rect().y;
    switch (slot) {
    case 0: return {10, size.y - 62, BS, BS};
    case 1: return {70, size.y - 62, BS, BS};
    case 2: return {size.x - 62, top - 120, BS, BS};
    default: return {size.x - 62, top - 60, BS, BS};
    }
}

std::optional<Rect> FieldUi::booster_rect(std::string_view kind) const {
    if (_racing()) return std::nullopt;
    for (size_t i = 0; i < BOOSTERS.size(); ++i) {
        if (BOOSTERS[i] != kind) continue;
        // No rectangle means neither drawn nor tappable, since draw() and booster_at() both ask
        // here.
        if (i >= 2 && !drawer_open) return std::nullopt;
        return _slot(i);
    }
    return std::nullopt;
}

std::string FieldUi::booster_at(Vec2 p) const {
    for (std::string_view kind : BOOSTERS) {
        const auto r = booster_rect(kind);
        if (!r) continue;
        const Vec2 d = p - Vec2{r->x + r->w / 2, r->y + r->h / 2};
        // The buttons are round, so the distance from the centre decides and the corners of the
        // slot do not take a tap.
        if (std::hypot(d.x, d.y) <= BS / 2) return std::string(kind);
    }
    return "";
}

bool FieldUi::toggle_at(Vec2 p) const {
    if (_racing()) return false;
    const Rect t = toggle_rect();
    // The touch area reaches 6 units past the drawn toggle on each side, as the button itself is
    // small.
    return Rect{t.x - 6, t.y - 6, t.w + 12, t.h + 12}.contains(p);
}

// ---- Frame -------------------------------------------------------------------------------------

bool FieldUi::animating(double now) const {
    // The toast's fade-out counts as movement, so frames must go on until it is over. A lasting
    // toast has an infinite end and keeps this true for as long as it shows.
    return play == nullptr || _racing() || now < _toast_until + TOAST_FADE_MS || now - _announce_at < ANNOUNCE_MS;
}

uint64_t FieldUi::signature() const {
    // FNV-1a over everything the still parts are drawn from.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](std::string_view bytes) {
        for (unsigned char ch : bytes) h = (h ^ ch) * 1099511628211ull;
    };
    if (play != nullptr) {
        // The separators keep neighbouring fields apart, so a count cannot run into the next name
        // and hash like a different set of boosters.
        for (const auto& [kind, count] : play->booster_counts) mix(kind + ":" + std::to_string(count) + ";");
        mix(play->selected_booster + "|");
    }
    mix(drawer_open ? "open" : "shut");
    mix(std::to_string(size.x) + "x" + std::to_string(size.y));
    return h;
}

Rect FieldUi::pip_rect(Vec2 field) { return {field.x - PIP_MARGIN - PIP_W, 0.55f * field.y, PIP_W, PIP_H}; }

std::string FieldUi::ping_text(double ms) {
    // Two negative ranges have a meaning: -2 and below hides the chip, while a value between that
    // and 0, such as -1, shows a dash. A measured 48.6 reads "49 ms".
    if (ms <= -2) return "";
    if (ms < 0) return "\u2013";
    return std::to_string(static_cast<long long>(std::lround(ms))) + " ms";
}

Color FieldUi::ping_color(double ms) {
    // A negative ping takes the same red as 200 and above, so the dash is shown with a red dot.
    if (ms < 0 || ms >= 200) return hex("#FF4D4D");
    if (ms >= 100) return hex("#FFB020");
    return hex("#3DDC6B");
}

void FieldUi::draw(Canvas& c, bool messages) const {
    const double now = VantuPlay::now();
    if (_racing()) _draw_pip(c);
    // The order is the stacking: the toast goes under the booster buttons and the announcement
    // over everything. With `messages` false the caller can paint both later through
    // draw_messages().
    if (messages) _draw_toast(c, now);
    // The drawing calls below read through `play` without checking it, so this test must stay in
    // front of them.
    if (play != nullptr && !_racing()) {
        for (std::string_view kind : BOOSTERS) {
            if (const auto r = booster_rect(kind)) _draw_booster(c, kind, *r);
        }
        _draw_toggle(c);
        _draw_fever(c, now);
    }
    if (messages) _draw_announce(c, now);
}

void FieldUi::draw_messages(Canvas& c) const {
    const double now = VantuPlay::now();
    _draw_toast(c, now);
    _draw_announce(c, now);
}

void FieldUi::_draw_pip(Canvas& c) const {
    const Rect box = pip_rect(size);
    UiKit::soft_shadow(c, box, 8, {0, 3}, 8, BLACK.faded(0.45f));
    UiKit::box(c, box, 8, PIP_FILL.faded(0.85f));
    _draw_board(c, box);
    // Stroked after the board so that the rim covers the edge of the bubbles.
    UiKit::stroke(c, UiKit::rrect_points(box, 8), WHITE.faded(0.85f), 1.2f);

    // The rival's name, then the connection chip, right-aligned under the box.
    const float right = box.right();
    const float name_y = box.bottom() + 9 + 6;
    UiKit::text(c, rival_name, {right, name_y}, 12, WHITE, 2, "bold", {.shadows = {{{0, 1.5f}, BLACK.faded(0.7f)}}});
    const std::string ping = ping_text(ping_ms);
    if (!ping.empty()) {
        const float tw = UiKit::text_width(ping, 11, "bold");
        // Of the 26 units beyond the text, 17 on the left hold the dot and 9 are the right margin.
        // The chip grows leftwards, its right edge staying in line with the box.
        const Rect chip{right - (tw + 26), name_y + 6 + 8, tw + 26, 18};
        UiKit::box(c, chip, 9, BLACK.faded(0.55f));
        c.fill_circle({chip.x + 9, chip.y + chip.h / 2}, 3.5f, ping_color(ping_ms));
        UiKit::text(c, ping, {chip.x + 17, chip.y + chip.h / 2}, 11, WHITE, 0, "bold");
    }
}

// A dark navy plate with a pale rim under pale text, so the message reads over cream cards,
// pale clouds and dark boards alike; it rises 8 units as it fades in.
void FieldUi::_draw_toast(Canvas& c, double now) const {
    const float k = toast_opacity(now);
    if (k <= 0) return;
    const ToastLayout t = toast_layout(_toast, size);
    // At opacity 0.25 the plate sits 6 units low. The offset follows the opacity, so the toast
    // also sinks again as it fades out.
    const Rect plate{t.plate.x, t.plate.y + 8 * (1 - k), t.plate.w, t.plate.h};
    const float radius = std::min(16.0f, plate.h / 2);
    UiKit::soft_shadow(c, plate, radius, {0, 4}, 12, BLACK.faded(0.45f * k));
    UiKit::box(c, plate, radius, NAVY_DARK.faded(0.9f * k), 1.5f, WHITE.faded(0.35f * k));
    // The same 1.22 as LEADING in toast_layout(); a change to one must be made in the other, or
    // the lines no longer fill the plate measured for them.
    const float line_h = t.size * 1.22f;
    const float top = plate.y + (plate.h - line_h * float(t.lines.size())) / 2;
    for (size_t i = 0; i < t.lines.size(); ++i) {
        UiKit::text(c, t.lines[i], {size.x / 2, top + line_h * (float(i) + 0.5f)}, t.size, hex("#F4FAF6"), 1, "outfit",
                    {.alpha = k, .shadows = {{{0, 2}, BLACK.faded(0.5f)}}});
    }
}

void FieldUi::_draw_booster(Canvas& c, std::string_view kind, Rect r) const {
    const auto found = play->booster_counts.find(std::string(kind));
    // A kind without an entry counts as 0 and is drawn disabled.
    const int count = found == play->booster_counts.end() ? 0 : found->second;
    const bool pressed = play->selected_booster == kind, disabled = count <= 0;
    // r is a copy, so the lift moves the drawn button, its icon and its badge but not the area
    // that booster_at() tests.
    if (pressed) r.y -= 3;
    const Vec2 centre{r.x + r.w / 2, r.y + r.h / 2};
    const float rim_alpha = disabled ? 0.4f : 1;
    c.fill_circle(centre + Vec2{0, 3}, BS / 2, NAVY_DARK.faded(0.55f * rim_alpha));
    c.fill_circle(centre, BS / 2, UiKit::GOLD.faded(rim_alpha));
    const auto face = UiKit::circle_points(centre, BS / 2 - 3, 40);
    // Disabled is tested before pressed, so a selected booster that has run out shows grey, though
    // still lifted.
    const Picture grad = disabled  ? UiKit::vgrad(c, {"#A7AEBD", "#5E6678"})
                         : pressed ? UiKit::vgrad(c, {"#FFE46B", "#FF9A2E"})
                                   : UiKit::vgrad(c, {"#3F86F2", "#16307A"});
    UiKit::fill_angle(c, face, grad, {r.x + 3, r.y + 3, r.w - 6, r.h - 6}, 145);
    const Rect icon{centre.x - 17, centre.y - 17, 34, 34};
    c.fill_circle(centre + Vec2{0, 2}, 14, BLACK.faded(0.22f));
    UiKit::booster(c, kind, icon);
    if (disabled) {
        // Two veils: one dims the face, the second the icon's colours a little further.
        c.fill_circle(centre, BS / 2 - 3, BLACK.faded(0.18f));
        c.fill_circle(centre, BS / 2 - 3, NAVY_DARK.faded(0.22f));
    }
    const Rect badge{r.right() - 16, r.y - 4, 18, 18};
    c.save();
    c.set_alpha(disabled ? 0.6f : 1);
    UiKit::box(c, badge, 9, hex("#2BB24C"), 2, WHITE);
    UiKit::text(c, std::to_string(count), {badge.x + badge.w / 2, badge.y + badge.h / 2}, 11, WHITE, 1, "bold");
    c.restore();
}

void FieldUi::_draw_toggle(Canvas& c) const {
    const Rect t = toggle_rect();
    const Vec2 centre{t.x + t.w / 2, t.y + t.h / 2};
    const std::string& armed = play->selected_booster;
    // A white rim tells the player that a booster hidden in the closed drawer is armed.
    const bool hidden_armed = !drawer_open && (armed == "lightning" || armed == "fire");
    // The two names are spelled out here while booster_rect() goes by index; if the drawer's
    // contents change, both places need the change.
    c.fill_circle(centre + Vec2{0, 2}, TOGGLE / 2, NAVY_DARK.faded(0.55f));
    c.fill_circle(centre, TOGGLE / 2, hidden_armed ? WHITE : UiKit::GOLD);
    c.fill_circle(centre, TOGGLE / 2 - 2, drawer_open ? UiKit::GOLD : UiKit::NAVY);
    for (int i = -1; i <= 1; ++i) c.fill_circle(centre + Vec2{7.0f * i, 0}, 2.4f, drawer_open ? UiKit::NAVY : WHITE);
}

// The meter fills with every pop and drop; full, fever starts and the bar glows until it ends.
void FieldUi::_draw_fever(Canvas& c, double now) const {
    const Rect r = fever_rect();
    if (r.w < 20) return;
    UiKit::text(c, "FEVER", {r.x + 2, r.y - 7}, 9, WHITE, 0, "bold",
                {.spacing = 1, .shadows = {{{0, 1.5f}, BLACK.faded(0.6f)}}});
    UiKit::box(c, r, r.h / 2, UiKit::NAVY.faded(0.75f), 1.5f, UiKit::GOLD, {{{0, 2}, BLACK.faded(0.3f)}});
    // The meter runs from 0 to 100. At 45, a bar 104 wide has 100 units inside its 2-unit insets
    // and fills 45 of them; during fever it is drawn full whatever the meter says.
    const float k = play->fever_active ? 1 : float(std::clamp(play->meter / 100, 0.0, 1.0));
    const Rect fill{r.x + 2, r.y + 2, (r.w - 4) * k, r.h - 4};
    if (fill.w < 1) return;
    // The sine swings the glow between 0 and 1 about every 754 ms; with reduced motion the full
    // bar stays steady.
    const float glow = play->fever_active && !play->reduced ? float(0.5 + 0.5 * std::sin(now / 120)) : 0;
    UiKit::box(c, fill, fill.h / 2, UiKit::vgrad(c, {"#FFE36B", "#FF5FA2"}));
    if (glow > 0) UiKit::box(c, fill, fill.h / 2, WHITE.faded(0.45f * glow));
}

void FieldUi::_draw_announce(Canvas& c, double now) const {
    const float k = announce_scale(now);
    if (k <= 0) return;
    const Vec2 at{size.x / 2, 0.47f * size.y};
    c.save();
    // Moving the origin to the word's centre before scaling makes the pop grow outwards from there
    // instead of drifting from the corner.
    c.translate(at.x, at.y);
    c.scale(k, k);
    UiKit::text(c, _announce, {0, 0}, announce_size(), hex("#FFF4B0"), 1, "bold",
                {.shadows = {{{0, 10}, UiKit::NAVY.faded(0.3f)}, {{0, 6}, UiKit::NAVY}, {{0, 3}, hex("#FF8A3D")}}});
    c.restore();
}

void FieldUi::_draw_board(Canvas& c, const Rect& box) const {
    using G = VantuGeometry;
    const bool night = play != nullptr && play->night;
    const float k = box.w / static_cast<float>(G::W);
    c.save();
    c.clip_rect(box);
    c.translate(box.x, box.y);
    // From here on coordinates are those of the full-size board, scaled by width alone; whatever
    // falls below the box is cut by the clip set before the scale.
    c.scale(k, k);
    dashed(c, {0, float(G::LIMIT)}, {float(G::W), float(G::LIMIT)}, 16, 12, LIMIT_PINK, 5);
    const float r = static_cast<float>(G::R);
    for (const GridCell& cell : replay.board) {
        CandyBubbles::draw(c, at(G::point(cell.r, cell.c)), r, cell.color, night);
    }
    for (const RivalReplay::Particle& p : replay.particles) {
        // Particles stay opaque until their life drops below a third, then fade: 0.2 left gives an
        // alpha of 0.6.
        const float alpha = static_cast<float>(std::min(1.0, 3 * p.life));
        c.fill_circle(at(p.pos), static_cast<float>(p.size), CandyBubbles::light(p.colour).faded(alpha));
    }
    // The aiming line shows only between shots; while one is flying, its bubble is drawn instead.
    if (!replay.shot) {
        const Vec2 o = at(G::ORIGIN);
        const Vec2 tip = o + Vec2{float(std::cos(replay.aim)), float(std::sin(replay.aim))} * 170;
        dashed(c, o, tip, 14, 10, WHITE.faded(0.5f), 5);
    } else {
        CandyBubbles::draw(c, at(replay.shot->pos), r, replay.shot->colour, night);
    }
    // A negative colour means no bubble is loaded, and none is drawn.
    if (replay.current >= 0) CandyBubbles::draw(c, at(G::ORIGIN), 24, replay.current, night);
    c.restore();
}
