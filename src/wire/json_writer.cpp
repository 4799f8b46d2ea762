#include "wire/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

JsonWriter& JsonWriter::begin_object() {
    separate();
    _out += '{';
    _first = true;
    return *this;
}

JsonWriter& JsonWriter::end_object() {
    _out += '}';
    _first = false;
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    separate();
    _out += '[';
    _first = true;
    return *this;
}

JsonWriter& JsonWriter::end_array() {
    _out += ']';
    _first = false;
    return *this;
}

void JsonWriter::separate() {
    if (!_first) _out += ',';
    _first = false;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    // Names are the server's own wire names, short identifiers with nothing to escape, and
    // every reply has dozens of them: each goes out, with its comma and quotes, in one copy.
    char buffer[64];
    if (name.size() > sizeof buffer - 4) {
        _out.append(_first ? "\"" : ",\"", _first ? 1 : 2);
        _out.append(name);
        _out.append("\":", 2);
    } else {
        size_t n = 0;
        if (!_first) buffer[n++] = ',';
        buffer[n++] = '"';
        std::memcpy(buffer + n, name.data(), name.size());
        n += name.size();
        buffer[n++] = '"';
        buffer[n++] = ':';
        _out.append(buffer, n);
    }
    _first = true;  // the value that follows needs no comma
    return *this;
}

namespace {

// The bytes a JSON text must escape: the quote, the backslash and the control characters.
constexpr std::array<bool, 256> ESCAPED = [] {
    std::array<bool, 256> table{};
    for (int ch = 0; ch < 0x20; ++ch) table[static_cast<size_t>(ch)] = true;
    table['"'] = true;
    table['\\'] = true;
    return table;
}();

}  // namespace

JsonWriter& JsonWriter::value(std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    separate();
    _out += '"';
    // Runs of plain bytes go out in one copy each; most texts (codes, names, the board text)
    // are one run.
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* run = p;
        while (p < end && !ESCAPED[static_cast<unsigned char>(*p)]) ++p;
        _out.append(run, static_cast<size_t>(p - run));
        if (p == end) break;
        const auto byte = static_cast<unsigned char>(*p++);
        if (byte == '"' || byte == '\\') {
            _out += '\\';
            _out += static_cast<char>(byte);
        } else {
            _out += "\\u00";
            _out += HEX[byte >> 4];
            _out += HEX[byte & 15];
        }
    }
    _out += '"';
    return *this;
}

JsonWriter& JsonWriter::value(int64_t number) {
    separate();
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
    _out.append(buffer, end);
    return *this;
}

JsonWriter& JsonWriter::value(double number) {
    if (!std::isfinite(number)) return null();
    // -0 would go out as "-0", which readers take for the integer 0: a zero is a zero.
    if (number == 0) number = 0;
    separate();
    char buffer[32];
#if defined(__cpp_lib_to_chars)
    // Shortest text that reads back as the same double, so angles round-trip exactly.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
    _out.append(buffer, end);
#else
    // The web build's C++ library has no to_chars for doubles: the fewest significant digits
    // (of 15 to 17) that read back as the same double.
    int length = 0;
    for (int digits = 15; digits <= 17; ++digits) {
        length = std::snprintf(buffer, sizeof buffer, "%.*g", digits, number);
        if (std::strtod(buffer, nullptr) == number) break;
    }
    _out.append(buffer, static_cast<size_t>(length));
#endif
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    separate();
    _out += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    _out += "null";
    return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
    separate();
    _out.append(json);
    return *this;
}

JsonWriter& JsonWriter::cells(const GridBoard& board) {
    // The own board goes out in every reply, so each cell is formatted in one small buffer
    // and appended at once rather than field by field.
    begin_array();
    bool first = true;
    for (const GridCell& cell : board) {
        char buffer[80];
        char* p = buffer;
        const auto put = [&p](std::string_view text) {
            std::memcpy(p, text.data(), text.size());
            p += text.size();
        };
        put(first ? "{\"r\":" : ",{\"r\":");
        p = std::to_chars(p, buffer + sizeof buffer, cell.r).ptr;
        put(",\"c\":");
        p = std::to_chars(p, buffer + sizeof buffer, cell.c).ptr;
        put(",\"color\":");
        p = std::to_chars(p, buffer + sizeof buffer, cell.color).ptr;
        put("}");
        _out.append(buffer, p);
        first = false;
    }
    return end_array();
}
