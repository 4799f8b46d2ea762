// UTF-8 helpers and the entry field's caret logic, driven by key and text events as the
// platform would deliver them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input.h"

namespace engine {
namespace {

// Exercises the UTF-8 stepping functions on hand-counted byte offsets, then drives a TextEntry
// through entry_set_text, entry_insert and entry_key and compares its text, caret and EntryResult.
// Text events go to entry_insert and keys to entry_key, which also handles selection, copy, cut
// and paste. Expected carets count code points, not bytes, so a two-byte letter moves the caret by
// one.
TEST(Utf8, LengthsAndBoundariesOfMixedText) {
    const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\x88";  // a é € 🎈
    EXPECT_EQ(utf8_length(s), 4u);
    // The characters are 1, 2, 3 and 4 bytes wide, so the boundaries lie at 0, 1, 3, 6 and the
    // end, 10. The backward checks walk the same offsets.
    EXPECT_EQ(utf8_next_boundary(s, 0), 1u);
    EXPECT_EQ(utf8_next_boundary(s, 1), 3u);
    EXPECT_EQ(utf8_next_boundary(s, 3), 6u);
    EXPECT_EQ(utf8_next_boundary(s, 6), 10u);
    EXPECT_EQ(utf8_prev_boundary(s, 10), 6u);
    EXPECT_EQ(utf8_prev_boundary(s, 6), 3u);
    EXPECT_EQ(utf8_prev_boundary(s, 3), 1u);
    EXPECT_EQ(utf8_prev_boundary(s, 1), 0u);
    // utf8_next takes the index by reference and moves it past what it decoded. Offset 6 is where
    // the four-byte character starts.
    size_t i = 6;
    EXPECT_EQ(utf8_next(s, i), 0x1F388u);
}

TEST(Utf8, MalformedBytesDecodeAsReplacementOneByteAtATime) {
    const struct {
        std::string bytes;
        size_t chars;
    } cases[] = {
        {"\xFF", 1}, {"\xC3", 1}, {"\xE2\x82", 2}, {"\xC0\xAF", 1} /* overlong: one bad char of 2 bytes */,
        {"\xED\xA0\x80", 1} /* surrogate */, {"ok\x80", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_length(c.bytes), c.chars) << c.bytes.size();
        // The loop ends only because utf8_next moves forward even on a bad byte. Landing exactly
        // on the size shows that a cut-off sequence such as E2 82 does not push the index past the
        // end.
        size_t i = 0;
        while (i < c.bytes.size()) utf8_next(c.bytes, i);
        EXPECT_EQ(i, c.bytes.size());
    }
    std::string out;
    // 0xD800 is a surrogate and has no UTF-8 form, so the replacement character EF BF BD is
    // appended in its place.
    for (uint32_t cp : {0x41u, 0xE9u, 0x20ACu, 0x1F388u, 0xD800u}) utf8_append(out, cp);
    EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\x88\xEF\xBF\xBD");
}

// Builds a first press: down is true and repeat is false. Releases and repeats are spelled out
// where they are needed.
KeyEvent key(Key k, uint16_t mods = MOD_NONE) { return {k, true, false, mods}; }

// One editing step: either typed text or a key.
struct Step {
    std::string typed;
    Key k = Key::UNKNOWN;
    uint16_t mods = MOD_NONE;
};

TEST(TextEntry, EditingSequences) {
    const struct {
        const char* name;
        std::string start;
        std::vector<Step> steps;
        std::string text;
        size_t caret_chars;
    } cases[] = {
        {"type at end", "", {{"ab"}, {"c"}}, "abc", 3},
        {"backspace a wide char", "x\xC3\xA9", {{"", Key::BACKSPACE}}, "x", 1},
        {"left then insert", "ac", {{"", Key::LEFT}, {"b"}}, "abc", 2},
        {"home then delete", "abc", {{"", Key::HOME}, {"", Key::DELETE}}, "bc", 0},
        {"shift-select replaces", "hello", {{"", Key::LEFT, MOD_SHIFT}, {"", Key::LEFT, MOD_SHIFT}, {"P"}}, "helP", 4},
        {"select all then type", "old", {{"", Key::A, MOD_CTRL}, {"new"}}, "new", 3},
        {"left collapses selection", "abcd", {{"", Key::A, MOD_CTRL}, {"", Key::LEFT}, {"_"}}, "_abcd", 1},
        {"ctrl backspace clears to start", "abc", {{"", Key::LEFT}, {"", Key::BACKSPACE, MOD_CTRL}}, "c", 0},
        {"backspace at start does nothing", "ab", {{"", Key::HOME}, {"", Key::BACKSPACE}}, "ab", 0},
        {"control characters are dropped", "", {{"a\nb\tc"}}, "abc", 3},
        {"end after home", "abc", {{"", Key::HOME}, {"", Key::END}, {"!"}}, "abc!", 4},
    };
    // In the shift-select row the caret starts after "hello", two shifted LEFTs select "lo", and
    // "P" replaces them, giving "helP" with the caret at 4.
    for (const auto& c : cases) {
        TextEntry e;
        entry_set_text(e, c.start);
        for (const Step& s : c.steps) {
            // A step with text ignores its key, so key rows must leave typed empty.
            if (!s.typed.empty()) entry_insert(e, s.typed);
            else entry_key(e, key(s.k, s.mods));
        }
        EXPECT_EQ(e.text, c.text) << c.name;
        EXPECT_EQ(entry_caret_chars(e), c.caret_chars) << c.name;
    }
}

TEST(TextEntry, LimitAndFilterShapeARoomCode) {
    TextEntry e;
    e.max_chars = 6;
    // The filter returns the code point to insert, or 0 to drop it. "ab-12" loses its dash and
    // arrives as "AB12".
    e.filter = [](uint32_t cp) -> uint32_t {
        if (cp >= 'a' && cp <= 'z') return cp - 'a' + 'A';
        if ((cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9')) return cp;
        return 0;
    };
    entry_insert(e, "ab-12");
    EXPECT_EQ(e.text, "AB12");
    // Only two of the six places are left, so "cd" goes in and "efg" is cut off; the insert is not
    // refused as a whole.
    entry_insert(e, "cdefg");
    EXPECT_EQ(e.text, "AB12CD");
    EXPECT_EQ(entry_insert(e, "x"), EntryResult::IGNORED);
    // Setting text passes through the same filter and limit as typing: eight z's become six
    // capitals.
    entry_set_text(e, "zzzzzzzz");
    EXPECT_EQ(e.text, "ZZZZZZ");
    // Replacing a selection frees its room first.
    entry_key(e, key(Key::LEFT, MOD_SHIFT));
    EXPECT_EQ(entry_insert(e, "9"), EntryResult::CHANGED);
    EXPECT_EQ(e.text, "ZZZZZ9");
}

TEST(TextEntry, ClipboardCopyCutPaste) {
    std::string board;
    // Both callables hold board by reference, so board has to outlive clip.
    const Clipboard clip{[&] { return board; }, [&](const std::string& s) { board = s; }};
    TextEntry e;
    entry_set_text(e, "abcdef");
    entry_key(e, key(Key::LEFT, MOD_SHIFT), clip);
    entry_key(e, key(Key::LEFT, MOD_SHIFT), clip);
    entry_key(e, key(Key::C, MOD_CTRL), clip);
    EXPECT_EQ(board, "ef");
    EXPECT_EQ(e.text, "abcdef");
    EXPECT_EQ(entry_key(e, key(Key::X, MOD_CTRL), clip), EntryResult::CHANGED);
    EXPECT_EQ(e.text, "abcd");
    // HOME puts the caret at 0, so the pasted "ef" lands in front and leaves the caret after it,
    // at 2.
    entry_key(e, key(Key::HOME), clip);
    entry_key(e, key(Key::V, MOD_CTRL), clip);
    EXPECT_EQ(e.text, "efabcd");
    EXPECT_EQ(entry_caret_chars(e), 2u);
}

TEST(TextEntry, ResultsOfKeys) {
    const struct {
        KeyEvent k;
        EntryResult want;
    } cases[] = {
        {key(Key::ENTER), EntryResult::SUBMIT},
        {{Key::ENTER, true, true, MOD_NONE}, EntryResult::IGNORED},  // a held Enter submits once
        {key(Key::ESCAPE), EntryResult::CANCEL},
        {key(Key::LEFT), EntryResult::MOVED},
        {key(Key::F5), EntryResult::IGNORED},
        {{Key::BACKSPACE, false, false, MOD_NONE}, EntryResult::IGNORED},  // key release
        {key(Key::BACKSPACE), EntryResult::CHANGED},
        {{Key::BACKSPACE, true, true, MOD_NONE}, EntryResult::CHANGED},  // repeats keep deleting
    };
    for (const auto& c : cases) {
        TextEntry e;
        // Each row gets a fresh entry with the caret after "abc", so LEFT has room to move and
        // BACKSPACE has a character to delete.
        entry_set_text(e, "abc");
        EXPECT_EQ(entry_key(e, c.k), c.want) << key_name(c.k.key);
    }
}

}  // namespace
}  // namespace engine
