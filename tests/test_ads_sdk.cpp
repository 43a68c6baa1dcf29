#include "platform/ads_sdk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "platform/log.h"

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Hooks every event of an advert into one ordered list of names.
struct Recorder {
    std::vector<std::string> seen;
    void Hook(Advert& advert) {
        advert.events.OnLoaded = [this] { seen.push_back("loaded"); };
        advert.events.OnFailedToLoad = [this](const AdError& e) { seen.push_back("failed " + e.message); };
        advert.events.OnOpening = [this] { seen.push_back("opening"); };
        advert.events.OnClosed = [this] { seen.push_back("closed"); };
        advert.events.OnUserEarnedReward = [this] { seen.push_back("reward"); };
    }
};

// Polls frame by frame for `seconds` of frame time.
void RunFor(DesktopAdsSdk& sdk, float seconds) {
    for (int frames = int(seconds / kFrame + 0.5f); frames > 0; --frames) sdk.Poll(kFrame);
}

bool HasCall(const DesktopAdsSdk& sdk, const std::string& call) {
    const auto& calls = sdk.Calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

}  // namespace

TEST(AdsSdk, CallbacksArriveOnlyFromPoll) {
    DesktopAdsSdk sdk;
    sdk.SetInitializeDelay(0);
    sdk.SetLoadDelay(0);
    std::vector<AdapterStatus> adapters;
    bool initialized = false;
    sdk.Initialize([&](const std::vector<AdapterStatus>& a) { initialized = true, adapters = a; });
    auto advert = sdk.CreateInterstitial("unit-i");
    Recorder rec;
    rec.Hook(*advert);
    advert->Load({});
    EXPECT_FALSE(initialized);
    EXPECT_TRUE(rec.seen.empty());
    EXPECT_FALSE(advert->IsLoaded());

    sdk.Poll(kFrame);
    EXPECT_TRUE(initialized);
    ASSERT_EQ(adapters.size(), 3u);
    EXPECT_TRUE(adapters[0].initialized);
    EXPECT_EQ(rec.seen, std::vector<std::string>{"loaded"});
    EXPECT_TRUE(advert->IsLoaded());

    advert->Show();
    EXPECT_EQ(rec.seen.size(), 1u);  // opening waits for the next poll
    sdk.Poll(kFrame);
    EXPECT_EQ(rec.seen.back(), "opening");
    EXPECT_FALSE(advert->IsLoaded());  // a shown advert is used up
}

TEST(AdsSdk, LoadCompletesAfterTheLoadDelay) {
    DesktopAdsSdk sdk;  // default delay: one second
    auto advert = sdk.CreateRewarded("unit-r");
    Recorder rec;
    rec.Hook(*advert);
    advert->Load({});
    RunFor(sdk, 0.9f);
    EXPECT_TRUE(rec.seen.empty());
    RunFor(sdk, 0.1f);
    EXPECT_EQ(rec.seen, std::vector<std::string>{"loaded"});
}

// Each kind shows for its own duration; only a rewarded advert run to its end earns.
TEST(AdsSdk, ShowClosesByItselfAfterItsDuration) {
    struct Case {
        AdKind kind;
        float duration;
        std::vector<std::string> expected;
    } cases[] = {
        {AdKind::Interstitial, 5.0f, {"loaded", "opening", "closed"}},
        {AdKind::Rewarded, 15.0f, {"loaded", "opening", "reward", "closed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        DesktopAdsSdk sdk;
        sdk.SetLoadDelay(0);
        auto advert = c.kind == AdKind::Rewarded ? sdk.CreateRewarded("u") : sdk.CreateInterstitial("u");
        Recorder rec;
        rec.Hook(*advert);
        advert->Load({});
        sdk.Poll(kFrame);
        advert->Show();
        sdk.Poll(kFrame);
        ASSERT_TRUE(sdk.ShowingAdvert());
        EXPECT_EQ(sdk.ShowingAdvert()->kind, c.kind);
        EXPECT_FLOAT_EQ(sdk.ShowingAdvert()->duration, c.duration);
        RunFor(sdk, c.duration - 2 * kFrame);
        EXPECT_EQ(rec.seen.back(), "opening");
        EXPECT_NEAR(sdk.ShowingAdvert()->elapsed, c.duration - kFrame, 1e-3f);
        sdk.Poll(kFrame);
        EXPECT_EQ(rec.seen, c.expected);
        EXPECT_FALSE(sdk.ShowingAdvert());
    }
}

TEST(AdsSdk, RewardedClosedEarlyEarnsNothing) {
    DesktopAdsSdk sdk;
    sdk.SetLoadDelay(0);
    auto advert = sdk.CreateRewarded("u");
    Recorder rec;
    rec.Hook(*advert);
    advert->Load({});
    sdk.Poll(kFrame);
    advert->Show();
    RunFor(sdk, 14.0f);
    sdk.CloseShowingAdvert();
    RunFor(sdk, 5.0f);
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"loaded", "opening", "closed"}));
}

