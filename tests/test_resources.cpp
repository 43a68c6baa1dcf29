// Resources by path and the preferences store.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "platform/device.h"
#include "platform/resources.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// Checks path-based resource loading and the preferences store against a throwaway directory tree.
// The fixture points the process-wide resource root and the private files directory at that tree
// before each test, and keeps the old root so teardown can put it back. The tests then create real
// files there and read them through the static calls.
class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("qv-res-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "assets" / "sounds");
        fs::create_directories(dir / "data");
        Device::SetPrivateFilesDir((dir / "data").string());
        // Comes after the directory change, so values held from an earlier directory do not carry
        // into the test.
        Prefs::Reload();
        oldRoot = Resources::Root();
        Resources::SetRoot((dir / "assets").string());
        Resources::ClearSearchRoots();
    }
    void TearDown() override {
        Resources::SetRoot(oldRoot);
        Prefs::Reload();
        fs::remove_all(dir);
    }
    fs::path dir;
    std::string oldRoot;
};

// Writes a silent 16-bit mono PCM file. Each sample takes two bytes, and the RIFF size adds the 36
// header bytes that follow that field. Integers are written in host byte order, so this relies on
// a little-endian machine.
void WriteWav(const fs::path& p, uint32_t sampleRate, uint32_t samples) {
    std::ofstream f(p, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + samples * 2);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(sampleRate);
    u32(sampleRate * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(samples * 2);
    for (uint32_t i = 0; i < samples; ++i) u16(0);
}
}  // namespace

TEST_F(ResourcesTest, TextAndSoundsByPathWithoutExtension) {
    fs::create_directories(dir / "assets" / "Localization" / "English");
    std::ofstream(dir / "assets" / "Localization" / "English" / "Localizable.txt") << "\"Hello\" = \"Hi\";";
    EXPECT_EQ(Resources::LoadText("Localization/English/Localizable").value_or(""), "\"Hello\" = \"Hi\";");
    EXPECT_FALSE(Resources::LoadText("Localization/French/Localizable"));
    // 11025 samples at 22050 per second last 0.5 s.
    WriteWav(dir / "assets" / "sounds" / "BeepLow.wav", 22050, 11025);
    EXPECT_FLOAT_EQ(Resources::SoundLength("BeepLow"), 0.5f);
    EXPECT_EQ(Resources::SoundLength("Missing"), 0.0f);
}

TEST_F(ResourcesTest, PreferencesPersistAcrossRuns) {
    Prefs::SetString("HalfWayDone", "1");
    Prefs::SetInt("Count", 3);
    Prefs::Reload();  // as a new run would
    EXPECT_EQ(Prefs::GetString("HalfWayDone"), "1");
    EXPECT_EQ(Prefs::GetInt("Count"), 3);
    // This key was not written, so the caller's default comes back.
    EXPECT_EQ(Prefs::GetString("FirstAdEver", "Yes"), "Yes");
    Prefs::DeleteKey("Count");
    Prefs::Reload();
    EXPECT_FALSE(Prefs::HasKey("Count"));
}
