// Stand-ins for the browser's backends, so that the bundle links and plays single-player
// before they exist: each is a weak definition, and a platform/web file that defines the same
// function takes its place at link time.
//   files      kept in memory for this visit only (no storage to wait for)
//   HTTP       no transport: every request fails at once, as with no network
//   secrets    nothing is stored (the device logs in afresh)
//   WebSocket  none: the relay is not reachable
#include <memory>
#include <optional>
#include <string>

#include "app/web/storage.h"
#include "platform/credentials.h"
#include "platform/http.h"
#if __has_include("platform/websocket.h")
#include "platform/websocket.h"
#define QV_HAS_WEBSOCKET 1
#endif

#define QV_STAND_IN __attribute__((weak))

namespace web {
QV_STAND_IN void PrepareStorage(std::function<void()> ready) { ready(); }
}  // namespace web

namespace engine {
QV_STAND_IN void Http::UseDefaultTransport() { Http::SetTransport(nullptr); }

namespace Credentials {
QV_STAND_IN bool Save(const std::string&, const std::string&) { return false; }
QV_STAND_IN std::optional<std::string> Load(const std::string&) { return std::nullopt; }
QV_STAND_IN bool Remove(const std::string&) { return true; }
}  // namespace Credentials

#ifdef QV_HAS_WEBSOCKET
namespace WebSockets {
QV_STAND_IN bool DefaultCanOpen(const std::string&) { return false; }
QV_STAND_IN std::unique_ptr<WebSocket> OpenDefault(const std::string&, const WebSocketOptions&) { return nullptr; }
}  // namespace WebSockets
#endif
}  // namespace engine
