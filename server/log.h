#pragma once
// server/log: one line per event on standard output, stamped with the UTC time.
//
// Used for the room events (created, joined, started, finished, left, reclaimed), start-up and
// shutdown. Callers pass only what is safe to show: room codes, player names (already checked
// to hold no control characters), counts. Tokens are never passed here.

#include <string_view>

void log_line(std::string_view text);
