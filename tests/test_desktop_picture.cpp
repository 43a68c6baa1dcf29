// The picture qualities of the desktop renderer: multisampled edges at the top quality, the
// shadows small meshes cast on the field away from the sun, and the stands' front rows of
// figures that jump when the crowd cheers. Runs without an X server (SDL_VIDEODRIVER=offscreen).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/demo_kicker.h"
#include "app/desktop/frontend.h"
#include "app/desktop/window.h"
#include "app/desktop/options.h"
#include "app/desktop/text.h"
#include "platform/widgets.h"
#include "framework/settings.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/object.h"
#include "platform/log.h"
#include "platform/media.h"
#include "platform/resources.h"
#include "platform/time.h"
#include "tests/desktop_window.h"

using namespace engine;

namespace {
constexpr int kW = 480, kH = 320;  // the smallest window

class PictureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fe = desktop_test::OpenWindow(kW, kH); }
    static void TearDownTestSuite() {
        fe.reset();
        SDL_Quit();
    }
    void SetUp() override {
        ASSERT_TRUE(fe) << "no window";
        Log::SetEcho(false);
        Resources::SetRoot(QV_ASSETS_DIR);
        Resources::ClearSearchRoots();
        Engine::Init(true, 60);
        Device::SetScreen(kW, kH, 96);
    }
    void TearDown() override {
        Settings::Quality = 1;
        Engine::Shutdown();
        Log::TakeLines();
    }
    static std::vector<unsigned char> Draw(int quality) {
        Settings::Quality = quality;
        fe->Draw();
        std::vector<unsigned char> rgb;
        int w = 0, h = 0;
        EXPECT_TRUE(fe->window().ReadRgb(rgb, w, h));
        return rgb;
    }
    static inline std::unique_ptr<desktop::Frontend> fe;
};

size_t Differing(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
        n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    return n;
}
}  // namespace

// A black box turned on white: at the top quality its edges take the shades between (the
// samples resolved into the window), below it every pixel is one or the other.
TEST_F(PictureTest, OnlyTheTopQualitySmoothsEdges) {
    ASSERT_TRUE(Engine::LoadSceneFromText(R"({
      "materials": [{"name": "Ink", "color": [0, 0, 0, 1], "shader": "unlit"}],
      "objects": [
        {"name": "Eye", "position": [0, 0, -10], "components": [{"type": "Camera", "orthographic": true,
          "orthographicSize": 3, "background": [1, 1, 1, 1]}]},
        {"name": "Box", "rotation": [0, 0, 17], "scale": [2, 2, 2],
         "components": [{"type": "MeshRenderer", "mesh": "box", "material": "Ink"}]}]})"));
    Engine::RunFrame(1.0f / 60);
    struct Case {
        int quality;
        bool smooth;
    } cases[] = {{1, false}, {3, false}, {5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        auto rgb = Draw(c.quality);
        size_t between = 0, dark = 0;
        for (size_t i = 0; i < rgb.size(); i += 3) {
            between += rgb[i] > 40 && rgb[i] < 215;
            dark += rgb[i] <= 40;
        }
        EXPECT_GT(dark, size_t(kW * kH / 20)) << "the box is drawn";
        if (c.smooth) {
            EXPECT_EQ(fe->renderer().multisamples(), 4);
            EXPECT_GT(between, size_t(100)) << "the edges are blended";
        } else {
            EXPECT_EQ(fe->renderer().multisamples(), 0);
            EXPECT_EQ(between, size_t(0)) << "hard edges";
        }
    }
}

// A box above the field under a sun in the south: from medium quality on, the field darkens
// to the north of it (up on the screen of a camera looking down with north up), nowhere south.
TEST_F(PictureTest, ShadowsFallOnTheFieldAwayFromTheSun) {
    ASSERT_TRUE(Engine::LoadSceneFromText(R"({
      "materials": [{"name": "Grass", "color": [0.3, 0.8, 0.3, 1]}, {"name": "Paint", "color": [0.9, 0.8, 0.1, 1]}],
      "objects": [
        {"name": "Sun", "rotation": [45, 0, 0], "components": [{"type": "Light", "intensity": 1}]},
        {"name": "Eye", "position": [0, 30, 0], "rotation": [90, 0, 0], "components": [{"type": "Camera"}]},
        {"name": "Field", "components": [{"type": "MeshRenderer", "mesh": "plane", "material": "Grass"}]},
        {"name": "Box", "position": [0, 4, 0], "components": [{"type": "MeshRenderer", "mesh": "box", "material": "Paint"}]}]})"));
    Engine::RunFrame(1.0f / 60);
    auto plain = Draw(1);
    auto shaded = Draw(3);
    size_t north = 0, south = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            size_t i = (size_t(y) * kW + size_t(x)) * 3;  // rows from the top
            int before = plain[i] + plain[i + 1] + plain[i + 2], after = shaded[i] + shaded[i + 1] + shaded[i + 2];
            if (after < before - 30) (y < kH / 2 ? north : south) += 1;
        }
    EXPECT_GT(north, size_t(40)) << "a shadow north of the box";
    EXPECT_EQ(south, size_t(0)) << "none toward the sun";
}

