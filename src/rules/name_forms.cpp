/*
 * Checks that a name decodes as UTF-8 without hidden characters, then folds it and squeezes its
 * blanks into the key that the name filter reads.
 */
#include "rules/name_forms.h"

#include <cstdint>

#include "rules/name_filter.h"
#include "rules/name_forms_backend.h"
#include "rules/utf8.h"

namespace {

// Runs of blanks read as one blank, and none at the ends: "Ada  Ray" is "Ada Ray".
std::string squeeze_blanks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Skips leading and repeated blanks, so at most one is left at the end.
        if (ch == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += ch;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace

bool NameForms::visible_only(std::string_view name) {
    for (size_t at = 0; at < name.size();) {
        const utf8::Decoded character = utf8::decode(name, at);
        if (!character.valid || name_forms_backend::hidden(character.code)) return false;
        at += character.length;
    }
    return true;
}

std::string NameForms::key(std::string_view name) {
    // fold() needs well-formed text without hidden characters, so this comes first; a blank-only
    // name passes yet still gives an empty key.
    if (!visible_only(name)) return {};
    return squeeze_blanks(name_forms_backend::fold(name));
}

bool NameForms::is_clean(std::string_view name) {
    // Tested here because key() turns a failed name into an empty string, leaving the filter
    // nothing to match.
    if (!visible_only(name)) return false;
    return NameFilter::is_clean(key(name));
}

bool NameForms::full_unicode() { return name_forms_backend::full_unicode(); }
