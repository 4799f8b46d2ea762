/*
 * Judges a parsed request by counts and sizes alone and keeps no state, so the caller must record
 * field_bytes() before reading the body to give the trailer check its baseline.
 */
#include "server/http_framing.h"

#include <iterator>

#include <boost/beast/core/string.hpp>

#include "server/player_names.h"

namespace http = boost::beast::http;

std::optional<FramingRefusal> framing_refusal(const http::request_header<>& header) {
    const auto encodings = header.equal_range(http::field::transfer_encoding);
    const auto count = std::distance(encodings.first, encodings.second);
    if (count > 0) {
        const std::string_view value = trim_blanks(encodings.first->value());
        // The whole value is compared, ignoring case, so "gzip, chunked" is refused, as are two
        // lines that both say "chunked".
        if (count > 1 || !boost::beast::iequals(value, "chunked")) {
            return FramingRefusal{501, "That Transfer-Encoding is not supported; send a Content-Length."};
        }
    }
    const size_t hosts = header.count(http::field::host);
    // Version 11 is HTTP/1.1: a 1.0 request may omit Host, but two are refused in either.
    if (hosts > 1 || (hosts == 0 && header.version() >= 11)) {
        return FramingRefusal{400, "The request must have exactly one Host header."};
    }
    return std::nullopt;
}

bool chunk_extension_ok(std::string_view extensions) { return extensions.size() <= CHUNK_EXTENSION_LIMIT; }

size_t field_bytes(const http::fields& fields) {
    size_t total = 0;
    // "Host: a" counts 4 + 1 + 4 = 9.
    for (const auto& f : fields) total += f.name_string().size() + f.value().size() + 4;
    return total;
}

bool trailer_too_large(size_t header_bytes, const http::fields& fields) {
    // With 300 header bytes, a total of 1324 still passes; adding rather than subtracting keeps
    // the unsigned sizes from wrapping below zero.
    return field_bytes(fields) > header_bytes + TRAILER_LIMIT;
}
