// Everything a broken or hostile client can send: each gets one JSON error with a fitting
// status and leaves the room exactly as it was. Also the transport limits: oversized bodies,
// malformed HTTP, floods from one address, and connections that stall.

#include "live_server.h"
#include "raw_connection.h"
#include "wire/errors.h"

namespace {

// Sends a live server requests it must refuse, then checks the status, the exact error text and
// the JSON form of the answers. SetUp puts two players into a running race and a third into a
// separate room, so the large table can mix one room's code with another's token and compare
// snapshot() before and after. Bodies that a JSON library could not write are built as raw text,
// and broken HTTP goes through RawConnection instead of HttpClient. RateLimits and Deadlines start
// servers with their own options and use no players.
class BadInput : public LiveServer {
protected:
    // Two players with the race running; `snapshot` is what must not change.
    void SetUp() override {
        // gtest calls only the most derived SetUp, so the base one has to be called by hand,
        // before anything asks for the port.
        LiveServer::SetUp();
        a = std::make_unique<Player>(port());
        b = std::make_unique<Player>(port());
        c = std::make_unique<Player>(port());
        c->enter("create", {{"name", "Cy"}});  // a room of someone else's
        a->enter("create", {{"name", "Ada"}});
        // Ada must have entered first: Bob joins with the room code her player holds from
        // "create".
        b->enter("join", {{"name", "Bob"}, {"code", a->code}});
        // The returned state is tested again, so a wait that ended without reaching the race fails
        // here. A fatal failure in SetUp also keeps gtest from running the test body on a
        // half-built fixture.
        ASSERT_TRUE(has_status(a->poll_until([](const json& s) { return has_status(s, "playing"); }), "playing"));
    }

    // Polls both players and keeps four values: each one's own game, and the opponent's shot as
    // each side sees it. A change visible to only one player therefore still shows, while the rest
    // of the poll reply is left out of the comparison.
    json snapshot() {
        const json mine = a->poll();
        const json theirs = b->poll();
        return {mine["you"]["game"], theirs["you"]["game"], mine["opponent"]["shot"], theirs["opponent"]["shot"]};
    }

    std::unique_ptr<Player> a;
    std::unique_ptr<Player> b;
    std::unique_ptr<Player> c;
};

// One row of the table. The body is a function because room codes and tokens exist only once SetUp
// has run; it is called just before the request is sent.
struct Bad {
    const char* what;
    const char* action;
    std::function<std::string(const Player& a, const Player& b)> body;
    int status;
    const char* error;
};

// Pastes `extra` in as raw JSON members, without a leading comma: `"round":2` gives
// {"code":"…","token":"…","round":2}, and an empty `extra` adds no stray comma. Nothing is escaped
// or checked, which is what lets rows send NaN or 1e999.
std::string with_room(const Player& p, const std::string& extra) {
    return R"({"code":")" + p.code + R"(","token":")" + p.token + "\"" + (extra.empty() ? "" : "," + extra) + "}";
}

