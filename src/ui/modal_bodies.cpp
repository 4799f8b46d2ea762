/*
 * Paints the part of a dialog that differs from kind to kind and reports how much room that part
 * takes. The dialog's kind string picks the size in one function and the painter in the other, so
 * the heights given by the first must agree with the offsets used by the second. The painters take
 * their values from the dialog view, and while drawing they also hand it the rectangles of their
 * buttons and of the volume track. What can be pressed thus follows from what was drawn.
 */
#include "ui/modal_bodies.h"

#include <algorithm>
#include <string>

#include "engine/text_util.h"
#include "game/board_view.h"
#include "game/companion_roster.h"
#include "ui/home_view.h"
#include "ui/modal_view.h"

using namespace engine;

namespace modal_body {
namespace {

const Color INK = hex("#10285f");
const Color OUTLINE = hex("#173875");
const Color CREAM_CARD = hex("#fff8e8");
const Color CREAM_RIM = hex("#f0d9a3");

// Face and rim fade by the same factor, so a translucent box keeps its look.
void rounded(Canvas& c, Rect r, float radius, Color face, float border, Color rim, float alpha = 1) {
    UiKit::box(c, r, radius, face.faded(alpha), border, rim.faded(alpha));
}

// ---- Rewards: "+ 60" coins and "+1" bomb, side by side --------------------------------------

void rewards(Canvas& c, ModalView& v, Vec2 top) {
    const std::string coins = "+ " + std::to_string(v.texts.award), bomb = "+1";
    // Has to agree with the offsets below: the text starts 41 in (8 + 29 + 4) and 13 remain after
    // it, which makes the 54 added here.
    auto width = [](const std::string& t) { return 5 + 29 + 4 + UiKit::text_width(t, 20) + 10 + 6; };
    const float wa = width(coins), wb = width(bomb);
    // The given point is the middle of the row. Chips 100 and 80 wide with the gap of 12 start 96
    // to its left.
    float x = top.x - (wa + 12 + wb) / 2;
    for (int i = 0; i < 2; ++i) {
        const float w = i == 0 ? wa : wb;
        const Rect chip{x, top.y, w, 48};
        rounded(c, chip, 14, WHITE, 3, hex("#e8d5a4"));
        const Rect icon{chip.x + 8, chip.y + (48 - 29) / 2, 29, 29};
        if (i == 0) UiKit::coin(c, icon);
        else UiKit::booster(c, "bomb", icon);
        UiKit::text(c, i == 0 ? coins : bomb, {icon.right() + 4, chip.y + 24}, 20, UiKit::NAVY, 0, "lilita");
        x += w + 12;
    }
}

// ---- Pause: the sound and music chips -------------------------------------------------------

void chips(Canvas& c, ModalView& v, Vec2 top) {
    struct Chip {
        const char *id, *label;
        bool lit;
    };
    // Music looks unlit while the sound is off, whatever music_on says; the setting itself is not
    // touched.
    const Chip cs[2] = {{"chip:sound", "Sound", v.sound_on}, {"chip:music", "Music", v.sound_on && v.music_on}};
    // The same sums place the contents: the icon's middle is at 21 (12 + 9) and the label starts
    // at 36 (12 + 18 + 6).
    auto width = [](const char* t) { return 12 + 18 + 6 + UiKit::text_width(t, 14) + 12 + 4; };
    float x = top.x - (width(cs[0].label) + 10 + width(cs[1].label)) / 2;
    for (int i = 0; i < 2; ++i) {
        const Chip& ch = cs[i];
        const Rect r{x, top.y, width(ch.label), 34};
        // The button takes exactly the rectangle that is painted. Unlit chips are registered too,
        // so they can be pressed to turn them on.
        v.add_button(ch.id, r);
        const float a = ch.lit ? 1 : 0.55f;
        UiKit::box(c, r, 17, (ch.lit ? hex("#fff8e8") : hex("#eef1f8")).faded(a), 2, hex("#c7d1e6").faded(a));
        const Vec2 icon{r.x + 21, r.y + 17};
        if (i == 0) UiKit::sound_icon(c, icon, 18, v.sound_on, INK.faded(a));
        else UiKit::note_icon(c, icon, 18, INK.faded(a));
        UiKit::text(c, ch.label, {icon.x + 15, icon.y}, 14, INK.faded(a), 0, "lilita");
        x += r.w + 10;
    }
}

// ---- Settings: switches and the volume slider ------------------------------------------------

void switch_pill(Canvas& c, Rect r, bool on, std::string_view label) {
    const float rad = r.h / 2;
    UiKit::box(c, r, rad, on ? UiKit::vgrad(c, {"#6fe34c", "#1cb325"}) : UiKit::vgrad(c, {"#c6cede", "#9aa6c0"}), 3,
               OUTLINE, {{{0, 3}, on ? hex("#126b21") : hex("#66708c")}});
    const float knob = 13;
    // The knob keeps 4 units from the end it rests at: right for on, left for off.
    const Vec2 at{on ? r.right() - 4 - knob : r.x + 4 + knob, r.y + r.h / 2};
    c.fill_circle(at, knob, WHITE);
    if (label.empty()) return;
    const KitTextOpts shadow{.shadows = {{{0, 2}, on ? hex("#1e7a21") : hex("#66708c")}}};
    // The word goes to the side the knob leaves free, growing from the left when on and ending at
    // the right when off.
    if (on) UiKit::text(c, label, {r.x + 14, at.y}, 15, WHITE, 0, "lilita", shadow);
    else UiKit::text(c, label, {r.right() - 14, at.y}, 15, WHITE, 2, "lilita", shadow);
}

void settings(Canvas& c, ModalView& v, Rect a) {
    const float x0 = a.x, y0 = a.y;
    const char* labels[3] = {"Sound", "Music", "Vibration"};
    // Rows are 44 apart with their middles at 22, 66 and 110. The controls below are placed to
    // share those middles: the first switch, for example, starts at 3 and is 38 tall.
    for (int i = 0; i < 3; ++i) UiKit::text(c, labels[i], {x0 + 10, y0 + 22 + 44 * i}, 17, INK, 0, "lilita");

    const Rect sw{x0 + 94, y0 + 3, a.w - 94, 38};
    v.add_button("sw:sound", sw);
    switch_pill(c, sw, v.sound_on, v.sound_on ? "On" : "Off");

    // Volume: faded and undraggable while the sound is off (the view checks sound_on).
    const float alpha = v.sound_on ? 1 : 0.45f;
    // Room is kept for the widest value, "100%", so the track does not change length as the number
    // changes during a drag.
    const Rect track{sw.x + 6, y0 + 63, sw.w - 12 - (UiKit::text_width("100%", 13, "bold") + 4) - 10, 6};
    // Drags are measured against this track, so the view gets the same rectangle that is drawn.
    v.set_slider(track);
    UiKit::box(c, track, 3, hex("#b9c4de").faded(alpha));
    // The clamp keeps thumb and fill on the track for values outside 0 to 100. On a track 120
    // long, 50 gives 60.
    const float fill = track.w * std::clamp(v.music_pct / 100.0f, 0.0f, 1.0f);
    // A sliver this narrow cannot show rounded ends, and the thumb covers that spot anyway.
    if (fill > 1) UiKit::box(c, {track.x, track.y, fill, track.h}, 3, hex("#3a7ad6").faded(alpha));
    const Vec2 thumb{track.x + fill, track.y + track.h / 2};
    c.fill_circle({thumb.x, thumb.y + 2}, 11, BLACK.faded(0.18f * alpha));
    c.fill_circle(thumb, 11, OUTLINE.faded(alpha));
    c.fill_circle(thumb, 8, hex("#8fc0ff").faded(alpha));
    UiKit::text(c, std::to_string(v.music_pct) + "%", {sw.right(), y0 + 66}, 13, INK.faded(alpha), 2, "bold");

    const Rect vib{sw.x, y0 + 91, 62, 38};
    v.add_button("sw:vibration", vib);
    switch_pill(c, vib, v.vibration_on, "");

    // The usage ping's switch, only where the build sends the ping (the install id is shown).
    if (v.install_id.empty()) return;
    UiKit::text(c, "Usage ping", {x0 + 10, y0 + 22 + 44 * 3}, 17, INK, 0, "lilita");
    // One row of 44 below the vibration switch. This row is why size_of() gives 176 instead of 132
    // when ping_row is set.
    const Rect ping{sw.x, y0 + 135, 62, 38};
    v.add_button("sw:ping", ping);
    switch_pill(c, ping, v.usage_ping_on, "");
}

// ---- How to play: four illustrated cards -----------------------------------------------------

void ball(Canvas& c, Vec2 at, float r, Color fill, Color rim, float rim_w) {
    c.fill_circle(at, r, fill);
    // A rim width of 0 means no outline, and the rim colour is then ignored.
    if (rim_w > 0) c.stroke_circle(at, r, rim, rim_w);
}

void step_drawing(Canvas& c, int step, Vec2 o) {
    // Drawing coordinates count from the corner of the small panel, 84 by 56, that steps() paints
    // first.
    auto P = [o](float x, float y) { return Vec2{o.x + x, o.y + y}; };
    const Color yellow = hex("#ffd23d"), pink = hex("#ff5fa2"), blue = hex("#2f6fe0");
    switch (step) {
    case 0:
        for (float y : {40.0f, 33.0f, 26.0f, 19.0f}) c.fill_circle(P(34, y), 1.8f, hex("#4a73c9"));
        UiKit::fill(c, {P(34, 6), P(29, 15), P(39, 15)}, pink);
        ball(c, P(34, 46), 6.5f, yellow, OUTLINE, 1.5f);
        ball(c, P(64, 28), 8, WHITE, OUTLINE, 1.5f);
        break;
    case 1:
        for (Vec2 q : {Vec2{26, 22}, Vec2{42, 22}, Vec2{34, 36}}) ball(c, P(q.x, q.y), 9, hex("#f6b5d6"), hex("#e69ac4"), 1.5f);
        ball(c, P(66, 18), 8, blue, OUTLINE, 1.5f);
        break;
    case 2: {
        c.stroke_line(P(74, 6), P(74, 50), OUTLINE, 2);
        // The bank shot's path, dashed 4 on 4.
        const Vec2 pts[3] = {P(14, 46), P(72, 20), P(36, 8)};
        for (int s = 0; s < 2; ++s) {
            const Vec2 a = pts[s], b = pts[s + 1];
            const float len = std::hypot(b.x - a.x, b.y - a.y);
            // Each leg starts its own dashes, and t / len turns the distance into a share of the
            // leg. A leg 10 long gets dashes from 0 to 4 and from 8 to 10, the last one cut at the
            // end.
            for (float t = 0; t < len; t += 8) {
                const float t1 = std::min(len, t + 4);
                c.stroke_line(a + (b - a) * (t / len), a + (b - a) * (t1 / len), blue, 1.8f);
            }
        }
        // Drawn after the dashes so that both balls cover the ends of the path.
        ball(c, P(14, 46), 6.5f, yellow, OUTLINE, 0);
        ball(c, P(36, 8), 5, hex("#3dd66b"), OUTLINE, 0);
        break;
    }
    default:
        ball(c, P(26, 34), 11, yellow, OUTLINE, 2);
        UiKit::text(c, "NEXT", P(62, 16), 10, OUTLINE, 1, "lilita");
        c.fill_circle(P(62, 36), 7, pink);
        c.stroke_circle(P(62, 36), 11, OUTLINE, 2);
        break;
    }
}

void steps(Canvas& c, ModalView&, Rect a) {
    for (int i = 0; i < 4; ++i) {
        // Four cards with three gaps of 10 fill the height size_of() reports for "help"; a change
        // to the gap must be made in both places.
        const Rect card{a.x, a.y + i * (ModalView::STEP_H + 10), a.w, ModalView::STEP_H};
        rounded(c, card, 14, CREAM_CARD, 2, CREAM_RIM);
        const Rect panel{card.x + 10, card.y + 8, 84, 56};
        UiKit::box(c, panel, 10, hex("#dff0ff"));
        step_drawing(c, i, {panel.x, panel.y});
        const float tx = panel.right() + 12;
        UiKit::text(c, STEPS[i].title, {tx, card.y + 22}, 19, INK, 0, "lilita");
        // Size and font must be those the lines are drawn with, or the breaks would fall in the
        // wrong places. The 8 keeps text off the card's right edge.
        const auto lines = ModalView::wrap(STEPS[i].text, card.right() - tx - 8, 13, "fredoka600");
        for (size_t l = 0; l < lines.size(); ++l) {
            UiKit::text(c, lines[l], {tx, card.y + 42 + 16 * float(l)}, 13, hex("#66502b"), 0, "fredoka600");
        }
    }
}

// ---- Race result: both scores ------------------------------------------------------------------

void scores(Canvas& c, ModalView& v, Rect a) {
    // Two equal cards with a gap of 10: an area 310 wide gives 150 each.
    const float w = (a.w - 10) / 2;
    for (int i = 0; i < 2; ++i) {
        const Rect r{a.x + i * (w + 10), a.y, w, 74};
        // Only the player's own card can turn green; after a loss both stay cream.
        const bool won = i == 0 && v.texts.result_win;
        rounded(c, r, 14, won ? hex("#e9f9d9") : CREAM_CARD, 2, won ? hex("#8bd45a") : CREAM_RIM);
        const std::string label = i == 0 ? "YOU" : upper_ascii(v.texts.rival_label);
        UiKit::text(c, label, {r.x + w / 2, r.y + 20}, 13, hex("#8a6a2a"), 1, "lilita", {.spacing = 0.8f});
        UiKit::text(c, screen::fmt(i == 0 ? v.texts.score_you : v.texts.score_rival), {r.x + w / 2, r.y + 48}, 34, INK, 1,
                    "lilita");
    }
}

// ---- Customize: companions and launchers -------------------------------------------------------

void cell_box(Canvas& c, Rect r, bool chosen, bool locked) {
    // Painted first and 2 larger on every side, so it shows as a gold ring around the cell.
    if (chosen) UiKit::box(c, {r.x - 2, r.y - 2, r.w + 4, r.h + 4}, 12, hex("#ffce48"));
    // Chosen is tested before locked, so a locked item that is being shown as chosen gets the
    // chosen colours.
    const Color face = chosen ? hex("#fff0be") : locked ? hex("#eef1f8") : CREAM_CARD;
    UiKit::box(c, r, 10, face, 2, chosen ? hex("#ffb900") : hex("#c7d1e6"));
}

void picker(Canvas& c, ModalView& v, Rect a) {
    const float x0 = a.x, y0 = a.y, aw = a.w;
    UiKit::text(c, "COMPANION", {x0, y0 + 7}, 12, INK, 0, "bold", {.spacing = 1});
    // Three columns share the width left after two gaps of 6.
    const float cw = (aw - 12) / 3;
    for (size_t i = 0; i < CompanionRoster::COMPANIONS.size(); ++i) {
        const CompanionInfo& info = CompanionRoster::COMPANIONS[i];
        // The index fills rows from the left: entry 4 lands in column 1 of row 1, both counted
        // from 0, and rows are 82 apart.
        const Rect r{x0 + float(i % 3) * (cw + 6), y0 + 21 + float(i / 3) * 82, cw, ModalView::COMP_CELL_H};
        v.add_button("companion:" + std::string(info.id), r);
        cell_box(c, r, v.companion == info.id, false);
        v.pictures.draw_face(c, info.id, {r.x + 4, r.y + 4, r.w - 8, 42});
        UiKit::text(c, info.name, {r.x + r.w / 2, r.y + 55}, 13, INK, 1, "lilita");
        UiKit::text(c, info.species, {r.x + r.w / 2, r.y + 68}, 9, hex("#66502b"), 1, "bold");
    }

    // The start is fixed by COMP_BLOCK and not by the number of companions, so that constant has
    // to cover all their rows.
    const float top = y0 + ModalView::COMP_BLOCK + 14;
    UiKit::text(c, "LAUNCHER", {x0, top + 7}, 12, INK, 0, "bold", {.spacing = 1});
    const float gy = top + 21, lw = (aw - 18) / 4;
    for (int ix = 0; ix < 7; ++ix) {
        const ShooterInfo& info = BoardView::SHOOTERS[size_t(ix)];
        const bool second = ix >= 4;
        // Four cells in the first row and three in the second, which starts 74 lower (68 plus a
        // gap of 6). Its cells are 83 tall, leaving room for a price line centred at 70.
        const Rect r{x0 + float(ix % 4) * (lw + 6), second ? gy + 74 : gy, lw, second ? 83.0f : 68.0f};
        // v.owned holds launcher indexes, so an empty list locks every cell.
        const bool locked = std::find(v.owned.begin(), v.owned.end(), ix) == v.owned.end();
        // Locked launchers get a button as well, with the same form of id, so the receiver of the
        // press has to tell them apart.
        v.add_button("shooter:" + std::to_string(ix), r);
        cell_box(c, r, v.shooter_ix == ix, locked);
        const float alpha = locked ? 0.6f : 1;
        v.pictures.draw_launcher(c, ix, {r.x + 5, r.y + 7, r.w - 10, 38}, alpha);
        UiKit::text(c, info.name, {r.x + r.w / 2, r.y + 55}, 10, INK.faded(alpha), 1, "bold");
        if (!locked) continue;
        UiKit::lock(c, {r.right() - 11 - 5.5f, r.y + 11 - 5.5f, 11, 11}, hex("#7a86a3"));
        UiKit::text(c, screen::fmt(info.price), {r.x + r.w / 2, r.y + 70}, 9, UiKit::NAVY.faded(0.6f), 1, "bold");
    }
}

}  // namespace

// The first number is the height the matching painter fills, so a layout change there needs the
// same change here. An unknown kind gives no size at all.
std::optional<Size> size_of(std::string_view kind, bool ping_row) {
    if (kind == "win") return Size{48, 15, 18};
    if (kind == "pause") return Size{34, 12, 4};
    if (kind == "settings") return Size{ping_row ? 176.0f : 132.0f, 8, 6};
    // Follows picker() from top to bottom: the companions, a gap of 14, the heading's 14 + 7, then
    // the launcher rows of 68 and 83 with 6 between them.
    if (kind == "customize") return Size{ModalView::COMP_BLOCK + 14 + 14 + 7 + 68 + 6 + 83, 14, 8};
    if (kind == "help") return Size{4 * ModalView::STEP_H + 3 * 10, 10, 2};
    if (kind == "race-result") return Size{74, 10, 2};
    if (kind == "loss") return Size{42, 10, 12, 0.62f};  // the "+5 Moves" button
    return std::nullopt;
}

void draw(Canvas& c, ModalView& v, Rect area) {
    const Vec2 top{area.x + area.w / 2, area.y};
    // The two centred rows get the middle of the top edge and the others the full rectangle. A
    // kind without a branch, such as "loss", paints nothing here although it has a size.
    if (v.kind == "win") rewards(c, v, top);
    else if (v.kind == "pause") chips(c, v, top);
    else if (v.kind == "settings") settings(c, v, area);
    else if (v.kind == "help") steps(c, v, area);
    else if (v.kind == "race-result") scores(c, v, area);
    else if (v.kind == "customize") picker(c, v, area);
}

}  // namespace modal_body
