// What a page address gives the web build at start-up: the server (the page's origin), the
// room of an invite link, and the autoplay switch of demos and browser tests.
#include <gtest/gtest.h>

#include "ui/web_start.h"

TEST(WebStart, InviteLinksGiveTheRoomUpperCasedAndCutToSix) {
    struct Case {
        const char* query;
        const char* room;
    };
    const Case cases[] = {
        {"?room=abc123", "ABC123"},
        {"?room=abcdefg", "ABCDEF"},          // seven typed: the first six count
        {"room=k7p2qx", "K7P2QX"},            // without the leading '?'
        {"?lang=en&room=zz9&x=1", "ZZ9"},     // among other parameters
        {"?room=%61b%20c", "AB C"},           // %-escapes decoded
        {"?room=a%ZZbc", "A%ZZBC"},           // a broken escape kept as typed
        {"?room=\xC3\xA9" "abcdefg", "\xC3\xA9" "ABCDE"},  // cut after characters, never inside one
        {"?room=", ""},
        {"?rooms=abc", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(read_web_start("http://127.0.0.1:4173", c.query).room, c.room) << c.query;
}

TEST(WebStart, TheServerIsThePagesOriginAndAutoplayIsOptIn) {
    const WebStart start = read_web_start("http://192.168.1.5:4173/", "?room=ab");
    EXPECT_EQ(start.server, "http://192.168.1.5:4173");  // invite links append "/?room=..."
    EXPECT_FALSE(start.autoplay);
    EXPECT_TRUE(read_web_start("https://vantu.example", "?autoplay=1").autoplay);
    EXPECT_TRUE(read_web_start("https://vantu.example", "?autoplay=true").autoplay);
    EXPECT_FALSE(read_web_start("https://vantu.example", "?autoplay=0").autoplay);
    EXPECT_EQ(read_web_start("", "?level=7").level, 7);
    for (const char* q : {"?level=0", "?level=61", "?level=-3", "?level=3x", "?level=", "?level=999999999999"}) {
        EXPECT_EQ(read_web_start("", q).level, 0) << q;  // anything else: the home screen
    }
    EXPECT_EQ(query_param("?a=1&b=two+words&c", "b"), "two words");
    EXPECT_EQ(query_param("?a=1&b=2&c", "c"), "");
    EXPECT_EQ(query_param("?a=1", "z"), std::nullopt);
}
