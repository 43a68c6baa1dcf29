// A whole match in the real game scene, headless at 60 frames a second: the mode change, the
// countdown, a 40-second clock (with overtime while tied) and the whistle, against the
// simulated opponent, with an upward swipe every 2 seconds. The figure is the wall time of one
// match and "x_realtime", how many seconds of match the machine plays per second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "career/saver.h"
#include "framework/menus.h"
#include "framework/settings.h"
#include "launch/game_components.h"
#include "match/game.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/resources.h"

namespace {

using namespace engine;

// The game scene loaded and settled in the menus, as the game's start-up leaves it.
Game* LoadTheGame(const std::filesystem::path& dir) {
    Saver::ResetForTests();
    Menus::ResetForTests();
    Settings::ResetForTests();
    MatchState::GameEnded = false;
    Log::SetEcho(false);
    Device::SetPrivateFilesDir(dir.string());
    Device::SetScreen(960, 640, 163);
    Resources::SetRoot(QV_ASSETS_DIR);
    Random::Seed(5);
    Engine::Init(true, 60);
    RegisterGameComponents();
    Engine::SetSceneList({"scenes/game.json"});
    if (!Engine::LoadSceneNow(0)) return nullptr;
    Engine::RunFrames(180);
    Object* camera = Engine::Find("Camera");
    return camera ? camera->Get<Game>() : nullptr;
}

void BM_WholeMatch(benchmark::State& state) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qv-bench-match-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    double played = 0;
    long kicks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Game* game = LoadTheGame(dir);
        if (!game) {
            state.SkipWithError("the game scene did not load");
            break;
        }
        game->StartLoadGame(-1);
        state.ResumeTiming();
        long frames = 0;
        // 40 seconds and the countdown; overtime goes on until the tie is broken (capped).
        while (!MatchState::GameEnded && frames < 60 * 300) {
            if (!game->HoldAction && frames % 120 == 0) {
                Input::QueueDown(0, {480, 100});
                for (int k = 1; k <= 6; ++k) {
                    Engine::RunFrame(1.0f / 60);
                    Input::QueueMove(0, {480, 100 + 53.0f * float(k)});
                    ++frames;
                }
                Input::QueueUp(0, {480, 420});
            }
            Engine::RunFrame(1.0f / 60);
            ++frames;
        }
        state.PauseTiming();
        played += double(frames) / 60.0;
        kicks += game->Makes + game->Misses;
        Engine::Shutdown();
        Menus::ResetForTests();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(dir);
    state.counters["x_realtime"] = benchmark::Counter(played, benchmark::Counter::kIsRate);
    state.counters["match_s"] = benchmark::Counter(played, benchmark::Counter::kAvgIterations);
    state.counters["kicks"] = benchmark::Counter(double(kicks), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WholeMatch)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
