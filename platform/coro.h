// One place for the coroutine headers: g++ and newer libc++ have <coroutine>; the browser
// build's libc++ 13 only has <experimental/coroutine>.
#pragma once
#if __has_include(<coroutine>)
#include <coroutine>
namespace engine::coro {
namespace lib = std;
}
#else
// clang 14 flags every co_await on the experimental header as deprecated; that header is the
// only one this library has, so the note is silenced for the files that include this one.
#if defined(__clang__) && __has_warning("-Wdeprecated-experimental-coroutine")
#pragma clang diagnostic ignored "-Wdeprecated-experimental-coroutine"
#endif
#include <experimental/coroutine>
namespace engine::coro {
namespace lib = std::experimental;
}
#endif

namespace engine::coro {
using lib::coroutine_handle;
using lib::noop_coroutine;
using lib::suspend_always;
using lib::suspend_never;
}  // namespace engine::coro
