#pragma once
// engine/task: the game's coroutines, their results and who owns them.
//
//   Task<T> ....... a coroutine that returns T (or nothing). It starts when first awaited (or
//                   when a TaskScope starts it) and owns its frame: destroying the Task destroys
//                   the frame, and every wait inside it is withdrawn, so a cancelled task is never
//                   resumed. A parent that does co_await child runs the child and continues
//                   when it returns.
//   Reply<T> ...... a value that arrives later (an HTTP reply, a race shot's verdict). The maker
//                   keeps one copy and resolve()s it once; any number of tasks co_await it. Copies
//                   share one state. Waiters resume through the scheduler's post queue, at the
//                   next tick, never inside resolve() itself, so the maker's code is never
//                   re-entered.
//   TaskScope ..... owns the top-level tasks of one object (a controller, a client). start()
//                   runs a task at once up to its first wait; tasks finished are let go; whatever
//                   is unfinished when the scope is destroyed (or cancel_all() runs) is destroyed.
//
// Waits: co_await scheduler.delay(ms), co_await scheduler.next_frame() (engine/scheduler.h),
// co_await reply, co_await task.
//
// Failures are values, not exceptions: a task returns a record with an error text when it
// fails. An exception escaping a task ends the program. A Reply that is never resolved keeps its
// waiters suspended until their tasks are destroyed. Single thread only.
//
// Lifetimes: a task's frame may point at its owner; put the TaskScope inside the owner (after
// the members the tasks use) so the tasks die before what they use. The scheduler outlives all.

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/coro.h"
#include "engine/scheduler.h"

template <class T = void>
class Task;

namespace task_detail {

struct PromiseBase {
    coro::coroutine_handle<> continuation;  // the task awaiting this one, if any
    bool started = false;
    // The awaiting task is still inside its first resume() of this one (Task::Awaiter); a
    // finish then hands control back by returning, not by resuming the awaiter.
    bool starting_inline = false;

    coro::suspend_always initial_suspend() noexcept { return {}; }

    // Continues the awaiting task with a plain resume() rather than symmetric transfer, whose
    // guaranteed tail call WebAssembly engines without the tail-call feature cannot run. The
    // stack then grows by one frame per task still waiting on another, which the game's
    // nesting (a handful deep) never makes noticeable.
    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <class P>
        void await_suspend(coro::coroutine_handle<P> h) noexcept {
            PromiseBase& p = h.promise();
            if (p.continuation && !p.starting_inline) resume_elsewhere(p.continuation);
        }
        // Kept out of line on purpose: a resume() inlined right before the suspend point is
        // turned into a guaranteed tail call by the compiler, the very thing avoided here.
        [[gnu::noinline]] static void resume_elsewhere(coro::coroutine_handle<> h) noexcept { h.resume(); }
        void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }

    // The game does not use exceptions; one that escapes a task is a bug.
    void unhandled_exception() noexcept { std::terminate(); }
};

template <class T>
struct Promise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object();
    template <class U>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
};

template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object();
    void return_void() {}
};

}  // namespace task_detail

