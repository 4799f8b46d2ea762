#pragma once
// Whether the cross-origin isolation headers (COOP and COEP) take effect on a page.
//
// Browsers honour them only in a secure context: a page served over https, or from the loopback
// names (localhost, 127.0.0.0/8, [::1]). Anywhere else (a LAN address over plain http) they
// are ignored, and Chromium logs an error for every page load that carries them, so the server
// sends them only where they work. A TLS front (haproxy, a CDN) says the player's scheme in
// X-Forwarded-Proto.

#include <string_view>

// `host` is the request's Host header (a name or address, with an optional port).
bool isolation_takes_effect(std::string_view host, std::string_view forwarded_proto);
