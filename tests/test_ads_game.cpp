// The game's advert policy on the framework's test scene with the stand-in SDK: when an
// interstitial may show, when a video may be offered on the wall clock, the reward that comes
// after the closing, the audio ramps and the consent handed to every load.
#include "framework_fixture.h"

#include <algorithm>
#include <cmath>

#include "platform/ads_sdk.h"
#include "platform/datetime.h"
#include "platform/resources.h"
#include "platform/time.h"
#include "launch/app.h"

using namespace engine;

namespace {

// Records what the advert module reports to the game.
class VideoSpy : public Script {
public:
    const char* TypeName() const override { return "VideoSpy"; }
    const MessageTable& Messages() const override {
        static const auto table = MessagesOf<VideoSpy>().On("FinishedRewardedVideo", &VideoSpy::Finished).Build();
        return table;
    }
    void Finished(bool completed) { results.push_back(completed); }
    std::vector<bool> results;
};

class AdsGameTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        Prefs::Reload();
        auto owned = std::make_unique<DesktopAdsSdk>();
        sdk = owned.get();
        sdk->SetInitializeDelay(0);
        sdk->SetLoadDelay(0);
        Ads::Set(std::move(owned));
    }
    void TearDown() override {
        FrameworkTest::TearDown();
        Ads::Set(nullptr);
    }
    // The game scene with the SDK started as the launch scene starts it; adverts are loaded
    // after `settle` seconds (house 0.5 s, video 1.5 s, interstitial 61.5 s after the start).
    void StartGame(float settle, const std::string& preamble = "") {
        Start(0, 960, 640, preamble);
        Menus::DebugAds = true;
        M().StartRoutine("InitializeAds", Menus::InitializeAds());
        video = Obj("Camera")->Add<VideoSpy>();
        Seconds(settle);
        Log::TakeLines();
    }
    void Seconds(float s) { Run("seconds " + std::to_string(s) + "\n"); }
    // The "Ad debug: " lines since the last call.
    std::vector<std::string> AdLines() {
        std::vector<std::string> out;
        for (const auto& l : Log::TakeLines())
            if (l.text.rfind("Ad debug: ", 0) == 0) out.push_back(l.text.substr(10));
        return out;
    }
    std::string LastAdLine() {
        auto lines = AdLines();
        return lines.empty() ? "" : lines.back();
    }
    bool Called(const std::string& call) const {
        const auto& c = sdk->Calls();
        return std::find(c.begin(), c.end(), call) != c.end();
    }
    void RunAd() { Obj("Camera")->SendMessage("RunInterstitial", {}, Receiver::Optional); }
    DesktopAdsSdk* sdk = nullptr;
    VideoSpy* video = nullptr;
};

}  // namespace

// The three blocks of the interstitial, each with the seconds it still has to run, rounded up.
TEST_F(AdsGameTest, InterstitialBlocksReportWholeSecondsLeft) {
    StartGame(2);
    const float start = Menus::InitialInterstitialDelay - 480;  // the first run ever
    Seconds(300 - (Time::TimeF() - start));
    RunAd();
    EXPECT_EQ(LastAdLine(), "Interstitial not shown because too soon after launch. Eligible in 180s");

    Seconds(180);  // 480 s in: the first interstitial loaded long ago
    RunAd();
    EXPECT_EQ(LastAdLine(), "Interstitial ran");
    Seconds(300);  // it closed after 5 s and was loaded again 59 s later
    RunAd();
    EXPECT_EQ(LastAdLine(), "Interstitial not shown because showed one too recently. Eligible in 120s");

    Seconds(120);  // eligible again; a video now blocks interstitials for 300 s
    // Shown on a frame where single precision would read 200.00002 seconds left a hundred
    // seconds on (one frame in about fourteen is such a frame).
    auto singleLeft = [] { return std::ceil((Time::TimeF() + 300.0f) - float(Time::Now() + 100)); };
    for (int i = 0; i < 600 && singleLeft() == 200; ++i) Run("frames 1\n");
    ASSERT_EQ(singleLeft(), 201);
    AdLines();
    M().StartRoutine("RunVideo", M().RunVideo());
    EXPECT_EQ(LastAdLine(), "Rewarded video ran");
    Run("frames 6000\n");
    RunAd();
    EXPECT_EQ(LastAdLine(),
              "Interstitial not shown because rewarded video ran or was declined recently. Eligible in 200s");
    EXPECT_TRUE(Saver::GetBoolean("DeterminedAdSetting"));
    EXPECT_TRUE(Saver::GetBoolean("AdsEnabled"));
}

