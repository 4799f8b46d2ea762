// The room client: error folding, entering, the poll loop and leaving, against the real race
// server on a loopback port (and a small scripted server for replies the real one never gives).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "loopback_server.h"
#include "net/room_client.h"
#include "server_process.h"

using json = nlohmann::json;

namespace {

// Builds a channel answer by hand, in the order result, status, body, so the reply table below can
// be tested without any network.
HttpAnswer answer(int result, int status, std::string body) { return {result, status, std::move(body)}; }

// Everything a client raised, in order.
struct Recorder {
    std::vector<json> snapshots;
    std::vector<std::string> failures;
    // One entry per finished poll: the time it took, or -1 when the poll failed. Tests also use
    // its size to count polls.
    std::vector<double> latencies;

    // The handlers keep this recorder's address, so it must not be copied or moved while the
    // client can still raise a signal. Attach it before entering a room, or the snapshot raised by
    // the entry itself is missed.
    explicit Recorder(VantuRoomClient& client) {
        client.snapshot.connect([this](const json& s) { snapshots.push_back(s); });
        client.failed.connect([this](const std::string& f) { failures.push_back(f); });
        client.latency.connect([this](double ms) { latencies.push_back(ms); });
    }
};

class RoomClientTest : public testing::Test {
protected:
    // The server is given data's path, so data must stay declared before it. Members are built in
    // declaration order and torn down in reverse, which also means the server goes before its
    // directory does.
    RoomClientTest() : server(data.path(), ServerProcess::quick_timings()) {}

    std::string server_url() const { return "http://127.0.0.1:" + std::to_string(server.port()); }
    // The port was bound once and released, so a connection to it is refused at once instead of
    // running into a timeout.
    static std::string closed_url() {
        return "http://127.0.0.1:" + std::to_string(LoopbackServer::closed_port());
    }

