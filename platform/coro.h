// One place for the coroutine headers: g++ and newer libc++ have <coroutine>; the browser
// build's libc++ 13 only has <experimental/coroutine>.
#pragma once
#if __has_include(<coroutine>)
#include <coroutine>
namespace engine::coro {
namespace lib = std;
}
#else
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
