/*
 * Runs a modal leaderboard panel with two boards, a scrolling list and a row for entering a name
 * when the player has no usable one. open() and the tabs go through show_tab(), which clears the
 * old state and starts _load(); its reply reaches _show() only if the generation counter has not
 * moved on. Each draw() calls layout(), which fills _controls with named rectangles, then paints
 * them in order and registers the buttons. pointer() works against what the last draw set up and
 * passes button ids to activate(), so an id must be spelled alike in placing, drawing and
 * activating.
 */
#include "ui/leaderboard_view.h"

#include <algorithm>
#include <array>

#include "engine/text_util.h"
#include "wire/errors.h"
#include "rules/name_filter.h"
#include "ui/home_view.h"

using engine::Canvas;
using engine::Color;
using engine::hex;
using engine::Key;
using engine::PointerAction;
using engine::Rect;
using engine::Vec2;

namespace {

const Color INK = hex("#0B1D4D");
const Color MUTED = hex("#5B6B99");
const Color ERROR_RED = hex("#E0344B");
const Color WHITE{1, 1, 1, 1};
constexpr float PAD = 20;
constexpr float GAP = 10;
constexpr float TOP_ROOM = 36;  // below the ribbon
constexpr float TAB_H = 44;
constexpr float FIELD_H = 44;
constexpr float JOIN_W = 92;
constexpr float DONE_H = 48;
constexpr float SMALL = 13;      // note, status and error lines
constexpr float SMALL_LINE = 17;

// Rank colours: gold, silver and bronze for the podium, brown for everyone after.
Color rank_color(int rank) {
    return rank == 1 ? hex("#F2B41C") : rank == 2 ? hex("#A7B1C2") : rank == 3 ? hex("#CD7F46") : hex("#8B5A3C");
}

// Turns control codes, below 0x20 and 0x7f, into 0 and leaves other code points alone; the
// constructor installs it as the name field's filter.
uint32_t printable(uint32_t cp) { return cp < 0x20 || cp == 0x7f ? 0 : cp; }

// Must wrap with the same size and width as draw_lines(), since layout reserves this height for
// it. Two lines take 34; empty text takes none.
float lines_height(const std::string& text, float width) {
    return text.empty() ? 0 : SMALL_LINE * static_cast<float>(std::max<size_t>(1, UiKit::wrap(text, SMALL, width).size()));
}

void draw_lines(Canvas& c, const std::string& text, Rect r, Color color) {
    // Lines are placed by their vertical middle, so the first sits half a line down. r.h is not
    // checked here.
    float y = r.y + SMALL_LINE / 2;
    for (const std::string& line : UiKit::wrap(text, SMALL, r.w)) {
        UiKit::text(c, line, {r.x + r.w / 2, y}, SMALL, color, 1, "bold");
        y += SMALL_LINE;
    }
}

}  // namespace

// Any kind other than "solo" yields the races board, so the result is a valid entry, and being
// static it outlives the call.
const LeaderboardView::Board& LeaderboardView::board(std::string_view kind) {
    static const std::array<Board, 2> BOARDS{{
        {"races", "Races", "Wins in online races against real players.", "wins",
         "No one is here yet. Win a race to be first!"},
        {"solo", "Solo", "Best solo score, reported by players.", "", "No scores yet. Finish a level to be first!"},
    }};
    return kind == "solo" ? BOARDS[1] : BOARDS[0];
}

LeaderboardView::LeaderboardView() {
    name_input.max_chars = NAME_LIMIT;
    name_input.filter = printable;
}

// An empty result means the player has no usable name, which callers test for. " Al " gives "Al",
// while a single letter or "Player" in any case gives nothing.
std::string LeaderboardView::usable_name(std::string_view field) {
    const std::string n = trim(field);
    if (engine::utf8_length(n) < 2 || lower_ascii(n) == "player") return {};
    return n;
}

