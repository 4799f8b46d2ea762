#pragma once
// server/wire: the JSON the server sends, written straight into a string.
//
// Every poll of every player comes back through room_json, thousands of times a second, so the
// replies are written by a small streaming writer instead of being built as a JSON tree first.
// Field names are the game's wire names (lower camel case). The writer only appends; it has no
// failure modes. Texts are escaped as JSON requires; numbers that are not finite (which the
// server never produces) would be written as null.

#include <cstdint>
#include <string>
#include <string_view>

#include "rules/geometry.h"
#include "rules/race.h"
#include "server/rooms.h"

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

// The room as one player sees it; `effects` only in the reply to a shot.
std::string room_json(const RoomReply& reply, int64_t now, const RoomTimings& timings);

// {"error": text}
std::string error_json(std::string_view text);

// The reason line for a finished race, from one seat's point of view.
std::string_view reason_for(const Room& room, int seat);
