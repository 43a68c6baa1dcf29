// The launch scene against a scripted server: the launch order and its timings on the virtual
// clock (logo, consent with and without its screen, the server check required and not, the
// advert wait), the consent answer read as plain text, a lookup that is rejected or never
// answers, and the server check with the server down, with and without offline play.
#include <gtest/gtest.h>

#include "game_state.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/headless_runner.h"
#include "career/saver.h"
#include "framework/menus.h"
#include "launch/splash.h"
#include "platform/ads_sdk.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/widgets.h"
#include "services/remotes.h"
#include "services/server_url.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

const std::string kRoot = "https://games.test";
const std::string kCheck = kRoot + "/System/FootballQuorvane/checkUnlocks.php?tag=dev_1&DeviceID=dev_1";
const std::string kConsent = kRoot + "/consent";
const std::string kSynced = "3:ABC123::1798135200";  // a profile answer with the server time
const std::string kOutside = R"({"is_request_in_eea_or_unknown": false})";
const std::string kInside = R"({"is_request_in_eea_or_unknown":true})";

// The logo's f reaches 1 after 1 / 0.33 seconds of frames.
constexpr double kLogoEnd = 1 / 0.33;
constexpr double kFrame = 1.0 / 60;
constexpr float kAdsDelay = 0.2f;  // the advertising SDK's start-up in these tests

class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = game_state::TestDataFolder("qv-launch-");
        game_state::Reset();
        Splash::ResetForTests();
        Device::SetId("dev_1");
    }
    void TearDown() override {
        runner.reset();
        Ads::Set(nullptr);
        SetServerRoot("");
        Menus::ResetForTests();
        Remotes::ResetForTests();
        Saver::ResetForTests();
        Splash::ResetForTests();
        fs::remove_all(data);
    }
    // Starts the launch scene with these answers; `configure` sets the launch script's fields
    // before its first frame.
    void Begin(FakeHttpAnswer check, FakeHttpAnswer consent, const std::function<void(Splash&)>& configure = {}) {
        headless::Options o;
        o.assetsDir = QV_ASSETS_DIR;
        o.scenes = {"scenes/launch.json", "scenes/game.json"};
        o.dataDir = data.string();
        runner = std::make_unique<headless::Runner>(o);
        if (!sdkSet) {
            auto sdk = std::make_unique<DesktopAdsSdk>();
            sdk->SetInitializeDelay(kAdsDelay);
            Ads::Set(std::move(sdk));
        }
        SetServerRoot(kRoot);
        fake = &FakeHttpTransport::Install();
        fake->Answer(kCheck, std::move(check));
        fake->Answer(kConsent, std::move(consent));
        Run("screen 960 640 160\nstart 0\n");
        Object* launch = Engine::Find("Launch");
        ASSERT_NE(launch, nullptr);
        splash = launch->Get<Splash>();
        ASSERT_NE(splash, nullptr);
        // The game's scene requires the server check and allows offline play; the tests start
        // from the script's defaults.
        splash->RequireInternetCheckIn = false;
        splash->AllowOfflinePlay = false;
        if (configure) configure(*splash);
    }
    std::string Run(const std::string& script) { return game_state::RunScript(*runner, script); }
    // Frames until the game scene's framework exists; the game time then (or -1 past `limit`).
    double UntilGameScene(double limit = 60) {
        while (!Menus::Menu) {
            if (Time::Now() > limit) return -1;
            Run("frames 1\n");
        }
        return Time::Now();
    }
    // Frames until `what` holds; the game time then (or -1 past `limit`).
    double Until(const std::function<bool()>& what, double limit = 60) {
        while (!what()) {
            if (Time::Now() > limit) return -1;
            Run("frames 1\n");
        }
        return Time::Now();
    }
    bool Active(const std::string& name) {
        Object* o = Engine::FindIncludingInactive(name);
        return o && o->activeInHierarchy();
    }
    int Sent(const std::string& url) {
        int n = 0;
        for (const auto& r : fake->Requests()) n += r.url == url;
        return n;
    }
    std::string Label(const std::string& path) {
        Object* o = Engine::FindIncludingInactive(path);
        Text* t = o ? o->Get<Text>() : nullptr;
        return t ? t->text : "<none>";
    }

    fs::path data;
    std::unique_ptr<headless::Runner> runner;
    FakeHttpTransport* fake = nullptr;
    Splash* splash = nullptr;
    bool sdkSet = false;  // the test gave its own advertising SDK
};

