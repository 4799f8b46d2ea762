// Name forms: what a player name is made of and which names are the same player.
//
// Names typed on phones and keyboards come in many spellings of one look: fullwidth letters,
// styled mathematical letters, letters with invisible characters between them, upper and
// lower case in any script. The race server and the game ask this module, so both agree:
//   - visible_only(name): well-formed UTF-8 with no control, format, invisible ("default
//     ignorable"), private-use or unassigned character; names that fail are refused;
//   - key(name): the identity of a name on the leaderboards and for the reserved names,
//     its NFKC form case-folded, with runs of blanks made one, so "Ａｌｉｃｅ", "alice" and
//     "ALICE" are one player;
//   - is_clean(name): the name filter (NameFilter::is_clean) read on the key form, so a word
//     the filter refuses is refused however it is styled.
// Pure functions over plain text. The Unicode tables come from utf8proc where the build has it
// (the server and the desktop game); a build without it (the web game) uses a smaller table:
// ASCII and fullwidth forms are folded and the known invisible characters refused, and the
// server, which always has the full tables, decides in the end. full_unicode() says which.
#pragma once

#include <string>
#include <string_view>

class NameForms {
public:
    static bool visible_only(std::string_view name);
    // Empty when the name is not visible_only.
    static std::string key(std::string_view name);
    static bool is_clean(std::string_view name);
    static bool full_unicode();
};
