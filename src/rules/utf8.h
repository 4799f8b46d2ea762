#pragma once
// rules/utf8: the one UTF-8 codec of the game, the tools and the race server.
//
//   utf8::decode(text, at) .. the character starting at byte `at` (at < size): its code, its
//                             length in bytes and whether it was well formed
//   utf8::append(out, code) . writes one code point (a surrogate or a value past U+10FFFF is
//                             written as U+FFFD, so the output is always well formed)
//   utf8::count(text) ....... characters in `text`, each malformed byte counting as one
//   utf8::well_formed(text) . whether every byte belongs to a well-formed character
//
// Well formed means what RFC 3629 allows: the shortest form only (no overlong "C0 AF"), no
// surrogates (U+D800..U+DFFF), nothing past U+10FFFF, no sequence cut off early. Anything else
// decodes as U+FFFD: a byte that cannot start a character, or a sequence cut off or broken by
// a byte that does not continue it, takes one byte (what follows is read afresh); a complete
// sequence whose value is not allowed (overlong, surrogate, past U+10FFFF) is passed over
// whole. Either way a scan always moves on.
// Pure functions over bytes; nothing allocates but append.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace utf8 {

constexpr char32_t REPLACEMENT = 0xFFFD;

struct Decoded {
    char32_t code = REPLACEMENT;
    uint8_t length = 1;  // bytes taken, 1 to 4
    bool valid = false;
};

Decoded decode(std::string_view text, size_t at);
void append(std::string& out, char32_t code);
size_t count(std::string_view text);
bool well_formed(std::string_view text);

}  // namespace utf8
