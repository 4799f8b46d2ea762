// The leaderboard view against a real race_server on a loopback port (and against a server that
// fails): what a board shows, whose row is the player's, list heights, and that only the latest
// load's reply ever reaches the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/clock.h"
#include "engine/scheduler.h"
#include "loopback_server.h"
#include "net/room_client.h"
#include "server_process.h"
#include "ui/leaderboard_view.h"

using json = nlohmann::json;

namespace {

// The shell's side, as small as the view needs: a real room client, a name field, and a record
// of the calls in the order they were made.
struct BoardLink final : LeaderboardLink {
    BoardLink(Scheduler& s, const std::string& url) : client(s, url) {}

    std::string name_field() const override { return name; }
    // The name is stored before the call is noted, so a later name_field() already returns the new
    // one.
    void set_name(const std::string& n) override {
        name = n;
        calls.push_back("set_name:" + n);
    }
    // The call is noted before any request goes out, so the record keeps the order of calls, not
    // of replies. Without a score nothing is posted and the task ends at once. The server's answer
    // is dropped: a failed report leaves no trace here.
    Task<void> report_score(bool force) override {
        calls.push_back(force ? "report:forced" : "report");
        if (best > 0) {
            json payload = {{"name", name}, {"best", best}, {"level", 1}};
            co_await client.post(std::string("board/score"), std::move(payload));
        }
    }
    Task<json> board_top(const std::string& kind, const std::string& n) override {
        calls.push_back("top:" + kind + ":" + n);
        json payload = {{"kind", kind}, {"name", n}};
        json reply = co_await client.post(std::string("board/top"), std::move(payload));
        // Counted once the server's reply is in but before the view gets it. A test that waits on
        // this count must therefore run the scheduler a little longer before it looks at the view.
        ++replies;
        co_return reply;
    }

    VantuRoomClient client;
    std::string name;
    // Zero means no score yet, and report_score() then sends nothing.
    int64_t best = 0;
    int replies = 0;
    std::vector<std::string> calls;
};

// googletest builds a new fixture for each test, so every test has its own data directory and
// server process and starts from empty boards.
class LeaderboardTest : public testing::Test {
protected:
    // The server is started on the directory's path, which is why data is declared before server;
    // the reverse order would read a path that does not exist yet.
    LeaderboardTest() : server(data.path(), {"--rate-limit", "0"}) {}

    std::string url() const { return "http://127.0.0.1:" + std::to_string(server.port()); }

