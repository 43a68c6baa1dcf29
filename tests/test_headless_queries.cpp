// The headless runtime's queries of placements, widgets, materials and sound sources, its
// wait for web requests, hostile script lines, and the README's example.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/headless_runner.h"
#include "career/saver.h"
#include "platform/http.h"

namespace fs = std::filesystem;

namespace {
// Runs the lines on an existing runner and returns what they printed. Tests call it several times
// on one runner to do work in C++ between two pieces of script.
std::string RunLines(headless::Runner& r, const std::string& script, int* status = nullptr) {
    std::istringstream in(script);
    std::ostringstream out;
    int s = r.RunScript(in, out);
    if (status) *status = s;
    return out.str();
}

const char* kScene = R"({
  "materials": [{"name": "Leather", "shader": "unlit", "color": [1, 0.5, 0.25, 1], "texture": "Ball0",
                 "floats": {"_Speed": 2, "_Alpha": 0.5}, "colors": {"_Tint": [0, 1, 0, 1]}}],
  "objects": [
    {"name": "Ball", "rotation": [10, 20, 0], "scale": [2, 3, 4],
     "components": [{"type": "MeshRenderer", "material": "Leather"}]},
    {"name": "HUD", "components": [{"type": "Canvas"}], "children": [
      {"name": "Bar", "rect": {"size": [120, 8]}, "components": [{"type": "Image", "picture": "GUI/LevelBar"}]},
      {"name": "Score", "rect": {"size": [300, 60]}, "components": [{"type": "Text", "text": "0", "fontSize": 36}]}]},
    {"name": "Music", "components": [{"type": "AudioSource", "clip": "Theme", "volume": 0.25, "loop": true,
                                      "playOnAwake": true}]},
    {"name": "Crowd", "components": [{"type": "AudioSource", "clip": "Crowd", "loop": true}]}
  ]})";

class HeadlessQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("qv-headless-q-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "scenes");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a runner reads it. The scenes directory has to exist by then, because
        // opening a stream does not create directories.
        std::ofstream(root / "scenes" / "q.json") << kScene;
        Saver::ResetForTests();
    }
    void TearDown() override {
        Saver::ResetForTests();
        fs::remove_all(root);
    }
    // The name "demo" selects the real assets and their demo scene; any other name selects the
    // scene written in SetUp. Both keep their data under the temporary root, so TearDown removes
    // it too.
    headless::Options Options(const std::string& scene) {
        headless::Options o;
        o.assetsDir = scene == "demo" ? std::string(QV_ASSETS_DIR) : root.string();
        o.scenes = {scene == "demo" ? "scenes/demo.json" : "scenes/q.json"};
        o.dataDir = (root / "data").string();
        return o;
    }
    fs::path root;
};
}  // namespace

TEST_F(HeadlessQueryTest, PlacementsWidgetsMaterialsAndSoundSources) {
    headless::Runner r(Options("q"));
    std::string out = RunLines(r,
                          "start\n"
                          "frames 1\n"
                          "rotation Ball\nscale Ball\nsize Bar\nsize Ball\npicture Bar\npicture Ball\n"
                          "font-size Score\nfont-size Bar\nmaterial Leather\nmaterial Nothing\n"
                          "source Music\nsource Crowd\nsource Ball\n");
    // The picture of Ball is its material's texture, since it has a MeshRenderer and no Image. The
    // material line lists _Alpha before _Speed although the scene gives them the other way round,
    // so the order printed is not the order in the file.
    for (const char* want : {
             "rotation Ball 10 20 0\n", "scale Ball 2 3 4\n", "size Bar 120 8\n", "size Ball <none>\n",
             "picture Bar GUI/LevelBar\n", "picture Ball Ball0\n", "font-size Score 36\n", "font-size Bar <none>\n",
             "material Leather shader unlit color 1 0.5 0.25 1 texture Ball0 float _Alpha 0.5 float _Speed 2 "
             "color _Tint 0 1 0 1\n",
             "material Nothing <none>\n", "source Music Theme 0.25 playing loop\n", "source Crowd Crowd 1 stopped loop\n",
             "source Ball <none>\n"})
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
}