TEST(LaunchConsentAnswer, IsReadAsPlainTextAfterTheFieldQuoteAndColon) {
    using A = Splash::ConsentAnswer;
    struct Case {
        const char* answer;
        A expected;
    } cases[] = {
        {R"({"is_request_in_eea_or_unknown":true})", A::InRegion},
        {R"({"is_request_in_eea_or_unknown": true})", A::InRegion},
        {R"({"is_request_in_eea_or_unknown":false})", A::OutsideRegion},
        {"{\"is_request_in_eea_or_unknown\":\t\n false}", A::OutsideRegion},
        {R"({"is_request_in_eea_or_unknown" : true})", A::Missing},  // a blank before the colon
        {R"({"is_request_in_eea":true})", A::Missing},
        {R"({"is_request_in_eea_or_unknown":"true"})", A::Unknown},
        {R"({"is_request_in_eea_or_unknown":null})", A::Unknown},
        {R"({"is_request_in_eea_or_unknown":)", A::Unknown},
        {"", A::Missing},
    };
    for (const Case& c : cases) EXPECT_EQ(Splash::ReadConsentAnswer(c.answer, c.answer), c.expected) << c.answer;
    // The field is looked for in the answer as received, the value read in the replaced text.
    EXPECT_EQ(Splash::ReadConsentAnswer("{}", kInside), A::Missing);
    EXPECT_EQ(Splash::ReadConsentAnswer(kOutside, kInside), A::InRegion);
}

// Logo, lookup outside the region (no screen), the 1.5-second pause of the server check, the
// advert SDK ready before its wait, 0.25 seconds and the load: the game scene takes over with
// "Remote" and its one unlock check.
TEST_F(LaunchTest, OrderAndTimingsWithoutTheConsentScreen) {
    Begin(FakeHttpAnswer(kSynced), FakeHttpAnswer(kOutside));
    Run("frames 1\n");
    EXPECT_TRUE(Active("TarvolinSplashUI"));
    EXPECT_TRUE(Active("GameSplashUI"));
    EXPECT_EQ(splash->TarvolinScaling.reference, (Vec2{2436, 2}));  // landscape
    EXPECT_FALSE(splash->GameSplashScaling.matchHeight);
    EXPECT_EQ(Sent(kCheck), 1);

    Run("seconds 2.9\n");
    EXPECT_EQ(Sent(kConsent), 0) << "the lookup waits for 3 seconds of logo";
    const double asked = Until([&] { return Sent(kConsent) == 1; });
    EXPECT_NEAR(asked, 3.0, 2 * kFrame);
    EXPECT_TRUE(Active("TarvolinSplashUI"));
    const double logoOff = Until([&] { return !Active("TarvolinSplashUI"); });
    EXPECT_NEAR(logoOff, kLogoEnd, 2 * kFrame);

    const double loaded = UntilGameScene();
    // 3 s, the lookup and the sign-in (a few frames), 1.5 s, 0.25 s and the load's frames.
    EXPECT_NEAR(loaded, 3.0 + 1.5 + 0.25, 10 * kFrame);
    EXPECT_GT(loaded, 3.0 + 1.5 + 0.25);
    EXPECT_EQ(Saver::GetInt("DataConsent"), 4);
    EXPECT_TRUE(Splash::AdsReady());
    Run("seconds 2\n");
    EXPECT_TRUE(Active("Remote"));
    EXPECT_FALSE(Active("GameSplashUI"));
    EXPECT_EQ(Engine::FindIncludingInactive("Launch"), nullptr);
    EXPECT_EQ(Sent(kCheck), 1) << "the game scene found Remote and started no second check";
    EXPECT_TRUE(Remotes::ServerTimeSynced);
}

