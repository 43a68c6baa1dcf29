// The SQLite storage: one file, WAL journal, synchronous=FULL so that an answered write
// survives a crash. Writes go to one writing thread that commits them in batches (group
// commit): every write waiting when a commit starts shares its one fsync, each in a savepoint
// of its own so that one failing write leaves the others. A pool of reading connections reads
// while the writer writes, as WAL allows.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <type_traits>
#include <unordered_map>

#include <sodium.h>

#include "server/secrets.h"
#include <sys/stat.h>

#include "server/migrations.h"
#include "server/sqlite_db.h"
#include "server/storage.h"
#include "services/protocol.h"

namespace server {
namespace {

using sql::Db;
using sql::Stmt;

// The column numbers are tied to the order in PLAYER_SELECT: 0 is id, 12 is level, 13 the EXISTS
// over gifts. A column put in the middle there shifts the later numbers here.
Player ReadPlayer(const Stmt& s) {
    Player p;
    p.id = s.Int(0);
    p.device = s.Text(1);
    p.code = s.Text(2);
    p.name = s.Text(3);
    p.created = s.Int(4);
    p.banned = s.Int(5) != 0;
    p.unbanNotice = s.Int(6) != 0;
    p.friendCount = static_cast<int32_t>(s.Int(7));
    p.friendCountSent = static_cast<int32_t>(s.Int(8));
    p.lastClaim = s.Int(9);
    p.wins = static_cast<int32_t>(s.Int(10));
    p.losses = static_cast<int32_t>(s.Int(11));
    p.level = static_cast<int32_t>(s.Int(12));
    p.giftsWaiting = s.Int(13) != 0;
    return p;
}

// Reads the columns of MATCH_SELECT by position, 0 for id up to 11 for created; the shorter column
// list of EachMatch does not fit it.
MatchRecord ReadMatch(const Stmt& s) {
    MatchRecord m;
    m.id = s.Int(0);
    m.player = s.Int(1);
    m.system = s.Text(2);
    m.mode = static_cast<int32_t>(s.Int(3));
    m.level = static_cast<int32_t>(s.Int(4));
    m.winPermille = static_cast<int32_t>(s.Int(5));
    m.advantage = static_cast<int32_t>(s.Int(6));
    m.seed = static_cast<int32_t>(s.Int(7));
    m.name = s.Text(8);
    m.prefix = s.Text(9);
    m.action = s.Text(10);
    m.created = s.Int(11);
    return m;
}

// A player with, in the same look-up, whether gifts wait for it (the unlock check reads both).
#define PLAYER_SELECT "SELECT id, device, code, name, created, banned, unban_notice, friend_count, " \
                      "friend_count_sent, last_claim, wins, losses, level, EXISTS (SELECT 1 FROM gifts g WHERE " \
                      "(g.player_id = players.id OR (g.player_id IS NULL AND g.upto_player >= players.id)) AND " \
                      "NOT EXISTS (SELECT 1 FROM gift_paid d WHERE d.player_id = players.id AND d.gift_id = g.id)) " \
                      "FROM players "
#define MATCH_SELECT "SELECT id, player_id, system, mode, level, win_pm, advantage, seed, name, prefix, action, " \
                     "created FROM matches "

// Reads run on the calling thread with a connection borrowed from the pool; writes are handed to
// the writer thread through Write, and the caller waits for the commit. The cache, the queue and
// the pool have a mutex each, and none of the three is taken while another is held.
class SqliteStorage final : public Storage {
public:
    explicit SqliteStorage(const std::string& folder)
        : stampPath_((std::filesystem::path(folder) / "operator.stamp").string()),
          path_((std::filesystem::path(folder) / "qv_server.db").string()) {
        if (sodium_init() < 0) throw sql::DbError("libsodium did not start");
        std::filesystem::create_directories(folder);
        // Until the thread below starts, the constructor uses the writing connection itself, so
        // the migrations are done before a job or a reader sees the tables.
        writer_ = Open();
        RunMigrations(*writer_);
        // Numbering goes on from the highest stored seq, so scores put after a restart still rank
        // as later. An empty table gives 0 and the first score gets 1.
        Stmt s = writer_->Prepare("SELECT COALESCE(MAX(seq), 0) FROM scores");
        s.Step();
        seq_ = s.Int(0);
        // Started last: from here on writer_ is the thread's, and no job can reach it before the
        // constructor has returned.
        writerThread_ = std::thread([this] { WriterLoop(); });
    }

