// A live-relay client for the server tests: a Beast WebSocket on a thread of its own that
// reads all the time (so the relay's pings are answered) and keeps the frames it got, plus
// players made through the unlock check, which hands out each new device's secret.
#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <boost/beast/websocket.hpp>

#include "platform/text.h"
#include "server_process.h"
#include "services/relay_protocol.h"

namespace servertest {

namespace websocket = beast::websocket;
using namespace std::chrono_literals;

struct RelayPlayer {
    std::string device, code, secret;
};

// A new device through checkUnlocks.php: "3:CODE:SECRET:TIME".
inline RelayPlayer MakePlayer(int port, const std::string& device) {
    Client http(port);
    const auto fields = engine::text::Split(http.Get(CheckUnlocksPath(device)).body, ':');
    EXPECT_EQ(fields.size(), 4u) << device;
    if (fields.size() < 3) return {device, "", ""};
    return {device, fields[1], fields[2]};
}

class RelayClient {
public:
    // `receiveBuffer` > 0 makes the socket's receive buffer that small (a slow reader).
    explicit RelayClient(int port, int receiveBuffer = 0) : ws_(ioc_), guard_(net::make_work_guard(ioc_)) {
        try {
            auto& socket = beast::get_lowest_layer(ws_).socket();
            socket.open(tcp::v4());
            if (receiveBuffer > 0) socket.set_option(net::socket_base::receive_buffer_size(receiveBuffer));
            socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
            ws_.handshake("127.0.0.1", std::string(relay::kPath));
            open_ = true;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "relay handshake: " << e.what();
            closed_ = true;
        }
        if (open_) ReadLoop();
        thread_ = std::thread([this] { ioc_.run(); });
    }
    ~RelayClient() {
        Kill();
        guard_.reset();
        thread_.join();
    }

    void Send(std::string frame, bool binary = false) {
        net::post(ioc_, [this, frame = std::move(frame), binary]() mutable {
            out_.push_back({std::move(frame), binary});
            if (out_.size() == 1) WriteNext();
        });
    }

    // The next frame, or nullopt when the link closed (or nothing came in `wait`).
    std::optional<std::string> Next(std::chrono::milliseconds wait = 5s) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, wait, [this] { return !frames_.empty() || closed_; });
        if (frames_.empty()) return std::nullopt;
        std::string f = std::move(frames_.front());
        frames_.pop_front();
        return f;
    }

    // True once the relay closed the link (frames still unread count as not closed yet).
    bool WaitClosed(std::chrono::milliseconds wait = 5s) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, wait, [this] { return closed_ && frames_.empty(); });
    }

    websocket::close_reason CloseReason() {
        std::lock_guard lock(mutex_);
        return reason_;
    }

    // The link cut without a close frame, as when a phone loses its network.
    void Kill() {
        net::post(ioc_, [this] {
            beast::error_code ec;
            beast::get_lowest_layer(ws_).socket().close(ec);
        });
    }

    // hello with the player's device and secret; answers the GCID of a welcome ("" otherwise).
    std::string Hello(const RelayPlayer& p) {
        Send(relay::FormatHello(p.device, p.secret));
        const auto answer = Next();
        const std::string welcome = std::string(relay::kWelcome) + " ";
        if (!answer || answer->rfind(welcome, 0) != 0) return "";
        return answer->substr(welcome.size());
    }

private:
    struct Out {
        std::string text;
        bool binary;
    };

    void ReadLoop() {
        ws_.async_read(in_, [this](beast::error_code ec, size_t) {
            std::lock_guard lock(mutex_);
            if (ec) {
                closed_ = true;
                reason_ = ws_.reason();
                cv_.notify_all();
                return;
            }
            frames_.push_back(beast::buffers_to_string(in_.data()));
            in_.consume(in_.size());
            cv_.notify_all();
            ReadLoop();
        });
    }

    void WriteNext() {
        ws_.binary(out_.front().binary);
        ws_.async_write(net::buffer(out_.front().text), [this](beast::error_code ec, size_t) {
            if (ec) return out_.clear();
            out_.pop_front();
            if (!out_.empty()) WriteNext();
        });
    }

    net::io_context ioc_;
    websocket::stream<beast::tcp_stream> ws_;
    net::executor_work_guard<net::io_context::executor_type> guard_;
    std::thread thread_;
    beast::flat_buffer in_;
    std::deque<Out> out_;  // touched on the client's thread only
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::string> frames_;
    bool open_ = false, closed_ = false;
    websocket::close_reason reason_;
};

// Two logged-in players matched by mode; answers their GCIDs.
inline std::pair<std::string, std::string> MatchByMode(RelayClient& a, const RelayPlayer& pa, RelayClient& b,
                                                       const RelayPlayer& pb, int mode) {
    const std::string ga = a.Hello(pa), gb = b.Hello(pb);
    EXPECT_TRUE(relay::IsGcid(ga) && relay::IsGcid(gb)) << ga << " " << gb;
    a.Send("find " + std::to_string(mode));
    EXPECT_EQ(a.Next(), "searching");
    b.Send("find " + std::to_string(mode));
    EXPECT_EQ(b.Next(), "searching");
    EXPECT_EQ(a.Next(), "matched " + gb);
    EXPECT_EQ(b.Next(), "matched " + ga);
    return {ga, gb};
}

}  // namespace servertest