// A stand painted with the crowd: from medium quality its front rows are figures over the
// paint; when the game plays the cheer they jump, and a few seconds later they stand still
// where they stood.
TEST_F(PictureTest, TheFrontRowsStandOutAndJumpWhenTheCrowdCheers) {
    ASSERT_TRUE(Engine::LoadSceneFromText(R"({
      "materials": [{"name": "Crowd", "texture": "generated/crowd"}],
      "objects": [
        {"name": "Sun", "rotation": [50, -30, 0], "components": [{"type": "Light", "intensity": 1}]},
        {"name": "Eye", "position": [0, 2, -2], "components": [{"type": "Camera", "background": [0.5, 0.6, 0.9, 1]}]},
        {"name": "Stand", "position": [0, 4, 14], "rotation": [34, 0, 0], "scale": [30, 10, 1],
         "components": [{"type": "MeshRenderer", "mesh": "box", "material": "Crowd"}]}]})"));
    Engine::RunFrame(1.0f / 60);
    auto paint = Draw(1);
    auto still = Draw(3);
    EXPECT_GT(Differing(paint, still), size_t(500)) << "figures before the painted crowd";
    Audio::NotePlayed({desktop::kCheerClip, 1, Time::Now(), nullptr});
    fe->UpdateAudio();
    for (int i = 0; i < 6; ++i) Engine::RunFrame(1.0f / 60);
    EXPECT_GT(Differing(still, Draw(3)), size_t(100)) << "jumping";
    for (int i = 0; i < 5 * 60; ++i) Engine::RunFrame(1.0f / 60);
    EXPECT_EQ(Differing(still, Draw(3)), size_t(0)) << "standing again";
}

// A new player starts at the quality that keeps a match at 60 frames a second on a software
// renderer: medium in a smaller window, low from 1920 × 1080 up (either way up); the top
// quality, multisampled, only by choice.
TEST(DesktopQuality, ANewPlayerStartsAtTheQualityTheScreenCanKeepUp) {
    struct Case {
        int w, h, quality;
    } cases[] = {{800, 600, 3}, {1280, 720, 3}, {1920, 1080, 1}, {1080, 1920, 1}, {3840, 2160, 1}};
    for (const Case& c : cases) EXPECT_EQ(desktop::DefaultQuality(c.w, c.h), c.quality) << c.w << "x" << c.h;
    EXPECT_EQ(desktop::QualityOf(desktop::DefaultQuality(1280, 720)).samples, 0);
}

