#include "ui/lobby_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/text_util.h"
#include "rules/name_forms.h"

using namespace engine;

namespace {

const Color INK = hex("#0B1D4D");
const Color MUTED = hex("#5B6B99");
const Color ERROR_RED = hex("#E0344B");
const Color DOT_PURPLE = hex("#8B5CF6");
const Color PINK = hex("#FF4F8B");

constexpr float GAP = 10;
constexpr float PAD = 20;
constexpr float TOP_ROOM = 36;  // below the ribbon
constexpr float ERROR_SIZE = 13;
constexpr float ERROR_LINE = 17;

bool is_code(const std::string& code) {
    if (code.size() != 6) return false;
    return std::all_of(code.begin(), code.end(),
                       [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F'); });
}

// Keeps printable characters only.
uint32_t printable(uint32_t cp) { return cp < 0x20 || cp == 0x7f ? 0 : cp; }

}  // namespace

LobbyView::LobbyView() {
    name_input.max_chars = 20;
    name_input.filter = printable;
    code_input.max_chars = 6;
    code_input.filter = [](uint32_t cp) -> uint32_t {
        if (cp >= 'a' && cp <= 'z') return cp - 'a' + 'A';
        return printable(cp);
    };
    server_input.max_chars = 80;
    server_input.filter = printable;
}

// ---- Views -------------------------------------------------------------------------------------

void LobbyView::show_view(std::string_view key) {
    _view = std::string(key);
    if (_view == "menu") _error.clear();
    _visible = true;
    _buttons.cancel();
    if (_view == "join") _focus = "code";
    else if (_view == "menu") _focus = name_input.text.empty() ? "name" : _focus == "server" ? "server" : "";
    else _focus.clear();
    layout(_window);
}

void LobbyView::present(std::string_view status, bool quick, std::string_view code, std::string_view you,
                        std::string_view rival) {
    code_label = std::string(code);
    if (status == "countdown") {
        _you = std::string(you);
        _rival = std::string(rival);
        show_view("found");
    } else {
        show_view(quick ? "search" : "create");
    }
}

void LobbyView::hide() {
    _visible = false;
    _buttons.cancel();
    _focus.clear();
}

std::string LobbyView::player_name() const { return trim(name_input.text); }

std::string LobbyView::invite_text() const {
    if (invite_base.empty()) return code_label;
    return invite_base + "/?room=" + code_label;
}

std::string LobbyView::label_of(std::string_view id) const {
    if (id == _copied && _t < _copied_until) return "Copied!";
    if (id == "quick") return "Quick match";
    if (id == "friend") return "Play with friend";
    if (id == "bot") return "Practice vs bot";
    if (id == "back") return "Back";
    if (id == "create") return "Create room";
    if (id == "join_room") return "Join room";
    if (id == "copy") return "Copy code";
    if (id == "share") return "Share invite";
    if (id == "leave") return "Leave";
    if (id == "join") return "Join";
    if (id == "cancel") return "Cancel";
    return "";
}

bool LobbyView::_is_busy_button(std::string_view id) const {
    return id == "quick" || id == "bot" || id == "create" || id == "join";
}

// ---- Actions -----------------------------------------------------------------------------------

bool LobbyView::_names_ok() {
    const std::string name = player_name();
    if (utf8_length(name) < 2 || NameForms::key(name) == "player") {
        if (_view != "menu") show_view("menu");
        _error = NAME_MISSING;
        _focus = "name";
        return false;
    }
    if (!NameForms::is_clean(name)) {
        _error = NAME_REFUSED;
        _focus = "name";
        return false;
    }
    return true;
}

void LobbyView::_join_check() {
    const std::string code = upper_ascii(trim(code_input.text));
    if (!is_code(code)) {
        _error = BAD_CODE;
        return;
    }
    if (!_names_ok()) return;
    if (join_requested) join_requested(player_name(), code);
}

void LobbyView::_copy(std::string_view id, const std::string& text) {
    if (!clipboard.offer) {
        if (clipboard.set) clipboard.set(text);
        _copied = std::string(id);
        _copied_until = _t + COPIED_S;
        return;
    }
    // The answer may come after the player has moved on: only the latest offer may speak, and
    // only while its room is still the one shown.
    const uint64_t offer = ++_offers;
    const std::string shown = code_label;
    const bool link = id == "share";
    clipboard.offer(text, link, [this, offer, shown, id = std::string(id), text, link](engine::Offered how) {
        if (offer != _offers || shown != code_label || !_visible) return;
        if (how == engine::Offered::COPIED) {
            _copied = id;
            _copied_until = _t + COPIED_S;
        } else if (how == engine::Offered::FAILED) {
            _error = (link ? "Copy this link: " : "Copy this code: ") + text;
        }
    });
}

void LobbyView::activate(std::string_view id) {
    if (_busy && _is_busy_button(id)) return;
    if (id == "quick") {
        if (_names_ok() && quick_requested) quick_requested(player_name());
    } else if (id == "friend") {
        if (_names_ok()) show_view("friend");
    } else if (id == "bot") {
        if (_names_ok() && create_requested) create_requested(player_name(), true);
    } else if (id == "create") {
        if (_names_ok() && create_requested) create_requested(player_name(), false);
    } else if (id == "back") {
        if (_view == "menu") {
            if (close_requested) close_requested();
        } else if (_view == "friend") {
            show_view("menu");
        } else if (_view == "join") {
            show_view("friend");
        }
    } else if (id == "join_room") {
        _error.clear();
        show_view("join");
    } else if (id == "copy") {
        _copy(id, code_label);
    } else if (id == "share") {
        _copy(id, invite_text());
    } else if (id == "leave" || id == "cancel") {
        if (close_requested) close_requested();
    } else if (id == "join") {
        _join_check();
    }
}

// ---- Layout ------------------------------------------------------------------------------------

void LobbyView::layout(Vec2 window) {
    _window = window;
    _items.clear();
    const float pw = std::min(PANEL_W, window.x - 36);
    const float iw = pw - 2 * PAD;
    float y = TOP_ROOM;  // panel-relative until the panel's top is known
    auto add = [&](Item::Kind kind, std::string id, std::string text, float h, float x = 0, float w = -1) {
        _items.push_back({kind, std::move(id), std::move(text), {PAD + x, y, w < 0 ? iw - x : w, h}});
    };
    auto next = [&](float h) { y += h + GAP; };
    auto button = [&](Item::Kind kind, const char* id) {
        const float h = kind == Item::MAIN ? 52 : kind == Item::SECONDARY ? 46 : 28;
        add(kind, id, label_of(id), h);
        next(h);
    };
    auto error_line = [&] {
        const std::string& shown = error();
        if (shown.empty()) return;
        const auto lines = UiKit::wrap(shown, ERROR_SIZE, iw, "bold");
        std::string joined;
        for (const std::string& l : lines) joined += (joined.empty() ? "" : "\n") + l;
        const float h = std::max<size_t>(1, lines.size()) * ERROR_LINE;
        add(Item::ERROR, "", joined, h);
        next(h);
    };
    auto heading = [&](const char* t) {
        add(Item::HEADING, "", t, 30);
        next(30);
    };

    if (_view == "menu") {
        add(Item::CAPTION, "", "RACING AS", 44, 0, 92);
        add(Item::FIELD, "name", name_input.text, 44, 96);
        next(44);
        button(Item::MAIN, "quick");
        button(Item::SECONDARY, "friend");
        button(Item::SECONDARY, "bot");
        error_line();
        button(Item::LINK, "back");
        if (_server_row) {
            add(Item::CAPTION, "", "SERVER", 38, 0, 70);
            add(Item::FIELD, "server", server_input.text, 38, 74);
            next(38);
        }
    } else if (_view == "friend") {
        heading("Play with friend");
        button(Item::MAIN, "create");
        button(Item::SECONDARY, "join_room");
        error_line();
        button(Item::LINK, "back");
    } else if (_view == "create") {
        heading("Private race");
        add(Item::CAPTION, "", "ROOM CODE", 16);
        next(16);
        add(Item::CODE, "", code_label, 54);
        next(54);
        // Side by side, with more air between them than the stack's gap: each button's drop
        // shadow and white rim would otherwise read as one bar on a narrow phone.
        const float pair_gap = 16;
        const float half = (iw - pair_gap) / 2;
        add(Item::SECONDARY, "copy", label_of("copy"), 44, 0, half);
        add(Item::SECONDARY, "share", label_of("share"), 44, half + pair_gap, half);
        next(44);
        error_line();  // "Copy this link: ..." where neither a share sheet nor the clipboard took it
        const float nw = UiKit::text_width(waiting_label, 15, "bold");
        const float row_x = std::max(0.0f, (iw - nw - 8 - 41) / 2);
        add(Item::NOTE, "", waiting_label, 26, row_x, nw);
        add(Item::DOTS, "small", "", 26, row_x + nw + 8, 41);
        next(26);
        button(Item::LINK, "leave");
    } else if (_view == "join") {
        heading("Join room");
        add(Item::CAPTION, "left", "ROOM CODE", 16);
        next(16);
        add(Item::FIELD, "code", code_input.text, 58);
        next(58);
        error_line();
        button(Item::MAIN, "join");
        button(Item::LINK, "back");
    } else if (_view == "search") {
        heading("Finding opponent");
        add(Item::DOTS, "large", "", 44);
        next(44);
        add(Item::NOTE, "", "Looking for a racer\u2026", 20);
        next(20);
        button(Item::SECONDARY, "cancel");
    } else if (_view == "found") {
        heading("Opponent found!");
        add(Item::VERSUS, "", "", 36);
        next(36);
        add(Item::COUNT, "", countdown_label, 70);
        next(70);
        add(Item::NOTE, "", "Get ready!", 20);
        next(20);
        button(Item::LINK, "leave");
    }
    const float ph = y - GAP + PAD;
    _panel = {std::floor((window.x - pw) / 2), std::max(40.0f, (window.y - ph) / 2 + 12), pw, ph};
    // The buttons are known to the press helper from the layout on, so a press finds them even
    // before the first drawing.
    _buttons.begin();
    for (Item& it : _items) {
        it.rect.x += _panel.x;
        it.rect.y += _panel.y;
        if (it.kind == Item::MAIN || it.kind == Item::SECONDARY || it.kind == Item::LINK) _buttons.add(it.id, it.rect);
    }
}

float LobbyView::label_size(const Item& it) const {
    // The label keeps 12 units clear of each end of its button (its outline included).
    auto fitted = [&](std::string_view text) {
        float size = it.kind == Item::MAIN ? 23 : 19;
        while (size > 13 && UiKit::text_width(text, size, "lilita") + 2 * 2 > it.rect.w - 24) size -= 1;
        return size;
    };
    // The private room's pair of buttons share one size, whichever label is showing "Copied!".
    if (it.id == "copy" || it.id == "share") return std::min(fitted("Copy code"), fitted("Share invite"));
    return fitted(label_of(it.id));
}

Vec2 LobbyView::centre_of(std::string_view id) const {
    for (const Item& it : _items) {
        if (!id.empty() && it.id == id) return {it.rect.x + it.rect.w / 2, it.rect.y + it.rect.h / 2};
    }
    return {-1, -1};
}

LobbyView::Dot LobbyView::dot(double t, int i, bool large) {
    double k = std::fmod(t - 0.15 * i, 1.0);
    if (k < 0) k += 1;
    if (k >= 0.8) return {0, 0.5f};
    const double q = std::sin(k / 0.8 * std::numbers::pi);
    return {static_cast<float>((large ? 9 : 7) * q), static_cast<float>(0.5 + 0.5 * q)};
}

// ---- Input -------------------------------------------------------------------------------------

TextEntry* LobbyView::_focused() {
    if (_focus == "name" && _view == "menu") return &name_input;
    if (_focus == "server" && _view == "menu" && _server_row) return &server_input;
    if (_focus == "code" && _view == "join") return &code_input;
    return nullptr;
}

bool LobbyView::pointer(const PointerEvent& e) {
    if (!_visible) return false;
    const Vec2 p{e.x, e.y};
    _pointer = p;
    switch (e.action) {
    case PointerAction::PRESS:
        if (e.button > 1) return true;
        for (const Item& it : _items) {
            if (it.kind == Item::FIELD && it.rect.contains(p)) {
                _focus = it.id;
                if (TextEntry* f = _focused()) f->caret = f->anchor = f->text.size();
                return true;
            }
        }
        _buttons.press(p);
        return true;
    case PointerAction::MOTION: _buttons.move(p); return true;
    case PointerAction::RELEASE:
        if (const auto id = _buttons.release(p)) activate(*id);
        return true;
    case PointerAction::CANCEL: _buttons.cancel(); return true;
    }
    return true;
}

bool LobbyView::key(const KeyEvent& k) {
    if (!_visible) return false;
    if (!k.down) return true;
    if (k.key == Key::ESCAPE) {
        activate(_view == "create" || _view == "found" ? "leave" : _view == "search" ? "cancel" : "back");
        return true;
    }
    if (k.key == Key::TAB) {
        if (_view == "menu") _focus = _focus == "name" && _server_row ? "server" : "name";
        return true;
    }
    TextEntry* f = _focused();
    if (k.key == Key::ENTER) {
        if (_view == "join") activate("join");
        return true;
    }
    if (f == nullptr) return true;
    if (entry_key(*f, k, clipboard) == EntryResult::CHANGED && f != &server_input) _error.clear();
    return true;
}

bool LobbyView::text(const TextEvent& t) {
    if (!_visible) return false;
    TextEntry* f = _focused();
    if (f == nullptr) return true;
    if (entry_insert(*f, t.utf8) == EntryResult::CHANGED && f != &server_input) _error.clear();
    return true;
}

// ---- Drawing -----------------------------------------------------------------------------------

void LobbyView::draw(Canvas& c, Vec2 window) {
    if (!_visible) return;
    layout(window);
    c.draw_backdrop({0, 0, window.x, window.y}, 8, Color{0.031f, 0.059f, 0.161f, 0.79f});
    UiKit::soft_shadow(c, _panel, 24, {0, 8}, 18, BLACK.faded(0.35f));
    UiKit::box(c, _panel, 24, UiKit::vgrad(c, {"#FFF8EA", "#FFE6BF"}), 4, UiKit::GOLD, {{{0, 5}, INK}});

    const float rw = 0.82f * _panel.w;
    const Rect ribbon{_panel.x + (_panel.w - rw) / 2, _panel.y - 6 - 21, rw, 42};
    UiKit::box(c, ribbon, 16, UiKit::vgrad(c, {"#FF86B8", "#E83F7E"}), 3, UiKit::GOLD, {{{0, 4}, INK}});
    UiKit::text(c, "Race online", {ribbon.x + rw / 2, ribbon.y + 21}, 24, WHITE, 1, "lilita",
                {.outline = 2, .shadows = {{{0, 2}, INK.faded(0.5f)}}});

    for (const Item& it : _items) _draw_item(c, it);
}

bool LobbyView::_held(const Item& it) const { return !it.id.empty() && _buttons.pressed() == it.id && it.rect.contains(_pointer); }

void LobbyView::_draw_item(Canvas& c, const Item& it) {
    const Rect& r = it.rect;
    const Vec2 mid{r.x + r.w / 2, r.y + r.h / 2};
    switch (it.kind) {
    case Item::HEADING:
        UiKit::text(c, it.text, mid, 25, INK, 1, "lilita");
        break;
    case Item::CAPTION:
        if (it.id == "left" || r.w < 100) UiKit::text(c, it.text, {r.x + 2, mid.y}, 12, MUTED, 0, "bold", {.spacing = 1.5f});
        else UiKit::text(c, it.text, mid, 12, MUTED, 1, "bold", {.spacing = 1.5f});
        break;
    case Item::FIELD: {
        const bool focused = _focus == it.id;
        const bool big = it.id == "code";
        UiKit::box(c, r, 12, WHITE, focused ? 3.0f : 2.0f, focused ? hex("#FFB020") : hex("#A9B8E0"));
        const TextEntry& e = it.id == "name" ? name_input : it.id == "code" ? code_input : server_input;
        const std::string placeholder = it.id == "name" ? "Your name" : it.id == "code" ? "ABC123" : "http://192.168.1.20:4173";
        const float size = big ? 30 : it.id == "server" ? 14 : 18;
        const std::string_view kind = big ? "lilita" : "bold";
        const float spacing = big ? 6 : 0;
        const bool empty = e.text.empty();
        const std::string& shown = empty ? placeholder : e.text;
        const float tw = UiKit::text_width(shown, size, kind, spacing);
        const float x0 = big ? mid.x - tw / 2 : r.x + 12;
        c.save();
        c.clip_rect({r.x + 4, r.y, r.w - 8, r.h});
        UiKit::text(c, shown, {x0, mid.y}, size, empty ? hex("#AEB7CF") : INK, 0, kind, {.spacing = spacing});
        if (focused && std::fmod(_t, 1.0) < 0.6) {
            const std::string before = e.text.substr(0, e.caret);
            const float cx = empty ? (big ? mid.x : x0) : x0 + UiKit::text_width(before, size, kind, spacing);
            c.fill_rect({cx, mid.y - size * 0.55f, 2, size * 1.1f}, INK);
        }
        c.restore();
        break;
    }
    case Item::MAIN:
    case Item::SECONDARY: {
        const bool main = it.kind == Item::MAIN;
        const bool disabled = _busy && _is_busy_button(it.id);
        const bool held = _held(it) && !disabled;
        const Rect face{r.x, r.y + (held ? 3.0f : 0.0f), r.w, r.h};
        const Color shade = disabled ? hex("#8A93A8") : main ? hex("#23802A") : hex("#1D4FA8");
        const Picture fill = disabled ? UiKit::vgrad(c, {"#C9CFDC", "#A7AFC2"})
                             : main   ? UiKit::vgrad(c, {"#8EEA5A", "#3DB83A"})
                                      : UiKit::vgrad(c, {"#6FC3FF", "#2F7BE8"});
        UiKit::box(c, face, 16, fill, 3, disabled ? hex("#E4E7EF") : WHITE.faded(0.9f),
                   held ? std::vector<KitBoxShadow>{{{0, 1}, shade}} : std::vector<KitBoxShadow>{{{0, 4}, shade}});
        UiKit::text(c, label_of(it.id), {face.x + face.w / 2, face.y + face.h / 2}, label_size(it), WHITE, 1, "lilita",
                    {.outline = 2, .outline_color = shade});
        break;
    }
    case Item::LINK: {
        const bool held = _held(it);
        const std::string label = label_of(it.id);
        const float tw = UiKit::text_width(label, 16, "bold");
        const Color col = held ? PINK : INK;
        UiKit::text(c, label, mid, 16, col, 1, "bold");
        c.fill_rect({mid.x - tw / 2, mid.y + 10, tw, 1.5f}, col);
        break;
    }
    case Item::ERROR: {
        float y = r.y + ERROR_LINE / 2;
        size_t i = 0;
        while (i <= it.text.size()) {
            const size_t end = std::min(it.text.find('\n', i), it.text.size());
            UiKit::text(c, it.text.substr(i, end - i), {mid.x, y}, ERROR_SIZE, ERROR_RED, 1, "bold");
            y += ERROR_LINE;
            i = end + 1;
        }
        break;
    }
    case Item::CODE:
        UiKit::text(c, it.text, mid, 46, INK, 1, "lilita", {.spacing = 8, .shadows = {{{0, 3}, UiKit::GOLD}}});
        break;
    case Item::DOTS: {
        const bool large = it.id == "large";
        const float d = large ? 15 : 7, gap = large ? 10 : 5;
        const float x0 = mid.x - (3 * d + 2 * gap) / 2 + d / 2;
        for (int i = 0; i < 3; ++i) {
            const Dot dt = dot(_t, i, large);
            c.fill_circle({x0 + i * (d + gap), mid.y + (large ? 4.0f : 3.0f) - dt.rise}, d / 2, DOT_PURPLE.faded(dt.alpha));
        }
        break;
    }
    case Item::NOTE:
        UiKit::text(c, it.text, mid, 15, MUTED, 1, "bold");
        break;
    case Item::VERSUS: {
        const float side = (r.w - 56) / 2;
        UiKit::text(c, UiKit::fit(_you, 20, "lilita", side), {r.x + side / 2, mid.y}, 20, INK, 1, "lilita");
        UiKit::text(c, "VS", mid, 22, PINK, 1, "lilita", {.outline = 2, .outline_color = WHITE});
        UiKit::text(c, UiKit::fit(_rival, 20, "lilita", side), {r.right() - side / 2, mid.y}, 20, INK, 1, "lilita");
        break;
    }
    case Item::COUNT:
        UiKit::text(c, countdown_label, mid, 66, hex("#FF5A8A"), 1, "lilita",
                    {.outline = 3, .outline_color = INK, .shadows = {{{0, 4}, INK}}});
        break;
    }
}
