// The web build served from --web-root: content types, the index for "/" and invite links,
// every way out of the root refused, and the cross-origin isolation headers on every reply.

#include <filesystem>
#include <fstream>

#include "live_server.h"
#include "server/static_files.h"

namespace fs = std::filesystem;

namespace {

// Missing parent folders are created first, so callers can name nested paths freely. An existing
// file is truncated, which lets a test replace its text, and the temporary stream closes at the
// end of the statement, so the bytes are written out before the next request asks for them.
void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// All tests of this fixture share one folder and one server, both made once for the suite. A test
// that changes a file changes it for the tests after it, so such a file should be one that no
// other test reads.
class StaticOverHttp : public LiveServer {
protected:
    // web/ is the root; secret.txt sits beside it, where no request may reach.
    static void SetUpTestSuite() {
        // The folder has to exist before the tree is written and has to outlive the server that
        // reads from it, so it is made first here and dropped last in TearDownTestSuite.
        site = std::make_unique<TempDir>();
        const fs::path root = fs::path(site->path()) / "web";
        write_file(root / "index.html", "<!doctype html><title>game</title>");
        for (const char* name : {"game.js", "game.wasm", "style.css", "art/ball.png", "art/sky.jpg", "data/road.json",
                                 "music/theme.ogg", "fonts/Fredoka.ttf", "art/logo.svg", "blob.bin"}) {
            // Each file's text contains its own name, so a reply body proves which file was served
            // and not merely that some file was.
            write_file(root / name, std::string("content of ") + name);
        }
        write_file(root / "levels/index.html", "levels index");
        // One build's folder, with gzip twins as the web build lays them out.
        write_file(root / "build-0123abcd/game.wasm", "plain wasm");
        // The twins hold ordinary text rather than compressed data. Nothing here unpacks them; the
        // differing words alone tell which representation the server picked.
        write_file(root / "build-0123abcd/game.wasm.gz", "gzipped wasm");
        // This file has no twin on purpose: a reply for it must carry neither Content-Encoding nor
        // Vary, even when the client takes gzip.
        write_file(root / "build-0123abcd/data/art/sky.jpg", "sky picture");
        // A twin outside the build folder shows that encoding and long caching are separate
        // decisions: the page goes out gzipped but still with no-cache.
        write_file(root / "index.html.gz", "gzipped page");
        write_file(root / "build-0123abcd/game.js", "plain js");
        write_file(root / "build-0123abcd/game.js.gz", "gzipped js");
        // Only game.js has a brotli twin, while game.wasm beside it has just gzip. The pair covers
        // both the preference for brotli and the fallback when a client takes nothing but brotli
        // and no such twin exists.
        write_file(root / "build-0123abcd/game.js.br", "brotli js");
        write_file(root / "changing.txt", "first version");
        write_file(root / "build-notes.txt", "a file at the top whose name only looks like a build");
        // A dotfile inside the root, so its 403 comes from the name and not from where it lies.
        write_file(root / ".env", "hidden");
        write_file(fs::path(site->path()) / "secret.txt", "secret");
        // Two links lead out of the root, one straight to a file and one through a folder, and
        // both must be refused. The alias to game.js stays inside the root and must be served, so
        // links as such are not forbidden.
        fs::create_symlink(fs::path(site->path()) / "secret.txt", root / "escape.txt");
        fs::create_symlink(fs::path(site->path()), root / "up");
        fs::create_symlink(root / "game.js", root / "alias.js");
        start_server({"--web-root", root.string()});
    }
    // This static function hides the one in LiveServer, so the base version has to be called by
    // name. It runs before the folder is removed.
    static void TearDownTestSuite() {
        LiveServer::TearDownTestSuite();
        site.reset();
    }
    // Static because the suite's set-up and tear-down are static; the tests also use it to reach
    // files on disk while the server runs.
    static inline std::unique_ptr<TempDir> site;
};

TEST_F(StaticOverHttp, FilesGoOutWithTheirContentTypes) {
    struct Case {
        const char* target;
        const char* type;
        const char* body;
    };
    // Beyond the plain types, the rows cover a query string that must not affect the lookup, a
    // folder answered with its index, an extension without a known type falling back to
    // application/octet-stream, and an escaped letter: %67 is "g", so /%67ame.js is /game.js.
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
        // Browsers grant a page cross-origin isolation, which shared memory between threads needs,
        // when the opener and embedder policies are both sent. They are therefore checked on every
        // file, not just on the page.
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
    // The status tells the cases apart: 400 for a path that cannot be decoded, 403 for one that
    // climbs out, passes through an outward link or names a dotfile, and 404 for one that stays
    // under the root but matches nothing. So //etc/passwd is looked up below the root and is
    // simply missing. %5c is a backslash, which must count as a separator after the two dots.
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
        // Several targets contain this word themselves, so the check also keeps the error text
        // from repeating the requested path.
        EXPECT_EQ(reply.body.find("secret"), std::string::npos) << c.target;
        // The usual first entry of /etc/passwd begins this way, so finding it would mean that the
        // system's own file had been served.
        EXPECT_EQ(reply.body.find("root:"), std::string::npos) << c.target;
        EXPECT_FALSE(reply.error().empty()) << c.target << " must get a JSON error";
        EXPECT_EQ(reply.header("cross-origin-embedder-policy"), "require-corp") << c.target;
    }
}

