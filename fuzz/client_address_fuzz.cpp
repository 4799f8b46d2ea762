// What a proxy says about a client, on any bytes: the PROXY header reader and the forwarding
// header readers never fail on malformed input, never read past what they were given, and
// what they accept is consistent: a header's length lies within the bytes, reading a header
// again from its own bytes gives the same answer, and a client they name is an address whose
// key is well formed.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "server/client_address.h"
#include "server/proxy_header.h"

namespace {

void check_key(const ClientAddressRules& rules, const IpAddress& address) {
    const std::string key = rules.key(address);
    if (key.empty() || key.size() > 50) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);

    const ProxyHeader header = read_proxy_header(raw);
    const bool complete = header.state == ProxyHeader::State::local || header.state == ProxyHeader::State::proxied;
    if (complete) {
        if (header.length == 0 || header.length > raw.size() || header.length > PROXY_V2_LIMIT) std::abort();
        const ProxyHeader again = read_proxy_header(raw.substr(0, header.length));
        if (again.state != header.state || again.length != header.length) std::abort();
    }

    // The first byte picks the header and the trusted ranges; the rest is header lines.
    if (raw.empty()) return 0;
    ClientAddressRules rules;
    std::string error;
    rules.add_trusted((raw[0] & 1) ? "10.0.0.0/8,fd00::/8" : "127.0.0.1", error);
    rules.ipv6_prefix = 16 + (static_cast<uint8_t>(raw[0]) % 113);
    const ForwardedHeader which = (raw[0] & 2) ? ForwardedHeader::forwarded : ForwardedHeader::x_forwarded_for;
    std::vector<std::string_view> lines;
    std::string_view rest = raw.substr(1);
    while (!rest.empty() && lines.size() < 8) {
        const size_t nl = rest.find('\n');
        lines.push_back(rest.substr(0, nl));
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    }
    if (const std::optional<IpAddress> client = forwarded_client(lines, which, rules)) check_key(rules, *client);
    if (header.state == ProxyHeader::State::proxied) check_key(rules, header.client);
    ClientAddressRules ranges;
    (void)ranges.add_trusted(raw.substr(1), error);
    return 0;
}
