// The live-match relay: WebSocket links on the HTTP listener (GET /relay) that pair two players
// waiting in the same mode, or a host and the friend who enters its friend code, and forward
// the game's envelopes between them in order. It holds no game logic. Frames are read by
// services/relay_protocol.h; a link is its own short class (relay_link.h), the pairing tables
// are the hub's (relay_hub.h). Pairs form within one process: every process has its own relay.
#pragma once
#include <utility>  // before Asio: its coroutine header needs std::exchange
#include <memory>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "server/config.h"
#include "server/request_log.h"
#include "server/storage.h"

namespace server {

class RelayHub;

class Relay {
public:
    Relay(const Config& config, Storage& storage, RequestLog& log);
    ~Relay();
    // Takes over a connection whose request is a WebSocket upgrade of relay::kPath; the link
    // keeps the socket's I/O context.
    void Upgrade(boost::asio::ip::tcp::socket&& socket,
                 boost::beast::http::request<boost::beast::http::string_body>&& request, std::string address);
    void Stop();        // the server's stop: every link is closed
    int Links() const;  // open links now

private:
    std::shared_ptr<RelayHub> hub_;
};

}  // namespace server