    ~SqliteStorage() override {
        {
            // Set under the mutex, or the writer could test the flag, miss the notice and sleep
            // on. WriterLoop still commits what is queued before it ends, and the join keeps the
            // members alive until then.
            std::lock_guard lock(queueMutex_);
            stopping_ = true;
        }
        queueCv_.notify_all();
        writerThread_.join();
    }

    // ---- players ----
    NewPlayer EnsurePlayer(const std::string& device, int64_t now) override {
        // A known device is answered without queueing a write. The empty secret tells the caller
        // that no player was created.
        if (auto p = FindPlayer(device)) return {*p, ""};
        return Write([&](Db& db) -> NewPlayer {
            // Looked up again on the writer: two first requests of one device can both miss above,
            // but their jobs run one after the other, so the second finds the row of the first
            // instead of inserting another.
            if (auto p = FindIn(db, device)) return {*p, ""};
            const std::string secret = NewSecret();
            // Draws from 2^30 = 1073741824 numbers until a code is free. The batch holds the
            // database's write lock, so a code found free stays free up to the insert. After 64
            // taken codes the throw undoes this job alone.
            for (int attempt = 0; attempt < 64; ++attempt) {
                const std::string code = protocol::FriendCodeFromNumber(randombytes_uniform(1u << 30));
                Stmt taken = db.Prepare("SELECT 1 FROM players WHERE code = ?1");
                taken.Bind(1, code);
                if (taken.Step()) continue;
                db.Prepare("INSERT INTO players (device, code, secret_hash, created, last_seen) VALUES (?1, ?2, ?3, ?4, ?4)")
                    .Bind(1, device)
                    .Bind(2, code)
                    .Bind(3, HashSecret(secret))
                    .Bind(4, now)
                    .Run();
                // The table holds only what HashSecret returned; the secret itself is handed out
                // here once, and later only RotateSecret can give the player a new one.
                return {*FindIn(db, device), secret};
            }
            throw sql::DbError("no free friend code");
        });
    }

    std::optional<Player> FindPlayer(const std::string& device) override {
        // Comes before the cache is asked, since a ban or gift from another process would
        // otherwise stay hidden behind a cached player.
        CheckOperator();
        uint64_t generation = 0;
        {
            std::lock_guard lock(cacheMutex_);
            if (auto it = cache_.find(device); it != cache_.end()) return it->second;
            // Remembered together with the miss. Say it is 7 and the old row is read; SetName then
            // commits and Forget makes it 8. As 7 is not 8, the old row is returned this once but
            // not kept.
            generation = generation_;
        }
        auto lease = Reader();
        auto p = FindIn(*lease, device);
        // An unknown device is not remembered as absent, which is why EnsurePlayer has nothing to
        // forget after creating a player.
        if (p) {
            // Kept only if nothing was forgotten meanwhile: the read may predate that write.
            std::lock_guard lock(cacheMutex_);
            if (generation == generation_) {
                // A full cache is emptied at once rather than entry by entry. Both maps go
                // together, because Forget finds an entry of cache_ only through cacheDevices_.
                if (cache_.size() >= kCachedPlayers) {
                    cache_.clear();
                    cacheDevices_.clear();
                }
                cache_.emplace(device, *p);
                cacheDevices_.emplace(p->id, device);
            }
        }
        return p;
    }

    std::optional<Player> FindPlayerById(int64_t id) override {
        // Declared before the statement and so destroyed after it: the statement is reset before
        // its connection returns to the pool. The other readers keep the same order.
        auto lease = Reader();
        Stmt s = lease->Prepare(PLAYER_SELECT "WHERE id = ?1");
        s.Bind(1, id);
        if (!s.Step()) return std::nullopt;
        return ReadPlayer(s);
    }

    // Like the look-up by id, this goes past the cache and reads the last committed row.
    std::optional<Player> FindPlayerByCode(const std::string& code) override {
        auto lease = Reader();
        Stmt s = lease->Prepare(PLAYER_SELECT "WHERE code = ?1");
        s.Bind(1, code);
        if (!s.Step()) return std::nullopt;
        return ReadPlayer(s);
    }