// Held at its end (set through the settings words), an advert waits for the close button;
// closed then, it counts as run to its end. Closed before its end it earns nothing.
TEST(AdsSdk, AnAdvertHeldAtItsEndWaitsForTheCloseButton) {
    struct Case {
        AdKind kind;
        float closeAt;
        std::vector<std::string> expected;
    } cases[] = {
        {AdKind::Rewarded, 20.0f, {"loaded", "opening", "reward", "closed"}},
        {AdKind::Rewarded, 14.0f, {"loaded", "opening", "closed"}},
        {AdKind::Interstitial, 9.0f, {"loaded", "opening", "closed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.closeAt);
        DesktopAdsSdk sdk;
        sdk.Configure("load_delay=0 hold_at_end=1");
        auto advert = c.kind == AdKind::Rewarded ? sdk.CreateRewarded("u") : sdk.CreateInterstitial("u");
        Recorder rec;
        rec.Hook(*advert);
        advert->Load({});
        sdk.Poll(kFrame);
        advert->Show();
        RunFor(sdk, c.closeAt);
        ASSERT_TRUE(sdk.ShowingAdvert()) << "still on screen";
        EXPECT_LE(sdk.ShowingAdvert()->elapsed, sdk.ShowingAdvert()->duration + kFrame);
        sdk.CloseShowingAdvert();
        RunFor(sdk, 1.0f);
        EXPECT_EQ(rec.seen, c.expected);
        EXPECT_FALSE(sdk.ShowingAdvert());
    }
}

TEST(AdsSdk, InjectedLoadFailuresThenRecovery) {
    DesktopAdsSdk sdk;
    sdk.SetLoadDelay(0);
    sdk.SetFailNextLoads(2);
    auto advert = sdk.CreateInterstitial("u");
    Recorder rec;
    rec.Hook(*advert);
    for (int attempt = 0; attempt < 3; ++attempt) {
        advert->Load({});
        sdk.Poll(kFrame);
    }
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"failed No fill", "failed No fill", "loaded"}));
    EXPECT_TRUE(advert->IsLoaded());
}

TEST(AdsSdk, DestroyedOrReleasedAdvertsStaySilent) {
    DesktopAdsSdk sdk;
    sdk.SetLoadDelay(0);
    auto advert = sdk.CreateInterstitial("u");
    Recorder rec;
    rec.Hook(*advert);
    advert->Load({});
    sdk.Poll(kFrame);
    advert->Show();
    advert->Destroy();  // the opening queued by Show is dropped
    RunFor(sdk, 6.0f);
    EXPECT_EQ(rec.seen, std::vector<std::string>{"loaded"});
    EXPECT_FALSE(sdk.ShowingAdvert());

    auto other = sdk.CreateInterstitial("v");
    other->Load({});
    other.reset();
    RunFor(sdk, 2.0f);  // must not touch the released advert
}

// A handler may reload its own advert, as the game does on closing; that load waits a frame.
TEST(AdsSdk, HandlersMayReloadFromInsideACallback) {
    DesktopAdsSdk sdk;
    sdk.SetLoadDelay(0);
    auto advert = sdk.CreateInterstitial("u");
    int loads = 0;
    advert->events.OnLoaded = [&] { ++loads; };
    advert->events.OnClosed = [&] { advert->Load({}); };
    advert->Load({});
    sdk.Poll(kFrame);
    advert->Show();
    RunFor(sdk, 5.0f);
    EXPECT_EQ(loads, 1);
    sdk.Poll(kFrame);
    EXPECT_EQ(loads, 2);
}

TEST(AdsSdk, RecordsConsentAndRequestExtras) {
    DesktopAdsSdk sdk;
    sdk.SetMediationAGdprRequired(true);
    sdk.SetMediationAGdprConsent("0");
    sdk.SetMediationBConsentMetadata("gdpr.consent", true);
    sdk.SetMediationCConsentStatus(false, "1.0");
    auto advert = sdk.CreateRewarded("unit-r");
    advert->Load(AdRequest{{{"npa", "1"}}});
    for (const char* call : {"SetMediationAGdprRequired true", "SetMediationAGdprConsent 0",
                             "SetMediationBConsentMetadata gdpr.consent true",
                             "SetMediationCConsentStatus opted-out 1.0", "CreateRewarded unit-r",
                             "Load unit-r npa=1"})
        EXPECT_TRUE(HasCall(sdk, call)) << call;
}