// The loading bar creeps only while the consent screen exists and is hidden; the fill follows
// the load and never passes 324 units.
TEST_F(LaunchTest, TheConsentScreenHoldsTheLaunchUntilAButtonHidesIt) {
    Begin(FakeHttpAnswer(kSynced), FakeHttpAnswer(kInside));
    const double shown = Until([&] { return Active("DataConsent"); });
    EXPECT_NEAR(shown, 3.0, 3 * kFrame);
    // The bar creeps only once the screen exists and is hidden: not before the lookup.
    const float width = splash->LoadingBarWidth;
    EXPECT_LT(width, 5 * 3 * kFrame);
    Run("seconds 20\n");
    EXPECT_EQ(Menus::Menu, nullptr) << "the launch waits for the player";
    EXPECT_FLOAT_EQ(splash->LoadingBarWidth, width);
    EXPECT_NEAR(splash->FillWidthUnits(), 0.75f * width, 1e-3);
    EXPECT_TRUE(Active("PrivacyTextAndroid"));
    EXPECT_FALSE(Active("PrivacyTextiOS"));

    Run("press PrivacyPolicyButton\nlog\n");
    EXPECT_TRUE(Log::Contains("Opened URL: https://www.tarvolin.com/privacy-policy.pdf"));
    Run("press DeclineButton\n");
    const double pressed = Time::Now();
    EXPECT_FALSE(Active("DataConsent"));
    EXPECT_EQ(Saver::GetInt("DataConsent"), 1);
    float fillMax = 0;
    double loaded = -1;
    while (!Menus::Menu && Time::Now() < pressed + 10) {
        Run("frames 1\n");
        if (!Menus::Menu) fillMax = std::max(fillMax, splash->FillWidthUnits());
        else loaded = Time::Now();
    }
    EXPECT_NEAR(loaded - pressed, 1.5 + 0.25, 10 * kFrame);
    EXPECT_LE(fillMax, 324.0f);
    EXPECT_GT(fillMax, 0.75f * (width + (464 - width) * 0.45f)) << "the fill follows the load";
    // The store on disk has the choice: a new launch asks no more.
    Saver::ResetForTests();
    EXPECT_EQ(Saver::GetInt("DataConsent"), 1);
}

TEST_F(LaunchTest, AStoredChoiceMakesNoLookupAndAcceptStoresTwo) {
    Saver::SetInt("DataConsent", 2);
    Saver::Save();
    Begin(FakeHttpAnswer(kSynced), FakeHttpAnswer(kInside));
    ASSERT_GT(UntilGameScene(), 0);
    EXPECT_EQ(Sent(kConsent), 0);
    EXPECT_EQ(Saver::GetInt("DataConsent"), 2);
}

TEST_F(LaunchTest, AcceptStoresTwoAndTheDevelopmentAidAsksEvenWithAChoice) {
    Device::SetDevelopmentBuild(true);
    Saver::SetInt("DataConsent", 1);
    Begin(FakeHttpAnswer(kSynced), FakeHttpAnswer(kOutside), [](Splash& s) { s.DebugDataConsent = true; });
    // The aid replaces the answer by "in the region" and waits 2 seconds before the screen.
    const double shown = Until([&] { return Active("DataConsent"); });
    EXPECT_NEAR(shown, 3.0 + 2.0, 4 * kFrame);
    Run("press AcceptButton\n");
    EXPECT_EQ(Saver::GetInt("DataConsent"), 2);
    EXPECT_GT(UntilGameScene(), 0);
}

