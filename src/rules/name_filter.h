// Player-name filter: decides whether a name may be shown in online races and on the
// leaderboards. The lobby asks before every race request and the leaderboard view before
// saving a name: `if (!NameFilter::is_clean(name)) { ... }`. The filter only answers yes or
// no; the callers tell the player "Please choose a different name." and own the length rules.
#pragma once

#include <array>
#include <string_view>

class NameFilter {
public:
    // True when the name may be used. Safe on any byte sequence (invalid UTF-8, NUL bytes,
    // very long input); only ASCII letters take part in matching.
    static bool is_clean(std::string_view name);

    // A character that players type in place of a letter ("0" for "o"); it is read as that
    // letter before matching.
    struct Lookalike {
        char from;
        char letter;
    };

    static const std::array<Lookalike, 11> LOOKALIKES;
    // Refused wherever they occur in the name's letters, even across blanks and punctuation.
    static const std::array<std::string_view, 24> BLOCKED_ANYWHERE;
    // Refused only as whole words, so ordinary names that contain them still pass.
    static const std::array<std::string_view, 17> BLOCKED_WORDS;
};
