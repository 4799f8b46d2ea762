/*
 * Turns bytes into code points and back. decode makes every validity check on input; count and
 * well_formed just step by the length it returns, which is at least 1 even on failure, so their
 * loops end. append shares no state with them.
 */
#include "rules/utf8.h"

namespace utf8 {

Decoded decode(std::string_view text, size_t at) {
    const auto lead = static_cast<uint8_t>(text[at]);
    if (lead < 0x80) return {lead, 1, true};
    size_t extra = 0;
    char32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, code = lead & 0x07;
    } else {
        return {};  // a continuation byte, or F8..FF, cannot start a character
    }
    // Needs at < size, or the unsigned subtraction wraps. With 2 bytes left, a three-byte lead has
    // extra = 2 and is refused.
    if (text.size() - at <= extra) return {};  // cut off before its last byte
    for (size_t k = 1; k <= extra; ++k) {
        const auto next = static_cast<uint8_t>(text[at + k]);
        if ((next & 0xC0) != 0x80) return {};
        // E2 82 AC: 0x2 becomes 0x82, then 0x20AC.
        code = (code << 6) | (next & 0x3F);
    }
    // The shortest form only; no surrogates, nothing past the last plane. Such a sequence is
    // whole, so it is passed over whole.
    const auto length = static_cast<uint8_t>(extra + 1);
    // Indexed by extra; entry 0 goes unused, since ASCII has already returned. C0 AF yields 0x2F,
    // below 0x80, so it is refused with length 2.
    static constexpr char32_t SMALLEST[] = {0, 0x80, 0x800, 0x10000};
    if (code < SMALLEST[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return {REPLACEMENT, length, false};
    }
    return {code, length, true};
}

void append(std::string& out, char32_t code) {
    // Replaced before the width is chosen, so a bad code takes the three-byte branch as EF BF BD.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = REPLACEMENT;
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

size_t count(std::string_view text) {
    size_t n = 0;
    // A cut-off E2 82 counts as 2, one for each byte.
    for (size_t at = 0; at < text.size(); ++n) at += decode(text, at).length;
    return n;
}

bool well_formed(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const Decoded d = decode(text, at);
        if (!d.valid) return false;
        at += d.length;
    }
    return true;
}

}  // namespace utf8