// The rows run in order against the same race, and the state is compared once at the end. A row
// that changed the race is thus noticed, but the final check does not name it.
TEST_F(BadInput, EveryBadRequestGetsAJsonErrorAndChangesNothing) {
    const json before = snapshot();
    // The text is captured by copy because the returned function outlives this call.
    const auto fixed = [](std::string text) { return [text](const Player&, const Player&) { return text; }; };
    // Fills in player a's real code and token, so whatever is wrong with the request lies in
    // `extra` or in the action.
    const auto room = [](std::string extra) {
        return [extra](const Player& a, const Player&) { return with_room(a, extra); };
    };
    // Each row aims at one fault and keeps the rest plausible. The running race is round 1, so
    // round 0 is stale and round 2 is ahead, and both get the same 409. The long name runs from a
    // to u, 21 letters, one over the limit of 20.
    const std::vector<Bad> cases = {
        {"empty body", "poll", fixed(""), 400, "The request body must be one JSON object."},
        {"broken JSON", "poll", fixed("{\"code\":"), 400, "The request body must be one JSON object."},
        {"array body", "create", fixed("[1,2]"), 400, "The request body must be one JSON object."},
        {"text body", "create", fixed("\"Ada\""), 400, "The request body must be one JSON object."},
        {"NaN literal", "shot", room(R"("angle":NaN,"round":1)"), 400, "The request body must be one JSON object."},
        {"name missing", "create", fixed("{}"), 400, "Missing field: name."},
        {"name a number", "create", fixed(R"({"name":5})"), 400, "The field name must be text."},
        {"bot a text", "create", fixed(R"({"name":"Cy","bot":"yes"})"), 400, "The field bot must be true or false."},
        {"name empty", "create", fixed(R"({"name":"  "})"), 400, "Type at least 2 letters."},
        {"name player", "quick", fixed(R"({"name":"PLAYER"})"), 400, "Please choose a different name."},
        {"name too long", "create", fixed(R"({"name":"abcdefghijklmnopqrstu"})"), 400,
         "Names can have at most 20 characters."},
        {"name with control", "create", fixed(R"({"name":"Cy\u0007"})"), 400, "Please choose a different name."},
        {"join without code", "join", fixed(R"({"name":"Cy"})"), 400, "Missing field: code."},
        {"join mistyped code", "join", fixed(R"({"name":"Cy","code":"ABCDEG"})"), 400,
         "Enter the six-character room code."},
        {"join short code", "join", fixed(R"({"name":"Cy","code":"ABC12"})"), 400,
         "Enter the six-character room code."},
        {"join code a number", "join", fixed(R"({"name":"Cy","code":123456})"), 400, "The field code must be text."},
        {"join running room", "join", [](const Player& a, const Player&) {
             // Name and code are both acceptable here; the refusal comes from the state of the
             // room, hence 409 and not 400.
             return R"({"name":"Cy","code":")" + a.code + "\"}";
         }, 409, "That room is full or has already started."},
        {"token missing", "poll", [](const Player& a, const Player&) { return R"({"code":")" + a.code + "\"}"; },
         400, "Missing field: token."},
        {"token wrong", "poll", [](const Player& a, const Player&) {
             return R"({"code":")" + a.code + R"(","token":"00000000000000000000000000000000"})";
         }, 403, "You are not in that room."},
        {"unknown code", "poll", [](const Player& a, const Player&) {
             // Switches to a second code if a's room happens to have the first, so the code sent
             // is never a's own.
             const std::string other = a.code == "000000" ? "000001" : "000000";
             return R"({"code":")" + other + R"(","token":")" + a.token + "\"}";
         }, 404, "No room has that code."},
        {"aim a text", "poll", room(R"("aim":"up")"), 400, "The field aim must be a number."},
        {"aim downward", "poll", room(R"("aim":1.0)"), 400, "Aim toward the bubbles."},
        // JSON has no infinity; a literal too big for a double is not valid JSON to the parser.
        {"aim huge", "poll", room(R"("aim":1e999)"), 400, "The request body must be one JSON object."},
        {"angle missing", "shot", room(R"("round":1)"), 400, "Missing field: angle."},
        {"angle a text", "shot", room(R"("angle":"-1.5","round":1)"), 400, "The field angle must be a number."},
        {"angle null", "shot", room(R"("angle":null,"round":1)"), 400, "The field angle must be a number."},
        {"angle too flat", "shot", room(R"("angle":-0.13,"round":1)"), 400, "Aim toward the bubbles."},
        {"angle past the left", "shot", room(R"("angle":-3.01,"round":1)"), 400, "Aim toward the bubbles."},
        {"angle downward", "shot", room(R"("angle":1.5,"round":1)"), 400, "Aim toward the bubbles."},
        {"angle huge", "shot", room(R"("angle":-1e308,"round":1)"), 400, "Aim toward the bubbles."},
        {"angle infinite", "shot", room(R"("angle":-1e999,"round":1)"), 400, "The request body must be one JSON object."},
        {"round missing", "shot", room(R"("angle":-1.5)"), 400, "Missing field: round."},
        {"round a text", "shot", room(R"("angle":-1.5,"round":"1")"), 400, "The field round must be a number."},
        {"round huge", "shot", room(R"("angle":-1.5,"round":1e30)"), 400, "The field round is out of range."},
        {"round stale", "shot", room(R"("angle":-1.5,"round":0)"), 409, "That was meant for an earlier race."},
        {"round ahead", "swap", room(R"("round":2)"), 409, "That was meant for an earlier race."},
        {"token one digit off", "poll", [](const Player& a, const Player&) {
             std::string token = a.token;
             // A final '0' becomes '1' and any other final character becomes '0', so the token
             // keeps its length and always differs in exactly one place.
             token.back() = token.back() == '0' ? '1' : '0';
             return R"({"code":")" + a.code + R"(","token":")" + token + "\"}";
         }, 403, "You are not in that room."},
        {"token of another room", "shot", [this](const Player& a, const Player&) {
             // The third player is reached through `this`, since the parameters offer only a and
             // b. Angle and round suit the race, which leaves the foreign token as the only fault.
             return R"({"code":")" + a.code + R"(","token":")" + c->token + R"(","angle":-1.5,"round":1})";
         }, 403, "You are not in that room."},
        {"another room with own token", "shot", [this](const Player& a, const Player&) {
             // The reverse mix: the third player's room with a's token. That room is still
             // waiting, where a member's shot would get 409, so expecting 403 pins that membership
             // is judged before the state of the race.
             return R"({"code":")" + c->code + R"(","token":")" + a.token + R"(","angle":-1.5,"round":0})";
         }, 403, "You are not in that room."},
        {"rematch mid-race", "rematch", room(""), 409, "The race is not over yet."},
        {"unknown action", "dance", room(""), 404, "Unknown action."},
        {"board of nothing", "board/top", fixed(R"({"kind":"levels","name":""})"), 400, "Unknown leaderboard."},
        {"score a text", "board/score", fixed(R"({"name":"Ada","best":"lots","level":3})"), 400,
         "The field best must be a number."},
        {"score negative", "board/score", fixed(R"({"name":"Ada","best":-5,"level":3})"), 400,
         "The field best is out of range."},
        {"ping without id", "ping", fixed(R"({"v":"1.0","p":"linux"})"), 400, "Missing field: id."},
        {"ping odd id", "ping", fixed(R"({"id":"abc'--","v":"1.0","p":"linux"})"), 400,
         "The install id must be six characters."},
    };
    HttpClient http(port());
    // This `c` is the table row and hides the fixture's player of the same name; the rows that
    // captured `this` still reach the player.
    for (const Bad& c : cases) {
        const HttpReply reply = http.post_raw(std::string("/api/") + c.action, c.body(*a, *b));
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
        EXPECT_EQ(reply.error(), c.error) << c.what;
        // Beside the text, a code of the table in wire/errors, which knows the text.
        const std::optional<WireError> code = wire_error_for_code(reply.json.value("code", ""));
        // The catch-all `other` fails as well, so a refusal in the table needs a specific code.
        EXPECT_TRUE(code.has_value() && *code != WireError::other) << c.what << ": " << reply.body;
        // EXPECT_TRUE above does not stop the test, so `code` is tested again before it is
        // dereferenced. A code with no fixed text has nothing to compare and is passed over.
        if (code && !wire_error_text(*code).empty()) EXPECT_EQ(wire_error_text(*code), c.error) << c.what;
        EXPECT_EQ(reply.header("content-type"), "application/json; charset=utf-8") << c.what;
        // A refused create or join must not hand out a token all the same.
        EXPECT_FALSE(reply.json.contains("token")) << c.what;
    }
    EXPECT_EQ(snapshot(), before) << "a refused request changed the race";
}

