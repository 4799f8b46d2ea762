// Coroutine tasks: ordering, waits, results, and cancellation without dangling resumes (the asan
// preset runs these too).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/sim_engine.h"
#include "engine/task.h"

namespace {

struct TaskTest : ::testing::Test {
    SimulatedEngine sim;
    Scheduler& s = sim.scheduler();
    std::vector<std::string> log;

    Task<int> twice_later(int x, double ms) {
        co_await s.delay(ms);
        co_return 2 * x;
    }

    Task<void> worker(std::string name, double ms) {
        log.push_back(name + " start");
        co_await s.delay(ms);
        log.push_back(name + " after " + std::to_string(int(ms)));
        co_await s.next_frame();
        log.push_back(name + " next frame");
    }

    // Coroutines are members, not capturing lambdas: a lambda coroutine's captures live in the
    // closure object, which is gone once the call expression ends.
    std::vector<uint64_t> frames_seen;
    Task<void> two_frames() {
        co_await s.next_frame();
        frames_seen.push_back(s.frame_count());
        co_await s.next_frame();
        frames_seen.push_back(s.frame_count());
    }

    int total = 0;
    bool finished = false;
    Task<void> parent() {
        const int a = co_await twice_later(3, 20);
        const int b = co_await twice_later(a, 0);  // no wait at all: continues in the same tick
        total = a + b;
        finished = true;
    }

    Task<void> count_after_child(std::shared_ptr<int> n) {
        co_await twice_later(1, 50);
        ++*n;
    }

    Task<void> wait_for(Reply<std::string> reply, std::string name) {
        const std::string v = co_await reply;
        log.push_back(name + " got " + v);
    }

    void frames(int n, double dt = 16) {
        for (int i = 0; i < n; ++i) sim.frame(dt);
    }
};

TEST_F(TaskTest, TasksAreLazyUntilStartedOrAwaited) {
    Task<void> t = worker("w", 10);
    frames(3);
    EXPECT_TRUE(log.empty());
    t.start();
    EXPECT_EQ(log, std::vector<std::string>{"w start"});
}

TEST_F(TaskTest, DelaysAndFramesInterleaveInTimeOrder) {
    TaskScope scope;
    scope.start(worker("slow", 40));
    scope.start(worker("fast", 10));
    EXPECT_EQ(scope.pending(), 2u);
    frames(5);  // 80 ms
    EXPECT_EQ(log, (std::vector<std::string>{"slow start", "fast start", "fast after 10",
                                             "fast next frame", "slow after 40",
                                             "slow next frame"}));
    EXPECT_EQ(scope.pending(), 0u);
}

TEST_F(TaskTest, NextFrameWaitsForTheFollowingFrameEvenWhenWokenInsideAFrame) {
    TaskScope scope;
    scope.start(two_frames());
    frames(3);
    EXPECT_EQ(frames_seen, (std::vector<uint64_t>{1, 2}));
}

TEST_F(TaskTest, AParentAwaitsChildrenAndGetsTheirValues) {
    TaskScope scope;
    scope.start(parent());
    sim.advance(19);
    EXPECT_FALSE(finished);
    sim.advance(1);
    EXPECT_TRUE(finished);
    EXPECT_EQ(total, 6 + 12);
}

TEST_F(TaskTest, ReplyWakesEveryWaiterInOrderAtTheNextTickNotInsideResolve) {
    Reply<std::string> reply(s);
    TaskScope scope;
    scope.start(wait_for(reply, "first"));
    scope.start(wait_for(reply, "second"));
    EXPECT_FALSE(reply.done());
    EXPECT_TRUE(reply.resolve("yes"));
    EXPECT_FALSE(reply.resolve("again"));  // only the first value counts
    EXPECT_TRUE(log.empty());              // the maker is never re-entered
    s.tick(sim.now());
    EXPECT_EQ(log, (std::vector<std::string>{"first got yes", "second got yes"}));

    // A reply already in does not suspend.
    scope.start(wait_for(reply, "late"));
    EXPECT_EQ(log.back(), "late got yes");
}

TEST_F(TaskTest, DestroyingWaitingTasksWithdrawsEveryKindOfWait) {
    // A scope destroyed while its tasks wait on a delay, a frame, a reply (listed, and already
    // scheduled) and a child task: nothing resumes afterwards and nothing leaks.
    Reply<int> listed(s);
    Reply<int> scheduled(s);
    auto resumed = std::make_shared<int>(0);
    {
        TaskScope scope;
        scope.start([](Scheduler& s, std::shared_ptr<int> n) -> Task<void> {
            co_await s.delay(10);
            ++*n;
        }(s, resumed));
        scope.start([](Scheduler& s, std::shared_ptr<int> n) -> Task<void> {
            co_await s.next_frame();
            ++*n;
        }(s, resumed));
        scope.start([](Reply<int> r, std::shared_ptr<int> n) -> Task<void> {
            co_await r;
            ++*n;
        }(listed, resumed));
        scope.start([](Reply<int> r, std::shared_ptr<int> n) -> Task<void> {
            co_await r;
            ++*n;
        }(scheduled, resumed));
        scope.start(count_after_child(resumed));
        scheduled.resolve(1);  // its waiter is now on the scheduler's post queue
        EXPECT_EQ(scope.pending(), 5u);
    }
    EXPECT_EQ(s.pending_count(), 0u);
    listed.resolve(2);
    frames(10);
    EXPECT_EQ(*resumed, 0);
}

TEST_F(TaskTest, CancelAllEndsTasksAndTheScopeTakesNewOnes) {
    TaskScope scope;
    scope.start(worker("old", 10));
    scope.cancel_all();
    EXPECT_EQ(scope.pending(), 0u);
    scope.start(worker("new", 10));
    frames(3);
    EXPECT_EQ(log, (std::vector<std::string>{"old start", "new start", "new after 10",
                                             "new next frame"}));
}

TEST_F(TaskTest, ANullReplyIsNeverDone) {
    Reply<int> none;
    EXPECT_FALSE(static_cast<bool>(none));
    EXPECT_FALSE(none.done());
    EXPECT_FALSE(none.resolve(3));
}

}  // namespace
