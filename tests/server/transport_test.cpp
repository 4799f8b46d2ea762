// The HTTP front under hostile transport: one address holding connections (its share, with a
// reserve for newcomers), headers trickled a byte at a time, framing a proxy would read
// differently, a slow reader of a big file, and a file-descriptor limit far below the
// connection cap.

#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "live_server.h"
#include "raw_connection.h"

namespace {

namespace fs = std::filesystem;

class ConnectionShares : public LiveServer {
protected:
    static void SetUpTestSuite() { start_server({"--max-connections", "48", "--connections-per-address", "8"}); }
};

TEST_F(ConnectionShares, OneAddressHoldsOnlyItsShareAndANewcomerAlwaysGetsIn) {
    std::vector<std::unique_ptr<RawConnection>> flood;
    for (int i = 0; i < 40; ++i) flood.push_back(held_connection(port(), "127.0.1.1"));
    EXPECT_EQ(count_closed(flood, 32), 32) << "one address keeps its share of 8";

    // Five more addresses take their shares too, up to the cap but for the reserve.
    std::vector<std::unique_ptr<RawConnection>> crowd;
    for (int a = 2; a <= 6; ++a) {
        for (int i = 0; i < 8; ++i) crowd.push_back(held_connection(port(), "127.0.1." + std::to_string(a)));
    }
    HttpClient newcomer(port(), "127.0.1.9");
    const HttpReply health = newcomer.get("/healthz");
    EXPECT_EQ(health.status, 200) << health.body;
    EXPECT_LE(health.json["connections"].get<int>(), 48);
}

class HeaderDeadline : public LiveServer {
protected:
    // Two seconds for the headers: a whole request's are sent in far less, even on a busy machine,
    // and a byte every 20 ms brings barely a fifth of this one's in that time.
    static void SetUpTestSuite() { start_server({"--header-timeout", "2", "--request-timeout", "30"}); }
};

TEST_F(HeaderDeadline, HeadersTrickledAByteAtATimeAreCutOffLongBeforeTheRequestTimeout) {
    RawConnection trickle(port());
    const std::string request = "POST /api/create HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(400, 'a');
    size_t sent = 0;
    while (sent < request.size() && !trickle.has_data()) {
        trickle.send(request.substr(sent++, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_LT(sent, request.size()) << "still open after every byte";
    EXPECT_EQ(trickle.read_to_close(), "");

    // A request that is quick about its headers is served as ever.
    HttpClient http(port());
    EXPECT_EQ(http.get("/healthz").status, 200);
}

class Framing : public LiveServer {};

TEST_F(Framing, AmbiguousFramingIsRefusedAndTheConnectionClosed) {
    const std::string smuggled = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string body = R"({"kind":"races","name":""})";
    std::string hosts;
    for (int i = 0; i < 200; ++i) hosts += "Host: h" + std::to_string(i) + "\r\n";
    struct Case {
        const char* what;
        std::string request;
        const char* status;
        const char* error;
        bool closes = true;  // the framing is in doubt, so nothing more is read from it
    };
    const Case cases[] = {
        {"unknown transfer coding",
         "POST /api/board/top HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n" + smuggled, "501",
         "That Transfer-Encoding is not supported; send a Content-Length."},
        {"chunked after another coding",
         "POST /api/board/top HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n" + smuggled, "501",
         "That Transfer-Encoding is not supported; send a Content-Length."},
        {"two hosts", "GET /healthz HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", "400",
         "The request must have exactly one Host header."},
        {"two hundred hosts", "GET /healthz HTTP/1.1\r\n" + hosts + "\r\n", "400",
         "The request must have exactly one Host header."},
        {"no host", "GET /healthz HTTP/1.1\r\n\r\n", "400", "The request must have exactly one Host header."},
        {"long chunk extension",
         "POST /api/board/top HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1a;x=" + std::string(9000, 'e') +
             "\r\n" + body + "\r\n0\r\n\r\n",
         "400", "The request could not be read."},
        {"long trailer",
         "POST /api/board/top HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1a\r\n" + body +
             "\r\n0\r\nX-Trailer: " + std::string(20000, 't') + "\r\n\r\n",
         "431", "The request's headers are too large."},
        {"NUL inside the body",
         "POST /api/board/top HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size() + 8) + "\r\n\r\n" +
             body + std::string(1, '\0') + "garbage",
         "400", "The request body must be one JSON object.", false},
    };
    for (const Case& c : cases) {
        RawConnection raw(port());
        raw.send(c.request);
        const std::string reply = c.closes ? raw.read_to_close() : raw.read_reply();
        EXPECT_TRUE(reply.starts_with(std::string("HTTP/1.1 ") + c.status)) << c.what << ": " << reply.substr(0, 200);
        EXPECT_NE(reply.find(error_json_text(c.error)), std::string::npos) << c.what << ": " << reply;
        EXPECT_NE(wire_error_for_text(c.error), WireError::other) << c.what << ": a refusal with no code of its own";
        EXPECT_EQ(reply.find("HTTP/1.1", 1), std::string::npos) << c.what << ": a second reply came back";
    }
    // Plain chunked bodies of fair size are still read.
    RawConnection chunked(port());
    chunked.send("POST /api/board/top HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1a\r\n" + body +
                 "\r\n0\r\n\r\n");
    EXPECT_TRUE(chunked.read_reply().starts_with("HTTP/1.1 200"));
}

class SlowReader : public ::testing::Test {};

TEST_F(SlowReader, ABigFileReachesASlowButSteadyReaderWhateverTheRequestTimeout) {
    TempDir data;
    TempDir root;
    const size_t size = 12 * 1024 * 1024;
    {
        std::ofstream big(root.path() + "/big.bin", std::ios::binary);
        const std::string block(1 << 16, 'v');
        for (size_t at = 0; at < size; at += block.size()) big << block;
    }
    ServerProcess server(data.path(), {"--web-root", root.path(), "--request-timeout", "1"});
    ASSERT_TRUE(server.started()) << server.output();

    RawConnection reader(server.port(), "127.0.0.1", 32 * 1024);
    reader.send("GET /big.bin HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // About 3 MB/s at most (16 KB a read, 5 ms apart): four seconds for the file, four times
    // the request timeout.
    const std::string got = reader.read_to_close([] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
    const size_t body_at = got.find("\r\n\r\n");
    ASSERT_NE(body_at, std::string::npos) << got.substr(0, 200);
    EXPECT_TRUE(got.starts_with("HTTP/1.1 200"));
    EXPECT_EQ(got.size() - body_at - 4, size) << "the file was cut off";
}

TEST(DescriptorLimit, TheCapFitsTheOpenFileLimitAndFilesAreNeverMissingForWantOfADescriptor) {
    TempDir data;
    TempDir root;
    std::ofstream(root.path() + "/index.html") << "<!doctype html><title>Vantu</title>";
    // A soft limit below the hard one, which the server raises; 120 files carry 28 connections
    // on one thread (each further thread keeps a few descriptors of its own).
    ServerProcess server(data.path(),
                         {"--web-root", root.path(), "--connections-per-address", "1000", "--threads", "1"},
                         {"prlimit", "--nofile=100:120", "--"});
    ASSERT_TRUE(server.started()) << server.output();
    std::ifstream limits("/proc/" + std::to_string(server.pid()) + "/limits");
    std::string line;
    while (std::getline(limits, line) && !line.starts_with("Max open files")) {}
    EXPECT_NE(line.find("120                  120"), std::string::npos) << line;
    EXPECT_TRUE(server.prints("connection cap lowered from 10000 to 28")) << server.output();

    // Far more connections than descriptors: the extra ones are closed at once, not left
    // hanging in the backlog, and the server keeps serving files.
    std::vector<std::unique_ptr<RawConnection>> crowd;
    for (int i = 0; i < 150; ++i) crowd.push_back(held_connection(server.port(), "127.0.3.1"));
    EXPECT_EQ(count_closed(crowd, 150 - 27), 150 - 27) << "all but the one place kept for a newcomer";
    HttpClient newcomer(server.port(), "127.0.3.200");
    const HttpReply page = newcomer.get("/index.html");
    EXPECT_EQ(page.status, 200) << page.body;
}

}  // namespace