std::string LeaderboardView::value_text(int64_t value, std::string_view kind) {
    const std::string digits = screen::fmt(value);
    // A local view, so dropping the final s below leaves the shared table untouched.
    std::string_view unit = board(kind).unit;
    if (unit.empty()) return digits;
    // One win reads "1 win", like every other count of one in the game.
    if ((value == 1 || value == -1) && unit.back() == 's') unit.remove_suffix(1);
    return digits + " " + std::string(unit);
}

// ---- Opening, tabs and loads -------------------------------------------------------------------

void LeaderboardView::open() {
    _visible = true;
    _buttons.cancel();
    show_tab(kind);
}

void LeaderboardView::close() {
    _visible = false;
    // Makes a load still in flight stale, so its reply is dropped when it arrives.
    ++_generation;
    _loading = false;
    _buttons.cancel();
    _dragging = false;
}

void LeaderboardView::show_tab(std::string_view which) {
    // which may be a view of kind itself, as when open() or save_name() calls this, so it must not
    // be read after this assignment.
    kind = std::string(board(which).kind);
    const std::string field = app ? app->name_field() : std::string();
    _name_row = usable_name(field).empty();
    // Filled in only when the field is empty, so a half-typed name survives a change of tab.
    if (_name_row && name_input.text.empty()) engine::entry_set_text(name_input, trim(field));
    _name_focused = _name_row;
    _name_error.clear();
    // A fresh load: the old rows go at once, and only this load's reply may fill the list.
    const uint64_t generation = ++_generation;
    _rows.clear();
    _own.reset();
    _not_on_board = false;
    _list_h = 0;
    _scroll = 0;
    _status = LOADING;
    _loading = true;
    // Started last, so that whatever the load writes lands on the cleared state.
    _tasks.start(_load(generation));
}

Task<void> LeaderboardView::_load(uint64_t generation) {
    if (!app) co_return;
    // Copied because kind can change while the coroutine waits.
    const std::string which = kind;
    if (which == "solo") {
        // The board should already hold the player's latest best; a failed report is no reason
        // not to show it.
        co_await app->report_score(true);
        // Another tab may have been opened during the wait, so the generation is checked after
        // each one before going on.
        if (_generation != generation) co_return;
    }
    const nlohmann::json reply = co_await app->board_top(which, usable_name(app->name_field()));
    if (_generation != generation || !_visible) co_return;
    // Cleared only after the check above; a stale load must not switch off the flag of the newer
    // one.
    _loading = false;
    // show_tab() has already emptied the rows, so a failure leaves just the status line.
    if (!reply.is_object() || error_of(reply)) {
        _status = FAILED;
        co_return;
    }
    _show(wire_read<BoardTopReply>(reply).value);
}

// mine must already be in lower case, as only the row's name is folded here; an empty mine matches
// no row. The unit comes from the current kind, which show_tab() sets along with a new generation,
// so it fits any reply that passed the check in _load().
LeaderboardView::Row LeaderboardView::_row_of(const BoardRowReply& entry, const std::string& mine) const {
    Row row;
    row.rank = entry.rank;
    row.name = entry.name;
    row.value = value_text(entry.value, kind);
    row.own = !mine.empty() && lower_ascii(row.name) == mine;
    return row;
}

void LeaderboardView::_show(const BoardTopReply& reply) {
    const std::vector<BoardRowReply>& entries = reply.entries;
    const std::string mine = lower_ascii(usable_name(app->name_field()));
    // The list is as tall as its rows up to LIST_MAX; beyond that it scrolls.
    _list_h = std::min(LIST_MAX, ROW_H * static_cast<float>(entries.size()));
    _status = entries.empty() ? std::string(board(kind).empty) : std::string();
    bool own_listed = false;
    for (const BoardRowReply& entry : entries) {
        Row row = _row_of(entry, mine);
        // A rank of 0 is replaced by the position in the list, counted from 1: with two rows
        // already stored, the next becomes 3.
        if (row.rank == 0) row.rank = static_cast<int>(_rows.size()) + 1;
        own_listed |= row.own;
        _rows.push_back(std::move(row));
    }
    const bool has_you = reply.you.has_value();
    if (has_you && !own_listed) {
        Row row = _row_of(*reply.you, mine);
        // Set by hand because this row is the player's whatever name it carries, so a mismatch
        // with the local name does not lose the highlight.
        row.own = true;
        _own = std::move(row);
    } else if (!mine.empty() && !has_you && !entries.empty()) {
        _not_on_board = true;
    }
}

