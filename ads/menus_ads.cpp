// Adverts, the loading side: the SDK's start at launch, the consent handed to the mediation
// networks, loading ("caching") the three units and loading them again after use or failure,
// the per-frame handling of what the SDK's callbacks raised, the audio ramps around every
// advert and the advert hold of the keyboard. The policy of when an advert may show lives in
// menus_ads_policy.cpp.
#include <fmt/format.h>

#include "career/saver.h"
#include "framework/menus.h"
#include "platform/ads_sdk.h"
#include "platform/device.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/media.h"
#include "platform/resources.h"
#include "platform/time.h"
#include "launch/app.h"

using namespace engine;

namespace {

// The ad network's published test units, used by development builds so that no real advert
// is ever requested while we work on the game.
const char* const kTestInterstitialID = "qvads-test-unit/interstitial";
const char* const kTestRewardedID = "qvads-test-unit/rewarded";

// The inspector's closing error code, raised by its callback (-1: none to report).
std::atomic<int> g_inspectorError{-1};

void AdDebug(const std::string& text) {
    if (Menus::DebugAds) Log::Info("Ad debug: " + text);
}

// A request for the next load; a player who declined data use gets non-personalised adverts.
AdRequest BuildAdRequest() {
    AdRequest request;
    if (Saver::GetInt("DataConsent") == 1) request.extras["npa"] = "1";
    return request;
}

}  // namespace

// Starts the SDK and picks the unit ids for this storefront. Started by the launch scene.
Routine Menus::InitializeAds() {
    Ads::Get().Initialize([](const std::vector<AdapterStatus>& adapters) {
        AdSDKInitialized = true;
        if (!DebugAds) return;
        Log::Info("Ad debug: SDK initialized");
        for (const auto& a : adapters)
            Log::Info("Adapter: " + a.name + (a.initialized ? " is initialized." : " not ready."));
    });
    if (OnGoogleStorefront()) {
        InterstitialID = App::AdGoogleInterstitialID;
        RewardedID = App::AdGoogleRewardedID;
        HouseID = App::AdGoogleHouseID;
    } else {
        InterstitialID = App::AdAmazonInterstitialID;
        RewardedID = App::AdAmazonRewardedID;
        HouseID = App::AdAmazonHouseID;
    }
    if (Device::IsDevelopmentBuild()) {
        InterstitialID = kTestInterstitialID;
        RewardedID = kTestRewardedID;
    }
    co_return;
}

void Menus::StartAdsCache() { StartRoutine("InitializeAdsCache", InitializeAdsCache()); }

// The game scene's advert start: blocks interstitials for the first minutes of the run,
// waits for the SDK, hands the player's consent to the networks and loads the units in turn.
Routine Menus::InitializeAdsCache() {
    float delay = 240;
    if (Prefs::GetString("FirstAdEver").empty()) {
        Prefs::SetString("FirstAdEver", "No");
        delay = 480;
    }
    InitialInterstitialDelay = Time::TimeF() + delay;

    while (!AdSDKInitialized) co_await NextFrame();

    AdsSdk& sdk = Ads::Get();
    switch (Saver::GetInt("DataConsent")) {
        case 4:  // outside the consent region
            sdk.SetMediationAGdprRequired(false);
            break;
        case 1:  // declined
            sdk.SetMediationAGdprRequired(true);
            sdk.SetMediationAGdprConsent("0");
            sdk.SetMediationCConsentStatus(false, "1.0");
            break;
        case 2:  // accepted
            sdk.SetMediationAGdprRequired(true);
            sdk.SetMediationAGdprConsent("1");
            sdk.SetMediationBConsentMetadata("gdpr.consent", true);
            sdk.SetMediationCConsentStatus(true, "1.0");
            break;
        default:
            break;
    }

    co_await Wait(0.5);
    CacheHouseAd();
    co_await Wait(1);
    CacheRewardedVideo();
    co_await Wait(60);
    CacheInterstitial();
}

