// Name forms without Unicode tables (the web build, where no utf8proc is at hand): the
// invisible characters people actually paste are refused, fullwidth ASCII and ASCII capitals
// are folded. Everything else passes through as typed; the race server checks again with the
// full tables.
#include "rules/name_forms_backend.h"
#include "rules/utf8.h"

namespace name_forms_backend {

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// C0 and C1 controls, and the default-ignorable and format characters: soft hyphen, Arabic
// letter mark, Hangul fillers, Mongolian vowel separator, zero-width and bidi marks, word
// joiner and invisible operators, bidi isolates, byte-order mark, interlinear annotation,
// variation selectors, tags, private use and the non-characters.
constexpr Range HIDDEN[] = {
    {0x0000, 0x001F}, {0x007F, 0x009F}, {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C},
    {0x115F, 0x1160}, {0x17B4, 0x17B5}, {0x180B, 0x180F}, {0x200B, 0x200F}, {0x2028, 0x202E},
    {0x2060, 0x206F}, {0x3164, 0x3164}, {0xE000, 0xF8FF}, {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF},
    {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFB}, {0xFFFE, 0xFFFF}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0000, 0xE0FFF}, {0xF0000, 0x10FFFF},
};

}  // namespace

bool hidden(char32_t code) {
    for (const Range& r : HIDDEN) {
        if (code >= r.first && code <= r.last) return true;
    }
    return false;
}

std::string fold(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const utf8::Decoded character = utf8::decode(text, at);
        char32_t code = character.code;
        at += character.length;
        if (code >= 0xFF01 && code <= 0xFF5E) code -= 0xFF01 - 0x21;  // fullwidth ASCII
        if (code == 0x3000 || code == 0x00A0) code = ' ';              // ideographic and no-break spaces
        if (code >= 'A' && code <= 'Z') code += 'a' - 'A';
        utf8::append(out, code);
    }
    return out;
}

bool full_unicode() { return false; }

}  // namespace name_forms_backend
