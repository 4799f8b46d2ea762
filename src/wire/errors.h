#pragma once
// wire/errors: every refusal the race server and the room client can give, in one table.
//
// A failed reply is one JSON object {"error": text, "code": code}. The text is English, for a
// person; the code is a stable name for a program, so a client can show its own words (or a
// translation) and a test can tell refusals apart without comparing sentences. Codes never
// change once shipped; a new refusal gets a new code. The server picks the row and writes both;
// the game reads the code and shows the words of its own table (words_for), falling back to
// the server's text for a code it does not know, so an older game still shows a newer
// server's refusals.
//
// Rows whose text is empty carry a text made on the spot (the field it names, an HTTP status),
// so their words are always the reply's own text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "rules/race.h"

enum class WireError : uint8_t {
    // Rooms.
    bad_code,
    room_not_found,
    not_in_room,
    left_room,
    room_full,
    not_started,
    race_over,
    stale_round,
    not_over,
    rival_gone,
    server_full,
    too_many_waiting,
    too_many_bots,
    bots_busy,
    too_many_guesses,
    rooms_unavailable,
    // Shots (the race rules' own refusals).
    board_finished,
    aim_refused,
    shot_unresolved,
    // Player names.
    name_short,
    name_long,
    name_refused,
    // Request bodies and fields.
    body_not_object,
    missing_field,
    wrong_type,
    out_of_range,
    unknown_action,
    unknown_board,
    bad_install_id,
    // Leaderboards and counts.
    board_unavailable,
    not_recorded,
    // HTTP transport.
    too_large,
    headers_too_large,
    unreadable_request,
    too_many_requests,
    post_only,
    method_not_allowed,
    path_not_allowed,
    path_unreadable,
    not_found,
    server_busy,
    bad_framing,
    one_host,
    range_not_in_file,
    proxy_header_unreadable,
    proxy_untrusted,
    // The server's own fault.
    internal,
    // Made by the game's room client, never sent by the server.
    timeout,
    unreachable,
    unreadable_reply,
    refused,
    no_shot,
    // A text of the server that is in no row above (an older or newer server's refusal).
    other,
};

struct WireErrorRow {
    WireError error;
    std::string_view code;  // stable, lower snake case
    int status;             // the HTTP status the server answers with; 0 for the game's own
    std::string_view text;  // the English text; empty when it is made on the spot
};

