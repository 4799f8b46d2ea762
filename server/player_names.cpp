#include "server/player_names.h"

#include "rules/name_forms.h"
#include "rules/utf8.h"
#include "wire/errors.h"

namespace {

// The refusals of names; their texts and codes are rows of wire/errors.
constexpr std::string_view REFUSE_SHORT = wire_error_text(WireError::name_short);
constexpr std::string_view REFUSE_LONG = wire_error_text(WireError::name_long);
constexpr std::string_view REFUSE_NAME = wire_error_text(WireError::name_refused);

bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f'; }

// Counts code points of well-formed UTF-8 without control characters; -1 for anything else,
// so broken or invisible names never reach the boards or the logs.
int printable_length(std::string_view text) {
    int count = 0;
    for (size_t at = 0; at < text.size(); ++count) {
        const utf8::Decoded character = utf8::decode(text, at);
        if (!character.valid) return -1;
        const char32_t code = character.code;
        if (code < 0x20 || (code >= 0x7f && code < 0xA0)) return -1;  // C0, DEL and C1 controls
        at += character.length;
    }
    return count;
}

}  // namespace

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string name_key(std::string_view name) { return NameForms::key(name); }

NameCheck check_player_name(std::string_view raw) {
    NameCheck check;
    const std::string_view name = trim_blanks(raw);
    const int length = printable_length(name);
    if (length < 0 || !NameForms::visible_only(name)) {
        check.error = REFUSE_NAME;
    } else if (length < PLAYER_NAME_MIN || name_key(name).empty()) {
        // Too short, or only spaces once normalised (no-break spaces fold to blanks).
        check.error = REFUSE_SHORT;
    } else if (length > PLAYER_NAME_MAX) {
        check.error = REFUSE_LONG;
    } else if (name_key(name) == "player" || !NameForms::is_clean(name)) {
        check.error = REFUSE_NAME;
    } else {
        check.name = name;
    }
    return check;
}