    std::string RotateSecret(int64_t player) override {
        const std::string secret = NewSecret();
        return Write([&](Db& db) -> std::string {
            db.Prepare("UPDATE players SET secret_hash = ?2 WHERE id = ?1").Bind(1, player).Bind(2, HashSecret(secret)).Run();
            // No changed row means that no player has this id; the empty string says so, and the
            // secret made above is dropped.
            return db.Changes() ? secret : std::string();
        });
    }

    // The hash is read from the database on each call and is no part of the cached Player, so the
    // old secret stops matching once RotateSecret has returned.
    bool CheckSecret(int64_t player, const std::string& secret) override {
        auto lease = Reader();
        Stmt s = lease->Prepare("SELECT secret_hash FROM players WHERE id = ?1");
        s.Bind(1, player);
        if (!s.Step()) return false;
        return SecretMatches(s.Text(0), secret);
    }

    void SetName(int64_t player, const std::string& name, int64_t now) override {
        Write([&](Db& db) {
            db.Prepare("UPDATE players SET name = ?2, last_seen = ?3 WHERE id = ?1")
                .Bind(1, player)
                .Bind(2, name)
                .Bind(3, now)
                .Run();
        });
        // Must follow the commit that Write waits for. Forgetting earlier would let a look-up in
        // between read the old row and cache it again.
        Forget(player);
    }

    // The totals replace the stored ones; nothing is added up here.
    void SetRecord(int64_t player, int32_t wins, int32_t losses, int32_t level, int64_t now) override {
        Write([&](Db& db) {
            db.Prepare("UPDATE players SET wins = ?2, losses = ?3, level = ?4 WHERE id = ?1")
                .Bind(1, player)
                .Bind(2, wins)
                .Bind(3, losses)
                .Bind(4, level)
                .Run();
        });
        Forget(player);
    }

    // The order follows last_seen, which SetName and AddMatch set. Players without a name are left
    // out, and a name shared by two players can appear twice.
    std::vector<std::string> RecentNames(int limit) override {
        auto lease = Reader();
        Stmt s = lease->Prepare("SELECT name FROM players WHERE name <> '' ORDER BY last_seen DESC LIMIT ?1");
        s.Bind(1, limit);
        std::vector<std::string> out;
        while (s.Step()) out.push_back(s.Text(0));
        return out;
    }

    // `visit` runs while the read is open, so a slow one keeps this connection and its snapshot
    // occupied. A read made from inside it gets a different connection, since this one is out of
    // the pool.
    void EachPlayer(const std::function<void(int64_t, const std::string&, const std::string&)>& visit) override {
        auto lease = Reader();
        Stmt s = lease->Prepare("SELECT id, device, name FROM players");
        while (s.Step()) visit(s.Int(0), s.Text(1), s.Text(2));
    }

    // ---- deliveries ----
    std::array<int64_t, kPrizeSlots> TakeGifts(int64_t player, int64_t now) override {
        std::array<int64_t, kPrizeSlots> slots{};
        // Finding the gifts and marking them paid is one job, so two calls for the same player
        // cannot both collect. Amounts add up per slot: waiting gifts of 50 and 20 for slot 0 give
        // slots[0] = 70.
        auto result = Write([&](Db& db) -> std::array<int64_t, kPrizeSlots> {
            Stmt s = db.Prepare(
                "SELECT g.id, g.slot, g.amount FROM gifts g WHERE "
                "(g.player_id = ?1 OR (g.player_id IS NULL AND g.upto_player >= ?1)) AND "
                "NOT EXISTS (SELECT 1 FROM gift_paid d WHERE d.player_id = ?1 AND d.gift_id = g.id)");
            s.Bind(1, player);
            std::vector<int64_t> ids;
            while (s.Step()) {
                ids.push_back(s.Int(0));
                const int64_t slot = s.Int(1);
                // Keeps a stored slot number from indexing outside the array; the id is noted
                // either way.
                if (slot >= 0 && slot < kPrizeSlots) slots[static_cast<size_t>(slot)] += s.Int(2);
            }
            // The inserts wait until the query has run to its end, because that query itself reads
            // gift_paid.
            for (int64_t id : ids)
                db.Prepare("INSERT INTO gift_paid (player_id, gift_id, paid_at) VALUES (?1, ?2, ?3)")
                    .Bind(1, player)
                    .Bind(2, id)
                    .Bind(3, now)
                    .Run();
            return slots;
        });
        // The cached giftsWaiting was worked out from the rows just marked as paid.
        Forget(player);
        return result;
    }

