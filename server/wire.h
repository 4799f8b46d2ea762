#pragma once
// server/wire: the room state as one player sees it, and the server's refusals.
//
// Every poll of every player comes back through room_json, thousands of times a second, so it
// is the server's fast path: written straight into a string with the shared JsonWriter, the
// seat's game and board text cached between revisions. The messages themselves are spelled in
// wire/messages; room_snapshot() gives the same state as a typed RoomSnapshot, and a test holds
// room_json(reply) byte-equal to wire_write(room_snapshot(reply)) over a table of rooms, so the
// fast path can never drift from the message it stands for.

#include <cstdint>
#include <string>
#include <string_view>

#include "rules/geometry.h"
#include "rules/race.h"
#include "server/rooms.h"
#include "wire/json_writer.h"
#include "wire/messages.h"

// The room as one player sees it; `effects` only in the reply to a shot.
std::string room_json(const RoomReply& reply, int64_t now, const RoomTimings& timings);

// The same state as a message, for whatever is not on the hot path (and the test above).
RoomSnapshot room_snapshot(const RoomReply& reply, int64_t now, const RoomTimings& timings);

// {"error": text, "code": code}, the code found from the text's row in wire/errors.
std::string error_json(std::string_view text);

// The reason line for a finished race, from one seat's point of view.
std::string_view reason_for(const Room& room, int seat);
