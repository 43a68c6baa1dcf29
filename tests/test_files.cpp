// The game's file writes tell their observer (the browser's storage backend persists on it)
// of every file that changed, and of nothing that failed.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

TEST(FilesObserver, HearsOfEveryChangeAndOfNoFailure) {
    char pattern[] = "/tmp/qv_files_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    std::vector<std::string> heard;
    engine::files::SetChangeObserver([&](const std::string& path) { heard.push_back(path); });

    EXPECT_TRUE(engine::files::WriteFileSafely(dir + "/faults.def", "1\nsaved\n"));
    EXPECT_FALSE(engine::files::WriteFileSafely(dir + "/no-folder/faults.def", "x"));
    EXPECT_FALSE(engine::files::WriteFileSafely(dir + "/crash.def", "x", nullptr, true));
    const std::string moved = engine::files::MoveAside(dir + "/faults.def", ".rejected");
    EXPECT_EQ(engine::files::MoveAside(dir + "/missing.def", ".rejected"), "");
    EXPECT_EQ(heard, (std::vector<std::string>{dir + "/faults.def", moved}));

    engine::files::SetChangeObserver(nullptr);
    EXPECT_TRUE(engine::files::WriteFileSafely(dir + "/faults.def", "2\nagain\n"));
    EXPECT_EQ(heard.size(), 2u);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
