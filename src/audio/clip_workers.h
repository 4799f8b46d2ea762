#pragma once
// audio/clip_workers: a few background threads that render sound clips off the frame thread.
//
//   ClipWorkers workers(2);
//   workers.submit([&] { ...render... });   // runs on some worker, in submission order per worker
//   workers.wait_idle();                     // tests and tools: until every job has finished
//
// Lifetimes: the destructor drops the jobs that have not started, lets the running ones finish
// (a long job polls stopping() to end early) and joins every thread, so a job may use anything
// that outlives the ClipWorkers object. Declare it after the data its jobs touch.
// Platforms without threads (a web build without pthreads) run each job inside submit().
// Failures: none; a thread that cannot be started means the job runs inside submit().

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ClipWorkers {
public:
    explicit ClipWorkers(int threads);
    ~ClipWorkers();
    ClipWorkers(const ClipWorkers&) = delete;
    ClipWorkers& operator=(const ClipWorkers&) = delete;

    // Queues a job for the next free worker.
    void submit(std::function<void()> job);
    // True once destruction has begun: long jobs should return.
    bool stopping() const;
    // Blocks until no job is queued or running.
    void wait_idle();

private:
    void _run();

    mutable std::mutex _lock;
    std::condition_variable _wake;   // a job arrived, or stop
    std::condition_variable _idle;   // the last job finished
    std::deque<std::function<void()>> _jobs;
    int _running = 0;
    bool _stop = false;
    std::vector<std::thread> _threads;
};
