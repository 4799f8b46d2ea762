#include "ui/modal_view.h"

#include <algorithm>
#include <cmath>

#include "engine/text_util.h"
#include "ui/hud.h"

using namespace engine;

namespace {

const Color NAVY = hex("#0B1D4D");
const Color GOLD = hex("#FFC83D");

TextStyle style(float size, Color colour) {
    TextStyle st;
    st.size = size;
    st.color = colour;
    return st;
}

// The race-result panel's box in a frame of this size.
Rect result_box(float fw, float fh) {
    const float pw = std::min(fw - 40, 320.0f), ph = 258;
    return {(fw - pw) / 2, std::max(HudView::HEIGHT + 24, fh * 0.46f - ph / 2), pw, ph};
}

}  // namespace

void ModalView::open(std::string_view k, const ModalData& d) {
    kind = std::string(k);
    data = d;
    _panel_press = false;
}

void ModalView::open_race_result(const RaceResult& r) {
    if (kind != "race-result") {
        kind = "race-result";
        _panel_press = false;
        _buttons.cancel();
    }
    race = r;
}

void ModalView::close() {
    kind.clear();
    _panel_press = false;
    _buttons.cancel();
}

void ModalView::pointer(const PointerEvent& e, Vec2 p) {
    if (kind == "race-result") {
        // The race result acts through its buttons only.
        if (e.action == PointerAction::PRESS) _buttons.press(p);
        if (e.action == PointerAction::MOTION) _buttons.move(p);
        if (e.action == PointerAction::CANCEL) _buttons.cancel();
        if (e.action == PointerAction::RELEASE) {
            if (const auto id = _buttons.release(p)) _fire(*id == "link" ? "secondary" : *id);
        }
        return;
    }
    // A result or pause panel takes the whole frame: a tap on it continues.
    if (e.action == PointerAction::PRESS) _panel_press = true;
    if (e.action == PointerAction::RELEASE && _panel_press) {
        _panel_press = false;
        _fire("primary");
    }
}

Rect ModalView::button_rect(std::string_view id) const {
    if (kind != "race-result") return {};
    const Rect box = result_box(frame.x, frame.y);
    if (id == "primary") return {box.x + 30, box.bottom() - 100, box.w - 60, 54};
    if (id == "link" && !race.link.empty()) return {box.x + box.w / 2 - 60, box.bottom() - 40, 120, 30};
    if (id == "close") return {box.right() - 18, box.y - 16, 32, 32};
    return {};
}

void ModalView::draw(Canvas& c, double now_ms) {
    if (kind == "race-result") _draw_race_result(c);
    else if (!kind.empty()) _draw_panel(c, now_ms);
}

// The simple result and pause panel.
void ModalView::_draw_panel(Canvas& c, double now_ms) {
    const float fw = frame.x, fh = frame.y;
    c.draw_backdrop({0, 0, fw, fh}, 7, Color{0.043f, 0.114f, 0.302f, 0.79f});
    const float pw = std::min(fw - 40, 320.0f), ph = 250;
    const Rect box{(fw - pw) / 2, fh * 0.42f - ph / 2, pw, ph};
    hud_box(c, box, 22, hex("#1b3f8f"), GOLD, 4, NAVY, 5);
    const float cx = box.x + pw / 2;
    std::string title, line;
    if (kind == "win") {
        title = "Level complete";
        const int s = data.stars;
        line = data.new_best ? "New best score!"
                             : "Level " + std::to_string(level) + " \u00b7 " + std::to_string(s) + " star" + (s == 1 ? "" : "s");
    } else if (kind == "loss") {
        const bool danger = data.reason == "danger";
        title = danger ? "Line reached" : "Out of moves";
        line = danger ? "The bubbles reached the line." : "You ran out of moves.";
    } else {
        title = "Paused";
        line = "Level " + std::to_string(level);
    }
    TextStyle t = style(30, GOLD);
    t.outline = 2;
    t.outline_color = NAVY;
    t.shadows = {{{0, 3}, NAVY}};
    hud_text(c, title_font, title, {cx, box.y + 44}, t);
    if (kind == "win") {
        for (int i = 0; i < 3; ++i) {
            const bool on = i < data.stars;
            hud_star(c, {cx - 48 + i * 48, box.y + 100 - (i == 1 ? 8 : 0)}, i == 1 ? 22 : 18,
                     on ? GOLD : hex("#31508f"), on ? hex("#8a5a00") : NAVY);
        }
        TextStyle sc = style(24, WHITE);
        sc.shadows = {{{0, 2}, NAVY}};
        hud_text(c, title_font, HudView::fmt(score), {cx, box.y + 146}, sc);
    } else if (kind == "loss") {
        TextStyle sc = style(22, hex("#ff8a70"));
        sc.shadows = {{{0, 2}, NAVY}};
        hud_text(c, title_font, "Level " + std::to_string(level), {cx, box.y + 110}, sc);
    }
    hud_text(c, bold_font, line, {cx, box.y + 180}, style(15, hex("#CFE0FF")));
    // A slow pulse tells the player the whole panel is the button.
    const float pulse = float(0.75 + 0.25 * std::sin(now_ms / 260));
    TextStyle tap = style(14, WHITE);
    tap.alpha = pulse;
    tap.spacing = 1;
    hud_text(c, bold_font, "tap to continue", {cx, box.y + 222}, tap);
}

