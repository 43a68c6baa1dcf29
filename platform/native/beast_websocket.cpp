// The native WebSocket backend: Beast's websocket client on an io_context of its own, run by a
// thread of its own, so the frame never waits on the network. What happens on the link is
// queued under a lock and handed to the main thread by Poll. A dead link is found by Beast's
// client timeout: keep-alive pings after half the idle time, the link closed when nothing at
// all (no frame, no pong) came back within it. ws:// always; wss:// when the build has OpenSSL
// (QV_WEBSOCKET_TLS), with the server's certificate checked against the system's authorities
// and its name against the host.
#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#ifdef QV_WEBSOCKET_TLS
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>
#endif

#include "platform/websocket.h"

namespace engine {
namespace {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

constexpr const char* kUserAgent = "FootballQuorvane";

#ifdef QV_WEBSOCKET_TLS
namespace ssl = net::ssl;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;
#endif

template <class Stream>
class BeastWebSocket final : public WebSocket {
public:
    BeastWebSocket(WebSocketAddress address, const WebSocketOptions& options)
        : address_(std::move(address)), options_(options), work_(net::make_work_guard(ioc_)) {
#ifdef QV_WEBSOCKET_TLS
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            tls_.set_default_verify_paths();
            tls_.set_verify_mode(ssl::verify_peer);
            ws_ = std::make_unique<websocket::stream<Stream>>(ioc_, tls_);
        } else
#endif
            ws_ = std::make_unique<websocket::stream<Stream>>(ioc_);
        net::post(ioc_, [this] { Resolve(); });
        thread_ = std::thread([this] { ioc_.run(); });
    }

    // Everything is abandoned on the link's own thread (socket and look-up cancelled, the loop
    // stopped), so the thread ends at once whatever the link was doing.
    ~BeastWebSocket() override {
        net::post(ioc_, [this] {
            beast::error_code ignored;
            beast::get_lowest_layer(*ws_).socket().close(ignored);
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
        beast::get_lowest_layer(*ws_).expires_after(std::chrono::seconds(options_.connectSeconds));
        beast::get_lowest_layer(*ws_).async_connect(results, [this](beast::error_code ec, const tcp::endpoint&) {
            if (ec) return Finish("no connection: " + ec.message());
            Secure();
        });
    }

    // wss: the TLS handshake, naming the host (SNI) and checking the certificate's name.
    void Secure() {
#ifdef QV_WEBSOCKET_TLS
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            auto& tls = ws_->next_layer();
            if (!SSL_set_tlsext_host_name(tls.native_handle(), address_.host.c_str()))
                return Finish("no TLS: the host name was refused");
            tls.set_verify_callback(ssl::host_name_verification(address_.host));
            tls.async_handshake(ssl::stream_base::client, [this](beast::error_code ec) {
                if (ec) return Finish("no TLS: " + ec.message());
                Handshake();
            });
            return;
        }
#endif
        Handshake();
    }

    void Handshake() {
        // The websocket's own timeouts take over from the TCP stream's from here on.
        beast::get_lowest_layer(*ws_).expires_never();
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = std::chrono::seconds(options_.connectSeconds);
        timeout.idle_timeout = std::chrono::seconds(options_.idleSeconds);
        timeout.keep_alive_pings = true;
        ws_->set_option(timeout);
        ws_->set_option(websocket::stream_base::decorator(
            [](websocket::request_type& req) { req.set(beast::http::field::user_agent, kUserAgent); }));
        ws_->read_message_max(options_.maxMessageBytes);
        const bool defaultPort = address_.port == (address_.secure ? 443 : 80);
        const std::string host = (address_.host.find(':') != std::string::npos ? "[" + address_.host + "]" : address_.host) +
                                 (defaultPort ? "" : ":" + std::to_string(address_.port));
        ws_->async_handshake(host, address_.target, [this](beast::error_code ec) {
            if (ec) return Finish("no upgrade: " + ec.message());
            open_ = true;
            ws_->text(true);
            Push(WebSocketEvent::Kind::Opened, "");
            Read();
            if (closeAsked_ && outbox_.empty()) CloseLink();
            else if (!outbox_.empty()) Write();
        });
    }

    void Read() {
        ws_->async_read(inbox_, [this](beast::error_code ec, size_t) {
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
        ws_->async_write(net::buffer(outbox_.front()), [this](beast::error_code ec, size_t) {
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
        ws_->async_close(websocket::close_code::normal, [this](beast::error_code) { Finish(""); });
    }

    // The one end of the link: `Closed` once, everything still queued forgotten.
    void Finish(std::string reason) {
        if (finished_) return;
        finished_ = true;
        open_ = false;
        Forget();
        beast::error_code ignored;
        beast::get_lowest_layer(*ws_).socket().close(ignored);
        Push(WebSocketEvent::Kind::Closed, std::move(reason));
    }

    const WebSocketAddress address_;
    const WebSocketOptions options_;
    net::io_context ioc_;
    net::executor_work_guard<net::io_context::executor_type> work_;  // the loop runs until the end
    tcp::resolver resolver_{ioc_};
#ifdef QV_WEBSOCKET_TLS
    ssl::context tls_{ssl::context::tls_client};
#endif
    std::unique_ptr<websocket::stream<Stream>> ws_;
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
    if (!ParseWebSocketAddress(url, a)) return false;
#ifdef QV_WEBSOCKET_TLS
    return true;
#else
    return !a.secure;
#endif
}

std::unique_ptr<WebSocket> OpenDefault(const std::string& url, const WebSocketOptions& options) {
    WebSocketAddress a;
    if (!DefaultCanOpen(url) || !ParseWebSocketAddress(url, a)) return nullptr;
#ifdef QV_WEBSOCKET_TLS
    if (a.secure) return std::make_unique<BeastWebSocket<TlsStream>>(std::move(a), options);
#endif
    return std::make_unique<BeastWebSocket<beast::tcp_stream>>(std::move(a), options);
}
}  // namespace WebSockets

}  // namespace engine
