#include "engine/worker_pool.h"

#include <algorithm>
#include <system_error>

namespace engine {

namespace {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool HAVE_THREADS = false;
#else
constexpr bool HAVE_THREADS = true;
#endif
}  // namespace

WorkerPool::WorkerPool(int threads) {
    if (!HAVE_THREADS) return;
    for (int i = 0; i < threads; ++i) {
        try {
            _threads.emplace_back([this] { _run(); });
        } catch (const std::system_error&) {
            break;  // fewer threads; with none, jobs run inside submit()
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> hold(_lock);
        _stop = true;
    }
    _wake.notify_all();
    for (std::thread& t : _threads) t.join();
}

WorkerPool& WorkerPool::shared() {
    // Four: the sound cues' two renders, a picture decode and a file write can all run at once,
    // so a long render never holds up a save; the glyph bakes take what is free.
    static WorkerPool pool(4);
    return pool;
}

std::deque<WorkerPool::Job>::iterator WorkerPool::_next_ready() {
    return std::find_if(_jobs.begin(), _jobs.end(),
                        [](const Job& job) { return job.group->_running < job.group->_parallel; });
}

void WorkerPool::_run() {
    std::unique_lock<std::mutex> hold(_lock);
    for (;;) {
        auto ready = _jobs.end();
        _wake.wait(hold, [&] { return _stop || (ready = _next_ready()) != _jobs.end(); });
        if (_stop) return;
        Job job = std::move(*ready);
        _jobs.erase(ready);
        WorkGroup& group = *job.group;
        --group._queued;
        ++group._running;
        hold.unlock();
        job.run();
        job.run = nullptr;  // whatever the job captured is released outside the lock
        hold.lock();
        --group._running;
        // The group has room again (another of its jobs may start), and someone may be waiting
        // for it to be idle.
        _wake.notify_all();
        _done.notify_all();
    }
}

WorkGroup::WorkGroup(int parallel, WorkerPool& pool) : _pool(pool), _parallel(std::max(1, parallel)) {}

WorkGroup::~WorkGroup() {
    std::unique_lock<std::mutex> hold(_pool._lock);
    _stopping = true;
    std::erase_if(_pool._jobs, [this](const WorkerPool::Job& job) { return job.group == this; });
    _queued = 0;
    _pool._done.wait(hold, [this] { return _running == 0; });
}

void WorkGroup::submit(std::function<void()> job) {
    if (!threaded()) {
        job();
        return;
    }
    {
        std::lock_guard<std::mutex> hold(_pool._lock);
        if (_stopping) return;
        _pool._jobs.push_back({this, std::move(job)});
        ++_queued;
    }
    _pool._wake.notify_all();
}

bool WorkGroup::stopping() const {
    std::lock_guard<std::mutex> hold(_pool._lock);
    return _stopping;
}

void WorkGroup::wait_idle() {
    std::unique_lock<std::mutex> hold(_pool._lock);
    _pool._done.wait(hold, [this] { return _queued == 0 && _running == 0; });
}

size_t WorkGroup::drop_queued() {
    std::lock_guard<std::mutex> hold(_pool._lock);
    const size_t dropped = std::erase_if(_pool._jobs, [this](const WorkerPool::Job& job) { return job.group == this; });
    _queued = 0;
    return dropped;
}

}  // namespace engine
