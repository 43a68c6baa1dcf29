#include "platform/ads_sdk.h"

#include <cstdlib>
#include <random>
#include <utility>
#ifndef __EMSCRIPTEN__
#include <thread>
#endif

#include <fmt/format.h>

#include "platform/log.h"
#include "platform/text.h"

namespace engine {
namespace {

// Accumulated frame times drift a little below their sum; this keeps "1 s" at 60 frames.
constexpr float kTimeSlack = 1e-4f;

const char* BoolText(bool value) { return value ? "true" : "false"; }

// Calls a handler through a copy, so a handler that reassigns its own slot stays alive.
template <class F, class... A>
void Fire(const F& handler, A&&... args) {
    F copy = handler;
    if (copy) copy(std::forward<A>(args)...);
}

class DesktopAdvert;

}  // namespace

struct DesktopAdsSdk::Core {
    float initializeDelay = 0.2f;
    float loadDelay = 1.0f;
    float interstitialDuration = 5.0f;
    float rewardedDuration = 15.0f;
    int failNextLoads = 0;
    float fillRate = 1;
    std::mt19937 fillDraws{1};
    std::string houseUnit;
    float rewardAfterClose = 0;
    bool holdAtEnd = false;

    bool initialized = false;
    bool initializing = false;
    float initializeWait = 0;
    std::function<void(const std::vector<AdapterStatus>&)> initializeDone;

    std::vector<std::weak_ptr<DesktopAdvert>> adverts;
    std::weak_ptr<DesktopAdvert> showing;
    std::vector<std::function<void()>> due;  // callbacks for the next Poll's delivery
    struct Later {
        float wait;
        std::function<void()> deliver;
    };
    std::vector<Later> later;  // callbacks that fall due after a delay of their own
    std::vector<std::string> calls;

    void Post(const std::shared_ptr<DesktopAdvert>& advert, std::function<void(DesktopAdvert&)> deliver);
};

namespace {

class DesktopAdvert final : public Advert, public std::enable_shared_from_this<DesktopAdvert> {
public:
    enum class State { Idle, Loading, Loaded, Showing, Destroyed };

    DesktopAdvert(AdKind kind, std::string unitId, std::weak_ptr<DesktopAdsSdk::Core> core)
        : kind_(kind), unitId_(std::move(unitId)), core_(std::move(core)) {}

    AdKind Kind() const override { return kind_; }
    const std::string& UnitId() const override { return unitId_; }
    bool IsLoaded() const override { return state == State::Loaded; }

    // Starts a load that completes (or fails) after the SDK's load delay.
    void Load(const AdRequest& request) override {
        auto core = core_.lock();
        if (!core) return;
        std::string call = "Load " + unitId_;
        for (const auto& [key, value] : request.extras) call += " " + key + "=" + value;
        core->calls.push_back(call);
        if (state == State::Destroyed || state == State::Showing) return;
        state = State::Loading;
        wait = 0;
        failLoad = core->failNextLoads > 0;
        if (failLoad) {
            --core->failNextLoads;
        } else if (unitId_ != core->houseUnit && core->fillRate < 1) {
            failLoad = std::uniform_real_distribution<float>(0, 1)(core->fillDraws) >= core->fillRate;
        }
    }

    // Puts the advert on screen; only one advert covers the screen at a time.
    void Show() override {
        auto core = core_.lock();
        if (!core) return;
        core->calls.push_back("Show " + unitId_);
        if (state != State::Loaded || core->showing.lock()) return;
        state = State::Showing;
        elapsed = 0;
        core->showing = weak_from_this();
        core->Post(shared_from_this(), [](DesktopAdvert& a) { Fire(a.events.OnOpening); });
    }

    // Silences the advert for good; pending callbacks are dropped.
    void Destroy() override {
        auto core = core_.lock();
        if (!core) return;
        core->calls.push_back("Destroy " + unitId_);
        if (state == State::Showing) core->showing.reset();
        state = State::Destroyed;
    }

    // Takes the advert off screen; the reward is earned only when it ran to its end.
    void Finish(DesktopAdsSdk::Core& core, bool ranToEnd) {
        state = State::Idle;
        core.showing.reset();
        auto self = shared_from_this();
        bool reward = kind_ == AdKind::Rewarded && ranToEnd;
        if (reward && core.rewardAfterClose <= 0)
            core.Post(self, [](DesktopAdvert& a) { Fire(a.events.OnUserEarnedReward); });
        core.Post(self, [](DesktopAdvert& a) { Fire(a.events.OnClosed); });
        if (reward && core.rewardAfterClose > 0) {
            // Held strongly: the game may let go of a closed advert before its reward comes.
            core.later.push_back({core.rewardAfterClose, [self] {
                                      if (self->state != State::Destroyed) Fire(self->events.OnUserEarnedReward);
                                  }});
        }
    }