    // Stores the count that was sent instead of copying friend_count. If 3 was sent and a fourth
    // friend came meanwhile, 3 is stored next to 4 and the difference remains to be seen.
    void MarkFriendCountSent(int64_t player, int32_t count) override {
        Write([&](Db& db) {
            db.Prepare("UPDATE players SET friend_count_sent = ?2 WHERE id = ?1").Bind(1, player).Bind(2, count).Run();
        });
        Forget(player);
    }

    void ClearUnbanNotice(int64_t player) override {
        Write([&](Db& db) {
            db.Prepare("UPDATE players SET unban_notice = 0 WHERE id = ?1").Bind(1, player).Run();
        });
        Forget(player);
    }

    // ---- operator ----
    int64_t GrantGift(const std::string& device, int32_t slot, int64_t amount, int64_t now) override {
        auto result = Write([&](Db& db) -> int64_t {
            // The log row belongs to the same job as the gift, so both are committed or neither
            // is.
            NoteOperator(db);
            // One row serves all: if the newest id is 500, upto_player is 500, which covers player
            // 500 but not 501. gift_paid then records for each player whether it was collected.
            if (device.empty()) {
                // For every device known now: those with an id up to the newest.
                db.Prepare("INSERT INTO gifts (player_id, upto_player, slot, amount, created) "
                           "SELECT NULL, COALESCE(MAX(id), 0), ?1, ?2, ?3 FROM players")
                    .Bind(1, slot)
                    .Bind(2, amount)
                    .Bind(3, now)
                    .Run();
                return db.LastInsertId();
            }
            auto p = FindIn(db, device);
            // An unknown device gives 0 instead of an exception, so the job still commits its log
            // row.
            if (!p) return 0;
            db.Prepare("INSERT INTO gifts (player_id, slot, amount, created) VALUES (?1, ?2, ?3, ?4)")
                .Bind(1, p->id)
                .Bind(2, slot)
                .Bind(3, amount)
                .Bind(4, now)
                .Run();
            return db.LastInsertId();
        });
        // Stamped only after the commit. A server that saw the stamp sooner could forget, read the
        // old row again and keep it.
        StampOperator();
        ForgetAll();
        return result;
    }

    bool SetBanned(const std::string& device, bool banned) override {
        auto result = Write([&](Db& db) -> bool {
            NoteOperator(db);
            auto p = FindIn(db, device);
            if (!p) return false;
            // Lifting a ban that is in force leaves one notice (code 70) for the next check.
            const bool notice = !banned && p->banned;
            // Unbanning a banned player sets the notice; banning clears one not yet delivered;
            // unbanning a player who is not banned leaves the notice as it is.
            db.Prepare("UPDATE players SET banned = ?2, unban_notice = ?3 WHERE id = ?1")
                .Bind(1, p->id)
                .Bind(2, banned ? 1 : 0)
                .Bind(3, notice ? 1 : (banned ? 0 : p->unbanNotice))
                .Run();
            return true;
        });
        StampOperator();
        ForgetAll();
        return result;
    }

    std::vector<Gift> GiftsOf(const std::string& device) override {
        std::vector<Gift> out;
        auto lease = Reader();
        auto p = FindIn(*lease, device);
        if (!p) return out;
        Stmt s = lease->Prepare(
            "SELECT g.id, g.player_id IS NULL, g.slot, g.amount, g.created, "
            "EXISTS (SELECT 1 FROM gift_paid d WHERE d.player_id = ?1 AND d.gift_id = g.id) "
            "FROM gifts g WHERE g.player_id = ?1 OR (g.player_id IS NULL AND g.upto_player >= ?1) ORDER BY g.id");
        s.Bind(1, p->id);
        while (s.Step()) {
            Gift g;
            g.id = s.Int(0);
            // An empty device marks a gift to everyone, the same convention by which GrantGift
            // takes it.
            g.device = s.Int(1) ? "" : device;
            g.slot = static_cast<int32_t>(s.Int(2));
            g.amount = s.Int(3);
            g.created = s.Int(4);
            g.delivered = s.Int(5) != 0;
            out.push_back(g);
        }
        return out;
    }

