// Where the framework meets the live-match service at start-up: the framework's GameCenter
// hooks bound to the game services in use, and the service's events delivered by name to the
// framework object ("GameCenterMatchmakerFoundMatch", "GameCenterReceiveMessage",
// "GameCenterPlayerDisconnected", "GameCenterMatchFailed"). The front ends call Install once
// before the first scene and Uninstall when the game ends.
#pragma once
#include <string>

class RelayClient;

namespace live {

// The relay's address: QV_RELAY_URL when set, else the server root with "ws://" for "http://"
// and "wss://" for "https://" and the path "/relay"; "" when neither names one the build's
// socket can open.
std::string RelayURL();
// Makes the relay client the game services when a relay is known (else the local stand-in
// stays, and every live search fails), and binds the hooks. True when a relay is in use.
bool Install();
void Uninstall();          // the hooks unbound, the local stand-in back
RelayClient* Relay();      // the client in use, null when there is none
void BindFramework();      // the hooks and events alone, on whatever game services are in use

}  // namespace live
