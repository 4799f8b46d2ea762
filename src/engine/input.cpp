/*
 * Edits a one-line UTF-8 text field and names keys. Typed text and pasted text both go through
 * entry_insert, which filters them and fits them to the character limit, while entry_key handles
 * deletion, caret moves and shortcuts. Both act on the ordered range between caret and anchor, and
 * after a change to the text the two meet again at the place of the edit. The functions keep
 * nothing between calls: the state is in the caller's TextEntry, whose offsets must stay on
 * character boundaries.
 */
#include "engine/input.h"

#include <algorithm>
#include <array>

#include "rules/utf8.h"

namespace engine {

std::string_view key_name(Key key) {
    // Indexed by the enum's numeric value, so the order must match Key exactly: Key::A is 1 and
    // F12 is 62. A key added to one list but not at the same place in the other shifts the names
    // after it.
    static constexpr std::array<std::string_view, 63> NAMES = {
        "Unknown", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
        "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "0", "1", "2", "3", "4", "5",
        "6", "7", "8", "9", "Space", "Enter", "Escape", "Tab", "Backspace", "Delete", "Left",
        "Right", "Up", "Down", "Home", "End", "PageUp", "PageDown", "F1", "F2", "F3", "F4",
        "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
    const auto i = static_cast<size_t>(key);
    return i < NAMES.size() ? NAMES[i] : "Unknown";
}

// ---- UTF-8 ---------------------------------------------------------------------------------

namespace {

// Continuation bytes have the form 10xxxxxx: in "é" (C3 A9), A9 is one and C3 is not.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

// Callers here check that i is inside s first, and their loops end only because i moves forward
// each time.
uint32_t utf8_next(std::string_view s, size_t& i) {
    const utf8::Decoded character = utf8::decode(s, i);
    i += character.length;
    return character.code;
}

size_t utf8_length(std::string_view s) { return utf8::count(s); }

void utf8_append(std::string& out, uint32_t cp) { utf8::append(out, cp); }

// For "aé" (61 C3 A9) and i = 3, it steps to 2, sees a continuation byte and goes on to 1, where
// "é" begins.
size_t utf8_prev_boundary(std::string_view s, size_t i) {
    i = std::min(i, s.size());
    if (i == 0) return 0;
    --i;
    // Step back over at most three continuation bytes to the lead byte.
    for (int k = 0; k < 3 && i > 0 && is_continuation(static_cast<unsigned char>(s[i])); ++k) --i;
    return i;
}

size_t utf8_next_boundary(std::string_view s, size_t i) {
    if (i >= s.size()) return s.size();
    utf8_next(s, i);
    return i;
}

// ---- Entry field ---------------------------------------------------------------------------

namespace {

// Keeps typed characters that print; a filter may change or refuse them.
std::string filtered(const TextEntry& e, std::string_view utf8, size_t room) {
    // The room counts kept characters, not bytes, and dropped ones use none of it: with room for
    // 3, "a", a newline and "bcd" give "abc".
    std::string out;
    size_t kept = 0;
    for (size_t i = 0; i < utf8.size() && kept < room;) {
        uint32_t cp = utf8_next(utf8, i);
        // Tested before the filter, which therefore never sees control characters.
        if (cp < 0x20 || cp == 0x7F) continue;  // newlines and tabs never enter a one-line field
        if (e.filter) cp = e.filter(cp);
        if (cp == 0) continue;
        utf8_append(out, cp);
        ++kept;
    }
    return out;
}

// The bounds are taken by value, so callers can pass e.caret although it is overwritten here.
void erase_range(TextEntry& e, size_t begin, size_t end) {
    e.text.erase(begin, end - begin);
    e.caret = e.anchor = begin;
}

// Leaving the anchor behind is what makes or extends a selection.
void move_caret(TextEntry& e, size_t to, bool extend) {
    e.caret = to;
    if (!extend) e.anchor = to;
}

}  // namespace

void entry_set_text(TextEntry& e, std::string_view text) {
    e.text = filtered(e, text, e.max_chars ? e.max_chars : SIZE_MAX);
    e.caret = e.anchor = e.text.size();
}

bool entry_has_selection(const TextEntry& e) { return e.caret != e.anchor; }

std::pair<size_t, size_t> entry_selection(const TextEntry& e) {
    // The anchor lies after the caret when the selection was made leftwards.
    return {std::min(e.caret, e.anchor), std::max(e.caret, e.anchor)};
}

EntryResult entry_insert(TextEntry& e, std::string_view utf8) {
    // Caret and anchor must lie within the text, since substr throws beyond its end; entry_key
    // clamps them before it gets here.
    const auto [begin, end] = entry_selection(e);
    const size_t left = utf8_length(e.text) - utf8_length(std::string_view(e.text).substr(begin, end - begin));
    // Selected characters free their places: with a limit of 6 and two of "abcdef" selected, left
    // is 4 and room is 2, so "xyz" enters as "xy". Text already over the limit gives 0 instead of
    // wrapping around.
    const size_t room = e.max_chars ? (e.max_chars > left ? e.max_chars - left : 0) : SIZE_MAX;
    const std::string add = filtered(e, utf8, room);
    // With a selection, even an insertion that filters down to nothing goes on and deletes the
    // selected text.
    if (add.empty() && begin == end) return EntryResult::IGNORED;
    e.text.replace(begin, end - begin, add);
    e.caret = e.anchor = begin + add.size();
    return EntryResult::CHANGED;
}

// Turns the byte offset into a count: after "aé" the caret is at byte 3 but character 2.
size_t entry_caret_chars(const TextEntry& e) {
    return utf8_length(std::string_view(e.text).substr(0, e.caret));
}

EntryResult entry_key(TextEntry& e, const KeyEvent& key, const Clipboard& clipboard) {
    if (!key.down) return EntryResult::IGNORED;
    // The fields are public, so the text may have been shortened since the last key.
    e.caret = std::min(e.caret, e.text.size());
    e.anchor = std::min(e.anchor, e.text.size());
    const bool shift = key.mods & MOD_SHIFT;
    // Super counts as Ctrl, which covers Command on a Mac keyboard.
    const bool ctrl = key.mods & (MOD_CTRL | MOD_SUPER);
    const auto [begin, end] = entry_selection(e);
    switch (key.key) {
        // Holding Enter down submits only once.
        case Key::ENTER: return key.repeat ? EntryResult::IGNORED : EntryResult::SUBMIT;
        case Key::ESCAPE: return EntryResult::CANCEL;
        case Key::BACKSPACE:
            if (begin != end) {
                erase_range(e, begin, end);
            } else if (e.caret > 0) {
                // With Ctrl everything before the caret goes, not just a word; Delete does the
                // same towards the end.
                erase_range(e, ctrl ? 0 : utf8_prev_boundary(e.text, e.caret), e.caret);
            } else {
                return EntryResult::IGNORED;
            }
            return EntryResult::CHANGED;
        case Key::DELETE:
            if (begin != end) {
                erase_range(e, begin, end);
            } else if (e.caret < e.text.size()) {
                erase_range(e, e.caret, ctrl ? e.text.size() : utf8_next_boundary(e.text, e.caret));
            } else {
                return EntryResult::IGNORED;
            }
            return EntryResult::CHANGED;
        case Key::LEFT:
            // Without Shift a selection collapses to its start, as desktop fields do.
            if (!shift && begin != end) move_caret(e, begin, false);
            else move_caret(e, ctrl ? 0 : utf8_prev_boundary(e.text, e.caret), shift);
            // MOVED is returned even when the caret was already at the edge and stayed there.
            return EntryResult::MOVED;
        case Key::RIGHT:
            if (!shift && begin != end) move_caret(e, end, false);
            else move_caret(e, ctrl ? e.text.size() : utf8_next_boundary(e.text, e.caret), shift);
            return EntryResult::MOVED;
        case Key::HOME: case Key::UP:
            move_caret(e, 0, shift);
            return EntryResult::MOVED;
        case Key::END: case Key::DOWN:
            move_caret(e, e.text.size(), shift);
            return EntryResult::MOVED;
        default: break;
    }
    // From here on only Ctrl shortcuts remain; plain letters arrive as typed text instead.
    if (!ctrl) return EntryResult::IGNORED;
    switch (key.key) {
        case Key::A:
            // The caret goes to the end, so Shift+Left afterwards shrinks the selection from the
            // right.
            e.anchor = 0;
            e.caret = e.text.size();
            return EntryResult::MOVED;
        case Key::C:
        case Key::X:
            if (begin == end) return EntryResult::IGNORED;
            if (clipboard.set) clipboard.set(e.text.substr(begin, end - begin));
            // Copying changes neither text nor selection, so it reports IGNORED although the
            // clipboard was set.
            if (key.key == Key::C) return EntryResult::IGNORED;
            erase_range(e, begin, end);
            return EntryResult::CHANGED;
        case Key::V:
            if (!clipboard.get) return EntryResult::IGNORED;
            // Pasting takes the path of typed text, so the filter, the limit and the dropping of
            // newlines apply to it too.
            return entry_insert(e, clipboard.get());
        default: return EntryResult::IGNORED;
    }
}

}  // namespace engine
