// Where the cross-origin isolation headers take effect: https (also behind a TLS front) and the
// loopback names; not plain http on a LAN address or a public name.
#include <gtest/gtest.h>

#include "server/isolation.h"

TEST(Isolation, OnlySecureContextsGetTheHeaders) {
    struct Case {
        const char* host;
        const char* proto;
        bool isolate;
    } const cases[] = {
        {"localhost:4173", "", true},
        {"LOCALHOST", "", true},
        {"game.localhost:8080", "", true},
        {"127.0.0.1:4173", "", true},
        {"127.1.2.3", "", true},
        {"[::1]:4173", "", true},
        {"192.168.1.20:4173", "", false},
        {"10.0.0.7", "", false},
        {"128.0.0.1", "", false},
        {"127.0.0.1.example.com", "", false},
        {"localhost.example.com", "", false},
        {"[::2]:4173", "", false},
        {"play.example.com", "", false},
        {"play.example.com", "https", true},
        {"play.example.com", "HTTPS, http", true},
        {"play.example.com", "http, https", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isolation_takes_effect(c.host, c.proto), c.isolate) << c.host << " / " << c.proto;
    }
}