// The 3D scene is drawn smaller and scaled up only where the window holds more pixels than the
// quality's budget (low 960 x 540, medium 1280 x 720); never at the top quality, whose
// samples are resolved 1:1, and never below half.
TEST(DesktopQuality, TheRenderScaleFollowsTheQualityAndTheWindowSize) {
    struct Case {
        int quality, w, h;
        float scale;
        double budget = 0;
    } cases[] = {{1, 480, 320, 1},       {1, 960, 540, 1},        {1, 1280, 720, 0.75f},  {1, 720, 1280, 0.75f},
                 {1, 1920, 1080, 0.5f},  {1, 1080, 1920, 0.5f},   {1, 3840, 2160, 0.5f},  {1, 1170, 2532, 0.5f},
                 {3, 1280, 720, 1},      {3, 1600, 900, 0.8f},    {3, 1920, 1080, 0.66f}, {3, 3840, 2160, 0.5f},
                 {5, 1920, 1080, 1},     {5, 3840, 2160, 1},      {1, 0, 0, 1},
                 // a budget of the front end's own (the browser's), at every quality
                 {5, 1170, 2532, 0.55f, 1280.0 * 720}, {1, 1920, 1080, 1, 1920.0 * 1080}, {3, 1170, 2532, 0.5f, 1e5}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(desktop::RenderScaleOf(c.quality, c.w, c.h, c.budget), c.scale)
            << c.quality << " " << c.w << "x" << c.h << " budget " << c.budget;
}

// A white box seen by the 3D camera (left half, on black) and the same box under the menu
// camera (right half): with the scene's pixels over its budget the 3D camera draws a smaller
// picture that is scaled up, so its box's edges take the shades between, multisampled or not;
// the menu camera keeps hard edges, drawn at the window's own pixels. Within the budget the
// scene is drawn 1:1 (the budget here stands for a large window's: the same path).
TEST_F(PictureTest, AScenePastItsPixelBudgetIsScaledUpAndTheMenusStaySharp) {
    ASSERT_TRUE(Engine::LoadSceneFromText(R"({
      "materials": [{"name": "Chalk", "color": [1, 1, 1, 1], "shader": "unlit"}],
      "objects": [
        {"name": "Eye", "position": [-100, 0, -10], "components": [{"type": "Camera", "viewport": [0, 0, 0.5, 1],
          "clearDepthOnly": true}]},
        {"name": "Near", "position": [-100, 0, 0], "rotation": [0, 0, 17], "scale": [2, 2, 2],
         "components": [{"type": "MeshRenderer", "mesh": "box", "material": "Chalk"}]},
        {"name": "Menu", "position": [0, 0, -10], "components": [{"type": "Camera", "orthographic": true,
          "orthographicSize": 3, "viewport": [0.5, 0, 0.5, 1], "depth": 1, "background": [0, 0, 0, 1]}]},
        {"name": "Box", "rotation": [0, 0, 17], "scale": [2, 2, 2],
         "components": [{"type": "MeshRenderer", "mesh": "box", "material": "Chalk"}]}]})"));
    Engine::RunFrame(1.0f / 60);
    struct Case {
        int quality;
        double budget;
        int sceneW;  // the scene's picture: half the window's width when scaled
    } cases[] = {{1, kW * kH / 4.0, kW / 2}, {5, kW * kH / 4.0, kW / 2}, {1, 0, kW}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.quality << " budget " << c.budget);
        fe->renderer().SetPixelBudget(c.budget);
        auto rgb = Draw(c.quality);
        size_t between[2] = {0, 0}, light[2] = {0, 0};
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                unsigned char r = rgb[(size_t(y) * kW + size_t(x)) * 3];
                between[x >= kW / 2] += r > 40 && r < 215;
                light[x >= kW / 2] += r >= 215;
            }
        EXPECT_GT(light[0], size_t(kW * kH / 100)) << "the 3D camera's box is drawn";
        EXPECT_GT(light[1], size_t(kW * kH / 100)) << "the menu camera's box is drawn";
        EXPECT_EQ(fe->renderer().sceneWidth(), c.sceneW);
        EXPECT_EQ(between[1], size_t(0)) << "the menu's edges stay hard";
        if (c.sceneW < kW) EXPECT_GT(between[0], size_t(50)) << "the scaled-up edges are smoothed";
        else EXPECT_EQ(between[0], size_t(0)) << "1:1, hard edges";
    }
    fe->renderer().SetPixelBudget(0);
}

// What the text cache holds besides the GPU's copies: the Latin faces only until a text needs
// the Chinese face, and no pixels of a text that has settled on a texture of its own (a text
// too big for the shared pages kept them for good, a second copy of every big text).
TEST_F(PictureTest, TextsKeepNoSecondCopyAndTheChineseFaceLoadsWhenNeeded) {
    desktop::TextCache& texts = fe->renderer().texts();
    auto draw = [&](const std::string& words, int frames) {
        Text t;
        t.text = words;
        t.fontSize = 40;
        for (int i = 0; i < frames; ++i) {
            ASSERT_NE(texts.Get(t, 0), nullptr);
            texts.EndFrame();
        }
    };
    draw("Kick", 40);  // the Latin faces read
    const size_t before = texts.HeldBytes();
    draw("A headline far wider than half of a shared page of texts, kept on a texture of its own", 40);
    EXPECT_LT(texts.HeldBytes(), before + 16 * 1024) << "no pixels kept of the settled text";
    EXPECT_LT(texts.HeldBytes(), size_t(3) << 20) << "the Latin faces alone";
    draw("\xE8\xB5\x9B\xE5\xAD\xA3", 1);  // a season, in Chinese
    EXPECT_GT(texts.HeldBytes(), size_t(4) << 20) << "the Chinese face read for it";
}

