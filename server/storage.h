// What the server keeps, behind one interface so that another database can take SQLite's place:
// players (by device id, with friend code and hashed secret), gifts, prize claims, friend
// links, the latest score per device and board, and recorded matches. Every method is safe to
// call from several threads; a write method returns only once its change is durable.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace server {

inline constexpr int kPrizeSlots = 10;

struct Player {
    int64_t id = 0;
    std::string device;
    std::string code;               // the six-character friend code
    std::string name;               // filtered display name ("" until the game sends one)
    int64_t created = 0;            // seconds since 1970
    bool banned = false;
    bool unbanNotice = false;       // the next check answers 70 once
    int32_t friendCount = 0;        // players who entered this player's code
    int32_t friendCountSent = -1;   // the count the device was last told (-1: never)
    int64_t lastClaim = 0;          // last granted prize claim (0: never)
    int32_t wins = 0, losses = 0, level = 0;  // as the device last reported them
    bool giftsWaiting = false;      // gifts not yet paid to the device
};

struct NewPlayer {
    Player player;
    std::string secret;  // the fresh secret, only when the player was created by this call
};

enum class FriendResult { Added = 1, NoSuchCode = 2, AlreadyFriends = 3, Refused = 4 };

struct ScoreRow {
    int64_t player = 0;
    int32_t category = 0;
    int64_t score = 0;
    int64_t seq = 0;  // order of posting: the earlier score wins a tie
};

struct MatchRecord {
    int64_t id = 0;
    int64_t player = 0;
    std::string system;  // the game's multiplayer name
    int32_t mode = 1;
    int32_t level = 0;
    int32_t winPermille = 500;  // the reporter's win share when it reported
    int32_t advantage = 0;
    int32_t seed = 0;
    std::string name;    // filtered, unescaped
    std::string prefix;
    std::string action;
    int64_t created = 0;
};

// A candidate opponent: what choosing needs, without the record's texts.
struct MatchCandidate {
    int64_t id = 0;
    int64_t player = 0;
    int32_t mode = 0, level = 0, winPermille = 0;
};

struct Gift {
    int64_t id = 0;
    std::string device;  // "" for everyone
    int32_t slot = 0;
    int64_t amount = 0;
    int64_t created = 0;
    bool delivered = false;  // for one device's listing
};

class Storage {
public:
    virtual ~Storage() = default;

    // ---- players ----
    // The player of `device`, created with a unique code and a fresh secret when unknown.
    virtual NewPlayer EnsurePlayer(const std::string& device, int64_t now) = 0;
    virtual std::optional<Player> FindPlayer(const std::string& device) = 0;
    virtual std::optional<Player> FindPlayerById(int64_t id) = 0;
    virtual std::optional<Player> FindPlayerByCode(const std::string& code) = 0;
    virtual std::string RotateSecret(int64_t player) = 0;  // a new secret; only its hash is kept
    virtual bool CheckSecret(int64_t player, const std::string& secret) = 0;
    virtual void SetName(int64_t player, const std::string& name, int64_t now) = 0;
    virtual void SetRecord(int64_t player, int32_t wins, int32_t losses, int32_t level, int64_t now) = 0;
    virtual std::vector<std::string> RecentNames(int limit) = 0;
    // Every player's id, device and name, for the tables the server keeps in memory.
    virtual void EachPlayer(const std::function<void(int64_t, const std::string&, const std::string&)>& visit) = 0;

    // ---- the unlock check's deliveries ----
    // Takes every gift not yet paid to the player, marking them paid; amounts per slot.
    virtual std::array<int64_t, kPrizeSlots> TakeGifts(int64_t player, int64_t now) = 0;
    virtual void MarkFriendCountSent(int64_t player, int32_t count) = 0;
    virtual void ClearUnbanNotice(int64_t player) = 0;

    // ---- operator ----
    virtual int64_t GrantGift(const std::string& device, int32_t slot, int64_t amount, int64_t now) = 0;
    virtual bool SetBanned(const std::string& device, bool banned) = 0;
    virtual std::vector<Gift> GiftsOf(const std::string& device) = 0;

    // ---- prizes and friends ----
    // Grants when `period` seconds have passed since the last grant; else the seconds left.
    virtual bool Claim(int64_t player, int64_t now, int64_t period, int64_t& secondsLeft) = 0;
    virtual FriendResult AddFriend(int64_t adder, const std::string& code, int64_t now, int32_t maxTries,
                                   int64_t period, std::string& ownerName) = 0;

    // ---- leaderboards ----
    // Stores the latest score; answers the row as kept (an unchanged score keeps its old seq).
    virtual ScoreRow PutScore(int64_t player, int32_t category, int64_t score, int64_t now) = 0;
    virtual void EachScore(const std::function<void(const ScoreRow&)>& visit) = 0;
    virtual std::optional<ScoreRow> FindScore(int64_t player, int32_t category) = 0;

    // ---- recorded matches ----
    // Stores a report; a non-empty name also becomes the player's name, seen now.
    virtual int64_t AddMatch(const MatchRecord& record) = 0;
    // Every record's choosing facts with its game, oldest first (the opponent pool at start).
    virtual void EachMatch(const std::function<void(const std::string&, const MatchCandidate&)>& visit) = 0;
    // The same for the records with an id above `after` (those other processes stored since).
    virtual void EachMatchAfter(int64_t after,
                                const std::function<void(const std::string&, const MatchCandidate&)>& visit) = 0;
    virtual std::optional<MatchRecord> Match(int64_t id) = 0;
    virtual std::vector<MatchRecord> MatchesOf(int64_t player, const std::string& system, int limit) = 0;
    virtual int64_t MatchCount() = 0;

    // ---- what several processes over one database share without Redis (shared_state.h) ----
    // Only a database several processes open keeps these; the others keep nothing.
    virtual bool KeepsSharedState() const { return false; }
    virtual void NoteResume(const std::string& /*device*/, int64_t /*now*/) {}
    virtual int64_t LastResume(const std::string& /*device*/) { return 0; }  // 0: never
    virtual void NoteHanded(int64_t /*player*/, int64_t /*match*/) {}
    virtual int64_t Handed(int64_t /*player*/) { return 0; }
};

// The embedded default: one SQLite file "qv_server.db" in `folder` (created when missing),
// in WAL mode with synchronous=FULL; migrations run when it opens. Throws on failure to open.
std::unique_ptr<Storage> OpenSqliteStorage(const std::string& folder);

// PostgreSQL at `url` ("postgresql://..."), for several server processes over one database:
// at most `poolSize` connections; migrations run when it opens. Throws when it cannot connect.
std::unique_ptr<Storage> OpenPostgresStorage(const std::string& url, int poolSize);
bool IsPostgresUrl(const std::string& db);
// The storage the setting `db` names: "" or "sqlite" for the file in `folder`, else a
// PostgreSQL URL.
std::unique_ptr<Storage> OpenStorage(const std::string& db, const std::string& folder, int poolSize);

}  // namespace server
