// The desktop front end: drawing the scene and its widgets, the SDL event queue as the
// game's input, the mixer, text mark-up and layout, the procedural meshes and the
// screenshot mode. Runs without an X server (SDL_VIDEODRIVER=offscreen, SDL_AUDIODRIVER=dummy).
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <tuple>

#include <fmt/format.h>

#include "tests/game_state.h"

#include "app/demo_kicker.h"
#include "app/headless_runner.h"
#include "app/desktop/bench_menus.h"
#include "app/desktop/frontend.h"
#include "app/desktop/game_keys.h"
#include "app/desktop/meshes.h"
#include "app/desktop/options.h"
#include "app/desktop/session.h"
#include "app/desktop/text.h"
#include "app/desktop/textures.h"
#include "career/saver.h"
#include "framework/loc.h"
#include "framework/menus.h"
#include "framework/settings.h"
#include "match/game.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/media.h"
#include "platform/resources.h"
#include "platform/script.h"
#include "platform/time.h"
#include "platform/unicode.h"
#include "platform/widgets.h"
#include "tests/desktop_window.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
constexpr int kW = 640, kH = 360;

struct Rgb {
    int r, g, b;
};

struct Frame {
    std::vector<unsigned char> rgb;
    int w = 0, h = 0;
    // A pixel in the engine's screen coordinates (origin bottom-left).
    Rgb At(int x, int y) const {
        const unsigned char* p = &rgb[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }
};

void WritePng(const fs::path& file, Rgb c, int size = 8) {
    std::vector<unsigned char> px(size_t(size * size) * 3);
    for (size_t i = 0; i < px.size(); i += 3) px[i] = uint8_t(c.r), px[i + 1] = uint8_t(c.g), px[i + 2] = uint8_t(c.b);
    ASSERT_TRUE(desktop::SavePng(file.string(), px, size, size));
}

// A WAV file of silence, long enough to still be playing when checked.
void WriteWav(const fs::path& file, float seconds) {
    uint32_t rate = 22050, n = uint32_t(float(rate) * seconds), bytes = n * 2;
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4), u32(36 + bytes), out.write("WAVEfmt ", 8), u32(16), u16(1), u16(1), u32(rate), u32(rate * 2),
        u16(2), u16(16), out.write("data", 4), u32(bytes);
    std::vector<char> zeros(bytes, 0);
    out.write(zeros.data(), std::streamsize(zeros.size()));
}

// One window for the whole binary: opening GL contexts over and over is slow on llvmpipe.
class DesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fe = desktop_test::OpenWindow(kW, kH); }
    static void TearDownTestSuite() {
        fe.reset();
        SDL_Quit();
    }
    void SetUp() override {
        ASSERT_TRUE(fe) << "no window";
        Log::SetEcho(false);
        dir = fs::temp_directory_path() / fmt::format("qv-desktop-{}", ::getpid());
        fs::remove_all(dir);
        fs::create_directories(dir / "pictures");
        fs::create_directories(dir / "sounds");
        Resources::SetRoot(QV_ASSETS_DIR);
        Resources::AddPictureRoot((dir / "pictures").string());
        Resources::AddSoundRoot((dir / "sounds").string());
        Engine::Init(false, 60);
        RegisterDemoComponents();
        Engine::SetSceneList({"scenes/demo.json"});
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        Device::SetScreen(kW, kH, 96);
    }
    void TearDown() override {
        Engine::Shutdown();
        Log::TakeLines();
        fs::remove_all(dir);
    }
    static Frame Draw() {
        fe->Draw();
        Frame f;
        EXPECT_TRUE(fe->window().ReadRgb(f.rgb, f.w, f.h));
        return f;
    }
    static void Load(const std::string& json) { ASSERT_TRUE(Engine::LoadSceneFromText(json)) << Log::TakeLines().size(); }

    static inline std::unique_ptr<desktop::Frontend> fe;
    fs::path dir;
};
}  // namespace

TEST_F(DesktopTest, TheDemoDrawsSkyFieldPostsAndItsScoreInsideTheWindow) {
    Frame blank = Draw();
    ASSERT_EQ(blank.w, kW);
    ASSERT_EQ(blank.h, kH);
    ASSERT_TRUE(Engine::LoadSceneNow(0));
    for (int i = 0; i < 3; ++i) Engine::RunFrame(1.0f / 60);
    Frame f = Draw();
    long changed = 0;
    for (size_t i = 0; i < f.rgb.size(); i += 3)
        changed += f.rgb[i] != blank.rgb[i] || f.rgb[i + 1] != blank.rgb[i + 1] || f.rgb[i + 2] != blank.rgb[i + 2];
    EXPECT_GT(changed, long(kW) * kH * 9 / 10);
    Rgb sky = f.At(kW / 8, kH - 3), grass = f.At(kW / 2, 10);
    EXPECT_GT(sky.b, sky.r + 40) << "sky at the top";
    EXPECT_GT(grass.g, grass.r + 30) << "grass at the bottom";
    EXPECT_GT(grass.g, grass.b + 30);

    // The score text: drawing it changes pixels only inside its rectangle, near the top.
    Object* score = Engine::Find("Score");
    ASSERT_NE(score, nullptr);
    Text* text = score->Get<Text>();
    text->text = "88 / 88";
    Frame with = Draw();
    text->text = "";
    Frame without = Draw();
    Rect r = UI::ScreenRect(score);
    ASSERT_GT(r.y, kH / 2);
    ASSERT_LE(r.y + r.height, kH);
    long inside = 0, outside = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            Rgb a = with.At(x, y), b = without.At(x, y);
            if (a.r == b.r && a.g == b.g && a.b == b.b) continue;
            (r.Contains({float(x), float(y)}) ? inside : outside)++;
        }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
}

TEST_F(DesktopTest, CanvasesDrawBySortingOrderAndHideWithAlphaOrInactivity) {
    WritePng(dir / "pictures" / "Red.png", {255, 0, 0});
    WritePng(dir / "pictures" / "Green.png", {0, 255, 0});
    const char* scene = R"({"objects": [
      {"name": "Low", "components": [{"type": "Canvas", "sortingOrder": 1}], "children": [
        {"name": "G", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
         "components": [{"type": "Image", "picture": "Green"}]}]},
      {"name": "High", "components": [{"type": "Canvas", "sortingOrder": 2}, {"type": "CanvasGroup"}], "children": [
        {"name": "R", "rect": {"anchorMin": [0, 0], "anchorMax": [0.5, 1], "pivot": [0, 0], "size": [0, 0]},
         "components": [{"type": "Image", "picture": "Red"}]}]}
    ]})";
    struct Case {
        const char* what;
        float groupAlpha;
        bool redActive;
        Rgb left;
    };
    const Case cases[] = {{"the higher sorting order on top", 1, true, {255, 0, 0}},
                          {"a canvas group at alpha 0 hides it", 0, true, {0, 255, 0}},
                          {"half alpha blends", 0.5f, true, {128, 128, 0}},
                          {"an inactive widget is not drawn", 1, false, {0, 255, 0}}};
    for (const Case& c : cases) {
        Load(scene);
        Engine::Find("High")->Get<CanvasGroup>()->alpha = c.groupAlpha;
        Engine::FindIncludingInactive("R")->SetActive(c.redActive);
        Frame f = Draw();
        Rgb left = f.At(kW / 4, kH / 2), right = f.At(3 * kW / 4, kH / 2);
        EXPECT_NEAR(left.r, c.left.r, 2) << c.what;
        EXPECT_NEAR(left.g, c.left.g, 2) << c.what;
        EXPECT_EQ(right.g, 255) << c.what << ": the low canvas shows where the high one has nothing";
    }
}

