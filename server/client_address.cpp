/*
 * Turns header and option text into addresses and ranges, and decides which address a request is
 * counted under. forwarded_client collects the entries of every header line through
 * split_forwarded, then reads them from the right with read_forwarded_entry and stops at the first
 * one the rules do not trust. Range parsing, trust checks and keys all go through plain_address
 * first, so an IPv4-mapped IPv6 address and its IPv4 form match and print alike. Entries are views
 * into the caller's header text, which has to outlive them. forwarded_client is not given the
 * peer's address, so whether that peer may speak for others has to be settled before the call.
 */
#include "server/client_address.h"

#include <charconv>

namespace {

// No real chain of proxies is this long; a header with more entries is someone's invention.
constexpr size_t MAX_HOPS = 32;

// Strips spaces and tabs only, so other control characters stay in the text for the later checks
// to refuse.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The characters of an HTTP token. Colons and brackets are not among them, so in Forwarded an IPv6
// address or a port gets through only inside quotes.
bool is_token_char(char ch) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(ch) != std::string_view::npos;
}

// Folds only `text`, so `lower` has to be lower case already. ASCII only, whatever the locale.
bool equals_lower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        if (ch != lower[i]) return false;
    }
    return true;
}

// Checks the port and drops its value. Five digits at most keep the number at 99999 or less before
// the 65535 test, and the end test refuses trailing text such as "80x".
bool read_port(std::string_view text) {
    if (text.empty() || text.size() > 5) return false;
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    return ec == std::errc() && end == text.data() + text.size() && port <= 65535;
}

// Network byte order from index 0 for both families, the rest zero, so same_prefix can count bits
// from the front without knowing the family.
std::array<uint8_t, 16> bytes_of(const IpAddress& address) {
    std::array<uint8_t, 16> out{};
    if (address.is_v4()) {
        const auto v4 = address.to_v4().to_bytes();
        std::copy(v4.begin(), v4.end(), out.begin());
    } else {
        out = address.to_v6().to_bytes();
    }
    return out;
}

bool same_prefix(const std::array<uint8_t, 16>& a, const std::array<uint8_t, 16>& b, int bits) {
    for (int i = 0; i < bits / 8; ++i) {
        if (a[i] != b[i]) return false;
    }
    // Needed for /128 too, where the lines below would read index 16, past the end. With /0 no
    // byte is compared and every address matches.
    if (bits % 8 == 0) return true;
    const uint8_t mask = static_cast<uint8_t>(0xFF << (8 - bits % 8));
    return (a[bits / 8] & mask) == (b[bits / 8] & mask);
}

// One element of Forwarded: its for= value (unquoted), or "" when it has none. False when the
// element is not made of token=value pairs.
bool forwarded_for(std::string_view element, std::string_view& value) {
    value = {};
    while (!element.empty()) {
        // Cuts at ';' without regard to quotes. A quoted value holding one loses its closing quote
        // here and is then refused, since a quote is not a token character.
        const size_t semi = element.find(';');
        const std::string_view pair = trim(element.substr(0, semi));
        // One ';' at the very end is accepted, because the loop ends on an empty element. An empty
        // pair elsewhere has no '=' and is refused.
        element = semi == std::string_view::npos ? std::string_view() : element.substr(semi + 1);
        const size_t eq = pair.find('=');
        if (eq == 0 || eq == std::string_view::npos) return false;
        const std::string_view key = pair.substr(0, eq);
        std::string_view v = pair.substr(eq + 1);
        for (char ch : key) {
            if (!is_token_char(ch)) return false;
        }
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
            v = v.substr(1, v.size() - 2);
            // Nothing a proxy writes needs an escape; refusing them keeps one way to read it.
            if (v.find_first_of("\"\\") != std::string_view::npos) return false;
        } else {
            if (v.empty()) return false;
            for (char ch : v) {
                if (!is_token_char(ch)) return false;
            }
        }
        if (equals_lower(key, "for")) {
            if (!value.empty()) return false;  // two for= in one element
            value = v;
        }
    }
    return true;
}

}  // namespace

std::optional<AddressRange> AddressRange::parse(std::string_view text) {
    const size_t slash = text.find('/');
    const std::optional<IpAddress> address = read_address(text.substr(0, slash));
    if (!address) return std::nullopt;
    const IpAddress plain = plain_address(*address);
    AddressRange range;
    range.v4 = plain.is_v4();
    range.bytes = bytes_of(plain);
    const int most = range.v4 ? 32 : 128;
    range.bits = most;
    if (slash != std::string_view::npos) {
        const std::string_view bits = text.substr(slash + 1);
        int n = -1;
        const auto [end, ec] = std::from_chars(bits.data(), bits.data() + bits.size(), n);
        if (bits.empty() || bits.size() > 3 || ec != std::errc() || end != bits.data() + bits.size()) {
            return std::nullopt;
        }
        // from_chars reads a minus sign into an int, so "-1" gets this far and has to be refused
        // here.
        if (n < 0 || n > most) return std::nullopt;
        range.bits = n;
    }
    return range;
}

bool AddressRange::contains(const IpAddress& address) const {
    const IpAddress plain = plain_address(address);
    if (plain.is_v4() != v4) return false;
    return same_prefix(bytes, bytes_of(plain), bits);
}