// The video offer on the device's clock: ten minutes apart, and a saved offer far in the
// future is pulled back to now.
TEST_F(AdsGameTest, VideoOfferFollowsTheWallClock) {
    StartGame(2, "date 12/24/2026 6:00:00 PM\n");
    ASSERT_TRUE(Menus::CachedVideo());
    struct Case {
        double offerMinutesAgo;
        bool loaded;
        bool offered;
        bool storedNow;  // "LastVideoOffer" is now afterwards
    } cases[] = {
        {5, true, false, false},
        {11, true, true, true},
        {11, false, false, false},
        {-30, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offerMinutesAgo);
        std::shared_ptr<Advert> keep = Menus::RewardedVideo;
        if (!c.loaded) Menus::RewardedVideo = sdk->CreateRewarded("not-loaded");
        DateTime now = WallClock::Now();
        DateTime before = now.AddSeconds(-c.offerMinutesAgo * 60);
        Saver::Set("LastVideoOffer", before);
        EXPECT_EQ(M().OfferVideo(), c.offered);
        EXPECT_NEAR(Saver::GetDate("LastVideoOffer") - (c.storedNow ? now : before), 0, 1);
        Menus::RewardedVideo = keep;
    }
}

// The reward may arrive after the closing: a tenth of a second is waited for it.
TEST_F(AdsGameTest, LateRewardIsWaitedForATenthOfASecond) {
    struct Case {
        float rewardAfterClose;
        bool closeEarly;
        bool paid;
    } cases[] = {{0, false, true}, {0.05f, false, true}, {0.2f, false, false}, {0, true, false}};
    StartGame(6);  // the house advert has shown and closed
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rewardAfterClose);
        sdk->SetRewardAfterClose(c.rewardAfterClose);
        ASSERT_TRUE(Menus::CachedVideo());
        M().StartRoutine("RunVideo", M().RunVideo());
        Seconds(c.closeEarly ? 3 : 15);
        if (c.closeEarly) sdk->CloseShowingAdvert();
        Seconds(0.5f);
        EXPECT_EQ(video->results, std::vector<bool>{c.paid});
        video->results.clear();
        EXPECT_TRUE(Menus::CachedVideo());  // loaded again at once after the closing
    }
}

// The sound fades out for an advert and back in after it; a closing with no opening before it
// has no volume to return to and leaves the sound alone.
TEST_F(AdsGameTest, AudioRampsAroundAnAdvert) {
    StartGame(6);
    Obj("Camera")->Add<AudioListener>();
    Audio::SetMasterVolume(0.8f);
    Obj("Camera")->SendMessage("UnMuteAudioForAd");
    Seconds(1);
    EXPECT_FLOAT_EQ(Audio::MasterVolume(), 0.8f);

    Obj("Camera")->SendMessage("MuteAudioForAd");
    Seconds(0.25f);
    EXPECT_NEAR(Audio::MasterVolume(), 0.4f, 0.03f);
    Seconds(0.3f);
    EXPECT_EQ(Audio::MasterVolume(), 0);
    Obj("Camera")->SendMessage("UnMuteAudioForAd");
    Seconds(0.6f);
    EXPECT_FLOAT_EQ(Audio::MasterVolume(), 0.8f);

    // A rewarded video does both by itself.
    M().StartRoutine("RunVideo", M().RunVideo());
    Seconds(1);
    EXPECT_EQ(Audio::MasterVolume(), 0);
    Seconds(15);
    EXPECT_FLOAT_EQ(Audio::MasterVolume(), 0.8f);
}

