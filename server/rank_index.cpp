/*
 * Ranks players on numbered boards by score and renders stretches of a board as text. Scores and
 * names sit in process memory until Share moves the index to Redis, after which Put, RankOf, Size,
 * Lines, Answer and the name calls go there. In memory, each board pairs an ordered tree with a
 * map from player to key, under a lock of its own, while other locks guard the set of boards and
 * the names. Answer builds on RankOf and Lines to give the top of a board and the player's
 * surroundings.
 */
#include "server/rank_index.h"

#include <algorithm>
#include <stdexcept>
#include <mutex>
#include <tuple>

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include "server/redis_ranks.h"
#include "server/storage.h"

namespace server {

// One board: the tree ranks (-score, seq, player); the map finds a player's current key.
struct RankIndex::Board {
    using Key = std::tuple<int64_t, int64_t, int64_t>;
    using Tree = __gnu_pbds::tree<Key, __gnu_pbds::null_type, std::less<Key>, __gnu_pbds::rb_tree_tag,
                                  __gnu_pbds::tree_order_statistics_node_update>;
    // Guards `tree` and `keys` together. They must change as one, because each key in the map has
    // to be in the tree as well.
    mutable std::shared_mutex mutex;
    // Scores are negated so that the highest sorts first: 500 becomes -500 and stands before -300.
    // Among equal scores the lower seq leads.
    Tree tree;
    std::unordered_map<int64_t, Key> keys;
};

RankIndex::RankIndex() = default;

// `storage` is kept by address for later refills, so it must outlive this index.
void RankIndex::Share(const std::string& address, Storage& storage,
                      std::function<std::string(const std::string&)> boardName) {
    auto redis = std::make_unique<RedisRanks>(address);
    storage_ = &storage;
    boardName_ = std::move(boardName);
    // Filled before it is put to use: if this throws, `redis_` stays unset and the boards in
    // memory remain.
    Fill(*redis);
    std::unique_lock lock(boardsMutex_);
    boards_.clear();
    redis_ = std::move(redis);
}

// Fills Redis from storage unless it holds the boards already. Every process may fill at
// once (a put never replaces a newer score); within a process one fills, the others wait.
void RankIndex::Fill(RedisRanks& redis) const {
    if (redis.Built()) return;
    std::lock_guard filling(fillMutex_);
    // Asked again under the lock, since another thread may have filled Redis while this one
    // waited.
    if (redis.Built()) return;
    std::vector<std::pair<int64_t, std::string>> names;
    storage_->EachPlayer([&](int64_t id, const std::string&, const std::string& name) {
        if (!name.empty()) names.emplace_back(id, boardName_(name));
    });
    redis.SetNames(names);
    std::vector<RedisRanks::Row> rows;
    storage_->EachScore([&](const ScoreRow& r) { rows.push_back({r.category, r.player, r.score, r.seq}); });
    redis.PutMany(rows);
    // The mark comes last. If an earlier step throws it stays unset, and the next Fill starts
    // over.
    redis.MarkBuilt();
}
RankIndex::~RankIndex() = default;

RankIndex::Board* RankIndex::Find(int32_t board) const {
    std::shared_lock lock(boardsMutex_);
    auto it = boards_.find(board);
    // Adding boards moves the owning pointers, not the boards, so the address stays good after the
    // lock is released.
    return it == boards_.end() ? nullptr : it->second.get();
}

RankIndex::Board& RankIndex::Get(int32_t board) {
    if (Board* b = Find(board)) return *b;
    std::unique_lock lock(boardsMutex_);
    auto& slot = boards_[board];
    // Two threads may both have missed the board in Find; the second finds the slot filled and
    // keeps it.
    if (!slot) slot = std::make_unique<Board>();
    return *slot;
}

void RankIndex::Put(int32_t board, int64_t player, int64_t score, int64_t seq) {
    if (redis_) return redis_->Put(board, player, score, seq);
    Board& b = Get(board);
    std::unique_lock lock(b.mutex);
    const Board::Key key{-score, seq, player};
    auto [it, fresh] = b.keys.try_emplace(player, key);
    if (!fresh) {
        if (it->second == key) return;
        // The old key is needed to find the tree entry, so it is erased before the map forgets it.
        // Going from 300 to 500 removes (-300, 4, 7) and adds (-500, 9, 7) for player 7.
        b.tree.erase(it->second);
        it->second = key;
    }
    b.tree.insert(key);
}

std::vector<RankedScore> RankIndex::Range(int32_t board, int64_t first, int count) const {
    std::vector<RankedScore> out;
    const Board* b = Find(board);
    if (!b || first < 0 || count <= 0) return out;
    std::shared_lock lock(b->mutex);
    // Ranks count from 0. A `first` beyond the last entry gives end(), so the result is empty.
    auto it = b->tree.find_by_order(static_cast<size_t>(first));
    for (int64_t rank = first; it != b->tree.end() && static_cast<int>(out.size()) < count; ++it, ++rank)
        out.push_back({std::get<2>(*it), -std::get<0>(*it), rank});
    return out;
}

int64_t RankIndex::RankOf(int32_t board, int64_t player) const {
    if (redis_) return redis_->RankOf(board, player);
    const Board* b = Find(board);
    if (!b) return -1;
    std::shared_lock lock(b->mutex);
    auto it = b->keys.find(player);
    if (it == b->keys.end()) return -1;
    // Counts the keys that sort before this one, so the leader has rank 0; -1 means not on the
    // board.
    return static_cast<int64_t>(b->tree.order_of_key(it->second));
}

int64_t RankIndex::Size(int32_t board) const {
    if (redis_) return redis_->Size(board);
    const Board* b = Find(board);
    if (!b) return 0;
    std::shared_lock lock(b->mutex);
    return static_cast<int64_t>(b->tree.size());
}

// Joins name and score with '-' and entries with ',', for example "Ann-500,Bob-300". A player with
// no name, or an empty one, appears as `fallback`.
std::string RankIndex::Lines(int32_t board, int64_t first, int count, const std::string& fallback) const {
    if (redis_) {
        Fill(*redis_);  // Redis may have lost the boards (restarted empty) since the start
        return redis_->Lines(board, first, count, fallback);
    }
    std::string out;
    const Board* b = Find(board);
    if (!b || first < 0 || count <= 0) return out;
    std::shared_lock lock(b->mutex);
    std::shared_lock names(namesMutex_);
    auto it = b->tree.find_by_order(static_cast<size_t>(first));
    for (int n = 0; it != b->tree.end() && n < count; ++it, ++n) {
        if (n) out += ',';
        auto name = names_.find(std::get<2>(*it));
        out += name == names_.end() || name->second.empty() ? fallback : name->second;
        out += '-';
        out += std::to_string(-std::get<0>(*it));
    }
    return out;
}

RankIndex::View RankIndex::Answer(int32_t board, int64_t player, int topCount, int aroundCount, int above,
                                  const std::string& fallback) const {
    View v;
    if (redis_) {
        RedisRanks::Board b;
        // Without its mark Redis has lost the boards (restarted empty): filled, then asked again.
        if (!redis_->Answer(board, player, topCount, aroundCount, above, fallback, b)) {
            Fill(*redis_);
            if (!redis_->Answer(board, player, topCount, aroundCount, above, fallback, b))
                throw std::runtime_error("Redis lost the boards again while they were filled");
        }
        v.top = std::move(b.top);
        v.ranked = b.rank >= 0;
        v.first = v.ranked ? b.first : 0;
        v.around = std::move(b.around);
        return v;
    }
    v.top = Lines(board, 0, topCount, fallback);
    // Player 0 stands for nobody and gets just the top list.
    const int64_t rank = player ? RankOf(board, player) : -1;
    if (rank < 0) return v;
    v.ranked = true;
    // Rank 10 with `above` 3 starts the surroundings at 7; rank 1 would give -2 and is held at 0.
    v.first = std::max<int64_t>(0, rank - above);
    v.around = Lines(board, v.first, aroundCount, fallback);
    return v;
}

void RankIndex::SetName(int64_t player, const std::string& name) {
    if (redis_) return redis_->SetName(player, name);
    std::unique_lock lock(namesMutex_);
    names_[player] = name;
}

// Empty for a player whose name was never set.
std::string RankIndex::NameOf(int64_t player) const {
    if (redis_) return redis_->NameOf(player);
    std::shared_lock lock(namesMutex_);
    auto it = names_.find(player);
    return it == names_.end() ? std::string() : it->second;
}

}  // namespace server
