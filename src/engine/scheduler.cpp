#include "engine/scheduler.h"

#include <limits>
#include <vector>

namespace {

// Posts sort before every timer and keep their order among themselves.
constexpr double POSTED = -std::numeric_limits<double>::infinity();

}  // namespace

double Scheduler::now() const { return _firing_due ? *_firing_due : _clock->monotonic_ms(); }

TimerId Scheduler::_add(double due, std::function<void()> fn) {
    const TimerId id = _next_id++;
    _queue.emplace(Key{due, id}, std::move(fn));
    _due.emplace(id, due);
    return id;
}

TimerId Scheduler::after(double ms, std::function<void()> fn) {
    const double wait = ms > 0.0 ? ms : 0.0;  // NaN and negatives mean "as soon as possible"
    return _add(now() + wait, std::move(fn));
}

TimerId Scheduler::post(std::function<void()> fn) { return _add(POSTED, std::move(fn)); }

bool Scheduler::cancel(TimerId id) {
    const auto found = _due.find(id);
    if (found == _due.end()) return false;
    _queue.erase(Key{found->second, id});
    _due.erase(found);
    return true;
}

std::optional<double> Scheduler::next_due() const {
    if (_queue.empty()) return std::nullopt;
    const double due = _queue.begin()->first.first;
    return due == POSTED ? _clock->monotonic_ms() : due;
}

void Scheduler::tick(double now_ms) {
    // Take the earliest entry afresh each time: a callback may add or cancel any entry.
    while (!_queue.empty()) {
        auto first = _queue.begin();
        const double due = first->first.first;
        if (due > now_ms) break;
        std::function<void()> fn = std::move(first->second);
        _due.erase(first->first.second);
        _queue.erase(first);
        // A post counts from the clock; a timer from its own due time (see the header).
        const std::optional<double> outer = _firing_due;
        if (due != POSTED) _firing_due = due;
        fn();
        _firing_due = outer;
    }
}

uint64_t Scheduler::_add_frame_waiter(coro::coroutine_handle<> h) {
    const uint64_t id = _next_id++;
    _frame_waiters.emplace(id, FrameWaiter{h, _frames});
    return id;
}

void Scheduler::frame(double now_ms) {
    // The frame begins before its first tick: a task that starts waiting anywhere in this frame
    // (in a timer, a post or a woken task) sleeps until the next one.
    ++_frames;
    tick(now_ms);
    // Only tasks that began waiting before this frame wake now; a task that waits again while
    // being woken sleeps until the next frame. A woken task may end another waiter's task, which
    // removes that waiter, so each id is looked up again just before it is woken.
    std::vector<uint64_t> ids;
    ids.reserve(_frame_waiters.size());
    for (const auto& [id, waiter] : _frame_waiters) {
        if (waiter.frame < _frames) ids.push_back(id);
    }
    for (const uint64_t id : ids) {
        const auto found = _frame_waiters.find(id);
        if (found == _frame_waiters.end()) continue;
        coro::coroutine_handle<> h = found->second.handle;
        _frame_waiters.erase(found);
        h.resume();
    }
    tick(now_ms);
}

void TimerGroup::after(double ms, std::function<void()> fn) {
    const uint64_t key = _next_key++;
    _live[key] = _s->after(ms, [this, key, fn = std::move(fn)] {
        _live.erase(key);
        fn();
    });
}

void TimerGroup::cancel_all() {
    for (const auto& [key, id] : _live) _s->cancel(id);
    _live.clear();
}
