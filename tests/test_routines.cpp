// Timed routines: when steps run, how they stop, and that stopped frames are freed.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/routine.h"
#include "platform/script.h"

using namespace engine;

namespace {
// Drives coroutine routines on one scene object, frame by frame, and judges them by a trace of
// strings, a count of live frames and the engine's own routine count. The first step runs inside
// StartRoutine, so some checks come before any RunFrames call; after that, game time moves through
// RunFrames. Traces, counters and flags are locals of the test, handed over by pointer or
// reference, so they must outlive the routines that use them.
struct Probe : Script {
    const char* TypeName() const override { return "Probe"; }
};

// Counts live coroutine frames: a local of this type dies with its frame.
struct FrameSentinel {
    int* live;
    explicit FrameSentinel(int* l) : live(l) { ++*live; }
    ~FrameSentinel() { --*live; }
};

class RoutineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetEcho(false);
        // The tests count on 60 frames per second of game time: 30 frames make 0.5 s and 60 make 1
        // s.
        Engine::Init(true, 60);
        Engine::LoadSceneFromText(R"({"objects":[{"name":"Host"}]})");
        host = Engine::Find("Host");
        probe = host->Add<Probe>();
    }
    void TearDown() override { Engine::Shutdown(); }
    Object* host = nullptr;
    Probe* probe = nullptr;
};

// The sentinel is built before the first trace entry, so live rises inside StartRoutine and drops
// again when the frame is freed, whether the routine finished or was stopped.
Routine Steps(std::vector<std::string>& trace, int* live) {
    FrameSentinel s(live);
    trace.push_back("first");
    co_await NextFrame();
    trace.push_back("second");
    co_await Wait(0.5);
    trace.push_back("after wait");
}

Routine Inner(std::vector<std::string>& trace, int* live) {
    FrameSentinel s(live);
    trace.push_back("inner start");
    co_await Wait(1.0);
    trace.push_back("inner end");
}

Routine Outer(std::vector<std::string>& trace, int* live) {
    FrameSentinel s(live);
    // Awaiting Inner directly keeps its frame under this one, so a single started name accounts
    // for two live frames.
    co_await Inner(trace, live);
    trace.push_back("outer after inner");
}
}  // namespace

TEST_F(RoutineTest, FirstStepRunsInsideStartThenOncePerFrameAndWaitsGameTime) {
    std::vector<std::string> trace;
    int live = 0;
    probe->StartRoutine("Steps", Steps(trace, &live));
    ASSERT_EQ(trace, std::vector<std::string>{"first"});
    Engine::RunFrames(1);
    EXPECT_EQ(trace.back(), "second");
    Engine::RunFrames(29);  // 0.483 s after the wait began
    EXPECT_EQ(trace.size(), 2u);
    Engine::RunFrames(1);  // exactly 0.5 s: the wait is over on the frame it reaches its time
    EXPECT_EQ(trace.back(), "after wait");
    Engine::RunFrames(1);
    EXPECT_EQ(live, 0);
    EXPECT_EQ(Routines::Count(), 0u);
}

TEST_F(RoutineTest, StopByNameStopAllAndDeactivationFreeEveryFrameNestedOnesIncluded) {
    struct Case {
        const char* how;
    };
    for (Case c : {Case{"name"}, Case{"all"}, Case{"deactivate"}, Case{"destroy"}}) {
        SCOPED_TRACE(c.how);
        std::vector<std::string> trace;
        int live = 0;
        probe->StartRoutine("Outer", Outer(trace, &live));
        probe->StartRoutine("Other", Steps(trace, &live));
        ASSERT_EQ(live, 3);  // outer, inner, other
        std::string how = c.how;
        if (how == "name") {
            probe->StopRoutine("Outer");
            // Stopping the parent by name also frees the inner frame it awaits, which leaves the
            // one frame of Other.
            EXPECT_EQ(live, 1);
            EXPECT_TRUE(probe->IsRoutineRunning("Other"));
            probe->StopRoutine("Other");
        } else if (how == "all") {
            probe->StopAllRoutines();
        } else if (how == "deactivate") {
            host->SetActive(false);
        } else {
            host->Destroy();
        }
        EXPECT_EQ(live, 0);
        // 120 frames are 2 s, well past the inner wait of 1 s, so a routine that had survived the
        // stop would have left its end entry in the trace.
        Engine::RunFrames(120);
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "inner end"), 0);
        if (how == "deactivate") host->SetActive(true);
        if (how == "destroy") {
            Engine::RunFrames(1);
            // The destroyed host takes its probe with it, so a fresh scene supplies new pointers
            // before they are used again.
            Engine::LoadSceneFromText(R"({"objects":[{"name":"Host"}]})");
            host = Engine::Find("Host");
            probe = host->Add<Probe>();
        }
    }
}