// A fresh interstitial in place of the last one, loading.
void Menus::CacheInterstitial() {
    AdDebug("Interstitial begin cache");
    AdRequest request = BuildAdRequest();
    if (Interstitial) Interstitial->Destroy();
    Interstitial = Ads::Get().CreateInterstitial(InterstitialID);
    AdEvents& e = Interstitial->events;
    e.OnLoaded = [] { AdMobInterstitialOnAdLoaded = true; };
    e.OnFailedToLoad = [](const AdError&) { AdMobInterstitialOnAdFailedToLoad = true; };
    e.OnOpening = [] { AdMobInterstitialOnAdOpening = true; };
    e.OnClosed = [] { AdMobInterstitialOnAdClosed = true; };
    Interstitial->Load(request);
}

// A fresh rewarded video, loading.
void Menus::CacheRewardedVideo() {
    AdDebug("Rewarded video begin cache");
    AdRequest request = BuildAdRequest();
    RewardedVideo = Ads::Get().CreateRewarded(RewardedID);
    AdEvents& e = RewardedVideo->events;
    e.OnLoaded = [] { AdMobRewardedOnAdLoaded = true; };
    e.OnFailedToLoad = [](const AdError&) { AdMobRewardedOnAdFailedToLoad = true; };
    e.OnOpening = [] { AdMobRewardedOnAdOpening = true; };
    e.OnUserEarnedReward = [] { AdMobRewardedOnUserEarnedReward = true; };
    e.OnClosed = [] { AdMobRewardedOnAdClosed = true; };
    RewardedVideo->Load(request);
}

// Our own promotion, loaded once per run; it shows itself as soon as it has loaded.
void Menus::CacheHouseAd() {
    AdRequest request = BuildAdRequest();
    HouseInterstitial = Ads::Get().CreateInterstitial(HouseID);
    AdEvents& e = HouseInterstitial->events;
    e.OnLoaded = [flag = AdMobHouseOnAdLoaded] { *flag = true; };
    e.OnClosed = [flag = AdMobHouseOnAdClosed] { *flag = true; };
    HouseInterstitial->Load(request);
}

Routine Menus::RecacheInterstitial(int32_t Delay) {
    AdDebug(fmt::format("Interstitial recache in {}s", Delay));
    co_await Wait(Delay);
    CacheInterstitial();
}

Routine Menus::RecacheRewardedVideo(int32_t Delay) {
    AdDebug(fmt::format("Rewarded video recache in {}s", Delay));
    co_await Wait(Delay);
    CacheRewardedVideo();
}