TEST_F(DesktopTest, CamerasDrawTheirViewportsByDepthWithLayersAndWorldCanvases) {
    WritePng(dir / "pictures" / "White.png", {255, 255, 255});
    // Two orthographic cameras: "Full" clears the screen to blue, "Half" the right half to
    // red; a white world-canvas image on layer 5 sits in front of both.
    auto scene = [](int fullDepth, int halfDepth, int halfMask) {
        return fmt::format(R"({{"objects": [
          {{"name": "Full", "position": [0, 0, -10], "components": [{{"type": "Camera", "orthographic": true,
            "depth": {}, "background": [0, 0, 1, 1]}}]}},
          {{"name": "Half", "position": [0, 0, -10], "components": [{{"type": "Camera", "orthographic": true,
            "depth": {}, "cullingMask": {}, "background": [1, 0, 0, 1], "viewport": [0.5, 0, 0.5, 1]}}]}},
          {{"name": "Menu", "components": [{{"type": "Canvas", "renderMode": "camera", "camera": "Half"}}], "children": [
            {{"name": "Sign", "layer": 5, "position": [0, 0, 0], "scale": [0.01, 0.01, 0.01],
              "rect": {{"size": [100, 100]}}, "components": [{{"type": "Image", "picture": "White"}}]}}]}}
        ]}})",
                           fullDepth, halfDepth, halfMask);
    };
    struct Case {
        const char* what;
        int fullDepth, halfDepth, halfMask;
        Rgb left, right, centreOfRight;
    };
    const Case cases[] = {
        {"the half camera draws after the full one", 0, 1, -1, {0, 0, 255}, {255, 0, 0}, {255, 255, 255}},
        {"a deeper full camera covers the half one", 2, 1, -1, {0, 0, 255}, {0, 0, 255}, {0, 0, 255}},
        {"a camera without the widget's layer leaves it out", 0, 1, ~(1 << 5), {0, 0, 255}, {255, 0, 0}, {255, 0, 0}},
    };
    for (const Case& c : cases) {
        Load(scene(c.fullDepth, c.halfDepth, c.halfMask));
        Frame f = Draw();
        Rgb left = f.At(kW / 4, kH / 2), right = f.At(kW - 10, kH / 2), centre = f.At(3 * kW / 4, kH / 2);
        EXPECT_EQ(left.b, c.left.b) << c.what;
        EXPECT_EQ(left.r, c.left.r) << c.what;
        EXPECT_EQ(right.r, c.right.r) << c.what;
        EXPECT_EQ(right.b, c.right.b) << c.what;
        EXPECT_EQ(centre.g, c.centreOfRight.g) << c.what;
        EXPECT_EQ(centre.b, c.centreOfRight.b) << c.what;
    }
}

TEST_F(DesktopTest, MouseEventsFromTheSdlQueueReachInputAndButtons) {
    WritePng(dir / "pictures" / "White.png", {255, 255, 255});
    Load(R"({"objects": [{"name": "UI", "components": [{"type": "Canvas"}], "children": [
      {"name": "Play", "rect": {"size": [200, 100]}, "components": [{"type": "Image", "picture": "White"}, {"type": "Button"}]}]}]})");
    int clicks = 0;
    Engine::Find("Play")->Get<Button>()->AddListener([&] { ++clicks; });
    auto push = [](Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x, e.motion.y = y, e.motion.which = 0;
        } else {
            e.button.x = x, e.button.y = y, e.button.button = SDL_BUTTON_LEFT, e.button.which = 0;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        }
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    };
    auto frame = [] {
        fe->PumpEvents();
        Engine::RunFrame(1.0f / 60);
    };
    // An upward swipe that starts on the button and leaves it: the mouse follows, no click.
    int x = kW / 2, y = kH / 2;  // window coordinates, from the top
    push(SDL_MOUSEMOTION, x, y);
    push(SDL_MOUSEBUTTONDOWN, x, y);
    frame();
    EXPECT_TRUE(Input::MouseButtonDown());
    EXPECT_TRUE(Input::MouseButton());
    EXPECT_EQ(Input::MousePosition(), (Vec2{float(x), float(kH - y)}));
    float lastY = Input::MousePosition().y;
    for (int step = 1; step <= 6; ++step) {
        push(SDL_MOUSEMOTION, x, y - 25 * step);
        frame();
        EXPECT_TRUE(Input::MouseButton());
        EXPECT_FALSE(Input::MouseButtonDown());
        EXPECT_GT(Input::MousePosition().y, lastY) << "an upward swipe rises on screen";
        lastY = Input::MousePosition().y;
    }
    push(SDL_MOUSEBUTTONUP, x, y - 150);
    frame();
    EXPECT_TRUE(Input::MouseButtonUp());
    EXPECT_FALSE(Input::MouseButton());
    EXPECT_EQ(clicks, 0) << "released outside the button";
    frame();
    EXPECT_FALSE(Input::MouseButtonUp());

    // A tap on the button clicks it once, even with down and up between two frames.
    push(SDL_MOUSEBUTTONDOWN, x + 50, y + 20);
    push(SDL_MOUSEBUTTONUP, x + 50, y + 20);
    frame();
    EXPECT_TRUE(Input::MouseButtonDown());
    frame();
    EXPECT_TRUE(Input::MouseButtonUp());
    EXPECT_EQ(clicks, 1);
    // A tap beside it does nothing.
    push(SDL_MOUSEBUTTONDOWN, 5, 5);
    push(SDL_MOUSEBUTTONUP, 5, 5);
    frame();
    frame();
    EXPECT_EQ(clicks, 1);
}

TEST_F(DesktopTest, KeysAndTextReachTheKeyboardOnlyWhileItIsOpen) {
    Load(R"({"objects": []})");
    auto key = [](SDL_Keycode k) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        SDL_PushEvent(&e);
    };
    auto type = [](const char* s) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, s, sizeof e.text.text);
        SDL_PushEvent(&e);
    };
    type("ignored");
    key(SDLK_ESCAPE);
    fe->PumpEvents();
    Engine::RunFrame(1.0f / 60);
    EXPECT_TRUE(Input::BackKeyPressed());
    Keyboard::Open("Kick");
    type("er");
    type("é");
    key(SDLK_BACKSPACE);
    fe->PumpEvents();
    EXPECT_EQ(Keyboard::Text(), "Kicker");
    key(SDLK_RETURN);
    fe->PumpEvents();
    EXPECT_EQ(Keyboard::GetStatus(), Keyboard::Status::Done);
    Keyboard::Close();
}

TEST_F(DesktopTest, FingersBecomeTouchesInPixelsFromTheBottomLeft) {
    Load(R"({"objects": []})");
    auto finger = [](Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x, e.tfinger.y = y;
        SDL_PushEvent(&e);
    };
    const SDL_FingerID big = 0x7fff00001234;  // SDL's ids are any number; the game sees small ones
    finger(SDL_FINGERDOWN, big, 0.25f, 0.75f);
    finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f);
    fe->PumpEvents();
    Engine::RunFrame(1.0f / 60);
    ASSERT_EQ(Input::TouchCount(), 2);
    const Touch& first = Input::Touches()[0];
    EXPECT_EQ(first.fingerId, 0);
    EXPECT_EQ(first.phase, TouchPhase::Began);
    EXPECT_EQ(first.position, (Vec2{kW * 0.25f, kH * 0.25f}));
    EXPECT_EQ(Input::Touches()[1].fingerId, 1);
    finger(SDL_FINGERMOTION, big, 0.25f, 0.5f);
    finger(SDL_FINGERUP, 7, 0.5f, 0.5f);
    fe->PumpEvents();
    Engine::RunFrame(1.0f / 60);
    ASSERT_EQ(Input::TouchCount(), 2);
    EXPECT_EQ(Input::Touches()[0].phase, TouchPhase::Moved);
    EXPECT_EQ(Input::Touches()[0].deltaPosition, (Vec2{0, kH * 0.25f}));
    EXPECT_EQ(Input::Touches()[1].phase, TouchPhase::Ended);
    // Losing focus ends the fingers still down: no up will come for them.
    SDL_Event blur{};
    blur.type = SDL_WINDOWEVENT;
    blur.window.windowID = fe->window().id();
    blur.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&blur);
    fe->PumpEvents();
    Engine::RunFrame(1.0f / 60);
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::Touches()[0].phase, TouchPhase::Canceled);
}