TEST_F(StaticOverHttp, ApiAndHealthRepliesCarryTheIsolationHeadersToo) {
    HttpClient http(port());
    // Statuses are left unchecked on purpose: the headers must be there whether the request
    // succeeds or is turned down.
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
    // The length must be that of the body a GET would send, here 20 bytes, although no body
    // follows.
    EXPECT_EQ(reply.header("content-length"), std::to_string(std::string("content of game.wasm").size()));
    EXPECT_EQ(reply.header("content-type"), "application/wasm");
    EXPECT_TRUE(reply.body.empty());

    // The same holds for JSON replies; the connection stays in step for the next request.
    const HttpReply health = http.get("/healthz", "HEAD");
    EXPECT_EQ(health.status, 200);
    // A missing header fails the test as well, since std::stoi throws on text without a number.
    EXPECT_GT(std::stoi(health.header("content-length")), 0);
    EXPECT_TRUE(health.body.empty());
    EXPECT_EQ(http.get("/game.js").body, "content of game.js");
}

TEST_F(StaticOverHttp, EncodedTwinsGoToBrowsersThatTakeThemAndBuildsCacheForGood) {
    struct Case {
        const char* target;
        const char* accept;  // Accept-Encoding sent ("" for none)
        const char* body;
        const char* encoding;
        const char* cache;
        const char* vary;
    };
    // The table stores bare pointers into this string, so it must be declared before the table and
    // stay unchanged as long as the table is used.
    const std::string forever(StaticFiles::CACHE_FOREVER);
    // Brotli wins when both encodings are accepted, q=0 rules an encoding out, "*" admits any, and
    // names match in any case. Vary follows from a twin existing, not from the twin being sent:
    // game.wasm asked for without Accept-Encoding goes out plain yet still carries Vary, or a
    // shared cache could give one client's form to another.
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
        {"/build-0123abcd/game.js", "gzip, deflate, br", "brotli js", "br", forever.c_str(), "Accept-Encoding"},
        {"/build-0123abcd/game.js", "gzip", "gzipped js", "gzip", forever.c_str(), "Accept-Encoding"},
        {"/build-0123abcd/game.js", "br;q=0, gzip", "gzipped js", "gzip", forever.c_str(), "Accept-Encoding"},
        {"/build-0123abcd/game.js", "BR", "brotli js", "br", forever.c_str(), "Accept-Encoding"},
        {"/build-0123abcd/game.js", "", "plain js", "", forever.c_str(), "Accept-Encoding"},
        {"/build-0123abcd/game.wasm", "br", "plain wasm", "", forever.c_str(), "Accept-Encoding"},
    };
    for (const Case& c : cases) {
        // A new client for each row keeps one row's Accept-Encoding from leaking into the next.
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
    // HEAD must describe the chosen twin: 12 bytes for "gzipped wasm", not the 10 of "plain wasm".
    EXPECT_EQ(client.get("/build-0123abcd/game.wasm", "HEAD").header("content-length"),
              std::to_string(std::string("gzipped wasm").size()));
}

