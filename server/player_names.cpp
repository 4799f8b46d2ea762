#include "server/player_names.h"

#include <cstdint>

#include "rules/name_forms.h"

namespace {

constexpr std::string_view REFUSE_SHORT = "Type at least 2 letters.";
constexpr std::string_view REFUSE_LONG = "Names can have at most 20 characters.";
constexpr std::string_view REFUSE_NAME = "Please choose a different name.";

bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f'; }

// Counts code points of well-formed UTF-8 without control characters; -1 for anything else,
// so broken or invisible names never reach the boards or the logs.
int printable_length(std::string_view text) {
    int count = 0;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<uint8_t>(text[i]);
        size_t extra = 0;
        uint32_t code = 0;
        if (lead < 0x80) {
            if (lead < 0x20 || lead == 0x7f) return -1;
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
        } else {
            return -1;
        }
        for (size_t k = 1; k <= extra; ++k) {
            if (i + k >= text.size()) return -1;
            const auto next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) return -1;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates, out-of-range values and C1 controls are refused.
        static constexpr uint32_t SMALLEST[] = {0, 0x80, 0x800, 0x10000};
        if (code < SMALLEST[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
        if (code >= 0x80 && code < 0xA0) return -1;
        i += extra + 1;
        ++count;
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
    } else if (length < PLAYER_NAME_MIN) {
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
