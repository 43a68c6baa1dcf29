/*
 * Matches links that search by mode or meet by code, and keeps a registry of open links. Find,
 * Host and Join change the tables under mutex_, where places_ records a link's position so that it
 * can be withdrawn without a search. A found pair leaves the tables under the lock and is
 * announced after its release. The registry has its own mutex, so listing links does not hold up
 * pairing.
 */
#include "server/relay_hub.h"

#include <boost/asio/post.hpp>

#include "server/relay_link.h"

namespace server {

// The settings are filled by position, so this order has to match the fields of RelaySettings; two
// swapped neighbours of one type would still compile. The heartbeat passes through a double, so
// 0.5 becomes half a second.
RelayHub::RelayHub(const Config& c, Storage& storage, RequestLog& log)
    : settings_{std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(c.relay_heartbeat)),
                std::chrono::seconds(c.relay_timeout),
                std::chrono::seconds(c.relay_hello_timeout),
                static_cast<size_t>(c.relay_max_frame),
                c.relay_rate,
                static_cast<double>(c.relay_burst),
                c.relay_max_links,
                static_cast<size_t>(c.relay_queue)},
      storage_(storage),
      log_(log) {}

void RelayHub::Pair(const std::shared_ptr<RelayLink>& a, uint64_t ticketA, const std::shared_ptr<RelayLink>& b,
                    uint64_t ticketB) {
    // Each link gets the other and its own ticket back. The captures hold both links until the
    // handlers have run.
    boost::asio::post(a->Executor(), [a, b, ticketA] { a->Matched(b, ticketA); });
    boost::asio::post(b->Executor(), [a, b, ticketB] { b->Matched(a, ticketB); });
}

void RelayHub::Find(const std::shared_ptr<RelayLink>& link, int mode, uint64_t ticket, int64_t player) {
    std::shared_ptr<RelayLink> other;
    uint64_t otherTicket = 0;
    {
        std::lock_guard lock(mutex_);
        // Must precede taking the queue below, since it may erase that very queue when this link
        // was alone in it.
        WithdrawLocked(link.get());
        auto& queue = waiting_[mode];
        for (auto it = queue.begin(); it != queue.end();) {
            auto candidate = it->link.lock();
            // One ending right now takes itself out; one player on two links is not a pair.
            if (!candidate || it->player == player) {
                ++it;
                continue;
            }
            other = std::move(candidate);
            otherTicket = it->ticket;
            places_.erase(other.get());
            queue.erase(it);
            break;
        }
        if (!other) {
            queue.push_back({link, link.get(), ticket, player});
            // Mode 0 marks a host here, so a search needs another mode. The list iterator stays
            // valid while other entries come and go.
            places_[link.get()] = Place{mode, std::prev(queue.end()), {}};
            return;
        }
        if (queue.empty()) waiting_.erase(mode);
    }
    Pair(other, otherTicket, link, ticket);
}

bool RelayHub::Host(const std::shared_ptr<RelayLink>& link, const std::string& code, uint64_t ticket,
                    int64_t player) {
    std::lock_guard lock(mutex_);
    // Coming first, this lets a link host its own code again. A link refused below has already
    // lost its earlier place.
    WithdrawLocked(link.get());
    if (auto it = hosts_.find(code); it != hosts_.end()) {
        if (!it->second.link.expired()) return false;
        places_.erase(it->second.raw);  // an ending host's place goes with its entry
    }
    hosts_[code] = Entry{link, link.get(), ticket, player};
    places_[link.get()] = Place{0, {}, code};
    return true;
}

bool RelayHub::Join(const std::shared_ptr<RelayLink>& link, const std::string& code, uint64_t ticket,
                    int64_t player) {
    std::shared_ptr<RelayLink> host;
    uint64_t hostTicket = 0;
    {
        std::lock_guard lock(mutex_);
        auto it = hosts_.find(code);
        if (it == hosts_.end() || it->second.player == player) return false;
        host = it->second.link.lock();
        // The ending host's entry stays; a later Host with this code replaces it.
        if (!host) return false;
        hostTicket = it->second.ticket;
        places_.erase(host.get());
        hosts_.erase(it);
    }
    Pair(host, hostTicket, link, ticket);
    return true;
}

void RelayHub::Withdraw(const RelayLink* link) {
    std::lock_guard lock(mutex_);
    WithdrawLocked(link);
}

void RelayHub::WithdrawLocked(const RelayLink* link) {
    auto place = places_.find(link);
    if (place == places_.end()) return;
    if (place->second.mode == 0) {
        // Comparing the link keeps another host's entry under the same code in place.
        if (auto it = hosts_.find(place->second.code); it != hosts_.end() && it->second.raw == link) hosts_.erase(it);
    } else {
        auto queue = waiting_.find(place->second.mode);
        // Not checked for a missing queue: a place with a mode is stored with its entry and
        // removed with it.
        queue->second.erase(place->second.at);
        if (queue->second.empty()) waiting_.erase(queue);
    }
    places_.erase(place);
}

void RelayHub::Add(const std::shared_ptr<RelayLink>& link) {
    std::lock_guard lock(registryMutex_);
    // A weak pointer, so the registry does not keep a closed link alive.
    registry_[link.get()] = link;
}

void RelayHub::Remove(const RelayLink* link) {
    std::lock_guard lock(registryMutex_);
    registry_.erase(link);
}

std::vector<std::shared_ptr<RelayLink>> RelayHub::All() {
    std::vector<std::shared_ptr<RelayLink>> out;
    std::lock_guard lock(registryMutex_);
    for (auto& [_, weak] : registry_)
        if (auto l = weak.lock()) out.push_back(std::move(l));
    return out;
}

}  // namespace server
