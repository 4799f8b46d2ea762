// The race server behind a real HAProxy or nginx, as the README deploys it: through HAProxy with
// the PROXY protocol (v2) and with X-Forwarded-For, and through nginx with X-Forwarded-For, two
// households race to a win that counts on the board, and one client flooding is refused while
// the other is served. Without --trusted-proxy naming the
// peer, a forged X-Forwarded-For or PROXY header changes nothing; IPv6 clients named by a
// trusted proxy are limited per /64.

#include <memory>

#include "proxy_process.h"
#include "live_server.h"
#include "raw_connection.h"

namespace {

// The winner's row on the races board once the store has it (null when there is none by then).
json races_row(uint16_t port, const std::string& name, bool expect_one) {
    HttpClient http(port);
    const auto ask = [&] { return http.post("board/top", {{"kind", "races"}, {"name", name}}).json; };
    if (!expect_one) return ask()["you"];
    return ask_until(ask, [](const json& top) { return top.is_object() && !top["you"].is_null(); })["you"];
}

// Sends `count` GETs of /livez from `client`; how many were refused with 429.
int refused_of(HttpClient& client, int count) {
    int refused = 0;
    for (int i = 0; i < count; ++i) refused += client.get("/livez").status == 429 ? 1 : 0;
    return refused;
}

struct ProxyMode {
    const char* name;
    bool nginx;
    const char* server_options;  // HAProxy: appended to the backend's server line
    const char* backend_options;
};

void PrintTo(const ProxyMode& mode, std::ostream* out) { *out << mode.name; }

// The README's recipes: HAProxy with the PROXY protocol or with X-Forwarded-For, and nginx.
const ProxyMode MODES[] = {
    {"haproxy_proxy_protocol_v2", false, " send-proxy-v2", ""},
    {"haproxy_x_forwarded_for", false, "", "    option forwardfor\n"},
    {"nginx_x_forwarded_for", true, "", ""},
};

// A race server trusting 127.0.0.1 (where the proxy connects from) behind the proxy of `mode`.
class BehindAProxy : public ::testing::TestWithParam<ProxyMode> {
protected:
    void start(std::vector<std::string> extra = {}) {
        std::vector<std::string> flags = ServerProcess::quick_timings();
        flags.insert(flags.end(), {"--trusted-proxy", "127.0.0.1"});
        flags.insert(flags.end(), extra.begin(), extra.end());
        server = std::make_unique<ServerProcess>(data.path(), flags);
        ASSERT_TRUE(server->started()) << server->output();
        const std::string to = "127.0.0.1:" + std::to_string(server->port());
        if (GetParam().nginx) {
            proxy = std::make_unique<NginxProcess>("            proxy_pass http://" + to +
                                                   ";\n"
                                                   "            proxy_http_version 1.1;\n"
                                                   "            proxy_set_header Connection \"\";\n"
                                                   "            proxy_set_header Host $host;\n"
                                                   "            proxy_set_header X-Forwarded-For $remote_addr;\n");
        } else {
            proxy = std::make_unique<HaproxyProcess>(std::string(GetParam().backend_options) +
                                                     "    option httpchk GET /livez\n"
                                                     "    server race1 " +
                                                     to + GetParam().server_options +
                                                     " check inter 500ms fall 2 rise 1\n");
        }
        if (!proxy->started()) GTEST_SKIP() << proxy->skip_reason();
    }

