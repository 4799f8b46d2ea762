#pragma once
// engine/text_util: the small text chores that player input and server addresses need, in one
// place. ASCII only: names and codes are compared and shown as typed otherwise.
#include <cctype>
#include <string>
#include <string_view>

// The text without white space at either end.
inline std::string_view trim_view(std::string_view text) {
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

inline std::string trim(std::string_view text) { return std::string(trim_view(text)); }

// ASCII letters in lower case; every other byte unchanged.
inline std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// ASCII letters in capitals; every other byte unchanged.
inline std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The value of one hexadecimal digit (either case), or -1 for any other character.
inline int hex_digit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}
