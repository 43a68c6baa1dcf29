// The native WebSocket backend: Beast's websocket client on an io_context of its own, run by a
// thread of its own, so the frame never waits on the network. What happens on the link is
// queued under a lock and handed to the main thread by Poll. A dead link is found by Beast's
// client timeout: keep-alive pings after half the idle time, the link closed when nothing at
// all (no frame, no pong) came back within it. Plain ws:// only.
#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "platform/websocket.h"

namespace engine {
namespace {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

constexpr const char* kUserAgent = "FootballQuorvane";

class BeastWebSocket final : public WebSocket {
public:
    BeastWebSocket(WebSocketAddress address, const WebSocketOptions& options)
        : address_(std::move(address)), options_(options), work_(net::make_work_guard(ioc_)) {
        net::post(ioc_, [this] { Resolve(); });
        thread_ = std::thread([this] { ioc_.run(); });
    }

    // Everything is abandoned on the link's own thread (socket and look-up cancelled, the loop
    // stopped), so the thread ends at once whatever the link was doing.
    ~BeastWebSocket() override {
        net::post(ioc_, [this] {
            beast::error_code ignored;
            beast::get_lowest_layer(ws_).socket().close(ignored);
            resolver_.cancel();
            ioc_.stop();
        });
        if (thread_.joinable()) thread_.join();
    }

    void Send(std::string text) override {
        unsent_.fetch_add(1);
        net::post(ioc_, [this, text = std::move(text)]() mutable {
            if (finished_) {
                unsent_.fetch_sub(1);
                return;
            }
            outbox_.push_back(std::move(text));
            if (open_ && !writing_) Write();
        });
    }

    void Close() override {
        net::post(ioc_, [this] {
            closeAsked_ = true;
            if (finished_) return;
            if (!open_) Finish("");
            else if (!writing_ && outbox_.empty()) CloseLink();
        });
    }

    std::vector<WebSocketEvent> Poll() override {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<WebSocketEvent> out;
        out.swap(events_);
        return out;
    }

    size_t Unsent() const override { return unsent_.load(); }

private:
    void Push(WebSocketEvent::Kind kind, std::string text) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back({kind, std::move(text)});
    }

    void Resolve() {
        resolver_.async_resolve(address_.host, std::to_string(address_.port),
                                [this](beast::error_code ec, tcp::resolver::results_type results) {
                                    if (ec) return Finish("no address: " + ec.message());
                                    Connect(results);
                                });
    }

    void Connect(const tcp::resolver::results_type& results) {
        beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(options_.connectSeconds));
        beast::get_lowest_layer(ws_).async_connect(results, [this](beast::error_code ec, const tcp::endpoint&) {
            if (ec) return Finish("no connection: " + ec.message());
            Handshake();
        });
    }

    void Handshake() {
        // The websocket's own timeouts take over from the TCP stream's from here on.
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = std::chrono::seconds(options_.connectSeconds);
        timeout.idle_timeout = std::chrono::seconds(options_.idleSeconds);
        timeout.keep_alive_pings = true;
        ws_.set_option(timeout);
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::request_type& req) { req.set(beast::http::field::user_agent, kUserAgent); }));
        ws_.read_message_max(options_.maxMessageBytes);
        const bool defaultPort = address_.port == (address_.secure ? 443 : 80);
        const std::string host = (address_.host.find(':') != std::string::npos ? "[" + address_.host + "]" : address_.host) +
                                 (defaultPort ? "" : ":" + std::to_string(address_.port));
        ws_.async_handshake(host, address_.target, [this](beast::error_code ec) {
            if (ec) return Finish("no upgrade: " + ec.message());
            open_ = true;
            ws_.text(true);
            Push(WebSocketEvent::Kind::Opened, "");
            Read();
            if (closeAsked_ && outbox_.empty()) CloseLink();
            else if (!outbox_.empty()) Write();
        });
    }

    void Read() {
        ws_.async_read(inbox_, [this](beast::error_code ec, size_t) {
            if (ec) {
                if (ec == websocket::error::closed) return Finish("");
                return Finish(ec == beast::error::timeout ? "the link went silent" : ec.message());
            }
            Push(WebSocketEvent::Kind::Message, beast::buffers_to_string(inbox_.data()));
            inbox_.consume(inbox_.size());
            Read();
        });
    }

    // One write at a time: the front of the queue stays in place until its write is done.
    void Write() {
        writing_ = true;
        ws_.async_write(net::buffer(outbox_.front()), [this](beast::error_code ec, size_t) {
            writing_ = false;
            outbox_.pop_front();
            unsent_.fetch_sub(1);
            if (finished_) return Forget();
            if (ec) return Finish(ec.message());
            if (!outbox_.empty()) Write();
            else if (closeAsked_) CloseLink();
        });
    }

    // Drops what is queued, but never the message a write still reads from.
    void Forget() {
        const size_t keep = writing_ && !outbox_.empty() ? 1 : 0;
        unsent_.fetch_sub(outbox_.size() - keep);
        outbox_.erase(outbox_.begin() + std::ptrdiff_t(keep), outbox_.end());
    }

    void CloseLink() {
        if (closing_) return;
        closing_ = true;
        ws_.async_close(websocket::close_code::normal, [this](beast::error_code) { Finish(""); });
    }

    // The one end of the link: `Closed` once, everything still queued forgotten.
    void Finish(std::string reason) {
        if (finished_) return;
        finished_ = true;
        open_ = false;
        Forget();
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        Push(WebSocketEvent::Kind::Closed, std::move(reason));
    }

    const WebSocketAddress address_;
    const WebSocketOptions options_;
    net::io_context ioc_;
    net::executor_work_guard<net::io_context::executor_type> work_;  // the loop runs until the end
    tcp::resolver resolver_{ioc_};
    websocket::stream<beast::tcp_stream> ws_{ioc_};
    beast::flat_buffer inbox_;
    // The link's thread alone touches these.
    std::deque<std::string> outbox_;
    bool open_ = false, writing_ = false, closing_ = false, closeAsked_ = false, finished_ = false;
    // Shared with the main thread.
    std::mutex mutex_;
    std::vector<WebSocketEvent> events_;
    std::atomic<size_t> unsent_{0};
    std::thread thread_;
};
}  // namespace

namespace WebSockets {
bool DefaultCanOpen(const std::string& url) {
    WebSocketAddress a;
    return ParseWebSocketAddress(url, a) && !a.secure;
}

std::unique_ptr<WebSocket> OpenDefault(const std::string& url, const WebSocketOptions& options) {
    WebSocketAddress a;
    if (!ParseWebSocketAddress(url, a) || a.secure) return nullptr;
    return std::make_unique<BeastWebSocket>(std::move(a), options);
}
}  // namespace WebSockets

}  // namespace engine