namespace {
class FocusProbe : public Script {
public:
    const char* TypeName() const override { return "FocusProbe"; }
    static inline std::vector<std::string> seen;
    void OnApplicationPause(bool paused) override { seen.push_back(paused ? "pause" : "resume"); }
    void OnApplicationFocus(bool focused) override { seen.push_back(focused ? "focus" : "blur"); }
};
}  // namespace

TEST_F(DesktopTest, WindowEventsPauseFocusAndResizeTheGame) {
    ComponentRegistry::Register<FocusProbe>("FocusProbe");
    Load(R"({"objects": [{"name": "Probe", "components": [{"type": "FocusProbe"}]}]})");
    FocusProbe::seen.clear();
    auto window = [](Uint8 event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = fe->window().id();
        e.window.event = event;
        SDL_PushEvent(&e);
    };
    window(SDL_WINDOWEVENT_FOCUS_LOST);
    window(SDL_WINDOWEVENT_MINIMIZED);
    fe->PumpEvents();
    EXPECT_TRUE(Engine::Paused());
    window(SDL_WINDOWEVENT_RESTORED);
    window(SDL_WINDOWEVENT_FOCUS_GAINED);
    fe->PumpEvents();
    EXPECT_FALSE(Engine::Paused());
    EXPECT_EQ(FocusProbe::seen, (std::vector<std::string>{"blur", "pause", "resume", "focus"}));
    // A resize hands the window's pixels to the device.
    Device::SetScreen(1, 1, 1);
    window(SDL_WINDOWEVENT_SIZE_CHANGED);
    fe->PumpEvents();
    EXPECT_EQ(Device::ScreenWidth(), kW);
    EXPECT_EQ(Device::ScreenHeight(), kH);
    EXPECT_GT(Device::Dpi(), 0);
    EXPECT_FALSE(fe->quitRequested());
}

TEST(DesktopText, MarkupBecomesStyledRuns) {
    using desktop::TextRun;
    struct Case {
        const char* in;
        bool rich;
        std::vector<TextRun> out;
    };
    const Color red{1, 0, 0, 1}, halfBlue{0, 0, 1, 128 / 255.0f};
    const Case cases[] = {
        {"plain", true, {{"plain"}}},
        {"a <b>bold</b> word", true, {{"a "}, {"bold", true}, {" word"}}},
        {"<color=#ff0000>red</color>!", true, {{"red", false, false, true, red}, {"!"}}},
        {"<color=#0000ff80><b>x</b></color>", true, {{"x", true, false, true, halfBlue}}},
        {"<color=red>r</color>", true, {{"r", false, false, true, red}}},
        {"1 < 2 </b> <color=#zz>", true, {{"1 < 2 </b> <color=#zz>"}}},
        {"<b>open", true, {{"open", true}}},
        {"<b>raw</b>", false, {{"<b>raw</b>"}}},
        {"", true, {}},
    };
    for (const Case& c : cases) {
        auto runs = desktop::ParseMarkup(c.in, c.rich);
        ASSERT_EQ(runs.size(), c.out.size()) << c.in;
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, c.out[i].text) << c.in;
            EXPECT_EQ(runs[i].bold, c.out[i].bold) << c.in;
            EXPECT_EQ(runs[i].hasColor, c.out[i].hasColor) << c.in;
            if (c.out[i].hasColor) {
                EXPECT_FLOAT_EQ(runs[i].color.r, c.out[i].color.r) << c.in;
                EXPECT_NEAR(runs[i].color.a, c.out[i].color.a, 1e-3) << c.in;
            }
        }
    }
}

TEST(DesktopText, LinesBreakOnNewlinesAndWrapToTheWidthAndAlign) {
    desktop::TextCache cache;
    std::string error;
    ASSERT_TRUE(cache.Init(error)) << error;
    Text t;
    t.fontSize = 20;
    desktop::Pixels one, two, wrapped;
    t.text = "Kick";
    ASSERT_TRUE(cache.Render(t, 0, one));
    t.text = "Kick\nGood";
    ASSERT_TRUE(cache.Render(t, 0, two));
    EXPECT_GE(two.height, 2 * one.height - 2);
    t.text = "the wind pushes the ball sideways while it is high in the air";
    ASSERT_TRUE(cache.Render(t, 120, wrapped));
    EXPECT_LE(wrapped.width, 122);
    EXPECT_GE(wrapped.height, 4 * one.height - 4);
    // The short second line sits left, centred or right as the alignment says.
    auto inkCentre = [](const desktop::Pixels& p, int fromRow) {
        double sum = 0, weight = 0;
        for (int y = fromRow; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                double a = p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4 + 3];
                sum += a * x, weight += a;
            }
        return weight > 0 ? sum / weight / p.width : -1;
    };
    t.text = "WWWWWWWW\ni";
    for (auto [anchor, lo, hi] : {std::tuple{TextAnchor::UpperLeft, 0.0, 0.2}, {TextAnchor::MiddleCenter, 0.4, 0.6},
                                  {TextAnchor::LowerRight, 0.8, 1.0}}) {
        t.alignment = anchor;
        desktop::Pixels p;
        ASSERT_TRUE(cache.Render(t, 0, p));
        double c = inkCentre(p, p.height / 2 + 2);
        EXPECT_GE(c, lo) << int(anchor);
        EXPECT_LE(c, hi) << int(anchor);
    }
    // Chinese comes from the fallback face instead of empty boxes.
    t.text = "踢球";
    t.alignment = TextAnchor::MiddleCenter;
    desktop::Pixels zh;
    ASSERT_TRUE(cache.Render(t, 0, zh));
    EXPECT_GT(zh.width, 30);
    EXPECT_GT(inkCentre(zh, 0), 0);
}

// Lines are as tall, and words as wide, as the texts the menus were laid out with: DejaVu Sans
// and the Chinese fallback at the sizes the screens use (heights exact, widths within 1.5%).
TEST(DesktopText, TextsKeepTheSizesTheMenusWereLaidOutWith) {
    desktop::TextCache cache;
    std::string error;
    ASSERT_TRUE(cache.Init(error)) << error;
    struct Case {
        const char* text;
        int size, width, height;
    };
    const Case cases[] = {
        {"Hello World", 10, 60, 12},  {"Hello World", 14, 85, 17},  {"Hello World", 20, 118, 24},
        {"Hello World", 32, 188, 38}, {"Hello World", 48, 277, 56}, {"Hello World", 72, 418, 84},
        {"踢球比赛", 14, 58, 17},     {"踢球比赛", 32, 130, 38},    {"踢球比赛", 72, 290, 84},
        {"Kick\nGood", 20, 55, 48},
    };
    for (const Case& c : cases) {
        Text t;
        t.text = c.text;
        t.fontSize = c.size;
        desktop::Pixels p;
        ASSERT_TRUE(cache.Render(t, 0, p)) << c.text;
        EXPECT_EQ(p.height, c.height) << c.text << " at " << c.size;
        EXPECT_NEAR(p.width, c.width, std::max(2.0, c.width * 0.015)) << c.text << " at " << c.size;
    }
}

// A text with more distinct characters than the glyph cache keeps is laid out and drawn whole:
// the cache is trimmed between texts, never under a text's words.
TEST(DesktopText, ATextWithMoreGlyphsThanTheCacheKeepsDrawsWhole) {
    desktop::TextCache cache;
    std::string error;
    ASSERT_TRUE(cache.Init(error)) << error;
    Text one;
    one.fontSize = 12;
    one.text = "踢";
    std::u32string many = U"踢";
    for (char32_t c = 0x4E00; many.size() < 6600; ++c) many += c;
    Text all = one;
    all.text = Unicode::ToUtf8(many);
    desktop::Pixels first, whole;
    ASSERT_TRUE(cache.Render(one, 0, first));
    ASSERT_TRUE(cache.Render(all, 0, whole));
    ASSERT_EQ(whole.height, first.height);
    // The first character's pixels (its own columns, clear of its neighbour) as drawn alone.
    int differing = 0;
    for (int y = 0; y < first.height; ++y)
        for (int x = 1; x + 3 < first.width; ++x)
            differing += first.rgba[(size_t(y) * size_t(first.width) + size_t(x)) * 4 + 3] !=
                         whole.rgba[(size_t(y) * size_t(whole.width) + size_t(x)) * 4 + 3];
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(cache.Render(all, 0, whole));  // and again, after the cache was trimmed
}