    // ---- prizes and friends ----
    bool Claim(int64_t player, int64_t now, int64_t period, int64_t& secondsLeft) override {
        auto result = Write([&](Db& db) -> bool {
            // Read and update share one job, so of two claims at the same moment the second sees
            // the last_claim of the first.
            Stmt s = db.Prepare("SELECT last_claim FROM players WHERE id = ?1");
            s.Bind(1, player);
            if (!s.Step()) return false;
            const int64_t last = s.Int(0);
            // 0 means never claimed. With last = 1000 and period = 600, a claim at 1300 is refused
            // with 1600 - 1300 = 300 seconds left, and one at 1600 is granted.
            if (last != 0 && now < last + period) {
                secondsLeft = last + period - now;
                return false;
            }
            db.Prepare("UPDATE players SET last_claim = ?2 WHERE id = ?1").Bind(1, player).Bind(2, now).Run();
            db.Prepare("INSERT INTO claims (player_id, at) VALUES (?1, ?2)").Bind(1, player).Bind(2, now).Run();
            secondsLeft = 0;
            return true;
        });
        Forget(player);
        return result;
    }

    FriendResult AddFriend(int64_t adder, const std::string& code, int64_t now, int32_t maxTries, int64_t period,
                           std::string& ownerName) override {
        // Set by the job on the writer thread and read here after Write has returned; the capture
        // by reference holds because the caller waits that long.
        int64_t counted = 0;  // the owner whose count went up
        auto result = Write([&](Db& db) -> FriendResult {
            Stmt s = db.Prepare("SELECT friend_tries, friend_window FROM players WHERE id = ?1");
            s.Bind(1, adder);
            if (!s.Step()) return FriendResult::Refused;
            int64_t tries = s.Int(0), window = s.Int(1);
            // A window starts with the first try after the old one ran out. With period = 3600 and
            // a window from 10000, tries add up until 13599; a try at 13600 starts again from 0.
            if (now >= window + period) {
                tries = 0;
                window = now;
            }
            if (tries >= maxTries) return FriendResult::Refused;
            // Counted before the code is looked up, so unknown codes, the player's own code and
            // repeated ones use up tries too.
            db.Prepare("UPDATE players SET friend_tries = ?2, friend_window = ?3 WHERE id = ?1")
                .Bind(1, adder)
                .Bind(2, tries + 1)
                .Bind(3, window)
                .Run();
            FriendResult result = FriendResult::Added;
            Stmt o = db.Prepare("SELECT id, name FROM players WHERE code = ?1");
            o.Bind(1, code);
            if (!o.Step()) {
                // Given back as a result, not thrown: an exception would roll back the savepoint
                // and with it the try just counted.
                result = FriendResult::NoSuchCode;
            } else {
                const int64_t owner = o.Int(0);
                ownerName = o.Text(1);
                if (owner == adder) {
                    result = FriendResult::Refused;
                } else {
                    db.Prepare("INSERT OR IGNORE INTO friends (adder_id, owner_id, created) VALUES (?1, ?2, ?3)")
                        .Bind(1, adder)
                        .Bind(2, owner)
                        .Bind(3, now)
                        .Run();
                    // No change means the pair was already stored, so the owner's count rises only
                    // with a new row. The link has one direction: the adder's own friend_count
                    // stays.
                    if (db.Changes() == 0) {
                        result = FriendResult::AlreadyFriends;
                    } else {
                        db.Prepare("UPDATE players SET friend_count = friend_count + 1 WHERE id = ?1").Bind(1, owner).Run();
                    counted = owner;
                    }
                }
            }
            return result;
        });
        // Only the owner is forgotten: of the adder just the tries and their window changed, and
        // Player does not carry those.
        if (counted) Forget(counted);
        return result;
    }

    // ---- leaderboards ----
    ScoreRow PutScore(int64_t player, int32_t category, int64_t score, int64_t now) override {
        return Write([&](Db& db) -> ScoreRow {
            Stmt s = db.Prepare("SELECT score, seq FROM scores WHERE player_id = ?1 AND category = ?2");
            s.Bind(1, player).Bind(2, category);
            // An unchanged score keeps its seq and writes nothing, so sending it again does not
            // make it count as newer.
            if (s.Step() && s.Int(0) == score) return {player, category, score, s.Int(1)};
            // Needs no lock, as only jobs on the writer thread change it. A job rolled back after
            // this leaves a gap in the numbers, but they still rise.
            const int64_t seq = ++seq_;
            db.Prepare("INSERT OR REPLACE INTO scores (player_id, category, score, seq, updated) VALUES (?1, ?2, ?3, ?4, ?5)")
                .Bind(1, player)
                .Bind(2, category)
                .Bind(3, score)
                .Bind(4, seq)
                .Bind(5, now)
                .Run();
            return {player, category, score, seq};
        });
    }

