// The full-screen advert of the desktop game: drawn over the game, deaf to the game's input,
// closed only through its close button (mouse, finger or Escape) once it may be closed, and
// reporting the closing (and a full video's reward) to whoever showed it. Runs without an X
// server (SDL_VIDEODRIVER=offscreen, SDL_AUDIODRIVER=dummy).
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "tests/game_state.h"

#include "app/desktop/advert_overlay.h"
#include "app/desktop/frontend.h"
#include "app/desktop/game_keys.h"
#include "app/desktop/session.h"
#include "app/desktop/window.h"
#include "framework/menus.h"
#include "platform/ads_sdk.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/script.h"
#include "platform/widgets.h"
#include "tests/desktop_window.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
constexpr int kW = 640, kH = 360;
constexpr float kFrame = 1.0f / 60;

class AdvertWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fe = desktop_test::OpenWindow(kW, kH); }
    static void TearDownTestSuite() {
        fe.reset();
        Ads::Set(nullptr);
        SDL_Quit();
    }
    void SetUp() override {
        ASSERT_TRUE(fe) << "no window";
        game_state::Reset();
        data = game_state::TestDataFolder("qv-desktop-advert-");
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        game_state::Reset();
        Ads::Set(nullptr);
        fs::remove_all(data);
    }
    static DesktopAdsSdk* Sdk() { return dynamic_cast<DesktopAdsSdk*>(&Ads::Get()); }
    // The close button's middle in window coordinates (from the top left).
    static void ClosePoint(int& x, int& y) {
        Rect c = desktop::LayoutAdvert(kW, kH).close;
        x = int(c.x + c.width / 2), y = kH - int(c.y + c.height / 2);
    }
    static void Click(int x, int y) {
        desktop::PushMouseMotion(x, y);
        desktop::PushMouseButton(true, x, y);
        desktop::PushMouseButton(false, x, y);
    }
    static void Tap(int x, int y) {
        for (Uint32 type : {SDL_FINGERDOWN, SDL_FINGERUP}) {
            SDL_Event e{};
            e.type = type;
            e.tfinger.fingerId = 7;
            e.tfinger.x = float(x) / kW, e.tfinger.y = float(y) / kH;
            SDL_PushEvent(&e);
        }
    }
    static void Key(SDL_Keycode k) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        SDL_PushEvent(&e);
    }
    // The pixel at (x, y) from the bottom left of a freshly drawn frame.
    static std::array<int, 3> PixelAt(int x, int y) {
        fe->Draw();
        std::vector<unsigned char> rgb;
        int w = 0, h = 0;
        EXPECT_TRUE(fe->window().ReadRgb(rgb, w, h));
        if (x < 0 || y < 0 || x >= w || y >= h) return {-1, -1, -1};
        const unsigned char* p = &rgb[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }

    static inline std::unique_ptr<desktop::Frontend> fe;
    fs::path data;
};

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

// Records what the advert module reports to the game, and the menu buttons pressed.
class VideoSpy : public Script {
public:
    const char* TypeName() const override { return "VideoSpy"; }
    const MessageTable& Messages() const override {
        static const auto table = MessagesOf<VideoSpy>()
                                      .On("FinishedRewardedVideo", &VideoSpy::Finished)
                                      .On("ButtonWasPressed", &VideoSpy::Pressed)
                                      .Build();
        return table;
    }
    void Finished(bool completed) { results.push_back(completed); }
    void Pressed(const std::string& name) { pressed.push_back(name); }
    std::vector<bool> results;
    std::vector<std::string> pressed;
};
}  // namespace