// A picture first drawn by a widget is kept without smaller copies; when a mesh then draws it,
// they are made, and the mesh shows the picture (not the black of an incomplete texture).
TEST_F(PictureTest, APictureOfWidgetsGetsItsMipmapsWhenAMeshDrawsIt) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qv-picture-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<unsigned char> red(16 * 16 * 3, 0);
    for (size_t i = 0; i < red.size(); i += 3) red[i] = 230;
    ASSERT_TRUE(desktop::SavePng((dir / "Red.png").string(), red, 16, 16));
    Resources::AddPictureRoot(dir.string());
    ASSERT_TRUE(Engine::LoadSceneFromText(R"({
      "materials": [{"name": "Painted", "texture": "Red", "shader": "unlit"}],
      "objects": [
        {"name": "Eye", "position": [0, 0, -10], "components": [{"type": "Camera", "orthographic": true,
          "orthographicSize": 3, "background": [1, 1, 1, 1]}]},
        {"name": "UI", "components": [{"type": "Canvas"}], "children": [
          {"name": "Badge", "position": [-200, 0, 0], "rect": {"size": [40, 40]}, "components": [{"type": "Image", "picture": "Red"}]}]},
        {"name": "Card", "active": false, "scale": [4, 4, 1],
         "components": [{"type": "MeshRenderer", "mesh": "quad", "material": "Painted"}]}]})"));
    Engine::RunFrame(1.0f / 60);
    Draw(1);
    const desktop::GpuTexture* tex = fe->renderer().textures().Picture("Red", false);
    ASSERT_NE(tex, nullptr);
    EXPECT_FALSE(tex->mipmapped) << "a widget's picture";
    Object* card = Engine::FindIncludingInactive("Card");
    ASSERT_NE(card, nullptr);
    card->SetActive(true);
    auto rgb = Draw(1);
    EXPECT_TRUE(tex->mipmapped);
    const size_t middle = (size_t(kH / 2) * kW + kW / 2) * 3;
    EXPECT_GT(rgb[middle], 200) << "the mesh shows the picture";
    EXPECT_LT(rgb[middle + 1], 40);
    std::filesystem::remove_all(dir);
}

// Pictures no longer drawn (the launch scene's 2048 x 2048 splash once the game runs) leave
// the GPU after kForgetFrames frames; one still drawn stays, and a forgotten one comes back.
TEST_F(PictureTest, PicturesNotDrawnForAWhileAreForgotten) {
    desktop::TextureCache& cache = fe->renderer().textures();
    cache.Clear();
    ASSERT_NE(cache.Picture("generated/dot"), nullptr);
    ASSERT_NE(cache.Picture("generated/crowd"), nullptr);
    for (long i = 0; i <= desktop::TextureCache::kForgetFrames + 60; ++i) {
        cache.Picture("generated/dot");  // drawn every frame
        cache.EndFrame();
    }
    EXPECT_EQ(cache.Loaded(), 1u) << "the crowd's picture, not drawn, is gone";
    ASSERT_NE(cache.Picture("generated/crowd"), nullptr) << "and read again when asked for";
    EXPECT_EQ(cache.Loaded(), 2u);
}

namespace {
long ResidentKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}
}  // namespace

// Frames shown one after another on the offscreen window (whose swap does nothing) do not pile
// up in the driver: each is handed over before its swap.
TEST_F(PictureTest, FramesShownOnAnOffscreenWindowDoNotPileUp) {
    RegisterDemoComponents();
    Engine::SetSceneList({"scenes/demo.json"});
    ASSERT_TRUE(Engine::LoadSceneNow(0));
    Settings::Quality = 1;
    auto show = [](int frames) {
        for (int i = 0; i < frames; ++i) {
            Engine::RunFrame(1.0f / 60);
            fe->Draw();
            fe->Present();
        }
    };
    show(300);  // what the scene loads as it plays
    const long before = ResidentKb();
    show(300);
    EXPECT_LT(ResidentKb() - before, 12 * 1024) << "kB more after 300 frames more";
}
