#include "platform/routine.h"

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/log.h"
#include "platform/script.h"
#include "platform/time.h"

namespace engine {

enum class WaitKind { Frame, Seconds, RealSeconds, Condition, Routine, Invoke };

struct RoutineTask {
    uint64_t id = 0;
    Script* owner = nullptr;
    std::string name;
    Routine root;
    Routine::Handle current{};
    WaitKind wait = WaitKind::Frame;
    double until = 0;
    std::function<bool()> predicate;
    bool want = true;
    uint64_t waitFor = 0;
    int64_t lastFrame = -1;
    bool running = false;
    bool stopRequested = false;
    bool ended = false;
    bool isInvoke = false;
    double interval = 0;
    std::function<void()> call;
};

namespace {
std::vector<std::unique_ptr<RoutineTask>> g_tasks;
std::unordered_map<uint64_t, RoutineTask*> g_live;
uint64_t g_nextId = 1;
int g_depth = 0;        // nesting of ResumeAll, so ended tasks are erased only at the top
bool g_woke = false;    // some routine ended this frame: its waiters may go on this frame

// Frees a task's frames and wakes whatever waited for it.
void End(RoutineTask* t) {
    if (t->ended) return;
    t->ended = true;
    g_live.erase(t->id);
    Routine dead = std::move(t->root);  // destroys the coroutine frames, nested ones included
    dead.Reset();
    t->predicate = nullptr;
    t->call = nullptr;
    g_woke = true;
}

void StopTask(RoutineTask* t) {
    if (t->ended) return;
    if (t->running) t->stopRequested = true;  // freed once its current step returns
    else End(t);
}

// Runs one step of a routine: from where it waits to its next wait (or its end).
void Step(RoutineTask* t) {
    t->lastFrame = Time::FrameCount();
    t->running = true;
    if (t->isInvoke) {
        auto call = t->call;  // the call may cancel this invoke
        if (call && !RunGuarded(t->owner, "invoked \"" + t->name + "\"", call)) t->stopRequested = true;
    } else {  // the routine's own body keeps what it throws (promise_type) and ends
        t->current.resume();
    }
    t->running = false;
    if (t->isInvoke && !t->stopRequested && !t->ended) {
        if (t->interval > 0) t->until += t->interval;
        else t->stopRequested = true;
    }
    if (t->stopRequested || t->ended || (!t->isInvoke && t->root.Done())) End(t);
}

bool Ready(RoutineTask* t) {
    switch (t->wait) {
        case WaitKind::Frame: return true;
        case WaitKind::Seconds:
        case WaitKind::Invoke: return Time::Now() >= t->until;
        case WaitKind::RealSeconds: return Time::Realtime() >= t->until;
        case WaitKind::Condition: {
            bool met = false;
            // A condition that throws ends its routine, as the routine's own body would.
            if (!RunGuarded(t->owner, "routine \"" + t->name + "\"", [&] { met = t->predicate() == t->want; })) {
                End(t);
                return false;
            }
            return met;
        }
        case WaitKind::Routine: return g_live.find(t->waitFor) == g_live.end();
    }
    return true;
}

void Compact() {
    if (g_depth > 0) return;
    size_t w = 0;
    for (size_t r = 0; r < g_tasks.size(); ++r)
        if (!g_tasks[r]->ended) g_tasks[w++] = std::move(g_tasks[r]);
    g_tasks.resize(w);
}

RoutineTask* NewTask(Script* owner, std::string name) {
    auto t = std::make_unique<RoutineTask>();
    t->id = g_nextId++;
    t->owner = owner;
    t->name = std::move(name);
    RoutineTask* raw = t.get();
    g_tasks.push_back(std::move(t));
    g_live[raw->id] = raw;
    return raw;
}

// The task a suspending frame belongs to; it records that this frame is the one to resume.
RoutineTask* TaskOf(Routine::Handle h) {
    RoutineTask* t = h.promise().task;
    t->current = h;
    return t;
}
}  // namespace

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        Reset();
        handle_ = o.handle_;
        o.handle_ = {};
    }
    return *this;
}

void Routine::Reset() {
    if (handle_) {
        handle_.destroy();
        handle_ = {};
    }
}

// Runs the nested routine's first step now. Control passes between routines by plain calls,
// not by handing over handles (which needs tail calls the browser build lacks); the nesting
// of routines is shallow, so the stack stays small.
bool Routine::await_suspend(Handle parent) noexcept {
    auto& child = handle_.promise();
    child.task = parent.promise().task;
    child.parent = parent;
    child.task->current = handle_;
    child.runningInline = true;
    handle_.resume();
    child.runningInline = false;
    if (!handle_.done()) return true;  // the child resumes its parent when it ends
    child.task->current = parent;
    return false;  // finished within its first step: the parent goes on at once
}

