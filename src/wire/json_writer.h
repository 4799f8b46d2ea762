#pragma once
// wire/json_writer: JSON written straight into a string, for the wire's replies and requests.
//
// The server answers every poll of every player through it, thousands of times a second, so a
// reply is streamed out rather than built as a JSON tree first. The writer only appends; it has
// no failure modes. Texts are escaped as JSON requires; numbers that are not finite (which the
// wire never carries) are written as null. Doubles go out as the shortest text that reads back
// as the same double, so angles round-trip exactly.
//
//   std::string out;
//   JsonWriter w(out);
//   w.begin_object().key("code").value("A1B2C3").key("round").value(2).end_object();

#include <cstdint>
#include <string>
#include <string_view>

#include "rules/geometry.h"

class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : _out(out) {}

    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    // `name` is one of the server's own wire names, written as it is (never escaped).
    JsonWriter& key(std::string_view name);
    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(int64_t number);
    JsonWriter& value(int number) { return value(static_cast<int64_t>(number)); }
    JsonWriter& value(size_t number) { return value(static_cast<int64_t>(number)); }
    JsonWriter& value(double number);
    JsonWriter& value(bool flag);
    JsonWriter& null();
    // Text that is already JSON (a cached object), written as one value.
    JsonWriter& raw(std::string_view json);

    // A board in the JSON cell list form: [{"r":..,"c":..,"color":..}, ...].
    JsonWriter& cells(const GridBoard& board);

private:
    void separate();

    std::string& _out;
    bool _first = true;  // nothing written yet at this nesting level
};