    // Moves a load or a showing on by one frame.
    void Advance(DesktopAdsSdk::Core& core, float frameSeconds) {
        if (state == State::Loading) {
            wait += frameSeconds;
            if (wait + kTimeSlack < core.loadDelay) return;
            auto self = shared_from_this();
            if (failLoad) {
                state = State::Idle;
                core.Post(self, [](DesktopAdvert& a) { Fire(a.events.OnFailedToLoad, AdError{3, "No fill"}); });
            } else {
                state = State::Loaded;
                core.Post(self, [](DesktopAdvert& a) { Fire(a.events.OnLoaded); });
            }
        } else if (state == State::Showing) {
            if (RanToEnd(core) && core.holdAtEnd) return;  // waits for the close button
            elapsed += frameSeconds;
            if (RanToEnd(core) && !core.holdAtEnd) Finish(core, true);
        }
    }

    bool RanToEnd(const DesktopAdsSdk::Core& core) const { return elapsed + kTimeSlack >= Duration(core); }
    float Duration(const DesktopAdsSdk::Core& core) const {
        return kind_ == AdKind::Rewarded ? core.rewardedDuration : core.interstitialDuration;
    }

    State state = State::Idle;
    float wait = 0;
    float elapsed = 0;
    bool failLoad = false;

private:
    AdKind kind_;
    std::string unitId_;
    std::weak_ptr<DesktopAdsSdk::Core> core_;
};

}  // namespace

// Queues a callback for an advert; it is skipped if the advert is gone or destroyed by then.
void DesktopAdsSdk::Core::Post(const std::shared_ptr<DesktopAdvert>& advert,
                               std::function<void(DesktopAdvert&)> deliver) {
    due.push_back([weak = std::weak_ptr<DesktopAdvert>(advert), deliver = std::move(deliver)] {
        auto a = weak.lock();
        if (a && a->state != DesktopAdvert::State::Destroyed) deliver(*a);
    });
}

DesktopAdsSdk::DesktopAdsSdk() : core_(std::make_shared<Core>()) {}
DesktopAdsSdk::~DesktopAdsSdk() = default;

// Starts the stand-in SDK; every adapter reports ready after the initialise delay.
void DesktopAdsSdk::Initialize(std::function<void(const std::vector<AdapterStatus>&)> done) {
    core_->calls.push_back("Initialize");
    core_->initializing = true;
    core_->initializeWait = 0;
    core_->initializeDone = std::move(done);
}

// Records network A's privacy-framework switch.
void DesktopAdsSdk::SetMediationAGdprRequired(bool required) {
    core_->calls.push_back(std::string("SetMediationAGdprRequired ") + BoolText(required));
}

// Records network A's consent string.
void DesktopAdsSdk::SetMediationAGdprConsent(const std::string& consent) {
    core_->calls.push_back("SetMediationAGdprConsent " + consent);
}

// Records network B's consent metadata entry.
void DesktopAdsSdk::SetMediationBConsentMetadata(const std::string& key, bool value) {
    core_->calls.push_back("SetMediationBConsentMetadata " + key + " " + BoolText(value));
}

// Records network C's consent status.
void DesktopAdsSdk::SetMediationCConsentStatus(bool optedIn, const std::string& messageVersion) {
    core_->calls.push_back(std::string("SetMediationCConsentStatus ") + (optedIn ? "opted-in " : "opted-out ") +
                           messageVersion);
}

// Makes an interstitial unit (also used for the house advert).
std::shared_ptr<Advert> DesktopAdsSdk::CreateInterstitial(const std::string& unitId) {
    core_->calls.push_back("CreateInterstitial " + unitId);
    auto advert = std::make_shared<DesktopAdvert>(AdKind::Interstitial, unitId, core_);
    core_->adverts.push_back(advert);
    return advert;
}

// Makes a rewarded-video unit.
std::shared_ptr<Advert> DesktopAdsSdk::CreateRewarded(const std::string& unitId) {
    core_->calls.push_back("CreateRewarded " + unitId);
    auto advert = std::make_shared<DesktopAdvert>(AdKind::Rewarded, unitId, core_);
    core_->adverts.push_back(advert);
    return advert;
}

// There is nothing to inspect on the desktop: the inspector closes at once without error.
void DesktopAdsSdk::OpenAdInspector(std::function<void(const std::optional<AdError>&)> closed) {
    core_->calls.push_back("OpenAdInspector");
    core_->due.push_back([closed = std::move(closed)] { Fire(closed, std::optional<AdError>()); });
}

// Advances timers first, then delivers what is due; callbacks raised meanwhile wait a frame.
void DesktopAdsSdk::Poll(float frameSeconds) {
    Core& core = *core_;
    if (frameSeconds < 0) frameSeconds = 0;
    if (core.initializing) {
        core.initializeWait += frameSeconds;
        if (core.initialized || core.initializeWait + kTimeSlack >= core.initializeDelay) {
            core.initializing = false;
            core.initialized = true;
            core.due.push_back([done = std::move(core.initializeDone)] {
                std::vector<AdapterStatus> adapters = {
                    {"MediationA", true}, {"MediationB", true}, {"MediationC", true}};
                Fire(done, adapters);
            });
            core.initializeDone = nullptr;
        }
    }
    // Delayed callbacks first, so that one delayed by d arrives d after the frame that set it.
    for (size_t i = 0; i < core.later.size();) {
        auto& l = core.later[i];
        l.wait -= frameSeconds;
        if (l.wait <= kTimeSlack) {
            core.due.push_back(std::move(l.deliver));
            core.later.erase(core.later.begin() + long(i));
        } else {
            ++i;
        }
    }
    auto& adverts = core.adverts;
    for (size_t i = 0; i < adverts.size();) {
        if (auto advert = adverts[i].lock()) {
            advert->Advance(core, frameSeconds);
            ++i;
        } else {
            adverts.erase(adverts.begin() + long(i));
        }
    }
    auto keep = core_;  // a callback may replace the SDK; the core must outlive this loop
    std::vector<std::function<void()>> due;
    due.swap(core.due);
    if (due.empty()) return;
    auto deliverAll = [&due] {
        for (auto& deliver : due) deliver();
    };
#ifdef __EMSCRIPTEN__
    deliverAll();  // a browser build without threads delivers in place
#else
    // The SDK's own thread, as on a phone; waiting for it keeps every frame's events in it.
    std::thread(deliverAll).join();
#endif
}

void DesktopAdsSdk::SetInitializeDelay(float seconds) { core_->initializeDelay = seconds; }
void DesktopAdsSdk::SetLoadDelay(float seconds) { core_->loadDelay = seconds; }
void DesktopAdsSdk::SetFailNextLoads(int count) { core_->failNextLoads = count; }
void DesktopAdsSdk::SetHouseUnit(const std::string& unitId) { core_->houseUnit = unitId; }
void DesktopAdsSdk::SetRewardAfterClose(float seconds) { core_->rewardAfterClose = seconds; }
void DesktopAdsSdk::SetHoldAtEnd(bool hold) { core_->holdAtEnd = hold; }

void DesktopAdsSdk::SetFillRate(float share, unsigned seed) {
    core_->fillRate = share > 1 ? 1.0f : share > 0 ? share : 0.0f;  // NaN reads as no fill
    core_->fillDraws.seed(seed);
}

// Reads the stand-in's settings from "key=value" words (the front ends pass them on).
void DesktopAdsSdk::Configure(const std::string& settings) {
    for (const auto& word : text::Words(settings)) {
        auto parts = text::Split(word, '=');
        auto number = parts.size() == 2 ? text::ParseFloat(parts[1], 0, 1e6f) : std::nullopt;
        const std::string& key = parts[0];
        if (parts.size() == 2 && key == "house_unit") {
            SetHouseUnit(parts[1]);
        } else if (!number) {
            Log::Warning(fmt::format("Advert settings: \"{}\" is not key=number; skipped", word));
        } else if (key == "initialize_delay") {
            SetInitializeDelay(*number);
        } else if (key == "load_delay") {
            SetLoadDelay(*number);
        } else if (key == "interstitial_seconds") {
            SetShowDuration(AdKind::Interstitial, *number);
        } else if (key == "rewarded_seconds") {
            SetShowDuration(AdKind::Rewarded, *number);
        } else if (key == "fill_rate") {
            SetFillRate(*number);
        } else if (key == "seed") {
            core_->fillDraws.seed(unsigned(*number));
        } else if (key == "fail_next") {
            SetFailNextLoads(int(*number));
        } else if (key == "reward_after_close") {
            SetRewardAfterClose(*number);
        } else if (key == "hold_at_end") {
            SetHoldAtEnd(*number != 0);
        } else {
            Log::Warning(fmt::format("Advert settings: unknown key \"{}\"; skipped", key));
        }
    }
}

void DesktopAdsSdk::SetShowDuration(AdKind kind, float seconds) {
    (kind == AdKind::Rewarded ? core_->rewardedDuration : core_->interstitialDuration) = seconds;
}

// Describes the advert on screen for a renderer, or nothing.
std::optional<AdOnScreen> DesktopAdsSdk::ShowingAdvert() const {
    auto advert = core_->showing.lock();
    if (!advert) return std::nullopt;
    return AdOnScreen{advert->Kind(), advert->UnitId(), advert->elapsed, advert->Duration(*core_)};
}

// Closes the advert on screen, as the player's close button does: early, or held at its end.
void DesktopAdsSdk::CloseShowingAdvert() {
    if (auto advert = core_->showing.lock()) advert->Finish(*core_, advert->RanToEnd(*core_));
}

const std::vector<std::string>& DesktopAdsSdk::Calls() const { return core_->calls; }

namespace Ads {
namespace {
std::unique_ptr<AdsSdk>& Slot() {
    static std::unique_ptr<AdsSdk> sdk;
    return sdk;
}
}  // namespace

void Set(std::unique_ptr<AdsSdk> sdk) { Slot() = std::move(sdk); }

// A fresh stand-in takes its settings from QV_ADS_SETTINGS when it is set (see Configure).
AdsSdk& Get() {
    auto& sdk = Slot();
    if (!sdk) {
        auto standIn = std::make_unique<DesktopAdsSdk>();
        if (const char* settings = std::getenv("QV_ADS_SETTINGS")) standIn->Configure(settings);
        sdk = std::move(standIn);
    }
    return *sdk;
}
}  // namespace Ads

}  // namespace engine