TEST_F(StaticOverHttp, ValidatorsAnswerConditionalAndRangeRequests) {
    HttpClient client(port());
    const HttpReply plain = client.get("/game.js");  // "content of game.js", 18 bytes
    const std::string etag = plain.header("etag");
    const std::string modified = plain.header("last-modified");
    // The opening quote rules out the weak W/ form, and a size above 2 rules out an empty tag. The
    // table below is built from this value, so the test stops here if it is unusable.
    ASSERT_TRUE(etag.starts_with('"') && etag.ends_with('"') && etag.size() > 2) << "a strong tag: " << etag;
    ASSERT_FALSE(modified.empty());
    EXPECT_EQ(plain.header("accept-ranges"), "bytes");
    client.accept_encoding = "gzip";
    // With a shared tag, a client could resume a gzipped download with bytes of the plain file, or
    // get a 304 for a form it does not hold.
    EXPECT_NE(client.get("/build-0123abcd/game.wasm").header("etag"),
              HttpClient(port()).get("/build-0123abcd/game.wasm").header("etag"))
        << "each representation has a tag of its own";
    client.accept_encoding.clear();

    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> headers;
        const char* method;
        int status;
        const char* body;
        const char* content_range;  // "" for none
    };
    const std::string all = "content of game.js";
    // The file's 18 bytes are numbered 0 to 17. "bytes=8-" therefore gives 8-17, "bytes=-2" starts
    // at 18 - 2 = 16, and an end of 1000 is cut to 17. A start of 18 or a suffix of 0 selects
    // nothing and gets 416, while malformed, reversed, multiple or foreign-unit ranges are ignored
    // and the whole file is sent. If-None-Match accepts the weak form of the tag; If-Range does
    // not, because joining partial content needs identical bytes.
    const Case cases[] = {
        {"same tag", {{"If-None-Match", etag}}, "GET", 304, "", ""},
        {"weak form of the tag", {{"If-None-Match", "W/" + etag}}, "GET", 304, "", ""},
        {"tag among others", {{"If-None-Match", "\"old\", " + etag}}, "GET", 304, "", ""},
        {"any tag", {{"If-None-Match", "*"}}, "GET", 304, "", ""},
        {"another tag", {{"If-None-Match", "\"old\""}}, "GET", 200, all.c_str(), ""},
        {"same date", {{"If-Modified-Since", modified}}, "GET", 304, "", ""},
        {"head, same date", {{"If-Modified-Since", modified}}, "HEAD", 304, "", ""},
        {"older date", {{"If-Modified-Since", "Thu, 01 Jan 1970 00:00:00 GMT"}}, "GET", 200, all.c_str(), ""},
        {"tag decides over date", {{"If-None-Match", "\"old\""}, {"If-Modified-Since", modified}}, "GET", 200,
         all.c_str(), ""},
        {"unreadable date", {{"If-Modified-Since", "yesterday"}}, "GET", 200, all.c_str(), ""},
        {"first bytes", {{"Range", "bytes=0-6"}}, "GET", 206, "content", "bytes 0-6/18"},
        {"from a byte on", {{"Range", "bytes=8-"}}, "GET", 206, "of game.js", "bytes 8-17/18"},
        {"last bytes", {{"Range", "bytes=-2"}}, "GET", 206, "js", "bytes 16-17/18"},
        {"past the end is cut", {{"Range", "bytes=11-1000"}}, "GET", 206, "game.js", "bytes 11-17/18"},
        {"more than the file", {{"Range", "bytes=-100"}}, "GET", 206, all.c_str(), "bytes 0-17/18"},
        {"head of a range", {{"Range", "bytes=0-6"}}, "HEAD", 206, "", "bytes 0-6/18"},
        {"starts past the end", {{"Range", "bytes=18-"}}, "GET", 416, nullptr, "bytes */18"},
        {"empty suffix", {{"Range", "bytes=-0"}}, "GET", 416, nullptr, "bytes */18"},
        {"several ranges", {{"Range", "bytes=0-1,4-5"}}, "GET", 200, all.c_str(), ""},
        {"another unit", {{"Range", "items=0-1"}}, "GET", 200, all.c_str(), ""},
        {"backwards", {{"Range", "bytes=5-1"}}, "GET", 200, all.c_str(), ""},
        {"garbage", {{"Range", "bytes=abc"}}, "GET", 200, all.c_str(), ""},
        {"if-range same tag", {{"Range", "bytes=0-6"}, {"If-Range", etag}}, "GET", 206, "content", "bytes 0-6/18"},
        {"if-range same date", {{"Range", "bytes=0-6"}, {"If-Range", modified}}, "GET", 206, "content",
         "bytes 0-6/18"},
        {"if-range old tag", {{"Range", "bytes=0-6"}, {"If-Range", "\"old\""}}, "GET", 200, all.c_str(), ""},
        {"if-range weak tag", {{"Range", "bytes=0-6"}, {"If-Range", "W/" + etag}}, "GET", 200, all.c_str(), ""},
    };
    for (const Case& c : cases) {
        HttpClient one(port());
        one.extra_headers = c.headers;
        const HttpReply reply = one.get("/game.js", c.method);
        EXPECT_EQ(reply.status, c.status) << c.what;
        // A null body means the text is not compared, as for 416, where only a non-empty error is
        // required. An empty string is compared and demands an empty body.
        if (c.body != nullptr) {
            EXPECT_EQ(reply.body, c.body) << c.what;
        }
        if (c.status == 416) {
            EXPECT_FALSE(reply.error().empty()) << c.what;
        }
        EXPECT_EQ(reply.header("content-range"), c.content_range) << c.what;
        // The tag has to come back with partial and unchanged replies, so that the client can tie
        // them to the copy it already holds.
        if (c.status == 304 || c.status == 206) {
            EXPECT_EQ(reply.header("etag"), etag) << c.what;
        }
        if (c.status == 206 && std::string(c.method) == "HEAD") {
            // Bytes 0 to 6 inclusive make 7: the length is that of the range, not of the 18-byte
            // file.
            EXPECT_EQ(reply.header("content-length"), "7") << c.what;
        }
    }

    // A file that changes gets a new tag, and the old one no longer matches.
    const std::string before = client.get("/changing.txt").header("etag");
    // The new text is 22 bytes against 13, so the two versions differ in size as well as in
    // content, even if both writes fall within one tick of the file clock.
    write_file(fs::path(site->path()) / "web" / "changing.txt", "second version, longer");
    const HttpReply after = client.get("/changing.txt");
    EXPECT_NE(after.header("etag"), before);
    HttpClient asking(port());
    asking.extra_headers = {{"If-None-Match", before}};
    EXPECT_EQ(asking.get("/changing.txt").status, 200);
}