    void EachScore(const std::function<void(const ScoreRow&)>& visit) override {
        auto lease = Reader();
        Stmt s = lease->Prepare("SELECT player_id, category, score, seq FROM scores");
        while (s.Step()) visit({s.Int(0), static_cast<int32_t>(s.Int(1)), s.Int(2), s.Int(3)});
    }

    std::optional<ScoreRow> FindScore(int64_t player, int32_t category) override {
        auto lease = Reader();
        Stmt s = lease->Prepare("SELECT score, seq FROM scores WHERE player_id = ?1 AND category = ?2");
        s.Bind(1, player).Bind(2, category);
        if (!s.Step()) return std::nullopt;
        return ScoreRow{player, category, s.Int(0), s.Int(1)};
    }

    // ---- matches ----
    int64_t AddMatch(const MatchRecord& m) override {
        auto result = Write([&](Db& db) -> int64_t {
            db.Prepare(
                  "INSERT INTO matches (player_id, system, mode, level, win_pm, advantage, seed, name, prefix, action, created) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)")
                .Bind(1, m.player)
                .Bind(2, m.system)
                .Bind(3, m.mode)
                .Bind(4, m.level)
                .Bind(5, m.winPermille)
                .Bind(6, m.advantage)
                .Bind(7, m.seed)
                .Bind(8, m.name)
                .Bind(9, m.prefix)
                .Bind(10, m.action)
                .Bind(11, m.created)
                .Run();
            // No other job can run between the insert and this call, so the id is that of this
            // match.
            const int64_t id = db.LastInsertId();
            // A report is the player's sign of life: the names of recent players come from it.
            if (!m.name.empty())
                db.Prepare("UPDATE players SET name = ?2, last_seen = ?3 WHERE id = ?1")
                    .Bind(1, m.player)
                    .Bind(2, m.name)
                    .Bind(3, m.created)
                    .Run();
            return id;
        });
        Forget(m.player);
        return result;
    }

    // Rising ids let a caller note the last one it saw and go on from there with EachMatchAfter.
    void EachMatch(const std::function<void(const std::string&, const MatchCandidate&)>& visit) override {
        auto lease = Reader();
        Stmt s = lease->Prepare("SELECT id, player_id, system, mode, level, win_pm FROM matches ORDER BY id");
        while (s.Step())
            visit(s.Text(2), {s.Int(0), s.Int(1), static_cast<int32_t>(s.Int(3)), static_cast<int32_t>(s.Int(4)),
                              static_cast<int32_t>(s.Int(5))});
    }

    // `after` itself is left out: with 10 the first match visited is the next one stored above 10.
    void EachMatchAfter(int64_t after,
                        const std::function<void(const std::string&, const MatchCandidate&)>& visit) override {
        auto lease = Reader();
        Stmt s = lease->Prepare("SELECT id, player_id, system, mode, level, win_pm FROM matches WHERE id > ?1 ORDER BY id");
        s.Bind(1, after);
        while (s.Step())
            visit(s.Text(2), {s.Int(0), s.Int(1), static_cast<int32_t>(s.Int(3)), static_cast<int32_t>(s.Int(4)),
                              static_cast<int32_t>(s.Int(5))});
    }

    std::optional<MatchRecord> Match(int64_t id) override {
        auto lease = Reader();
        Stmt s = lease->Prepare(MATCH_SELECT "WHERE id = ?1");
        s.Bind(1, id);
        if (!s.Step()) return std::nullopt;
        return ReadMatch(s);
    }

    // Newest first, so `limit` cuts off the oldest.
    std::vector<MatchRecord> MatchesOf(int64_t player, const std::string& system, int limit) override {
        auto lease = Reader();
        Stmt s = lease->Prepare(MATCH_SELECT "WHERE player_id = ?1 AND system = ?2 ORDER BY id DESC LIMIT ?3");
        s.Bind(1, player).Bind(2, system).Bind(3, limit);
        std::vector<MatchRecord> out;
        while (s.Step()) out.push_back(ReadMatch(s));
        return out;
    }