// A lookup that is refused, fails or never answers leaves the choice undecided, logs why and
// holds the launch no longer than its 10 seconds.
TEST_F(LaunchTest, AFailedLookupIsLoggedAndTheLaunchGoesOn) {
    struct Case {
        const char* what;
        FakeHttpAnswer answer;
        const char* logged;
        double lookupSeconds;
    } cases[] = {
        {"refused", FakeHttpAnswer("forbidden", 403), "Data consent error - Web request error", 0},
        {"no network", FakeHttpAnswer::Failure("connection refused"), "Data consent error - Web request error", 0},
        {"no answer", FakeHttpAnswer(kInside, 200, 100000), "Data consent error - Server didn't respond in time", 10},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Begin(FakeHttpAnswer(kSynced), c.answer);
        const double loaded = UntilGameScene();
        EXPECT_NEAR(loaded, 3.0 + c.lookupSeconds + 1.5 + 0.25, 12 * kFrame);
        EXPECT_TRUE(Log::Contains(c.logged));
        EXPECT_EQ(Saver::GetInt("DataConsent"), 0);
        TearDown();
        SetUp();
    }
}

// Required with a server that answers: no popup and no 1.5-second pause.
TEST_F(LaunchTest, ARequiredCheckThatSucceedsSkipsThePause) {
    Begin(FakeHttpAnswer(kSynced), FakeHttpAnswer(kOutside), [](Splash& s) { s.RequireInternetCheckIn = true; });
    const double loaded = UntilGameScene();
    EXPECT_NEAR(loaded, 3.0 + kAdsDelay + 0.25, 10 * kFrame);
    EXPECT_FALSE(Log::Contains("Missing Splash Server UI"));
}

// Without its popup the required check is skipped with one error, even with the server down.
TEST_F(LaunchTest, ARequiredCheckWithoutItsPopupLogsAndGoesOn) {
    Begin(FakeHttpAnswer::Failure("connection refused"), FakeHttpAnswer(kOutside), [](Splash& s) {
        s.RequireInternetCheckIn = true;
        Engine::FindIncludingInactive("PopupUI")->Destroy();
    });
    EXPECT_NEAR(UntilGameScene(), 3.0 + kAdsDelay + 0.25, 10 * kFrame);
    EXPECT_TRUE(Log::Contains("Missing Splash Server UI"));
}

TEST_F(LaunchTest, ServerDownWithOfflinePlayShowsBothButtonsAndGoesOnOffline) {
    Begin(FakeHttpAnswer::Failure("connection refused"), FakeHttpAnswer(kOutside), [](Splash& s) {
        s.RequireInternetCheckIn = true;
        s.AllowOfflinePlay = true;
    });
    const double shown = Until([&] { return Active("Popup"); }, 30);
    EXPECT_NEAR(shown, 3.0 + 0.5, 10 * kFrame);
    EXPECT_TRUE(Active("PopupTwo1"));
    EXPECT_TRUE(Active("PopupTwo2"));
    EXPECT_EQ(Label("PopupUI/Popup/PopupButtons/PopupTwo1/PopupButton1Text"), "PLAY OFFLINE");
    EXPECT_EQ(Label("PopupUI/Popup/PopupButtons/PopupTwo2/PopupButton2Text"), "TRY AGAIN");
    EXPECT_EQ(Label("PopupUI/Popup/PopupImage/PopupText"), "Server Error");
    // Held for 20 seconds with the consent screen hidden: the bar has crept to its 80 units.
    Run("seconds 20\n");
    EXPECT_EQ(Menus::Menu, nullptr);
    EXPECT_FLOAT_EQ(splash->LoadingBarWidth, 80);
    EXPECT_NEAR(splash->FillWidthUnits(), 60, 1e-3);
    Run("press PopupTwo1\n");
    EXPECT_TRUE(Remotes::PlayOffline);
    const double pressed = Time::Now();
    EXPECT_NEAR(UntilGameScene() - pressed, 0.25, 10 * kFrame);
}