TEST_F(BadInput, ShotsAndSwapsOutsideARunningRaceAreRefused) {
    // Nobody joins this room, so its race cannot start. Round 0 is its current round; the two
    // refusals share status 409 with a stale round, so the text is what tells them apart.
    Player lone(port());
    lone.enter("create", {{"name", "Cy"}});
    const HttpReply waiting = lone.act("shot", {{"angle", -1.5}, {"round", 0}});
    EXPECT_EQ(waiting.status, 409);
    EXPECT_EQ(waiting.error(), "The race has not started yet.");
    const HttpReply swap = lone.act("swap", {{"round", 0}});
    EXPECT_EQ(swap.error(), "The race has not started yet.");

    // Bob's leaving ends the race for Ada. She still sends round 1, the round just played, so the
    // answer is about the finished race and not about a stale round.
    ASSERT_EQ(b->act("leave").status, 200);
    const HttpReply over = a->act("shot", {{"angle", -1.5}, {"round", 1}});
    EXPECT_EQ(over.status, 409);
    EXPECT_EQ(over.error(), "This race is over.");
}

TEST_F(BadInput, WrongMethodsAndPathsGetJsonRefusals) {
    HttpClient http(port());
    struct Case {
        const char* method;
        const char* target;
        int status;
        const char* error;
    };
    const Case cases[] = {
        {"GET", "/api/poll", 405, "Use POST for the game's actions."},
        {"DELETE", "/index.html", 405, "Method not allowed."},
        {"GET", "/no/such/file.js", 404, "Not found."},
        {"POST", "/api/", 404, "Unknown action."},
    };
    for (const Case& c : cases) {
        // POST rows carry a valid empty object, so only the path can be at fault. The other
        // methods go through get(), which takes the method name as its second argument, DELETE
        // included.
        const HttpReply reply = std::string(c.method) == "POST" ? http.post_raw(c.target, "{}") : http.get(c.target, c.method);
        EXPECT_EQ(reply.status, c.status) << c.target;
        EXPECT_EQ(reply.error(), c.error) << c.target;
    }
}