TEST_F(HeadlessQueryTest, WaitRequestsRunsFramesUntilNoRequestIsPendingOrTheLimit) {
    headless::Runner r(Options("q"));
    auto& fake = engine::FakeHttpTransport::Install();
    // An answer with delay 5 is held for five polls and arrives on the sixth.
    fake.Answer("https://example.test/slow", engine::FakeHttpAnswer("ok", 200, 5));
    fake.Answer("https://example.test/slower", engine::FakeHttpAnswer("ok", 200, 50));
    RunLines(r, "start\n");
    auto slow = engine::Http::Get("https://example.test/slow");
    std::string out = RunLines(r, "wait-requests\ntime\nwait-requests\n");
    EXPECT_TRUE(slow->IsDone());
    // Six frames at 1/60 s each give the time 0.1. The second wait finds nothing pending and so
    // runs no frame at all.
    EXPECT_NE(out.find("wait-requests done 6\ntime 0.1 frame 6\nwait-requests done 0\n"), std::string::npos) << out;
    auto slower = engine::Http::Get("https://example.test/slower");
    out = RunLines(r, "wait-requests 10\n");
    // With a delay of 50 the answer cannot arrive within ten frames, so the wait gives up at its
    // limit and leaves the request pending.
    EXPECT_NE(out.find("wait-requests pending 10\n"), std::string::npos) << out;
    EXPECT_FALSE(slower->IsDone());
}

// The script is outside text: a line that does not fit stops the script with one error line,
// and nothing overflows.
TEST_F(HeadlessQueryTest, HostileLinesAreRefusedWithOneError) {
    // The lines cover numbers too large for an int, such as 99999999999, values that are not
    // finite, negative counts, sizes that fit an int but are still refused, a fraction or exponent
    // form where a whole number is wanted, and too few or too many arguments.
    const char* lines[] = {
        "screen 2147483647 2147483647 163", "screen 960 640 nan", "screen -5 640 163", "seed -1", "seed 1e3",
        "start 99999999999", "frames 99999999999", "frames -1", "seconds 1e30", "seconds inf", "seconds -2",
        "down 0 inf 0", "down 2147483647 1 1", "move 0 1e30 1", "swipe 0 0 1 1 0", "swipe 0 0 1 1 999999999",
        "advance-clock 1e30", "advance-clock nan", "wait-requests -1", "wait-requests 1 2", "rotation",
        "material", "source a b"};
    for (const char* line : lines) {
        // A new runner for each line, so a refused line cannot affect the next one.
        headless::Runner r(Options("q"));
        int status = 0;
        // Calling rfind with position 0 tests whether the line begins with the word. Lines for
        // screen and seed run alone, while the others follow start so that they have a loaded
        // scene to act on.
        std::string script = std::string(line).rfind("screen", 0) == 0 || std::string(line).rfind("seed", 0) == 0
                                 ? std::string(line) + "\n"
                                 : "start\n" + std::string(line) + "\n";
        std::string out = RunLines(r, script, &status);
        EXPECT_EQ(status, 2) << line << "\n" << out;
        EXPECT_NE(out.find(std::string("error: line ")), std::string::npos) << line;
    }
}

// The README's input-script example prints what the README says, run after run.
TEST_F(HeadlessQueryTest, TheReadmeExamplePrintsWhatItClaims) {
    std::ifstream readme(fs::path(QV_ASSETS_DIR).parent_path() / "README.md");
    std::stringstream text;
    text << readme.rdbuf();
    const std::string doc = text.str();
    const size_t example = doc.find("Example:\n\n```\n");
    // A README that cannot be opened reads as empty text, so it ends here too and not in a bad
    // substr.
    ASSERT_NE(example, std::string::npos);
    // The 13 characters skipped are "Example:", two newlines and the opening fence. The script
    // therefore begins with the newline that ends the fence line, an empty line the runner has to
    // accept.
    const size_t begin = example + 13, end = doc.find("```", begin);
    const std::string script = doc.substr(begin, end - begin);
    const size_t claim = doc.find("prints `", end);
    ASSERT_NE(claim, std::string::npos);
    // The 8 characters skipped are "prints `". With the claim at 500 and the closing backtick at
    // 530, the text starts at 508 and is 22 characters long.
    const std::string printed = doc.substr(claim + 8, doc.find('`', claim + 8) - claim - 8);

    std::string first;
    for (int run = 0; run < 3; ++run) {
        // Every run gets a new runner but the same data directory, so whatever an earlier run
        // leaves there must not change the output.
        headless::Runner r(Options("demo"));
        std::string out = RunLines(r, script);
        EXPECT_NE(out.find(printed + "\n"), std::string::npos) << out;
        if (run == 0) first = out;
        else EXPECT_EQ(out, first);
    }
}
