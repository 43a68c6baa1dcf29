// Shared set-up of the career tests: a fresh save store in a temporary folder, the engine on
// its virtual clock, and a game scene whose "Camera" carries the Sports script with the
// league's club and division names.
#pragma once
#include <filesystem>
#include <random>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "career/saver.h"
#include "career/sports.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/scene.h"

// Gives each test its own save folder, engine and one-object scene. SetUp points private storage
// at the folder before it resets the store and loads the scene. TearDown shuts the engine down
// first and deletes the folder near the end.
inline const char* kCareerScene = R"({"objects": [{"name": "Camera", "components": [{"type": "Sports",
  "settings": {
    "teamNames": ["Anvils", "Bison", "Comets", "Dragons", "Eagles", "Foxes", "Gators", "Hornets",
                  "Ironclads", "Jaguars", "Knights", "Lumberjacks", "Mariners", "Nighthawks",
                  "Outlaws", "Pioneers"],
    "kSssnDivisions": ["North", "East", "South", "West"]}}]}]})";

class CareerTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    // Borrowed from the scene's "Camera" object, so it must not be used after Engine::Shutdown.
    Sports* sports = nullptr;

    void SetUp() override {
        engine::Log::SetEcho(false);
        engine::Log::Clear();
        // The random suffix keeps parallel or repeated runs of the same test out of each other's
        // folder.
        dir = std::filesystem::temp_directory_path() /
              fmt::format("qv_career_{}_{}", ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                          std::random_device{}());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        engine::Device::SetPrivateFilesDir(dir.string());
        Saver::ResetForTests();
        engine::Engine::Init(true, 60);
        // Must precede the load, because the scene text names its component by this string.
        engine::ComponentRegistry::Register<Sports>("Sports");
        ASSERT_TRUE(engine::Engine::LoadSceneFromText(kCareerScene));
        sports = engine::Engine::Find("Camera")->Get<Sports>();
        ASSERT_NE(sports, nullptr);
        // Seeded last, so random draws made while loading cannot shift the sequence a test sees.
        engine::Random::Seed(20240611);
    }

    void TearDown() override {
        engine::Engine::Shutdown();
        engine::Http::Shutdown();
        Saver::ResetForTests();
        engine::Device::SetPrivateFilesDir("");
        // With an error code, a failed removal does not throw out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        engine::Log::SetEcho(true);
    }
};
