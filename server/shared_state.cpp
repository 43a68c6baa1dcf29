/*
 * Remembers what requests need from earlier ones: the rate budgets, when a device last resumed and
 * the match a player was last handed. OpenSharedState chooses one of three keepers behind one
 * interface: Redis, the database or this process's memory. LocalState and DatabaseState count
 * budgets in the process, while RedisState does so only when its script call fails.
 */
#include "server/shared_state.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "platform/text.h"
#include "server/rate_limit.h"
#include "server/redis_ranks.h"
#include "server/storage.h"

namespace server {
namespace {

// Used for the budgets: this clock never jumps when the system time is set, but its values mean
// nothing to another machine.
double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Resume times use the wall clock, because DatabaseState stores them where other processes and
// later runs may compare them.
int64_t WallSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The budgets of one process.
class LocalBudgets {
public:
    explicit LocalBudgets(const Config& c)
        : byAddress_(c.rate_address, c.rate_address_burst), byDevice_(c.rate_device, c.rate_device_burst) {}
    bool Allow(const std::string& address, const std::string& device) {
        const double now = SteadySeconds();
        // The address is asked first, and its refusal leaves the device's budget unasked. A
        // request without a device is judged by its address alone.
        if (!byAddress_.Allow(address, now)) return false;
        return device.empty() || byDevice_.Allow(device, now);
    }

private:
    RateLimiter byAddress_;
    RateLimiter byDevice_;
};

// Everything in this process's memory: right for the one process over an SQLite file.
class LocalState : public SharedState {
public:
    explicit LocalState(const Config& c) : budgets_(c), window_(c.resume_window) {}

    bool Allow(const std::string& address, const std::string& device) override {
        return budgets_.Allow(address, device);
    }

    void NoteResume(const std::string& device) override {
        std::lock_guard lock(mutex_);
        const int64_t now = WallSeconds();
        // The sweep removes only devices that ResumedRecently would already deny, so it changes no
        // answer. Entries inside the window stay, even if the map then remains above the limit.
        if (resumes_.size() > 100000) {
            for (auto it = resumes_.begin(); it != resumes_.end();)
                it = now - it->second > window_ ? resumes_.erase(it) : std::next(it);
        }
        resumes_[device] = now;
    }

    bool ResumedRecently(const std::string& device) override {
        std::lock_guard lock(mutex_);
        auto it = resumes_.find(device);
        // The window's end is included: with a window of 600, a resume at 1000 counts up to 1600
        // and no longer at 1601.
        return it != resumes_.end() && WallSeconds() - it->second <= window_;
    }

    void NoteHanded(int64_t player, int64_t match) override {
        std::lock_guard lock(mutex_);
        // Entries carry no time to sort out old ones by, so the whole map is emptied; Handed then
        // answers 0, as for a player never noted.
        if (handed_.size() > 1000000) handed_.clear();  // a rematch follows within minutes
        handed_[player] = match;
    }

    int64_t Handed(int64_t player) override {
        std::lock_guard lock(mutex_);
        auto it = handed_.find(player);
        return it == handed_.end() ? 0 : it->second;
    }

    const char* Where() const override { return "memory"; }

private:
    LocalBudgets budgets_;
    const int64_t window_;
    // Guards the two maps; Allow does not take it.
    std::mutex mutex_;
    std::unordered_map<std::string, int64_t> resumes_;
    std::unordered_map<int64_t, int64_t> handed_;
};

// PostgreSQL without Redis: the window and the records handed in the database, the budgets
// per process (see shared_state.h).
class DatabaseState : public SharedState {
public:
    DatabaseState(const Config& c, Storage& storage) : budgets_(c), storage_(storage), window_(c.resume_window) {}

    bool Allow(const std::string& address, const std::string& device) override {
        return budgets_.Allow(address, device);
    }
    void NoteResume(const std::string& device) override { storage_.NoteResume(device, WallSeconds()); }
    bool ResumedRecently(const std::string& device) override {
        const int64_t at = storage_.LastResume(device);
        // A stored time of 0 or less counts as never resumed.
        return at > 0 && WallSeconds() - at <= window_;
    }
    void NoteHanded(int64_t player, int64_t match) override { storage_.NoteHanded(player, match); }
    int64_t Handed(int64_t player) override { return storage_.Handed(player); }
    const char* Where() const override { return "database (rate limits per process)"; }

private:
    LocalBudgets budgets_;
    Storage& storage_;
    const int64_t window_;
};

// KEYS: the buckets to take from, in order. ARGV: rate, burst for each. A bucket is a hash of
// tokens and stamp (Redis's clock, in seconds), kept until it would be full again. Answers 1
// when every bucket had a token (one taken from each), else 0 (nothing taken after the spent one).
constexpr const char* kTakeScript = R"lua(
local t = redis.call('TIME')
local now = tonumber(t[1]) + tonumber(t[2]) / 1000000
for i = 1, #KEYS do
  local rate = tonumber(ARGV[2 * i - 1])
  local burst = tonumber(ARGV[2 * i])
  local b = redis.call('HMGET', KEYS[i], 'tokens', 'stamp')
  local tokens = tonumber(b[1]) or burst
  local stamp = tonumber(b[2]) or now
  tokens = math.min(burst, tokens + math.max(0, now - stamp) * rate)
  local allowed = tokens >= 1
  if allowed then tokens = tokens - 1 end
  redis.call('HSET', KEYS[i], 'tokens', tostring(tokens), 'stamp', tostring(now))
  redis.call('PEXPIRE', KEYS[i], math.ceil((burst - tokens) / rate * 1000) + 1000)
  if not allowed then return 0 end
end
return 1
)lua";

// Processes that use the same Redis share these budgets and notes. Allow falls back to local
// budgets on failure, and the other calls fall back to an empty answer.
class RedisState : public SharedState {
public:
    explicit RedisState(const Config& c)
        : redis_(c.redis),
          fallback_(c),
          addressRate_(c.rate_address),
          addressBurst_(c.rate_address_burst),
          deviceRate_(c.rate_device),
          deviceBurst_(c.rate_device_burst),
          window_(c.resume_window) {}

