// The leaderboards over HTTP: who gets on the race board (real rivals only), the solo board's
// best-score rule, ranks and ties, the name rules, the install count, and that all of it
// survives a restart and a crash of the server on the same --data directory.

#include <sqlite3.h>

#include <filesystem>

#include "live_server.h"

namespace {

// Helpers for tests that each read the boards back over HTTP. An HttpClient keeps the port it was
// built with, so a test makes a new client after restart().
class Boards : public LiveServerPerTest {
protected:
    // `name` selects the player described in the reply's "you" field, while "entries" is the board
    // itself.
    json top(HttpClient& http, const char* kind, const std::string& name) {
        const HttpReply reply = http.post("board/top", {{"kind", kind}, {"name", name}});
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.json;
    }

    // The leading :: is required: inside the class the plain name finds this two-argument member
    // and hides the free function.
    void win_race(const std::string& winner, const std::string& loser) { ::win_race(port(), winner, loser); }

    // The expected stop() result is 0 for SIGTERM and -1 for the kill. The new process is built
    // before the old object is released, so the old one has to be stopped first for the two not to
    // share the data directory. A failed ASSERT leaves only this helper, not the calling test.
    static void restart(int signal) {
        ASSERT_EQ(server->stop(signal), signal == SIGTERM ? 0 : -1);
        server = std::make_unique<ServerProcess>(data->path(), flags());
        ASSERT_TRUE(server->started()) << server->output();
    }
};

// Three races give Ada two wins and Bob one. Cy only lost, so the board has two rows, not three.
TEST_F(Boards, RaceWinsCountOnlyAgainstRealPlayers) {
    win_race("Ada", "Bob");
    win_race("Ada", "Cy");
    win_race("Bob", "Ada");

    // A bot room played out, whoever wins, puts nobody on the board.
    Player solo(port());
    solo.enter("create", {{"name", "Dee"}, {"bot", true}});
    // Waits for the bot race to finish, since an unfinished race would leave Dee off the board
    // anyway and prove nothing.
    ASSERT_TRUE(has_status(solo.poll_until([](const json& s) { return has_status(s, "finished"); }), "finished"));

    HttpClient http(port());
    // Asking for "ada" must find the row shown as "Ada".
    const json board = top(http, "races", "ada");
    ASSERT_EQ(board["entries"].size(), 2u) << board;
    EXPECT_EQ(board["entries"][0], json({{"rank", 1}, {"name", "Ada"}, {"value", 2}}));
    EXPECT_EQ(board["entries"][1], json({{"rank", 2}, {"name", "Bob"}, {"value", 1}}));
    EXPECT_EQ(board["you"], json({{"rank", 1}, {"name", "Ada"}, {"value", 2}}));
    EXPECT_TRUE(top(http, "races", "Dee")["you"].is_null());
    EXPECT_TRUE(top(http, "races", "")["you"].is_null());
}

TEST_F(Boards, SoloKeepsEachNamesBestScoreWithTiesSharingARank) {
    HttpClient http(port());
    // The reply is the same whether or not the score improves on the stored one, so only the board
    // read below shows what was kept.
    const auto report = [&](const std::string& name, int best, int level) {
        const HttpReply reply = http.post("board/score", {{"name", name}, {"best", best}, {"level", level}});
        EXPECT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(reply.json, json({{"ok", true}}));
    };
    report("Ada", 500, 3);
    report("ada", 300, 4);      // lower: ignored
    report("  ADA  ", 900, 6);  // same player, trimmed and in another case: raises her best
    report("Bob", 900, 7);      // ties her, later
    report("Cy", 100, 1);
    const json board = top(http, "solo", "cy");
    ASSERT_EQ(board["entries"].size(), 3u) << board;
    // Ada goes 500, 300, 900: the middle report changes nothing, and the last one replaces score,
    // level and displayed spelling together.
    EXPECT_EQ(board["entries"][0], json({{"rank", 1}, {"name", "ADA"}, {"value", 900}, {"level", 6}}));
    EXPECT_EQ(board["entries"][1], json({{"rank", 1}, {"name", "Bob"}, {"value", 900}, {"level", 7}}));
    // Two rows share rank 1, so the next is 3, not 2: a rank is one more than the number of better
    // scores.
    EXPECT_EQ(board["entries"][2], json({{"rank", 3}, {"name", "Cy"}, {"value", 100}, {"level", 1}}));
    EXPECT_EQ(board["you"]["rank"], 3);
    EXPECT_TRUE(top(http, "solo", "Nobody")["you"].is_null());
}

// Scores run from 10 to 600 in steps of 10, so the last of the fifty rows, index 49, holds 600 -
// 490 = 110.
TEST_F(Boards, TheTopIsCutAtFiftyRowsBestFirst) {
    HttpClient http(port());
    for (int i = 1; i <= 60; ++i) {
        ASSERT_EQ(http.post("board/score", {{"name", "Racer " + std::to_string(i)}, {"best", i * 10}, {"level", 1}}).status,
                  200);
    }
    const json board = top(http, "solo", "Racer 1");
    ASSERT_EQ(board["entries"].size(), 50u);
    EXPECT_EQ(board["entries"][0]["value"], 600);
    EXPECT_EQ(board["entries"][49]["value"], 110);
    // "you" is not limited by the cut: the lowest score still gets its true rank of 60 though its
    // row is not among the entries.
    EXPECT_EQ(board["you"], json({{"rank", 60}, {"name", "Racer 1"}, {"value", 10}, {"level", 1}}));
}

TEST_F(Boards, NamesMustPassTheNameRules) {
    struct Case {
        std::string name;
        const char* error;
    };
    // Each case pairs a name with the exact message it must produce. " A " is trimmed to one
    // letter, and 21 characters is one over the limit. The tab sits inside its name, where
    // trimming cannot remove it. The last name fails for its length of 28, not for its SQL.
    const Case cases[] = {
        {"", "Type at least 2 letters."},
        {" A ", "Type at least 2 letters."},
        {"\u00a0\u00a0", "Type at least 2 letters."},  // no-break spaces fold to nothing
        {"Player", "Please choose a different name."},
        {"pLaYeR", "Please choose a different name."},
        {std::string(21, 'x'), "Names can have at most 20 characters."},
        {"Tab\tName", "Please choose a different name."},
        {"Next\u0085Line", "Please choose a different name."},
        {"Robert'); DROP TABLE solo;--", "Names can have at most 20 characters."},
    };
    HttpClient http(port());
    for (const Case& c : cases) {
        const HttpReply reply = http.post("board/score", {{"name", c.name}, {"best", 10}, {"level", 1}});
        EXPECT_EQ(reply.status, 400) << c.name;
        EXPECT_EQ(reply.error(), c.error) << c.name;
    }
    // Quotes and SQL in a name of legal length are just characters of a name.
    const std::string sly = "x'); DROP TABLE solo";
    // This name is exactly 20 characters, the longest allowed, so it gets past the length rule and
    // reaches the database.
    ASSERT_EQ(http.post("board/score", {{"name", sly}, {"best", 10}, {"level", 1}}).status, 200);
    ASSERT_EQ(http.post("board/score", {{"name", "Zoë Ünal"}, {"best", 20}, {"level", 2}}).status, 200);
    const json board = top(http, "solo", sly);
    // Getting the name back unchanged from a board that still answers shows the text was stored,
    // not executed.
    EXPECT_EQ(board["you"]["name"], sly);
    EXPECT_EQ(board["entries"][0]["name"], "Zoë Ünal");
}

// Covers both sides of name folding: spellings that must be refused after folding, and spellings
// that must end up on one row.
TEST_F(Boards, NamesThatLookAlikeAreOnePlayerAndInvisibleCharactersAreRefused) {
    HttpClient http(port());
    const auto report = [&](const std::string& name, int best) {
        return http.post("board/score", {{"name", name}, {"best", best}, {"level", 1}});
    };
    // Styled spellings of blocked words, and names padded with characters that draw as nothing.
    for (const char* name : {"ｆｕｃｋ", "ＢＩＴＣＨ", "ｎａｚｉ", "ｐｏｒｎ", "ｗｈｏｒｅ ｘｘ", "Al\u200Bice", "\uFEFFAlice",
                             "\u202Eecila", "Alice\u2066", "Ali\u00ADce"}) {
        const HttpReply reply = report(name, 10);
        EXPECT_EQ(reply.status, 400) << name;
        EXPECT_EQ(reply.error(), "Please choose a different name.") << name;
        EXPECT_EQ(http.post("create", {{"name", name}}).status, 400) << name << ": races use the same rules";
    }
    // One player however the case or the width of the letters is written.
    ASSERT_EQ(report("Éva Ray", 100).status, 200);
    // The scores go 100, 300, 200, so the row keeps 300 and the lower-case spelling that came with
    // it. The later capitals change neither.
    ASSERT_EQ(report("éva ray", 300).status, 200);
    ASSERT_EQ(report("ÉVA RAY", 200).status, 200);
    ASSERT_EQ(report("Ａｌｉｃｅ", 50).status, 200);
    ASSERT_EQ(report("alice", 60).status, 200);
    ASSERT_EQ(report("ＰＬＡＹＥＲ", 60).status, 400) << "the reserved name in fullwidth";
    const json board = top(http, "solo", "ÉvA rAy");
    // Five accepted reports make two rows, because the fullwidth and the plain Alice fold to one
    // name whose best is 60.
    ASSERT_EQ(board["entries"].size(), 2u) << board;
    EXPECT_EQ(board["entries"][0], json({{"rank", 1}, {"name", "éva ray"}, {"value", 300}, {"level", 1}}));
    EXPECT_EQ(board["entries"][1]["value"], 60);
    EXPECT_EQ(board["you"]["value"], 300);
}

// Writes to both boards, then replaces the server process twice on one data directory, first after
// a clean stop and then after a kill, reading the values back each time.
TEST_F(Boards, BoardsSurviveARestartAndACrash) {
    win_race("Ada", "Bob");
    HttpClient before(port());
    ASSERT_EQ(before.post("board/score", {{"name", "Ada"}, {"best", 4465}, {"level", 12}}).status, 200);
    ASSERT_EQ(before.post("ping", {{"id", "ABCD23"}, {"v", "1.0"}, {"p", "linux"}}).status, 200);

    restart(SIGTERM);
    HttpClient after_stop(port());
    EXPECT_EQ(top(after_stop, "races", "Ada")["you"]["value"], 1);
    EXPECT_EQ(top(after_stop, "solo", "Ada")["you"]["value"], 4465);

    // Stored after the clean restart, so no orderly shutdown has had a chance to save it before
    // the kill.
    ASSERT_EQ(after_stop.post("board/score", {{"name", "Bob"}, {"best", 777}, {"level", 2}}).status, 200);
    restart(SIGKILL);  // no chance to close anything
    HttpClient after_crash(port());
    EXPECT_EQ(top(after_crash, "solo", "Bob")["you"]["value"], 777);
    // The older race win must also come through the crash, not just the latest write.
    EXPECT_EQ(top(after_crash, "races", "Ada")["you"]["value"], 1);

    // SIGINT stops it as cleanly as SIGTERM, closing the database on the way out.
    EXPECT_EQ(server->stop(SIGINT), 0);
    EXPECT_NE(server->output().find("stopping on SIGINT"), std::string::npos) << server->output();
    EXPECT_NE(server->output().find("stopped"), std::string::npos);
    // SQLite keeps commits in the -wal file until they are copied into the main database. A
    // missing file and an empty one both pass, and checking for existence first keeps file_size()
    // from throwing on a missing file.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(data->path()) / "race_server.db-wal") &&
                 std::filesystem::file_size(std::filesystem::path(data->path()) / "race_server.db-wal") > 0)
        << "the log is folded back into the database on a clean stop";
}

