// rules/utf8: one table of byte sequences, well formed and not, decoded as the game, the name
// checks and the race server read them; and the writer, round trip and replacement.

#include "rules/utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8Codec, DecodesEachSequenceAsTheTableSays) {
    struct Case {
        const char* what;
        std::string bytes;
        char32_t code;   // of the first character
        uint8_t length;  // bytes it takes
        bool valid;
    };
    constexpr char32_t BAD = utf8::REPLACEMENT;
    const Case cases[] = {
        // Well formed, at the edges of each length.
        {"NUL", std::string("\0", 1), 0x00, 1, true},
        {"last one-byte", "\x7F", 0x7F, 1, true},
        {"first two-byte", "\xC2\x80", 0x80, 2, true},
        {"e acute", "\xC3\xA9", 0xE9, 2, true},
        {"last two-byte", "\xDF\xBF", 0x7FF, 2, true},
        {"first three-byte", "\xE0\xA0\x80", 0x800, 3, true},
        {"euro", "\xE2\x82\xAC", 0x20AC, 3, true},
        {"before the surrogates", "\xED\x9F\xBF", 0xD7FF, 3, true},
        {"after the surrogates", "\xEE\x80\x80", 0xE000, 3, true},
        {"the replacement itself", "\xEF\xBF\xBD", 0xFFFD, 3, true},
        {"last three-byte", "\xEF\xBF\xBF", 0xFFFF, 3, true},
        {"first four-byte", "\xF0\x90\x80\x80", 0x10000, 4, true},
        {"balloon", "\xF0\x9F\x8E\x88", 0x1F388, 4, true},
        {"last code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
        {"followed by more", "\xC3\xA9z", 0xE9, 2, true},
        // Overlong: a shorter form exists; passed over whole.
        {"overlong NUL", "\xC0\x80", BAD, 2, false},
        {"overlong slash", "\xC0\xAF", BAD, 2, false},
        {"overlong two-byte top", "\xC1\xBF", BAD, 2, false},
        {"overlong three-byte", "\xE0\x80\xAF", BAD, 3, false},
        {"overlong three-byte top", "\xE0\x9F\xBF", BAD, 3, false},
        {"overlong four-byte", "\xF0\x80\x80\xAF", BAD, 4, false},
        {"overlong four-byte top", "\xF0\x8F\xBF\xBF", BAD, 4, false},
        // Surrogates: never characters in UTF-8.
        {"first high surrogate", "\xED\xA0\x80", BAD, 3, false},
        {"last low surrogate", "\xED\xBF\xBF", BAD, 3, false},
        // Out of range: past U+10FFFF, or lead bytes no character starts with.
        {"just past the last plane", "\xF4\x90\x80\x80", BAD, 4, false},
        {"F7 lead", "\xF7\xBF\xBF\xBF", BAD, 4, false},
        {"F8 lead (five-byte form)", "\xF8\x88\x80\x80\x80", BAD, 1, false},
        {"FC lead (six-byte form)", "\xFC\x84\x80\x80\x80\x80", BAD, 1, false},
        {"FF", "\xFF", BAD, 1, false},
        {"FE", "\xFE", BAD, 1, false},
        // Truncated: the text ends before the sequence does; one byte is taken.
        {"two-byte lead alone", "\xC3", BAD, 1, false},
        {"three-byte, one missing", "\xE2\x82", BAD, 1, false},
        {"four-byte, one missing", "\xF0\x9F\x8E", BAD, 1, false},
        {"four-byte lead alone", "\xF0", BAD, 1, false},
        // Broken: a byte that does not continue the sequence.
        {"lead then ASCII", "\xC3(", BAD, 1, false},
        {"three-byte broken at the end", "\xE2\x82z", BAD, 1, false},
        {"lead then lead", "\xC3\xC3\xA9", BAD, 1, false},
        {"stray continuation", "\x80", BAD, 1, false},
        {"stray last continuation", "\xBF", BAD, 1, false},
    };
    for (const Case& c : cases) {
        const utf8::Decoded d = utf8::decode(c.bytes, 0);
        EXPECT_EQ(static_cast<uint32_t>(d.code), static_cast<uint32_t>(c.code)) << c.what;
        EXPECT_EQ(d.length, c.length) << c.what;
        EXPECT_EQ(d.valid, c.valid) << c.what;
        if (c.length == c.bytes.size()) EXPECT_EQ(utf8::well_formed(c.bytes), c.valid) << c.what;
    }
}

TEST(Utf8Codec, CountsAndChecksWholeTexts) {
    struct Case {
        std::string text;
        size_t characters;
        bool well_formed;
    };
    const Case cases[] = {
        {"", 0, true},
        {"Ada", 3, true},
        {"Zo\xC3\xAB \xF0\x9F\x8E\x88", 5, true},
        {"ok\x80", 3, false},
        {"\xE2\x82", 2, false},            // each byte of a cut-off sequence counts
        {"a\xC0\xAF" "b", 3, false},       // an overlong form counts once
        {"\xED\xA0\x80\xED\xB0\x80", 2, false},  // a surrogate pair written as two characters
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8::count(c.text), c.characters) << c.text;
        EXPECT_EQ(utf8::well_formed(c.text), c.well_formed) << c.text;
    }
    // Decoding from the middle: the offset is where a character starts.
    EXPECT_EQ(static_cast<uint32_t>(utf8::decode("a\xC3\xA9", 1).code), 0xE9u);
}

TEST(Utf8Codec, WritesEveryLengthAndReplacesWhatIsNoCharacter) {
    for (const char32_t code : {0x00u, 0x41u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFFu, 0x10000u,
                                0x1F388u, 0x10FFFFu}) {
        std::string out;
        utf8::append(out, code);
        const utf8::Decoded back = utf8::decode(out, 0);
        EXPECT_TRUE(back.valid) << std::hex << static_cast<uint32_t>(code);
        EXPECT_EQ(static_cast<uint32_t>(back.code), static_cast<uint32_t>(code)) << std::hex << static_cast<uint32_t>(code);
        EXPECT_EQ(back.length, out.size()) << std::hex << static_cast<uint32_t>(code);
    }
    for (const char32_t code : {0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) {
        std::string out;
        utf8::append(out, code);
        EXPECT_EQ(out, "\xEF\xBF\xBD") << std::hex << static_cast<uint32_t>(code);
    }
}

}  // namespace