// ---- The name row ------------------------------------------------------------------------------

void LeaderboardView::save_name() {
    const std::string n = trim(name_input.text);
    // Each refused name leaves a message and returns, so the name row stays open and nothing is
    // stored.
    if (engine::utf8_length(n) < 2) {
        _name_error = NAME_SHORT;
        return;
    }
    if (lower_ascii(n) == "player" || !NameFilter::is_clean(n)) {
        _name_error = NAME_REFUSED;
        return;
    }
    if (!app) return;
    // Must come before show_tab(), which reads the name back from the app to decide whether the
    // name row is still needed.
    app->set_name(n);
    // Started without waiting for it; on the solo tab the reload reports again and does wait.
    _tasks.start(app->report_score(false));
    show_tab(kind);
}

void LeaderboardView::activate(std::string_view id) {
    if (id == "tab:races") show_tab("races");
    else if (id == "tab:solo") show_tab("solo");
    else if (id == "join") save_name();
    else if (id == "done") close();
}

// ---- Layout ------------------------------------------------------------------------------------

void LeaderboardView::layout(Vec2 window) {
    _window = window;
    // Leaves 14 on each side of a narrow window and never goes below zero.
    const float pw = std::max(0.0f, std::min(PANEL_W, window.x - 28));
    // Centres the panel 10 below the middle but keeps its top at 44 or lower on the screen,
    // because the ribbon rises 27 above the panel.
    auto top_for = [&](float ph) { return std::max(44.0f, (window.y - ph) / 2 + 10); };
    float ph = _place_controls(pw, _list_h);
    // On a short window the list gives up height (it scrolls) until Done is on screen, keeping
    // two rows at least.
    if (const float over = top_for(ph) + ph - (window.y - 8); over > 0 && _list_h > 0) {
        // The panel can overflow only once its top is held at 44, so taking the excess off the
        // list puts the bottom exactly 8 above the window's edge, unless the two-row minimum stops
        // it. A 300 high list that is 90 over becomes 210.
        ph = _place_controls(pw, std::max(std::min(_list_h, 2 * ROW_H), _list_h - over));
    }
    _panel = {std::floor((window.x - pw) / 2), top_for(ph), pw, ph};
    // Turns panel positions into window positions. This must run once, after the final
    // _place_controls(), which starts the list afresh.
    for (auto& [id, r] : _controls) r = {r.x + _panel.x, r.y + _panel.y, r.w, r.h};
    for (const auto& [id, r] : _controls) {
        // Kept for pointer(), which needs these two areas without searching by name.
        if (id == "list") _list = r;
        if (id == "name") _name_field = r;
    }
    // The list may have changed height or content, so the old offset is clamped again.
    _scroll_to(_scroll);
}

