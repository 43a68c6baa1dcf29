// The newest recorded matches by game, mode and level, in memory, so that choosing an opponent
// costs no database scan: loaded at start, added to with every stored report. Only the
// choosing facts are kept (id, reporter, mode, level, win share); the record itself is read
// by id once chosen. Safe for many readers and writers.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <tuple>
#include <vector>

#include "server/storage.h"

namespace server {

class MatchPool {
public:
    static constexpr size_t kPerKey = 16;  // newest records kept per game, mode and level

    void Add(const std::string& system, const MatchCandidate& c);  // in id order, newest last
    // Adds what `storage` holds above the newest id added so far: with several processes the
    // pool follows the database instead of this process's own reports.
    void Refresh(Storage& storage);
    // Up to `perLevel` newest of `mode` at each level from level - 2 to level + 2; when there
    // are none, the newest of the mode; when none, the newest of the game. Never `exclude`'s.
    std::vector<MatchCandidate> Candidates(const std::string& system, int32_t mode, int32_t level,
                                           int64_t exclude, size_t perLevel) const;

private:
    using Key = std::tuple<std::string, int32_t, int32_t>;  // game, mode (-1: any), level (-1: any)
    static void Push(std::deque<MatchCandidate>& list, const MatchCandidate& c);
    void Collect(const Key& key, int64_t exclude, size_t limit, std::vector<MatchCandidate>& out) const;

    mutable std::shared_mutex mutex_;
    std::map<Key, std::deque<MatchCandidate>> newest_;
    int64_t newestId_ = 0;
    std::mutex refreshMutex_;
};

}  // namespace server
