// Frame-loop cost: a scene of 1000 objects (a few with scripts doing per-frame work) and 200
// live routines waiting on frames, times and conditions.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/script.h"
#include "platform/time.h"

using namespace engine;

namespace {
// BuildScene hangs chains of objects under Root, puts Spinners on some of them and starts the
// Ticker routines there. BM_FrameLoop then times single frames over that scene, while
// BM_FindByName times one name lookup with no routines running. The routines keep a pointer to a
// counter on the benchmark's stack, so no frame may run after the benchmark function returns.
struct Spinner : Script {
    const char* TypeName() const override { return "Spinner"; }
    float angle = 0;
    void Update() override {
        angle += 90 * Time::DeltaTime();
        object()->transform.SetLocalEulerAngles({0, angle, 0});
    }
};

Routine Ticker(int* counter, int kind) {
    while (true) {
        ++*counter;
        // Kind 2 waits on the parity of a counter shared by all the routines, so increments made
        // by the others can decide when it wakes.
        if (kind == 0) co_await NextFrame();
        else if (kind == 1) co_await Wait(0.1);
        else co_await Until([counter] { return (*counter & 1) == 0; });
    }
}

void BuildScene(int objects, int routines, int* counter) {
    Engine::LoadSceneFromText(R"({"objects":[{"name":"Root"}]})");
    Object* root = Engine::Find("Root");
    Object* parent = root;
    std::vector<Spinner*> spinners;
    for (int i = 0; i < objects; ++i) {
        Object* o = Engine::CreateObject(fmt::format("Item{}", i), parent);
        o->transform.localPosition = {float(i % 10), 0, float(i / 10)};
        if (i % 10 == 9) parent = root;  // trees of ten
        else parent = o;
        // The first object always gets a Spinner, so the list is never empty once there are
        // objects; 1000 objects give 50.
        if (i % 20 == 0) spinners.push_back(o->Add<Spinner>());
    }
    // The modulo deals routines out in turn: 200 over 50 spinners is four each. With zero routines
    // it is never evaluated.
    for (int i = 0; i < routines; ++i) spinners[size_t(i) % spinners.size()]->StartRoutine("Tick", Ticker(counter, i % 3));
}
}  // namespace

static void BM_FrameLoop(benchmark::State& state) {
    Log::SetEcho(false);
    Engine::Init(true, 60);
    int counter = 0;
    BuildScene(int(state.range(0)), int(state.range(1)), &counter);
    Engine::RunFrames(2);  // starts done
    for (auto _ : state) Engine::RunFrame(1.0f / 60.0f);
    state.counters["routines"] = double(Routines::Count());
    state.counters["objects"] = double(Engine::ActiveScene()->ObjectCount());
    Engine::Shutdown();
}
BENCHMARK(BM_FrameLoop)->Args({1000, 200})->Unit(benchmark::kMicrosecond);

static void BM_FindByName(benchmark::State& state) {
    Log::SetEcho(false);
    Engine::Init(true, 60);
    int counter = 0;
    BuildScene(1000, 0, &counter);
    for (auto _ : state) benchmark::DoNotOptimize(Engine::Find("Item999"));
    Engine::Shutdown();
}
BENCHMARK(BM_FindByName)->Unit(benchmark::kMicrosecond);
