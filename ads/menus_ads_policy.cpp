// Adverts, the showing side: when an interstitial may show (engine seconds since start), when a
// rewarded video may be offered (wall-clock minutes kept in the save store), showing the video
// and reporting its end to the game, with the reward that may arrive after the closing.
#include <cmath>

#include <fmt/format.h>

#include "career/saver.h"
#include "framework/menus.h"
#include "platform/ads_sdk.h"
#include "platform/datetime.h"
#include "platform/log.h"
#include "platform/time.h"

using namespace engine;

namespace {

void AdDebug(const std::string& text) {
    if (Menus::DebugAds) Log::Info("Ad debug: " + text);
}

// Whole seconds until `blockedUntil`, rounded up. Worked out in double precision against the
// engine clock, so that 480 - 300 reads 180 and not 181 when both lie a frame past a second.
int SecondsLeft(float blockedUntil) {
    double left = double(blockedUntil) - Time::Now();
    return int(std::ceil(left - 1e-3));
}

constexpr double kOfferSpacing = 600;  // seconds between two video offers

}  // namespace

void Menus::RunInterstitial() { RunAd(); }

// The interstitial policy: the checks run in order and the first that fails ends the call.
void Menus::RunAd() {
    if (Saver::Get("DeterminedAdSetting").empty()) {  // decided once per installation
        Saver::Set("AdsEnabled", AdsEnabledFree);
        Saver::Set("DeterminedAdSetting", true);
    }
    if (!Saver::GetBoolean("AdsEnabled")) return;
    float now = Time::TimeF();
    if (now < InitialInterstitialDelay) {
        AdDebug(fmt::format("Interstitial not shown because too soon after launch. Eligible in {}s",
                            SecondsLeft(InitialInterstitialDelay)));
        return;
    }
    if (now < RewardedVideoInterstitialDelay) {
        AdDebug(fmt::format("Interstitial not shown because rewarded video ran or was declined recently. Eligible in {}s",
                            SecondsLeft(RewardedVideoInterstitialDelay)));
        return;
    }
    if (now < InterstitialFrequencyNextEligibleTime) {
        AdDebug(fmt::format("Interstitial not shown because showed one too recently. Eligible in {}s",
                            SecondsLeft(InterstitialFrequencyNextEligibleTime)));
        return;
    }
    if (Interstitial && Interstitial->IsLoaded()) {
        AdDebug("Interstitial ran");
        Interstitial->Show();
        InterstitialFrequencyNextEligibleTime = now + InterstitialFrequencyCap * 60;
    } else {
        AdDebug("Interstitial tried to run but not available");
    }
}

// The game-over screen's "GameOverVideo": the video, when one has loaded.
Routine Menus::RunVideo() {
    if (CachedVideo()) {
        AdDebug("Rewarded video ran");
        RewardedVideo->Show();
        RewardedVideoInterstitialDelay = Time::TimeF() + 300;
    } else {
        AdDebug("Rewarded video tried to run but not available");
    }
    co_return;
}

// Whether the game-over screen may offer a video now: one is loaded and the last offer lies
// more than ten minutes back on the device's clock. A saved offer far in the future (the
// clock was set back) is pulled back to now, so it cannot block offers for good.
bool Menus::OfferVideo() {
    auto sinceLastOffer = [] { return WallClock::Now() - Saver::GetDate("LastVideoOffer"); };
    if (sinceLastOffer() < -kOfferSpacing) {
        Saver::Set("LastVideoOffer", WallClock::Now());
        Saver::Save();
    }
    if (CachedVideo() && sinceLastOffer() > kOfferSpacing) {
        Saver::Set("LastVideoOffer", WallClock::Now());
        Saver::Save();
        return true;
    }
    return false;
}

// A declined offer keeps interstitials away for two minutes and the next offer for twenty.
void Menus::DeclinedVideo() {
    RewardedVideoInterstitialDelay = Time::TimeF() + 120;
    Saver::Set("LastVideoOffer", WallClock::Now().AddSeconds(kOfferSpacing));
    Saver::Save();
}

bool Menus::CachedVideo() { return RewardedVideo && RewardedVideo->IsLoaded(); }

// Reports the end of a video. The reward callback may come just after the closing one, so
// without a reward yet this waits up to a tenth of a second of frames for it.
Routine Menus::ClosedRewardedVideo() {
    if (!EarnedReward) {
        co_await NextFrame();
        float waited = Time::DeltaTime();
        while (!EarnedReward && waited < 0.1f) {
            co_await NextFrame();
            waited += Time::DeltaTime();
        }
    }
    object()->SendMessage("CompletedRewardedVideo", 0, Receiver::Optional);
    object()->SendMessage("RewardedVideoFinished", EarnedReward, Receiver::Required);
}

void Menus::RewardedVideoFinished(bool Completed) {
    object()->SendMessage("FinishedRewardedVideo", Completed, Receiver::Optional);
}