    TempDir data;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<ProxyProcess> proxy;
};

TEST_P(BehindAProxy, TwoHouseholdsRaceToAWinThatCountsOnTheBoard) {
    start();
    if (IsSkipped()) return;
    Player a(proxy->port(), "127.0.0.2");
    Player b(proxy->port(), "127.0.0.3");
    race_to_win(a, b, "Ada", "Bob");
    EXPECT_EQ(races_row(server->port(), "Ada", true)["value"], 1) << server->output();
    // The log names each household by the address the proxy gave.
    EXPECT_TRUE(server->prints("created (friends) by \"Ada\" client=127.0.0.2")) << server->output();
    EXPECT_TRUE(server->prints("joined by \"Bob\" client=127.0.0.3")) << server->output();

    // One household on both seats, through the same proxy: no win for the board.
    Player c(proxy->port(), "127.0.0.4");
    Player d(proxy->port(), "127.0.0.4");
    race_to_win(c, d, "Cy", "Dee");
    EXPECT_TRUE(server->prints("not counted for the board: both seats came from one address"));
    EXPECT_TRUE(races_row(server->port(), "Cy", false).is_null());
}

TEST_P(BehindAProxy, OneClientFloodingIsRefusedWhileTheOtherIsServed) {
    start({"--rate-limit", "1", "--rate-burst", "5"});
    if (IsSkipped()) return;
    HttpClient flood(proxy->port(), "127.0.0.2");
    HttpClient calm(proxy->port(), "127.0.0.3");
    EXPECT_GT(refused_of(flood, 60), 0);
    EXPECT_EQ(refused_of(calm, 3), 0) << "the proxy's other client shares nothing with the flood";
    EXPECT_TRUE(server->prints("client=127.0.0.2")) << "the refusal is logged with the client's address";
}

INSTANTIATE_TEST_SUITE_P(Recipes, BehindAProxy, ::testing::ValuesIn(MODES),
                         [](const auto& info) { return std::string(info.param.name); });

// A server started by each test with its own flags, reached directly.
class DirectServer : public LiveServerPerTest {
protected:
    void SetUp() override {}
    void start(std::vector<std::string> extra) {
        start_server(std::move(extra));
        LiveServer::SetUp();
    }
};

// A server that trusts a proxy elsewhere (127.0.0.9): whatever our headers say, we are us.
using UntrustedPeers = DirectServer;
const std::vector<std::string> ELSEWHERE = {"--trusted-proxy", "127.0.0.9"};

TEST_F(UntrustedPeers, AForgedForwardingHeaderDodgesNoLimit) {
    std::vector<std::string> flags = ELSEWHERE;
    flags.insert(flags.end(), {"--rate-limit", "1", "--rate-burst", "5"});
    start(flags);
    // Each of a flood's requests claims another address: it is still one address, refused.
    HttpClient flood(port(), "127.0.0.2");
    int refused = 0;
    for (int i = 0; i < 60; ++i) {
        flood.extra_headers = {{"X-Forwarded-For", "198.51.100." + std::to_string(i)},
                               {"Forwarded", "for=203.0.113." + std::to_string(i)}};
        refused += flood.get("/livez").status == 429 ? 1 : 0;
    }
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(server->prints("client=127.0.0.2"));
    EXPECT_EQ(server->output().find("client=198.51.100."), std::string::npos);
}

TEST_F(UntrustedPeers, AForgedForwardingHeaderMakesNoSecondHousehold) {
    start(ELSEWHERE);
    // Both seats from one address, one of them claiming another: no win for the board.
    Player a(port(), "127.0.0.3");
    Player b(port(), "127.0.0.3");
    b.http.extra_headers = {{"X-Forwarded-For", "127.0.0.4"}, {"Forwarded", "for=127.0.0.4"}};
    race_to_win(a, b, "Eve", "Fay");
    EXPECT_TRUE(server->prints("not counted for the board: both seats came from one address"));
    EXPECT_TRUE(races_row(port(), "Eve", false).is_null());
}

TEST_F(UntrustedPeers, APROXYHeaderFromAnUntrustedPeerIsRefused) {
    start(ELSEWHERE);
    const std::string v1 = "PROXY TCP4 198.51.100.7 127.0.0.1 5555 4173\r\n";
    const std::string v2_signature("\r\n\r\n\0\r\nQUIT\n", 12);
    for (const std::string& header : {v1, v2_signature + std::string("\x21\x11\x00\x0c", 4) + std::string(12, '\x01')}) {
        RawConnection raw(port(), "127.0.0.5");
        ASSERT_TRUE(raw.send(header + "GET /livez HTTP/1.1\r\nHost: x\r\n\r\n"));
        const std::string reply = raw.read_to_close();
        EXPECT_TRUE(reply.starts_with("HTTP/1.1 400")) << reply;
    }
}

// The test itself is the trusted proxy here, naming IPv6 clients in X-Forwarded-For.
using Ipv6Clients = DirectServer;

TEST_F(Ipv6Clients, OneSlash64IsOneHousehold) {
    start({"--trusted-proxy", "127.0.0.1", "--waiting-per-address", "2"});
    // Two addresses of one /64 share its waiting rooms...
    std::vector<std::unique_ptr<Player>> hosts;
    std::vector<int> statuses;
    for (const char* address : {"2001:db8:0:1::1", "2001:db8:0:1::2", "2001:db8:0:1:ffff::3"}) {
        hosts.push_back(std::make_unique<Player>(port()));
        hosts.back()->http.extra_headers = {{"X-Forwarded-For", address}};
        statuses.push_back(hosts.back()->http.post("create", {{"name", "Host"}}).status);
    }
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 429}));
    // ...and another /64 has its own.
    Player other(port());
    other.http.extra_headers = {{"X-Forwarded-For", "2001:db8:0:2::1"}};
    EXPECT_EQ(other.http.post("create", {{"name", "Host"}}).status, 200);

    // A race between two addresses of one /64 puts no win on the board.
    Player a(port());
    Player b(port());
    a.http.extra_headers = {{"X-Forwarded-For", "2001:db8:0:3::a"}};
    b.http.extra_headers = {{"X-Forwarded-For", "2001:db8:0:3::b"}};
    race_to_win(a, b, "Gil", "Hal");
    EXPECT_TRUE(server->prints("not counted for the board: both seats came from one address"));
}

}  // namespace
