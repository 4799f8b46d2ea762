// The web build served from --web-root: content types, the index for "/" and invite links,
// every way out of the root refused, and the cross-origin isolation headers on every reply.

#include <filesystem>
#include <fstream>

#include "live_server.h"
#include "server/static_files.h"

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class StaticOverHttp : public LiveServer {
protected:
    // web/ is the root; secret.txt sits beside it, where no request may reach.
    static void SetUpTestSuite() {
        site = std::make_unique<TempDir>();
        const fs::path root = fs::path(site->path()) / "web";
        write_file(root / "index.html", "<!doctype html><title>game</title>");
        for (const char* name : {"game.js", "game.wasm", "style.css", "art/ball.png", "art/sky.jpg", "data/road.json",
                                 "music/theme.ogg", "fonts/Fredoka.ttf", "art/logo.svg", "blob.bin"}) {
            write_file(root / name, std::string("content of ") + name);
        }
        write_file(root / "levels/index.html", "levels index");
        // One build's folder, with gzip twins as the web build lays them out.
        write_file(root / "build-0123abcd/game.wasm", "plain wasm");
        write_file(root / "build-0123abcd/game.wasm.gz", "gzipped wasm");
        write_file(root / "build-0123abcd/data/art/sky.jpg", "sky picture");
        write_file(root / "index.html.gz", "gzipped page");
        write_file(root / "build-notes.txt", "a file at the top whose name only looks like a build");
        write_file(root / ".env", "hidden");
        write_file(fs::path(site->path()) / "secret.txt", "secret");
        fs::create_symlink(fs::path(site->path()) / "secret.txt", root / "escape.txt");
        fs::create_symlink(fs::path(site->path()), root / "up");
        fs::create_symlink(root / "game.js", root / "alias.js");
        start_server({"--web-root", root.string()});
    }
    static void TearDownTestSuite() {
        LiveServer::TearDownTestSuite();
        site.reset();
    }
    static inline std::unique_ptr<TempDir> site;
};

TEST_F(StaticOverHttp, FilesGoOutWithTheirContentTypes) {
    struct Case {
        const char* target;
        const char* type;
        const char* body;
    };
    const Case cases[] = {
        {"/", "text/html; charset=utf-8", "<!doctype html><title>game</title>"},
        {"/?room=ABC123", "text/html; charset=utf-8", "<!doctype html><title>game</title>"},
        {"/index.html", "text/html; charset=utf-8", "<!doctype html><title>game</title>"},
        {"/levels/", "text/html; charset=utf-8", "levels index"},
        {"/game.js", "text/javascript; charset=utf-8", "content of game.js"},
        {"/game.wasm", "application/wasm", "content of game.wasm"},
        {"/style.css", "text/css; charset=utf-8", "content of style.css"},
        {"/art/ball.png", "image/png", "content of art/ball.png"},
        {"/art/sky.jpg", "image/jpeg", "content of art/sky.jpg"},
        {"/data/road.json", "application/json", "content of data/road.json"},
        {"/music/theme.ogg", "audio/ogg", "content of music/theme.ogg"},
        {"/fonts/Fredoka.ttf", "font/ttf", "content of fonts/Fredoka.ttf"},
        {"/art/logo.svg", "image/svg+xml", "content of art/logo.svg"},
        {"/blob.bin", "application/octet-stream", "content of blob.bin"},
        {"/game.js?v=3", "text/javascript; charset=utf-8", "content of game.js"},
        {"/%67ame.js", "text/javascript; charset=utf-8", "content of game.js"},
        {"/alias.js", "text/javascript; charset=utf-8", "content of game.js"},
    };
    HttpClient http(port());
    for (const Case& c : cases) {
        const HttpReply reply = http.get(c.target);
        EXPECT_EQ(reply.status, 200) << c.target;
        EXPECT_EQ(reply.header("content-type"), c.type) << c.target;
        EXPECT_EQ(reply.body, c.body) << c.target;
        EXPECT_EQ(reply.header("cross-origin-opener-policy"), "same-origin") << c.target;
        EXPECT_EQ(reply.header("cross-origin-embedder-policy"), "require-corp") << c.target;
        EXPECT_EQ(reply.header("cross-origin-resource-policy"), "same-origin") << c.target;
    }
}

TEST_F(StaticOverHttp, NothingOutsideTheRootCanBeReached) {
    struct Case {
        const char* target;
        int status;
    };
    const Case cases[] = {
        {"/../secret.txt", 403},
        {"/%2e%2e/secret.txt", 403},
        {"/%2E%2E%2Fsecret.txt", 403},
        {"/levels/../../secret.txt", 403},
        {"/levels/%2e%2e/%2e%2e/secret.txt", 403},
        {"/..%5csecret.txt", 403},
        {"/.env", 403},
        {"/escape.txt", 403},
        {"/up/secret.txt", 403},
        {"//etc/passwd", 404},
        {"/%2Fetc%2Fpasswd", 404},
        {"/game.js%00.png", 400},
        {"/%zz", 400},
        {"/nothing-here.js", 404},
    };
    HttpClient http(port());
    for (const Case& c : cases) {
        const HttpReply reply = http.get(c.target);
        EXPECT_EQ(reply.status, c.status) << c.target;
        EXPECT_EQ(reply.body.find("secret"), std::string::npos) << c.target;
        EXPECT_EQ(reply.body.find("root:"), std::string::npos) << c.target;
        EXPECT_FALSE(reply.error().empty()) << c.target << " must get a JSON error";
        EXPECT_EQ(reply.header("cross-origin-embedder-policy"), "require-corp") << c.target;
    }
}

