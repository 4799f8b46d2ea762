#pragma once
// server/proxy_header: the PROXY protocol header a balancer (HAProxy's send-proxy-v2, nginx's
// proxy_protocol) puts at the start of a connection to tell who the client is.
//
// read_proxy_header() looks at the first bytes a trusted proxy sent and says whether they are
// such a header (and how long), the start of one (read more), no header at all (the bytes are
// the first request), or a broken one. Both versions are read strictly and within bounds:
//   v1  "PROXY TCP4|TCP6 SRC DST SPORT DPORT\r\n" or "PROXY UNKNOWN...\r\n", at most 107 bytes,
//       single spaces, addresses of the family named, ports 0-65535 without leading zeros;
//   v2  the 12-byte signature, version 2, LOCAL or PROXY, and a length of at most 1024 bytes
//       (TLVs after the addresses are skipped unread).
// A LOCAL header (a health check of the proxy itself), UNKNOWN, or an address family other
// than TCP over IPv4/IPv6 carries no client: the connection keeps the proxy's own address.

#include <cstddef>
#include <string_view>

#include "server/client_address.h"

struct ProxyHeader {
    enum class State : unsigned char {
        incomplete,  // could still become a header: read more
        absent,      // not a PROXY header: the bytes are HTTP
        bad,         // a PROXY header, but broken or too long
        local,       // a header without a client address
        proxied,     // a header naming the client in `client`
    };
    State state = State::incomplete;
    size_t length = 0;  // bytes of the header, for local and proxied
    IpAddress client;
};

constexpr size_t PROXY_V1_LIMIT = 107;
constexpr size_t PROXY_V2_LIMIT = 16 + 1024;

ProxyHeader read_proxy_header(std::string_view bytes);