// Ranges are added as they are read, so those before a bad entry stay in `trusted` when this
// returns false. An empty list or a trailing comma gives an empty item, which is an error.
bool ClientAddressRules::add_trusted(std::string_view list, std::string& error) {
    while (true) {
        const size_t comma = list.find(',');
        const std::string_view item = trim(list.substr(0, comma));
        const std::optional<AddressRange> range = AddressRange::parse(item);
        if (!range) {
            error = "not an address or CIDR range: " + std::string(item);
            return false;
        }
        trusted.push_back(*range);
        if (comma == std::string_view::npos) return true;
        list = list.substr(comma + 1);
    }
}

bool ClientAddressRules::trusts(const IpAddress& address) const {
    for (const AddressRange& range : trusted) {
        if (range.contains(address)) return true;
    }
    return false;
}

std::string ClientAddressRules::key(const IpAddress& address) const {
    const IpAddress plain = plain_address(address);
    if (plain.is_v4() || ipv6_prefix >= 128) return plain.to_string();
    std::array<uint8_t, 16> bytes = plain.to_v6().to_bytes();
    // Clears every bit after the prefix so that all addresses under it share one key. With a
    // prefix of 61, bit 61 is in byte 7 and 0x80 >> 5 is 0x04, so that byte is masked with 0xFB.
    // The prefix must not be negative, as it becomes an index.
    for (int bit = ipv6_prefix; bit < 128; ++bit) bytes[bit / 8] &= static_cast<uint8_t>(~(0x80 >> (bit % 8)));
    return boost::asio::ip::address_v6(bytes).to_string() + "/" + std::to_string(ipv6_prefix);
}

IpAddress plain_address(const IpAddress& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        // This conversion throws for an address that is not mapped, hence the test before it.
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
    }
    return address;
}

std::optional<IpAddress> read_address(std::string_view text) {
    // inet_pton underneath: no octal, no short IPv4 forms, no blanks; zones are refused here.
    if (text.empty() || text.size() > 45 || text.find('%') != std::string_view::npos) return std::nullopt;
    // With an error code, bad text comes back as a result instead of an exception.
    boost::system::error_code ec;
    const IpAddress address = boost::asio::ip::make_address(std::string(text), ec);
    if (ec) return std::nullopt;
    return address;
}

std::optional<IpAddress> read_forwarded_entry(std::string_view entry) {
    if (entry.starts_with('[')) {
        const size_t close = entry.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view rest = entry.substr(close + 1);
        if (!rest.empty() && !(rest.front() == ':' && read_port(rest.substr(1)))) return std::nullopt;
        const std::optional<IpAddress> address = read_address(entry.substr(1, close - 1));
        if (!address || !address->is_v6()) return std::nullopt;
        return address;
    }
    const size_t colon = entry.find(':');
    // Even the shortest IPv6 text, "::", has two colons, so a single one can only set off a port.
    if (colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos) {
        // One colon: IPv4 with a port.
        if (!read_port(entry.substr(colon + 1))) return std::nullopt;
        const std::optional<IpAddress> address = read_address(entry.substr(0, colon));
        if (!address || !address->is_v4()) return std::nullopt;
        return address;
    }
    return read_address(entry);
}

// Appends to `entries` without clearing it, so that the hop limit counts across all lines of the
// header.
bool split_forwarded(std::string_view value, ForwardedHeader header, std::vector<std::string_view>& entries) {
    // Commas inside a quoted Forwarded value are not separators; none of the values read here
    // may hold one, so a quote with a comma inside is refused by the element reader.
    while (true) {
        // Tested before each push, so a last item can still leave 33 entries; forwarded_client
        // checks the total again.
        if (entries.size() > MAX_HOPS) return false;
        const size_t comma = value.find(',');
        const std::string_view item = trim(value.substr(0, comma));
        if (header == ForwardedHeader::x_forwarded_for) {
            if (item.empty()) return false;
            for (char ch : item) {
                if (ch <= ' ' || ch == 0x7f || ch == '"') return false;
            }
            entries.push_back(item);
        } else {
            std::string_view for_value;
            if (item.empty() || !forwarded_for(item, for_value)) return false;
            // An element without for= is kept as an empty entry, so it holds its place in the
            // chain. If the walk reaches it, it cannot be read and no client is named.
            entries.push_back(for_value);
        }
        if (comma == std::string_view::npos) return true;
        value = value.substr(comma + 1);
    }
}

std::optional<IpAddress> forwarded_client(const std::vector<std::string_view>& values, ForwardedHeader header,
                                          const ClientAddressRules& rules) {
    if (values.empty()) return std::nullopt;
    std::vector<std::string_view> entries;
    for (std::string_view value : values) {
        // Malformed text refuses the whole header, even when it stands left of the entry that
        // would have been chosen.
        if (!split_forwarded(value, header, entries)) return std::nullopt;
    }
    if (entries.size() > MAX_HOPS) return std::nullopt;
    std::optional<IpAddress> last;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const std::optional<IpAddress> address = read_forwarded_entry(*it);
        if (!address) return std::nullopt;
        last = plain_address(*address);
        if (!rules.trusts(*last)) return last;
    }
    // Every hop is a proxy we trust: the left-most is as near to the client as we can see.
    return last;
}
