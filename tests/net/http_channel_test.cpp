// The HTTP channel against small loopback servers: answers, failures, deadlines, keep-alive.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "loopback_server.h"
#include "net/http_channel.h"

namespace {

// The machine's clock, with a hand that can jump forward: lets a test pass a deadline or an
// idle period without sleeping through it.
class JumpClock final : public Clock {
public:
    double monotonic_ms() const override { return _system.monotonic_ms() + jumped; }
    double wall_ms() const override { return _system.wall_ms() + jumped; }
    double jumped = 0;

private:
    SystemClock _system;
};

std::string reply_with(int status, std::string_view body, std::string_view extra = "") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\n" +
           std::string(extra) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           std::string(body);
}

class HttpChannelTest : public testing::Test {
protected:
    // Runs frames (about one a millisecond) until the task is done or 10 s have passed.
    template <class T>
    T run(Task<T>& task) {
        task.start();
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!task.done() && std::chrono::steady_clock::now() < give_up) frame();
        EXPECT_TRUE(task.done());
        return task.done() ? task.result() : T{};
    }
    void frame() {
        scheduler.frame(clock.monotonic_ms());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    HttpAnswer post(const std::string& base, double timeout = 6.0) {
        Task<HttpAnswer> task = channel.post(base, "/api/ping", R"({"id":"ABC123"})", timeout);
        return run(task);
    }

    JumpClock clock;
    Scheduler scheduler{clock};
    HttpChannel channel{scheduler};
    LoopbackServer server;
};

}  // namespace

TEST(HttpTarget, ParsesBaseUrls) {
    struct Case { const char* url; bool ok; const char* scheme_host; int port; };
    const Case cases[] = {
        {"http://127.0.0.1:4173", true, "http://127.0.0.1", 4173},
        {"  https://example.org/ ", true, "https://example.org", -1},
        {"example.org", true, "http://example.org", -1},
        {"example.org:80", true, "http://example.org", 80},
        {"http://host:abc", true, "http://host:abc", -1},  // not a port: all of it is the host
        {"[::1]:8080", true, "http://[::1]", 8080},
        {":4173", true, "http://:4173", -1},               // a colon first is not a port mark
        {"http://host:", true, "http://host:", -1},        // nor one with nothing after it
        {"https://example.org//", false, "", 0},
        {"http://example.org/api", false, "", 0},
        {"ftp://example.org", false, "", 0},
        {"http://", false, "", 0},
        {"", false, "", 0},
        {"   ", false, "", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.url);
        const auto target = HttpChannel::parse_target(k.url);
        ASSERT_EQ(target.has_value(), k.ok);
        if (!k.ok) continue;
        EXPECT_EQ(target->scheme_host, k.scheme_host);
        EXPECT_EQ(target->port, k.port);
    }
}

TEST_F(HttpChannelTest, ErrorStatusesAreAnswersWithTheirBodies) {
    struct Case { int status; const char* body; };
    for (const Case k : {Case{200, R"({"ok":true})"}, Case{404, R"({"error":"Not here."})"},
                         Case{500, ""}}) {
        server.set_response(reply_with(k.status, k.body));
        const HttpAnswer answer = post(server.base_url());
        EXPECT_EQ(answer.result, HTTP_SUCCESS);
        EXPECT_EQ(answer.status, k.status);
        EXPECT_EQ(answer.body, k.body);
    }
    const std::string request = server.last_request();
    EXPECT_NE(request.find("POST /api/ping HTTP/1.1"), std::string::npos);
    EXPECT_NE(request.find("Content-Type: application/json"), std::string::npos);
    EXPECT_NE(request.find(R"({"id":"ABC123"})"), std::string::npos);
}

TEST_F(HttpChannelTest, ChunkedBodiesArriveWhole) {
    server.set_response(
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        "5\r\n{\"a\":\r\n3\r\n12}\r\n0\r\n\r\n");
    const HttpAnswer answer = post(server.base_url());
    EXPECT_EQ(answer.result, HTTP_SUCCESS);
    EXPECT_EQ(answer.body, R"({"a":12})");
}

