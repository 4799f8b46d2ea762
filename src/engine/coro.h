#pragma once
// engine/coro: the one place that chooses the coroutine header.
//
// Desktop compilers ship C++20's <coroutine>; the web build's libc++ only has the older
// <experimental/coroutine>, with the same types one namespace further in. Everything else in the
// game names them through the `coro` namespace below and never includes either header itself.
// Define VANTU_EXPERIMENTAL_COROUTINES to force the older header (used to check that path with
// clang and libc++ on the desktop).

#if __has_include(<coroutine>) && !defined(VANTU_EXPERIMENTAL_COROUTINES)
#include <coroutine>
namespace coro {
using std::coroutine_handle;
using std::noop_coroutine;
using std::suspend_always;
using std::suspend_never;
}  // namespace coro
#elif __has_include(<experimental/coroutine>)
#include <experimental/coroutine>
namespace coro {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace coro
#else
#error "This compiler offers neither <coroutine> nor <experimental/coroutine>"
#endif
