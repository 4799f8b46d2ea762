// The queue of unwritten race wins both board stores keep: bounded with the oldest dropped and
// counted, a pause that doubles to its ceiling and ends with a success, and a win dropped by an
// overflow while its write was under way not popped a second time.

#include <gtest/gtest.h>

#include "server/win_backlog.h"

namespace {

TEST(WinBacklog, KeepsTheNewestWinsAndCountsTheDroppedOnes) {
    WinBacklog wins(3);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(wins.add("W" + std::to_string(i), i));
    EXPECT_TRUE(wins.add("W3", 3));
    EXPECT_TRUE(wins.add("W4", 4));
    EXPECT_EQ(wins.size(), 3u);
    EXPECT_EQ(wins.dropped(), 2u);
    EXPECT_EQ(wins.head().name, "W2");
}

TEST(WinBacklog, FailuresDoubleThePauseUpToItsCeilingAndASuccessEndsIt) {
    WinBacklog wins(10, 200, 1000);
    wins.add("Ada", 1);
    for (const int64_t pause : {200, 400, 800, 1000, 1000}) EXPECT_EQ(wins.failed(), pause);
    EXPECT_EQ(wins.pause_ms(), 1000);
    const PendingWin head = wins.head();
    wins.written(head);
    EXPECT_TRUE(wins.empty());
    EXPECT_EQ(wins.pause_ms(), 0);
    wins.add("Bob", 2);
    EXPECT_EQ(wins.failed(), 200) << "a new outage starts from the first pause";
    wins.end_pause();
    EXPECT_EQ(wins.pause_ms(), 0);
}

TEST(WinBacklog, AWinDroppedWhileBeingWrittenIsNotPoppedTwice) {
    WinBacklog wins(2);
    wins.add("Ada", 1);
    wins.add("Bob", 2);
    const PendingWin being_written = wins.head();  // Ada's write goes out...
    wins.add("Cy", 3);                             // ...and an overflow drops her meanwhile
    wins.written(being_written);
    ASSERT_EQ(wins.size(), 2u) << "Bob is still waiting";
    EXPECT_EQ(wins.head().name, "Bob");
}

}  // namespace