TEST_F(BadInput, OversizedBodiesAreRefusedWith413) {
    RawConnection raw(port());
    // 17 * 1024 letters plus 11 characters of JSON around them make 17419 bytes. Content-Length
    // below states that true size, so size is the only thing wrong with the request.
    const std::string body = "{\"name\":\"" + std::string(17 * 1024, 'a') + "\"}";
    raw.send("POST /api/create HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n\r\n" + body);
    // Returns only when the connection closes, so the test also relies on the server hanging up
    // after the refusal.
    const std::string reply = raw.read_to_close();
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 413")) << reply.substr(0, 80);
    EXPECT_NE(reply.find(R"({"error":"The request is too large.","code":"too_large"})"), std::string::npos);
    EXPECT_NE(reply.find("Cross-Origin-Embedder-Policy: require-corp"), std::string::npos);
}

TEST_F(BadInput, BodiesUpToTheLimitAreRead) {
    HttpClient http(port());
    // The largest padding is 15360 bytes, which together with the 17 KiB test above brackets the
    // limit from both sides. The extra field `pad` must not cause a refusal either.
    for (size_t pad : {size_t{100}, size_t{9000}, size_t{15 * 1024}}) {
        const HttpReply reply = http.post("board/top", {{"kind", "races"}, {"name", ""}, {"pad", std::string(pad, 'x')}});
        EXPECT_EQ(reply.status, 200) << pad << ": " << reply.body;
    }
}

TEST_F(BadInput, MalformedHttpIsRefusedWith400) {
    RawConnection raw(port());
    // The blank line ends the header section, so the server has no reason to wait for more before
    // it answers.
    raw.send("THIS IS NOT HTTP\r\n\r\n");
    const std::string reply = raw.read_to_close();
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 400")) << reply.substr(0, 80);
    EXPECT_NE(reply.find(R"({"error":"The request could not be read.","code":"unreadable_request"})"), std::string::npos);
}

// A server of its own with a tiny rate limit.
class RateLimits : public LiveServer {
protected:
    static void SetUpTestSuite() { start_server({"--rate-limit", "2", "--rate-burst", "5"}); }
};

TEST_F(RateLimits, AFloodFromOneAddressIsRateLimited) {
    HttpClient http(port());
    int refused = 0;
    HttpReply last;
    // How many requests are refused depends on how fast the loop runs against the refill, so the
    // test asks for at least one in forty. With none, `last` stays default-constructed and the
    // text check fails too.
    for (int i = 0; i < 40; ++i) {
        const HttpReply reply = http.post("board/top", {{"kind", "races"}, {"name", ""}});
        if (reply.status == 429) {
            ++refused;
            last = reply;
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_EQ(last.error(), "Too many requests from your address. Please slow down.");
    EXPECT_EQ(last.header("retry-after"), "1");
}

// A server of its own with a short request deadline (short beside the default, long beside what
// a busy machine takes to answer a health check).
class Deadlines : public LiveServer {
protected:
    static void SetUpTestSuite() { start_server({"--request-timeout", "2"}); }
};

TEST_F(Deadlines, StalledConnectionsAreClosedWithoutHoldingUpOthers) {
    RawConnection silent(port());                 // connects and never says a word
    RawConnection trickle(port());
    trickle.send("POST /api/create HTTP/1.1\r\nHost: x\r\nContent-Le");  // and stops mid-header
    HttpClient other(port());
    // Asked while both stalled connections are still open, before anything waits for the deadline.
    const HttpReply meanwhile = other.get("/healthz");
    EXPECT_EQ(meanwhile.status, 200) << "a stalled connection must not block the server";
    // Both are cut off once the deadline passes (reading returns at the close).
    EXPECT_EQ(silent.read_to_close(), "");
    // Half a header earns no error reply: the connection just closes, and the reader gets an empty
    // string.
    EXPECT_EQ(trickle.read_to_close(), "");
}

}  // namespace