// Lays the controls out from the panel's top-left with the list list_h high; the panel's height.
float LeaderboardView::_place_controls(float pw, float list_h) {
    const float iw = pw - 2 * PAD;
    _controls.clear();
    float y = TOP_ROOM;
    auto place = [&](std::string id, Rect r) { _controls.emplace_back(std::move(id), r); };
    place("tab:races", {PAD, y, (iw - GAP) / 2, TAB_H});
    // With 300 inside the padding, each tab is 145 wide and the second starts 155 in, leaving the
    // gap of 10.
    place("tab:solo", {PAD + (iw + GAP) / 2, y, (iw - GAP) / 2, TAB_H});
    y += TAB_H + GAP;
    const float note_h = lines_height(std::string(board(kind).note), iw);
    place("note", {PAD, y, iw, note_h});
    y += note_h + GAP;
    if (_name_row) {
        place("prompt", {PAD, y, iw, SMALL_LINE + 2});
        y += SMALL_LINE + 2 + 6;
        place("name", {PAD, y, iw - JOIN_W - GAP, FIELD_H});
        place("join", {PAD + iw - JOIN_W, y, JOIN_W, FIELD_H});
        y += FIELD_H + 4;
        // An error takes room only while there is one, so everything below moves down when it
        // appears.
        if (!_name_error.empty()) {
            const float h = lines_height(_name_error, iw);
            place("name_error", {PAD, y, iw, h});
            y += h;
        }
        y += GAP;
    }
    // Placed even at height 0, so that layout() replaces the previous list area; only the gap
    // after it is left out.
    place("list", {PAD, y, iw, list_h});
    y += list_h + (list_h > 0 ? GAP : 0);
    if (!_status.empty()) {
        const float h = lines_height(_status, iw);
        place("status", {PAD, y, iw, h});
        y += h + GAP;
    }
    if (_own) {
        // The extra 8 above the row holds the dividing line that draw() paints.
        place("own", {PAD, y + 8, iw, ROW_H});
        y += ROW_H + 8 + GAP;
    } else if (_not_on_board) {
        place("own_note", {PAD, y, iw, SMALL_LINE});
        y += SMALL_LINE + GAP;
    }
    place("done", {PAD, y + 4, iw, DONE_H});
    y += 4 + DONE_H + PAD;
    // The running y, with the bottom padding added, is the panel height that layout() centres.
    return y;
}

void LeaderboardView::_scroll_to(float s) {
    const float content = ROW_H * static_cast<float>(_rows.size());
    // Twelve rows in a list eight rows high can scroll by four; when all rows fit, the upper limit
    // is 0.
    _scroll = std::clamp(s, 0.0f, std::max(0.0f, content - _list.h));
}

Vec2 LeaderboardView::centre_of(std::string_view id) const {
    for (const auto& [name, r] : _controls) {
        if (name == id) return {r.x + r.w / 2, r.y + r.h / 2};
    }
    // Marks an id that is not in the current layout, such as "join" when the name row is hidden.
    return {-1, -1};
}

// ---- Input -------------------------------------------------------------------------------------

bool LeaderboardView::pointer(const engine::PointerEvent& e) {
    // While visible the panel consumes each event, even one outside it, so nothing behind it
    // reacts.
    if (!_visible) return false;
    const Vec2 p{e.x, e.y};
    _pointer = p;
    switch (e.action) {
    case PointerAction::PRESS:
        if (e.button > 1) return true;
        // A press elsewhere takes the focus from the name field. _name_row is tested first because
        // _name_field keeps its old rectangle once the row is gone.
        _name_focused = _name_row && _name_field.contains(p);
        // Buttons come first; a drag starts only on a press that no button took.
        if (!_buttons.press(p) && _list.contains(p)) {
            _dragging = true;
            _drag_from = p.y;
            _drag_scroll = _scroll;
        }
        return true;
    case PointerAction::MOTION:
        _buttons.move(p);
        // Measured from where the press began, not from the last event: moving up by 30 scrolls 30
        // past the starting offset, and going back restores it.
        if (_dragging) _scroll_to(_drag_scroll + (_drag_from - p.y));
        return true;
    case PointerAction::RELEASE:
        _dragging = false;
        if (const auto id = _buttons.release(p)) activate(*id);
        return true;
    case PointerAction::CANCEL:
        _dragging = false;
        _buttons.cancel();
        return true;
    }
    return true;
}

bool LeaderboardView::wheel(const engine::WheelEvent& e) {
    if (!_visible) return false;
    // Positive dy is the wheel turned away, which brings the rows above into view.
    _scroll_to(_scroll - ROW_H * e.dy);
    return true;
}

bool LeaderboardView::key(const engine::KeyEvent& k) {
    if (!_visible) return false;
    if (!k.down) return true;
    // Handled before the focus test, so Escape closes the panel even while a name is being typed.
    if (k.key == Key::ESCAPE) {
        close();
        return true;
    }
    if (!_name_row || !_name_focused) return true;
    if (k.key == Key::ENTER) {
        save_name();
        return true;
    }
    // The message goes away once the text really changes; moving the caret alone keeps it.
    if (engine::entry_key(name_input, k, clipboard) == engine::EntryResult::CHANGED) _name_error.clear();
    return true;
}

