/*
 * Decides from two request headers whether a page counts as a secure context. An https scheme
 * settles it at once; failing that, the host is stripped of its port, lowercased and compared with
 * the loopback names, 127.x.x.x addresses being parsed part by part.
 */
#include "server/isolation.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The host without its port: "[::1]:4173" -> "[::1]", "127.0.0.1:80" -> "127.0.0.1".
std::string_view without_port(std::string_view host) {
    // An IPv6 literal has colons of its own, so the closing bracket marks its end; without one the
    // text stays whole.
    if (host.starts_with('[')) {
        const size_t close = host.find(']');
        return close == std::string_view::npos ? host : host.substr(0, close + 1);
    }
    const size_t colon = host.rfind(':');
    return colon == std::string_view::npos ? host : host.substr(0, colon);
}

// 127.0.0.0/8 written as four decimal numbers.
bool loopback_v4(std::string_view h) {
    int parts = 0;
    size_t at = 0;
    // The bound is inclusive so that a trailing dot, as in "127.0.0.1.", yields an empty last part
    // and is refused.
    while (at <= h.size()) {
        const size_t dot = std::min(h.find('.', at), h.size());
        const std::string_view part = h.substr(at, dot - at);
        if (part.empty() || part.size() > 3) return false;
        int v = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        if (v > 255 || (parts == 0 && v != 127)) return false;
        ++parts;
        at = dot + 1;
    }
    return parts == 4;
}

}  // namespace

bool isolation_takes_effect(std::string_view host, std::string_view forwarded_proto) {
    // A front may list the schemes of several hops; the first is the player's.
    const std::string proto = lower(forwarded_proto.substr(0, forwarded_proto.find(',')));
    if (proto.find("https") != std::string::npos) return true;
    const std::string h = lower(without_port(host));
    return h == "localhost" || h.ends_with(".localhost") || h == "[::1]" || loopback_v4(h);
}
