#pragma once
// engine/input: the input events the platform delivers, and the caret logic of an entry field.
//
// Events arrive through AppHandler::on_input (engine/platform.h), in window logical units with
// y growing downward, on the main thread, before the frame they belong to. One event type covers
// mouse and touch: `is_mouse` tells them apart (hover motions come only from a mouse; touches
// have their own finger ids). Keys carry a platform-neutral Key code and a repeat flag; typed
// text comes separately as UTF-8, so an entry field never interprets key codes as characters.
//
// TextEntry is plain data plus functions: the text, the caret and the selection of one field,
// edited by key events and typed text, with the clipboard passed in. It never touches the
// platform, so tests drive it directly. Positions are byte offsets that always sit on UTF-8
// character boundaries; lengths are counted in characters (code points).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

// ---- Events --------------------------------------------------------------------------------
enum class PointerAction : uint8_t { PRESS, RELEASE, MOTION, CANCEL };

struct PointerEvent {
    PointerAction action = PointerAction::MOTION;
    float x = 0, y = 0;  // window logical units
    int id = 0;          // 0 for the mouse; a finger's id for touches
    int button = 0;      // 1 primary (left button, or a touch), 2 middle, 3 right; 0 for motion
    bool is_mouse = true;
    bool buttons_down = false;  // for motions: whether a button or finger is held
};

struct WheelEvent {
    float dx = 0, dy = 0;  // notches; positive dy scrolls the content up (wheel away from you)
    float x = 0, y = 0;    // pointer position in window logical units
};

enum class Key : uint16_t {
    UNKNOWN,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    NUM_0, NUM_1, NUM_2, NUM_3, NUM_4, NUM_5, NUM_6, NUM_7, NUM_8, NUM_9,
    SPACE, ENTER, ESCAPE, TAB, BACKSPACE, DELETE,
    LEFT, RIGHT, UP, DOWN, HOME, END, PAGE_UP, PAGE_DOWN,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

enum KeyMod : uint16_t { MOD_NONE = 0, MOD_SHIFT = 1, MOD_CTRL = 2, MOD_ALT = 4, MOD_SUPER = 8 };

struct KeyEvent {
    Key key = Key::UNKNOWN;
    bool down = true;
    bool repeat = false;  // an auto-repeat of a key held down
    uint16_t mods = MOD_NONE;
};

struct TextEvent {
    std::string utf8;  // one or more typed characters
};

using InputEvent = std::variant<PointerEvent, WheelEvent, KeyEvent, TextEvent>;

// The name of a key, for logs and tests ("A", "Enter", "Left"...).
std::string_view key_name(Key key);

// ---- UTF-8 ---------------------------------------------------------------------------------
// Characters (code points) in s; malformed bytes count one each.
size_t utf8_length(std::string_view s);
// Decodes the character at byte i and moves i past it; malformed bytes give U+FFFD.
uint32_t utf8_next(std::string_view s, size_t& i);
// Appends the UTF-8 form of one code point.
void utf8_append(std::string& out, uint32_t cp);
// The byte offset of the character boundary before / after byte i (clamped to the text).
size_t utf8_prev_boundary(std::string_view s, size_t i);
size_t utf8_next_boundary(std::string_view s, size_t i);

// ---- Entry field ---------------------------------------------------------------------------
// What an entry field needs from the platform's clipboard.
// How an offered text reached the player (Platform::offer_text).
enum class Offered { COPIED, SHARED, CANCELLED, FAILED };

struct Clipboard {
    std::function<std::string()> get;
    std::function<void(const std::string&)> set;
    // Hands a text to the player: the system's share sheet when `share` and there is one, else
    // the clipboard; done tells how it went, maybe later. Empty: use set.
    std::function<void(const std::string& text, bool share, std::function<void(Offered)> done)> offer;
};

struct TextEntry {
    std::string text;
    size_t caret = 0;   // byte offset of the caret
    size_t anchor = 0;  // other end of the selection; equal to caret when nothing is selected
    size_t max_chars = 0;  // 0: no limit
    // Maps each typed character to the character kept, or 0 to drop it (upper-casing a room
    // code, refusing control characters). Empty: every printable character is kept.
    std::function<uint32_t(uint32_t)> filter;
};

enum class EntryResult : uint8_t {
    IGNORED,   // the key means nothing to a field
    CHANGED,   // text changed
    MOVED,     // only the caret or selection moved
    SUBMIT,    // Enter
    CANCEL,    // Escape
};

// Sets the text (filtered and cut to the limit) and puts the caret at its end.
void entry_set_text(TextEntry& e, std::string_view text);
// Whether some text is selected; the selected bytes as [begin, end).
bool entry_has_selection(const TextEntry& e);
std::pair<size_t, size_t> entry_selection(const TextEntry& e);
// Replaces the selection (or inserts at the caret) with typed text, filtered and within the limit.
EntryResult entry_insert(TextEntry& e, std::string_view utf8);
// Applies one key: editing keys, caret moves (Shift extends the selection), Ctrl+A/C/X/V.
EntryResult entry_key(TextEntry& e, const KeyEvent& key, const Clipboard& clipboard = {});
// The caret's character index (for drawing: measure that many characters).
size_t entry_caret_chars(const TextEntry& e);

}  // namespace engine
