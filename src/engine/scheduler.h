#pragma once
// engine/scheduler: one-shot timers and the resumption queue that the game's coroutines run on.
//
// Everything runs on the main thread. The frame loop calls frame(now) once per frame (it fires
// due timers, then wakes the tasks that waited for the next frame); tick(now) fires due timers
// only. Nothing here sleeps or blocks: a timer that falls due between two frames runs at the
// next tick, in order of due time, then of scheduling.
//
//   after(ms, fn) / cancel(id) ... a one-shot timer; TimerGroup cancels a whole owner's timers
//   post(fn) ..................... runs fn at the next tick, before any timer (resumptions)
//   delay(ms), next_frame() ...... awaitables for Task coroutines (engine/task.h)
//
// Chains keep their rhythm: a timer scheduled from inside a firing timer counts from the firing
// timer's due time, not from the late moment the frame got round to it, so "every 150 ms" stays
// 150 ms apart however the frames fall (a late frame catches up within its own tick).
//
// Lifetimes: the scheduler must outlive every timer group, task scope and pending awaitable that
// uses it; its destructor drops whatever is still pending without running it. Callbacks may
// schedule and cancel freely, including themselves and each other. No call reports a failure:
// cancelling an id that already fired, or was never given, does nothing.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "engine/clock.h"
#include "engine/coro.h"

using TimerId = uint64_t;  // 0 stands for "no timer"

class Scheduler {
public:
    explicit Scheduler(const Clock& clock) : _clock(&clock) {}
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // ---- Timers ----------------------------------------------------------------------------
    // Runs fn once, ms milliseconds from now (see the class comment for what "now" is).
    TimerId after(double ms, std::function<void()> fn);
    // Runs fn at the next tick, after earlier posts and before every timer.
    TimerId post(std::function<void()> fn);
    // Withdraws a pending timer or post; true when it was still pending.
    bool cancel(TimerId id);
    // Whether the timer or post has yet to run.
    bool pending(TimerId id) const { return _due.count(id) != 0; }
    // Timers and posts waiting.
    size_t pending_count() const { return _queue.size(); }
    // The earliest due time among the waiting timers (posts count as due at once); none when idle.
    std::optional<double> next_due() const;

    // ---- Driving -----------------------------------------------------------------------------
    // Fires, in order, every post and every timer due at or before now_ms.
    void tick(double now_ms);
    // One frame: tick, then every task that waited for the next frame during earlier frames, then
    // tick again for what those tasks posted.
    void frame(double now_ms);
    // Frames begun so far.
    uint64_t frame_count() const { return _frames; }
    // The time new timers count from: the firing timer's due time inside a tick, else the clock.
    double now() const;
    const Clock& clock() const { return *_clock; }

    // ---- Awaitables (co_await inside a Task) -----------------------------------------------
    class DelayAwaiter;
    class FrameAwaiter;
    // Suspends the task for ms milliseconds; ms <= 0 does not suspend.
    DelayAwaiter delay(double ms);
    // Suspends the task until the next frame begins.
    FrameAwaiter next_frame();

private:
    using Key = std::pair<double, uint64_t>;  // (due, id): due order, then scheduling order

    TimerId _add(double due, std::function<void()> fn);
    uint64_t _add_frame_waiter(coro::coroutine_handle<> h);
    void _remove_frame_waiter(uint64_t id) { _frame_waiters.erase(id); }

    const Clock* _clock;
    std::map<Key, std::function<void()>> _queue;
    std::unordered_map<TimerId, double> _due;  // id -> due, to find a timer for cancel
    struct FrameWaiter {
        coro::coroutine_handle<> handle;
        uint64_t frame;  // frame during which it began to wait
    };
    std::map<uint64_t, FrameWaiter> _frame_waiters;
    uint64_t _next_id = 1;
    uint64_t _frames = 0;
    std::optional<double> _firing_due;  // set while a timer runs
};

// co_await scheduler.delay(ms). Destroying the waiting task withdraws the timer.
class Scheduler::DelayAwaiter {
public:
    DelayAwaiter(Scheduler& s, double ms) : _s(&s), _ms(ms) {}
    DelayAwaiter(const DelayAwaiter&) = delete;
    DelayAwaiter& operator=(const DelayAwaiter&) = delete;
    ~DelayAwaiter() {
        if (_id != 0) _s->cancel(_id);
    }
    bool await_ready() const { return !(_ms > 0.0); }
    void await_suspend(coro::coroutine_handle<> h) {
        // mutable: the older coroutine header's resume() is not const.
        _id = _s->after(_ms, [this, h]() mutable {
            _id = 0;
            h.resume();
        });
    }
    void await_resume() const {}

private:
    Scheduler* _s;
    double _ms;
    TimerId _id = 0;
};

// co_await scheduler.next_frame(). Destroying the waiting task withdraws the wait.
class Scheduler::FrameAwaiter {
public:
    explicit FrameAwaiter(Scheduler& s) : _s(&s) {}
    FrameAwaiter(const FrameAwaiter&) = delete;
    FrameAwaiter& operator=(const FrameAwaiter&) = delete;
    ~FrameAwaiter() {
        if (_id != 0) _s->_remove_frame_waiter(_id);
    }
    bool await_ready() const { return false; }
    void await_suspend(coro::coroutine_handle<> h) { _id = _s->_add_frame_waiter(h); }
    void await_resume() { _id = 0; }

private:
    Scheduler* _s;
    uint64_t _id = 0;
};

inline Scheduler::DelayAwaiter Scheduler::delay(double ms) { return DelayAwaiter(*this, ms); }
inline Scheduler::FrameAwaiter Scheduler::next_frame() { return FrameAwaiter(*this); }

// The timers of one owner (a controller, a screen): every timer still pending when the group is
// destroyed, or cancel_all() is called, is withdrawn, so no callback ever reaches a dead owner.
class TimerGroup {
public:
    explicit TimerGroup(Scheduler& s) : _s(&s) {}
    TimerGroup(const TimerGroup&) = delete;
    TimerGroup& operator=(const TimerGroup&) = delete;
    ~TimerGroup() { cancel_all(); }

    // Runs fn once after ms milliseconds, unless the group is cancelled first.
    void after(double ms, std::function<void()> fn);
    // Withdraws every pending timer of the group.
    void cancel_all();
    // Timers of the group still waiting.
    size_t pending() const { return _live.size(); }

private:
    Scheduler* _s;
    std::unordered_map<uint64_t, TimerId> _live;  // group key -> scheduler id
    uint64_t _next_key = 1;
};
