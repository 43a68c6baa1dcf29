// The headless runtime's input script, driven in-process against the demo scene.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/headless_runner.h"
#include "career/saver.h"
#include "platform/device.h"

namespace {
// Feeds the script through string streams and returns everything printed. The runner keeps its
// state between calls, so a later script continues where the last one stopped. The status is
// written only when the caller passes a pointer.
std::string RunScript(headless::Runner& r, const std::string& script, int* status = nullptr) {
    std::istringstream in(script);
    std::ostringstream out;
    int s = r.RunScript(in, out);
    if (status) *status = s;
    return out.str();
}

headless::Options DemoOptions(const std::string& dataDir) {
    headless::Options o;
    o.assetsDir = QV_ASSETS_DIR;
    o.scenes = {"scenes/demo.json"};
    o.dataDir = dataDir;
    return o;
}

// Gives each test an empty data directory and a reset Saver, whose values are static and would
// otherwise carry over from one test to the next.
class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's files.
        // A directory left by an earlier process with the same id is removed before use.
        dir = std::filesystem::temp_directory_path() / ("qv-headless-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Saver::ResetForTests();
    }
    void TearDown() override {
        Saver::ResetForTests();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};
}  // namespace

TEST_F(HeadlessTest, PlaysTheDemoAndAnswersQueries) {
    headless::Runner r(DemoOptions(dir.string()));
    std::string out = RunScript(r,
                          "screen 1280 720 326\n"
                          "start\n"
                          "seconds 6\n"
                          "active Ball\n"
                          "active Nothing\n"
                          "text Score\n"
                          "color Score\n"
                          "log\n"
                          "log\n");
    // The trailing newline in the searched text pins the end of the value. Streaming the output
    // into the first check shows the whole transcript when it fails.
    EXPECT_NE(out.find("active Ball true\n"), std::string::npos) << out;
    EXPECT_NE(out.find("active Nothing missing\n"), std::string::npos);
    // Only the start of the line is checked, so the score reached after six seconds is left open.
    EXPECT_NE(out.find("text Score "), std::string::npos);
    EXPECT_NE(out.find("color Score 1 1 1 1\n"), std::string::npos);
    EXPECT_NE(out.find("log info Kick 1: "), std::string::npos);
    // The second log query has nothing new.
    EXPECT_NE(out.find("log end\nlog end\n"), std::string::npos);
    // Reads the device directly, showing that the screen command changed the shared device state
    // and not just the printed output.
    EXPECT_EQ(engine::Device::ScreenWidth(), 1280);
    EXPECT_EQ(engine::Device::Dpi(), 326.0f);
}

TEST_F(HeadlessTest, SaveQueriesDatesPauseAndErrors) {
    headless::Runner r(DemoOptions(dir.string()));
    Saver::Set("Gold", 250);
    Saver::Set("Name", std::string("Kicker"));
    std::string out = RunScript(r,
                          "date 12/23/2026 11:59:59 PM\n"
                          "start\n"
                          "save Gold int\n"
                          "save Name text\n"
                          "save Missing bool\n"
                          "pause\n"
                          "frames 10\n"  // a paused application runs no frames
                          "time\n"
                          "resume\n"
                          "frames 60\n"
                          "time\n");
    EXPECT_NE(out.find("save Gold 250\n"), std::string::npos) << out;
    EXPECT_NE(out.find("save Name Kicker\n"), std::string::npos);
    EXPECT_NE(out.find("save Missing false\n"), std::string::npos);
    // Zero here shows two things: start runs no frame by itself, and the ten frames asked for
    // while paused were dropped, not saved up for the resume.
    EXPECT_NE(out.find("time 0 frame 0\n"), std::string::npos);
    // Sixty frames make one second, so a frame advances the clock by 1/60 s.
    EXPECT_NE(out.find("time 1 frame 60\n"), std::string::npos);

    int status = 0;
    // The same runner takes a second script. The word "many" is not a number, so the script ends
    // with status 2 and the usage text of the command.
    out = RunScript(r, "frames many\n", &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("error: frames N"), std::string::npos);
}