    // Frames (about one a millisecond) until done() holds; false after `seconds`, a bound far
    // above what any awaited reply takes on a busy machine.
    bool run_until(const std::function<bool()>& done, double seconds = 30) {
        const auto give_up = std::chrono::steady_clock::now() +
                             std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        // The condition is looked at before the first frame and before the time limit, so one that
        // already holds costs no frame, and one met by the very last frame still counts.
        while (!done()) {
            if (std::chrono::steady_clock::now() > give_up) return false;
            // The client's work advances through these frames. A test that waits in any other way
            // would see no replies.
            scheduler.frame(clock.monotonic_ms());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Hands the entry to the task scope and runs frames until it has finished, whether it
    // succeeded or not. The poll loop is not counted in this scope, so the wait ends while the
    // client goes on polling. ASSERT_TRUE returns only from this helper; the test itself carries
    // on after a failure here.
    void enter(Task<void> entry) {
        tasks.start(std::move(entry));
        ASSERT_TRUE(run_until([&] { return tasks.pending() == 0; }));
    }
    json post(VantuRoomClient& client, std::string action, json payload) {
        Task<json> task = client.post(std::move(action), std::move(payload));
        task.start();
        EXPECT_TRUE(run_until([&] { return task.done(); }));
        return task.done() ? task.result() : json();
    }

    TempDir data;
    ServerProcess server;
    SystemClock clock;
    // Built from clock, so clock must be declared first. Clients are locals of the test bodies and
    // are therefore gone before the scheduler they were given.
    Scheduler scheduler{clock};
    TaskScope tasks;  // declared after the scheduler: its tasks go first
};

}  // namespace

// The transport result is judged first: a timeout with an empty body is "timeout", not
// "unreadable_reply". Then the body must parse as a JSON object. An error the server worded itself
// passes through unchanged at any status, and a failing status without one gains a "refused" error
// beside the fields already there.
TEST(RoomReplies, FoldTransportAndServerFailures) {
    struct Case { HttpAnswer in; json expected; };
    // Shared by three cases: an empty body, valid JSON that is not an object, and a string holding
    // the byte 0xff, which can't occur in UTF-8.
    const json unreadable{{"error", "The game server sent something unreadable."}, {"code", "unreadable_reply"}};
    const Case cases[] = {
        {answer(HTTP_SUCCESS, 200, R"({"status":"waiting"})"), json{{"status", "waiting"}}},
        {answer(HTTP_SUCCESS, 500, R"({"error":"Room exploded."})"), json{{"error", "Room exploded."}}},
        {answer(HTTP_SUCCESS, 200, R"({"error":"Not your turn."})"), json{{"error", "Not your turn."}}},
        {answer(HTTP_SUCCESS, 200, R"({"error":"Full.","code":"room_full"})"),
         json{{"error", "Full."}, {"code", "room_full"}}},
        {answer(HTTP_SUCCESS, 500, ""), unreadable},
        {answer(HTTP_SUCCESS, 200, "[1, 2]"), unreadable},
        {answer(HTTP_SUCCESS, 200, "{\"a\":\"\xff\"}"), unreadable},
        {answer(HTTP_SUCCESS, 500, "{}"), json{{"error", "The game server refused that (500)."}, {"code", "refused"}}},
        {answer(HTTP_SUCCESS, 404, R"({"x":1})"),
         json{{"x", 1}, {"error", "The game server refused that (404)."}, {"code", "refused"}}},
        {answer(HTTP_SUCCESS, 400, R"({"status":"waiting"})"),
         json{{"status", "waiting"}, {"error", "The game server refused that (400)."}, {"code", "refused"}}},
        {answer(HTTP_TIMEOUT, 0, ""), json{{"error", "The game server took too long to answer."}, {"code", "timeout"}}},
        {answer(HTTP_CANT_CONNECT, 0, ""),
         json{{"error", "Could not reach the game server (result 2, status 0)."}, {"code", "unreachable"}}},
        {answer(HTTP_TLS_HANDSHAKE_ERROR, 0, ""),
         json{{"error", "Could not reach the game server (result 5, status 0)."}, {"code", "unreachable"}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.in.body);
        // Compares whole objects, so a field that was lost or added fails as surely as a wrong
        // message, while key order does not matter.
        EXPECT_EQ(VantuRoomClient::reply_for(k.in), k.expected);
    }
}

TEST(RoomReplies, Boards) {
    // The cells are listed in the order row, column, colour in the expected boards, whatever the
    // key order in the JSON.
    const json game = json::parse(R"({"board":[{"r":0,"c":1,"color":3},{"r":1,"c":0,"color":2}]})");
    EXPECT_EQ(VantuRoomClient::board_of(game), (GridBoard{{0, 1, 3}, {1, 0, 2}}));
    EXPECT_TRUE(VantuRoomClient::board_of(json::object()).empty());
    // A rival's board comes as one string read row by row, with dots for empty cells. The 5 is at
    // index 12: ten cells fill row 0, which leaves row 1, column 2.
    EXPECT_EQ(VantuRoomClient::rival_board_of(json{{"board", "3...........5"}}),
              (GridBoard{{0, 0, 3}, {1, 2, 5}}));
    // A rival that is null, or whose board is not a string, gives an empty board and does not
    // throw.
    EXPECT_TRUE(VantuRoomClient::rival_board_of(json(nullptr)).empty());
    EXPECT_TRUE(VantuRoomClient::rival_board_of(json{{"board", 7}}).empty());
}

TEST_F(RoomClientTest, CreateThenPollTheRoom) {
    VantuRoomClient client(scheduler, server_url());
    Recorder seen(client);
    enter(client.create_room("Ana"));
    // The message after << is evaluated only when the assertion fails, so front() is never called
    // on an empty list.
    ASSERT_TRUE(seen.failures.empty()) << seen.failures.front();
    ASSERT_EQ(seen.snapshots.size(), 1u);
    const json created = seen.snapshots[0];
    EXPECT_EQ(created["status"], "waiting");
    EXPECT_EQ(client.room_code(), created["code"]);
    EXPECT_EQ(client.room_code().size(), 6u);
    EXPECT_TRUE(client.in_room());
    EXPECT_TRUE(client.polling());
    // Polls follow by themselves, each answered with the room and timed.
    ASSERT_TRUE(run_until([&] { return seen.snapshots.size() >= 4; }));
    EXPECT_EQ(seen.snapshots.back()["code"], created["code"]);
    EXPECT_EQ(seen.snapshots.back()["you"]["name"], "Ana");
    // Four snapshots are one from the entry and three from polls. The entry is not timed, hence
    // three latencies and not four.
    ASSERT_GE(seen.latencies.size(), 3u);
    for (double ms : seen.latencies) EXPECT_GE(ms, 0.0);
    EXPECT_TRUE(seen.failures.empty());
}

TEST_F(RoomClientTest, JoinTrimsAndUpperCasesTheCode) {
    VantuRoomClient host(scheduler, server_url());
    VantuRoomClient guest(scheduler, server_url());
    Recorder host_seen(host);
    Recorder guest_seen(guest);
    enter(host.create_room("Ana"));
    std::string typed = host.room_code();
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF.
    for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    enter(guest.join_room("Ben", "  " + typed + " "));
    ASSERT_TRUE(guest_seen.failures.empty()) << guest_seen.failures.front();
    EXPECT_EQ(guest.room_code(), host.room_code());
    // Both see the rival once the host's polls catch up.
    ASSERT_TRUE(run_until([&] {
        // Until the guest shows up, "opponent" may be absent or null. contains() has to come
        // first, since reading a missing key of a const json is undefined.
        const json last = host_seen.snapshots.back();
        return last.contains("opponent") && last["opponent"].is_object();
    }));
    EXPECT_EQ(host_seen.snapshots.back()["opponent"]["name"], "Ben");

    // A third player is turned away and stays outside.
    VantuRoomClient late(scheduler, server_url());
    Recorder late_seen(late);
    enter(late.join_room("Cy", host.room_code()));
    ASSERT_EQ(late_seen.failures.size(), 1u);
    EXPECT_EQ(late_seen.failures[0], "That room is full or has already started.");
    EXPECT_FALSE(late.in_room());
    // A refused entry is told through failed alone; no snapshot is raised for it.
    EXPECT_TRUE(late_seen.snapshots.empty());
}

TEST_F(RoomClientTest, QuickMatchPairsTwoPlayers) {
    VantuRoomClient a(scheduler, server_url());
    VantuRoomClient b(scheduler, server_url());
    // The first entry completes with no rival present, so the second player finds a room already
    // waiting.
    enter(a.quick_match("Ana"));
    enter(b.quick_match("Ben"));
    EXPECT_EQ(a.room_code(), b.room_code());
}

TEST_F(RoomClientTest, EntryFailureLeavesTheClientOutside) {
    VantuRoomClient client(scheduler, closed_url());
    Recorder seen(client);
    enter(client.create_room("Ana"));
    ASSERT_EQ(seen.failures.size(), 1u);
    // An entry reports its very first failure, with the folded reply's own text, unlike polls,
    // which let a single failure pass silently.
    EXPECT_EQ(seen.failures[0], "Could not reach the game server (result 2, status 0).");
    EXPECT_FALSE(client.in_room());
    EXPECT_FALSE(client.polling());
}

TEST_F(RoomClientTest, FailingPollsWarnThenGiveUpThenRecover) {
    VantuRoomClient client(scheduler, server_url());
    Recorder seen(client);
    enter(client.create_room("Ana"));
    ASSERT_TRUE(run_until([&] { return seen.snapshots.size() >= 2; }));

    // The server goes away (connections refused): the second failed poll in a row says so,
    // the fifth gives up, and each one after repeats that.
    client.base_url = closed_url();
    const size_t before = seen.latencies.size();
    // Each failed poll also adds a latency, so the growth of this list counts failures, including
    // those that raise no message.
    ASSERT_TRUE(run_until([&] { return seen.latencies.size() >= before + VantuRoomClient::WOBBLE_AFTER; }));
    EXPECT_EQ(seen.failures.size(), 1u) << "told at the second failure, not later";
    // Of six failed polls, the first, third and fourth are silent; the second, fifth and sixth
    // speak, which gives the three messages below.
    ASSERT_TRUE(run_until([&] { return seen.latencies.size() >= before + 6; }));
    const std::vector<std::string> expected{
        "Connection interrupted. Reconnecting\u2026",
        "Cannot reach the room. Check your connection.",
        "Cannot reach the room. Check your connection.",
    };
    EXPECT_EQ(seen.failures, expected);
    for (size_t i = before; i < seen.latencies.size(); ++i) EXPECT_EQ(seen.latencies[i], -1.0);
    EXPECT_TRUE(client.in_room());  // failures never take the player out

    // Back again: the room is still there and polls carry on, with the count reset.
    client.base_url = server_url();
    const size_t snapshots = seen.snapshots.size();
    // Two more snapshots prove that polls are answered again, which is what resets the failure
    // count.
    ASSERT_TRUE(run_until([&] { return seen.snapshots.size() >= snapshots + 2; }));
    EXPECT_EQ(seen.snapshots.back()["code"], client.room_code());
    client.base_url = closed_url();
    const size_t failures = seen.failures.size();
    ASSERT_TRUE(run_until([&] { return seen.failures.size() > failures; }));
    // Had the count carried on from six, the next message would have been "Cannot reach the room"
    // instead.
    EXPECT_EQ(seen.failures.back(), "Connection interrupted. Reconnecting\u2026");
}

TEST_F(RoomClientTest, AnEntryRefusalShowsTheGamesOwnWordsForItsCode) {
    // The real server's refusal, then ones only a scripted server gives: another server's words
    // for a code the game knows, a code it does not know, and no code at all (an older server).
    VantuRoomClient real(scheduler, server_url());
    Recorder real_seen(real);
    enter(real.join_room("Ana", "000000"));
    ASSERT_EQ(real_seen.failures.size(), 1u);
    EXPECT_EQ(real_seen.failures[0], "No room has that code.");

    struct Case {
        const char* body;
        const char* shown;
    };
    // A known code replaces the server's words with the game's own; an unknown or missing code
    // lets the server's words through.
    const Case cases[] = {
        {R"({"error":"Salle pleine.","code":"room_full"})", "That room is full or has already started."},
        {R"({"error":"Rooms are closed today.","code":"closed_today"})", "Rooms are closed today."},
        {R"({"error":"Room exploded."})", "Room exploded."},
    };
    LoopbackServer scripted;
    for (const Case& c : cases) {
        const std::string body = c.body;
        // The length is computed from the body, because a wrong one would cut the reply short or
        // leave the client waiting for more.
        scripted.set_response("HTTP/1.1 409 Conflict\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body);
        VantuRoomClient client(scheduler, scripted.base_url());
        Recorder seen(client);
        enter(client.join_room("Ana", "abcdef"));
        ASSERT_EQ(seen.failures.size(), 1u) << c.body;
        EXPECT_EQ(seen.failures[0], c.shown) << c.body;
        EXPECT_FALSE(client.in_room());
    }
}

TEST_F(RoomClientTest, LeavingDropsTheReplyOfThePollUnderWay) {
    // Declared before the client so that it outlives it.
    LoopbackServer silent;
    VantuRoomClient client(scheduler, server_url());
    Recorder seen(client);
    enter(client.create_room("Ana"));
    // Polls now go to a server that never answers; leave while one is out.
    silent.mode = LoopbackServer::Mode::silent;
    client.base_url = silent.base_url();
    // The request is counted once the server has read it in full, so from here a poll is certainly
    // under way.
    ASSERT_TRUE(run_until([&] { return silent.requests() >= 1; }));
    const size_t snapshots = seen.snapshots.size();
    const size_t latencies = seen.latencies.size();
    // Restored before leaving, so that whatever leave_room sends goes to the real server and not
    // to the silent one.
    client.base_url = server_url();
    client.leave_room();
    EXPECT_FALSE(client.in_room());
    EXPECT_FALSE(client.polling());
    // The condition never holds: this just runs half a second of frames, time for a stray reply or
    // poll to show itself. The false it returns is expected.
    run_until([] { return false; }, 0.5);
    EXPECT_EQ(seen.snapshots.size(), snapshots);
    EXPECT_EQ(seen.latencies.size(), latencies);
    EXPECT_TRUE(seen.failures.empty());
}

TEST_F(RoomClientTest, LeaveTellsTheRival) {
    VantuRoomClient host(scheduler, server_url());
    VantuRoomClient guest(scheduler, server_url());
    Recorder host_seen(host);
    enter(host.create_room("Ana"));
    enter(guest.join_room("Ben", host.room_code()));
    guest.leave_room();
    ASSERT_TRUE(run_until([&] {
        // An opponent without a "connected" field is taken as still connected.
        const json o = host_seen.snapshots.back().value("opponent", json());
        return o.is_null() || (o.is_object() && o.value("connected", true) == false);
    }));
}

TEST_F(RoomClientTest, AFreshVisitIgnoresTheOldRoomsLatePoll) {
    // A poll of the first room is held up; meanwhile the player leaves and opens a new room.
    // When the late reply finally comes, it must not pass for the new room's state.
    LoopbackServer slow;
    slow.set_response(
        "HTTP/1.1 200 OK\r\nContent-Length: 36\r\n\r\n{\"code\":\"STALE1\",\"status\":\"playing\"}");
    // The delay starts after the request has been read, and leaves time to leave and enter again
    // before the stale reply is written.
    slow.answer_delay_ms = 1500;
    VantuRoomClient client(scheduler, server_url());
    Recorder seen(client);
    enter(client.create_room("Ana"));
    client.base_url = slow.base_url();
    ASSERT_TRUE(run_until([&] { return slow.requests() >= 1; }));
    client.base_url = server_url();
    client.leave_room();
    enter(client.create_room("Ana"));
    // answered() rises only after the reply has been written, so the half second that follows
    // gives the client its chance to take it in.
    ASSERT_TRUE(run_until([&] { return slow.answered() >= 1; }));
    run_until([] { return false; }, 0.5);
    // Checks every snapshot and not just the last, since a stale one could be followed at once by
    // a proper one.
    for (const json& s : seen.snapshots) EXPECT_NE(s["code"], "STALE1");
    EXPECT_EQ(seen.snapshots.back()["code"], client.room_code());
    EXPECT_EQ(slow.requests(), 1);  // and the old loop sent nothing more
}
