#pragma once
// server/client_address: who a request really comes from, when proxies stand in front.
//
// Behind a balancer every connection comes from the balancer's own address, so the per-address
// limits, and the rule that two seats from one household put no win on the board, would treat
// every player as one. The operator names the proxies it trusts (--trusted-proxy CIDR, IPv4 or
// IPv6); from those, and only those, the server takes the client's address from what the proxy
// says about it:
//   - a PROXY protocol header (v1 text or v2 binary) at the start of the connection
//     (server/proxy_header), which then speaks for every request on it;
//   - else, per request, the right-most entry of X-Forwarded-For (or of Forwarded's for=, as
//     --forwarded-header chooses) that is not itself a trusted proxy: the proxy nearest to us
//     appends the address it saw, and anything to the left of that came from the client and
//     could be made up.
// Only one of the two headers is read: a proxy sets one of them and passes the other through
// as the client sent it, so reading both would let a client forge its address.
// From any other peer these headers mean nothing, and a PROXY header is refused.
//
// IPv6 users get a whole /64 (or more) from their provider, so an IPv6 client is counted by its
// prefix (--ipv6-prefix, 64 by default): key() gives the text under which an address is
// limited, "2001:db8:1:2::/64", or the plain dotted address for IPv4 (IPv4-mapped IPv6
// addresses are read as the IPv4 they carry).
//
// Pure functions over text and addresses, no I/O; the header readers bound what they look at
// and refuse anything that is not exactly what a proxy sends.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/address.hpp>

using IpAddress = boost::asio::ip::address;

// One range of addresses: "10.0.0.0/8", "fd00::/8", or one address ("192.0.2.7", "::1").
struct AddressRange {
    std::array<uint8_t, 16> bytes{};  // IPv4 in the first four
    int bits = 0;
    bool v4 = true;

    static std::optional<AddressRange> parse(std::string_view text);
    bool contains(const IpAddress& address) const;
};

// Which header carries the client's address from a trusted proxy.
enum class ForwardedHeader : uint8_t { x_forwarded_for, forwarded };

struct ClientAddressRules {
    std::vector<AddressRange> trusted;  // empty: no proxy is trusted
    int ipv6_prefix = 64;
    ForwardedHeader header = ForwardedHeader::x_forwarded_for;

    // Adds "CIDR[,CIDR...]"; false with the reason in `error` for an entry it cannot read.
    bool add_trusted(std::string_view list, std::string& error);
    bool trusts(const IpAddress& address) const;
    // The text under which `address` is limited and logged (see above).
    std::string key(const IpAddress& address) const;
};

// An IPv4-mapped IPv6 address as the IPv4 it is; anything else unchanged.
IpAddress plain_address(const IpAddress& address);

// A literal address, strictly: dotted IPv4 ("1.2.3.4") or IPv6 without a zone; none else.
std::optional<IpAddress> read_address(std::string_view text);

// The client named by forwarding headers, from the values of every line of the chosen header
// in the order they came. Walks from the right, skipping trusted proxies; the first other
// entry is the client. None when the header is absent, an entry it reaches cannot be read
// (nothing to the left of it can be believed either), or there are more entries than any
// real chain of proxies has.
std::optional<IpAddress> forwarded_client(const std::vector<std::string_view>& values, ForwardedHeader header,
                                          const ClientAddressRules& rules);

// The entries of X-Forwarded-For or the for= values of Forwarded, left to right, as written
// (an entry may be "unknown", a port may follow); false when the text is not well formed.
bool split_forwarded(std::string_view value, ForwardedHeader header, std::vector<std::string_view>& entries);

// One forwarded entry as an address: "1.2.3.4", "1.2.3.4:80", "2001:db8::1", "[2001:db8::1]",
// "[2001:db8::1]:80" (Forwarded writes IPv6 in quotes and brackets; the quotes are gone here).
std::optional<IpAddress> read_forwarded_entry(std::string_view entry);