// The table, in the order of the enum.
inline constexpr WireErrorRow WIRE_ERRORS[] = {
    {WireError::bad_code, "bad_code", 400, "Enter the six-character room code."},
    {WireError::room_not_found, "room_not_found", 404, "No room has that code."},
    {WireError::not_in_room, "not_in_room", 403, "You are not in that room."},
    {WireError::left_room, "left_room", 410, "You have left this room."},
    {WireError::room_full, "room_full", 409, "That room is full or has already started."},
    {WireError::not_started, "not_started", 409, "The race has not started yet."},
    {WireError::race_over, "race_over", 409, "This race is over."},
    {WireError::stale_round, "stale_round", 409, "That was meant for an earlier race."},
    {WireError::not_over, "not_over", 409, "The race is not over yet."},
    {WireError::rival_gone, "rival_gone", 409, "Your rival has left the room."},
    {WireError::server_full, "server_full", 503, "The server is full right now. Please try again in a minute."},
    {WireError::too_many_waiting, "too_many_waiting", 429,
     "You already have several rooms waiting. Close one, or wait for a friend to join."},
    {WireError::too_many_bots, "too_many_bots", 429,
     "You already have several practice races open. Finish one before starting another."},
    {WireError::bots_busy, "bots_busy", 503, "All practice bots are busy right now. Please try again in a minute."},
    {WireError::too_many_guesses, "too_many_guesses", 429,
     "Too many wrong room codes. Please wait a minute and try again."},
    {WireError::rooms_unavailable, "rooms_unavailable", 503, "The race rooms are not available right now."},
    {WireError::board_finished, "board_finished", 409, VantuRace::REFUSE_FINISHED},
    {WireError::aim_refused, "aim_refused", 400, VantuRace::REFUSE_AIM},
    {WireError::shot_unresolved, "shot_unresolved", 409, VantuRace::REFUSE_UNRESOLVED},
    {WireError::name_short, "name_short", 400, "Type at least 2 letters."},
    {WireError::name_long, "name_long", 400, "Names can have at most 20 characters."},
    {WireError::name_refused, "name_refused", 400, "Please choose a different name."},
    {WireError::body_not_object, "body_not_object", 400, "The request body must be one JSON object."},
    {WireError::missing_field, "missing_field", 400, ""},  // "Missing field: name."
    {WireError::wrong_type, "wrong_type", 400, ""},        // "The field round must be a number."
    {WireError::out_of_range, "out_of_range", 400, ""},    // "The field best is out of range."
    {WireError::unknown_action, "unknown_action", 404, "Unknown action."},
    {WireError::unknown_board, "unknown_board", 400, "Unknown leaderboard."},
    {WireError::bad_install_id, "bad_install_id", 400, "The install id must be six characters."},
    {WireError::board_unavailable, "board_unavailable", 503, "The leaderboard is not available right now."},
    {WireError::not_recorded, "not_recorded", 503, "The server could not record that right now."},
    {WireError::too_large, "too_large", 413, "The request is too large."},
    {WireError::headers_too_large, "headers_too_large", 431, "The request's headers are too large."},
    {WireError::unreadable_request, "unreadable_request", 400, "The request could not be read."},
    {WireError::too_many_requests, "too_many_requests", 429, "Too many requests from your address. Please slow down."},
    {WireError::post_only, "post_only", 405, "Use POST for the game's actions."},
    {WireError::method_not_allowed, "method_not_allowed", 405, "Method not allowed."},
    {WireError::path_not_allowed, "path_not_allowed", 403, "That path is not allowed."},
    {WireError::path_unreadable, "path_unreadable", 400, "That path could not be read."},
    {WireError::not_found, "not_found", 404, "Not found."},
    {WireError::server_busy, "server_busy", 503, "The server is busy right now. Please try again in a moment."},
    {WireError::bad_framing, "bad_framing", 501, "That Transfer-Encoding is not supported; send a Content-Length."},
    {WireError::one_host, "one_host", 400, "The request must have exactly one Host header."},
    {WireError::range_not_in_file, "range_not_in_file", 416, "That range is not in the file."},
    {WireError::proxy_header_unreadable, "proxy_header_unreadable", 400, "The PROXY protocol header could not be read."},
    {WireError::proxy_untrusted, "proxy_untrusted", 400, "A PROXY protocol header is taken only from a trusted proxy."},
    {WireError::internal, "internal", 500, "Something went wrong on the server."},
    {WireError::timeout, "timeout", 0, "The game server took too long to answer."},
    {WireError::unreachable, "unreachable", 0, ""},  // "Could not reach the game server (result 2, status 0)."
    {WireError::unreadable_reply, "unreadable_reply", 0, "The game server sent something unreadable."},
    {WireError::refused, "refused", 0, ""},          // "The game server refused that (500)."
    {WireError::no_shot, "no_shot", 0, "No shot in flight."},
    {WireError::other, "other", 0, ""},
};

constexpr const WireErrorRow& wire_error_row(WireError error) { return WIRE_ERRORS[static_cast<size_t>(error)]; }
constexpr std::string_view wire_error_code(WireError error) { return wire_error_row(error).code; }
constexpr std::string_view wire_error_text(WireError error) { return wire_error_row(error).text; }

// The row whose fixed text is exactly `text`: other when none is.
WireError wire_error_for_text(std::string_view text);
// The row of a code: none for a code this build does not know.
std::optional<WireError> wire_error_for_code(std::string_view code);

// {"error": text, "code": code}: the one shape of every failed reply.
std::string wire_error_json(WireError error, std::string_view text);
// The same for a fixed text, its row found from the text itself.
std::string wire_error_json(std::string_view text);

// What the game shows for a failed reply: the words of its own table for the reply's code, or
// the reply's own text when the row has none or the code is unknown (a text that is not one
// is shown as JSON, so nothing is hidden). Empty for a reply without "error".
std::string words_for(const nlohmann::json& reply);
// The code of a failed reply (other when it has none this build knows); none without "error".
std::optional<WireError> error_of(const nlohmann::json& reply);

// The same failure as a JSON object, for a reply the game makes itself (or to add to one).
nlohmann::json wire_error_object(WireError error, std::string_view text);
