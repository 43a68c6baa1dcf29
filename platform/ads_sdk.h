// The advertising SDK as the game sees it: initialisation, consent for the three mediation
// networks, and interstitial / rewarded advert units. As with a real SDK, callbacks arrive on
// the SDK's own thread, never inside Load, Show or Destroy: handlers must only store a flag
// (an atomic) and leave the work to the main thread.
// DesktopAdsSdk is the stand-in for the desktop and the headless runtime: it "loads" after a
// delay, fills a share of the loads (the fill rate), and "shows" a full-screen advert that a
// renderer may draw and that closes by itself (or, held at its end, when the player closes
// it). Its time is the frame time handed to Poll, so
// it runs on the virtual clock too; the callbacks due in a frame are delivered on a thread of
// the SDK's own while Poll waits for them, so a headless run stays repeatable.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

enum class AdKind { Interstitial, Rewarded };

struct AdError {
    int code = 0;
    std::string message;
};

// Extras travel with each load; "npa" = "1" asks for non-personalised adverts.
struct AdRequest {
    std::map<std::string, std::string> extras;
};

// What each advert tells the game. Unset handlers are skipped.
struct AdEvents {
    std::function<void()> OnLoaded;
    std::function<void(const AdError&)> OnFailedToLoad;
    std::function<void()> OnOpening;
    std::function<void()> OnClosed;
    std::function<void()> OnUserEarnedReward;  // rewarded adverts only
};

// One advert unit. Assign its events before Load; a shown advert must be loaded again.
class Advert {
public:
    virtual ~Advert() = default;
    AdEvents events;
    virtual AdKind Kind() const = 0;
    virtual const std::string& UnitId() const = 0;
    virtual void Load(const AdRequest& request) = 0;
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;     // does nothing unless loaded
    virtual void Destroy() = 0;  // no further events; the object stays valid but inert
};

struct AdapterStatus {
    std::string name;
    bool initialized = false;
};

class AdsSdk {
public:
    virtual ~AdsSdk() = default;
    // Starts the SDK; `done` receives every mediation adapter's state once it is up.
    virtual void Initialize(std::function<void(const std::vector<AdapterStatus>&)> done) = 0;

    // Consent for the mediation networks, each in the form its adapter takes.
    virtual void SetMediationAGdprRequired(bool required) = 0;        // network A
    virtual void SetMediationAGdprConsent(const std::string& consent) = 0;  // network A
    virtual void SetMediationBConsentMetadata(const std::string& key, bool value) = 0;
    virtual void SetMediationCConsentStatus(bool optedIn, const std::string& messageVersion) = 0;

    virtual std::shared_ptr<Advert> CreateInterstitial(const std::string& unitId) = 0;
    virtual std::shared_ptr<Advert> CreateRewarded(const std::string& unitId) = 0;

    // The SDK's own advert inspector (a development aid); `closed` gets an error if it failed.
    virtual void OpenAdInspector(std::function<void(const std::optional<AdError>&)> closed) = 0;

    // Advances the SDK by one frame of `frameSeconds` and delivers the callbacks due.
    virtual void Poll(float frameSeconds) = 0;
};

// The advert currently covering the screen in the desktop stand-in.
struct AdOnScreen {
    AdKind kind = AdKind::Interstitial;
    std::string unitId;
    float elapsed = 0;   // seconds since it opened
    float duration = 0;  // it closes by itself at this age, unless held at its end
};

class DesktopAdsSdk final : public AdsSdk {
public:
    DesktopAdsSdk();
    ~DesktopAdsSdk() override;

    void Initialize(std::function<void(const std::vector<AdapterStatus>&)> done) override;
    void SetMediationAGdprRequired(bool required) override;
    void SetMediationAGdprConsent(const std::string& consent) override;
    void SetMediationBConsentMetadata(const std::string& key, bool value) override;
    void SetMediationCConsentStatus(bool optedIn, const std::string& messageVersion) override;
    std::shared_ptr<Advert> CreateInterstitial(const std::string& unitId) override;
    std::shared_ptr<Advert> CreateRewarded(const std::string& unitId) override;
    void OpenAdInspector(std::function<void(const std::optional<AdError>&)> closed) override;
    void Poll(float frameSeconds) override;

    void SetInitializeDelay(float seconds);               // default 0.2 s
    void SetLoadDelay(float seconds);                     // default 1 s
    void SetShowDuration(AdKind kind, float seconds);     // default 5 s / 15 s
    void SetFailNextLoads(int count);                     // the next `count` loads fail
    void SetFillRate(float share, unsigned seed = 1);     // share of loads filled, default 1
    void SetHouseUnit(const std::string& unitId);         // our own promotion: always fills
    // The earned reward arrives this long after the closing (0, the default: just before it).
    void SetRewardAfterClose(float seconds);
    // An advert that has run its length stays on screen until CloseShowingAdvert, as a real
    // one waits for its close button (default off: it closes by itself).
    void SetHoldAtEnd(bool hold);
    // "key=value" words, e.g. "fill_rate=0.8 load_delay=1.5 fail_next=2"; the keys are
    // initialize_delay, load_delay, interstitial_seconds, rewarded_seconds, fill_rate, seed,
    // fail_next, reward_after_close, hold_at_end (0 or 1), house_unit. A bad word is skipped with one warning.
    void Configure(const std::string& settings);

    std::optional<AdOnScreen> ShowingAdvert() const;
    // The close button: before the advert's end it ends it early (no reward); held at its
    // end, it closes it as run to its end (a rewarded advert's reward).
    void CloseShowingAdvert();
    const std::vector<std::string>& Calls() const;  // every call made on the SDK, in order

    struct Core;  // shared with the adverts, which may outlive the SDK

private:
    std::shared_ptr<Core> core_;
};

// The SDK the game uses; a DesktopAdsSdk until a front end sets another, configured from the
// environment's QV_ADS_SETTINGS ("fill_rate=0.5 load_delay=3", say) when that is set.
namespace Ads {
void Set(std::unique_ptr<AdsSdk> sdk);  // nullptr restores a fresh DesktopAdsSdk
AdsSdk& Get();
}  // namespace Ads

}  // namespace engine