TEST_F(RoutineTest, NestedRoutineResumesItsParentInTheSameFrame) {
    std::vector<std::string> trace;
    int live = 0;
    probe->StartRoutine("Outer", Outer(trace, &live));
    EXPECT_EQ(trace, std::vector<std::string>{"inner start"});
    // 60 frames bring the game time exactly to the end of the 1 s wait; the parent's entry must
    // appear without one more frame.
    Engine::RunFrames(60);
    EXPECT_EQ(trace, (std::vector<std::string>{"inner start", "inner end", "outer after inner"}));
    EXPECT_EQ(live, 0);
}

namespace {
// From 0, alpha becomes 0.25 inside StartRoutine, then 0.5, 0.75 and 1.0 on the next three frames.
// The loop test fails on the fourth, which is when the routine ends. Steps of 0.25 are exact in
// binary, so no rounding adds a frame.
Routine Fade(float* alpha) {
    while (*alpha < 1.0f) {
        *alpha += 0.25f;
        co_await NextFrame();
    }
}
Routine WaitsForFade(Probe* p, float* alpha, std::vector<std::string>& trace) {
    co_await p->StartRoutine("Fade", Fade(alpha));
    trace.push_back("fade done at " + std::to_string(*alpha));
}
Routine WaitsForStopped(Probe* p, std::vector<std::string>& trace) {
    // From -100 the fade would need 404 steps, so within the few frames of the test it can end
    // only by being stopped. Fade works on this local through a pointer, so this routine's frame
    // has to outlive it.
    float a = -100;
    co_await p->StartRoutine("Fade", Fade(&a));
    trace.push_back("woke");
}
}  // namespace

TEST_F(RoutineTest, WaitingForANamedRoutineEndsWhenItFinishesOrIsStopped) {
    std::vector<std::string> trace;
    float alpha = 0;
    probe->StartRoutine("Seq", WaitsForFade(probe, &alpha, trace));
    Engine::RunFrames(3);
    EXPECT_TRUE(trace.empty());
    Engine::RunFrames(1);  // the fade ends this frame and its waiter goes on in the same frame
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0], "fade done at 1.000000");

    trace.clear();
    probe->StartRoutine("Seq2", WaitsForStopped(probe, trace));
    Engine::RunFrames(2);
    probe->StopRoutine("Fade");  // a waiter is not left hanging by a stopped routine
    Engine::RunFrames(1);
    EXPECT_EQ(trace, std::vector<std::string>{"woke"});
}

namespace {
Routine StopsItself(Probe* p, int* live, int* after) {
    FrameSentinel s(live);
    co_await NextFrame();
    p->StopAllRoutines();  // the routine goes on to its next wait, then is freed
    ++*after;
    co_await NextFrame();
    ++*after;
}
Routine Polls(bool* flag, int* steps) {
    // The lambda captures the pointer and not the value, so each check sees the test's latest
    // write to the flag.
    co_await Until([flag] { return *flag; });
    ++*steps;
}
}  // namespace

TEST_F(RoutineTest, SelfStopAndConditions) {
    int live = 0, after = 0;
    probe->StartRoutine("Self", StopsItself(probe, &live, &after));
    Engine::RunFrames(3);
    // The second increment lies behind another wait, so a count of 2 would mean the stopped
    // routine had been resumed.
    EXPECT_EQ(after, 1);
    EXPECT_EQ(live, 0);

    bool flag = true;
    int steps = 0;
    probe->StartRoutine(Polls(&flag, &steps));  // already true: no frame is lost
    EXPECT_EQ(steps, 1);
    flag = false;
    probe->StartRoutine(Polls(&flag, &steps));
    Engine::RunFrames(5);
    EXPECT_EQ(steps, 1);
    flag = true;
    Engine::RunFrames(1);
    EXPECT_EQ(steps, 2);
}

TEST_F(RoutineTest, AnInactiveObjectStartsNoRoutine) {
    host->SetActive(false);
    std::vector<std::string> trace;
    int live = 0;
    RoutineRef r = probe->StartRoutine("Steps", Steps(trace, &live));
    EXPECT_FALSE(r);
    EXPECT_TRUE(trace.empty());
    // The sentinel is the body's first statement, so zero here fits a body that did not run at
    // all.
    EXPECT_EQ(live, 0);
    EXPECT_TRUE(Log::Contains("couldn't be started"));
}
