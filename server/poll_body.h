#pragma once
// server/poll_body: the body of a poll, read without building a JSON tree.
//
// Polls are nearly all of the server's requests (every player, five times a second), and
// their bodies have one shape: {"code": "...", "token": "...", "aim": n}, the aim optional, in
// any order. read_poll_body() reads exactly that shape, in one pass with no allocation but
// the two texts, and gives up (nullopt) on anything else: other members, a repeated member, a
// text with an escape or a byte outside printable ASCII, a number JSON does not allow or that
// is not finite, an aim outside -pi..0. The caller then takes the general path (the full JSON
// parser and the field readers of server/api), which answers such bodies, refusals included,
// as it always did; so the fast path never changes an answer, only what it costs.

#include <optional>
#include <string_view>

struct PollBody {
    std::string_view code;   // as sent; still to be trimmed and upper-cased like any typed code
    std::string_view token;
    std::optional<double> aim;
};

// The views point into `body`.
std::optional<PollBody> read_poll_body(std::string_view body);
