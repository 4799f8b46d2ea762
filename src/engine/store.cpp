/*
 * Holds settings as named sections of key and value pairs, and converts them to and from a text
 * with one entry per line. Loading goes from load through parse, which splits the lines and hands
 * each value to parse_value and its Reader, then stores the result with set. Saving goes the other
 * way, from to_text through format_value to an atomic file write. The two directions must stay in
 * step: whatever format_into writes, Reader has to accept and give back as the same kind. Sections
 * and entries keep their order, and lookups search them one by one.
 */
#include "engine/store.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/engine.h"
#include "engine/input.h"

namespace engine {

// ---- Values --------------------------------------------------------------------------------

StoreValue StoreValue::list_of(const std::vector<int64_t>& xs) {
    List l;
    for (int64_t x : xs) l.emplace_back(x);
    return l;
}

StoreValue StoreValue::map_of(const std::map<std::string, int64_t>& m) {
    Map out;
    for (const auto& [k, v] : m) out.emplace_back(k, StoreValue(v));
    return out;
}

std::optional<int64_t> StoreValue::as_int() const {
    if (auto* i = std::get_if<int64_t>(&_v)) return *i;
    if (auto* d = std::get_if<double>(&_v)) {
        if (std::isfinite(*d) && std::floor(*d) == *d && std::fabs(*d) < 9.0e15) return static_cast<int64_t>(*d);
    }
    return std::nullopt;
}

std::optional<double> StoreValue::as_number() const {
    if (auto* i = std::get_if<int64_t>(&_v)) return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&_v)) return *d;
    return std::nullopt;
}

std::optional<std::string> StoreValue::as_text() const {
    if (auto* s = std::get_if<std::string>(&_v)) return *s;
    return std::nullopt;
}

// Elements that are not whole numbers are dropped, so positions can shift: [1, "a", 2.0] gives 1
// and 2. A value that is no list gives an empty result.
std::vector<int64_t> StoreValue::int_list() const {
    std::vector<int64_t> out;
    if (const List* l = as_list()) {
        for (const StoreValue& v : *l) {
            if (auto i = v.as_int()) out.push_back(*i);
        }
    }
    return out;
}

std::map<std::string, int64_t> StoreValue::int_map() const {
    std::map<std::string, int64_t> out;
    if (const Map* m = as_map()) {
        for (const auto& [k, v] : *m) {
            // A key that occurs twice ends with its last whole-number value, since the assignment
            // overwrites.
            if (auto i = v.as_int()) out[k] = *i;
        }
    }
    return out;
}

int64_t StoreLookup::int_or(int64_t fallback) const {
    // The fallback covers both a missing key and a value of the wrong kind.
    return value ? value->as_int().value_or(fallback) : fallback;
}
double StoreLookup::number_or(double fallback) const {
    return value ? value->as_number().value_or(fallback) : fallback;
}
std::string StoreLookup::text_or(const std::string& fallback) const {
    return value ? value->as_text().value_or(fallback) : fallback;
}

// ---- Text form -----------------------------------------------------------------------------

