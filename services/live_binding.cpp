/*
 * Connects the framework's live-match hooks to the game services in both directions. Calls from
 * Menus go through GameServicesHost to the service in use, and the service's events come back
 * through ToFramework as named messages to the scene's object. Install clears any earlier binding,
 * puts a relay client in place when RelayURL finds an address, and binds last, because the events
 * are registered on the service in use at that moment. Uninstall undoes both.
 */
#include "services/live_binding.h"

#include <cstdlib>
#include <memory>

#include "framework/menus.h"
#include "framework/settings.h"
#include "platform/credentials.h"
#include "platform/game_services.h"
#include "platform/log.h"
#include "platform/text.h"
#include "platform/websocket.h"
#include "services/relay_client.h"
#include "services/relay_protocol.h"
#include "services/server_url.h"

using namespace engine;

namespace live {
namespace {
// A plain pointer beside the host's ownership, so it must be cleared whenever the host's service
// is replaced.
RelayClient* g_relay = nullptr;  // owned by GameServicesHost while installed

// One of the service's events, by name to the framework object; the launch scene has none.
void ToFramework(const char* method, const std::string& arg) {
    Menus* m = Menus::Menu;
    if (!m || !m->object()) {
        Log::Info(std::string("Live: \"") + method + "\" came with no game scene to take it");
        return;
    }
    m->object()->SendMessage(method, arg, Receiver::Required);
}

// A search that could not start is a failed match for the game.
ServiceDone FailsToFramework() {
    // Success is passed over here, since a match that is found arrives through the matched event.
    return [](const ServiceResult& r) {
        if (!r.ok) ToFramework("GameCenterMatchFailed", r.error);
    };
}
}  // namespace

std::string RelayURL() {
    // A set variable decides alone: if the socket cannot open its address the result is "", with
    // no fall back to the server root. An empty variable counts as unset.
    if (const char* env = std::getenv("QV_RELAY_URL"); env && *env)
        return WebSockets::CanOpen(env) ? std::string(env) : std::string();
    const std::string root = ServerRoot();
    std::string url;
    if (text::StartsWith(root, "http://")) url = "ws://" + root.substr(7);
    else if (text::StartsWith(root, "https://")) url = "wss://" + root.substr(8);
    else return "";
    url += relay::kPath;
    return WebSockets::CanOpen(url) ? url : std::string();
}

void BindFramework() {
    // The hooks look up the service at every call and hold no pointer to it, so they outlive a
    // change of service.
    Menus::GameCenterTransport = [](const std::string& envelope, bool important) {
        GameServicesHost::Get().SendRealtimeMessage(envelope, important, nullptr);
    };
    Menus::GameCenterLeave = [] { GameServicesHost::Get().LeaveRealtimeMatch(); };
    Menus::GameCenterFind = [](int mode) { GameServicesHost::Get().FindRealtimeMatch(mode, FailsToFramework()); };
    Menus::GameCenterHost = [](int mode) { GameServicesHost::Get().HostRealtimeMatch(mode, FailsToFramework()); };
    Menus::GameCenterJoin = [](const std::string& code) {
        GameServicesHost::Get().JoinRealtimeMatch(code, FailsToFramework());
    };
    Menus::GameCenterAvailable = [] { return GameServicesHost::Get().RealtimeAvailable(); };
    RealtimeEvents events;
    events.matched = [](const std::string& localId, const std::string&) {
        // Nobody can play a match found while no game scene is up: it is left at once, or the
        // service would stay matched and refuse every later search.
        if (!Menus::Menu || !Menus::Menu->object()) {
            Log::Info("Live: a match was found with no game scene to play it; left");
            GameServicesHost::Get().LeaveRealtimeMatch();
            return;
        }
        ToFramework("GameCenterMatchmakerFoundMatch", localId);
    };
    events.received = [](const std::string& message) { ToFramework("GameCenterReceiveMessage", message); };
    events.peerLeft = [](const std::string& peerId) { ToFramework("GameCenterPlayerDisconnected", peerId); };
    events.searchFailed = [](const std::string& reason) { ToFramework("GameCenterMatchFailed", reason); };
    // Unlike the hooks, the events sit on the current service, so a service set later needs
    // BindFramework again.
    GameServicesHost::Get().SetRealtimeEvents(std::move(events));
}

bool Install() {
    // Starting from a cleared state lets Install be called again without leaving an old client or
    // its events behind.
    Uninstall();
    const std::string url = RelayURL();
    if (!url.empty()) {
        RelayClient::Config config;
        config.url = url;
        // Both values are read when the client asks for them, not fixed at start-up.
        config.device = [] { return Settings::DeviceID; };
        config.secret = [] { return Credentials::Load("Secret"); };
        auto client = std::make_unique<RelayClient>(std::move(config));
        // Taken before the move, which leaves the unique_ptr empty.
        g_relay = client.get();
        GameServicesHost::Set(std::move(client));
        Log::Info("Live: the relay is " + url);
    }
    BindFramework();
    return g_relay != nullptr;
}

void Uninstall() {
    Menus::GameCenterTransport = nullptr;
    Menus::GameCenterLeave = nullptr;
    Menus::GameCenterFind = nullptr;
    Menus::GameCenterHost = nullptr;
    Menus::GameCenterJoin = nullptr;
    Menus::GameCenterAvailable = nullptr;
    if (g_relay) {
        // Cleared before the host lets the client go, so Relay() does not hand out a pointer to a
        // destroyed client.
        g_relay = nullptr;
        GameServicesHost::Set(nullptr);
    } else {
        // Without a relay the same service stays in place, so its events have to be emptied by
        // hand.
        GameServicesHost::Get().SetRealtimeEvents({});
    }
}

RelayClient* Relay() { return g_relay; }

}  // namespace live