TEST(DesktopMeshes, ProceduralMeshesHaveTheirShapesAndSoundGeometry) {
    struct Case {
        const char* name;
        Vec3 size;  // extent of the bounding box
    };
    const Case cases[] = {{"box", {1, 1, 1}},      {"sphere", {1, 1, 1}},   {"ball", {0.6f, 0.6f, 1}},
                          {"cylinder", {1, 2, 1}}, {"capsule", {1, 2, 1}}, {"quad", {1, 1, 0}},
                          {"plane", {200, 0, 200}}};
    for (const Case& c : cases) {
        desktop::MeshData m = desktop::BuildMesh(c.name);
        ASSERT_FALSE(m.indices.empty()) << c.name;
        EXPECT_EQ(m.indices.size() % 3, 0u) << c.name;
        Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        for (size_t i = 0; i < m.vertices.size(); i += desktop::kVertexFloats) {
            Vec3 p{m.vertices[i], m.vertices[i + 1], m.vertices[i + 2]};
            Vec3 n{m.vertices[i + 3], m.vertices[i + 4], m.vertices[i + 5]};
            EXPECT_NEAR(n.Length(), 1, 1e-3) << c.name;
            // Normals point away from the centre of these convex shapes.
            if (c.name != std::string("quad") && c.name != std::string("plane") && p.Length() > 1e-3f) {
                EXPECT_GT(Dot(n, p), 0) << c.name;
            }
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        Vec3 size = hi - lo, centre = (hi + lo) * 0.5f;
        EXPECT_NEAR(size.x, c.size.x, 1e-3) << c.name;
        EXPECT_NEAR(size.y, c.size.y, 1e-3) << c.name;
        EXPECT_NEAR(size.z, c.size.z, 1e-3) << c.name;
        EXPECT_NEAR(centre.Length(), 0, 1e-3) << c.name;
        for (uint32_t i : m.indices) EXPECT_LT(i, m.VertexCount()) << c.name;
        // Solids are drawn with their far faces culled, so every triangle must be wound the
        // one way the renderer expects (against its normals in right-handed terms, which the
        // game's left-handed view turns counter-clockwise on screen).
        if (c.name == std::string("quad") || c.name == std::string("plane")) continue;
        int wrong = 0;
        for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
            auto at = [&](size_t k) {
                const float* v = &m.vertices[size_t(m.indices[t + k]) * desktop::kVertexFloats];
                return std::pair{Vec3{v[0], v[1], v[2]}, Vec3{v[3], v[4], v[5]}};
            };
            auto [p0, n0] = at(0);
            auto [p1, n1] = at(1);
            auto [p2, n2] = at(2);
            Vec3 face = Cross(p1 - p0, p2 - p0);
            if (face.Length() > 1e-6f && Dot(face, n0 + n1 + n2) >= 0) ++wrong;  // not the slivers at the poles
        }
        EXPECT_EQ(wrong, 0) << c.name;
    }
    EXPECT_TRUE(desktop::BuildMesh("teapot").indices.empty());
}

TEST_F(DesktopTest, TheMixerFollowsSourcesAndSkipsMissingClips) {
    desktop::Mixer mixer;
    std::string error;
    ASSERT_TRUE(mixer.Open(error)) << error;
    WriteWav(dir / "sounds" / "CrowdLoop.wav", 2.0f);
    Load(R"({"objects": [{"name": "Crowd", "components": [
      {"type": "AudioSource", "clip": "CrowdLoop", "loop": true, "volume": 0.5},
      {"type": "AudioSource", "clip": "NoSuchClip"}]}]})");
    auto sources = Engine::Find("Crowd")->GetAll<AudioSource>();
    ASSERT_EQ(sources.size(), 2u);
    AudioSource* crowd = sources[0];
    mixer.Update();
    EXPECT_EQ(mixer.ChannelOf(crowd), -1) << "not started yet";
    int ch;
    crowd->Play();
    sources[1]->Play();
    sources[1]->PlayOneShot("AlsoMissing");
    mixer.Update();
    ch = mixer.ChannelOf(crowd);
    ASSERT_GE(ch, 0);
    EXPECT_TRUE(Mix_Playing(ch));
    EXPECT_EQ(Mix_Volume(ch, -1), MIX_MAX_VOLUME / 2);
    int other = mixer.ChannelOf(sources[1]);
    EXPECT_TRUE(other < 0 || !Mix_Playing(other)) << "a clip without a file plays nothing";
    Audio::SetMasterVolume(0.5f);
    crowd->mute = false;
    mixer.Update();
    EXPECT_EQ(Mix_Volume(ch, -1), MIX_MAX_VOLUME / 4);
    crowd->mute = true;
    mixer.Update();
    EXPECT_EQ(Mix_Volume(ch, -1), 0);
    crowd->Stop();
    mixer.Update();
    EXPECT_FALSE(Mix_Playing(ch));
    // Destroying the source frees its channel.
    crowd->Play();
    mixer.Update();
    EXPECT_TRUE(Mix_Playing(ch));
    Engine::Find("Crowd")->Destroy();
    Engine::RunFrame(1.0f / 60);
    mixer.Update();
    EXPECT_FALSE(Mix_Playing(ch));
    Audio::SetMasterVolume(1);
    for (auto& l : Log::TakeLines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
}

TEST(DesktopShots, TheScreenshotModeWritesTheFramesTheScriptNames) {
    fs::path dir = fs::temp_directory_path() / fmt::format("qv-shots-{}", ::getpid());
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        std::ofstream script(dir / "play.txt");
        script << "screen 320 200 163\nstart\nframes 3\nshot first\nseconds 1\nshot second\ntext Score\n";
        std::ofstream bad(dir / "bad.txt");
        bad << "screen 320 200 163\nstart\nshot ../escape\n";
    }
    auto run = [&](const char* script) {
        std::string cmd = fmt::format("'{}' --scenes scenes/demo.json --script '{}' --shots '{}' > '{}' 2>&1", QV_DESKTOP_BIN,
                                      (dir / script).string(), (dir / "out").string(), (dir / "log.txt").string());
        return std::system(cmd.c_str());
    };
    ASSERT_EQ(run("play.txt"), 0);
    std::ifstream log(dir / "log.txt");
    std::string all((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(all.find("text Score 0 / 0"), std::string::npos) << all;
    std::vector<unsigned char> first, second;
    for (const char* name : {"first", "second"}) {
        desktop::Pixels png;
        std::string error;
        ASSERT_TRUE(desktop::ReadPicture((dir / "out" / (std::string(name) + ".png")).string(), png, error)) << name << ": " << error;
        EXPECT_EQ(png.width, 320);
        EXPECT_EQ(png.height, 200);
        auto& keep = std::string(name) == "first" ? first : second;
        keep = png.rgba;
    }
    EXPECT_NE(first, second) << "the ball has moved";
    EXPECT_NE(run("bad.txt"), 0);
    EXPECT_FALSE(fs::exists(dir / "escape.png"));
    fs::remove_all(dir);
}

TEST(DesktopTextures, TheOpaqueMiddleOfAPictureIsFoundOnlyWhereNothingShowsThrough) {
    struct Case {
        const char* what;
        int w, h;
        int corner;      // transparent squares of this size in each corner
        bool hole;       // a see-through pixel in the middle
        uint8_t alpha;   // of every other pixel
        bool found;
        int inset;       // pixels in from each side, when found
    };
    const Case cases[] = {
        {"solid", 20, 10, 0, false, 255, true, 1},
        {"rounded corners", 20, 20, 2, false, 255, true, 3},
        {"hole in the middle", 20, 20, 0, true, 255, false, 0},
        {"translucent", 20, 20, 0, false, 200, false, 0},
        {"too small", 3, 3, 0, false, 255, false, 0},
    };
    for (const Case& c : cases) {
        desktop::Pixels p;
        p.width = c.w, p.height = c.h;
        p.rgba.assign(size_t(c.w * c.h * 4), 255);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                bool corner = (x < c.corner || x >= c.w - c.corner) && (y < c.corner || y >= c.h - c.corner);
                bool hole = c.hole && x == c.w / 2 && y == c.h / 2;
                p.rgba[size_t(y * c.w + x) * 4 + 3] = corner || hole ? 0 : c.alpha;
            }
        float r[4] = {};
        ASSERT_EQ(desktop::OpaqueInset(p, r), c.found) << c.what;
        if (!c.found) continue;
        EXPECT_FLOAT_EQ(r[0], float(c.inset) / float(c.w)) << c.what;
        EXPECT_FLOAT_EQ(r[1], float(c.inset) / float(c.h)) << c.what;
        EXPECT_FLOAT_EQ(r[2], 1 - float(c.inset) / float(c.w)) << c.what;
        EXPECT_FLOAT_EQ(r[3], 1 - float(c.inset) / float(c.h)) << c.what;
    }
}