namespace {

void format_text(std::string& out, const std::string& s) {
    out += '"';
    for (const char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // The cast matters where char is signed: bytes from 0x80 up would be negative
                // there and be escaped as control characters. With it, UTF-8 text passes through
                // unchanged.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// Appends to out and calls itself for nested values. The unchecked dereferences rely on kind()
// naming what the value holds, so a new kind needs its own case here and a matching branch in
// Reader::value.
void format_into(std::string& out, const StoreValue& v) {
    switch (v.kind()) {
        case StoreValue::Kind::INT: out += std::to_string(*v.as_int()); break;
        case StoreValue::Kind::REAL: {
            const double d = *v.as_number();
            if (!std::isfinite(d)) {
                out += "0.0";  // the text form has no infinities; a settings value never needs one
                break;
            }
            char buf[40];
            // Seventeen significant digits are enough for any finite double to read back as
            // exactly the same number; 0.1 is written as 0.10000000000000001.
            std::snprintf(buf, sizeof buf, "%.17g", d);
            std::string s = buf;
            // Keep a fraction mark so the value reads back as a real, not a whole number.
            if (s.find_first_of(".eE") == std::string::npos) s += ".0";
            out += s;
            break;
        }
        case StoreValue::Kind::TEXT: format_text(out, *v.as_text()); break;
        case StoreValue::Kind::LIST: {
            out += '[';
            bool first = true;
            for (const StoreValue& x : *v.as_list()) {
                if (!first) out += ", ";
                first = false;
                format_into(out, x);
            }
            out += ']';
            break;
        }
        case StoreValue::Kind::MAP: {
            out += '{';
            bool first = true;
            for (const auto& [k, x] : *v.as_map()) {
                if (!first) out += ", ";
                first = false;
                format_text(out, k);
                out += ": ";
                format_into(out, x);
            }
            out += '}';
            break;
        }
    }
}

// A recursive-descent reader over one value's text.
struct Reader {
    // A view, so the text must outlive the reader. The position i only moves forward: a method
    // that fails leaves it where it stopped, and the whole value is then given up rather than
    // tried another way.
    std::string_view s;
    size_t i = 0;
    int depth = 0;

    void space() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    }
    // Skips blanks before looking, and those stay consumed even when c is not there.
    bool eat(char c) {
        space();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    std::optional<std::string> text() {
        if (!eat('"')) return std::nullopt;
        std::string out;
        while (i < s.size()) {
            const char c = s[i++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the very last character has nothing to escape, so the string is
            // rejected before the next read would pass the end.
            if (i >= s.size()) return std::nullopt;
            const char e = s[i++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    if (i + 4 > s.size()) return std::nullopt;
                    unsigned cp = 0;
                    const auto r = std::from_chars(s.data() + i, s.data() + i + 4, cp, 16);
                    // All four characters must be hex digits: from_chars stops early at a bad one,
                    // and the pointer then falls short.
                    if (r.ptr != s.data() + i + 4) return std::nullopt;
                    i += 4;
                    utf8_append(out, cp);
                    break;
                }
                default: return std::nullopt;
            }
        }
        return std::nullopt;  // unterminated
    }
    std::optional<StoreValue> number() {
        space();
        const size_t start = i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        bool real = false, digits = false;
        while (i < s.size()) {
            const char c = s[i];
            // A sign inside a number is taken only straight after e or E, so 1e-5 is one number
            // while 1-2 stops at the minus. A leading sign was consumed above, so s[i - 1] exists
            // here.
            if (c >= '0' && c <= '9') digits = true;
            else if (c == '.' || c == 'e' || c == 'E' || ((c == '-' || c == '+') && (s[i - 1] == 'e' || s[i - 1] == 'E'))) real = true;
            else break;
            ++i;
        }
        if (!digits) return std::nullopt;
        std::string_view num = s.substr(start, i - start);
        // from_chars accepts a minus but no plus.
        if (num[0] == '+') num.remove_prefix(1);
        if (!real) {
            int64_t v = 0;
            const auto r = std::from_chars(num.data(), num.data() + num.size(), v);
            // A whole number too large for 64 bits does not fail here; it falls through and is
            // read as a real, so 9223372036854775808 comes back as about 9.22e18.
            if (r.ec == std::errc() && r.ptr == num.data() + num.size()) return StoreValue(v);
        }
        // strtod rather than from_chars: the web build's C++ library has no floating from_chars.
        // The program never changes the C locale, so the decimal mark is always '.'.
        const std::string copy(num);
        // strtod needs a terminated string, which a view into the line is not, hence the copy.
        // Requiring end to reach the last character rejects 1.2.3, and the finite test rejects
        // 1e999.
        char* end = nullptr;
        const double d = std::strtod(copy.c_str(), &end);
        if (end != copy.c_str() + copy.size() || !std::isfinite(d)) return std::nullopt;
        return StoreValue(d);
    }
    std::optional<StoreValue> value() {
        // Bounds the recursion so that a long run of opening brackets cannot exhaust the stack.
        // The outermost value counts as 1, so a number inside 31 lists is read and one inside 32
        // is not.
        if (++depth > 32) return std::nullopt;  // nesting that deep is not ours
        space();
        std::optional<StoreValue> out;
        if (i >= s.size()) {
        } else if (s[i] == '"') {
            if (auto t = text()) out = StoreValue(std::move(*t));
        } else if (s[i] == '[') {
            ++i;
            StoreValue::List l;
            bool ok = true;
            // The empty list is settled first because the loop demands a value each time round;
            // for the same reason a trailing comma, as in [1,], fails.
            if (!eat(']')) {
                do {
                    auto v = value();
                    if (!v) {
                        ok = false;
                        break;
                    }
                    l.push_back(std::move(*v));
                } while (eat(','));
                ok = ok && eat(']');
            }
            if (ok) out = StoreValue(std::move(l));
        } else if (s[i] == '{') {
            ++i;
            StoreValue::Map m;
            bool ok = true;
            if (!eat('}')) {
                do {
                    auto k = text();
                    // Stays empty when the key, the colon or the value is missing, so the one test
                    // below covers all three.
                    std::optional<StoreValue> v;
                    if (k && eat(':')) v = value();
                    if (!v) {
                        ok = false;
                        break;
                    }
                    m.emplace_back(std::move(*k), std::move(*v));
                } while (eat(','));
                ok = ok && eat('}');
            }
            if (ok) out = StoreValue(std::move(m));
        } else {
            out = number();
        }
        --depth;
        return out;
    }
};

// Also strips '\r', which lets lines ending in "\r\n" read like the others.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string format_value(const StoreValue& v) {
    std::string out;
    format_into(out, v);
    return out;
}

std::optional<StoreValue> parse_value(std::string_view text) {
    Reader r{text};
    auto v = r.value();
    r.space();
    // The whole text must be used up: trailing blanks are fine, but 12 abc is rejected rather than
    // read as 12.
    if (!v || r.i != text.size()) return std::nullopt;
    return v;
}

// ---- File ----------------------------------------------------------------------------------

SaveFile::Section* SaveFile::_find(const std::string& name) {
    for (Section& s : _sections) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

const SaveFile::Section* SaveFile::_find(const std::string& name) const {
    return const_cast<SaveFile*>(this)->_find(name);
}

// Replaces the previous contents even when the new text is damaged. Entries go in through set, so
// a section header that appears twice adds to the same section, and a repeated key keeps its last
// value.
LoadStatus SaveFile::parse(std::string_view text) {
    _sections.clear();
    bool skipped = false;
    std::string section;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without a line break ends at text.size(); pos then lands one past it and the
        // loop stops.
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            // The size test asks for something between the brackets, so "[]" counts as damaged, as
            // does a header with no closing bracket.
            if (line.back() == ']' && line.size() > 2) section = std::string(trim(line.substr(1, line.size() - 2)));
            else skipped = true;
            continue;
        }
        // The first '=' splits the line, so a quoted value may contain more of them while a key
        // cannot.
        const size_t eq = line.find('=');
        const std::string_view key = eq == std::string_view::npos ? std::string_view{} : trim(line.substr(0, eq));
        std::optional<StoreValue> v;
        if (!key.empty()) v = parse_value(trim(line.substr(eq + 1)));
        if (!v) {
            skipped = true;  // a damaged line costs that one key, never the rest of the file
            continue;
        }
        set(section, std::string(key), std::move(*v));
    }
    return skipped ? LoadStatus::PARTIAL : LoadStatus::OK;
}

LoadStatus SaveFile::load() {
    bool unreadable = false;
    const auto text = read_text_file(_path, &unreadable);
    if (!text) {
        // Nothing from an earlier load survives a failed one. A missing file is reported only by
        // the status, while an unreadable one is logged as well.
        _sections.clear();
        if (unreadable) log_error("store: cannot read " + _path);
        return unreadable ? LoadStatus::UNREADABLE : LoadStatus::MISSING;
    }
    const LoadStatus s = parse(*text);
    if (s == LoadStatus::PARTIAL) log_error("store: skipped damaged lines in " + _path);
    return s;
}

std::string SaveFile::to_text() const {
    std::string out;
    // Keys outside any section (a hand-edited file can have them) go first, with no header:
    // "[]" would not read back, and they would land in the section written before them.
    if (const Section* loose = _find("")) {
        for (const auto& [k, v] : loose->entries) out += k + " = " + format_value(v) + "\n";
    }
    for (const Section& s : _sections) {
        // A section whose last key was erased leaves no header behind, and the unnamed one has
        // already been written above.
        if (s.entries.empty() || s.name.empty()) continue;
        if (!out.empty()) out += '\n';
        out += "[" + s.name + "]\n";
        for (const auto& [k, v] : s.entries) out += k + " = " + format_value(v) + "\n";
    }
    return out;
}

// A failed write is the caller's to report: a game that saves on every change would otherwise
// fill the log with one line per change.
bool SaveFile::save() const { return write_file_atomic(_path, to_text()); }

StoreLookup SaveFile::get(const std::string& section, const std::string& key) const {
    if (const Section* s = _find(section)) {
        for (const auto& [k, v] : s->entries) {
            if (k == key) return {v};
        }
    }
    return {};
}

void SaveFile::set(const std::string& section, const std::string& key, StoreValue value) {
    // Keys with line breaks, '=' or a leading '[' could not be read back; they are refused.
    if (key.empty() || key.find_first_of("=\n\r") != std::string::npos || key[0] == '[' || key[0] == ';' ||
        key[0] == '#' || key != trim(key)) {
        return;
    }
    // Looked up only once the key has passed, so a refused key never creates an empty section.
    Section* s = _find(section);
    if (!s) {
        _sections.push_back({section, {}});
        s = &_sections.back();
    }
    for (auto& [k, v] : s->entries) {
        if (k == key) {
            // Replacing in place keeps the key's position, so changing a setting does not reorder
            // the saved file; new keys go to the end.
            v = std::move(value);
            return;
        }
    }
    s->entries.emplace_back(key, std::move(value));
}

bool SaveFile::erase(const std::string& section, const std::string& key) {
    Section* s = _find(section);
    if (!s) return false;
    // True only when an entry was removed. The section itself stays, so sections() still lists it
    // even when it is empty.
    return std::erase_if(s->entries, [&](const auto& e) { return e.first == key; }) > 0;
}

// Keys come in stored order; an unknown section gives an empty list, the same as one without keys.
std::vector<std::string> SaveFile::keys(const std::string& section) const {
    std::vector<std::string> out;
    if (const Section* s = _find(section)) {
        for (const auto& e : s->entries) out.push_back(e.first);
    }
    return out;
}

std::vector<std::string> SaveFile::sections() const {
    std::vector<std::string> out;
    // Includes the empty name when there are keys outside any section.
    for (const Section& s : _sections) out.push_back(s.name);
    return out;
}

}  // namespace engine
