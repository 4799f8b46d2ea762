#pragma once
// engine/worker_pool: the one set of background threads the game's work shares: sound clips
// rendered, pictures decoded, files written, glyphs baked.
//
//   engine::WorkGroup clips(2);             // on WorkerPool::shared(), two jobs at once at most
//   clips.submit([&] { ...render... });     // started in submission order
//   clips.wait_idle();                      // tests and tools: until the group has no job left
//
// A WorkerPool owns the threads (WorkerPool::shared() is the process's: four, made on first
// use). Work goes through a WorkGroup: the jobs of one user, started in
// the order they were submitted, at most `parallel` of them running at once (1 makes a serial
// queue), each group's queue apart, so a user's guarantees do not depend on who else shares the
// threads. Jobs of different groups are started in submission order too, while their groups have
// room.
//
// Lifetimes: a group's destructor drops its jobs that have not started, lets the running ones
// finish (a long job polls stopping() to end early) and returns once none of them runs, so a job
// may use anything that outlives its group. Declare the group after the data its jobs touch.
// The shared pool is made before the first group that uses it and so goes after the last.
//
// Builds without threads (the web build without pthreads) have a pool of none: submit() runs the
// job at once on the caller's thread. Failures: a thread that cannot be started means fewer, and
// with none the jobs run inside submit().

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class WorkGroup;

class WorkerPool {
public:
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    static WorkerPool& shared();
    // Threads running; 0 where the build has none (jobs then run inside submit()).
    int threads() const { return static_cast<int>(_threads.size()); }

private:
    friend class WorkGroup;
    struct Job {
        WorkGroup* group;
        std::function<void()> run;
    };

    void _run();
    // The first queued job whose group has room, or the end.
    std::deque<Job>::iterator _next_ready();

    std::mutex _lock;
    std::condition_variable _wake;  // a job arrived, a group got room, or stop
    std::condition_variable _done;  // a job finished
    std::deque<Job> _jobs;
    bool _stop = false;
    std::vector<std::thread> _threads;
};

class WorkGroup {
public:
    explicit WorkGroup(int parallel, WorkerPool& pool = WorkerPool::shared());
    ~WorkGroup();
    WorkGroup(const WorkGroup&) = delete;
    WorkGroup& operator=(const WorkGroup&) = delete;

    // Queues a job (runs it here and now when the pool has no threads).
    void submit(std::function<void()> job);
    // True once the destructor has begun: long jobs should return.
    bool stopping() const;
    // Blocks until none of this group's jobs is queued or running.
    void wait_idle();
    // Takes this group's jobs that have not started off the queue (they never run); returns how
    // many. The running ones go on.
    size_t drop_queued();
    // Whether submitted jobs run on other threads (false: inside submit()).
    bool threaded() const { return _pool.threads() > 0; }

private:
    friend class WorkerPool;
    WorkerPool& _pool;
    const int _parallel;
    int _queued = 0, _running = 0;  // guarded by the pool's lock
    bool _stopping = false;
};

}  // namespace engine
