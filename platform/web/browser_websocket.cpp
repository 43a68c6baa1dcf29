// The browser's WebSocket backend: the page's own WebSocket through emscripten's websocket
// API. The browser calls back between frames on the main thread; what it said waits in a list
// until Poll hands it over, so no event reaches the game inside the call that caused it.
// The browser answers the relay's pings by itself but shows the page neither pings nor pongs,
// so a silent link cannot be told from a dead one here: a link ends when the browser closes
// it (the relay closes a link it no longer hears), or when it is not open within the connect
// time.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/websocket.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/websocket.h"

namespace engine {
namespace {

class BrowserWebSocket : public WebSocket {
public:
    BrowserWebSocket(const std::string& url, const WebSocketOptions& options)
        : maxBytes_(options.maxMessageBytes),
          deadline_(emscripten_get_now() + 1000.0 * options.connectSeconds) {
        EmscriptenWebSocketCreateAttributes attr;
        emscripten_websocket_init_create_attributes(&attr);
        attr.url = url.c_str();
        attr.protocols = nullptr;
        attr.createOnMainThread = EM_TRUE;
        socket_ = emscripten_websocket_new(&attr);
        if (socket_ <= 0) {
            socket_ = 0;
            End("the browser refused the address");
            return;
        }
        emscripten_websocket_set_onopen_callback(socket_, this, OnOpen);
        emscripten_websocket_set_onmessage_callback(socket_, this, OnMessage);
        emscripten_websocket_set_onerror_callback(socket_, this, OnError);
        emscripten_websocket_set_onclose_callback(socket_, this, OnClose);
    }

    // Deleting the socket also takes its callbacks off it, so none can reach a freed link.
    ~BrowserWebSocket() override { Drop(); }

    void Send(std::string text) override {
        if (closed_) return;
        if (!open_) {
            queued_.push_back(std::move(text));
            return;
        }
        if (emscripten_websocket_send_utf8_text(socket_, text.c_str()) != EMSCRIPTEN_RESULT_SUCCESS)
            Fail("the browser could not send");
    }

    void Close() override {
        if (closed_) return;
        if (socket_) emscripten_websocket_close(socket_, 1000, "");
        Drop();
        End("");
    }

    std::vector<WebSocketEvent> Poll() override {
        if (!open_ && !closed_ && emscripten_get_now() > deadline_) Fail("connect timed out");
        std::vector<WebSocketEvent> out;
        out.swap(events_);
        return out;
    }

    size_t Unsent() const override {
        unsigned long long buffered = 0;
        if (socket_ && open_) emscripten_websocket_get_buffered_amount(socket_, &buffered);
        return queued_.size() + (buffered > 0 ? 1 : 0);
    }

private:
    static EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent*, void* user) {
        auto* self = static_cast<BrowserWebSocket*>(user);
        if (self->closed_) return EM_TRUE;
        self->open_ = true;
        self->events_.push_back({WebSocketEvent::Kind::Opened, ""});
        for (auto& text : std::exchange(self->queued_, {})) self->Send(std::move(text));
        return EM_TRUE;
    }

    static EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* e, void* user) {
        auto* self = static_cast<BrowserWebSocket*>(user);
        if (self->closed_) return EM_TRUE;
        if (!e->isText) {
            self->Fail("a binary message");
        } else {
            const size_t bytes = e->numBytes > 0 ? size_t(e->numBytes) - 1 : 0;  // without its NUL
            if (bytes > self->maxBytes_) self->Fail("a message too large");
            else self->events_.push_back({WebSocketEvent::Kind::Message, std::string(reinterpret_cast<const char*>(e->data), bytes)});
        }
        return EM_TRUE;
    }

    static EM_BOOL OnError(int, const EmscriptenWebSocketErrorEvent*, void* user) {
        static_cast<BrowserWebSocket*>(user)->error_ = "the connection failed";
        return EM_TRUE;
    }

    static EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent* e, void* user) {
        auto* self = static_cast<BrowserWebSocket*>(user);
        std::string why = self->error_;
        if (why.empty() && !e->wasClean) why = "closed (" + std::to_string(e->code) + ")";
        self->Drop();
        self->End(why);
        return EM_TRUE;
    }

    void Fail(const std::string& why) {
        if (socket_) emscripten_websocket_close(socket_, 1000, "");
        Drop();
        End(why);
    }

    void Drop() {
        if (!socket_) return;
        emscripten_websocket_delete(socket_);
        socket_ = 0;
    }

    void End(const std::string& why) {
        if (closed_) return;
        closed_ = true;
        queued_.clear();
        events_.push_back({WebSocketEvent::Kind::Closed, why});
    }

    EMSCRIPTEN_WEBSOCKET_T socket_ = 0;
    size_t maxBytes_;
    double deadline_;
    bool open_ = false, closed_ = false;
    std::string error_;
    std::vector<std::string> queued_;
    std::vector<WebSocketEvent> events_;
};

}  // namespace

namespace WebSockets {
bool DefaultCanOpen(const std::string& url) {
    WebSocketAddress address;
    return ParseWebSocketAddress(url, address);
}

std::unique_ptr<WebSocket> OpenDefault(const std::string& url, const WebSocketOptions& options) {
    if (!DefaultCanOpen(url)) return nullptr;
    return std::make_unique<BrowserWebSocket>(url, options);
}
}  // namespace WebSockets
}  // namespace engine
#endif  // __EMSCRIPTEN__