// These tests call the static functions directly and need no server. Names must match whole, so
// "x-gzip" is not gzip and "brotli" is not br, and a zero weight refuses however many decimals it
// is written with.
TEST(StaticPaths, AcceptEncodingIsReadAsBrowsersAndProxiesWriteIt) {
    const std::pair<const char*, bool> cases[] = {
        {"gzip", true},       {"gzip, deflate, br", true}, {"br;q=1.0, gzip;q=0.8", true}, {" GZIP ", true},
        {"*", true},          {"", false},                 {"br", false},                  {"gzip;q=0", false},
        {"gzip;q=0.000", false}, {"*;q=0", false},         {"x-gzip", false},              {"identity", false},
    };
    for (const auto& [header, gzip] : cases) EXPECT_EQ(StaticFiles::accepts_gzip(header), gzip) << header;
    const std::pair<const char*, bool> brotli[] = {
        {"br", true}, {"gzip, deflate, br", true}, {"BR;q=0.5", true}, {"*", true},
        {"br;q=0", false}, {"gzip", false}, {"brotli", false}, {"", false},
    };
    for (const auto& [header, br] : brotli) EXPECT_EQ(StaticFiles::accepts(header, "br"), br) << header;
}

TEST(StaticPaths, PercentDecodingRefusesBrokenEscapesAndNul) {
    struct Case {
        const char* raw;
        std::optional<std::string> decoded;
    };
    // Decoding alone does not judge where a path leads: "/%2e%2E" becomes "/.." without complaint,
    // and refusing it is a separate step. An encoded NUL is rejected here because C file functions
    // stop at it, so "/game.js%00.png" would otherwise name game.js while appearing to end in
    // .png.
    const Case cases[] = {
        {"/a%20b", "/a b"}, {"/%2e%2E", "/.."}, {"/%", std::nullopt}, {"/%4", std::nullopt},
        {"/%g0", std::nullopt}, {"/a%00b", std::nullopt}, {"/plain", "/plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(StaticFiles::decode_path(c.raw), c.decoded) << c.raw;
}

}  // namespace