TEST(AdsSdk, HostDefaultsToTheDesktopSdk) {
    EXPECT_NE(dynamic_cast<DesktopAdsSdk*>(&Ads::Get()), nullptr);
    auto sdk = std::make_unique<DesktopAdsSdk>();
    AdsSdk* raw = sdk.get();
    Ads::Set(std::move(sdk));
    EXPECT_EQ(&Ads::Get(), raw);
    Ads::Set(nullptr);
    EXPECT_NE(dynamic_cast<DesktopAdsSdk*>(&Ads::Get()), nullptr);
}

// As on a phone, the callbacks run on a thread of the SDK's own, and all of a frame's are in
// before Poll returns.
TEST(AdsSdk, CallbacksRunOnTheSdksOwnThread) {
    DesktopAdsSdk sdk;
    sdk.SetLoadDelay(0);
    auto advert = sdk.CreateInterstitial("u");
    std::thread::id seenOn;
    advert->events.OnLoaded = [&] { seenOn = std::this_thread::get_id(); };
    advert->Load({});
    sdk.Poll(kFrame);
    EXPECT_NE(seenOn, std::thread::id());
    EXPECT_NE(seenOn, std::this_thread::get_id());
}

// The fill rate leaves a share of the loads unfilled; our own house unit always fills.
TEST(AdsSdk, FillRateAndTheHouseUnit) {
    DesktopAdsSdk sdk;
    sdk.Configure("load_delay=0 fill_rate=0.25 seed=7 house_unit=house");
    int filled = 0, houseFilled = 0;
    auto advert = sdk.CreateInterstitial("u");
    auto house = sdk.CreateInterstitial("house");
    advert->events.OnLoaded = [&] { ++filled; };
    house->events.OnLoaded = [&] { ++houseFilled; };
    for (int i = 0; i < 400; ++i) {
        advert->Load({});
        house->Load({});
        sdk.Poll(kFrame);
    }
    EXPECT_NEAR(filled, 100, 30);
    EXPECT_EQ(houseFilled, 400);
}

// A reward set to come late arrives that long after the closing, even when the game has let
// go of the advert in between.
TEST(AdsSdk, RewardAfterTheClosing) {
    DesktopAdsSdk sdk;
    sdk.Configure("load_delay=0 rewarded_seconds=1 reward_after_close=0.05");
    auto advert = sdk.CreateRewarded("r");
    Recorder rec;
    rec.Hook(*advert);
    advert->Load({});
    sdk.Poll(kFrame);
    advert->Show();
    RunFor(sdk, 1.0f);
    EXPECT_EQ(rec.seen.back(), "closed");
    advert.reset();
    RunFor(sdk, 2 * kFrame);
    EXPECT_EQ(rec.seen.back(), "closed");
    sdk.Poll(kFrame);
    EXPECT_EQ(rec.seen.back(), "reward");
}

// Settings are key=number words; a bad one is skipped with one warning and the rest apply.
TEST(AdsSdk, ConfigureSkipsBadWords) {
    Log::SetEcho(false);
    Log::Clear();
    DesktopAdsSdk sdk;
    sdk.Configure("load_delay=abc fill_rate=0 colour=3 load_delay=0");
    EXPECT_TRUE(Log::Contains("\"load_delay=abc\" is not key=number"));
    EXPECT_TRUE(Log::Contains("unknown key \"colour\""));
    auto advert = sdk.CreateInterstitial("u");
    Recorder rec;
    rec.Hook(*advert);
    advert->Load({});
    sdk.Poll(kFrame);
    EXPECT_EQ(rec.seen, std::vector<std::string>{"failed No fill"});
    Log::SetEcho(true);
}

// The default stand-in reads its settings from the environment.
TEST(AdsSdk, DefaultStandInTakesTheEnvironmentsSettings) {
    ::setenv("QV_ADS_SETTINGS", "load_delay=0 fail_next=1", 1);
    Ads::Set(nullptr);
    auto& sdk = dynamic_cast<DesktopAdsSdk&>(Ads::Get());
    ::unsetenv("QV_ADS_SETTINGS");
    auto advert = sdk.CreateInterstitial("u");
    Recorder rec;
    rec.Hook(*advert);
    advert->Load({});
    sdk.Poll(kFrame);
    advert->Load({});
    sdk.Poll(kFrame);
    EXPECT_EQ(rec.seen, (std::vector<std::string>{"failed No fill", "loaded"}));
    Ads::Set(nullptr);
}
