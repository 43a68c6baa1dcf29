#include "platform/websocket.h"

#include <utility>

#include "platform/text.h"

namespace engine {
namespace WebSockets {
namespace {
struct Backend {
    WebSocketOpener open;
    std::function<bool(const std::string&)> canOpen;
};
Backend& Current() {
    static Backend backend;
    return backend;
}
}  // namespace

std::unique_ptr<WebSocket> Open(const std::string& url, const WebSocketOptions& options) {
    if (!CanOpen(url)) return nullptr;
    auto& b = Current();
    return b.open ? b.open(url, options) : OpenDefault(url, options);
}

bool CanOpen(const std::string& url) {
    auto& b = Current();
    // An installed opener without a canOpen function accepts every address; DefaultCanOpen is
    // asked only when no opener is installed.
    if (b.open) return b.canOpen ? b.canOpen(url) : true;
    return DefaultCanOpen(url);
}

void SetOpener(WebSocketOpener opener, std::function<bool(const std::string&)> canOpen) {
    Current() = {std::move(opener), std::move(canOpen)};
}
}  // namespace WebSockets

// "ws://host[:port][/target]" or "wss://..."; a bracketed IPv6 host keeps its brackets off.
bool ParseWebSocketAddress(const std::string& url, WebSocketAddress& out) {
    WebSocketAddress a;
    std::string_view rest = url;
    if (text::StartsWith(rest, "ws://")) rest.remove_prefix(5), a.port = 80;
    else if (text::StartsWith(rest, "wss://")) rest.remove_prefix(6), a.port = 443, a.secure = true;
    else return false;
    const size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    a.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    std::string_view port;
    if (text::StartsWith(authority, "[")) {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        a.host = std::string(authority.substr(1, close - 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return false;
            port = after.substr(1);
            if (port.empty()) return false;
        }
    } else {
        const size_t colon = authority.rfind(':');
        a.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) {
            port = authority.substr(colon + 1);
            if (port.empty()) return false;
        }
    }
    if (a.host.empty() || a.host.find_first_of(" @/?#") != std::string::npos) return false;
    if (!port.empty()) {
        auto p = text::ParseInt(port, 1, 65535);
        // A sign is refused here, so "+80" fails whether or not ParseInt accepts it.
        if (!p || port[0] == '+' || port[0] == '-') return false;
        a.port = *p;
    }
    for (char c : a.target)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    out = std::move(a);
    return true;
}

}  // namespace engine