template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = task_detail::Promise<T>;
    using Handle = coro::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : _h(h) {}
    Task(Task&& other) noexcept : _h(std::exchange(other._h, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            _destroy();
            _h = std::exchange(other._h, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { _destroy(); }

    // Holds a coroutine.
    bool valid() const { return static_cast<bool>(_h); }
    // The coroutine has returned.
    bool done() const { return _h && _h.done(); }
    // Runs the coroutine up to its first wait, if it has not started yet.
    void start() {
        if (_h && !_h.promise().started) {
            _h.promise().started = true;
            _h.resume();
        }
    }
    // The returned value; only once done() (not for Task<void>).
    template <class U = T>
        requires(!std::is_void_v<U>)
    U& result() {
        return *_h.promise().value;
    }

    // co_await task: starts it if needed and continues when it returns, with its value.
    struct Awaiter {
        Handle h;
        bool await_ready() const noexcept { return !h || h.done(); }
        bool await_suspend(coro::coroutine_handle<> parent) noexcept {
            auto& p = h.promise();
            p.continuation = parent;
            if (p.started) return true;  // already running: wait for its finish to resume us
            p.started = true;
            p.starting_inline = true;
            h.resume();
            p.starting_inline = false;
            // Finished at once: carry straight on; otherwise its finish resumes the parent.
            return !h.done();
        }
        T await_resume() {
            if constexpr (!std::is_void_v<T>) return std::move(*h.promise().value);
        }
    };
    Awaiter operator co_await() && noexcept { return Awaiter{_h}; }
    Awaiter operator co_await() & noexcept { return Awaiter{_h}; }

private:
    void _destroy() {
        if (_h) _h.destroy();
        _h = {};
    }

    Handle _h;
};

template <class T>
Task<T> task_detail::Promise<T>::get_return_object() {
    return Task<T>(coro::coroutine_handle<Promise<T>>::from_promise(*this));
}

inline Task<void> task_detail::Promise<void>::get_return_object() {
    return Task<void>(coro::coroutine_handle<Promise<void>>::from_promise(*this));
}

template <class T>
class Reply {
public:
    // A reply with a state, resumed through the given scheduler.
    explicit Reply(Scheduler& s) : _state(std::make_shared<State>(&s)) {}
    // A null reply: no state; done() is false, resolve() does nothing; it must not be awaited.
    Reply() = default;

    // Has a state (is not a null reply).
    explicit operator bool() const { return static_cast<bool>(_state); }
    // The value has arrived.
    bool done() const { return _state && _state->value.has_value(); }
    // The value; only once done().
    const T& value() const { return *_state->value; }
    // Sets the value and schedules every waiter; only the first call counts. True if it counted.
    bool resolve(T v);

    class Awaiter;
    Awaiter operator co_await() const { return Awaiter(_state); }

    friend bool operator==(const Reply& a, const Reply& b) { return a._state == b._state; }

private:
    struct State {
        explicit State(Scheduler* s) : scheduler(s) {}
        Scheduler* scheduler;
        std::optional<T> value;
        std::vector<Awaiter*> waiters;  // suspended, not yet scheduled
    };
    std::shared_ptr<State> _state;
};

template <class T>
class Reply<T>::Awaiter {
public:
    explicit Awaiter(std::shared_ptr<State> state) : _state(std::move(state)) {}
    Awaiter(const Awaiter&) = delete;
    Awaiter& operator=(const Awaiter&) = delete;
    ~Awaiter() {
        // A task destroyed while waiting: take it off the reply, or off the scheduler if the
        // reply has already scheduled it.
        if (_listed) std::erase(_state->waiters, this);
        if (_posted != 0) _state->scheduler->cancel(_posted);
    }
    bool await_ready() const noexcept { return _state->value.has_value(); }
    void await_suspend(coro::coroutine_handle<> h) {
        _handle = h;
        _listed = true;
        _state->waiters.push_back(this);
    }
    T await_resume() { return *_state->value; }

private:
    friend class Reply<T>;
    void _schedule() {
        _listed = false;
        _posted = _state->scheduler->post([this] {
            _posted = 0;
            _handle.resume();
        });
    }

    std::shared_ptr<State> _state;
    coro::coroutine_handle<> _handle;
    bool _listed = false;
    TimerId _posted = 0;
};

template <class T>
bool Reply<T>::resolve(T v) {
    if (!_state || _state->value) return false;
    _state->value.emplace(std::move(v));
    // Scheduling an awaiter never touches the list, so walking a moved-out copy is safe.
    std::vector<Awaiter*> waiting = std::move(_state->waiters);
    _state->waiters.clear();
    for (Awaiter* w : waiting) w->_schedule();
    return true;
}

class TaskScope {
public:
    TaskScope() = default;
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;
    ~TaskScope() { cancel_all(); }

    // Runs the task at once up to its first wait and keeps it until it returns.
    void start(Task<void> task);
    // Destroys every unfinished task. Never call it from inside one of this scope's tasks.
    void cancel_all() { _tasks.clear(); }
    // Unfinished tasks.
    size_t pending();

private:
    void _reap();
    std::vector<Task<void>> _tasks;
};

inline void TaskScope::_reap() {
    std::erase_if(_tasks, [](const Task<void>& t) { return !t.valid() || t.done(); });
}

inline void TaskScope::start(Task<void> task) {
    _reap();
    _tasks.push_back(std::move(task));
    // The task may start others, which can grow and move the list while it runs; Task::start
    // touches nothing of the Task object after resuming, so that is safe.
    _tasks.back().start();
}

inline size_t TaskScope::pending() {
    _reap();
    return _tasks.size();
}