TEST_F(HttpChannelTest, KeepsTheConnectionAliveUntilIdle) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(post(server.base_url()).result, HTTP_SUCCESS);
    EXPECT_EQ(server.connections(), 1);
    // Quiet for more than four seconds: the next request does not trust the old connection.
    clock.jumped += HttpChannel::IDLE_RECONNECT_MS + 1;
    EXPECT_EQ(post(server.base_url()).result, HTTP_SUCCESS);
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(server.requests(), 4);
}

TEST_F(HttpChannelTest, ANewTargetGetsANewConnection) {
    LoopbackServer other;
    EXPECT_EQ(post(server.base_url()).result, HTTP_SUCCESS);
    EXPECT_EQ(post(other.base_url()).result, HTTP_SUCCESS);
    EXPECT_EQ(post(server.base_url()).result, HTTP_SUCCESS);
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(other.connections(), 1);
}

TEST_F(HttpChannelTest, TransportFailures) {
    // Nothing listening.
    HttpAnswer refused = post("http://127.0.0.1:" + std::to_string(LoopbackServer::closed_port()));
    EXPECT_EQ(refused.result, HTTP_CANT_CONNECT);
    EXPECT_EQ(refused.status, 0);
    // A base URL with a path is refused before anything goes out.
    EXPECT_EQ(post(server.base_url() + "/api").result, HTTP_CANT_CONNECT);
    EXPECT_EQ(server.connections(), 0);
    // Hung up without an answer.
    server.mode = LoopbackServer::Mode::hang_up;
    const HttpAnswer nothing = post(server.base_url());
    EXPECT_EQ(nothing.result, HTTP_NO_RESPONSE);
    EXPECT_TRUE(nothing.body.empty());
}

TEST_F(HttpChannelTest, SilentServerTimesOut) {
    server.mode = LoopbackServer::Mode::silent;
    Task<HttpAnswer> task = channel.post(server.base_url(), "/api/poll", "{}", 6.0);
    task.start();
    while (server.requests() == 0) frame();
    clock.jumped += 6001;  // past the deadline
    frame();
    ASSERT_TRUE(task.done());
    EXPECT_EQ(task.result().result, HTTP_TIMEOUT);
    EXPECT_FALSE(channel.busy());
    // The channel recovers with a new connection once the server talks again.
    server.mode = LoopbackServer::Mode::answer;
    EXPECT_EQ(post(server.base_url()).result, HTTP_SUCCESS);
    EXPECT_EQ(server.connections(), 2);
}

TEST_F(HttpChannelTest, RequestsQueueWithinTheirOwnDeadline) {
    server.mode = LoopbackServer::Mode::silent;
    Task<HttpAnswer> first = channel.post(server.base_url(), "/api/poll", "{}", 6.0);
    Task<HttpAnswer> second = channel.post(server.base_url(), "/api/shot", "{}", 1.0);
    first.start();
    second.start();
    while (server.requests() == 0) frame();
    clock.jumped += 1001;  // the second's deadline passes while it waits in line
    frame();
    ASSERT_TRUE(second.done());
    EXPECT_EQ(second.result().result, HTTP_TIMEOUT);
    EXPECT_FALSE(first.done());
    EXPECT_EQ(server.requests(), 1);  // the second never went out
}

TEST_F(HttpChannelTest, AQueuedRequestGoesOutWhenTheFirstIsDone) {
    Task<HttpAnswer> first = channel.post(server.base_url(), "/api/poll", "{}", 6.0);
    Task<HttpAnswer> second = channel.post(server.base_url(), "/api/shot", "{}", 6.0);
    first.start();
    EXPECT_EQ(run(second).result, HTTP_SUCCESS);
    EXPECT_TRUE(first.done());
    EXPECT_EQ(server.requests(), 2);
    EXPECT_EQ(server.connections(), 1);
}

TEST_F(HttpChannelTest, AbandonedRequestFreesTheChannel) {
    server.mode = LoopbackServer::Mode::silent;
    {
        Task<HttpAnswer> task = channel.post(server.base_url(), "/api/poll", "{}", 6.0);
        task.start();
        while (server.requests() == 0) frame();
        EXPECT_TRUE(channel.busy());
    }  // the caller went away mid-request
    EXPECT_FALSE(channel.busy());
    server.mode = LoopbackServer::Mode::answer;
    EXPECT_EQ(post(server.base_url()).result, HTTP_SUCCESS);
}
