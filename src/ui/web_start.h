#pragma once
// ui/web_start: what a browser page's address tells the game at start-up.
//
// The web build is served by the race server itself, so the page's origin is the server to
// race on, and an invite link (origin + "/?room=CODE") names the room to join. read_web_start()
// takes the page's origin and its query string ("?room=abc123&autoplay=1&level=3", as the browser gives
// location.search) and returns what the shell acts on. Pure text work, no platform calls;
// unknown parameters are ignored and broken %-escapes are kept as typed.

#include <optional>
#include <string>
#include <string_view>

struct WebStart {
    std::string server;     // the page's origin, without a trailing slash
    std::string room;       // the invite's room code, upper-cased and cut to 6; empty: none
    bool autoplay = false;  // "autoplay=1": the game plays the field itself (demos, browser tests)
    int level = 0;          // "level=N": straight into solo level N (1..60); 0: the home screen
};

// The value of `name` in a query string (with or without its leading '?'), %-decoded, with '+'
// as a blank; none when the parameter is absent.
std::optional<std::string> query_param(std::string_view query, std::string_view name);

WebStart read_web_start(std::string_view origin, std::string_view query);
