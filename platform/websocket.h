// The engine's WebSocket client: one connection of text messages to a ws:// address. The socket
// works on a thread of its own (or the browser's event loop); what happened on it is handed to
// the main thread by Poll, once per frame, so nothing here blocks a frame and no callback runs
// inside the call that asked. The native backend is Beast (platform/native/beast_websocket.cpp);
// the browser's is the page's WebSocket (platform/web/).
//
// Backend contract: Open never blocks (the connection is made in the background); events come
// out of Poll in the order they happened, `Opened` at most once and before any `Message`,
// `Closed` exactly once and last; Send before `Opened` is queued, after `Closed` ignored; a dead
// link (nothing heard within the idle time, keep-alive pings unanswered) ends in `Closed`.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct WebSocketEvent {
    enum class Kind { Opened, Message, Closed };
    Kind kind = Kind::Message;
    std::string text;  // Message: the frame's text; Closed: why, for the log ("" for a clean close)
};

struct WebSocketOptions {
    int idleSeconds = 5;           // a link silent this long is dead (pings go out at half of it)
    int connectSeconds = 10;       // for the connection and the upgrade together
    size_t maxMessageBytes = 64 * 1024;  // a longer incoming message closes the link
};

class WebSocket {
public:
    virtual ~WebSocket() = default;  // closes without waiting for the peer
    virtual void Send(std::string text) = 0;            // one text message, sent in order
    virtual void Close() = 0;                            // a clean close; `Closed` follows
    virtual std::vector<WebSocketEvent> Poll() = 0;      // what happened since the last Poll
    virtual size_t Unsent() const = 0;                   // messages queued and not yet written
};

using WebSocketOpener = std::function<std::unique_ptr<WebSocket>(const std::string& url, const WebSocketOptions&)>;

namespace WebSockets {
// Opens a connection with the backend in use; null when it cannot speak the address's scheme.
std::unique_ptr<WebSocket> Open(const std::string& url, const WebSocketOptions& options = {});
bool CanOpen(const std::string& url);  // the backend speaks this address's scheme
// Replaces the backend (tests); nullptr goes back to the build's own.
void SetOpener(WebSocketOpener opener, std::function<bool(const std::string&)> canOpen = nullptr);
// The build's own backend: Beast on native builds. Defined by the backend.
std::unique_ptr<WebSocket> OpenDefault(const std::string& url, const WebSocketOptions& options);
bool DefaultCanOpen(const std::string& url);
}  // namespace WebSockets

// The parts of a ws:// or wss:// address; false for anything else (a port out of range, no host).
struct WebSocketAddress {
    bool secure = false;
    std::string host;
    int port = 0;
    std::string target;  // path and query, "/" at least
};
bool ParseWebSocketAddress(const std::string& url, WebSocketAddress& out);

}  // namespace engine
