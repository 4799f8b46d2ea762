#pragma once
// server/room_codec: a whole room as one text, and back.
//
// Servers that share their rooms through Redis store each room as one value: everything the
// room store needs to run it on from there (both seats with their race state, generator,
// colours and counters; the room's phase and clocks; the bot's thinking). The format is JSON,
// written by nlohmann/json, whose numbers read back to the same doubles, so a shot aimed after
// a takeover flies exactly as it would have before. What the store only caches (the wire
// copies of a seat's game, the timer heap entry) is not written, nor the shares a room holds in
// the address book: the store that takes the room in counts them again from its phase.
//
// decode_room() returns nullopt for a text it cannot read in full (a value from a different
// version, or a damaged one); callers treat that room as gone. Pure functions; no I/O.

#include <optional>
#include <string>
#include <string_view>

#include "server/rooms.h"

std::string encode_room(const Room& room);
std::optional<Room> decode_room(std::string_view text);