// The bench's menu tree over the demo: what the renderer does to go faster (skipping what
// opaque menu pictures hide, reordering widgets into runs, moving settled texts onto shared
// pages) must not change a pixel.
TEST_F(DesktopTest, TheMenuTreeOverTheStadiumLooksTheSameWithEveryShortcut) {
    const Rgb row{40, 60, 120};
    WritePng(dir / "pictures" / "PanelRow.png", row);
    for (const char* name : {"IconCoin", "IconTrophy", "IconBall", "IconFriend", "IconStore", "IconGift", "IconXP"})
        WritePng(dir / "pictures" / (std::string(name) + ".png"), {230, 200, 40});
    for (const char* name : {"ButtonBlue", "ButtonGold", "ButtonGreen", "ButtonRed"})
        WritePng(dir / "pictures" / (std::string(name) + ".png"), {50, 120, 230});
    ASSERT_TRUE(Engine::LoadSceneNow(0));
    ASSERT_TRUE(desktop::AddBenchMenus());
    int images = 0, texts = 0;
    Engine::ActiveScene()->ForEach([&](Object* o) {
        if (!o->Get<Image>() && !o->Get<Text>()) return;
        Canvas* canvas = UI::CanvasOf(o);
        ASSERT_NE(canvas, nullptr);
        if (canvas->screenSpace) return;
        ASSERT_NE(canvas->camera(), nullptr) << o->name;
        EXPECT_TRUE(canvas->camera()->orthographic);
        images += o->Get<Image>() != nullptr;
        texts += o->Get<Text>() != nullptr;
    });
    EXPECT_EQ(images, 300);
    EXPECT_EQ(texts, 100);
    for (int i = 0; i < 3; ++i) Engine::RunFrame(1.0f / 60);

    auto differing = [](const Frame& a, const Frame& b) {
        long n = 0;
        for (size_t i = 0; i < a.rgb.size(); ++i) n += std::abs(int(a.rgb[i]) - int(b.rgb[i])) > 1;
        return n;
    };
    fe->renderer().SetSkipHidden(false);
    Frame everything = Draw();  // texts still on textures of their own
    fe->renderer().SetSkipHidden(true);
    Frame skipping = Draw();
    EXPECT_EQ(differing(everything, skipping), 0);
    for (int i = 0; i < 40; ++i) fe->Draw();  // the labels settle onto shared pages
    Frame settled = Draw();
    EXPECT_EQ(differing(everything, settled), 0);

    // The rows cover the stadium: the middle of the list shows the row picture.
    long rowPixels = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            Rgb c = settled.At(x, y);
            rowPixels += std::abs(c.r - row.r) <= 2 && std::abs(c.g - row.g) <= 2 && std::abs(c.b - row.b) <= 2;
        }
    EXPECT_GT(rowPixels, long(kW) * kH / 4);
}

namespace {
// The game scene with the build's generated pictures and sounds, as the desktop plays it.
headless::Options GameOptions(const fs::path& data) {
    headless::Options o;
    o.assetsDir = QV_ASSETS_DIR;
    fs::path generated = fs::path(QV_DESKTOP_BIN).parent_path().parent_path() / "generated";
    o.pictureDirs = {(generated / "pictures").string()};
    o.soundDirs = {(generated / "sounds").string()};
    o.scenes = {"scenes/game.json"};
    o.dataDir = data.string();
    return o;
}

// Where a widget lands on the screen (pixels, origin bottom-left): its rectangle's corners
// through the camera of its canvas, or its screen rectangle on a screen-space canvas.
Rect WidgetRect(const Object* o) {
    // A flat mesh of the stadium (a unit quad) through the camera that draws its layer.
    if (o->Get<MeshRenderer>()) {
        const char* cameraName = o->layer == 9 ? "CameraWind" : "Camera";
        Camera* cam = Engine::Find(cameraName) ? Engine::Find(cameraName)->Get<Camera>() : nullptr;
        if (!cam) return {};
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        // A box around the quad: a flag's cloth waves out of its plane, to half its width.
        for (float fx : {-0.5f, 0.5f})
            for (float fy : {-0.5f, 0.5f})
                for (float fz : {-0.5f, 0.5f}) {
                    Vec3 s = cam->WorldToScreenPoint(o->transform.TransformPoint({fx, fy, fz}));
                    x0 = std::min(x0, s.x), y0 = std::min(y0, s.y), x1 = std::max(x1, s.x), y1 = std::max(y1, s.y);
                }
        return {x0, y0, x1 - x0, y1 - y0};
    }
    Canvas* c = UI::CanvasOf(o);
    if (!c || c->screenSpace || !c->camera()) return UI::ScreenRect(o);
    Vec2 size = o->rect.sizeDelta, pivot = o->rect.pivot;
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (float fx : {0.0f, 1.0f})
        for (float fy : {0.0f, 1.0f}) {
            Vec3 p = o->transform.TransformPoint({(fx - pivot.x) * size.x, (fy - pivot.y) * size.y, 0});
            Vec3 s = c->camera()->WorldToScreenPoint(p);
            x0 = std::min(x0, s.x), y0 = std::min(y0, s.y), x1 = std::max(x1, s.x), y1 = std::max(y1, s.y);
        }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Pixels (RGB) that differ between two frames, inside and outside a rectangle grown by a
// pixel of smoothing.
std::pair<long, long> ChangedInAndOut(const Frame& a, const Frame& b, Rect r) {
    Rect grown{r.x - 2, r.y - 2, r.width + 4, r.height + 4};
    long in = 0, out = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            Rgb p = a.At(x, y), q = b.At(x, y);
            if (p.r == q.r && p.g == q.g && p.b == q.b) continue;
            (grown.Contains({float(x) + 0.5f, float(y) + 0.5f}) ? in : out)++;
        }
    return {in, out};
}

class GameInWindowTest : public DesktopTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(fe) << "no window";
        game_state::Reset();
        data = game_state::TestDataFolder("qv-desktop-game-");
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        game_state::Reset();
        fs::remove_all(data);
    }
    fs::path data;
};
}  // namespace

