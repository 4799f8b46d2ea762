/*
 * Lays out, draws and takes input for whichever dialog is open, with the kind string choosing
 * sizes, blocks and action ids. Layout comes first: the blocks are stacked in dialog units, the
 * box is sized around them, and one fit maps those units to the frame. Drawing reuses that layout
 * each frame: slow-changing parts go into a cached layer, live parts go on top, and each control
 * registers its rectangle in frame units as it is drawn. Pointer events are tested against those
 * registered rectangles, so a control can be hit only after a draw has placed it. The drawn height
 * and the measured height agree because both wrap the same text with the same width, size and
 * font.
 */
#include "ui/modal_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/modal_bodies.h"

using namespace engine;

namespace {

const Color INK = hex("#10285f");
const Color RIM = hex("#173875");

// The two button styles: face gradient, drop colour, label shadow, drop depth.
struct ButtonStyle {
    // Gradient ends stay as hex strings because vgrad takes them in that form; the other colours
    // are parsed once.
    const char *top, *bottom;
    Color drop, shadow;
    float depth;
};
const ButtonStyle GREEN{"#6fe34c", "#1cb325", hex("#126b21"), hex("#1e7a21"), 5};
const ButtonStyle BLUE{"#73b5ff", "#2255b5", hex("#0e2c68"), hex("#163b7c"), 4};

Rect grown(Rect r, float by) { return {r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by}; }

// The largest size from `size` down to `floor` at which text fits width.
float fitted_size(std::string_view text, float size, float floor, float width, std::string_view font) {
    while (size > floor && UiKit::text_width(text, size, font) > width) size -= 1;
    // The floor wins over the width: a label still too wide at the floor is returned at that size
    // and overflows.
    return size;
}

}  // namespace

// ---- Opening and closing -----------------------------------------------------------------------

void ModalView::open(std::string_view k, const ModalTexts& t) {
    kind = std::string(k);
    texts = t;
    // A press or drag begun on the old dialog must not finish on the new one, since kinds share
    // ids such as "primary".
    _drag = false;
    _buttons.cancel();
}

void ModalView::close() {
    kind.clear();
    _drag = false;
    _buttons.cancel();
    // With the list emptied, button_rect() gives an empty rectangle for any id after closing.
    _drawn.clear();
    _backdrop_key.clear();  // the next dialog takes what is behind it then
}

// ---- Layout ------------------------------------------------------------------------------------

ModalView::Kind ModalView::_kind_row(std::string_view k) {
    // The columns are top padding, title size, copy size and the primary button's share of the
    // inner width. Kinds not named here use the last row.
    if (k == "win") return {80, 44, 16, 0.58f};
    if (k == "loss") return {75, 34, 16, 0.56f};
    if (k == "race-result") return {74, 34, 13, 0.88f};
    return {57, 34, 14, 0.88f};
}

// The box leaves 36 units of frame width free and stops at 360; the 48 is a 4 unit border and 20
// of padding on each side. A frame 400 wide gives min(364, 360) - 48 = 312.
float ModalView::_inner() const { return std::min(frame.x - 36, 360.0f) - 48; }