void ModalView::_draw_race_result(Canvas& c) {
    const float fw = frame.x, fh = frame.y;
    const RaceResult& r = race;
    // Under the (dimmed) race bar only, so the bar still reads through its own veil.
    c.draw_backdrop({0, top, fw, fh - top}, 7, Color{0.031f, 0.059f, 0.161f, 0.79f});
    const Rect box = result_box(fw, fh);
    UiKit::soft_shadow(c, box, 24, {0, 8}, 18, BLACK.faded(0.35f));
    UiKit::box(c, box, 24, UiKit::vgrad(c, {"#FFF8EA", "#FFE6BF"}), 4, GOLD, {{{0, 5}, NAVY}});
    const float cx = box.x + box.w / 2;

    // Heading ribbon: gold for a win, pink otherwise.
    const float rw = box.w * 0.82f;
    const Rect ribbon{cx - rw / 2, box.y - 27, rw, 46};
    UiKit::box(c, ribbon, 16, r.result_win ? UiKit::vgrad(c, {"#FFE27A", "#FFB020"}) : UiKit::vgrad(c, {"#FF86B8", "#E83F7E"}),
               3, WHITE, {{{0, 4}, NAVY}});
    UiKit::text(c, r.eyebrow, {cx, ribbon.y + 23}, 28, WHITE, 1, "lilita", {.outline = 2, .outline_color = NAVY});

    // The server's reason, on one or two lines.
    const std::string& copy = r.copy;
    float y = box.y + 44;
    if (!copy.empty()) {
        std::string line, rest = copy;
        if (UiKit::text_width(copy, 14, "bold") > box.w - 40) {
            size_t cut = copy.rfind(' ', copy.size() / 2 + 8);
            if (cut == std::string::npos) cut = copy.size() / 2;
            line = copy.substr(0, cut);
            rest = copy.substr(std::min(copy.size(), cut + 1));
            UiKit::text(c, line, {cx, y}, 14, hex("#5B6B99"), 1, "bold");
            y += 18;
        }
        UiKit::text(c, rest, {cx, y}, 14, hex("#5B6B99"), 1, "bold");
    }

    // Scores side by side.
    const float sy = box.y + 104;
    const float lx = box.x + box.w * 0.27f, rx = box.x + box.w * 0.73f;
    UiKit::text(c, "YOU", {lx, sy - 22}, 12, hex("#5B6B99"), 1, "bold", {.spacing = 1.5f});
    UiKit::text(c, upper_ascii(r.rival_label.empty() ? "Rival" : r.rival_label), {rx, sy - 22}, 12, hex("#5B6B99"), 1,
                "bold", {.spacing = 1.5f});
    UiKit::text(c, HudView::fmt(r.score_you), {lx, sy + 6}, 34, NAVY, 1, "lilita", {.shadows = {{{0, 2}, GOLD}}});
    UiKit::text(c, HudView::fmt(r.score_rival), {rx, sy + 6}, 34, NAVY, 1, "lilita", {.shadows = {{{0, 2}, GOLD}}});
    UiKit::text(c, "vs", {cx, sy + 6}, 16, hex("#E8407E"), 1, "lilita");

    _buttons.begin();
    const Rect pb = button_rect("primary");
    const bool held = _buttons.add("primary", pb) && !r.primary_disabled;
    const Rect face{pb.x, pb.y + (held ? 3.0f : 0.0f), pb.w, pb.h};
    const Color shade = r.primary_disabled ? hex("#8A93A8") : hex("#23802A");
    UiKit::box(c, face, 16,
               r.primary_disabled ? UiKit::vgrad(c, {"#C9CFDC", "#A7AFC2"}) : UiKit::vgrad(c, {"#8EEA5A", "#3DB83A"}), 3,
               WHITE.faded(0.9f), {{{0, held ? 1.0f : 4.0f}, shade}});
    UiKit::text(c, r.primary, {face.x + face.w / 2, face.y + face.h / 2}, 24, WHITE, 1, "lilita",
                {.outline = 2, .outline_color = shade});
    if (!r.link.empty()) {
        const Rect lb = button_rect("link");
        const bool lheld = _buttons.add("link", lb);
        const Color col = lheld ? hex("#E8407E") : NAVY;
        const float tw = UiKit::text_width(r.link, 17, "bold");
        UiKit::text(c, r.link, {lb.x + lb.w / 2, lb.y + lb.h / 2}, 17, col, 1, "bold");
        c.fill_rect({lb.x + lb.w / 2 - tw / 2, lb.y + lb.h / 2 + 11, tw, 1.5f}, col);
    }
    const Rect xb = button_rect("close");
    _buttons.add("close", xb);
    UiKit::box(c, xb, 16, hex("#1b3f8f"), 2, GOLD);
    UiKit::text(c, "\u00d7", {xb.x + xb.w / 2, xb.y + xb.h / 2 - 1}, 22, WHITE, 1, "lilita");
}
