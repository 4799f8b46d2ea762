// engine/worker_pool: what each user of the shared threads relies on. A serial group runs its
// jobs one at a time in the order given; a group never runs more at once than it asked for;
// groups sharing the threads do not hold each other up beyond that; a group that goes drops
// what has not started and waits for what has; a pool without threads runs jobs in submit().
// Every wait is for an event (a job reaching a gate), never for time.

#include "engine/worker_pool.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

namespace engine {
namespace {

// A door jobs wait at until the test opens it; counts who is waiting.
class Gate {
public:
    void pass() {
        std::unique_lock<std::mutex> hold(_lock);
        ++_waiting;
        _changed.notify_all();
        _changed.wait(hold, [this] { return _open; });
        --_waiting;
    }
    void open() {
        std::lock_guard<std::mutex> hold(_lock);
        _open = true;
        _changed.notify_all();
    }
    // Blocks until `n` jobs wait at the gate.
    void wait_for(int n) {
        std::unique_lock<std::mutex> hold(_lock);
        _changed.wait(hold, [&] { return _waiting >= n; });
    }
    int waiting() {
        std::lock_guard<std::mutex> hold(_lock);
        return _waiting;
    }

private:
    std::mutex _lock;
    std::condition_variable _changed;
    int _waiting = 0;
    bool _open = false;
};

TEST(WorkerPool, SerialGroupRunsItsJobsOneAtATimeInOrder) {
    WorkerPool pool(4);
    std::mutex lock;
    std::vector<int> order;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    {
        WorkGroup serial(1, pool);
        for (int i = 0; i < 200; ++i) {
            serial.submit([&, i] {
                const int now = ++inside;
                most = std::max(most.load(), now);
                {
                    std::lock_guard<std::mutex> hold(lock);
                    order.push_back(i);
                }
                --inside;
            });
        }
        serial.wait_idle();
    }
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(most.load(), 1);
}

TEST(WorkerPool, AGroupRunsNoMoreAtOnceThanItAskedAndOthersStillRun) {
    WorkerPool pool(4);
    Gate gate;
    WorkGroup pair(2, pool);
    for (int i = 0; i < 5; ++i) pair.submit([&] { gate.pass(); });
    gate.wait_for(2);
    // Two of the pair's jobs hold two threads; the pool's other threads serve another group.
    WorkGroup other(1, pool);
    std::atomic<bool> ran{false};
    other.submit([&] { ran = true; });
    other.wait_idle();
    EXPECT_TRUE(ran.load());
    EXPECT_EQ(gate.waiting(), 2) << "the pair's third job waits for one of the two to end";
    gate.open();
    pair.wait_idle();
}

TEST(WorkerPool, AGroupThatGoesDropsWhatHasNotStartedAndWaitsForWhatHas) {
    WorkerPool pool(2);
    Gate gate;
    std::atomic<int> finished{0};
    std::atomic<bool> saw_stopping{false};
    auto group = std::make_unique<WorkGroup>(1, pool);
    WorkGroup* seen = group.get();
    group->submit([&] {
        gate.pass();
        saw_stopping = seen->stopping();
        ++finished;
    });
    for (int i = 0; i < 10; ++i) group->submit([&] { ++finished; });
    gate.wait_for(1);
    std::thread opener([&] {
        // Opened only once the destructor has begun: the running job then sees stopping().
        while (!seen->stopping()) std::this_thread::yield();
        gate.open();
    });
    group.reset();  // returns once the running job has finished
    opener.join();
    EXPECT_EQ(finished.load(), 1) << "the ten queued jobs never ran";
    EXPECT_TRUE(saw_stopping.load());
}

TEST(WorkerPool, DroppedJobsNeverRunAndTheRestGoOn) {
    WorkerPool pool(1);
    Gate gate;
    std::atomic<int> ran{0};
    WorkGroup group(1, pool);
    group.submit([&] {
        gate.pass();
        ++ran;
    });
    gate.wait_for(1);
    for (int i = 0; i < 3; ++i) group.submit([&] { ++ran; });
    EXPECT_EQ(group.drop_queued(), 3u);
    gate.open();
    group.wait_idle();
    EXPECT_EQ(ran.load(), 1);
    group.submit([&] { ++ran; });
    group.wait_idle();
    EXPECT_EQ(ran.load(), 2) << "a group takes jobs again after a drop";
}

TEST(WorkerPool, WithoutThreadsJobsRunInsideSubmit) {
    WorkerPool none(0);
    WorkGroup group(2, none);
    EXPECT_FALSE(group.threaded());
    int ran = 0;
    group.submit([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    group.wait_idle();
    EXPECT_EQ(group.drop_queued(), 0u);
}

}  // namespace
}  // namespace engine
