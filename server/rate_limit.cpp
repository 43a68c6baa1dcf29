/*
 * Admits or refuses a request by its key's token bucket. The key's hash picks a shard, and the
 * refill, the test and the spending happen under that shard's lock.
 */
#include "server/rate_limit.h"

#include <algorithm>
#include <functional>

namespace server {

bool RateLimiter::Allow(const std::string& key, double now) {
    if (rate_ <= 0) return true;
    Shard& shard = shards_[std::hash<std::string>{}(key) % kShards];
    std::lock_guard lock(shard.mutex);
    if (shard.buckets.size() >= kMaxKeysPerShard) {
        // Forget the keys that would be full again by now: they lose nothing.
        for (auto it = shard.buckets.begin(); it != shard.buckets.end();) {
            if (it->second.tokens + (now - it->second.stamp) * rate_ >= burst_) it = shard.buckets.erase(it);
            else ++it;
        }
    }
    auto [it, fresh] = shard.buckets.try_emplace(key, Bucket{static_cast<double>(burst_), now});
    Bucket& b = it->second;
    // A bucket left at 1 token 1.5 s ago, with rate 2 and burst 5, refills to 4; after a minute it
    // stops at 5.
    b.tokens = std::min<double>(burst_, b.tokens + (now - b.stamp) * rate_);
    b.stamp = now;
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

}  // namespace server
