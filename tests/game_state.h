// Shared set-up of the tests that run the game in-process: a data folder of the running
// test's own, and the game's class-wide state back to what a fresh process has.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include <unistd.h>

#include "app/headless_runner.h"
#include "career/saver.h"
#include "framework/loc.h"
#include "framework/menus.h"
#include "framework/settings.h"
#include "platform/device.h"
#include "platform/log.h"
#include "services/remotes.h"

namespace game_state {

// An empty folder under the system's temporary folder, named after the running test; the
// save store and preferences open there.
inline std::filesystem::path TestDataFolder(const std::string& prefix) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                (prefix + std::to_string(::getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    engine::Device::SetPrivateFilesDir(dir.string());
    return dir;
}

// The store, the framework, the settings and the language closed; the log quiet and empty;
// an English device that is not a development build.
inline void Reset() {
    Saver::ResetForTests();
    Menus::ResetForTests();
    Remotes::ResetForTests();
    Settings::ResetForTests();
    Loc::LocalizationDictionary.clear();
    engine::Log::SetEcho(false);
    engine::Log::Clear();
    engine::Log::TakeLines();
    engine::Device::SetSystemLanguage("English");
    engine::Device::SetDevelopmentBuild(false);
}

// Runs input-script lines on the runner; a bad line fails the test. Returns what the queries
// printed.
inline std::string RunScript(headless::Runner& runner, const std::string& script) {
    std::istringstream in(script);
    std::ostringstream out;
    EXPECT_EQ(runner.RunScript(in, out), 0) << out.str();
    return out.str();
}

}  // namespace game_state
