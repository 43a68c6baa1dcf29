// One live link: a WebSocket that must say hello with its device's secret, then searches,
// hosts, joins, and forwards envelopes to its peer. Every step runs on the link's own I/O
// context (one thread each, so no strand is needed); a peer is told things by posting to its
// context. The link ends once (Finish): it leaves the tables, tells its peer `gone`, writes
// one log line; then it closes, politely after a `dropped` or `refused`, at once when dead.
#pragma once
#include <utility>  // before Asio: its coroutine header needs std::exchange
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "server/relay_hub.h"

namespace server {

class RelayLink : public std::enable_shared_from_this<RelayLink> {
public:
    using Clock = std::chrono::steady_clock;
    RelayLink(boost::asio::ip::tcp::socket&& socket, std::shared_ptr<RelayHub> hub, std::string address, bool full);
    ~RelayLink();

    void Start(boost::beast::http::request<boost::beast::http::string_body>&& request);
    boost::asio::any_io_executor Executor() { return ws_.get_executor(); }
    const std::string& Gcid() const { return gcid_; }  // fixed at birth: safe from any thread
    uint64_t Serial() const { return serial_; }

    // Posted to the link's context by the hub or its peer.
    void Matched(std::shared_ptr<RelayLink> peer, uint64_t ticket);
    void PeerGone(uint64_t peerSerial);
    void Deliver(uint64_t fromSerial, std::string frame, bool important);
    void Stop();

private:
    enum class State { Hello, Idle, Searching, Hosting, Matched, Closed };

    void Read();
    void OnRead(boost::beast::error_code ec);
    void Handle(std::string_view text);
    void Login(std::string_view arg);
    void Begin(std::string_view verb, std::string_view arg);  // find, host, join
    void Leave();
    void Tick();
    bool TakeToken();
    void Queue(std::string frame);
    void Write();
    void MaybeClose();
    void Finish(std::string_view reason);
    void Drop(std::string_view reason);    // `dropped REASON`, then close
    void Refuse(std::string_view reason);  // `refused REASON`, then close
    void Abort();                          // close the socket now
    template <class F>
    void ToPeer(F&& f);

    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
    std::shared_ptr<RelayHub> hub_;
    boost::asio::steady_timer timer_;
    boost::beast::flat_buffer in_;
    std::deque<std::string> out_;
    std::string address_, gcid_, device_, code_;
    const uint64_t serial_;
    int64_t player_ = 0;
    State state_ = State::Hello;
    bool full_;                  // refused at once: the relay holds its most links
    bool open_ = false;          // the handshake is done
    bool writing_ = false, pinging_ = false;
    bool closeWhenWritten_ = false, closing_ = false, stopping_ = false;
    bool everMatched_ = false;   // a late `send` after a match ended is ignored, not an offence
    uint64_t ticket_ = 0;        // the search a match must answer
    std::weak_ptr<RelayLink> peer_;
    uint64_t peerSerial_ = 0;
    std::string peerGcid_;
    double tokens_;
    Clock::time_point born_, heard_, tokensAt_, closeBy_{};
    int64_t framesIn_ = 0, framesOut_ = 0;
};

}  // namespace server