// Each kind of advert with each way of closing it: before its time the close button, Escape
// and a tap do nothing (and the game under it hears none of them); once it may close, the
// same action closes it, the advert reports its closing (a rewarded one its reward too) and
// the game hears clicks again. The settings come as the desktop's --ads words.
TEST_F(AdvertWindowTest, TheCloseButtonWaitsForItsTimeAndNothingReachesTheGame) {
    enum How { Mouse, Escape, Finger };
    struct Case {
        AdKind kind;
        How how;
        float early, late;         // seconds after the opening of the two tries
        const char* countdown;     // beside the button at the early try
    } cases[] = {
        {AdKind::Rewarded, Mouse, 1.5f, 3.1f, "Reward in 2"},
        {AdKind::Rewarded, Escape, 2.5f, 3.1f, "Reward in 1"},
        {AdKind::Rewarded, Finger, 1.5f, 3.1f, "Reward in 2"},
        {AdKind::Interstitial, Mouse, 1.5f, 2.1f, "Close in 1"},
        {AdKind::Interstitial, Escape, 0.5f, 2.1f, "Close in 2"},
    };
    fs::create_directories(data / "pictures");
    std::vector<unsigned char> white(8 * 8 * 3, 255);
    ASSERT_TRUE(desktop::SavePng((data / "pictures" / "White.png").string(), white, 8, 8));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.kind == AdKind::Rewarded ? "rewarded" : "interstitial") << " " << c.how);
        desktop::UseAdsSettings("load_delay=0 interstitial_seconds=4 rewarded_seconds=3", true);
        Resources::SetRoot(QV_ASSETS_DIR);
        Resources::ClearSearchRoots();
        Resources::AddPictureRoot((data / "pictures").string());
        Engine::Init(false, 60);
        Device::SetScreen(kW, kH, 96);
        // The game: one white button over the whole window.
        ASSERT_TRUE(Engine::LoadSceneFromText(
            R"({"objects": [{"name": "UI", "components": [{"type": "Canvas"}], "children": [
              {"name": "Game", "rect": {"size": [640, 360]}, "components": [{"type": "Image", "picture": "White"}, {"type": "Button"}]}]}]})"));
        int gameClicks = 0, closed = 0, rewards = 0;
        Engine::Find("Game")->Get<Button>()->AddListener([&] { ++gameClicks; });
        auto frames = [](float seconds) {
            for (int i = int(std::lround(seconds / kFrame)); i > 0; --i) {
                fe->PumpEvents();
                Engine::RunFrame(kFrame);
            }
        };
        auto advert = c.kind == AdKind::Rewarded ? Sdk()->CreateRewarded("unit") : Sdk()->CreateInterstitial("unit");
        advert->events.OnClosed = [&] { ++closed; };
        advert->events.OnUserEarnedReward = [&] { ++rewards; };
        advert->Load({});
        frames(2 * kFrame);
        ASSERT_TRUE(advert->IsLoaded());
        advert->Show();
        frames(2 * kFrame);
        ASSERT_TRUE(Sdk()->ShowingAdvert());
        EXPECT_FLOAT_EQ(Sdk()->ShowingAdvert()->duration, c.kind == AdKind::Rewarded ? 3.0f : 4.0f);
        frames(c.early - 2 * kFrame);
        EXPECT_TRUE(fe->advert().Active());
        EXPECT_EQ(desktop::AdvertCountdown(*Sdk()->ShowingAdvert()), c.countdown);
        auto backdrop = PixelAt(10, kH / 2);
        EXPECT_LT(backdrop[0] + backdrop[1] + backdrop[2], 150) << "the advert covers the white game";

        int x = 0, y = 0;
        ClosePoint(x, y);
        auto attempt = [&] {
            if (c.how == Mouse) Click(x, y);
            else if (c.how == Finger) Tap(x, y);
            else Key(SDLK_ESCAPE);
            frames(2 * kFrame);
        };
        attempt();
        Click(kW / 2, kH / 2);  // the middle of the game's button
        frames(2 * kFrame);
        EXPECT_TRUE(Sdk()->ShowingAdvert()) << "too early to close";
        EXPECT_EQ(closed, 0);

        frames(c.late - c.early - 4 * kFrame);
        Click(kW / 2, kH / 2);  // away from the close button: nothing
        frames(2 * kFrame);
        ASSERT_TRUE(Sdk()->ShowingAdvert());
        EXPECT_EQ(desktop::AdvertCountdown(*Sdk()->ShowingAdvert()), "");
        attempt();
        EXPECT_FALSE(Sdk()->ShowingAdvert()) << "closed";
        EXPECT_FALSE(fe->advert().Active());
        frames(0.2f);
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(rewards, c.kind == AdKind::Rewarded ? 1 : 0);
        EXPECT_EQ(gameClicks, 0) << "the game heard a click under the advert";
        auto game = PixelAt(10, kH / 2);
        EXPECT_GT(game[0] + game[1] + game[2], 700) << "the game shows again";
        Click(kW / 2, kH / 2);
        frames(3 * kFrame);
        EXPECT_EQ(gameClicks, 1) << "and hears clicks again";
        Engine::Shutdown();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