std::vector<std::string> ModalView::wrap(std::string_view text, float width, float size, std::string_view font) {
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    // The test is <= so that text ending in a space still yields a last, empty word; at moves to
    // size + 1 after the final word, which ends the loop. Empty text gives no lines at all.
    while (at <= text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string word(text.substr(at, end - at));
        const std::string trial = line.empty() ? word : line + " " + word;
        // The check for an empty line keeps an overlong word from pushing a blank line before it;
        // it takes a line of its own and runs past the width.
        if (UiKit::text_width(trial, size, font) > width && !line.empty()) {
            lines.push_back(line);
            line = word;
        } else {
            line = trial;
        }
        at = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

float ModalView::collapse(float a, float b) {
    // Margins of 4 and 6 leave a gap of 6, -12 and -2 leave -12, and 2 and -12 add up to -10.
    if (a >= 0 && b >= 0) return std::max(a, b);
    if (a < 0 && b < 0) return std::min(a, b);
    return a + b;
}

std::vector<ModalView::Block> ModalView::blocks() const {
    const Kind row = _kind_row(kind);
    const float inner = _inner();
    std::vector<Block> out;
    // The negative top margin pulls the picture up towards the ribbon: with the loss row's padding
    // of 75 it starts at 63.
    if (kind == "loss") out.push_back({"companion", 137, -12, 2, 104});
    if (!texts.title.empty()) {
        const auto lines = wrap(texts.title, inner, row.title_size, "lilita");
        // The line height of 1.08 times the size, like the copy's 1.4 below, is repeated in
        // _block(); change both together or the text drifts out of its block.
        out.push_back({"title", std::max<size_t>(1, lines.size()) * row.title_size * 1.08f, 6, 4, inner});
    }
    if (!texts.copy.empty()) {
        const auto lines = wrap(texts.copy, inner, row.copy_size, "bold");
        const bool race = kind == "race-result";
        out.push_back({"copy", std::max<size_t>(1, lines.size()) * row.copy_size * 1.4f, race ? 6 : row.copy_size,
                       race ? 4 : row.copy_size, inner});
    }
    const bool bodiless = kind == "loss" && !texts.offer_moves;  // the loss body is "+5 Moves" alone
    // A non-empty install id also asks for the extra settings row, so the box grows with it.
    if (const auto body = modal_body::size_of(kind, !install_id.empty()); body && !bodiless) {
        out.push_back({"body", body->h, body->top, body->bottom, inner * body->width});
    }
    if (!texts.primary.empty()) out.push_back({"primary", 60, 14, 0, inner * row.primary_w});
    if (!texts.secondary.empty()) {
        out.push_back({"secondary", 44, 12, 0, inner * (kind == "settings" ? 0.62f : 0.52f)});
    }
    if (!texts.link.empty()) out.push_back({"link", 40, kind == "settings" ? 2.0f : 6.0f, 0, inner});
    // Positions count from inside the box's 4 unit border. The first block's top margin is added
    // to the padding in full; later ones collapse with the margin above. On a loss the picture
    // ends at 63 + 137 = 200 and the title starts at 206.
    float y = row.top_pad;
    for (size_t i = 0; i < out.size(); ++i) {
        y += i == 0 ? out[i].top : collapse(out[i - 1].bottom, out[i].top);
        out[i].y = y;
        y += out[i].h;
    }
    return out;
}

Rect ModalView::_own_box() const {
    const auto bs = blocks();
    const Kind row = _kind_row(kind);
    // The last block's bottom margin collapses with nothing, so it is added here.
    const float end = bs.empty() ? row.top_pad : bs.back().y + bs.back().h + bs.back().bottom;
    const float w = std::min(frame.x - 36, 360.0f);
    // Border, content, 24 of bottom padding, border: the height is end + 32. The shift down in the
    // next line makes room for what stands above the box, more for the stars of a win.
    const float h = 4 + end + 24 + 4;
    return {(frame.x - w) / 2, (frame.y - h) / 2 + (kind == "win" ? 40 : 14), w, h};
}

// The close button reaches 37 units above the box (its hit square 40) and 12.5 past its right
// edge; a won level's middle star stands 113 units above it; the navy rim is 4 units wide.
Rect ModalView::_own_extent() const {
    const Rect b = _own_box();
    const float above = kind == "win" ? 114 : 40;
    return {b.x - 4, b.y - above, b.w + 4 + 12.5f, b.h + above + 4};
}

ModalView::Fit ModalView::_fit() const {
    constexpr float MARGIN = 6;
    const Rect e = _own_extent();
    // Both ends are tested because the box sits below the centre, so one end can run out while the
    // other has room.
    if (e.y >= MARGIN && e.bottom() <= frame.y - MARGIN) return {};
    // Scaled about the frame's centre line and centred vertically: the ribbon and the main
    // button both stay on screen, and nothing grows beyond its own size.
    Fit f;
    // The upper limit of 1 means a dialog that is only off centre is moved, not shrunk. In a frame
    // 600 high, an extent of 584 starting at 4 keeps scale 1 and moves down 4; one of 650 is
    // scaled to 588 / 650, about 0.90. The inner max avoids dividing by zero.
    f.scale = std::clamp((frame.y - 2 * MARGIN) / std::max(1.0f, e.h), 0.1f, 1.0f);
    // The x offset keeps the frame's centre line in place at any scale; the y offset puts the
    // scaled extent's top at half the height left over.
    f.offset = {frame.x / 2 * (1 - f.scale), (frame.y - e.h * f.scale) / 2 - e.y * f.scale};
    return f;
}

Rect ModalView::box() const { return _fit().to_frame(_own_box()); }

Rect ModalView::extent() const { return _fit().to_frame(_own_extent()); }

Rect ModalView::button_rect(std::string_view id) const {
    // Searched from the end, so if an id was drawn twice the later one is found. Disabled controls
    // are found too.
    for (auto it = _drawn.rbegin(); it != _drawn.rend(); ++it) if (it->id == id) return it->rect;
    return {};
}

// ---- Drawing -----------------------------------------------------------------------------------

bool ModalView::add_button(std::string_view id, Rect local, bool disabled) {
    const Rect r = _fit().to_frame(local);
    _drawn.push_back({std::string(id), r, disabled});
    // A disabled control is kept in _drawn for button_rect() but never reaches _buttons, so it
    // cannot be pressed and never looks held.
    if (disabled) return false;
    _buttons.add(id, r);
    // The press came from an earlier pointer event; the caller uses this to draw the control sunk
    // or faded.
    return _buttons.pressed() == id;
}

// Everything the backdrop layer shows: the dialog's kind and layout, the frame, and the shared
// fields the screens behind it draw (the coins, the launcher, the companion).
std::string ModalView::_backdrop_key_for(float pixel_ratio) const {
    const Rect b = box();
    char geometry[160];
    std::snprintf(geometry, sizeof geometry, "%.2f,%.2f,%.2f,%.2f|%.1fx%.1f@%.3f|%d|%lld|%d|", b.x, b.y, b.w, b.h,
                  frame.x, frame.y, pixel_ratio, texts.stars, coins, shooter_ix);
    // The eyebrow and stars are in the key because they are drawn into the layer. Title, copy and
    // button labels are live, so they count only through the box they produce. Any new field used
    // by _fixed_parts() must be added here or the layer goes stale.
    return kind + "|" + texts.eyebrow + "|" + geometry + companion;
}

bool ModalView::covers_frame(const Canvas& c) const {
    return is_open() && _backdrop.valid() && !_backdrop_key.empty() && _backdrop_key == _backdrop_key_for(c.pixel_ratio());
}

// The frame as drawn so far, blurred at half size (the blur is soft: it looks the same and
// costs a quarter) and darkened with a navy tint, then the fixed parts over it.
void ModalView::_take_backdrop(Canvas& c, Rect b, Rect pad) {
    const Rect all{0, 0, frame.x, frame.y};
    if (!c.capture_backdrop(_backdrop, all, 7, Color{0.043f, 0.114f, 0.302f, 0.79f}, 0.5f)) {
        // An empty key stops draw() from showing an old layer and makes the next draw try the
        // capture again.
        _backdrop_key.clear();
        _enter_dialog_units(c);
        _fixed_parts(c, b, pad);  // nothing behind to keep: the parts are drawn as they are
        c.restore();
        return;
    }
    c.begin_layer_over(_backdrop);  // the layer's units are the frame's
    // The fit is pushed inside the layer and popped before the layer ends, so the fixed parts line
    // up with the live ones drawn later under the same fit.
    _enter_dialog_units(c);
    _fixed_parts(c, b, pad);
    c.restore();
    c.end_layer();
    // Stored only once the layer is complete, since a matching key is what lets covers_frame()
    // tell the shell to skip the screens behind.
    _backdrop_key = _backdrop_key_for(c.pixel_ratio());
    ++_backdrop_renders;
}

void ModalView::_fixed_parts(Canvas& c, Rect b, Rect pad) {
    // The order matters: the ribbon overlaps the top of the box and has to be painted after it.
    _frame_box(c, b);
    _ribbon(c, pad);
    if (kind == "win") _stars(c, pad);
}

void ModalView::draw(Canvas& c) {
    if (kind.empty()) return;
    _buttons.begin();
    _drawn.clear();
    const Rect b = _own_box();
    const Rect pad{b.x + 4, b.y + 4, b.w - 8, b.h - 8};
    // The capture takes what the canvas holds now, so the screens behind must already be drawn
    // whenever covers_frame() is false.
    if (!covers_frame(c)) _take_backdrop(c, b, pad);
    if (_backdrop.valid() && !_backdrop_key.empty()) c.draw_layer(_backdrop, {0, 0, frame.x, frame.y});
    _enter_dialog_units(c);
    _live_parts(c, b, pad);
    c.restore();
}

// The dialog is laid out in its own units; a dialog too tall for the frame is drawn scaled
// down and centred (see _fit). Pushes the canvas state: the caller restores it.
void ModalView::_enter_dialog_units(Canvas& c) const {
    // Translating before scaling gives dialog × scale + offset, the same mapping as
    // Fit::to_frame(); if the two differed, taps would miss the drawn controls.
    const Fit fit = _fit();
    c.save();
    c.translate(fit.offset.x, fit.offset.y);
    c.scale(fit.scale, fit.scale);
}

// Texts, buttons, the body, the companion and the close button, drawn every frame.
void ModalView::_live_parts(Canvas& c, Rect b, Rect pad) {
    for (const Block& block : blocks()) _block(c, block, pad);
    if (kind == "win") {
        // The companion cheers from the box's lower left; a won level has no close button.
        pictures.draw_pose(c, companion, "happy", {pad.x + 6, b.bottom() - 92, 76, 82});
        return;
    }
    if (kind == "settings" && !install_id.empty()) {
        // This line sits in the box's 24 units of bottom padding, so it needs no block of its own.
        UiKit::text(c, "Player ID  " + install_id, {b.x + b.w / 2, b.bottom() - 17}, 13, hex("#8a6a2a"), 1, "bold");
    }
    _close_button(c, b);
}

void ModalView::_frame_box(Canvas& c, Rect b) {
    UiKit::soft_shadow(c, {b.x, b.y + 18, b.w, b.h}, 24, {0, 0}, 40, BLACK.faded(0.5f));
    // The rim's radius is the box's 24 plus the 4 it grows by, which keeps the corners concentric.
    UiKit::box(c, grown(b, 4), 28, UiKit::NAVY);
    UiKit::box(c, b, 24, UiKit::vgrad(c, {"#fff6d9", "#fbe7bc"}), 4, UiKit::GOLD);
}

void ModalView::_ribbon(Canvas& c, Rect pad) {
    const float rx0 = pad.x + 0.08f * pad.w, rx1 = pad.x + 0.92f * pad.w;
    // The ribbon starts 22 above the padded area and is 59 high, so it covers the first 37 units
    // inside; the top paddings in _kind_row() have to stay clear of that.
    const float ry = pad.y - 22, e = pad.y - 21;
    // Notched tails behind the ribbon's ends.
    const Color tail = hex("#651aa8");
    UiKit::fill(c, {{rx0 - 17, e + 10}, {rx0 + 11, e + 10}, {rx0 + 11, e + 70}, {rx0 - 17, e + 70}, {rx0 - 8.6f, e + 40}},
                tail);
    UiKit::fill(c, {{rx1 - 11, e + 10}, {rx1 + 17, e + 10}, {rx1 + 8.6f, e + 40}, {rx1 + 17, e + 70}, {rx1 - 11, e + 70}},
                tail);
    const Rect ribbon{rx0, ry, rx1 - rx0, 59};
    c.fill_rect({ribbon.x, ribbon.y + 5, ribbon.w, ribbon.h}, hex("#4b168e"));
    c.draw_picture(UiKit::vgrad(c, {"#a95cf0", "#8b28d3", "#8b28d3"}, {0, 0.6f, 1}), ribbon);
    c.fill_rect({ribbon.x, ribbon.y, ribbon.w, 3}, UiKit::GOLD);
    c.fill_rect({ribbon.x, ribbon.bottom() - 3, ribbon.w, 3}, UiKit::GOLD);

    if (texts.eyebrow.empty()) return;
    const bool pin = kind != "win";
    // The pin is 22 wide with a gap of 6; a win has no pin and centres the text alone.
    const float extra = pin ? 28 : 0;
    float size = 26;
    while (size > 16 && UiKit::text_width(texts.eyebrow, size) + extra > ribbon.w - 60) size -= 1;
    // Measured again at the final size, so that pin and text are centred as one group.
    const float group = UiKit::text_width(texts.eyebrow, size) + extra;
    float x = ribbon.x + (ribbon.w - group) / 2;
    if (pin) {
        UiKit::pin(c, {x, e + 29.5f - 9.5f, 22, 22});
        x += 28;
    }
    UiKit::text(c, texts.eyebrow, {x, e + 29.5f}, size, WHITE, 0, "lilita", {.shadows = {{{0, 2}, hex("#4b168e")}}});
}

// Three stars above the box; the first `stars` of them lit.
void ModalView::_stars(Canvas& c, Rect pad) {
    const float cx = pad.x + pad.w / 2;
    for (int i = 0; i < 3; ++i) {
        const float s = (i == 1 ? 96.0f : 74.0f) * 0.95f;
        // The middle star is 91.2 high and raised by 10, so its top is 26 + 91.2 - 4 = 113.2 above
        // the box. That must stay within the 114 reserved in _own_extent().
        const float bottom = pad.y - 16 - (i == 1 ? 10 : 0);
        const Rect r{cx + (i - 1) * 88 - s / 2, bottom - s, s, s};
        if (i < texts.stars) {
            UiKit::fill(c, UiKit::_tp({UiKit::STAR_48.begin(), UiKit::STAR_48.end()}, {r.x, r.y + 5}, s / UiKit::BOX_48),
                        hex("#9b6109"));
            UiKit::star(c, r);
        } else {
            UiKit::star(c, r, 0.5f);
        }
    }
}

void ModalView::_block(Canvas& c, const Block& b, Rect pad) {
    const Kind row = _kind_row(kind);
    const float cx = pad.x + pad.w / 2;
    const float y = pad.y + b.y;
    const Rect centred{cx - b.w / 2, y, b.w, b.h};
    if (b.what == "companion") {
        pictures.draw_pose(c, companion, "worried", {cx - 62, y, 124, 137});
    } else if (b.what == "title") {
        const float size = row.title_size;
        // Wrapped again with the arguments blocks() used, which gives the same lines the block's
        // height was counted from.
        const auto lines = wrap(texts.title, b.w, size, "lilita");
        for (size_t i = 0; i < lines.size(); ++i) {
            // Text is placed by its middle, hence the half: at size 34 the lines are 36.72 apart
            // and the first is centred 18.36 below the block's top.
            const float ly = y + size * 1.08f * (float(i) + 0.5f);
            if (kind == "win") {
                UiKit::text(c, lines[i], {cx, ly}, size, UiKit::GOLD, 1, "lilita",
                            {.outline = 2, .shadows = {{{0, 8}, BLACK.faded(0.18f)}, {{0, 4}, UiKit::NAVY}}});
            } else if (kind == "customize") {
                const float group = 30 + 10 + UiKit::text_width(lines[i], size);
                const float x = cx - group / 2;
                UiKit::coin(c, {x, ly - 15, 30, 30});
                UiKit::text(c, lines[i], {x + 40, ly}, size, INK, 0, "lilita");
            } else {
                UiKit::text(c, lines[i], {cx, ly}, size, INK, 1, "lilita", {.shadows = {{{0, 2}, WHITE}}});
            }
        }
    } else if (b.what == "copy") {
        const float size = row.copy_size;
        const auto lines = wrap(texts.copy, b.w, size, "bold");
        const Color ink = kind == "win" || kind == "loss" ? hex("#6b4a12") : hex("#66502b");
        for (size_t i = 0; i < lines.size(); ++i) {
            UiKit::text(c, lines[i], {cx, y + size * 1.4f * (float(i) + 0.5f)}, size, ink, 1, "bold");
        }
    } else if (b.what == "body") {
        // On a loss the body is a button drawn here; other kinds' bodies start at the left
        // padding, even when narrower than the inner width.
        if (kind == "loss") _continue_button(c, centred);
        else modal_body::draw(c, *this, {pad.x + 20, y, b.w, b.h});
    } else if (b.what == "primary") {
        _button(c, "primary", centred, texts.primary, true, kind == "loss" ? 26 : 28, 18, texts.primary_disabled);
    } else if (b.what == "secondary") {
        // The settings dialog's second button reports its own id, so the action handler can tell
        // it from other dialogs' secondary buttons.
        _button(c, kind == "settings" ? "customize" : "secondary", centred, texts.secondary, false, 17, 14, false);
    } else if (b.what == "link") {
        // The tappable area is 16 wider than the text on each side and at least 90, so short links
        // stay easy to hit.
        const float w = std::max(UiKit::text_width(texts.link, 17) + 32, 90.0f);
        const std::string id = kind == "pause" ? "quit" : kind == "settings" ? "help" : kind == "race-result" ? "secondary" : "map";
        _link(c, id, {cx - w / 2, y, w, b.h}, texts.link);
    }
}

void ModalView::_button(Canvas& c, std::string_view id, Rect r, std::string_view label, bool green, float size,
                        float radius, bool disabled) {
    const bool held = add_button(id, r, disabled);
    const ButtonStyle& st = green ? GREEN : BLUE;
    // Only the face sinks by 3 while held, and its drop shrinks to 1; the registered rectangle
    // stays at r, so the press does not move the target.
    const Rect face{r.x, r.y + (held ? 3.0f : 0.0f), r.w, r.h};
    UiKit::box(c, face, radius, UiKit::vgrad(c, {st.top, st.bottom}), 3, RIM, {{{0, held ? 1 : st.depth}, st.drop}});
    if (!label.empty()) {
        const float s = fitted_size(label, size, 12, r.w - 24, "lilita");
        UiKit::text(c, label, {face.x + face.w / 2, face.y + face.h / 2}, s, WHITE, 1, "lilita",
                    {.shadows = {{{0, 2}, st.shadow}}});
    }
    // Painted last, so the grey veil covers the label as well as the face.
    if (disabled) UiKit::fill(c, UiKit::rrect_points(grown(face, 1), radius + 1), Color{0.55f, 0.55f, 0.55f, 0.55f});
}

// "+5 Moves" for 900 coins after a lost level; greyed while the coins do not reach, but a tap
// still reaches the shell, which says how many coins are missing.
void ModalView::_continue_button(Canvas& c, Rect r) {
    // Exactly 900 coins is enough, 899 is not. The price also appears in the label text and its
    // width below, so all of them change together.
    const bool disabled = coins < 900;
    const bool held = add_button("continue", r);
    const Rect face{r.x, r.y + (held ? 3.0f : 0.0f), r.w, r.h};
    UiKit::box(c, face, 14, UiKit::vgrad(c, {BLUE.top, BLUE.bottom}), 3, RIM, {{{0, held ? 1 : BLUE.depth}, BLUE.drop}});
    const float a = UiKit::text_width("+5 Moves", 16), b = UiKit::text_width("900", 16);
    // The row is text, gap 8, coin 24, gap 8, price; the price is therefore drawn 24 + 8 = 32
    // after the coin's left edge.
    float x = face.x + (face.w - (a + 8 + 24 + 8 + b)) / 2;
    const float my = face.y + face.h / 2;
    const KitTextOpts shadow{.shadows = {{{0, 2}, BLUE.shadow}}};
    UiKit::text(c, "+5 Moves", {x, my}, 16, WHITE, 0, "lilita", shadow);
    x += a + 8;
    UiKit::coin(c, {x, my - 12, 24, 24});
    UiKit::text(c, "900", {x + 32, my}, 16, WHITE, 0, "lilita", shadow);
    if (disabled) UiKit::fill(c, UiKit::rrect_points(grown(face, 1), 15), Color{0.55f, 0.55f, 0.55f, 0.55f});
}

void ModalView::_link(Canvas& c, std::string_view id, Rect r, std::string_view label) {
    const bool held = add_button(id, r);
    // A link has no face to sink, so it fades while held.
    const Color col = hex("#27438a").faded(held ? 0.6f : 1);
    const float cx = r.x + r.w / 2, my = r.y + r.h / 2;
    UiKit::text(c, label, {cx, my}, 17, col, 1, "lilita");
    const float tw = UiKit::text_width(label, 17);
    c.stroke_line({cx - tw / 2, my + 12}, {cx + tw / 2, my + 12}, col.faded(0.3f), 1.5f);
}

void ModalView::_close_button(Canvas& c, Rect b) {
    const Vec2 at{b.right() - 13.5f, b.y - 13.5f};
    // The hit square is a little larger than the 47 unit disc. It reaches 39.5 above the box and
    // 12.5 past its right edge, the reach _own_extent() allows for.
    add_button("close", {at.x - 26, at.y - 26, 52, 52});
    c.fill_circle({at.x, at.y + 3}, 23.5f, hex("#6a173a"));
    c.fill_circle(at, 23.5f, WHITE);
    const Rect inner{at.x - 20.5f, at.y - 20.5f, 41, 41};
    UiKit::fill(c, UiKit::circle_points(at, 20.5f), UiKit::vgrad(c, {"#fa6483", "#b71847"}), inner);
    UiKit::text(c, "\u00d7", {at.x, at.y - 1}, 32, WHITE, 1, "bold");
}

// ---- Input -------------------------------------------------------------------------------------

void ModalView::_slide_to(float x) {
    // Both x and the track are in frame units. On a track from 100 with width 200, x = 150 gives
    // 25, and positions beyond either end give 0 or 100.
    const float k = std::clamp((x - _slider.x) / std::max(1.0f, _slider.w), 0.0f, 1.0f);
    const int pct = int(std::lround(k * 100));
    // Movement within the same whole percent does not call music_volume again.
    if (pct == music_pct) return;
    music_pct = pct;
    if (music_volume) music_volume(pct);
}

bool ModalView::pointer(const PointerEvent& e, Vec2 p) {
    if (kind.empty()) return false;
    if (e.action == PointerAction::MOTION) {
        // Only x counts during a drag, so the pointer may leave the track vertically; the buttons
        // see no motion until it ends.
        if (_drag) _slide_to(p.x);
        else _buttons.move(p);
        return true;
    }
    // Events from other mouse buttons are swallowed without effect, so they do not reach what lies
    // behind.
    if (e.button > 1) return true;
    // The track takes presses up to 12 units outside it. With the sound off it takes none, and the
    // press goes on to the buttons.
    if (e.action == PointerAction::PRESS && kind == "settings" && sound_on && grown(_slider, 12).contains(p)) {
        _drag = true;
        _slide_to(p.x);
        return true;
    }
    if ((e.action == PointerAction::RELEASE || e.action == PointerAction::CANCEL) && _drag) {
        // The volume was already set by the last press or motion, so the release only ends the
        // drag and fires no button.
        _drag = false;
        return true;
    }
    if (e.action == PointerAction::PRESS) _buttons.press(p);
    if (e.action == PointerAction::CANCEL) _buttons.cancel();
    if (e.action == PointerAction::RELEASE) {
        // The action may open or close a dialog, so it runs last and no dialog state is read after
        // it.
        if (const auto id = _buttons.release(p)) _fire(*id);
    }
    return true;
}
