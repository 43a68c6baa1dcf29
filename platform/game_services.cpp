#include "platform/game_services.h"

#include <cstdlib>
#include <utility>

namespace engine {
namespace {

const char* const kRealtimeUnavailable = "Real-time play is not available (no relay)";
const char* const kNotSignedIn = "Not signed in";

// The name the desktop shows for its one player: the system user's, else "Player".
std::string SystemUserName() {
    for (const char* variable : {"USER", "USERNAME", "LOGNAME"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return value;
    }
    return "Player";
}

}  // namespace

LocalGameServices::LocalGameServices(std::string displayName)
    : name_(displayName.empty() ? SystemUserName() : std::move(displayName)) {}

// Queues a callback for the next Poll, so no answer arrives inside the call that asked.
void LocalGameServices::Answer(ServiceDone done, ServiceResult result) {
    due_.push_back([done = std::move(done), result = std::move(result)] {
        if (done) done(result);
    });
}

// Signs the local player in, unless a test asked the sign-in to fail.
void LocalGameServices::Authenticate(ServiceDone done) {
    calls_.push_back("Authenticate");
    if (signInFails_) {
        Answer(std::move(done), {false, "Sign-in cancelled"});
        return;
    }
    signedIn_ = true;
    Answer(std::move(done), {true, ""});
}

bool LocalGameServices::IsSignedIn() const { return signedIn_; }
std::string LocalGameServices::PlayerId() const { return signedIn_ ? "local:" + name_ : ""; }
std::string LocalGameServices::PlayerDisplayName() const { return signedIn_ ? name_ : ""; }

// Keeps the best progress per achievement, as a service does; a signed-out player reports nothing.
void LocalGameServices::ReportAchievementProgress(const std::string& achievementId, float percent,
                                                  ServiceDone done) {
    calls_.push_back("ReportAchievementProgress " + achievementId);
    if (!signedIn_) {
        Answer(std::move(done), {false, kNotSignedIn});
        return;
    }
    if (!(percent >= 0)) percent = 0;  // NaN too
    if (percent > 100) percent = 100;
    auto [it, added] = achievements_.emplace(achievementId, percent);
    if (!added && percent > it->second) it->second = percent;
    Answer(std::move(done), {true, ""});
}

bool LocalGameServices::RealtimeAvailable() const { return false; }

// No real-time service here: no events ever come, and every search fails.
void LocalGameServices::SetRealtimeEvents(RealtimeEvents /*events*/) {}

void LocalGameServices::FindRealtimeMatch(int mode, ServiceDone done) {
    calls_.push_back("FindRealtimeMatch " + std::to_string(mode));
    Answer(std::move(done), {false, kRealtimeUnavailable});
}

void LocalGameServices::HostRealtimeMatch(int mode, ServiceDone done) {
    calls_.push_back("HostRealtimeMatch " + std::to_string(mode));
    Answer(std::move(done), {false, kRealtimeUnavailable});
}

void LocalGameServices::JoinRealtimeMatch(const std::string& /*friendCode*/, ServiceDone done) {
    calls_.push_back("JoinRealtimeMatch");
    Answer(std::move(done), {false, kRealtimeUnavailable});
}

// No real-time service on this platform: nothing is sent.
void LocalGameServices::SendRealtimeMessage(const std::string& /*message*/, bool /*reliable*/, ServiceDone done) {
    calls_.push_back("SendRealtimeMessage");
    Answer(std::move(done), {false, kRealtimeUnavailable});
}

void LocalGameServices::LeaveRealtimeMatch() { calls_.push_back("LeaveRealtimeMatch"); }

// Delivers the answers queued since the last frame; answers queued by them wait a frame.
void LocalGameServices::Poll() {
    std::vector<std::function<void()>> due;
    due.swap(due_);
    for (auto& deliver : due) deliver();
}

void LocalGameServices::SetSignInFails(bool fails) { signInFails_ = fails; }
const std::map<std::string, float>& LocalGameServices::AchievementProgress() const { return achievements_; }
const std::vector<std::string>& LocalGameServices::Calls() const { return calls_; }

namespace GameServicesHost {
namespace {
std::unique_ptr<GameServices>& Slot() {
    static std::unique_ptr<GameServices> services;
    return services;
}
}  // namespace

void Set(std::unique_ptr<GameServices> services) { Slot() = std::move(services); }

GameServices& Get() {
    auto& services = Slot();
    if (!services) services = std::make_unique<LocalGameServices>();
    return *services;
}
}  // namespace GameServicesHost

}  // namespace engine
