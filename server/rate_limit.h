// Token buckets by key (an address or a device id): each key may keep up `rate` requests per
// second with bursts of `burst`. Sharded so that many threads rarely wait on one lock, and
// bounded: when a shard grows large, the keys whose buckets have refilled are forgotten.
#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

class RateLimiter {
public:
    RateLimiter(double rate, int burst) : rate_(rate), burst_(burst) {}
    // True when the request may go ahead; `now` in seconds of a steady clock.
    bool Allow(const std::string& key, double now);
    bool Enabled() const { return rate_ > 0; }

private:
    struct Bucket {
        double tokens = 0;
        double stamp = 0;
    };
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, Bucket> buckets;
    };
    static constexpr size_t kShards = 16;
    static constexpr size_t kMaxKeysPerShard = 20000;
    double rate_;
    int burst_;
    std::array<Shard, kShards> shards_;
};

}  // namespace server
