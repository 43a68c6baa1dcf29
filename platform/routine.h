// Timed routines: the resumable sequences that carry every timed behaviour of the game.
//
//   engine::Routine Fade(float target) {
//       while (alpha < target) { alpha += speed * Time::DeltaTime(); co_await NextFrame(); }
//   }
//   StartRoutine("Fade", Fade(0.5f));           // runs the first step at once
//   co_await StartRoutine("Fade", Fade(0.5f));  // ... and waits until it has ended
//   co_await Wait(0.7f);  co_await Until([&] { return request->IsDone(); });
//   co_await SpawnSequence();                    // a nested routine, part of this one
//
// A routine belongs to the script that started it; stopping it by name, stopping all of that
// script's routines, deactivating or destroying the script's object frees its coroutine
// frames (nested ones included). One scheduler for the whole game resumes them once per frame.
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/coro.h"

namespace engine {

class Script;
struct RoutineTask;

class Routine {
public:
    struct promise_type;
    using Handle = coro::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        void await_suspend(Handle h) noexcept;
        void await_resume() noexcept {}
    };

    struct promise_type {
        RoutineTask* task = nullptr;  // the chain this frame runs in
        Handle parent{};              // set when another routine awaits this one directly
        bool runningInline = false;   // its first step is running inside the parent's await
        std::exception_ptr error;
        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    void Reset();
    bool Valid() const { return bool(handle_); }
    bool Done() const { return !handle_ || handle_.done(); }
    Handle handle() const { return handle_; }

    // Awaiting a routine runs it as a nested step of the awaiting one.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    bool await_suspend(Handle parent) noexcept;
    void await_resume();

private:
    Handle handle_{};
};

// A weak reference to a started routine; awaiting it waits until it has ended (finished or
// stopped).
struct RoutineRef {
    uint64_t id = 0;
    bool Alive() const;
    explicit operator bool() const { return Alive(); }
    bool await_ready() const noexcept { return !Alive(); }
    void await_suspend(Routine::Handle h) noexcept;
    void await_resume() noexcept {}
};

// What a routine can wait for.
struct WaitSeconds {  // seconds of game time
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept;
    void await_resume() noexcept {}
};
struct WaitRealSeconds {  // seconds of real time (unaffected by pauses of game time)
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept;
    void await_resume() noexcept {}
};
struct WaitNextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept;
    void await_resume() noexcept {}
};
struct WaitCondition {  // until the predicate equals `want`; checked at once, then every frame
    std::function<bool()> predicate;
    bool want;
    bool await_ready() const { return predicate() == want; }
    void await_suspend(Routine::Handle h) noexcept;
    void await_resume() noexcept {}
};

inline WaitSeconds Wait(double seconds) { return {seconds}; }
inline WaitRealSeconds WaitRealtime(double seconds) { return {seconds}; }
inline WaitNextFrame NextFrame() { return {}; }
// GCC 12 destroys a closure that is a temporary of an awaited expression twice, so a predicate
// holding an object with a destructor by value (a captured web request) would release it
// twice. Capture such objects by reference (the routine's frame keeps them alive) or pass a
// std::function built beforehand; anything else does not compile.
template <class F>
inline constexpr bool kSafePredicate = std::is_same_v<std::decay_t<F>, std::function<bool()>> ||
                                       std::is_trivially_destructible_v<std::decay_t<F>>;
template <class F>
WaitCondition Until(F&& p) {
    static_assert(kSafePredicate<F>, "capture by reference in a co_await Until predicate (GCC 12, see above)");
    return {std::function<bool()>(std::forward<F>(p)), true};
}
template <class F>
WaitCondition While(F&& p) {
    static_assert(kSafePredicate<F>, "capture by reference in a co_await While predicate (GCC 12, see above)");
    return {std::function<bool()>(std::forward<F>(p)), false};
}

// The one scheduler. Game code uses Script's StartRoutine/StopRoutine; the frame loop calls
// ResumeAll once per frame.
namespace Routines {
RoutineRef Start(Script* owner, std::string name, Routine routine);
// Repeats a callback: first after `delay` seconds, then every `interval` seconds (interval 0:
// once). Named like the routine it replaces; not stopped by StopAll (only by CancelInvoke).
RoutineRef Invoke(Script* owner, std::string name, double delay, double interval, std::function<void()> call);
void CancelInvoke(Script* owner, std::string_view name);  // empty name: all of owner's invokes
void Stop(Script* owner, std::string_view name);          // every routine of owner started under name
void Stop(RoutineRef ref);
void StopAll(Script* owner);                              // every routine of owner (not invokes)
void ForgetOwner(Script* owner);                          // owner is going away: routines and invokes
bool IsRunning(Script* owner, std::string_view name);
void ResumeAll();                                         // the frame loop's routine phase
size_t Count();                                           // live routines, for tests and benchmarks
void Clear();                                             // drop everything (end of a run)
}  // namespace Routines

}  // namespace engine
