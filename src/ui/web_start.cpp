/*
 * Reads the start-up options out of a page's query string. query_param() finds one parameter and
 * decodes it, and read_web_start() asks it for each option in turn, leaving the default where one
 * is absent.
 */
#include "ui/web_start.h"

#include "engine/text_util.h"

namespace {

std::string decoded(std::string_view raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        const char ch = raw[i];
        // Both hex digits must be present: "%41" becomes 'A', while "%4" at the end or "%zz"
        // passes through unchanged.
        if (ch == '+') {
            out += ' ';
        } else if (ch == '%' && i + 2 < raw.size() && hex_digit(raw[i + 1]) >= 0 && hex_digit(raw[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(raw[i + 1]) * 16 + hex_digit(raw[i + 2]));
            i += 2;
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> query_param(std::string_view query, std::string_view name) {
    if (query.starts_with('?')) query.remove_prefix(1);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const size_t eq = pair.find('=');
        // The pair is split before decoding, so an escaped '&' or '=' stays inside its value. The
        // first match wins, and a name without '=' gives an empty string rather than none.
        if (decoded(pair.substr(0, eq)) == name) {
            return eq == std::string_view::npos ? std::string() : decoded(pair.substr(eq + 1));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

WebStart read_web_start(std::string_view origin, std::string_view query) {
    WebStart start;
    start.server = std::string(origin);
    while (start.server.ends_with('/')) start.server.pop_back();
    if (auto room = query_param(query, "room")) {
        // Codes are six letters and digits; a link typed by hand may carry more, or lower case.
        // Cut after 6 characters, not bytes, so a stray accent is never split.
        std::string code;
        int characters = 0;
        for (char ch : *room) {
            // UTF-8 continuation bytes have 10 as their top bits; they are copied but not counted.
            const bool continuation = (static_cast<unsigned char>(ch) & 0xC0) == 0x80;
            if (!continuation && ++characters > 6) break;
            code += (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
        }
        start.room = code;
    }
    if (auto autoplay = query_param(query, "autoplay")) start.autoplay = *autoplay == "1" || *autoplay == "true";
    if (auto level = query_param(query, "level")) {
        int n = 0;
        for (char ch : *level) {
            // Testing n before adding a digit keeps it at 609 or less, so a long number cannot
            // overflow. "61" gets through the loop and is turned down by the range check below.
            if (ch < '0' || ch > '9' || n > 60) {
                n = 0;
                break;
            }
            n = n * 10 + (ch - '0');
        }
        if (n >= 1 && n <= 60) start.level = n;
    }
    return start;
}
