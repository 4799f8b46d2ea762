/*
 * Passes jobs through one shared queue to a fixed set of threads, or runs them in the caller when
 * there are none. One mutex guards the queue, the running count and the stop flag. Workers sleep
 * until a job or stop arrives, and the last to finish wakes wait_idle().
 */
#include "audio/clip_workers.h"

#include <system_error>

namespace {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool HAVE_THREADS = false;
#else
constexpr bool HAVE_THREADS = true;
#endif
}  // namespace

ClipWorkers::ClipWorkers(int threads) {
    if (!HAVE_THREADS) return;
    for (int i = 0; i < threads; ++i) {
        try {
            _threads.emplace_back([this] { _run(); });
        } catch (const std::system_error&) {
            break;  // fewer workers; with none, jobs run inside submit()
        }
    }
}

ClipWorkers::~ClipWorkers() {
    {
        std::lock_guard<std::mutex> hold(_lock);
        // Set under the lock, so a worker about to sleep cannot miss the wake-up.
        _stop = true;
        _jobs.clear();
    }
    _wake.notify_all();
    for (std::thread& t : _threads) t.join();
}

void ClipWorkers::submit(std::function<void()> job) {
    if (_threads.empty()) {
        job();
        return;
    }
    {
        std::lock_guard<std::mutex> hold(_lock);
        if (_stop) return;
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
}

bool ClipWorkers::stopping() const {
    std::lock_guard<std::mutex> hold(_lock);
    return _stop;
}

void ClipWorkers::wait_idle() {
    std::unique_lock<std::mutex> hold(_lock);
    _idle.wait(hold, [this] { return _jobs.empty() && _running == 0; });
}

void ClipWorkers::_run() {
    std::unique_lock<std::mutex> hold(_lock);
    for (;;) {
        _wake.wait(hold, [this] { return _stop || !_jobs.empty(); });
        if (_stop) return;
        std::function<void()> job = std::move(_jobs.front());
        _jobs.pop_front();
        // Counted before unlocking, or wait_idle() could see an empty queue and return while this
        // job runs.
        ++_running;
        hold.unlock();
        job();
        job = nullptr;  // whatever the job captured is released outside the lock
        hold.lock();
        --_running;
        if (_jobs.empty() && _running == 0) _idle.notify_all();
    }
}