bool LeaderboardView::text(const engine::TextEvent& t) {
    if (!_visible) return false;
    if (_name_row && _name_focused && engine::entry_insert(name_input, t.utf8) == engine::EntryResult::CHANGED) {
        _name_error.clear();
    }
    return true;
}

// ---- Drawing -----------------------------------------------------------------------------------

void LeaderboardView::_draw_row(Canvas& c, const Row& row, Rect r) {
    // Taking 3 off the top and bottom leaves 6 between neighbouring rows.
    const Rect box{r.x, r.y + 3, r.w, r.h - 6};
    if (row.own) UiKit::box(c, box, 12, UiKit::vgrad(c, {"#FFF1C7", "#FFD98A"}), 2.5f, UiKit::GOLD);
    else UiKit::box(c, box, 12, UiKit::vgrad(c, {"#FFFFFF", "#F1F4FB"}), 1.5f, hex("#D5DCEE"));
    const float mid = box.y + box.h / 2;
    UiKit::text(c, std::to_string(row.rank), {box.x + 20, mid}, 18, rank_color(row.rank), 1, "lilita");
    const float value_w = UiKit::text_width(row.value, 16, "bold");
    UiKit::text(c, row.value, {box.right() - 12, mid}, 16, INK, 2, "bold");
    const std::string name = row.own ? row.name + "  (you)" : row.name;
    // The name starts at 40, and the 22 is the value's right margin of 12 plus a gap of 10. In a
    // 300 wide box with a value 50 wide, the name gets 188. The "(you)" mark counts towards that
    // width.
    const float room = box.w - 40 - value_w - 22;
    UiKit::text(c, UiKit::fit(name, 16, "bold", room), {box.x + 40, mid}, 16, INK, 0, "bold");
}