TEST_F(Boards, PingKeepsOnlyTheIdAndTheDayItWasFirstSeen) {
    HttpClient http(port());
    // Three pings with one id must leave a single row, which the list of ids at the end checks.
    for (int i = 0; i < 3; ++i) {
        const HttpReply reply = http.post("ping", {{"id", "QWERTY"}, {"v", "1.2.3"}, {"p", "android"}});
        EXPECT_EQ(reply.status, 200);
    }
    // A ping without "v" and "p" is accepted too.
    ASSERT_EQ(http.post("ping", {{"id", "ZZZZ22"}}).status, 200);
    server->stop();  // let go of the database before looking inside

    sqlite3* db = nullptr;
    // Opened read-only and without the create flag, so a missing database fails here instead of
    // appearing as a new empty one.
    ASSERT_EQ(sqlite3_open_v2((std::filesystem::path(data->path()) / "race_server.db").c_str(), &db,
                              SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    // SELECT * makes the column count follow the table itself, so a column added to installs fails
    // the next check.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT * FROM installs ORDER BY id", -1, &s, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_column_count(s), 2) << "only the id and the first day are stored";
    std::vector<std::string> ids;
    while (sqlite3_step(s) == SQLITE_ROW) {
        // SQLite's text pointer is only good until the next step, so the id is copied into a
        // string at once.
        ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        // Ten characters fit a day written as YYYY-MM-DD and leave no room for a time.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))).size(), 10u);
    }
    // The statement has to be finalized first, since sqlite3_close() refuses to close a connection
    // with statements still open.
    sqlite3_finalize(s);
    sqlite3_close(db);
    EXPECT_EQ(ids, (std::vector<std::string>{"QWERTY", "ZZZZ22"}));
    // Puts a new server in the shared pointer, in place of the one stopped above.
    server = std::make_unique<ServerProcess>(data->path(), flags());
}

}  // namespace
