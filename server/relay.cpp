/*
 * Admits relay upgrades by the count of open links and hands the socket to a RelayLink, which is
 * registered with the hub before it starts so that Stop can find it.
 */
#include "server/relay.h"

#include <boost/asio/post.hpp>

#include "server/relay_hub.h"
#include "server/relay_link.h"

namespace server {

namespace {
// Links past the limit hear `refused full`; this many more at once are closed without a word.
constexpr int kRefusingAtMost = 1024;
}  // namespace

Relay::Relay(const Config& config, Storage& storage, RequestLog& log)
    : hub_(std::make_shared<RelayHub>(config, storage, log)) {}

Relay::~Relay() = default;

void Relay::Upgrade(boost::asio::ip::tcp::socket&& socket,
                    boost::beast::http::request<boost::beast::http::string_body>&& request, std::string address) {
    // fetch_add gives the count before this link. With maxLinks 100, counts 0 to 99 are served,
    // 100 to 1123 are refused with a word, and from 1124 on the socket is closed.
    const int open = hub_->links.fetch_add(1);
    if (open >= hub_->Settings().maxLinks + kRefusingAtMost) {
        --hub_->links;
        boost::system::error_code ec;
        socket.close(ec);
        return;
    }
    auto link = std::make_shared<RelayLink>(std::move(socket), hub_, std::move(address),
                                            open >= hub_->Settings().maxLinks);
    hub_->Add(link);
    link->Start(std::move(request));
}

void Relay::Stop() {
    // Posted, so that Stop runs on the link's own executor; the capture keeps the link alive until
    // then.
    for (auto& link : hub_->All()) boost::asio::post(link->Executor(), [link] { link->Stop(); });
}

int Relay::Links() const { return hub_->links.load(); }

}  // namespace server
