// Which picture an old-style menu image shows when its name and its ancestors' names quote
// pictures: the image's own quoted picture wins over a frame's; an image that quotes none
// wears the nearest quoted one above it.
#include <gtest/gtest.h>

#include "game_state.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/headless_runner.h"
#include "framework/menus.h"
#include "platform/engine.h"
#include "platform/widgets.h"

using namespace engine;
namespace fs = std::filesystem;

TEST(LayoutPictures, AnImagesOwnQuotedPictureWinsOverItsFrames) {
    game_state::Reset();
    const fs::path dir = game_state::TestDataFolder("qv-layout-pictures-");
    fs::create_directories(dir / "assets");
    fs::copy(fs::path(QV_TEST_DATA) / "Localization", dir / "assets" / "Localization", fs::copy_options::recursive);
    fs::create_directories(dir / "assets" / "scenes");
    fs::create_directories(dir / "pictures");
    for (const char* p : {"Panel@2x", "IconCoin@2x", "Badge@2x"}) std::ofstream(dir / "pictures" / (std::string(p) + ".png")) << "x";
    std::ofstream(dir / "assets" / "scenes" / "frame.json") << R"({"objects": [
      {"name": "Camera", "components": [{"type": "Menus"}]},
      {"name": "GUI", "components": [{"type": "Canvas", "renderMode": "camera", "camera": "-GUICamera"}], "children": [
        {"name": "-GUICamera", "position": [0, 0, -20], "components": [{"type": "Camera", "orthographic": true}]},
        {"name": "Frame 0,0 'Panel'", "rect": {"size": [400, 300]}, "components": [{"type": "Image"}], "children": [
          {"name": "Coin 'IconCoin'", "rect": {"size": [40, 40]}, "components": [{"type": "Image"}]},
          {"name": "Plain", "rect": {"size": [40, 40]}, "components": [{"type": "Image"}]},
          {"name": "Group", "children": [
            {"name": "Deep 'Badge'", "rect": {"size": [20, 20]}, "components": [{"type": "Image"}]}]}]}]}]})";
    headless::Options o;
    o.assetsDir = (dir / "assets").string();
    o.pictureDirs = {(dir / "pictures").string()};
    o.scenes = {"scenes/frame.json"};
    o.dataDir = dir.string();
    {
        headless::Runner runner(o);
        game_state::RunScript(runner, "screen 960 640 160\nstart\nframes 2\n");
        struct Case {
            const char* image;
            const char* picture;
        };
        const Case cases[] = {{"Frame", "Panel@2x"},      // its own
                              {"Coin", "IconCoin@2x"},    // its own over the frame's
                              {"Plain", "Panel@2x"},      // none of its own: the frame's
                              {"Deep", "Badge@2x"}};      // its own, two levels below the frame
        for (const Case& c : cases) {
            Object* obj = Engine::FindIncludingInactive(c.image);
            ASSERT_NE(obj, nullptr) << c.image;
            EXPECT_EQ(obj->Get<Image>()->picture, c.picture) << c.image;
        }
    }
    game_state::Reset();
    fs::remove_all(dir);
}
