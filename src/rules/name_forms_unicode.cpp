// Name forms with the full Unicode tables of utf8proc.
#include <cstdlib>
#include <memory>

#include <utf8proc.h>

#include "rules/name_forms_backend.h"

namespace name_forms_backend {

bool hidden(char32_t code) {
    const auto cp = static_cast<utf8proc_int32_t>(code);
    switch (utf8proc_category(cp)) {
        case UTF8PROC_CATEGORY_CC:  // controls
        case UTF8PROC_CATEGORY_CF:  // format: zero-width, byte-order and bidi marks
        case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_CO:  // private use: looks like anything the font wants
        case UTF8PROC_CATEGORY_CN:  // unassigned
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP:
            return true;
        default:
            break;
    }
    // Default ignorables that are not format characters: fillers that draw as nothing,
    // variation selectors and the like.
    return utf8proc_get_property(cp)->ignorable;
}

std::string fold(std::string_view text) {
    utf8proc_uint8_t* mapped = nullptr;
    const utf8proc_ssize_t length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                                 static_cast<utf8proc_ssize_t>(text.size()), &mapped,
                                                 static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE |
                                                                                UTF8PROC_COMPAT | UTF8PROC_CASEFOLD));
    if (length < 0) return {};
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(mapped, &std::free);
    return std::string(reinterpret_cast<const char*>(mapped), static_cast<size_t>(length));
}

bool full_unicode() { return true; }

}  // namespace name_forms_backend
