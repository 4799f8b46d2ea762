#include "rules/name_forms.h"

#include <cstdint>

#include "rules/name_filter.h"
#include "rules/name_forms_backend.h"

namespace {

// Runs of blanks read as one blank, and none at the ends: "Ada  Ray" is "Ada Ray".
std::string squeeze_blanks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        if (ch == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += ch;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace

bool NameForms::visible_only(std::string_view name) {
    size_t at = 0;
    while (at < name.size()) {
        char32_t code = 0;
        if (!next_code_point(name, at, code) || name_forms_backend::hidden(code)) return false;
    }
    return true;
}

std::string NameForms::key(std::string_view name) {
    if (!visible_only(name)) return {};
    return squeeze_blanks(name_forms_backend::fold(name));
}

bool NameForms::is_clean(std::string_view name) {
    if (!visible_only(name)) return false;
    return NameFilter::is_clean(key(name));
}

bool NameForms::full_unicode() { return name_forms_backend::full_unicode(); }

bool NameForms::next_code_point(std::string_view text, size_t& at, char32_t& code) {
    const auto lead = static_cast<uint8_t>(text[at]);
    size_t extra = 0;
    if (lead < 0x80) {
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
        return false;
    }
    if (at + extra >= text.size()) return false;  // cut off before its last byte
    for (size_t k = 1; k <= extra; ++k) {
        const auto next = static_cast<uint8_t>(text[at + k]);
        if ((next & 0xC0) != 0x80) return false;
        code = (code << 6) | (next & 0x3F);
    }
    static constexpr char32_t SMALLEST[] = {0, 0x80, 0x800, 0x10000};
    if (code < SMALLEST[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    at += extra + 1;
    return true;
}
