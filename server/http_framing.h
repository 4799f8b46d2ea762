#pragma once
// server/http_framing: the rules a request's framing must follow before the server reads on.
//
// HTTP lets a message say where it ends in ways that two readers (a proxy in front of us and
// this server) could understand differently; whatever one of them reads as a body the other
// might run as a second request. The HTTP front applies these checks to every request, and the
// fuzz target of the request reader applies the same ones:
//   - framing_refusal(header) once the headers are in: only plain "chunked" as the transfer
//     coding, and exactly one Host (HTTP/1.1);
//   - chunk_extension_ok(extensions) for each chunk, through the parser's chunk callback;
//   - trailer_too_large(header_bytes, fields) once the body is in.
// A refusal carries the status and the text of the JSON error; the caller answers and closes.

#include <cstddef>
#include <optional>
#include <string_view>

#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/message.hpp>

constexpr size_t CHUNK_EXTENSION_LIMIT = 256;  // no client of ours sends any; a little is allowed
constexpr size_t TRAILER_LIMIT = 1024;         // likewise for fields after a chunked body

struct FramingRefusal {
    int status;
    std::string_view text;
};

std::optional<FramingRefusal> framing_refusal(const boost::beast::http::request_header<>& header);

bool chunk_extension_ok(std::string_view extensions);

// The bytes of all fields as they came over the wire (names, values, ": " and CRLF).
size_t field_bytes(const boost::beast::http::fields& fields);

// Fields after a chunked body land among the headers; they get an allowance of their own
// rather than riding in under the body's limit. `header_bytes` is field_bytes() of the headers.
bool trailer_too_large(size_t header_bytes, const boost::beast::http::fields& fields);