// The player's consent goes to the networks once the SDK is up, and a declined consent makes
// every request ask for non-personalised adverts.
TEST_F(AdsGameTest, ConsentReachesTheNetworksAndEveryRequest) {
    struct Case {
        int consent;
        std::vector<std::string> calls, absent;
    } cases[] = {
        {1,
         {"SetMediationAGdprRequired true", "SetMediationAGdprConsent 0", "SetMediationCConsentStatus opted-out 1.0"},
         {"SetMediationBConsentMetadata gdpr.consent true"}},
        {2,
         {"SetMediationAGdprRequired true", "SetMediationAGdprConsent 1",
          "SetMediationBConsentMetadata gdpr.consent true", "SetMediationCConsentStatus opted-in 1.0"},
         {}},
        {4, {"SetMediationAGdprRequired false"}, {"SetMediationAGdprConsent 0", "SetMediationAGdprConsent 1"}},
        {0, {}, {"SetMediationAGdprRequired false", "SetMediationAGdprRequired true"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.consent);
        TearDown();
        SetUp();
        Saver::Set("DataConsent", c.consent);
        StartGame(62);
        for (const auto& call : c.calls) EXPECT_TRUE(Called(call)) << call;
        for (const auto& call : c.absent) EXPECT_FALSE(Called(call)) << call;
        std::string npa = c.consent == 1 ? " npa=1" : "";
        for (const auto& unit : {Menus::HouseID, Menus::RewardedID, Menus::InterstitialID})
            EXPECT_TRUE(Called("Load " + unit + npa)) << unit;
    }
}

// Failed loads come again: the interstitial after 59 seconds, the video after 30.
TEST_F(AdsGameTest, FailedLoadsAreRetried) {
    sdk->SetFailNextLoads(2);  // the house advert's (not retried) and the video's
    StartGame(2);
    EXPECT_FALSE(Menus::CachedVideo());
    Seconds(30);
    EXPECT_TRUE(Menus::CachedVideo());
    sdk->SetFailNextLoads(1);
    Seconds(60);  // the interstitial's first load fails
    auto lines = AdLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Interstitial recache in 59s"), lines.end());
    EXPECT_FALSE(Menus::Interstitial->IsLoaded());
    Seconds(59);
    EXPECT_TRUE(Menus::Interstitial->IsLoaded());
}

// A free copy with adverts switched off in the scene never shows an interstitial, and the
// choice is made once: a later change of the setting does not undo it.
TEST_F(AdsGameTest, AdvertsOffIsDecidedOncePerInstallation) {
    StartGame(62);
    M().AdsEnabledFree = false;
    Menus::InitialInterstitialDelay = 0;
    ASSERT_TRUE(Menus::Interstitial->IsLoaded());
    RunAd();
    EXPECT_TRUE(AdLines().empty());
    EXPECT_FALSE(Called("Show " + Menus::InterstitialID));
    M().AdsEnabledFree = true;
    RunAd();
    EXPECT_FALSE(Called("Show " + Menus::InterstitialID));
}

// In a development build the test units replace ours, and a fourth finger opens the SDK's
// advert inspector.
TEST_F(AdsGameTest, DevelopmentBuildUsesTestUnitsAndOpensTheInspector) {
    Device::SetDevelopmentBuild(true);
    StartGame(2);
    EXPECT_EQ(Menus::InterstitialID, "qvads-test-unit/interstitial");
    EXPECT_EQ(Menus::RewardedID, "qvads-test-unit/rewarded");
    EXPECT_EQ(Menus::HouseID, App::AdGoogleHouseID);
    Run("down 0 10 10\ndown 1 20 10\ndown 2 30 10\nframes 1\n");
    EXPECT_FALSE(Called("OpenAdInspector"));
    Run("down 3 40 10\nframes 1\n");
    EXPECT_TRUE(Called("OpenAdInspector"));
    Run("up 0 10 10\nup 1 20 10\nup 2 30 10\nup 3 40 10\nframes 1\n");
}