    // Steps the scheduler by hand until the condition holds or the time is up. Requests and
    // coroutines make progress in these frames, so a test that only sleeps would see nothing load.
    // The condition is tested first, so one that already holds costs no frame. Called with a
    // condition that stays false and 0.05 seconds, it simply lets 50 ms of work go by.
    bool run_until(const std::function<bool()>& done, double seconds = 30) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        while (!done()) {
            if (std::chrono::steady_clock::now() > give_up) return false;
            scheduler.frame(clock.monotonic_ms());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Puts solo scores on the server, as players' games would.
    void seed_solo(const std::vector<std::pair<std::string, int64_t>>& scores) {
        VantuRoomClient seeder(scheduler, url());
        for (const auto& [name, best] : scores) {
            // A task does not run until start() is called. It is a local of the loop, so it has to
            // finish before the next round destroys it; hence the wait for each score.
            Task<json> t = seeder.post("board/score", {{"name", name}, {"best", best}, {"level", 3}});
            t.start();
            ASSERT_TRUE(run_until([&] { return t.done(); }));
            // A refused score comes back as a reply with an "error" entry. An ASSERT in a helper
            // leaves the helper only, so the test itself goes on, with the failure recorded.
            ASSERT_FALSE(t.result().contains("error")) << t.result().dump();
        }
    }

    // Opens the view on a tab and waits for its load to end.
    void show(LeaderboardView& view, BoardLink& link, const std::string& kind) {
        // The view holds a plain pointer, and open() starts loading through it, so it is set
        // first. The tests declare the link ahead of the view, so that the view is destroyed
        // first.
        view.app = &link;
        view.kind = kind;
        view.open();
        ASSERT_TRUE(run_until([&] { return !view.loading(); }));
    }

    // The order of these members matters: the server needs the directory and the scheduler needs
    // the clock, and on the way out the scheduler goes first and the directory last.
    TempDir data;
    ServerProcess server;
    SystemClock clock;
    Scheduler scheduler{clock};
};

std::vector<std::string> names_of(const LeaderboardView& view) {
    std::vector<std::string> names;
    for (const auto& r : view.rows()) names.push_back(r.name);
    return names;
}

}  // namespace

TEST(LeaderboardTexts, ValuesAndUsableNames) {
    // Solo values are bare numbers, races count wins with a singular for exactly 1, and both group
    // their digits by three.
    EXPECT_EQ(LeaderboardView::value_text(44650, "solo"), "44,650");
    EXPECT_EQ(LeaderboardView::value_text(12, "races"), "12 wins");
    EXPECT_EQ(LeaderboardView::value_text(1, "races"), "1 win");
    EXPECT_EQ(LeaderboardView::value_text(1234567, "races"), "1,234,567 wins");
    EXPECT_EQ(LeaderboardView::value_text(-300, "solo"), "300");  // the sign is dropped
    EXPECT_EQ(LeaderboardView::value_text(0, "solo"), "0");
    const std::pair<const char*, const char*> names[] = {
        {"  Ana  ", "Ana"}, {"Bo", "Bo"}, {"B", ""}, {"  B ", ""}, {"", ""},
        {"Player", ""}, {"PLAYER", ""}, {" player ", ""}, {"Players", "Players"}, {"\xC3\xA9l", "\xC3\xA9l"},
    };
    // A usable name is trimmed, has at least two characters and is not "player" in any letter
    // case. Anything else comes back empty, and only the whole word is refused: "Players" passes.
    for (const auto& [field, usable] : names) EXPECT_EQ(LeaderboardView::usable_name(field), usable) << field;
}

TEST_F(LeaderboardTest, SoloBoardReportsFirstAndMarksTheOwnRowInAnyLetterCase) {
    seed_solo({{"Ana", 44650}, {"Bo", 30000}, {"Cy", 1200}});
    BoardLink link(scheduler, url());
    link.name = "ANA";
    LeaderboardView view;
    show(view, link, "solo");
    // The forced report comes before the board is asked for.
    EXPECT_EQ(link.calls, (std::vector<std::string>{"report:forced", "top:solo:ANA"}));
    // An ASSERT, because the lines below index into the rows.
    ASSERT_EQ(names_of(view), (std::vector<std::string>{"Ana", "Bo", "Cy"}));
    EXPECT_TRUE(view.rows()[0].own);
    EXPECT_FALSE(view.rows()[1].own);
    EXPECT_EQ(view.rows()[0].value, "44,650");
    EXPECT_EQ(view.rows()[0].rank, 1);
    EXPECT_EQ(view.rows()[2].rank, 3);
    EXPECT_FALSE(view.own_row().has_value()) << "the listed own entry suppresses the extra row";
    EXPECT_FALSE(view.not_on_board());
    EXPECT_EQ(view.status(), "");
    // Three rows of 40 each.
    EXPECT_FLOAT_EQ(view.list_height(), 120);
    EXPECT_FALSE(view.name_row_shown());
}

TEST_F(LeaderboardTest, ListGrowsFortyPerEntryUpToThreeHundredThenScrolls) {
    BoardLink link(scheduler, url());
    link.name = "Zed";
    LeaderboardView view;
    // The entry counts are totals: seeded carries over, so the rounds add 3, then 7, then 2
    // scores. Ten rows would need 400 and twelve 480, and both stop at 300.
    const std::pair<int, float> cases[] = {{3, 120}, {10, 300}, {12, 300}};
    int seeded = 0;
    for (const auto& [entries, height] : cases) {
        std::vector<std::pair<std::string, int64_t>> more;
        for (; seeded < entries; ++seeded) more.push_back({"P" + std::to_string(seeded), 1000 + seeded});
        seed_solo(more);
        // Opening a view that is already open loads the board again, which is how the newly seeded
        // scores arrive.
        show(view, link, "solo");
        EXPECT_EQ(view.rows().size(), size_t(entries));
        EXPECT_FLOAT_EQ(view.list_height(), height) << entries << " entries";
        // Zed's best is 0, so the report before the load posts nothing and the name stays off the
        // board.
        EXPECT_TRUE(view.not_on_board()) << "a named player with no score is told so";
    }
}

TEST_F(LeaderboardTest, TheListScrollsByWheelAndByDragWithinItsEnds) {
    // Twelve rows in a list of 300: 180 units to scroll, by a row per wheel notch or by drag.
    BoardLink link(scheduler, url());
    link.name = "Zed";
    std::vector<std::pair<std::string, int64_t>> scores;
    for (int i = 0; i < 12; ++i) scores.push_back({"P" + std::to_string(i), 1000 + i});
    seed_solo(scores);
    LeaderboardView view;
    show(view, link, "solo");
    // Hit areas and the scroll range depend on the window size, so the layout comes before any
    // wheel or pointer event.
    view.layout({400, 711});
    ASSERT_FLOAT_EQ(view.list_height(), 300);
    struct Step {
        float notches;  // positive: the wheel turned away, towards the first rows
        float scroll;   // after it
    } wheel[] = {{-1, 40}, {-2, 120}, {-10, 180}, {1, 140}, {10, 0}};
    // The steps build on each other, 40 units a notch: 40, then 120, then 120 + 400 cut to 180,
    // then back to 140, and finally cut to 0.
    for (const Step& k : wheel) {
        EXPECT_TRUE(view.wheel(engine::WheelEvent{0, k.notches, 200, 400}));
        EXPECT_FLOAT_EQ(view.scroll(), k.scroll) << "after " << k.notches << " notches";
    }
    // A drag past either end stops there.
    const engine::Vec2 list = view.centre_of("list");
    // An item that is not laid out is reported at a negative x, and a drag there would miss the
    // list.
    ASSERT_GT(list.x, 0);
    // Moves along the list's middle column; a motion carries no button, as in real events.
    auto pointer = [&](engine::PointerAction a, float y) {
        engine::PointerEvent e;
        e.action = a, e.x = list.x, e.y = y, e.button = a == engine::PointerAction::MOTION ? 0 : 1;
        view.pointer(e);
    };
    using engine::PointerAction;
    pointer(PointerAction::PRESS, list.y);
    // The pointer is now far outside the panel, and the drag still counts because the press began
    // on the list. Pulling up moves towards the last rows.
    pointer(PointerAction::MOTION, list.y - 1000);
    EXPECT_FLOAT_EQ(view.scroll(), 180);
    pointer(PointerAction::MOTION, list.y + 1000);
    EXPECT_FLOAT_EQ(view.scroll(), 0);
    pointer(PointerAction::RELEASE, list.y + 1000);
    // On a 320 x 569 phone the whole panel, its Done button included, is on screen.
    view.layout({320, 569});
    EXPECT_LE(view.panel().bottom(), 569) << "the panel runs off the bottom";
    EXPECT_GE(view.panel().y, 0);
    EXPECT_FLOAT_EQ(view.list_height(), 300) << "the board still holds its rows; only the view of them is shorter";
    // The shorter list scrolls further: the last row can still be brought into view.
    view.wheel(engine::WheelEvent{0, -20, 160, 300});
    // Twelve rows are 480 high. With less than 300 of them visible, the end of the scroll lies
    // beyond 480 - 300 = 180.
    EXPECT_GT(view.scroll(), 180);
    view.close();
    EXPECT_FALSE(view.wheel(engine::WheelEvent{0, -1, 200, 400})) << "a hidden board takes no wheel";
}

TEST_F(LeaderboardTest, AnOwnRowBelowTheListWhenThePlayerIsPastTheTop) {
    std::vector<std::pair<std::string, int64_t>> many;
    // Falling scores fix the ranks: Racer0 leads with 100000 and Racer54 is 55th with 99946.
    for (int i = 0; i < 55; ++i) many.push_back({"Racer" + std::to_string(i), 100000 - i});
    seed_solo(many);
    BoardLink link(scheduler, url());
    link.name = "racer54";  // the lowest, beyond the top rows the server sends
    LeaderboardView view;
    show(view, link, "solo");
    ASSERT_FALSE(view.rows().empty());
    // The own entry must not be among the listed rows, or the extra row below would show the
    // player twice.
    for (const auto& r : view.rows()) EXPECT_FALSE(r.own) << r.name;
    ASSERT_TRUE(view.own_row().has_value());
    // The row carries the name as the server has it, not the lower-case one in the name field; the
    // two are matched without regard to case.
    EXPECT_EQ(view.own_row()->name, "Racer54");
    EXPECT_TRUE(view.own_row()->own);
    EXPECT_EQ(view.own_row()->rank, 55);
    EXPECT_FALSE(view.not_on_board());
}

TEST_F(LeaderboardTest, EmptyRaceBoardAndNoUsableName) {
    // Only solo scores are seeded, so the race board is empty although the server knows both
    // players.
    seed_solo({{"Ana", 500}, {"Bo", 400}});
    BoardLink link(scheduler, url());
    link.name = "player";
    LeaderboardView view;
    show(view, link, "races");
    EXPECT_TRUE(view.rows().empty());
    EXPECT_EQ(view.status(), LeaderboardView::board("races").empty);
    // With no rows the list takes no height and the board's own text for an empty list stands in
    // its place.
    EXPECT_FLOAT_EQ(view.list_height(), 0);
    EXPECT_TRUE(view.name_row_shown());
    EXPECT_EQ(link.calls.back(), "top:races:") << "no usable name goes out as an empty name";

    // Switching tabs marks the view as loading at once. If it did so later, the wait below would
    // end before the load began.
    view.show_tab("solo");
    ASSERT_TRUE(run_until([&] { return !view.loading(); }));
    ASSERT_EQ(names_of(view), (std::vector<std::string>{"Ana", "Bo"}));
    for (const auto& r : view.rows()) EXPECT_FALSE(r.own) << "no name, no own row: " << r.name;
    // The hint is for players with a name; someone without one gets the name row instead.
    EXPECT_FALSE(view.not_on_board());
    EXPECT_FALSE(view.own_row().has_value());
}

TEST_F(LeaderboardTest, TwoQuickTabSwitchesShowOnlyTheLastReply) {
    seed_solo({{"Ana", 900}, {"Bo", 800}});
    BoardLink link(scheduler, url());
    link.name = "Ana";
    LeaderboardView view;
    view.app = &link;
    // Races, then solo at once: the solo board (two rows) is what stays.
    view.open();
    view.show_tab("solo");
    // The wait is for both replies, not for loading() to end: loading can be over while the
    // outdated reply is still on its way, and that reply is the one under test.
    ASSERT_TRUE(run_until([&] { return link.replies == 2; }));
    run_until([] { return false; }, 0.05);
    EXPECT_EQ(view.kind, "solo");
    EXPECT_EQ(names_of(view), (std::vector<std::string>{"Ana", "Bo"}));
    // Solo, then races at once: the solo reply (which takes a report first, so it comes back
    // last) must not fill the empty race board.
    view.show_tab("solo");
    view.show_tab("races");
    // The count runs on from the first half, so four means both replies of this pair are in.
    ASSERT_TRUE(run_until([&] { return link.replies == 4; }));
    run_until([] { return false; }, 0.05);
    EXPECT_EQ(view.kind, "races");
    EXPECT_TRUE(view.rows().empty());
    EXPECT_EQ(view.status(), LeaderboardView::board("races").empty);
}

TEST_F(LeaderboardTest, ClosingWhileLoadingDropsTheReplyAndTheTabSurvives) {
    seed_solo({{"Ana", 900}});
    BoardLink link(scheduler, url());
    link.name = "Ana";
    LeaderboardView view;
    view.app = &link;
    view.kind = "solo";
    view.open();
    EXPECT_EQ(view.status(), LeaderboardView::LOADING);
    view.close();
    // Closing does not cancel the request. Its reply still arrives, and the view has to ignore it.
    ASSERT_TRUE(run_until([&] { return link.replies == 1; }));
    run_until([] { return false; }, 0.05);
    EXPECT_FALSE(view.visible());
    EXPECT_TRUE(view.rows().empty()) << "the reply came after closing";
    view.open();
    // Closing resets the rows but not the tab, so reopening loads solo again.
    EXPECT_EQ(view.kind, "solo");
    ASSERT_TRUE(run_until([&] { return !view.loading(); }));
    EXPECT_EQ(names_of(view), (std::vector<std::string>{"Ana"}));
}

TEST_F(LeaderboardTest, SavingANameChecksItSharesItAndReloads) {
    BoardLink link(scheduler, url());
    link.name = "";
    link.best = 7000;
    LeaderboardView view;
    show(view, link, "solo");
    ASSERT_TRUE(view.name_row_shown());
    const std::pair<const char*, std::string_view> refused[] = {
        {"A", LeaderboardView::NAME_SHORT}, {"  ", LeaderboardView::NAME_SHORT},
        {"Player", LeaderboardView::NAME_REFUSED}, {"pLaYeR", LeaderboardView::NAME_REFUSED},
    };
    for (const auto& [typed, error] : refused) {
        // This writes the field directly, without a text event, so an error left from the previous
        // round stays until join checks the new name.
        engine::entry_set_text(view.name_input, typed);
        view.activate("join");
        EXPECT_EQ(view.name_error(), error) << typed;
    }
    // Typing clears the error.
    engine::entry_set_text(view.name_input, "An");
    // This goes through the view's own typing path, which clears the error and makes the field
    // "Ana".
    view.text(engine::TextEvent{"a"});
    EXPECT_EQ(view.name_error(), "");
    // Emptied so that the indices below count from the join press and not from the first load.
    link.calls.clear();
    view.activate("join");
    // The name is handed over and the row hidden within activate() itself, before a single
    // scheduler frame has run.
    EXPECT_EQ(link.name, "Ana");
    EXPECT_FALSE(view.name_row_shown());
    ASSERT_TRUE(run_until([&] { return !view.loading(); }));
    // The name is shared, reported (not forced), and the solo board reloads with the score.
    ASSERT_GE(link.calls.size(), 3u);
    EXPECT_EQ(link.calls[0], "set_name:Ana");
    EXPECT_EQ(link.calls[1], "report");
    // The second report belongs to the reload: each solo load sends a forced one before it asks
    // for the board.
    EXPECT_EQ(link.calls[2], "report:forced");
    EXPECT_EQ(names_of(view), (std::vector<std::string>{"Ana"}));
    EXPECT_TRUE(view.rows()[0].own);
    EXPECT_EQ(view.rows()[0].value, "7,000");
}

TEST_F(LeaderboardTest, EscapeAndDoneClose) {
    BoardLink link(scheduler, url());
    link.name = "Ana";
    LeaderboardView view;
    show(view, link, "races");
    engine::KeyEvent esc;
    esc.key = engine::Key::ESCAPE;
    esc.down = true;
    EXPECT_TRUE(view.key(esc));
    EXPECT_FALSE(view.visible());
    // The same key press is offered twice: the first closes the view, and the second must be
    // declined so that Escape can reach whatever is now in front.
    EXPECT_FALSE(view.key(esc)) << "a hidden view leaves the key to others";
    show(view, link, "races");
    view.layout({420, 780});
    EXPECT_GE(view.centre_of("done").x, 0);
    // A negative x stands for an item that is not part of the current layout.
    EXPECT_LT(view.centre_of("join").x, 0) << "a named player has no name row";
    view.activate("done");
    EXPECT_FALSE(view.visible());
}

// No race server is wanted here, so the test does without the fixture and makes its own clock and
// scheduler.
TEST(LeaderboardFailures, AnyFailureOfTheBoardShowsTheConnectionText) {
    SystemClock clock;
    Scheduler scheduler{clock};
    LoopbackServer failing;
    failing.set_response("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
    // Two kinds of failure: a server that answers each request with a 500, and a port where nobody
    // listens, so that no connection is made at all.
    const std::string urls[] = {failing.base_url(), "http://127.0.0.1:" + std::to_string(LoopbackServer::closed_port())};
    for (const std::string& url : urls) {
        // The client is tied to its address when built, so each address gets a new link and view.
        BoardLink link(scheduler, url);
        link.name = "Ana";
        link.best = 500;  // the report before the solo board fails too, and the board still loads
        LeaderboardView view;
        view.app = &link;
        for (const char* kind : {"races", "solo"}) {
            view.kind = kind;
            view.open();
            // The same stepping loop as the fixture's run_until(), with a limit so that a load
            // that hangs fails the test instead of blocking it.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (view.loading() && std::chrono::steady_clock::now() < give_up) {
                scheduler.frame(clock.monotonic_ms());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_FALSE(view.loading()) << url << " " << kind;
            EXPECT_EQ(view.status(), LeaderboardView::FAILED) << url << " " << kind;
            EXPECT_TRUE(view.rows().empty());
            EXPECT_FLOAT_EQ(view.list_height(), 0);
        }
        EXPECT_EQ(link.calls.back(), "top:solo:Ana") << "the failed report did not stop the board";
    }
}