// A server that never answers: the popup comes after the unlock check's 16 seconds.
TEST_F(LaunchTest, ASilentServerShowsThePopupAfterTheCheckTimesOut) {
    Begin(FakeHttpAnswer(kSynced, 200, 100000), FakeHttpAnswer(kOutside), [](Splash& s) {
        s.RequireInternetCheckIn = true;
        s.AllowOfflinePlay = true;
    });
    const double shown = Until([&] { return Active("Popup"); }, 30);
    EXPECT_NEAR(shown, 16.0, 4 * kFrame) << "the check's time-out";
    EXPECT_GE(shown, 16.0);
}

// A tall screen: the maker's screen maps the height to 2436 units, the splash matches the height.
TEST_F(LaunchTest, ATallScreenScalesByItsHeight) {
    Begin(FakeHttpAnswer(kSynced), FakeHttpAnswer(kOutside));
    runner.reset();
    headless::Options o;
    o.assetsDir = QV_ASSETS_DIR;
    o.scenes = {"scenes/launch.json", "scenes/game.json"};
    o.dataDir = data.string();
    runner = std::make_unique<headless::Runner>(o);
    Run("screen 640 960 160\nstart 0\nframes 1\n");
    Splash* tall = Engine::Find("Launch")->Get<Splash>();
    EXPECT_EQ(tall->TarvolinScaling.reference, (Vec2{2, 2436}));
    EXPECT_TRUE(tall->GameSplashScaling.matchHeight);
    EXPECT_FLOAT_EQ(tall->GameSplashScaling.unitPixels, 960 / 1000.0f);
    EXPECT_FLOAT_EQ(Engine::Find("LoadingBar")->rect.sizeDelta.x, 369 * 0.96f);
}

// Without offline play the player can only retry; a retry starts a fresh unlock check, and an
// answer without a server time counts as a failed check.
TEST_F(LaunchTest, ServerDownWithoutOfflinePlayRetriesUntilTheServerAnswers) {
    Begin(FakeHttpAnswer("1:ABC123"), FakeHttpAnswer(kOutside), [](Splash& s) { s.RequireInternetCheckIn = true; });
    ASSERT_GT(Until([&] { return Active("Popup"); }, 30), 0);
    EXPECT_FALSE(Active("PopupTwo1"));
    Run("press PopupTwo2\n");
    EXPECT_EQ(Sent(kCheck), 2);
    ASSERT_GT(Until([&] { return Active("Popup"); }, 30), 0) << "the second failure shows it again";
    fake->Answer(kCheck, FakeHttpAnswer(kSynced));
    Run("press PopupTwo2\n");
    EXPECT_EQ(Sent(kCheck), 3);
    const double pressed = Time::Now();
    const double loaded = UntilGameScene();
    EXPECT_NEAR(loaded - pressed, 0.5 + 0.25, 12 * kFrame);
    EXPECT_FALSE(Remotes::PlayOffline);
}

// The advert wait ends as soon as the SDK reports itself up, and gives up after 6 seconds.
TEST_F(LaunchTest, TheAdvertWaitEndsWhenTheSdkIsReady) {
    for (float delay : {3.0f, 1000.0f}) {
        SCOPED_TRACE(delay);
        auto sdk = std::make_unique<DesktopAdsSdk>();
        sdk->SetInitializeDelay(delay);
        Ads::Set(std::move(sdk));
        sdkSet = true;
        Begin(FakeHttpAnswer(kSynced), FakeHttpAnswer(kOutside), [](Splash& s) { s.DebugAds = true; });
        const double loaded = UntilGameScene();
        EXPECT_EQ(Log::Contains("Ads initialized during splash"), delay < 6);
        // The SDK starts right after the lookup (3 s); its wait starts 1.5 s later.
        const double waitEnds = delay < 6 ? 3.0 + delay : 3.0 + 1.5 + 6;
        EXPECT_NEAR(loaded, waitEnds + 0.25, 12 * kFrame);
        TearDown();
        SetUp();
    }
}

}  // namespace
