// The leaderboards shared by several server processes in Redis: one sorted set per board
// ("qv:board:<n>", score = the score, so ZREVRANK and ZREVRANGE give rank and lists), a hash
// per board naming each player's current member, and one hash of the names shown. A member is
// "<999999999999999 - seq>:<player>", so among equal scores the earlier posted comes first
// (Redis orders ties by member, descending here) and a stale write (an older seq) is ignored.
// Each change is one Lua script, so processes writing at once leave every player one entry.
// Errors throw std::runtime_error; the request is then refused.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct redisContext;

namespace server {

class RedisRanks {
public:
    // `address` is "unix:/path/to/socket" or "HOST:PORT". Throws when Redis does not answer.
    explicit RedisRanks(std::string address, int poolSize = 8);
    ~RedisRanks();

    void Put(int32_t board, int64_t player, int64_t score, int64_t seq);
    struct Row {
        int32_t board;
        int64_t player, score, seq;
    };
    void PutMany(const std::vector<Row>& rows);  // pipelined, for a rebuild
    int64_t RankOf(int32_t board, int64_t player);
    int64_t Size(int32_t board);
    std::string Lines(int32_t board, int64_t first, int count, const std::string& fallback);
    void SetName(int64_t player, const std::string& name);
    void SetNames(const std::vector<std::pair<int64_t, std::string>>& names);  // pipelined
    std::string NameOf(int64_t player);
    // A whole board answer in one round trip: the top `topCount` lines, the player's rank (-1
    // without a score) and `aroundCount` lines from `above` places above it. Answers false,
    // with nothing filled in, when Redis has lost the boards (their mark is gone).
    struct Board {
        std::string top, around;
        int64_t rank = -1, first = 0;
    };
    bool Answer(int32_t board, int64_t player, int topCount, int aroundCount, int above, const std::string& fallback,
                Board& out);

    // Whether the boards were filled from storage (the mark goes when Redis loses its data).
    bool Built();
    void MarkBuilt();

    // The same connections for the other state the processes share (shared_state.cpp): a Lua
    // script by its hash with its integer answer; a command with its text answer ("" for none).
    int64_t ScriptInt(const char* script, const std::vector<std::string>& keysAndArgs);
    std::string Command(const std::vector<std::string>& words);

private:
    struct Conn;
    class Lease;
    Lease Get();
    void Return(std::unique_ptr<Conn> c);

    std::string address_;
    int poolSize_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Conn>> idle_;
    int open_ = 0;
};

}  // namespace server
