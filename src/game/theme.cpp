#include "game/theme.h"

#include <algorithm>
#include <string>

namespace {

bool is_blank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
}

// Trimmed, with ASCII letters in capitals; other bytes (UTF-8 included) stay as they are.
std::string match_key(std::string_view code) {
    while (!code.empty() && is_blank(code.front())) code.remove_prefix(1);
    while (!code.empty() && is_blank(code.back())) code.remove_suffix(1);
    std::string key(code);
    for (char& ch : key) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return key;
}

}  // namespace

uint32_t RaceTheme::fnv1a(std::string_view text) {
    uint32_t h = 2166136261u;
    for (const char ch : text) {
        h ^= static_cast<uint8_t>(ch);
        h *= 16777619u;  // unsigned arithmetic wraps: the AND with 2^32 - 1 comes for free
    }
    return h;
}

int RaceTheme::for_match(std::string_view code, int round_number) {
    const std::string key = match_key(code);
    int picked = 0;
    for (int r = 1; r <= std::max(round_number, 1); ++r) {
        int h = static_cast<int>(fnv1a(key + ":" + std::to_string(r)) % COUNT);
        if (r > 1 && h == picked) h = (h + 1) % COUNT;
        picked = h;
    }
    return picked;
}
