#include "rules/name_filter.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>

// Characters players swap in for letters to slip a word past the filter. Digits 2, 6 and 9
// look like no letter, so they stay separators.
const std::array<NameFilter::Lookalike, 11> NameFilter::LOOKALIKES = {{
    {'0', 'o'},
    {'1', 'i'},
    {'3', 'e'},
    {'4', 'a'},
    {'5', 's'},
    {'7', 't'},
    {'8', 'b'},
    {'@', 'a'},
    {'$', 's'},
    {'!', 'i'},
    {'+', 't'},
}};

// The two lists play different roles.
//
// BLOCKED_ANYWHERE holds words (or the opening letters of words, so that every ending is
// caught) that never occur inside an ordinary name. They are searched for as substrings of
// the name's letters with everything else removed, so "f.u c-k" and "xXfuckXx" are both
// caught. A stem belongs here only if no common name in any language contains it; that is
// why short ones such as "shit" (Yoshito, Ashitaka) or "twat" (Matt Watson) live in the
// second list instead.
//
// BLOCKED_WORDS holds short words whose letters turn up inside harmless names (Cassandra,
// Hancock, Analia, Pornchai, Nazia). They are refused only when they form a whole word,
// after single letters spelled out with separators ("a.s.s") have been joined back up.
// None of them may contain an entry of the first list, or it would be refused everywhere
// anyway and its place here would be wasted.
const std::array<std::string_view, 24> NameFilter::BLOCKED_ANYWHERE = {
    "fuck",     "cunt",    "bitch",    "whore",   "slut",    "asshol",
    "nigg",     "wetback", "beaner",   "faggot",  "tranny",  "pussy",
    "dildo",    "penis",   "jizz",     "blowjob", "masturb", "pedophil",
    "hitler",   "siegheil", "nazism",  "bullshit", "raghead", "cocksuck",
};

const std::array<std::string_view, 17> NameFilter::BLOCKED_WORDS = {
    "ass",  "arse", "cum",  "cock", "tits", "porn", "anal", "fag",   "dyke",
    "coon", "spic", "shit", "twat", "wank", "nazi", "kkk",  "nsdap",
};

namespace {

bool is_letter(char c) {
    return c >= 'a' && c <= 'z';
}

// Only ASCII is lower-cased; std::tolower would be undefined for the negative chars that
// UTF-8 bytes become, and accented letters are dropped later anyway.
char to_ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char read_as_letter(char c) {
    const char lower = to_ascii_lower(c);
    for (const NameFilter::Lookalike& lookalike : NameFilter::LOOKALIKES) {
        if (lookalike.from == lower) {
            return lookalike.letter;
        }
    }
    return lower;
}

std::string swap_lookalikes(std::string_view name) {
    std::string swapped(name);
    std::transform(swapped.begin(), swapped.end(), swapped.begin(), read_as_letter);
    return swapped;
}

std::string keep_letters(std::string_view swapped) {
    std::string letters;
    letters.reserve(swapped.size());
    std::copy_if(swapped.begin(), swapped.end(), std::back_inserter(letters), is_letter);
    return letters;
}

bool contains_blocked_stem(std::string_view letters) {
    return std::any_of(NameFilter::BLOCKED_ANYWHERE.begin(), NameFilter::BLOCKED_ANYWHERE.end(),
                       [letters](std::string_view stem) {
                           return letters.find(stem) != std::string_view::npos;
                       });
}

bool is_blocked_word(std::string_view word) {
    return std::find(NameFilter::BLOCKED_WORDS.begin(), NameFilter::BLOCKED_WORDS.end(), word) !=
           NameFilter::BLOCKED_WORDS.end();
}

// The next run of letters at or after `pos`; every other byte separates runs. Empty when
// the text is used up.
std::string_view next_piece(std::string_view swapped, std::size_t& pos) {
    while (pos < swapped.size() && !is_letter(swapped[pos])) {
        ++pos;
    }
    const std::size_t start = pos;
    while (pos < swapped.size() && is_letter(swapped[pos])) {
        ++pos;
    }
    return swapped.substr(start, pos - start);
}

// Splits into words and checks each. A one-letter piece that follows another one-letter
// piece is glued onto the word before it, so "a.s.s" reads as "ass"; a one-letter piece
// after a longer one starts a new word, so "ab c d" gives "ab" and "cd".
bool contains_blocked_word(std::string_view swapped) {
    std::string word;
    bool last_single = false;
    std::size_t pos = 0;
    for (std::string_view piece = next_piece(swapped, pos); !piece.empty();
         piece = next_piece(swapped, pos)) {
        const bool single = piece.size() == 1;
        if (single && last_single) {
            word += piece;
            continue;
        }
        if (is_blocked_word(word)) {
            return true;
        }
        word.assign(piece);
        last_single = single;
    }
    return is_blocked_word(word);
}

}  // namespace

bool NameFilter::is_clean(std::string_view name) {
    const std::string swapped = swap_lookalikes(name);
    if (contains_blocked_stem(keep_letters(swapped))) {
        return false;
    }
    return !contains_blocked_word(swapped);
}