// A new player's way through the real game, in English and in Chinese: the welcome popup, the
// main menu, a match with the ball in flight, the wind arrow and the flags, and the game-over
// screen. Each shot differs from the blank frame, and each named widget lies inside the
// window and is what draws there: hiding it changes the pixels of its rectangle.
TEST_F(GameInWindowTest, TheGameDrawsItsScreensAndWidgetsInsideTheWindowInEveryLanguage) {
    Frame blank = Draw();  // no scene yet
    struct Shot {
        const char* name;
        std::vector<const char*> widgets;
        std::vector<const char*> stadium = {};  // 3D objects that must draw (their shadows too)
    };
    const std::vector<Shot> shots = {{"popup", {"Popup1", "MainPlay"}},
                                     {"main", {"MainPlay", "PlaySeason", "MainPlayIcon"}},
                                     {"match", {"ScoreWindNumber", "Pause", "WindArrowMesh"}, {"FlagLCloth", "FlagRCloth", "BallMesh"}},
                                     {"gameover", {"GameOverPanel", "GameOverContinue"}}};
    for (const char* language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        game_state::Reset();
        std::map<std::string, bool> taken;
        headless::Options o = GameOptions(data / language);
        fs::create_directories(data / language);
        o.extraCommand = [&](const std::vector<std::string>& w, std::ostream&, bool& ok) {
            if (w[0] != "shot") return false;
            ok = true;
            const Shot* shot = nullptr;
            for (const Shot& s : shots)
                if (w[1] == s.name) shot = &s;
            if (!shot) return true;
            SCOPED_TRACE(shot->name);
            taken[shot->name] = true;
            Frame f = Draw();
            long changed = 0;
            for (size_t i = 0; i < f.rgb.size(); i += 3)
                changed += f.rgb[i] != blank.rgb[i] || f.rgb[i + 1] != blank.rgb[i + 1] || f.rgb[i + 2] != blank.rgb[i + 2];
            EXPECT_GT(changed, long(kW) * kH * 9 / 10);
            for (const char* name : shot->widgets) {
                Object* widget = Engine::Find(name);
                if (!widget) {
                    ADD_FAILURE() << name << " is not showing";
                    continue;
                }
                Rect r = WidgetRect(widget);
                EXPECT_GE(r.x, -1) << name;
                EXPECT_GE(r.y, -1) << name;
                EXPECT_LE(r.x + r.width, kW + 1) << name;
                EXPECT_LE(r.y + r.height, kH + 1) << name;
                EXPECT_GT(r.width * r.height, 30) << name;
                widget->SetActive(false);
                Frame without = Draw();
                widget->SetActive(true);
                auto [in, out] = ChangedInAndOut(f, without, r);
                // Texts cover a part of their rectangles, pictures most of theirs.
                long least = widget->Get<Text>() ? 40 : long(r.width * r.height / 4);
                EXPECT_GT(in, least) << name << " draws inside its rectangle";
                EXPECT_LE(out, in / 10) << name << " draws little outside its rectangle";
            }
            for (const char* name : shot->stadium) {
                Object* o = Engine::Find(name);
                if (!o) {
                    ADD_FAILURE() << name << " is not showing";
                    continue;
                }
                o->SetActive(false);
                Frame without = Draw();
                o->SetActive(true);
                auto [in, out] = ChangedInAndOut(f, without, {});
                EXPECT_GT(in + out, 20) << name << " is drawn";
            }
            return true;
        };
        headless::Runner runner(o);
        std::stringstream script;
        script << "screen " << kW << " " << kH << " 96\nlanguage " << language << "\nstart\n"
               << "seconds 2\nshot popup\npress Popup1\npress TickerGetMore\npress StorePrize\nseconds 2.5\nshot main\n"
               << "press MainPlay\npress PlaySeason\nkey done\nframes 2\n"  // Enter takes the name, the season opens
               << "press SeasonNTeamButton3\npress SeasonRPlay\nseconds 6\n"
               << "swipe 320 75 325 210 12\nseconds 0.4\nshot match\nseconds 45\nshot gameover\n";
        std::stringstream out;
        EXPECT_EQ(runner.RunScript(script, out), 0) << out.str();
        for (const Shot& s : shots) EXPECT_TRUE(taken[s.name]) << s.name << ": " << out.str();
    }
}

// The window's own frame loop, driven by mouse events in SDL's queue: a returning player
// clicks from the main menu into a season match, an upward swipe of the mouse kicks the ball
// toward the posts, and losing the window's focus saves the game.
TEST_F(GameInWindowTest, AMouseSwipeInTheWindowKicksTheBall) {
    std::string error;
    ASSERT_TRUE(desktop::StartGame(GameOptions(data), true, error, [] { desktop::PrepareReturningPlayer("Kicker"); }))
        << error;
    auto frame = [] { ASSERT_TRUE(desktop::PlayFrame(*fe, 1.0f / 60)); };
    std::string missing;
    ASSERT_TRUE(desktop::StartSeasonMatch(*fe, frame, missing)) << "no " << missing;
    Object* camera = Engine::Find("Camera");
    ASSERT_NE(camera, nullptr);
    Game* game = camera->Get<Game>();
    ASSERT_NE(game, nullptr);
    for (int i = 0; i < 6 * 60; ++i) frame();  // the countdown
    ASSERT_TRUE(game->Ball);
    EXPECT_FALSE(game->Kicked);
    Vec3 before = game->Ball->transform.position();
    int x = kW / 2, y = kH - 60;
    desktop::PushMouseMotion(x, y);
    desktop::PushMouseButton(true, x, y);
    frame();
    for (int step = 1; step <= 12; ++step) {
        desktop::PushMouseMotion(x + step / 3, y - step * 18);
        frame();
    }
    desktop::PushMouseButton(false, x + 4, y - 216);
    frame();
    EXPECT_TRUE(game->Kicked);
    for (int i = 0; i < 30; ++i) frame();
    Vec3 after = game->Ball->transform.position();
    EXPECT_GT(after.z, before.z + 3) << "toward the posts";
    EXPECT_GT(after.y, before.y) << "in the air";

    // The window losing its focus saves the store.
    fs::path store = data / "faults.def";
    ASSERT_TRUE(fs::exists(store));
    fs::remove(store);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    e.window.windowID = fe->window().id();
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    frame();
    EXPECT_TRUE(fs::exists(store));
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    frame();
    desktop::StopGame();
}

// The old-style menus follow the window: a new size, announced by SDL, lays them out again.
TEST_F(GameInWindowTest, ResizingTheWindowLaysTheMenusOutAgain) {
    std::string error;
    ASSERT_TRUE(desktop::StartGame(GameOptions(data), true, error, [] { desktop::PrepareReturningPlayer("Kicker"); }))
        << error;
    auto frame = [] { ASSERT_TRUE(desktop::PlayFrame(*fe, 1.0f / 60)); };
    for (int i = 0; i < 120; ++i) frame();
    // The finer field at higher quality levels, the lens flare only there.
    Object* field = Engine::Find("Field");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->Get<MeshRenderer>()->material, nullptr);
    Object* flare = Engine::FindIncludingInactive("FlareObject");
    ASSERT_NE(flare, nullptr);
    EXPECT_EQ(field->Get<MeshRenderer>()->material->name, Settings::Quality > 2 ? "FieldHQ" : "Grass");
    EXPECT_EQ(flare->activeSelf(), Settings::Quality > 2);
    Object* play = Engine::Find("MainPlay");
    ASSERT_NE(play, nullptr);
    int x0 = 0, y0 = 0;
    ASSERT_TRUE(desktop::WindowPointOf(play, *fe, x0, y0));
    Vec3 before = play->transform.position();
    const int w = kW * 3 / 2, h = kH;  // a wider window
    SDL_SetWindowSize(fe->window().sdl(), w, h);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.windowID = fe->window().id();
    e.window.data1 = w, e.window.data2 = h;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(Device::ScreenWidth(), w);
    Vec3 after = play->transform.position();
    EXPECT_NE(after.x, before.x) << "the play button keeps to the left edge of a wider screen";
    int x1 = 0, y1 = 0;
    EXPECT_TRUE(desktop::WindowPointOf(play, *fe, x1, y1));
    EXPECT_NEAR(x1, x0, 8) << "still as far from the left edge";
    // Back to the size the other tests draw at.
    SDL_SetWindowSize(fe->window().sdl(), kW, kH);
    e.window.data1 = kW, e.window.data2 = kH;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    frame();
    EXPECT_EQ(Device::ScreenWidth(), kW);
    desktop::StopGame();
}

