// What the relay's links share: the settings, the storage and log, the count of open links and
// the pairing tables (a first-come queue per mode, the hosts by friend code) under one mutex.
// A pair is announced to each link on its own I/O context; a ticket names the search a match
// answers, so that a match found for a search the link has since left is turned down.
#pragma once
#include <utility>  // before Asio: its coroutine header needs std::exchange
#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/config.h"
#include "server/request_log.h"
#include "server/storage.h"

namespace server {

class RelayLink;

struct RelaySettings {
    std::chrono::steady_clock::duration heartbeat, timeout, helloTimeout;
    size_t maxFrame;
    double rate, burst;  // frames per second kept up, frames at once (rate 0: no limit)
    int maxLinks;
    size_t queue;
};

class RelayHub {
public:
    RelayHub(const Config& config, Storage& storage, RequestLog& log);

    const RelaySettings& Settings() const { return settings_; }
    Storage& Store() { return storage_; }
    RequestLog& Log() { return log_; }

    // Pairing. A link is in the tables at most once; Withdraw takes it out (nothing when absent).
    void Find(const std::shared_ptr<RelayLink>& link, int mode, uint64_t ticket, int64_t player);
    bool Host(const std::shared_ptr<RelayLink>& link, const std::string& code, uint64_t ticket,
              int64_t player);  // false: the code is hosted already
    bool Join(const std::shared_ptr<RelayLink>& link, const std::string& code, uint64_t ticket,
              int64_t player);  // false: nobody (else) hosts with the code
    void Withdraw(const RelayLink* link);

    // Every open link, for the server's stop.
    void Add(const std::shared_ptr<RelayLink>& link);
    void Remove(const RelayLink* link);
    std::vector<std::shared_ptr<RelayLink>> All();

    std::atomic<int> links{0};
    uint64_t NextSerial() { return ++serial_; }

private:
    struct Entry {
        std::weak_ptr<RelayLink> link;
        const RelayLink* raw = nullptr;  // the same link, known while it ends
        uint64_t ticket = 0;
        int64_t player = 0;
    };
    struct Place {
        int mode = 0;                   // 0: a host
        std::list<Entry>::iterator at;  // in waiting_[mode]
        std::string code;               // the host's
    };
    static void Pair(const std::shared_ptr<RelayLink>& a, uint64_t ticketA, const std::shared_ptr<RelayLink>& b,
                     uint64_t ticketB);
    void WithdrawLocked(const RelayLink* link);

    RelaySettings settings_;
    Storage& storage_;
    RequestLog& log_;
    std::atomic<uint64_t> serial_{0};

    std::mutex mutex_;
    std::unordered_map<int, std::list<Entry>> waiting_;  // by mode, the oldest first
    std::unordered_map<std::string, Entry> hosts_;       // by friend code
    std::unordered_map<const RelayLink*, Place> places_;

    std::mutex registryMutex_;
    std::unordered_map<const RelayLink*, std::weak_ptr<RelayLink>> registry_;
};

}  // namespace server
