// The device id an installation keeps: made once, read back at every start, made again when
// the kept file is not one of ours.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/device.h"
#include "platform/files.h"
#include "platform/log.h"

namespace {
using namespace engine;

// The device id is state of the whole process, so the fixture saves it before each test and puts
// it back after, while the kept files live in a folder emptied for each test.
class KeptDeviceIdTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::path(Device::PrivateFilesDir()) / "kept-id";
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        file_ = (dir_ / "device-id").string();
        before_ = Device::Id();
        // Drops lines logged earlier, so the tests' log counts start from zero.
        Log::TakeLines();
    }
    void TearDown() override {
        Device::SetId(before_);
        std::filesystem::remove_all(dir_);
    }
    // An id is the prefix plus exactly 32 lowercase hex digits: 34 characters for "pc".
    static bool IsOurs(const std::string& id, const std::string& prefix) {
        if (id.size() != prefix.size() + 32 || id.rfind(prefix, 0) != 0) return false;
        return id.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos;
    }
    std::filesystem::path dir_;
    std::string file_, before_;
};

TEST_F(KeptDeviceIdTest, MadeAtTheFirstStartAndKeptAfter) {
    Device::UseKeptId(file_, "pc");
    const std::string first = Device::Id();
    EXPECT_TRUE(IsOurs(first, "pc")) << first;
    std::string kept;
    ASSERT_TRUE(files::ReadWholeFile(file_, kept));
    EXPECT_EQ(kept, first);

    // Overwrites the id in memory, so getting `first` back proves it was read from the file.
    Device::SetId("other");
    Device::UseKeptId(file_, "pc");
    EXPECT_EQ(Device::Id(), first);

    // Another installation (another folder) is another device.
    const std::string elsewhere = (dir_ / "second-id").string();
    Device::UseKeptId(elsewhere, "pc");
    EXPECT_NE(Device::Id(), first);
    EXPECT_TRUE(Log::TakeLines().empty());
}

TEST_F(KeptDeviceIdTest, AKeptFileThatIsNotOursIsMadeAgainWithOneWarning) {
    // Each entry breaks one rule: the uppercase "PC" and uppercase digits have the right 34
    // characters but the wrong case, and the final newline makes 35, so a kept id is not trimmed
    // before it is checked.
    const std::string cases[] = {"", "pc", "pc0123", "PC0123456789abcdef0123456789abcdef",
                                 "pc0123456789ABCDEF0123456789abcdef", "web0123456789abcdef0123456789abcdef",
                                 "pc0123456789abcdef0123456789abcdef\n"};
    for (const std::string& stored : cases) {
        ASSERT_TRUE(files::WriteFileSafely(file_, stored));
        Device::UseKeptId(file_, "pc");
        EXPECT_TRUE(IsOurs(Device::Id(), "pc")) << "kept: [" << stored << "] now " << Device::Id();
        EXPECT_NE(Device::Id(), stored);
        // Taking the lines also empties the log, so each case counts only its own warning.
        EXPECT_EQ(Log::TakeLines().size(), 1u) << stored;
    }
}

}  // namespace