void LeaderboardView::draw(Canvas& c, Vec2 window) {
    if (!_visible) return;
    // Laid out on each draw, so new rows, an error line or a resized window take effect at once,
    // before the buttons are registered.
    layout(window);
    _buttons.begin();
    c.draw_backdrop({0, 0, window.x, window.y}, 8, Color{0.031f, 0.059f, 0.161f, 0.79f});
    UiKit::soft_shadow(c, _panel, 24, {0, 8}, 18, Color{0, 0, 0, 0.35f});
    UiKit::box(c, _panel, 24, UiKit::vgrad(c, {"#FFF8EA", "#FFE6BF"}), 4, UiKit::GOLD, {{{0, 5}, INK}});
    const float rw = 0.82f * _panel.w;
    // The ribbon's middle lies 6 above the panel's top edge, so it spans from 27 above to 15 below
    // it.
    const Rect ribbon{_panel.x + (_panel.w - rw) / 2, _panel.y - 6 - 21, rw, 42};
    UiKit::box(c, ribbon, 16, UiKit::vgrad(c, {"#FFD36B", "#F29A1F"}), 3, UiKit::GOLD, {{{0, 4}, INK}});
    UiKit::text(c, "Leaderboard", {ribbon.x + rw / 2, ribbon.y + 21}, 24, WHITE, 1, "lilita",
                {.outline = 2, .shadows = {{{0, 2}, INK.faded(0.5f)}}});

    for (const auto& [id, r] : _controls) {
        if (id.starts_with("tab:")) {
            const bool on = id.substr(4) == kind;
            const bool held = _buttons.add(id, r);
            // A held button moves down 2 while its shadow shrinks from 3 to 1, so the lower edge
            // stays put. The registered area stays r, so the hit area does not move with the face.
            const Rect face{r.x, r.y + (held ? 2.0f : 0.0f), r.w, r.h};
            const Color shade = on ? hex("#1D4FA8") : hex("#8A93A8");
            UiKit::box(c, face, 14, on ? UiKit::vgrad(c, {"#6FC3FF", "#2F7BE8"}) : UiKit::vgrad(c, {"#E4E8F1", "#C9CFDC"}), 2.5f,
                       WHITE.faded(0.9f), {{{0, held ? 1.0f : 3.0f}, shade}});
            UiKit::text(c, board(id.substr(4)).tab, {face.x + face.w / 2, face.y + face.h / 2}, 20,
                        on ? WHITE : hex("#5B6B99"), 1, "lilita", {.outline = on ? 2.0f : 0.0f, .outline_color = shade});
        } else if (id == "note") {
            draw_lines(c, std::string(board(kind).note), r, MUTED);
        } else if (id == "prompt") {
            UiKit::text(c, NAME_PROMPT, {r.x + r.w / 2, r.y + r.h / 2}, 15, INK, 1, "bold");
        } else if (id == "name") {
            UiKit::box(c, r, 12, WHITE, _name_focused ? 3.0f : 2.0f, _name_focused ? hex("#FFB020") : hex("#A9B8E0"));
            const bool empty = name_input.text.empty();
            // The conditional yields a temporary string, which the reference keeps alive to the
            // end of this block.
            const std::string& shown = empty ? std::string("Your name") : name_input.text;
            c.save();
            // A name longer than the field is cut at its edges instead of running over the Join
            // button.
            c.clip_rect({r.x + 4, r.y, r.w - 8, r.h});
            UiKit::text(c, shown, {r.x + 12, r.y + r.h / 2}, 18, empty ? hex("#AEB7CF") : INK, 0, "bold");
            // The caret shows for the first 0.6 of each whole step of _t, which makes it blink.
            if (_name_focused && std::fmod(_t, 1.0) < 0.6) {
                // With no text the caret stands at the start, before the placeholder; otherwise it
                // follows the text up to the caret position.
                const float cx = r.x + 12 + (empty ? 0 : UiKit::text_width(name_input.text.substr(0, name_input.caret), 18, "bold"));
                c.fill_rect({cx, r.y + r.h / 2 - 10, 2, 20}, INK);
            }
            c.restore();
        } else if (id == "join" || id == "done") {
            const bool held = _buttons.add(id, r);
            const bool main = id == "done";
            const Rect face{r.x, r.y + (held ? 3.0f : 0.0f), r.w, r.h};
            const Color shade = main ? hex("#23802A") : hex("#1D4FA8");
            UiKit::box(c, face, 16, main ? UiKit::vgrad(c, {"#8EEA5A", "#3DB83A"}) : UiKit::vgrad(c, {"#6FC3FF", "#2F7BE8"}), 3,
                       WHITE.faded(0.9f), {{{0, held ? 1.0f : 4.0f}, shade}});
            UiKit::text(c, main ? "Done" : "Join", {face.x + face.w / 2, face.y + face.h / 2}, main ? 23 : 19, WHITE, 1,
                        "lilita", {.outline = 2, .outline_color = shade});
        } else if (id == "name_error") {
            draw_lines(c, _name_error, r, ERROR_RED);
        } else if (id == "list" && r.h > 0) {
            c.save();
            c.clip_rect(r);
            for (size_t i = 0; i < _rows.size(); ++i) {
                const Rect row{r.x, r.y + ROW_H * static_cast<float>(i) - _scroll, r.w, ROW_H};
                // Rows wholly outside the list are skipped; the clip trims those that are partly
                // in view.
                if (row.bottom() < r.y || row.y > r.bottom()) continue;
                _draw_row(c, _rows[i], row);
            }
            c.restore();
        } else if (id == "status") {
            draw_lines(c, _status, r, _status == FAILED ? ERROR_RED : MUTED);
        } else if (id == "own" && _own) {
            // Sits in the space reserved above the row, 3 below whatever area comes before it.
            c.fill_rect({r.x + 6, r.y - 5, r.w - 12, 1.5f}, hex("#D9C7A0"));
            _draw_row(c, *_own, r);
        } else if (id == "own_note") {
            UiKit::text(c, NOT_ON_BOARD, {r.x + r.w / 2, r.y + r.h / 2}, SMALL, MUTED, 1, "bold");
        }
    }
}
