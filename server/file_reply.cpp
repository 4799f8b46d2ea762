/*
 * Takes a file's facts from one stat call and works out from request headers whether the answer is
 * 304, a part or the whole file. file_facts writes the tag and date text that not_modified and
 * pick_range compare against, so one FileFacts should serve the whole reply. Header text that
 * cannot be parsed falls back to the full answer: it counts as no match, or as no range.
 */
#include "server/file_reply.h"

#include <sys/stat.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>

namespace {

// Indexed by tm_wday (Sunday is 0) and tm_mon (January is 0), so the order matters. HTTP dates are
// in English, whatever the locale.
constexpr std::array<std::string_view, 7> DAYS{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> MONTHS{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Nineteen digits always fit in 64 bits, so overflow cannot occur; longer numbers are refused.
// `out` may already be written when trailing text makes this return false.
bool read_digits(std::string_view text, uint64_t& out) {
    if (text.empty() || text.size() > 19) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// Does not check the width: the caller's slice sets it, and slices of two or four digits keep the
// cast to int exact.
bool read_fixed(std::string_view text, int& out) {
    uint64_t value = 0;
    if (!read_digits(text, value)) return false;
    out = static_cast<int>(value);
    return true;
}

// The opaque part of an entity tag, weak or not: W/"x" and "x" are both "x".
std::string_view opaque(std::string_view tag) {
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    return tag;
}

}  // namespace

std::optional<FileFacts> file_facts(const std::string& path, std::string_view encoding) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileFacts facts;
    facts.size = static_cast<uint64_t>(st.st_size);
    facts.modified_s = static_cast<int64_t>(st.st_mtim.tv_sec);
    const uint64_t nanos = static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000ULL +
                           static_cast<uint64_t>(st.st_mtim.tv_nsec);
    // Three hex numbers of up to 16 digits, two dashes, two quotes, the dash before the encoding
    // and the final zero take 54 bytes, which leaves 42 for `encoding`. Anything longer would be
    // cut and lose the closing quote.
    char tag[96];
    std::snprintf(tag, sizeof tag, "\"%llx-%llx-%llx%s%.*s\"", static_cast<unsigned long long>(st.st_ino),
                  static_cast<unsigned long long>(facts.size), static_cast<unsigned long long>(nanos),
                  encoding.empty() ? "" : "-", static_cast<int>(encoding.size()), encoding.data());
    facts.etag = tag;
    facts.last_modified = http_date(facts.modified_s);
    return facts;
}

bool not_modified(std::string_view if_none_match, std::string_view if_modified_since, const FileFacts& facts) {
    if_none_match = trim(if_none_match);
    if (!if_none_match.empty()) {
        if (if_none_match == "*") return true;
        while (!if_none_match.empty()) {
            const size_t comma = if_none_match.find(',');
            const std::string_view tag = trim(if_none_match.substr(0, comma));
            // Only the request's tag needs its W/ removed, as facts.etag is always built strong.
            if (opaque(tag) == facts.etag) return true;
            if_none_match = comma == std::string_view::npos ? std::string_view() : if_none_match.substr(comma + 1);
        }
        return false;  // If-Modified-Since is not read beside If-None-Match
    }
    const std::optional<int64_t> since = read_http_date(trim(if_modified_since));
    // Both sides are whole seconds, so a file changed at 08:49:37.9 still matches the 08:49:37 it
    // was announced with. An absent or unreadable date gives false.
    return since && facts.modified_s <= *since;
}

ByteRange pick_range(std::string_view range, std::string_view if_range, const FileFacts& facts) {
    ByteRange whole;
    range = trim(range);
    if (range.empty() || !range.starts_with("bytes=")) return whole;
    if_range = trim(if_range);
    // A weak tag does not start with a quote, so it is compared with the date, fails, and yields
    // the whole file.
    if (!if_range.empty()) {
        // A tag must match strongly; a date must be the file's exact Last-Modified.
        const bool still = if_range.starts_with('"') ? if_range == facts.etag : if_range == facts.last_modified;
        if (!still) return whole;
    }
    const std::string_view spec = trim(range.substr(6));
    if (spec.find(',') != std::string_view::npos) return whole;  // several ranges: the whole file
    const size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return whole;
    const std::string_view from = spec.substr(0, dash);
    const std::string_view to = spec.substr(dash + 1);
    ByteRange part;
    part.kind = ByteRange::Kind::part;
    if (from.empty()) {
        uint64_t suffix = 0;
        if (!read_digits(to, suffix)) return whole;
        if (suffix == 0 || facts.size == 0) return {ByteRange::Kind::unsatisfiable, 0, 0};
        // For 1000 bytes, "-300" gives first 700 and length 300; "-5000" is cut to 1000 and starts
        // at 0.
        part.length = std::min(suffix, facts.size);
        part.first = facts.size - part.length;
        return part;
    }
    uint64_t first = 0;
    if (!read_digits(from, first)) return whole;
    // Avoids wrapping below zero for an empty file, which the test on `first` then makes
    // unsatisfiable.
    uint64_t last = facts.size == 0 ? 0 : facts.size - 1;
    if (!to.empty()) {
        uint64_t asked = 0;
        if (!read_digits(to, asked) || asked < first) return whole;
        last = std::min(asked, last);
    }
    // Has to come before the length is computed, or last - first would wrap. For 1000 bytes,
    // "900-2000" gives last 999 and length 100, while "1000-" ends here.
    if (first >= facts.size) return {ByteRange::Kind::unsatisfiable, 0, 0};
    part.first = first;
    part.length = last - first + 1;
    return part;
}

std::string http_date(int64_t unix_s) {
    const std::time_t seconds = static_cast<std::time_t>(unix_s);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%.3s, %02d %.3s %04d %02d:%02d:%02d GMT", DAYS[utc.tm_wday].data(), utc.tm_mday,
                  MONTHS[utc.tm_mon].data(), utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// The weekday is not compared with the date; only its three-character width counts.
std::optional<int64_t> read_http_date(std::string_view text) {
    // "Sun, 06 Nov 1994 08:49:37 GMT": 29 characters, every one in its place.
    if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' ||
        text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT") {
        return std::nullopt;
    }
    std::tm utc{};
    int month = -1;
    for (size_t i = 0; i < MONTHS.size(); ++i) {
        if (MONTHS[i] == text.substr(8, 3)) month = static_cast<int>(i);
    }
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (month < 0 || !read_fixed(text.substr(5, 2), day) || !read_fixed(text.substr(12, 4), year) ||
        !read_fixed(text.substr(17, 2), hour) || !read_fixed(text.substr(20, 2), minute) ||
        !read_fixed(text.substr(23, 2), second)) {
        return std::nullopt;
    }
    // Second 60 allows for a leap second. The day is not checked against its month: timegm carries
    // the excess over, so 31 April becomes 1 May.
    if (day < 1 || day > 31 || year < 1970 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    utc.tm_mday = day;
    utc.tm_mon = month;
    utc.tm_year = year - 1900;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    // timegm reads the fields as UTC; mktime would shift them by the local time zone.
    return static_cast<int64_t>(timegm(&utc));
}