void Routine::await_resume() {
    if (handle_ && handle_.promise().error) std::rethrow_exception(handle_.promise().error);
}

void Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& p = h.promise();
    if (p.parent) {
        if (p.runningInline) return;  // the parent's await goes on by itself
        Handle parent = p.parent;     // nothing of this frame is touched after the resume:
        p.task->current = parent;     // the parent frees it when its await completes
        parent.resume();
        return;
    }
    if (p.error && p.task)  // logged once, naming the script and routine; the routine ends
        RunGuarded(p.task->owner, "routine \"" + p.task->name + "\"", [&] { std::rethrow_exception(p.error); });
}

bool RoutineRef::Alive() const { return id != 0 && g_live.count(id) != 0; }

void RoutineRef::await_suspend(Routine::Handle h) noexcept {
    RoutineTask* t = TaskOf(h);
    t->wait = WaitKind::Routine;
    t->waitFor = id;
}

void WaitSeconds::await_suspend(Routine::Handle h) noexcept {
    RoutineTask* t = TaskOf(h);
    t->wait = WaitKind::Seconds;
    t->until = Time::Now() + seconds;
}

void WaitRealSeconds::await_suspend(Routine::Handle h) noexcept {
    RoutineTask* t = TaskOf(h);
    t->wait = WaitKind::RealSeconds;
    t->until = Time::Realtime() + seconds;
}

void WaitNextFrame::await_suspend(Routine::Handle h) noexcept { TaskOf(h)->wait = WaitKind::Frame; }

void WaitCondition::await_suspend(Routine::Handle h) noexcept {
    RoutineTask* t = TaskOf(h);
    t->wait = WaitKind::Condition;
    t->predicate = std::move(predicate);
    t->want = want;
}

namespace Routines {

RoutineRef Start(Script* owner, std::string name, Routine routine) {
    if (!routine.Valid()) return {};
    if (owner && !owner->CanRunRoutines()) {
        Log::Error("Routine \"" + name + "\" couldn't be started: object \"" + owner->ObjectName() +
                   "\" is inactive");
        return {};
    }
    RoutineTask* t = NewTask(owner, std::move(name));
    t->root = std::move(routine);
    t->root.handle().promise().task = t;
    t->current = t->root.handle();
    uint64_t id = t->id;
    Step(t);  // the first step runs inside the call that started it
    return RoutineRef{id};
}

RoutineRef Invoke(Script* owner, std::string name, double delay, double interval, std::function<void()> call) {
    RoutineTask* t = NewTask(owner, std::move(name));
    t->isInvoke = true;
    t->wait = WaitKind::Invoke;
    t->until = Time::Now() + delay;
    t->interval = interval;
    t->call = std::move(call);
    return RoutineRef{t->id};
}

void CancelInvoke(Script* owner, std::string_view name) {
    for (auto& t : g_tasks)
        if (t->isInvoke && t->owner == owner && (name.empty() || t->name == name)) StopTask(t.get());
}

void Stop(Script* owner, std::string_view name) {
    for (auto& t : g_tasks)
        if (!t->isInvoke && t->owner == owner && t->name == name) StopTask(t.get());
}

void Stop(RoutineRef ref) {
    auto it = g_live.find(ref.id);
    if (it != g_live.end()) StopTask(it->second);
}

void StopAll(Script* owner) {
    for (auto& t : g_tasks)
        if (!t->isInvoke && t->owner == owner) StopTask(t.get());
}

void ForgetOwner(Script* owner) {
    for (auto& t : g_tasks)
        if (t->owner == owner) {
            StopTask(t.get());
            t->owner = nullptr;
        }
}

bool IsRunning(Script* owner, std::string_view name) {
    for (auto& t : g_tasks)
        if (!t->ended && !t->stopRequested && t->owner == owner && t->name == name) return true;
    return false;
}

void ResumeAll() {
    ++g_depth;
    const int64_t frame = Time::FrameCount();
    g_woke = false;
    for (size_t i = 0; i < g_tasks.size(); ++i) {
        RoutineTask* t = g_tasks[i].get();
        if (t->ended || t->lastFrame == frame) continue;
        if (Ready(t)) Step(t);
    }
    // A routine that ended this frame lets its waiters go on in the same frame.
    for (int pass = 0; g_woke && pass < 8; ++pass) {
        g_woke = false;
        for (size_t i = 0; i < g_tasks.size(); ++i) {
            RoutineTask* t = g_tasks[i].get();
            if (!t->ended && t->lastFrame != frame && t->wait == WaitKind::Routine && Ready(t)) Step(t);
        }
    }
    --g_depth;
    Compact();
}

size_t Count() { return g_live.size(); }

void Clear() {
    for (auto& t : g_tasks) End(t.get());
    Compact();
}

}  // namespace Routines
}  // namespace engine
