// The race server's request reader: bytes off a connection, through the HTTP parser with the
// server's limits and framing rules, to the API for /api/ targets. Any crash, leak or undefined
// behaviour is a finding; so is a reply that is not one JSON object.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "api_harness.h"
#include "server/http_framing.h"

namespace http = boost::beast::http;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(16 * 1024);
    parser.header_limit(8 * 1024);
    std::function<void(uint64_t, std::string_view, boost::system::error_code&)> chunks =
        [](uint64_t, std::string_view extensions, boost::system::error_code& ec) {
            if (!chunk_extension_ok(extensions)) ec = http::error::bad_chunk_extension;
        };
    parser.on_chunk_header(chunks);
    parser.eager(true);
    boost::system::error_code ec;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    size_t header_bytes = 0;
    while (!rest.empty() && !parser.is_done()) {
        const size_t used = parser.put(boost::asio::buffer(rest.data(), rest.size()), ec);
        if (ec == http::error::need_more) {
            ec = {};
            if (used == 0) break;
        }
        if (ec) return 0;
        rest.remove_prefix(used);
        if (parser.is_header_done() && header_bytes == 0) {
            if (framing_refusal(parser.get().base())) return 0;
            header_bytes = field_bytes(parser.get());
        }
    }
    if (!parser.is_done() || trailer_too_large(header_bytes, parser.get())) return 0;

    const std::string_view target = parser.get().target();
    if (!target.starts_with("/api/")) return 0;
    std::string_view action = target.substr(5);
    action = action.substr(0, action.find_first_of("?#"));
    ApiHarness harness;
    const ApiReply& reply = harness.handle(action, parser.get().body());
    if (!nlohmann::json::parse(reply.body, nullptr, false).is_object()) std::abort();
    return 0;
}
