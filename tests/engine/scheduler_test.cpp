// Timers and the post queue under the simulated clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sim_engine.h"

namespace {

// Gives each test a fresh SimulatedEngine and a list in which callbacks record when they ran. Time
// moves only when a test moves it: sim.advance moves the clock and runs what falls due, while
// moving the clock alone runs nothing until tick is called. The tests then compare the recorded
// order, the pending counts and the results of cancel.
struct SchedulerTest : ::testing::Test {
    SimulatedEngine sim;
    Scheduler& s = sim.scheduler();
    std::vector<std::string> order;

    auto note(std::string what) {
        // The time is read when the callback fires, not when it is made. The callback holds the
        // fixture's address, so it must not outlive the test.
        return [this, what] { order.push_back(what + "@" + std::to_string(int(sim.now()))); };
    }
};

TEST_F(SchedulerTest, TimersFireByDueTimeThenBySchedulingOrderAndPostsFirst) {
    const double t0 = sim.now();
    s.after(30, note("c"));
    s.after(10, note("a"));
    s.after(30, note("d"));
    s.after(20, note("b"));
    s.post(note("post"));
    // One call covers all four timers, yet each sees its own due time: "a" records base + 10, not
    // base + 30. A timer due exactly at the end still fires.
    sim.advance(30);
    const int base = int(t0);
    EXPECT_EQ(order, (std::vector<std::string>{
                         "post@" + std::to_string(base), "a@" + std::to_string(base + 10),
                         "b@" + std::to_string(base + 20), "c@" + std::to_string(base + 30),
                         "d@" + std::to_string(base + 30)}));
    EXPECT_EQ(s.pending_count(), 0u);
}

TEST_F(SchedulerTest, NothingFiresBeforeItsTimeAndCancelWithdraws) {
    const TimerId kept = s.after(50, note("kept"));
    const TimerId dropped = s.after(40, note("dropped"));
    sim.advance(39.5);
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(s.cancel(dropped));
    EXPECT_FALSE(s.cancel(dropped));  // already withdrawn
    EXPECT_FALSE(s.pending(dropped));
    EXPECT_TRUE(s.pending(kept));
    // The clock is now 59.5 ms past the start, beyond both due times, so only the cancelled timer
    // stays silent.
    sim.advance(20);
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order[0].substr(0, 5), "kept@");
    EXPECT_FALSE(s.cancel(kept));  // already fired
    EXPECT_FALSE(s.cancel(0));
}

TEST_F(SchedulerTest, ChainedTimersKeepTheirRhythmWhenTheFramesAreLate) {
    // Ticks only every 100 ms, but each link of the chain counts from its own due time.
    std::vector<double> fired;
    const double start = sim.now();
    // The function refers to itself by reference, so link must stay in scope until the last tick.
    std::function<void()> link = [&] {
        fired.push_back(s.now() - start);
        if (fired.size() < 5) s.after(30, link);
    };
    s.after(30, link);
    // The clock jumps first and a single tick catches up. Inside a callback s.now() is the timer's
    // due time, so the links run at 30, 60 and 90, and the one due at 120 waits for the next tick.
    sim.clock().advance(100);
    s.tick(sim.now());
    EXPECT_EQ(fired, (std::vector<double>{30, 60, 90}));
    sim.clock().advance(100);
    s.tick(sim.now());
    EXPECT_EQ(fired, (std::vector<double>{30, 60, 90, 120, 150}));
}

TEST_F(SchedulerTest, CallbacksMayCancelOthersAndScheduleAtOnce) {
    // Captured by reference because the id exists only after the first timer has been scheduled.
    // Both are due at 10, and the earlier scheduled one runs first and withdraws the other.
    TimerId victim = 0;
    s.after(10, [&] {
        order.push_back("first");
        s.cancel(victim);
        s.after(0, [&] { order.push_back("zero"); });  // due now: still runs in this tick
    });
    victim = s.after(10, note("victim"));
    s.after(11, [&] { order.push_back("later"); });
    sim.advance(20);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "zero", "later"}));
}

TEST_F(SchedulerTest, TimerGroupWithdrawsItsTimersWhenDestroyedOrCancelled) {
    int hits = 0;
    {
        TimerGroup group(s);
        group.after(10, [&] { ++hits; });
        group.after(20, [&] { ++hits; });
        sim.advance(15);
        EXPECT_EQ(hits, 1);
        // The timer that fired at 10 no longer counts; only the one due at 20 is left for the
        // destructor to withdraw.
        EXPECT_EQ(group.pending(), 1u);
    }
    EXPECT_EQ(s.pending_count(), 0u);
    sim.advance(100);
    EXPECT_EQ(hits, 1);

    TimerGroup group(s);
    group.after(10, [&] { ++hits; });
    group.cancel_all();
    sim.advance(100);
    EXPECT_EQ(hits, 1);
}

TEST_F(SchedulerTest, DestroyingTheSchedulerDropsPendingWorkUnrun) {
    // Declared before the scheduler that refers to it, so it is destroyed after it.
    SimulatedClock clock;
    int hits = 0;
    {
        Scheduler local(clock);
        local.after(5, [&] { ++hits; });
        local.post([&] { ++hits; });
    }
    EXPECT_EQ(hits, 0);
}

}  // namespace