    int64_t MatchCount() override {
        auto lease = Reader();
        Stmt s = lease->Prepare("SELECT COUNT(*) FROM matches");
        // COUNT(*) yields a row even for an empty table, so the result needs no test.
        s.Step();
        return s.Int(0);
    }

private:
    // ---- the players cache ----
    // Players read by device are kept in memory. The server's own writes forget the players
    // they change once committed; an operator command (another process) leaves a line in
    // operator_log and stamps a file, and the server then forgets all.
    static constexpr size_t kCachedPlayers = 200000;

    void Forget(int64_t player) {
        std::lock_guard lock(cacheMutex_);
        // Raised even when the player is not cached: a look-up under way may hold the old row, and
        // this keeps FindPlayer from storing it.
        ++generation_;
        if (auto it = cacheDevices_.find(player); it != cacheDevices_.end()) {
            cache_.erase(it->second);
            cacheDevices_.erase(it);
        }
    }

    void ForgetAll() {
        std::lock_guard lock(cacheMutex_);
        ++generation_;
        cache_.clear();
        cacheDevices_.clear();
    }

    static void NoteOperator(Db& db) {
        db.Prepare("INSERT INTO operator_log (at) VALUES (strftime('%s', 'now'))").Run();
    }

    // The operator's stamp file grows by a byte with every command (after its commit): one
    // stat per look-up tells a running server to forget what it holds.
    void CheckOperator() {
        struct stat st {};
        // A missing file counts as size 0, the state before the first command.
        const int64_t size = ::stat(stampPath_.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
        // The size is compared rather than the time, so two commands within the same second both
        // show. The exchange lets one of several threads see the change; the first call always
        // sees one, as operatorSeen_ starts at -1.
        if (size != operatorSeen_.exchange(size)) ForgetAll();
    }

    void StampOperator() {
        // Append mode adds the byte at the end whichever process writes, so the size only grows.
        if (std::FILE* f = std::fopen(stampPath_.c_str(), "ab")) {
            std::fputc('.', f);
            std::fclose(f);
        }
    }

    // Guards the two maps and generation_ below.
    std::mutex cacheMutex_;
    std::unordered_map<std::string, Player> cache_;
    // Player id to device: writes know the id, while cache_ is keyed by device.
    std::unordered_map<int64_t, std::string> cacheDevices_;
    uint64_t generation_ = 0;
    std::string stampPath_;
    std::atomic<int64_t> operatorSeen_{-1};

    // One write waiting for the writer thread.
    struct Job {
        std::function<void(Db&)> run;
        // What the job or its batch threw; Submit throws it again on the caller's thread.
        std::exception_ptr error;
        bool done = false;
    };

    // Runs `f` on the writing connection and returns once its batch is committed.
    template <class F>
    std::invoke_result_t<F&, Db&> Write(F&& f) {
        using R = std::invoke_result_t<F&, Db&>;
        if constexpr (std::is_void_v<R>) {
            Submit([&](Db& db) { f(db); });
        } else {
            // Filled on the writer thread and read only when Submit returns normally. If the job
            // or the commit failed, Submit throws and the value is never handed out.
            std::optional<R> result;
            Submit([&](Db& db) { result.emplace(f(db)); });
            return std::move(*result);
        }
    }

    // Not to be called from inside a job: the writer thread would wait for itself. A job works
    // only with the Db it is given.
    void Submit(std::function<void(Db&)> run) {
        // Lives on this stack while the queue holds a pointer to it, so this function must not
        // return before `done` is set.
        Job job{std::move(run), nullptr, false};
        {
            std::lock_guard lock(queueMutex_);
            queue_.push_back(&job);
        }
        queueCv_.notify_one();
        std::unique_lock lock(queueMutex_);
        // doneCv_ wakes the waiters of all batches, so each one checks its own job.
        doneCv_.wait(lock, [&] { return job.done; });
        if (job.error) std::rethrow_exception(job.error);
    }

    void WriterLoop() {
        Db& db = *writer_;
        for (;;) {
            std::vector<Job*> batch;
            {
                std::unique_lock lock(queueMutex_);
                queueCv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                // An empty queue after the wait means stopping_ is set; with jobs still queued
                // they are run first.
                if (queue_.empty()) return;
                // Takes all that is waiting. If nine writes arrive while one is being committed,
                // the next round commits those nine together.
                batch.assign(queue_.begin(), queue_.end());
                queue_.clear();
            }
            std::exception_ptr failed;
            try {
                db.Prepare("BEGIN IMMEDIATE").Run();
                for (Job* job : batch) {
                    db.Prepare("SAVEPOINT job").Run();
                    try {
                        job->run(db);
                        db.Prepare("RELEASE job").Run();
                    } catch (...) {
                        job->error = std::current_exception();
                        // ROLLBACK TO undoes the work but leaves the savepoint open; without the
                        // RELEASE after it, the next job's savepoint would nest inside this one.
                        db.Prepare("ROLLBACK TO job").Run();
                        db.Prepare("RELEASE job").Run();
                    }
                }
                db.Prepare("COMMIT").Run();
            } catch (...) {
                // Reached when the batch as a whole failed, for instance at BEGIN or COMMIT. The
                // rollback may find no open transaction, so its own error is dropped.
                failed = std::current_exception();
                try {
                    db.Prepare("ROLLBACK").Run();
                } catch (...) {
                }
            }
            {
                // `done` is set under the mutex the submitters wait with, so none can return and
                // destroy its Job during this loop. After the unlock the pointers in `batch` must
                // not be used.
                std::lock_guard lock(queueMutex_);
                for (Job* job : batch) {
                    // A job that failed by itself keeps its own error; the others, though they
                    // ran, get the batch's, since nothing of theirs was stored.
                    if (failed && !job->error) job->error = failed;
                    job->done = true;
                }
            }
            doneCv_.notify_all();
        }
    }

    // A reading connection borrowed from the pool for one call.
    class Lease {
    public:
        Lease(SqliteStorage& owner, std::unique_ptr<Db> db) : owner_(owner), db_(std::move(db)) {}
        Lease(Lease&&) = default;
        ~Lease() {
            // A Lease that was moved from holds no connection and returns none.
            if (db_) owner_.Return(std::move(db_));
        }
        Db& operator*() { return *db_; }
        Db* operator->() { return db_.get(); }

    private:
        SqliteStorage& owner_;
        std::unique_ptr<Db> db_;
    };

    std::unique_ptr<Db> Open() {
        auto db = std::make_unique<Db>(path_);
        // Apart from the journal mode these settings last only as long as the connection, so each
        // one opened sets them. A negative cache_size counts KiB: 16384 KiB is up to 16 MiB a
        // connection, or 1 GiB for a full pool of 64.
        db->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON; PRAGMA cache_size=-16384;");
        return db;
    }

    Lease Reader() {
        {
            std::lock_guard lock(poolMutex_);
            // The connection returned last is lent first, with its prepared statements and cached
            // pages. When none is free a new one is opened, outside the lock, so a reader never
            // waits for another to finish.
            if (!pool_.empty()) {
                auto db = std::move(pool_.back());
                pool_.pop_back();
                return Lease(*this, std::move(db));
            }
        }
        return Lease(*this, Open());
    }

    void Return(std::unique_ptr<Db> db) {
        std::lock_guard lock(poolMutex_);
        // Limits what is kept, not what is lent: of 70 connections in use at once, 64 stay and the
        // other 6 are closed on return.
        if (pool_.size() < 64) pool_.push_back(std::move(db));
    }

    // What it sees depends on the connection: the writer's includes uncommitted changes of earlier
    // jobs in the batch, a leased one only what is committed.
    static std::optional<Player> FindIn(Db& db, const std::string& device) {
        Stmt s = db.Prepare(PLAYER_SELECT "WHERE device = ?1");
        s.Bind(1, device);
        if (!s.Step()) return std::nullopt;
        return ReadPlayer(s);
    }

    std::string path_;
    std::unique_ptr<Db> writer_;
    // Guards queue_, stopping_ and the `done` and `error` of the queued jobs when they are handed
    // back.
    std::mutex queueMutex_;
    std::condition_variable queueCv_, doneCv_;
    std::deque<Job*> queue_;
    bool stopping_ = false;
    std::thread writerThread_;
    // The last seq given out; after the constructor only the writer thread touches it.
    int64_t seq_ = 0;
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Db>> pool_;
};

}  // namespace

std::unique_ptr<Storage> OpenSqliteStorage(const std::string& folder) { return std::make_unique<SqliteStorage>(folder); }

}  // namespace server