// Fireworks colour their sparks over their lives: the gradient's colour shows on the screen.
TEST_F(DesktopTest, ParticlesTakeTheColourOfTheirGradient) {
    const char* scene = R"({"objects": [
      {"name": "Eye", "position": [0, 0, -6], "components": [{"type": "Camera", "background": [0, 0, 0, 1]}]},
      {"name": "Sparks", "components": [{"type": "ParticleSystem", "rate": 600, "lifetime": 20, "startSpeed": 0,
                                         "startSize": 2.5, "spread": 0}]}]})";
    struct Case {
        const char* what;
        Color key;
        bool redder;
    };
    const Case cases[] = {{"a red spark", {1, 0.1f, 0.1f, 1}, true}, {"a blue spark", {0.1f, 0.2f, 1, 1}, false}};
    for (const Case& c : cases) {
        Load(scene);
        auto* ps = Engine::Find("Sparks")->Get<ParticleSystem>();
        Gradient g;
        g.colorKeys = {{c.key, 0}, {c.key, 1}};
        g.alphaKeys = {{1, 0}, {1, 1}};
        ps->colorOverLifetime = g;
        ps->colorOverLifetimeEnabled = true;
        ps->Play();
        for (int i = 0; i < 4; ++i) Engine::RunFrame(1.0f / 60);
        ASSERT_FALSE(ps->particles().empty()) << c.what;
        Rgb mid = Draw().At(kW / 2, kH / 2);
        if (c.redder) EXPECT_GT(mid.r, mid.b + 60) << c.what;
        else EXPECT_GT(mid.b, mid.r + 60) << c.what;
    }
}

namespace {
void PushKey(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    e.key.state = SDL_PRESSED;
    SDL_PushEvent(&e);
}
}  // namespace

// The window opens no larger than its display, comes back where the player left it (a broken
// placement file costs only the remembered place), and F11 or Alt+Enter switch fullscreen
// while the windowed size is kept for the next start.
TEST_F(DesktopTest, TheWindowFitsItsDisplayRemembersItsPlaceAndGoesFullscreen) {
    struct Fit {
        int w, h, availW, availH, wantW, wantH;
    };
    for (const Fit& f : {Fit{1280, 720, 760, 540, 760, 427}, Fit{800, 600, 1824, 972, 800, 600},
                         Fit{1280, 720, 1216, 518, 920, 518}, Fit{1920, 1080, 0, 0, 1920, 1080}}) {
        int w = f.w, h = f.h;
        desktop::FitInside(w, h, f.availW, f.availH);
        EXPECT_EQ(w, f.wantW) << f.w << "x" << f.h << " in " << f.availW << "x" << f.availH;
        EXPECT_EQ(h, f.wantH) << f.w << "x" << f.h << " in " << f.availW << "x" << f.availH;
    }

    const std::string path = (dir / "window.txt").string();
    desktop::WindowPlacement p;
    EXPECT_FALSE(desktop::LoadPlacement(path, p));
    EXPECT_TRUE(Log::TakeLines().empty()) << "no file yet is no fault";
    ASSERT_TRUE(desktop::SavePlacement(path, {40, 60, 900, 500, true}));
    ASSERT_TRUE(desktop::LoadPlacement(path, p));
    EXPECT_EQ(std::make_tuple(p.x, p.y, p.width, p.height, p.fullscreen), std::make_tuple(40, 60, 900, 500, true));
    for (const char* bad : {"", "40 60 900", "40 60 900 500 2", "40 60 9e9 500 0", "x 60 900 500 0", "40 60 900 500 0 7"}) {
        std::ofstream(path) << bad << "\n";
        desktop::WindowPlacement q;
        EXPECT_FALSE(desktop::LoadPlacement(path, q)) << bad;
        EXPECT_EQ(q.width, 0) << bad;
        EXPECT_EQ(Log::TakeLines().size(), 1u) << "one warning for " << bad;
    }

    desktop::Window& win = fe->window();
    ASSERT_FALSE(win.Fullscreen());
    PushKey(SDLK_F11);
    fe->PumpEvents();
    EXPECT_TRUE(win.Fullscreen());
    desktop::WindowPlacement full = win.Placement();
    EXPECT_TRUE(full.fullscreen);
    EXPECT_EQ(std::make_pair(full.width, full.height), std::make_pair(kW, kH)) << "the windowed size is kept";
    PushKey(SDLK_RETURN, KMOD_LALT);
    fe->PumpEvents();
    EXPECT_FALSE(win.Fullscreen());
    EXPECT_FALSE(win.Placement().fullscreen);
    // Back to the size the other tests draw at.
    win.SetSize(kW, kH);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.windowID = win.id();
    SDL_PushEvent(&e);
    fe->PumpEvents();
    int w = 0, h = 0;
    win.DrawableSize(w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(kW, kH));
    EXPECT_FALSE(fe->quitRequested());
}

// Escape in a match opens the pause popup (and closes it again) instead of ending the game;
// in the menus, and with the window's close button, the game asks before it quits.
TEST_F(GameInWindowTest, EscapePausesAMatchAndQuittingAsksFirst) {
    std::string error;
    ASSERT_TRUE(desktop::StartGame(GameOptions(data), true, error, [] { desktop::PrepareReturningPlayer("Kicker"); }))
        << error;
    auto frame = [] { ASSERT_TRUE(desktop::PlayFrame(*fe, 1.0f / 60)); };
    for (int i = 0; i < 120; ++i) frame();
    auto popup = [] { return Menus::PopupMenu && Menus::PopupMenu->activeInHierarchy(); };
    PushKey(SDLK_ESCAPE);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(desktop::QuitQuestionOpen()) << "Escape in the menus asks first";
    EXPECT_EQ(Menus::PopupInstance, "QuitGame");
    PushKey(SDLK_ESCAPE);
    for (int i = 0; i < 90; ++i) frame();  // the popup slides away
    EXPECT_FALSE(popup()) << "a second Escape is the question's no";

    std::string missing;
    ASSERT_TRUE(desktop::StartSeasonMatch(*fe, frame, missing)) << "no " << missing;
    for (int i = 0; i < 6 * 60; ++i) frame();  // the countdown
    ASSERT_NE(Menus::GameMode, 0);
    PushKey(SDLK_ESCAPE);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(popup());
    EXPECT_EQ(Menus::PopupInstance, "Paused") << "Escape in a match is the pause button";
    PushKey(SDLK_ESCAPE);
    for (int i = 0; i < 90; ++i) frame();  // the popup slides away
    EXPECT_FALSE(popup()) << "and again resumes";
    EXPECT_NE(Menus::GameMode, 0) << "the match goes on";

    // The window's close button asks too (SDL follows it with a quit event); yes ends the loop.
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = fe->window().id();
    SDL_PushEvent(&close);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_TRUE(desktop::QuitQuestionOpen());
    EXPECT_FALSE(Device::QuitRequested());
    int x = 0, y = 0;
    ASSERT_TRUE(desktop::WindowPointOf(Engine::Find("PopupTwo1"), *fe, x, y));
    desktop::PushMouseMotion(x, y);
    desktop::PushMouseButton(true, x, y);
    frame();
    desktop::PushMouseButton(false, x, y);
    bool running = true;
    for (int i = 0; i < 10 && running; ++i) running = desktop::PlayFrame(*fe, 1.0f / 60);
    EXPECT_FALSE(running) << "yes quits";
    Device::ResetQuit();
    fe->CancelQuit();
    desktop::ForgetQuitAnswer();
    // A quit from the system alone (a signal) ends the game without asking.
    SDL_PushEvent(&quit);
    EXPECT_FALSE(desktop::PlayFrame(*fe, 1.0f / 60));
    EXPECT_FALSE(desktop::QuitQuestionOpen());
    fe->CancelQuit();
    desktop::StopGame();
}

