/*
 * Keeps bounded lists of recent matches and picks possible opponents from them. Add files each
 * match under three keys, from exact level to whole game, and Candidates tries them from narrow to
 * wide. Refresh feeds Add from storage, starting after the highest id seen.
 */
#include "server/match_pool.h"

#include <algorithm>
#include <mutex>

namespace server {

void MatchPool::Push(std::deque<MatchCandidate>& list, const MatchCandidate& c) {
    list.push_back(c);
    if (list.size() > kPerKey) list.pop_front();
}

void MatchPool::Add(const std::string& system, const MatchCandidate& c) {
    std::unique_lock lock(mutex_);
    Push(newest_[{system, c.mode, c.level}], c);
    Push(newest_[{system, c.mode, -1}], c);
    Push(newest_[{system, -1, -1}], c);
    newestId_ = std::max(newestId_, c.id);
}

void MatchPool::Refresh(Storage& storage) {
    // Held throughout, so two refreshes cannot start from the same id and add the same matches
    // twice.
    std::lock_guard refreshing(refreshMutex_);
    int64_t after = 0;
    {
        // Released before the storage scan, because Add takes the same mutex exclusively and would
        // deadlock.
        std::shared_lock lock(mutex_);
        after = newestId_;
    }
    storage.EachMatchAfter(after, [this](const std::string& system, const MatchCandidate& c) { Add(system, c); });
}

void MatchPool::Collect(const Key& key, int64_t exclude, size_t limit, std::vector<MatchCandidate>& out) const {
    auto it = newest_.find(key);
    if (it == newest_.end()) return;
    size_t taken = 0;
    for (auto c = it->second.rbegin(); c != it->second.rend() && taken < limit; ++c)
        if (c->player != exclude) {
            out.push_back(*c);
            ++taken;
        }
}

std::vector<MatchCandidate> MatchPool::Candidates(const std::string& system, int32_t mode, int32_t level,
                                                  int64_t exclude, size_t perLevel) const {
    std::vector<MatchCandidate> out;
    std::shared_lock lock(mutex_);
    // Nearest levels come first. The check also keeps level 0 with d = -1 from reaching the
    // any-level key.
    for (int32_t d : {0, -1, 1, -2, 2})
        if (level + d >= 0) Collect({system, mode, level + d}, exclude, perLevel, out);
    if (out.empty()) Collect({system, mode, -1}, exclude, kPerKey, out);
    if (out.empty()) Collect({system, -1, -1}, exclude, kPerKey, out);
    return out;
}

}  // namespace server