    bool Allow(const std::string& address, const std::string& device) override {
        std::vector<std::string> keys, args;
        // A rate of 0 or less leaves the bucket out altogether, which also keeps the script from
        // dividing by zero. The address goes first because the script stops at the first empty
        // bucket.
        if (addressRate_ > 0) {
            keys.push_back("qv:rate:a:" + address);
            args.insert(args.end(), {Number(addressRate_), std::to_string(addressBurst_)});
        }
        if (!device.empty() && deviceRate_ > 0) {
            keys.push_back("qv:rate:d:" + device);
            args.insert(args.end(), {Number(deviceRate_), std::to_string(deviceBurst_)});
        }
        if (keys.empty()) return true;
        // The order is the key count, the keys, then a rate and burst for each key. With both
        // buckets that is 2, two keys and four numbers, and the script finds the pair of key i at
        // 2i-1 and 2i.
        std::vector<std::string> words{std::to_string(keys.size())};
        words.insert(words.end(), keys.begin(), keys.end());
        words.insert(words.end(), args.begin(), args.end());
        try {
            // Redis runs a script as one step, so two processes cannot spend the same token. With
            // rate 2 and burst 10, a new bucket drops to 9 and expires after 1/2 s plus 1 s;
            // losing it then is harmless, since a missing bucket counts as full.
            return redis_.ScriptInt(kTakeScript, words) == 1;
        } catch (const std::exception&) {
            return fallback_.Allow(address, device);  // Redis away: this process's own budgets
        }
    }

    // While Redis is unreachable these answer as if nothing were noted: the popularity count
    // waits for the next resume, a rematch may repeat the match just played; the scripts go on.
    void NoteResume(const std::string& device) override {
        // The key expires with the window, so its mere presence is the answer and the value is
        // never read. Redis rejects an expiry of 0, hence the check on window_.
        if (window_ > 0) Quietly([&] { redis_.Command({"SET", "qv:resume:" + device, "1", "EX", std::to_string(window_)}); });
    }
    bool ResumedRecently(const std::string& device) override {
        bool found = false;
        if (window_ > 0) Quietly([&] { found = !redis_.Command({"GET", "qv:resume:" + device}).empty(); });
        return found;
    }

    void NoteHanded(int64_t player, int64_t match) override {
        Quietly([&] {
            // Kept for 86400 seconds, one day; each new match starts the time again.
            redis_.Command({"SET", fmt::format("qv:handed:{}", player), std::to_string(match), "EX", "86400"});
        });
    }
    int64_t Handed(int64_t player) override {
        int64_t match = 0;
        // A missing key, a reply that is not a number and a failed call all end as 0, no match
        // known.
        Quietly([&] {
            match = engine::text::ParseInt64(redis_.Command({"GET", fmt::format("qv:handed:{}", player)})).value_or(0);
        });
        return match;
    }

    const char* Where() const override { return "Redis"; }

private:
    // Keeps small rates intact: 0.0000001 would become 0.000000 through std::to_string, and the
    // script divides by the rate.
    static std::string Number(double v) { return fmt::format("{}", v); }
    // Drops any standard exception from f, so callers set their default answer first and let f
    // overwrite it only on success.
    template <class F>
    static void Quietly(F&& f) {
        try {
            f();
        } catch (const std::exception&) {
        }
    }

    RedisRanks redis_;  // its pool of connections
    // Not charged while Redis answers, so when it fails these budgets know nothing of the requests
    // counted there.
    LocalBudgets fallback_;
    const double addressRate_;
    const int addressBurst_;
    const double deviceRate_;
    const int deviceBurst_;
    const int64_t window_;
};

}  // namespace

// A configured Redis wins even when the storage could keep the state. The storage must outlive the
// result, because DatabaseState holds a reference to it.
std::unique_ptr<SharedState> OpenSharedState(const Config& config, Storage& storage) {
    if (!config.redis.empty()) return std::make_unique<RedisState>(config);
    if (storage.KeepsSharedState()) return std::make_unique<DatabaseState>(config, storage);
    return std::make_unique<LocalState>(config);
}

}  // namespace server