// Everything the callbacks raised since the last frame, in a fixed order. A flag raised
// twice in between is handled once.
void Menus::HandleAdEvents() {
    if (AdMobInterstitialOnAdLoaded.exchange(false)) AdDebug("Interstitial loaded");
    if (AdMobInterstitialOnAdFailedToLoad.exchange(false)) {
        AdDebug("Interstitial failed to load. Could be due to AdMob server-side cap");
        StartRoutine("RecacheInterstitial", RecacheInterstitial(59));
    }
    if (AdMobInterstitialOnAdOpening.exchange(false)) {
        AdDebug("Interstitial opened");
        object()->SendMessage("MuteAudioForAd", {}, Receiver::Optional);
    }
    if (AdMobInterstitialOnAdClosed.exchange(false)) {
        AdDebug("Interstitial closed");
        object()->SendMessage("UnMuteAudioForAd", {}, Receiver::Optional);
        StartRoutine("RecacheInterstitial", RecacheInterstitial(59));
    }
    if (AdMobRewardedOnAdLoaded.exchange(false)) AdDebug("Rewarded video loaded");
    if (AdMobRewardedOnAdFailedToLoad.exchange(false)) {
        AdDebug("Rewarded video failed to load");
        StartRoutine("RecacheRewardedVideo", RecacheRewardedVideo(30));
    }
    if (AdMobRewardedOnAdOpening.exchange(false)) {
        AdDebug("Rewarded video opened");
        EarnedReward = false;
        object()->SendMessage("MuteAudioForAd", {}, Receiver::Optional);
    }
    if (AdMobRewardedOnUserEarnedReward.exchange(false)) {
        AdDebug("Rewarded video earned reward");
        EarnedReward = true;
    }
    if (AdMobRewardedOnAdClosed.exchange(false)) {
        AdDebug("Rewarded video closed");
        object()->SendMessage("UnMuteAudioForAd", {}, Receiver::Optional);
        StartRoutine("RecacheRewardedVideo", RecacheRewardedVideo(0));
        StartRoutine("ClosedRewardedVideo", ClosedRewardedVideo());
    }
    if (AdMobHouseOnAdLoaded->exchange(false) && HouseInterstitial && HouseInterstitial->IsLoaded())
        HouseInterstitial->Show();
    if (AdMobHouseOnAdClosed->exchange(false) && HouseInterstitial) {
        HouseInterstitial->Destroy();
        HouseInterstitial.reset();
    }

    if (!Device::IsDevelopmentBuild()) return;
    // A fourth finger on the screen opens the SDK's advert inspector.
    const auto& touches = Input::Touches();
    if (touches.size() > 3 && touches[3].phase == TouchPhase::Began) {
        Ads::Get().OpenAdInspector([](const std::optional<AdError>& error) {
            if (error) g_inspectorError = error->code;
        });
    }
    if (int code = g_inspectorError.exchange(-1); code >= 0)
        Log::Warning(fmt::format("Ad debug: Ad inspector closed with error code {}", code));
}

// Fades the game's sound out over half a second while an advert covers the screen.
Routine Menus::MuteAudioForAd() {
    AdDebug("Mute game audio");
    if (!object()->Get<AudioListener>()) co_return;
    if (!CurrentlyUnmuting) TargetVolume = Audio::MasterVolume();
    float t = 0;
    while (t < 1) {
        Audio::SetMasterVolume(TargetVolume * (1 - t));
        co_await NextFrame();
        t += 2 * Time::DeltaTime();
    }
    Audio::SetMasterVolume(0);
}

// Brings the sound back to where it was before the advert; nothing to return to when no
// volume was ever captured (a closing without an opening).
Routine Menus::UnMuteAudioForAd() {
    AdDebug("Unmute game audio");
    if (!object()->Get<AudioListener>()) co_return;
    if (TargetVolume == -1) co_return;
    CurrentlyUnmuting = true;
    float t = 0;
    while (t < 1) {
        Audio::SetMasterVolume(t * TargetVolume);
        co_await NextFrame();
        t += 2 * Time::DeltaTime();
    }
    Audio::SetMasterVolume(TargetVolume);
    CurrentlyUnmuting = false;
}

void Menus::StartAdHold() { StartRoutine("AdHold", AdHold()); }

// Holds adverts for 8 seconds while the player types.
Routine Menus::AdHold() {
    HoldAds = true;
    co_await Wait(8);
    HoldAds = false;
}

// Class-wide advert state as a fresh process has it.
void Menus::ResetAdsForTests() {
    AdSDKInitialized = false;
    DebugAds = false;
    HoldAds = false;
    Interstitial.reset();
    RewardedVideo.reset();
    EarnedReward = false;
    InterstitialID = RewardedID = HouseID = "";
    for (auto* flag : {&AdMobInterstitialOnAdLoaded, &AdMobInterstitialOnAdFailedToLoad, &AdMobInterstitialOnAdOpening,
                       &AdMobInterstitialOnAdClosed, &AdMobRewardedOnAdLoaded, &AdMobRewardedOnAdFailedToLoad,
                       &AdMobRewardedOnAdOpening, &AdMobRewardedOnUserEarnedReward, &AdMobRewardedOnAdClosed})
        *flag = false;
    InitialInterstitialDelay = 0;
    RewardedVideoInterstitialDelay = 0;
    InterstitialFrequencyNextEligibleTime = 0;
    InterstitialFrequencyCap = 7.0f;
    g_inspectorError = -1;
}
