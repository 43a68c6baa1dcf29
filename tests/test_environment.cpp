// The whole test binary keeps its save files, preferences and credentials in a private
// temporary folder, so no test ever reads or writes a player's real data directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/device.h"

namespace {
class PrivateDataEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("qv-tests-data-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        engine::Device::SetPrivateFilesDir(dir_.string());
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

private:
    std::filesystem::path dir_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateDataEnvironment);
}  // namespace
