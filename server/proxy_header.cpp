/*
 * Decides from the first bytes of a connection which header state they are in, and keeps nothing
 * between calls. read_proxy_header tells the two versions apart by their opening bytes, then gives
 * a complete v1 line to read_v1 or the bytes from the signature on to read_v2. After incomplete,
 * the caller has to pass the same bytes again with more behind them, since reading starts over at
 * byte zero.
 */
#include "server/proxy_header.h"

#include <array>
#include <charconv>

namespace {

constexpr std::string_view V1_START = "PROXY ";
// The length is given because the signature holds a zero byte; without it the view would end after
// four bytes.
constexpr std::string_view V2_SIGNATURE{"\r\n\r\n\0\r\nQUIT\n", 12};

using State = ProxyHeader::State;

ProxyHeader with(State state, size_t length = 0) {
    ProxyHeader header;
    header.state = state;
    header.length = length;
    return header;
}

// Whether `bytes` is `prefix`, or could still grow into it.
bool starts_like(std::string_view bytes, std::string_view prefix) {
    // Comparing only the shorter length lets PRO match the v1 start, so a header split across
    // reads is waited for.
    const size_t n = std::min(bytes.size(), prefix.size());
    return bytes.substr(0, n) == prefix.substr(0, n);
}

bool v1_port(std::string_view text) {
    // At most five digits, so the value cannot overflow, and 65536 to 99999 are left for the last
    // comparison to refuse. A lone 0 passes, 080 does not.
    if (text.empty() || text.size() > 5 || (text.size() > 1 && text.front() == '0')) return false;
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    return ec == std::errc() && end == text.data() + text.size() && port <= 65535;
}

// "TCP4 SRC DST SPORT DPORT" (the line without "PROXY " and CRLF).
ProxyHeader read_v1(std::string_view line, size_t length) {
    if (line == "UNKNOWN" || line.starts_with("UNKNOWN ")) return with(State::local, length);
    std::array<std::string_view, 5> parts;
    for (size_t i = 0; i < parts.size(); ++i) {
        const size_t space = line.find(' ');
        // A space must follow each of the first four words and none the fifth, so a missing or a
        // sixth word is refused.
        if ((space == std::string_view::npos) != (i + 1 == parts.size())) return with(State::bad);
        parts[i] = line.substr(0, space);
        if (parts[i].empty()) return with(State::bad);
        line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    }
    const bool v4 = parts[0] == "TCP4";
    if (!v4 && parts[0] != "TCP6") return with(State::bad);
    const std::optional<IpAddress> source = read_address(parts[1]);
    const std::optional<IpAddress> destination = read_address(parts[2]);
    if (!source || !destination || source->is_v4() != v4 || destination->is_v4() != v4) return with(State::bad);
    if (!v1_port(parts[3]) || !v1_port(parts[4])) return with(State::bad);
    ProxyHeader header = with(State::proxied, length);
    header.client = *source;
    return header;
}

ProxyHeader read_v2(std::string_view bytes) {
    if (bytes.size() < 16) return with(State::incomplete);
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    const uint8_t version = byte(12) >> 4;
    const uint8_t command = byte(12) & 0x0F;
    if (version != 2 || command > 1) return with(State::bad);
    // High byte first: 0x01 then 0x02 gives 258.
    const size_t body = (size_t{byte(14)} << 8) | byte(15);
    // Checked before waiting for the body, so an oversized length is refused from the first 16
    // bytes alone.
    if (16 + body > PROXY_V2_LIMIT) return with(State::bad);
    if (bytes.size() < 16 + body) return with(State::incomplete);
    const size_t length = 16 + body;
    if (command == 0) return with(State::local, length);  // LOCAL: the proxy's own connection
    const uint8_t family = byte(13) >> 4;
    const uint8_t transport = byte(13) & 0x0F;
    if (transport > 2 || family > 3) return with(State::bad);
    // Only TCP over IPv4 or IPv6 names a client we can limit; UNSPEC, UDP and UNIX do not.
    if (transport != 1 || (family != 1 && family != 2)) return with(State::local, length);
    // Two addresses and two 2-byte ports: 4+4+2+2 is 12, 16+16+2+2 is 36. The source address comes
    // first, at byte 16.
    const size_t needed = family == 1 ? 12 : 36;
    if (body < needed) return with(State::bad);
    ProxyHeader header = with(State::proxied, length);
    if (family == 1) {
        boost::asio::ip::address_v4::bytes_type raw;
        for (size_t i = 0; i < raw.size(); ++i) raw[i] = byte(16 + i);
        header.client = boost::asio::ip::address_v4(raw);
    } else {
        boost::asio::ip::address_v6::bytes_type raw;
        for (size_t i = 0; i < raw.size(); ++i) raw[i] = byte(16 + i);
        header.client = boost::asio::ip::address_v6(raw);
    }
    return header;
}

}  // namespace

ProxyHeader read_proxy_header(std::string_view bytes) {
    if (bytes.empty()) return with(State::incomplete);
    if (starts_like(bytes, V2_SIGNATURE)) {
        if (bytes.size() < V2_SIGNATURE.size()) return with(State::incomplete);
        return read_v2(bytes);
    }
    if (!starts_like(bytes, V1_START)) return with(State::absent);
    const size_t end = bytes.substr(0, PROXY_V1_LIMIT).find("\r\n");
    if (end == std::string_view::npos) {
        if (bytes.size() >= PROXY_V1_LIMIT) return with(State::bad);
        // A bare LF or a control byte already there can never end well.
        for (char ch : bytes) {
            // A CR is let through because its LF may be the next byte to arrive.
            if (static_cast<unsigned char>(ch) < 0x20 && ch != '\r') return with(State::bad);
        }
        return with(State::incomplete);
    }
    if (bytes.size() < V1_START.size()) return with(State::incomplete);
    // For "PROXY UNKNOWN" and its CRLF, end is 13: the line is the 7 characters of UNKNOWN and the
    // header length is 15.
    const std::string_view line = bytes.substr(V1_START.size(), end - V1_START.size());
    for (char ch : line) {
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) return with(State::bad);
    }
    return read_v1(line, end + 2);
}