TEST_F(StaticOverHttp, ApiAndHealthRepliesCarryTheIsolationHeadersToo) {
    HttpClient http(port());
    for (const HttpReply& reply : {http.get("/healthz"), http.post("board/top", {{"kind", "solo"}, {"name", ""}}),
                                   http.post("nope", json::object())}) {
        EXPECT_EQ(reply.header("cross-origin-opener-policy"), "same-origin");
        EXPECT_EQ(reply.header("cross-origin-embedder-policy"), "require-corp");
        EXPECT_EQ(reply.header("content-type"), "application/json; charset=utf-8");
    }
    const HttpReply health = http.get("/healthz");
    EXPECT_TRUE(health.json["ok"].get<bool>());
    EXPECT_TRUE(health.json["rooms"].is_number_integer());
    EXPECT_GE(health.json["uptime"].get<double>(), 0.0);
}

TEST_F(StaticOverHttp, HeadGivesTheSizeWithoutTheBody) {
    HttpClient http(port());
    const HttpReply reply = http.get("/game.wasm", "HEAD");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("content-length"), std::to_string(std::string("content of game.wasm").size()));
    EXPECT_EQ(reply.header("content-type"), "application/wasm");
    EXPECT_TRUE(reply.body.empty());

    // The same holds for JSON replies; the connection stays in step for the next request.
    const HttpReply health = http.get("/healthz", "HEAD");
    EXPECT_EQ(health.status, 200);
    EXPECT_GT(std::stoi(health.header("content-length")), 0);
    EXPECT_TRUE(health.body.empty());
    EXPECT_EQ(http.get("/game.js").body, "content of game.js");
}

TEST_F(StaticOverHttp, GzipTwinsGoToBrowsersThatTakeThemAndBuildsCacheForGood) {
    struct Case {
        const char* target;
        const char* accept;  // Accept-Encoding sent ("" for none)
        const char* body;
        const char* encoding;
        const char* cache;
        const char* vary;
    };
    const std::string forever(StaticFiles::CACHE_FOREVER);
    const Case cases[] = {
        {"/build-0123abcd/game.wasm", "gzip, deflate, br", "gzipped wasm", "gzip", forever.c_str(), "Accept-Encoding"},
        {"/build-0123abcd/game.wasm", "", "plain wasm", "", forever.c_str(), "Accept-Encoding"},
        {"/build-0123abcd/game.wasm", "br, gzip;q=0", "plain wasm", "", forever.c_str(), "Accept-Encoding"},
        {"/build-0123abcd/game.wasm", "*", "gzipped wasm", "gzip", forever.c_str(), "Accept-Encoding"},
        {"/build-0123abcd/data/art/sky.jpg", "gzip", "sky picture", "", forever.c_str(), ""},
        {"/", "gzip", "gzipped page", "gzip", "no-cache", "Accept-Encoding"},
        {"/?room=ABC123", "", "<!doctype html><title>game</title>", "", "no-cache", "Accept-Encoding"},
        {"/build-notes.txt", "gzip", "a file at the top whose name only looks like a build", "", "no-cache", ""},
        {"/game.js", "gzip", "content of game.js", "", "no-cache", ""},
    };
    for (const Case& c : cases) {
        HttpClient client(port());
        client.accept_encoding = c.accept;
        const HttpReply reply = client.get(c.target);
        const std::string what = std::string(c.target) + " with '" + c.accept + "'";
        EXPECT_EQ(reply.status, 200) << what;
        EXPECT_EQ(reply.body, c.body) << what;
        EXPECT_EQ(reply.header("content-encoding"), c.encoding) << what;
        EXPECT_EQ(reply.header("cache-control"), c.cache) << what;
        EXPECT_EQ(reply.header("vary"), c.vary) << what;
    }
    // The twin keeps the type of the file asked for, not of ".gz".
    HttpClient client(port());
    client.accept_encoding = "gzip";
    EXPECT_EQ(client.get("/build-0123abcd/game.wasm").header("content-type"), "application/wasm");
    EXPECT_EQ(client.get("/build-0123abcd/game.wasm", "HEAD").header("content-length"),
              std::to_string(std::string("gzipped wasm").size()));
}

TEST(StaticPaths, AcceptEncodingIsReadAsBrowsersAndProxiesWriteIt) {
    const std::pair<const char*, bool> cases[] = {
        {"gzip", true},       {"gzip, deflate, br", true}, {"br;q=1.0, gzip;q=0.8", true}, {" GZIP ", true},
        {"*", true},          {"", false},                 {"br", false},                  {"gzip;q=0", false},
        {"gzip;q=0.000", false}, {"*;q=0", false},         {"x-gzip", false},              {"identity", false},
    };
    for (const auto& [header, gzip] : cases) EXPECT_EQ(StaticFiles::accepts_gzip(header), gzip) << header;
}

TEST(StaticPaths, PercentDecodingRefusesBrokenEscapesAndNul) {
    struct Case {
        const char* raw;
        std::optional<std::string> decoded;
    };
    const Case cases[] = {
        {"/a%20b", "/a b"}, {"/%2e%2E", "/.."}, {"/%", std::nullopt}, {"/%4", std::nullopt},
        {"/%g0", std::nullopt}, {"/a%00b", std::nullopt}, {"/plain", "/plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(StaticFiles::decode_path(c.raw), c.decoded) << c.raw;
}

}  // namespace