// The settings popup from the main menu: each switch changes what it says and shows it on its
// button; the language reloads the menus in the new language at once (and is kept for the
// next start), quit asks first; from the pause popup it opens over the match and closes back
// to the pause popup.
TEST_F(GameInWindowTest, TheSettingsPopupSwitchesSoundMusicLanguageQualityAndFullscreen) {
    EXPECT_EQ(desktop::NextLanguage("English"), "Spanish");
    EXPECT_EQ(desktop::NextLanguage("Chinese"), "English");
    EXPECT_EQ(desktop::NextLanguage("Klingon"), "English");
    std::string error;
    ASSERT_TRUE(desktop::StartGame(GameOptions(data), true, error, [] { desktop::PrepareReturningPlayer("Kicker"); }))
        << error;
    auto frame = [] { ASSERT_TRUE(desktop::PlayFrame(*fe, 1.0f / 60)); };
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) frame();
    };
    auto shown = [](const char* name) {
        Object* o = Engine::Find(name);
        return o && o->activeInHierarchy();
    };
    auto label = [](const char* name) {
        Object* o = Engine::Find(name);
        Text* t = o ? o->Get<Text>() : nullptr;
        return t ? t->text : std::string("(none)");
    };
    frames(180);
    ASSERT_TRUE(shown("OptionsOpen")) << "the main menu's settings button";
    ASSERT_TRUE(desktop::ClickWidget("OptionsOpen", *fe, frame));
    frames(60);
    ASSERT_TRUE(shown("Options"));
    EXPECT_EQ(label("OptionsSoundText"), "Sound: On");
    ASSERT_TRUE(desktop::ClickWidget("OptionsSound", *fe, frame));
    EXPECT_TRUE(Menus::MuteSounds);
    EXPECT_EQ(label("OptionsSoundText"), "Sound: Off");
    ASSERT_TRUE(desktop::ClickWidget("OptionsMusic", *fe, frame));
    EXPECT_TRUE(Menus::MuteMusic);
    EXPECT_EQ(label("OptionsMusicText"), "Music: Off");
    ASSERT_TRUE(desktop::ClickWidget("OptionsFullscreen", *fe, frame));
    EXPECT_TRUE(fe->window().Fullscreen());
    EXPECT_EQ(label("OptionsFullscreenText"), "Fullscreen: On");
    ASSERT_TRUE(desktop::ClickWidget("OptionsFullscreen", *fe, frame));
    EXPECT_FALSE(fe->window().Fullscreen());
    const int quality = Settings::Quality;
    ASSERT_TRUE(desktop::ClickWidget("OptionsQuality", *fe, frame));
    EXPECT_NE(Settings::Quality, quality);
    EXPECT_EQ(Saver::GetInt("DesktopQuality"), Settings::Quality);
    Object* field = Engine::Find("Field");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->Get<MeshRenderer>()->material->name, Settings::Quality > 2 ? "FieldHQ" : "Grass");
    Object* flare = Engine::FindIncludingInactive("FlareObject");
    ASSERT_NE(flare, nullptr);
    EXPECT_EQ(flare->activeSelf(), Settings::Quality > 2);

    const std::string playBefore = label("MainPlayLabel"), headBefore = label("OptionsHead");
    ASSERT_TRUE(desktop::ClickWidget("OptionsLanguage", *fe, frame));
    EXPECT_EQ(Settings::Language, "Spanish");
    EXPECT_EQ(Saver::Get("DesktopLanguage"), "Spanish");
    EXPECT_EQ(Loc::L("Quit"), "Salir");
    EXPECT_EQ(label("OptionsLanguageText"), "Español");
    EXPECT_NE(label("OptionsHead"), headBefore) << "the popup is in the new language at once";
    EXPECT_EQ(label("OptionsHead"), Loc::L("Settings"));
    EXPECT_NE(label("MainPlayLabel"), playBefore) << "and so are the menus under it";
    EXPECT_EQ(label("MainPlayLabel"), Loc::L("Play"));
    EXPECT_EQ(label("OptionsSoundText"), Loc::L("Sound") + ": " + Loc::L("Off"));
    PushKey(SDLK_ESCAPE);
    frames(60);
    EXPECT_FALSE(shown("Options")) << "Escape closes the settings";
    EXPECT_FALSE(desktop::QuitQuestionOpen());
    ASSERT_TRUE(desktop::ClickWidget("OptionsOpen", *fe, frame));
    frames(60);
    ASSERT_TRUE(desktop::ClickWidget("OptionsQuit", *fe, frame));
    frames(3);
    EXPECT_TRUE(desktop::QuitQuestionOpen()) << "quit asks first";
    ASSERT_TRUE(desktop::ClickWidget("PopupTwo2", *fe, frame));
    frames(90);
    EXPECT_FALSE(Device::QuitRequested());

    // From the pause popup of a match, and back to it.
    std::string missing;
    ASSERT_TRUE(desktop::StartSeasonMatch(*fe, frame, missing)) << "no " << missing;
    frames(6 * 60);
    PushKey(SDLK_ESCAPE);
    frames(30);
    ASSERT_EQ(Menus::PopupInstance, "Paused");
    ASSERT_TRUE(shown("OptionsPause"));
    ASSERT_TRUE(desktop::ClickWidget("OptionsPause", *fe, frame));
    frames(60);
    EXPECT_TRUE(shown("Options"));
    ASSERT_TRUE(desktop::ClickWidget("OptionsClose", *fe, frame));
    frames(60);
    frames(60);
    EXPECT_FALSE(shown("Options"));
    EXPECT_TRUE(Menus::PopupMenu && Menus::PopupMenu->activeInHierarchy());
    EXPECT_EQ(Menus::PopupInstance, "Paused");
    EXPECT_NE(Menus::GameMode, 0);
    desktop::StopGame();
}

namespace {
// The named texts on the screen whose rendered text is larger than the box the scene gives
// it (in the box's own units, as the renderer lays it out): "name: text (w x h in w x h)".
std::vector<std::string> OverflowingTexts(desktop::TextCache& texts) {
    std::vector<std::string> out;
    Scene* scene = Engine::ActiveScene();
    if (!scene) return out;
    scene->ForEach([&](Object* o) {
        Text* t = o->Get<Text>();
        if (!t || !t->enabled || t->text.empty() || !o->activeInHierarchy() || UI::EffectiveAlpha(o) <= 0) return;
        const Vec2 box = o->rect.sizeDelta;
        if (box.x <= 0 || box.y <= 0) return;
        desktop::Pixels px;
        if (!texts.Render(*t, box.x, px)) return;
        // A line's ascent and descent may reach past a tight box a little; a wrapped extra
        // line or a word wider than its box may not.
        const float slackY = float(t->fontSize) * 0.35f;
        if (float(px.width) > box.x + 2 || float(px.height) > box.y + slackY)
            out.push_back(fmt::format("{}: \"{}\" ({} x {} in {} x {})", o->name, t->text, px.width, px.height, box.x, box.y));
    });
    return out;
}
}  // namespace

// The menus read cleanly at every window size and aspect from 800 × 600 to 3840 × 2160 and
// from 4:3 to 21:9: at each size, on each screen of a new player's way through a season match,
// no named text is wider or taller than its box.
TEST_F(GameInWindowTest, NoNamedTextOverflowsItsBoxAtAnyWindowSize) {
    struct Size {
        int w, h;
    };
    const std::vector<Size> sizes = {{800, 600}, {1280, 720}, {1920, 1080}, {1280, 500}, {2560, 1080}, {3840, 2160}};
    for (const char* language : {"English", "Spanish", "French", "Chinese"}) {
        for (const Size& size : sizes) {
            SCOPED_TRACE(fmt::format("{} at {}x{}", language, size.w, size.h));
            game_state::Reset();
            const fs::path here = data / fmt::format("{}-{}x{}", language, size.w, size.h);
            fs::create_directories(here);
            headless::Options o = GameOptions(here);
            std::vector<std::string> seen;
            o.extraCommand = [&](const std::vector<std::string>& w, std::ostream&, bool& ok) {
                if (w[0] != "shot") return false;
                ok = true;
                for (const std::string& line : OverflowingTexts(fe->renderer().texts())) seen.push_back(w[1] + " " + line);
                return true;
            };
            headless::Runner runner(o);
            std::stringstream script;
            script << "screen " << size.w << " " << size.h << " 96\nlanguage " << language << "\nstart\n"
                   << "seconds 2\nshot popup\npress Popup1\npress TickerGetMore\npress StorePrize\nseconds 2.5\nshot main\n"
                   << "press MainPlay\nseconds 1\nshot play\npress PlaySeason\nkey done\nframes 2\n"
                   << "seconds 1\nshot season-new\npress SeasonNTeamButton3\nseconds 1\nshot season\n"
                   << "press SeasonRPlay\nseconds 6\nshot match\npress Pause\nseconds 1\nshot pause\npress PopupTwo2\n"
                   << "seconds 45\nshot gameover\n";
            std::stringstream out;
            EXPECT_EQ(runner.RunScript(script, out), 0) << out.str();
            for (const std::string& s : seen) ADD_FAILURE() << s;
        }
    }
}