// The game's own adverts in the window: the house advert the game shows at the start and its
// rewarded video, as the game-over screen shows it, each held on the screen until the player
// closes it. The game hears no Escape and no click meanwhile and is told of a video watched
// to its end.
TEST_F(AdvertWindowTest, TheGamesAdvertsWaitForThePlayerAndTheVideoPaysItsReward) {
    desktop::UseAdsSettings("initialize_delay=0 load_delay=0 rewarded_seconds=3", true);
    std::string error;
    ASSERT_TRUE(desktop::StartGame(GameOptions(data), true, error, [] { desktop::PrepareReturningPlayer("Kicker"); }))
        << error;
    auto frames = [](float seconds) {
        for (int i = int(std::lround(seconds / kFrame)); i > 0; --i) ASSERT_TRUE(desktop::PlayFrame(*fe, kFrame));
    };
    Menus* m = Menus::Menu;
    ASSERT_NE(m, nullptr);
    m->StartRoutine("InitializeAds", Menus::InitializeAds());
    frames(1.5f);  // the house advert loads 0.5 s after the start and shows at once
    ASSERT_TRUE(Sdk()->ShowingAdvert());
    EXPECT_EQ(Sdk()->ShowingAdvert()->kind, AdKind::Interstitial);
    Key(SDLK_ESCAPE);
    frames(0.2f);
    EXPECT_TRUE(Sdk()->ShowingAdvert()) << "not yet closable";
    EXPECT_FALSE(desktop::QuitQuestionOpen()) << "Escape went to the advert, not the menus";
    frames(4.5f);  // past its own five seconds: still held
    ASSERT_TRUE(Sdk()->ShowingAdvert());
    int x = 0, y = 0;
    ClosePoint(x, y);
    Click(x, y);
    frames(1);
    EXPECT_FALSE(Sdk()->ShowingAdvert());
    EXPECT_FALSE(m->HouseInterstitial) << "the game let its closed house advert go";

    ASSERT_TRUE(Menus::CachedVideo());
    auto* spy = m->object()->Add<VideoSpy>();
    int playX = 0, playY = 0;
    ASSERT_TRUE(desktop::WindowPointOf(Engine::Find("MainPlay"), *fe, playX, playY));
    m->StartRoutine("RunVideo", m->RunVideo());
    frames(1);
    ASSERT_TRUE(Sdk()->ShowingAdvert());
    EXPECT_EQ(Sdk()->ShowingAdvert()->kind, AdKind::Rewarded);
    Key(SDLK_ESCAPE);
    Click(playX, playY);
    frames(3.5f);  // past its length: held on the screen
    ASSERT_TRUE(Sdk()->ShowingAdvert());
    EXPECT_FALSE(desktop::QuitQuestionOpen());
    EXPECT_TRUE(spy->results.empty());
    Click(x, y);
    frames(0.5f);
    EXPECT_FALSE(Sdk()->ShowingAdvert());
    EXPECT_EQ(spy->results, std::vector<bool>{true});
    frames(2);
    EXPECT_TRUE(spy->pressed.empty()) << "the click on Play under the advert reached the menus";
    ASSERT_TRUE(desktop::ClickWidget("MainPlay", *fe, [&] { frames(kFrame); }));
    frames(1);
    EXPECT_EQ(spy->pressed, std::vector<std::string>{"MainPlay"}) << "a click once it closed does";
    desktop::StopGame();
}
