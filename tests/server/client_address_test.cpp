// The readers of what proxies say about a client: PROXY protocol headers (v1 and v2), the
// X-Forwarded-For and Forwarded headers, address ranges, and the key under which a client is
// limited. Tables of what a proxy really sends, and of what a client might forge.

#include <gtest/gtest.h>

#include "server/client_address.h"
#include "server/proxy_header.h"

namespace {

using State = ProxyHeader::State;

// Feeds tables of input to the readers of client addresses and compares each result with the
// expected one. v2() and the two body builders assemble binary PROXY headers, which go with text
// ones through read_proxy_header. trusting() builds the rules that forwarded_client needs to tell
// proxies from clients in a header, and the last test asks such rules directly about ranges, limit
// keys and bad lists.
std::string v2(uint8_t version_command, uint8_t family, std::string body) {
    // The signature contains a zero byte, so its length of 12 is given; without it the string
    // would end after four bytes.
    std::string out("\r\n\r\n\0\r\nQUIT\n", 12);
    // The high half of this byte is the version and the low half the command: 0x21 is version 2,
    // command 1. The table varies each half on its own.
    out += static_cast<char>(version_command);
    out += static_cast<char>(family);
    // The body length goes out as two bytes, high byte first: 36 becomes 00 24 and 2000 becomes 07
    // D0. With the 12 signature bytes, a full header is 16 bytes plus the body.
    out += static_cast<char>(body.size() >> 8);
    out += static_cast<char>(body.size() & 0xFF);
    return out + body;
}

// 192.0.2.7 -> 127.0.0.1, ports 5555 -> 4173.
std::string v4_body() { return std::string("\xC0\x00\x02\x07\x7F\x00\x00\x01\x15\xB3\x10\x4D", 12); }

// The 36 bytes are two 16-byte addresses and two 2-byte ports. Bytes 0 to 15 spell the source
// 2001:db8::9, byte 31 completes the destination ::1, and the ports stay zero.
std::string v6_body() {
    std::string body(36, '\0');
    body[0] = '\x20';
    body[1] = '\x01';
    body[2] = '\x0d';
    body[3] = '\xb8';
    body[15] = '\x09';
    body[31] = '\x01';
    return body;
}

// `bytes` is a std::string because binary headers contain zero bytes, which a C string would cut
// off.
struct HeaderCase {
    const char* name;
    std::string bytes;
    State state;
    size_t length;       // for local and proxied
    const char* client;  // for proxied
};

TEST(ProxyHeader, ReadsWhatProxiesSendAndRefusesTheRest) {
    const std::string http = "GET / HTTP/1.1\r\n";
    const std::string v1 = "PROXY TCP4 192.0.2.7 127.0.0.1 5555 4173\r\n";
    // One extra field after the addresses: type 4, length 2 in two bytes, then "hi". These 5 bytes
    // count toward the header, giving 16 + 12 + 5 = 33 in its row.
    const std::string tlv = std::string("\x04\x00\x02hi", 5);
    // Incomplete means the bytes could still become a header, absent that they no longer can: "P"
    // may grow into "PROXY", but "POST" may not. Well-formed headers without a usable TCP client,
    // such as UNKNOWN, unix or UDP, count as local and still have a length to skip. A 12-byte body
    // is too short for the IPv6 family, which needs 36, so that header is bad.
    const HeaderCase cases[] = {
        {"v1 tcp4", v1 + http, State::proxied, v1.size(), "192.0.2.7"},
        {"v1 tcp6", "PROXY TCP6 2001:db8::9 ::1 1 2\r\n", State::proxied, 32, "2001:db8::9"},
        {"v1 unknown", "PROXY UNKNOWN\r\n" + http, State::local, 15, ""},
        {"v1 unknown with addresses", "PROXY UNKNOWN ffff:: ::1 1 2\r\n", State::local, 30, ""},
        {"v1 half", "PROXY TCP4 192.0.2.7 127.0", State::incomplete, 0, ""},
        {"v1 first letter", "P", State::incomplete, 0, ""},
        {"post is http", "POST /api/poll HTTP/1.1\r\n", State::absent, 0, ""},
        {"get is http", http, State::absent, 0, ""},
        {"v1 family mismatch", "PROXY TCP4 2001:db8::9 ::1 1 2\r\n", State::bad, 0, ""},
        {"v1 double space", "PROXY TCP4  192.0.2.7 127.0.0.1 1 2\r\n", State::bad, 0, ""},
        {"v1 port too big", "PROXY TCP4 192.0.2.7 127.0.0.1 65536 2\r\n", State::bad, 0, ""},
        {"v1 port leading zero", "PROXY TCP4 192.0.2.7 127.0.0.1 01 2\r\n", State::bad, 0, ""},
        {"v1 short ipv4", "PROXY TCP4 192.0.2 127.0.0.1 1 2\r\n", State::bad, 0, ""},
        {"v1 missing port", "PROXY TCP4 192.0.2.7 127.0.0.1 1\r\n", State::bad, 0, ""},
        {"v1 bare lf", "PROXY TCP4 192.0.2.7\n", State::bad, 0, ""},
        {"v1 zone", "PROXY TCP6 fe80::1%eth0 ::1 1 2\r\n", State::bad, 0, ""},
        {"v1 too long", "PROXY TCP4 " + std::string(120, '1'), State::bad, 0, ""},
        {"v2 tcp4", v2(0x21, 0x11, v4_body()) + http, State::proxied, 28, "192.0.2.7"},
        {"v2 tcp4 with tlv", v2(0x21, 0x11, v4_body() + tlv), State::proxied, 33, "192.0.2.7"},
        {"v2 tcp6", v2(0x21, 0x21, v6_body()), State::proxied, 52, "2001:db8::9"},
        {"v2 local", v2(0x20, 0x00, ""), State::local, 16, ""},
        {"v2 unspec", v2(0x21, 0x00, ""), State::local, 16, ""},
        {"v2 unix", v2(0x21, 0x31, std::string(216, 'x')), State::local, 232, ""},
        {"v2 udp", v2(0x21, 0x12, v4_body()), State::local, 28, ""},
        {"v2 half signature", std::string("\r\n\r\n\0\r\n", 7), State::incomplete, 0, ""},
        {"v2 half body", v2(0x21, 0x11, v4_body()).substr(0, 20), State::incomplete, 0, ""},
        {"v2 version 1", v2(0x11, 0x11, v4_body()), State::bad, 0, ""},
        {"v2 command 2", v2(0x22, 0x11, v4_body()), State::bad, 0, ""},
        {"v2 short for its family", v2(0x21, 0x21, v4_body()), State::bad, 0, ""},
        {"v2 family 4", v2(0x21, 0x41, v4_body()), State::bad, 0, ""},
        {"v2 too long", v2(0x21, 0x11, std::string(2000, 'x')), State::bad, 0, ""},
        {"crlf then http", "\r\nGET / HTTP/1.1\r\n", State::absent, 0, ""},
    };
    for (const HeaderCase& c : cases) {
        const ProxyHeader header = read_proxy_header(c.bytes);
        EXPECT_EQ(header.state, c.state) << c.name;
        // The length covers the header alone, so in rows with `http` appended it marks where the
        // request begins.
        if (c.state == State::local || c.state == State::proxied) EXPECT_EQ(header.length, c.length) << c.name;
        if (c.state == State::proxied) EXPECT_EQ(header.client.to_string(), c.client) << c.name;
    }
}

ClientAddressRules trusting(const char* list) {
    ClientAddressRules rules;
    std::string error;
    // EXPECT and not ASSERT, because gtest's fatal checks can only be used in functions that
    // return void.
    EXPECT_TRUE(rules.add_trusted(list, error)) << error;
    return rules;
}

struct ForwardCase {
    const char* name;
    // The views point at string literals, which live as long as the program, so the table holds no
    // dangling text.
    std::vector<std::string_view> values;  // one per header line
    ForwardedHeader header;
    const char* client;  // "" for none
};

TEST(ForwardedHeaders, TheRightMostHopThatIsNotAProxyIsTheClient) {
    // The space after the comma is accepted here, whereas the last test refuses one inside an
    // entry.
    const ClientAddressRules rules = trusting("10.0.0.0/8, fd00::/8");
    constexpr ForwardedHeader XFF = ForwardedHeader::x_forwarded_for;
    constexpr ForwardedHeader FWD = ForwardedHeader::forwarded;
    const ForwardCase cases[] = {
        {"one hop", {"192.0.2.7"}, XFF, "192.0.2.7"},
        {"forged on the left", {"6.6.6.6, 192.0.2.7"}, XFF, "192.0.2.7"},
        {"proxies on the right", {"192.0.2.7, 10.1.2.3,10.9.9.9"}, XFF, "192.0.2.7"},
        {"two header lines", {"6.6.6.6", "192.0.2.7, 10.0.0.1"}, XFF, "192.0.2.7"},
        {"only proxies", {"10.0.0.1, 10.0.0.2"}, XFF, "10.0.0.1"},
        {"port", {"192.0.2.7:5555"}, XFF, "192.0.2.7"},
        {"ipv6", {"2001:db8::1"}, XFF, "2001:db8::1"},
        {"ipv6 bracketed with port", {"[2001:db8::1]:443"}, XFF, "2001:db8::1"},
        {"mapped ipv4", {"::ffff:192.0.2.7"}, XFF, "192.0.2.7"},
        {"unknown stops the walk", {"192.0.2.7, unknown"}, XFF, ""},
        {"garbage stops the walk", {"192.0.2.7, not-an-ip"}, XFF, ""},
        {"empty entry", {"192.0.2.7,,"}, XFF, ""},
        {"empty header", {""}, XFF, ""},
        {"no header", {}, XFF, ""},
        {"short ipv4", {"192.0.2"}, XFF, ""},
        {"octal", {"0300.0.2.7"}, XFF, ""},
        {"zone", {"fe80::1%eth0"}, XFF, ""},
        {"too many hops", {std::string_view("1.1.1.1,1.1.1.1,1.1.1.1,1.1.1.1,1.1.1.1,1.1.1.1,1.1.1.1,1.1.1.1,"
                                            "1.1.1.1,1.1.1.1,1.1.1.1,1.1.1.1,1.1.1.1,1.1.1.1,1.1.1.1,1.1.1.1,"
                                            "1.1.1.1,1.1.1.1,1.1.1.1,1.1.1.1,1.1.1.1,1.1.1.1,1.1.1.1,1.1.1.1,"
                                            "1.1.1.1,1.1.1.1,1.1.1.1,1.1.1.1,1.1.1.1,1.1.1.1,1.1.1.1,1.1.1.1,"
                                            "1.1.1.1,1.1.1.1")},
         XFF, ""},
        {"forwarded", {"for=192.0.2.7;proto=http;by=10.0.0.1"}, FWD, "192.0.2.7"},
        {"forwarded chain", {"for=6.6.6.6, for=192.0.2.7, for=10.0.0.5"}, FWD, "192.0.2.7"},
        {"forwarded quoted ipv6", {"for=\"[2001:db8:cafe::17]:4711\""}, FWD, "2001:db8:cafe::17"},
        {"forwarded key case", {"For=192.0.2.7"}, FWD, "192.0.2.7"},
        {"forwarded obfuscated", {"for=_hidden"}, FWD, ""},
        {"forwarded no for", {"proto=https"}, FWD, ""},
        {"forwarded two fors", {"for=1.2.3.4;for=192.0.2.7"}, FWD, ""},
        {"forwarded escape", {"for=\"192.0.2.7\\\"\""}, FWD, ""},
        {"forwarded bare ipv6", {"for=2001:db8::1"}, FWD, ""},
    };
    for (const ForwardCase& c : cases) {
        const std::optional<IpAddress> client = forwarded_client(c.values, c.header, rules);
        // No client is turned into an empty string, which is how the table writes it.
        EXPECT_EQ(client ? client->to_string() : std::string(), c.client) << c.name;
    }
}

TEST(ClientAddressRules, RangesAndKeys) {
    const ClientAddressRules rules = trusting("127.0.0.1,192.168.0.0/16,2001:db8:aa::/48");
    // Dereferences the result unchecked, so it may only be given text that read_address can read.
    const auto at = [](const char* text) { return *read_address(text); };
    EXPECT_TRUE(rules.trusts(at("127.0.0.1")));
    EXPECT_FALSE(rules.trusts(at("127.0.0.2")));
    EXPECT_TRUE(rules.trusts(at("192.168.44.1")));
    EXPECT_TRUE(rules.trusts(at("::ffff:192.168.1.1"))) << "a mapped IPv4 is that IPv4";
    EXPECT_TRUE(rules.trusts(at("2001:db8:aa:ffff::1")));
    EXPECT_FALSE(rules.trusts(at("2001:db8:ab::1")));
    EXPECT_FALSE(ClientAddressRules().trusts(at("127.0.0.1"))) << "nobody is trusted by default";

    EXPECT_EQ(rules.key(at("192.0.2.7")), "192.0.2.7");
    EXPECT_EQ(rules.key(at("::ffff:192.0.2.7")), "192.0.2.7");
    // By default an IPv6 client is limited by its first 64 bits, the first four groups, so
    // changing the rest of the address gives no new key.
    EXPECT_EQ(rules.key(at("2001:db8:1:2:3:4:5:6")), "2001:db8:1:2::/64");
    ClientAddressRules wide;
    wide.ipv6_prefix = 56;
    // 56 bits are three whole groups and the upper half of the fourth, so 02ff is cut to 0200.
    EXPECT_EQ(wide.key(at("2001:db8:1:2ff:3:4:5:6")), "2001:db8:1:200::/56");
    // At 128 nothing is cut off, and the key is the plain address without a suffix.
    wide.ipv6_prefix = 128;
    EXPECT_EQ(wide.key(at("2001:db8::6")), "2001:db8::6");

    for (const char* bad : {"", "10.0.0.0/33", "10.0.0.0/", "10.0.0.0/-1", "::/129", "hello", "10.0.0.0/8x",
                            "10.0.0.0/8,", "1.2.3.4/ 8"}) {
        // Fresh rules and a fresh error text per list, so a message left by an earlier one cannot
        // satisfy the check below.
        ClientAddressRules r;
        std::string error;
        EXPECT_FALSE(r.add_trusted(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

}  // namespace
