// The platform's preferences file next to the save store: written the same safe way, so a
// full disk keeps the previous values, and hand-edited numbers that do not fit read as the
// caller's default.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/device.h"
#include "platform/log.h"
#include "platform/resources.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {
class PrefsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("qv-prefs-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        Device::SetPrivateFilesDir(dir.string());
        Prefs::Reload();
        Log::SetEcho(false);
        Log::Clear();
    }
    void TearDown() override {
        Prefs::Reload();
        Device::SetPrivateFilesDir("");
        Log::SetEcho(true);
        fs::remove_all(dir);
    }
    std::string FileText() const {
        std::ifstream in(dir / "prefs.json", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    size_t Warnings() const {
        size_t n = 0;
        for (const auto& line : Log::Lines()) n += line.level == LogLevel::Warning;
        return n;
    }
    fs::path dir;
};

TEST_F(PrefsFileTest, AFullDiskKeepsThePreviousFileAndWarns) {
    ASSERT_TRUE(fs::exists("/dev/full"));
    Prefs::SetString("HalfWayDone", "1");
    Prefs::SetString("FirstAdEver", "No");
    const std::string before = FileText();
    ASSERT_FALSE(before.empty());

    fs::create_symlink("/dev/full", dir / "prefs.json.tmp");
    Prefs::SetString("HalfWayDone", "2");
    EXPECT_EQ(FileText(), before) << "the old file must stay whole";
    EXPECT_EQ(Warnings(), 1u);
    EXPECT_TRUE(Log::Contains("No space left on device"));
    EXPECT_FALSE(fs::exists(dir / "prefs.json.tmp"));

    Prefs::Reload();  // as the next run would
    EXPECT_EQ(Prefs::GetString("HalfWayDone"), "1");
    EXPECT_EQ(Prefs::GetString("FirstAdEver"), "No");
}

TEST_F(PrefsFileTest, TextsAndNumbersThatDoNotFitNeitherThrowNorOverflow) {
    // A text that is not UTF-8 still lets the file be written (the JSON writer would refuse it).
    EXPECT_NO_THROW(Prefs::SetString("Name", "bad \xFF byte"));
    Prefs::Reload();
    EXPECT_TRUE(Prefs::HasKey("Name"));

    std::ofstream(dir / "prefs.json") << R"({"big": 1e300, "huge": 99999999999, "neg": -99999999999, "ok": 7})";
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetFloat("big", 2.5f), 2.5f);
    EXPECT_EQ(Prefs::GetInt("huge", -1), -1);
    EXPECT_EQ(Prefs::GetInt("neg", -1), -1);
    EXPECT_EQ(Prefs::GetInt("ok", -1), 7);
    EXPECT_EQ(Prefs::GetFloat("ok", -1), 7.0f);
}
}  // namespace
