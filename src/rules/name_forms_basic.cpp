// Name forms without Unicode tables (the web build, where no utf8proc is at hand): the
// invisible characters people actually paste are refused, fullwidth ASCII and ASCII capitals
// are folded. Everything else passes through as typed; the race server checks again with the
// full tables.
#include "rules/name_forms_backend.h"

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

void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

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
        const auto lead = static_cast<unsigned char>(text[at]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length && at + k < text.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
        }
        at += length;
        if (code >= 0xFF01 && code <= 0xFF5E) code -= 0xFF01 - 0x21;  // fullwidth ASCII
        if (code == 0x3000 || code == 0x00A0) code = ' ';              // ideographic and no-break spaces
        if (code >= 'A' && code <= 'Z') code += 'a' - 'A';
        append_utf8(out, code);
    }
    return out;
}

bool full_unicode() { return false; }

}  // namespace name_forms_backend
