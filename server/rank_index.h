// The leaderboards in memory: per board, every device's latest score in rank order (higher
// score first, the earlier posted first on a tie) in an order-statistic tree, so that a rank,
// the top list and the list around a player cost O(log n) at a million scores. Loaded from
// storage at start and updated with every stored score. Safe for many readers and writers.
// Shared (Share) it answers from Redis instead, so that several processes show one board.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace server {

class RedisRanks;
class Storage;

struct RankedScore {
    int64_t player = 0;
    int64_t score = 0;
    int64_t rank = 0;  // 0 for the best
};

class RankIndex {
public:
    RankIndex();
    ~RankIndex();

    // Sets `player`'s score on `board` (replacing any earlier one); `seq` orders ties.
    void Put(int32_t board, int64_t player, int64_t score, int64_t seq);
    // From now on the boards and names live in Redis at `address` (see redis_ranks.h), filled
    // from `storage` when Redis holds no boards (at start, or when Redis lost them later);
    // `boardName` writes a stored name as the boards show it.
    void Share(const std::string& address, Storage& storage, std::function<std::string(const std::string&)> boardName);
    bool Shared() const { return redis_ != nullptr; }

    // The lines from rank `first` on, at most `count` (the memory's own boards only).
    std::vector<RankedScore> Range(int32_t board, int64_t first, int count) const;
    // The player's rank on the board, -1 without a score.
    int64_t RankOf(int32_t board, int64_t player) const;
    int64_t Size(int32_t board) const;
    // The lines from rank `first` on as the boards answer them: "name-score" joined by ",",
    // each name as SetName gave it (`fallback` for a player without one).
    std::string Lines(int32_t board, int64_t first, int count, const std::string& fallback) const;

    // A board answer: the top `topCount` lines, and when `player` (0: none) has a score, the
    // `aroundCount` lines from `above` places above its rank (`first` being the rank of the
    // first). Shared, one round trip to Redis.
    struct View {
        std::string top, around;
        int64_t first = 0;
        bool ranked = false;
    };
    View Answer(int32_t board, int64_t player, int topCount, int aroundCount, int above,
                const std::string& fallback) const;

    // The names shown on the boards, by player.
    void SetName(int64_t player, const std::string& name);
    std::string NameOf(int64_t player) const;

private:
    struct Board;
    void Fill(RedisRanks& redis) const;
    std::unique_ptr<RedisRanks> redis_;
    Storage* storage_ = nullptr;
    std::function<std::string(const std::string&)> boardName_;
    mutable std::mutex fillMutex_;
    Board* Find(int32_t board) const;
    Board& Get(int32_t board);

    mutable std::shared_mutex boardsMutex_;
    std::unordered_map<int32_t, std::unique_ptr<Board>> boards_;
    mutable std::shared_mutex namesMutex_;
    std::unordered_map<int64_t, std::string> names_;
};

}  // namespace server
