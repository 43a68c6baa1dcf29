// The save store's full rewrite and load, on a store the size of a long career (500 keys of
// integers, floats, texts and booleans). A save includes flushing the file to the disk.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include <fmt/format.h>

#include "career/saver.h"
#include "platform/device.h"
#include "platform/log.h"

namespace {

namespace fs = std::filesystem;

// Points the store at a fresh folder and fills it with 500 career-like entries.
fs::path FillStore() {
    fs::path dir = fs::temp_directory_path() / fmt::format("qv_bench_saver_{}", std::random_device{}());
    fs::create_directories(dir);
    engine::Log::SetEcho(false);
    engine::Device::SetPrivateFilesDir(dir.string());
    Saver::ResetForTests();
    for (int i = 0; i < 125; ++i) {
        Saver::Set(fmt::format("UpgradeLevel{}_{}_{}", i % 4, i % 6, i), i * 37);
        Saver::Set(fmt::format("Accuracy{}", i), 0.01f * float(i) + 0.333f);
        Saver::Set(fmt::format("Ssn_Team{}", i), fmt::format("Team {} Owls`{},{},{}", i, i, i * 2, i * 3));
        Saver::Set(fmt::format("Unlocked{}", i), i % 3 == 0);
    }
    return dir;
}

void BM_SaverSave(benchmark::State& state) {
    fs::path dir = FillStore();
    for (auto _ : state) Saver::Save();
    state.SetLabel(fmt::format("{} keys", Saver::myData.size()));
    Saver::ResetForTests();
    fs::remove_all(dir);
}
BENCHMARK(BM_SaverSave)->Unit(benchmark::kMicrosecond);

void BM_SaverLoad(benchmark::State& state) {
    fs::path dir = FillStore();
    Saver::Save();
    for (auto _ : state) {
        Saver::ResetForTests();
        Saver::Open();
        if (Saver::myData.size() != 500) state.SkipWithError("the store did not load back");
    }
    Saver::ResetForTests();
    fs::remove_all(dir);
}
BENCHMARK(BM_SaverLoad)->Unit(benchmark::kMicrosecond);

}  // namespace
