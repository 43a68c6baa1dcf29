// The platform's game services as the game sees them: sign-in, achievement reporting and the
// real-time match service. Callbacks are delivered from GameServices::Poll, which the frame loop
// calls once per frame, so they run on the main thread and never inside the call that asked.
// The real-time part is bound to our own relay when one is configured (services/relay_client.h);
// LocalGameServices is the stand-in with one local player and no real-time service: every
// real-time call fails through its callback.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// The outcome of a service call; `error` says why when it did not succeed.
struct ServiceResult {
    bool ok = false;
    std::string error;
};

using ServiceDone = std::function<void(const ServiceResult&)>;

// What the real-time service reports besides the answers to its calls, from Poll.
struct RealtimeEvents {
    std::function<void(const std::string& localId, const std::string& peerId)> matched;  // a peer found
    std::function<void(const std::string& message)> received;     // the peer's message, as it sent it
    std::function<void(const std::string& peerId)> peerLeft;      // the peer left, or the link died
    std::function<void(const std::string& reason)> searchFailed;  // a search under way cannot go on
};

class GameServices {
public:
    virtual ~GameServices() = default;

    virtual void Authenticate(ServiceDone done) = 0;  // signs the player in
    virtual bool IsSignedIn() const = 0;
    virtual std::string PlayerId() const = 0;           // "" until signed in
    virtual std::string PlayerDisplayName() const = 0;  // "" until signed in

    // Reports an achievement's progress in percent (0 to 100) under its service id.
    virtual void ReportAchievementProgress(const std::string& achievementId, float percent, ServiceDone done) = 0;

    // Real-time play: a search for a peer of the same match mode, a friend hosted (by the own
    // friend code) or joined (by theirs), then reliable or unreliable messages. `done` answers
    // the request itself: ok once the search is under way (for a join: once matched), else why
    // not; what comes after (the match, a failure of the search) arrives as RealtimeEvents.
    virtual bool RealtimeAvailable() const = 0;
    virtual void SetRealtimeEvents(RealtimeEvents events) = 0;
    virtual void FindRealtimeMatch(int mode, ServiceDone done) = 0;
    virtual void HostRealtimeMatch(int mode, ServiceDone done) = 0;
    virtual void JoinRealtimeMatch(const std::string& friendCode, ServiceDone done) = 0;
    virtual void SendRealtimeMessage(const std::string& message, bool reliable, ServiceDone done) = 0;
    virtual void LeaveRealtimeMatch() = 0;

    virtual void Poll() = 0;  // delivers the callbacks that are due
};

class LocalGameServices final : public GameServices {
public:
    // `displayName` "" takes the system user's name, or "Player" when there is none.
    explicit LocalGameServices(std::string displayName = "");

    void Authenticate(ServiceDone done) override;
    bool IsSignedIn() const override;
    std::string PlayerId() const override;
    std::string PlayerDisplayName() const override;
    void ReportAchievementProgress(const std::string& achievementId, float percent, ServiceDone done) override;
    bool RealtimeAvailable() const override;
    void SetRealtimeEvents(RealtimeEvents events) override;
    void FindRealtimeMatch(int mode, ServiceDone done) override;
    void HostRealtimeMatch(int mode, ServiceDone done) override;
    void JoinRealtimeMatch(const std::string& friendCode, ServiceDone done) override;
    void SendRealtimeMessage(const std::string& message, bool reliable, ServiceDone done) override;
    void LeaveRealtimeMatch() override;
    void Poll() override;

    void SetSignInFails(bool fails);  // the player cancels the sign-in
    const std::map<std::string, float>& AchievementProgress() const;  // best reported percent
    const std::vector<std::string>& Calls() const;  // every call made on the service, in order

private:
    void Answer(ServiceDone done, ServiceResult result);

    std::string name_;
    bool signedIn_ = false;
    bool signInFails_ = false;
    std::map<std::string, float> achievements_;
    std::vector<std::function<void()>> due_;
    std::vector<std::string> calls_;
};

// The game services in use; a LocalGameServices until a front end sets another.
namespace GameServicesHost {
void Set(std::unique_ptr<GameServices> services);  // nullptr restores a fresh LocalGameServices
GameServices& Get();
}  // namespace GameServicesHost

}  // namespace engine
