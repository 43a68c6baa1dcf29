// The PostgreSQL storage, for several server processes over one database: the same tables as
// the SQLite file, a pool of connections per process, every statement prepared once per
// connection, and every script that changes more than one row in one transaction. Nothing is
// cached between calls, so what another process wrote is seen by the next request. A race
// between a check and its write is closed in the database itself: a claim is one conditional
// UPDATE, a friend link an INSERT that a primary key keeps single, a friend code a UNIQUE column.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <libpq-fe.h>
#include <sodium.h>

#include "server/secrets.h"

#include "platform/text.h"
#include "server/sqlite_db.h"
#include "server/storage.h"
#include "services/protocol.h"

namespace server {
namespace {

using sql::DbError;

// A value bound to a statement: text, or NULL.
using Param = std::optional<std::string>;
// Both overloads hold a value, so an empty string is sent as an empty text and not as NULL.
// Narrower integers, such as the 1 or 0 made from a flag, widen to int64_t first.
Param P(int64_t v) { return std::to_string(v); }
Param P(const std::string& v) { return v; }

// One answer of the server; columns are read as text and numbers through engine::text.
class Result {
public:
    // Owns `r` from here on and clears it in the destructor, so a caller that passes a PGresult in
    // must not clear it as well.
    explicit Result(PGresult* r) : r_(r) {}
    // The source gives up its pointer; otherwise both destructors would clear the same PGresult.
    Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    Result(const Result&) = delete;
    ~Result() {
        if (r_) PQclear(r_);
    }
    // Zero for a statement that returns no rows, such as an UPDATE ... RETURNING that matched
    // nothing. Many methods below read success or failure from this count.
    int Rows() const { return PQntuples(r_); }
    // `row` must be below Rows(). A NULL column reads as an empty string, so the two cannot be
    // told apart here.
    std::string Text(int row, int column) const { return PQgetvalue(r_, row, column); }
    // Text that ParseInt64 rejects counts as 0. Where 0 must not be confused with a missing row,
    // the caller looks at Rows() first.
    int64_t Int(int row, int column) const {
        return engine::text::ParseInt64(PQgetvalue(r_, row, column)).value_or(0);
    }
    // The text format writes booleans as "t" and "f". A NULL gives an empty string, whose
    // terminator compares unequal, so it reads as false.
    bool Bool(int row, int column) const { return PQgetvalue(r_, row, column)[0] == 't'; }

private:
    PGresult* r_;
};

// Throws when `r` is not a success; the database's message goes to the log only.
Result Ok(PGresult* r, PGconn* c) {
    // A null result also arrives here, for instance from Again when reconnecting failed. It counts
    // as a fatal error, and the reason is then taken from the connection.
    const auto status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        // The message belongs to the result or the connection, so it is copied before the result
        // is cleared.
        std::string why = r ? PQresultErrorMessage(r) : PQerrorMessage(c);
        // No Result owns `r` yet, so it has to be cleared by hand before the throw.
        if (r) PQclear(r);
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        throw DbError("PostgreSQL: " + why);
    }
    return Result(r);
}

// One connection with the statements it has prepared (by the address of their text).
class Conn {
public:
    // PQconnectdb blocks until the connection is made or has failed, and failure shows in the
    // status rather than in the returned pointer.
    explicit Conn(const std::string& url) : c_(PQconnectdb(url.c_str())) {
        if (PQstatus(c_) != CONNECTION_OK) {
            std::string why = PQerrorMessage(c_);
            // A constructor that throws never gets its destructor run, so the connection is closed
            // here, after its message was copied.
            PQfinish(c_);
            while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
            throw DbError("cannot connect to PostgreSQL: " + why);
        }
        // Without this, libpq prints notices to stderr, such as the one CREATE TABLE IF NOT EXISTS
        // raises when the table is already there.
        PQsetNoticeProcessor(c_, [](void*, const char*) {}, nullptr);
    }
    ~Conn() { PQfinish(c_); }
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    // Whether the pool may keep this connection. An open or failed transaction disqualifies it as
    // much as a lost link does, since the next borrower would otherwise run inside it.
    bool Good() const { return PQstatus(c_) == CONNECTION_OK && PQtransactionStatus(c_) == PQTRANS_IDLE; }

    // Runs the prepared statement for `sqlText` (a string literal) with `params`.
    Result Run(const char* sqlText, const std::vector<Param>& params = {}) {
        std::vector<const char*> values;
        values.reserve(params.size());
        // The pointers refer into `params`, which must therefore stay alive until the statement
        // was sent, possibly twice. A null pointer is how libpq takes an SQL NULL.
        for (const Param& p : params) values.push_back(p ? p->c_str() : nullptr);
        return Ok(Again([&]() -> PGresult* {
                      // The lookup sits inside the lambda because Again empties `prepared_` when
                      // it reconnects: the second run then misses here and prepares the statement
                      // on the new connection.
                      auto it = prepared_.find(sqlText);
                      if (it == prepared_.end()) {
                          // The map's size gives the next free name: q0 for the first statement,
                          // q1 for the second. Names stay unique because entries are removed only
                          // all together, along with their connection.
                          const std::string name = "q" + std::to_string(prepared_.size());
                          // No parameter types are given, so the server infers them from the SQL.
                          // That is why numbers can travel as text.
                          PGresult* made = PQprepare(c_, name.c_str(), sqlText, 0, nullptr);
                          // A failed preparation is not recorded, so the next call tries it again.
                          // The failed result goes back through Again to Ok, which throws.
                          if (!made || PQresultStatus(made) != PGRES_COMMAND_OK) return made;
                          PQclear(made);
                          it = prepared_.emplace(sqlText, name).first;
                      }
                      // Without lengths and formats every parameter is zero-terminated text, and
                      // the final 0 asks for text results, the form the readers in Result expect.
                      return PQexecPrepared(c_, it->second.c_str(), static_cast<int>(values.size()), values.data(),
                                            nullptr, nullptr, 0);
                  }),
                  c_);
    }

    // Schema text and transaction control only: never with outside values.
    void Exec(const char* sqlText) {
        // PQexec accepts several statements in one string, which a prepared statement does not;
        // the schema steps depend on it. The returned Result is dropped at once, which clears it.
        Ok(Again([&] { return PQexec(c_, sqlText); }), c_);
    }

private:
    // Runs `send`; when the connection turns out lost (the database restarted) outside a
    // transaction, connects again and runs it once more, so a pooled connection that went
    // stale costs no request. Inside a transaction the loss is the caller's failure.
    template <class Send>
    PGresult* Again(Send&& send) {
        // Read before sending, because once the connection is lost its transaction status no
        // longer tells whether a transaction was open. Repeating a single statement of a lost
        // transaction would run it without the ones before it.
        const bool idle = PQtransactionStatus(c_) == PQTRANS_IDLE;
        PGresult* r = send();
        if (!idle || PQstatus(c_) != CONNECTION_BAD) return r;
        if (r) PQclear(r);
        PQreset(c_);
        prepared_.clear();  // statements live with their connection
        // The null makes Ok throw with the connection's own message. The connection stays bad, so
        // the pool drops it when the lease ends.
        if (PQstatus(c_) != CONNECTION_OK) return nullptr;
        return send();
    }

    PGconn* c_;
    // The key is the pointer itself, not the characters, so the text must be a literal that lives
    // as long as the program. Two literals with equal text at different addresses are simply
    // prepared twice.
    std::unordered_map<const char*, std::string> prepared_;
};

// Runs `f` between BEGIN and COMMIT, rolled back when it throws.
template <class F>
auto InTransaction(Conn& c, F&& f) {
    // Stands before the try: when BEGIN itself fails there is nothing to roll back.
    c.Exec("BEGIN");
    try {
        // A void result cannot be held in a variable while COMMIT runs, hence the two branches.
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            c.Exec("COMMIT");
        } else {
            auto result = f();
            c.Exec("COMMIT");
            return result;
        }
    } catch (...) {
        // A ROLLBACK can fail too, for example on a lost connection. Its error is swallowed so
        // that the first one, which names the cause, reaches the caller.
        try {
            c.Exec("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
}

// The schema as numbered steps, the same tables as the SQLite file. Opening applies, each in
// its own transaction, every step above the version recorded; an advisory lock keeps two
// processes starting at once from applying a step twice. A released step never changes.
constexpr const char* kStep1 = R"sql(
CREATE TABLE players (
  id BIGSERIAL PRIMARY KEY,
  device TEXT NOT NULL UNIQUE,
  code TEXT NOT NULL UNIQUE,
  secret_hash TEXT NOT NULL,
  name TEXT NOT NULL DEFAULT '',
  created BIGINT NOT NULL,
  last_seen BIGINT NOT NULL,
  banned INTEGER NOT NULL DEFAULT 0,
  unban_notice INTEGER NOT NULL DEFAULT 0,
  friend_count INTEGER NOT NULL DEFAULT 0,
  friend_count_sent INTEGER NOT NULL DEFAULT -1,
  last_claim BIGINT NOT NULL DEFAULT 0,
  wins INTEGER NOT NULL DEFAULT 0,
  losses INTEGER NOT NULL DEFAULT 0,
  level INTEGER NOT NULL DEFAULT 0,
  friend_tries BIGINT NOT NULL DEFAULT 0,
  friend_window BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX players_seen ON players (last_seen);
CREATE TABLE gifts (
  id BIGSERIAL PRIMARY KEY,
  player_id BIGINT REFERENCES players (id),
  upto_player BIGINT NOT NULL DEFAULT 0,
  slot INTEGER NOT NULL,
  amount BIGINT NOT NULL,
  created BIGINT NOT NULL
);
CREATE INDEX gifts_player ON gifts (player_id);
CREATE TABLE gift_paid (
  player_id BIGINT NOT NULL,
  gift_id BIGINT NOT NULL,
  paid_at BIGINT NOT NULL,
  PRIMARY KEY (player_id, gift_id)
);
CREATE TABLE claims (
  player_id BIGINT NOT NULL,
  at BIGINT NOT NULL
);
CREATE INDEX claims_player ON claims (player_id, at);
CREATE TABLE friends (
  adder_id BIGINT NOT NULL,
  owner_id BIGINT NOT NULL,
  created BIGINT NOT NULL,
  PRIMARY KEY (adder_id, owner_id)
);
CREATE TABLE scores (
  player_id BIGINT NOT NULL,
  category INTEGER NOT NULL,
  score BIGINT NOT NULL,
  seq BIGINT NOT NULL,
  updated BIGINT NOT NULL,
  PRIMARY KEY (player_id, category)
);
CREATE SEQUENCE score_seq;
CREATE TABLE matches (
  id BIGSERIAL PRIMARY KEY,
  player_id BIGINT NOT NULL,
  system TEXT NOT NULL,
  mode INTEGER NOT NULL,
  level INTEGER NOT NULL,
  win_pm INTEGER NOT NULL,
  advantage INTEGER NOT NULL,
  seed INTEGER NOT NULL,
  name TEXT NOT NULL,
  prefix TEXT NOT NULL,
  action TEXT NOT NULL,
  created BIGINT NOT NULL
);
CREATE INDEX matches_pick ON matches (system, mode, level, id);
CREATE INDEX matches_mode ON matches (system, mode, id);
CREATE INDEX matches_player ON matches (player_id, system, id);
)sql";

// Step 2: the state the processes share when there is no Redis: when each device last asked
// for the time (the resume window) and the record each player was last handed. Both are worth
// seconds to minutes, so they skip the write-ahead log (a crash of the database forgets them).
constexpr const char* kStep2 = R"sql(
CREATE UNLOGGED TABLE resumes (
  device TEXT PRIMARY KEY,
  at BIGINT NOT NULL
);
CREATE UNLOGGED TABLE handed (
  player_id BIGINT PRIMARY KEY,
  match_id BIGINT NOT NULL
);
)sql";

// The step at index i takes a database from version i to i + 1, so new steps go at the end and the
// order stays fixed. The current version is the length of the list, here 2.
constexpr const char* kSteps[] = {kStep1, kStep2};
constexpr int kSchemaVersion = static_cast<int>(std::size(kSteps));

// The lock, the version check and all pending steps share one transaction, so a failing step also
// undoes the steps before it and their version rows.
void Migrate(Conn& c) {
    InTransaction(c, [&] {
        // Held until the transaction ends. It comes before the version is read, so a second
        // process waits here and then sees the steps the first one recorded.
        c.Exec("SELECT pg_advisory_xact_lock(7305001)");
        c.Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        // One row is added per applied step and the highest counts. A new database has none, and
        // COALESCE turns that into 0.
        const int current = static_cast<int>(c.Run("SELECT COALESCE(MAX(version), 0) FROM schema_version").Int(0, 0));
        // A later server has changed the tables in ways this one does not know, so opening fails
        // instead of writing to them.
        if (current > kSchemaVersion) throw DbError("database is newer than this server");
        // At version 1 the loop starts with index 1, runs kStep2 and records 2. At version 2 it
        // does nothing.
        for (int step = current; step < kSchemaVersion; ++step) {
            c.Exec(kSteps[step]);
            c.Run("INSERT INTO schema_version (version) VALUES ($1)", {P(step + 1)});
        }
    });
}

// ReadPlayer reads these by position, so the order here and the indexes there change together. The
// last column tells whether some gift, personal or for everybody up to an id, has no gift_paid row
// for this player. It names `players.id`, so the query must select from `players` without an
// alias.
#define PLAYER_COLUMNS "id, device, code, name, created, banned, unban_notice, friend_count, friend_count_sent, " \
                       "last_claim, wins, losses, level, EXISTS (SELECT 1 FROM gifts g WHERE " \
                       "(g.player_id = players.id OR (g.player_id IS NULL AND g.upto_player >= players.id)) AND " \
                       "NOT EXISTS (SELECT 1 FROM gift_paid d WHERE d.player_id = players.id AND d.gift_id = g.id)) "
#define PLAYER_SELECT "SELECT " PLAYER_COLUMNS "FROM players "
// Same bond as above, between this column order and the indexes in ReadMatch.
#define MATCH_SELECT "SELECT id, player_id, system, mode, level, win_pm, advantage, seed, name, prefix, action, " \
                     "created FROM matches "

// Expects a row selected with PLAYER_SELECT. The secret's hash is not among the columns, so it
// never enters a Player; CheckSecret fetches it separately.
Player ReadPlayer(const Result& r, int row) {
    Player p;
    p.id = r.Int(row, 0);
    p.device = r.Text(row, 1);
    p.code = r.Text(row, 2);
    p.name = r.Text(row, 3);
    p.created = r.Int(row, 4);
    p.banned = r.Int(row, 5) != 0;
    p.unbanNotice = r.Int(row, 6) != 0;
    p.friendCount = static_cast<int32_t>(r.Int(row, 7));
    p.friendCountSent = static_cast<int32_t>(r.Int(row, 8));
    p.lastClaim = r.Int(row, 9);
    p.wins = static_cast<int32_t>(r.Int(row, 10));
    p.losses = static_cast<int32_t>(r.Int(row, 11));
    p.level = static_cast<int32_t>(r.Int(row, 12));
    p.giftsWaiting = r.Bool(row, 13);
    return p;
}

// Expects a row selected with MATCH_SELECT.
MatchRecord ReadMatch(const Result& r, int row) {
    MatchRecord m;
    m.id = r.Int(row, 0);
    m.player = r.Int(row, 1);
    m.system = r.Text(row, 2);
    m.mode = static_cast<int32_t>(r.Int(row, 3));
    m.level = static_cast<int32_t>(r.Int(row, 4));
    m.winPermille = static_cast<int32_t>(r.Int(row, 5));
    m.advantage = static_cast<int32_t>(r.Int(row, 6));
    m.seed = static_cast<int32_t>(r.Int(row, 7));
    m.name = r.Text(row, 8);
    m.prefix = r.Text(row, 9);
    m.action = r.Text(row, 10);
    m.created = r.Int(row, 11);
    return m;
}

// For lookups by id, device or code, each unique in the table, so there is at most one row to
// read.
std::optional<Player> OnePlayer(const Result& r) {
    if (r.Rows() == 0) return std::nullopt;
    return ReadPlayer(r, 0);
}

// Each call borrows a connection with Get and gives it back when the lease dies. In the
// `Get()->Run(...)` form that is the end of the statement, while the Result keeps its rows. A
// method that needs several statements holds one lease throughout and must not ask for a second:
// in a pool of one it would wait for itself.
class PostgresStorage final : public Storage {
public:
    explicit PostgresStorage(std::string url, int poolSize) : url_(std::move(url)), poolSize_(poolSize) {
        // A negative value is the only failure; libsodium returns 1 when it was started before. It
        // has to run before the random numbers for friend codes are drawn.
        if (sodium_init() < 0) throw DbError("libsodium did not start");
        // The first connection is opened here, so a wrong address or an unreachable database fails
        // at the start and not at the first request. The lease then returns it to the pool for
        // use.
        auto lease = Get();
        Migrate(*lease);
    }

    // ---- players ----
    NewPlayer EnsurePlayer(const std::string& device, int64_t now) override {
        auto c = Get();
        if (auto p = OnePlayer(c->Run(PLAYER_SELECT "WHERE device = $1", {P(device)}))) return {*p, ""};
        const std::string secret = NewSecret();
        // Each round draws another code out of 2^30 numbers, 0 to 1073741823. A round without a
        // row for the device means the code was taken; 64 such rounds in a row end in an error.
        for (int attempt = 0; attempt < 64; ++attempt) {
            const std::string code = protocol::FriendCodeFromNumber(randombytes_uniform(1u << 30));
            // A taken device or code inserts nothing; the device's row then tells which.
            Result made = c->Run(
                "INSERT INTO players (device, code, secret_hash, created, last_seen) VALUES ($1, $2, $3, $4, $4) "
                "ON CONFLICT DO NOTHING RETURNING id",
                {P(device), P(code), P(HashSecret(secret)), P(now)});
            // If another process registered the device in between, this finds its row while `made`
            // is empty, and the secret drawn here is dropped because its hash was never stored.
            auto p = OnePlayer(c->Run(PLAYER_SELECT "WHERE device = $1", {P(device)}));
            if (p) return {*p, made.Rows() ? secret : std::string()};
        }
        throw DbError("no free friend code");
    }

    std::optional<Player> FindPlayer(const std::string& device) override {
        return OnePlayer(Get()->Run(PLAYER_SELECT "WHERE device = $1", {P(device)}));
    }

    std::optional<Player> FindPlayerById(int64_t id) override {
        return OnePlayer(Get()->Run(PLAYER_SELECT "WHERE id = $1", {P(id)}));
    }

    std::optional<Player> FindPlayerByCode(const std::string& code) override {
        return OnePlayer(Get()->Run(PLAYER_SELECT "WHERE code = $1", {P(code)}));
    }

    // The old secret stops matching as soon as the hash is replaced. The new one is returned this
    // once; for an unknown player nothing was stored and the result is empty.
    std::string RotateSecret(int64_t player) override {
        const std::string secret = NewSecret();
        Result r = Get()->Run("UPDATE players SET secret_hash = $2 WHERE id = $1 RETURNING id",
                              {P(player), P(HashSecret(secret))});
        return r.Rows() ? secret : std::string();
    }

    // An unknown player fails like a wrong secret does.
    bool CheckSecret(int64_t player, const std::string& secret) override {
        Result r = Get()->Run("SELECT secret_hash FROM players WHERE id = $1", {P(player)});
        if (r.Rows() == 0) return false;
        return SecretMatches(r.Text(0, 0), secret);
    }

    // Also moves last_seen, which puts the player at the front of RecentNames.
    void SetName(int64_t player, const std::string& name, int64_t now) override {
        Get()->Run("UPDATE players SET name = $2, last_seen = $3 WHERE id = $1", {P(player), P(name), P(now)});
    }

    // Leaves last_seen alone, so a new record does not change the order of RecentNames.
    void SetRecord(int64_t player, int32_t wins, int32_t losses, int32_t level, int64_t) override {
        Get()->Run("UPDATE players SET wins = $2, losses = $3, level = $4 WHERE id = $1",
                   {P(player), P(wins), P(losses), P(level)});
    }

    // Players without a name are left out. The id settles equal times, so the order stays the same
    // from call to call.
    std::vector<std::string> RecentNames(int limit) override {
        Result r = Get()->Run("SELECT name FROM players WHERE name <> '' ORDER BY last_seen DESC, id DESC LIMIT $1",
                              {P(limit)});
        std::vector<std::string> out;
        for (int i = 0; i < r.Rows(); ++i) out.push_back(r.Text(i, 0));
        return out;
    }

    // All rows are read into memory and the connection is back in the pool before the first visit,
    // so `visit` may call this storage again.
    void EachPlayer(const std::function<void(int64_t, const std::string&, const std::string&)>& visit) override {
        Result r = Get()->Run("SELECT id, device, name FROM players ORDER BY id");
        for (int i = 0; i < r.Rows(); ++i) visit(r.Int(i, 0), r.Text(i, 1), r.Text(i, 2));
    }

    // ---- deliveries ----
    // One statement marks and reads: two processes taking at once pay each gift once.
    std::array<int64_t, kPrizeSlots> TakeGifts(int64_t player, int64_t now) override {
        std::array<int64_t, kPrizeSlots> slots{};
        // The INSERT skips gifts whose (player_id, gift_id) key exists, and RETURNING passes on
        // just the newly marked ones. The outer SELECT needs that list, since it cannot see the
        // rows that the same statement adds to gift_paid.
        Result r = Get()->Run(
            "WITH paid AS (INSERT INTO gift_paid (player_id, gift_id, paid_at) "
            "SELECT $1, g.id, $2 FROM gifts g WHERE (g.player_id = $1 OR (g.player_id IS NULL AND g.upto_player >= $1)) "
            "ON CONFLICT DO NOTHING RETURNING gift_id) "
            "SELECT g.slot, g.amount FROM gifts g JOIN paid ON paid.gift_id = g.id",
            {P(player), P(now)});
        for (int i = 0; i < r.Rows(); ++i) {
            const int64_t slot = r.Int(i, 0);
            // The slot comes from the table, so it is checked before it indexes the array. Gifts
            // for the same slot add up: 5 and 7 in slot 2 give 12.
            if (slot >= 0 && slot < kPrizeSlots) slots[static_cast<size_t>(slot)] += r.Int(i, 1);
        }
        return slots;
    }

    // Stores the count the caller passes and does not copy friend_count, which may have grown
    // since it was read; the two then still differ.
    void MarkFriendCountSent(int64_t player, int32_t count) override {
        Get()->Run("UPDATE players SET friend_count_sent = $2 WHERE id = $1", {P(player), P(count)});
    }

    void ClearUnbanNotice(int64_t player) override {
        Get()->Run("UPDATE players SET unban_notice = 0 WHERE id = $1", {P(player)});
    }

    // ---- operator ----
    int64_t GrantGift(const std::string& device, int32_t slot, int64_t amount, int64_t now) override {
        auto c = Get();
        // One row with a NULL player_id serves all of them. If the newest id is 40, player 40 gets
        // the gift and player 41, registered later, does not. With no players the limit is 0 and
        // nobody matches.
        if (device.empty()) {
            // For every device known now: those with an id up to the newest.
            Result r = c->Run(
                "INSERT INTO gifts (player_id, upto_player, slot, amount, created) "
                "SELECT NULL, COALESCE(MAX(id), 0), $1, $2, $3 FROM players RETURNING id",
                {P(slot), P(amount), P(now)});
            return r.Int(0, 0);
        }
        Result r = c->Run(
            "INSERT INTO gifts (player_id, slot, amount, created) SELECT id, $2, $3, $4 FROM players WHERE device = $1 "
            "RETURNING id",
            {P(device), P(slot), P(amount), P(now)});
        // The SELECT finds no row for an unknown device, so nothing is inserted and 0 comes back.
        // Real ids start at 1.
        return r.Rows() ? r.Int(0, 0) : 0;
    }

    bool SetBanned(const std::string& device, bool banned) override {
        // Lifting a ban that is in force leaves one notice (code 70) for the next check; the
        // right-hand sides read the row as it was.
        Result r = Get()->Run(
            "UPDATE players SET banned = $2, unban_notice = CASE WHEN $2 = 1 THEN 0 WHEN banned <> 0 THEN 1 "
            "ELSE unban_notice END WHERE device = $1 RETURNING id",
            {P(device), P(banned ? 1 : 0)});
        // False means that no such device exists. Setting the state a player already has still
        // counts as success.
        return r.Rows() > 0;
    }

    // Lists paid and unpaid gifts in the order they were granted; an unknown device gives an empty
    // list. The filter is the one TakeGifts uses, so both agree on which gifts are the player's.
    std::vector<Gift> GiftsOf(const std::string& device) override {
        std::vector<Gift> out;
        auto c = Get();
        auto p = OnePlayer(c->Run(PLAYER_SELECT "WHERE device = $1", {P(device)}));
        if (!p) return out;
        Result r = c->Run(
            "SELECT g.id, g.player_id IS NULL, g.slot, g.amount, g.created, "
            "EXISTS (SELECT 1 FROM gift_paid d WHERE d.player_id = $1 AND d.gift_id = g.id) "
            "FROM gifts g WHERE g.player_id = $1 OR (g.player_id IS NULL AND g.upto_player >= $1) ORDER BY g.id",
            {P(p->id)});
        for (int i = 0; i < r.Rows(); ++i) {
            Gift g;
            g.id = r.Int(i, 0);
            // An empty device marks a gift that was granted to everybody.
            g.device = r.Bool(i, 1) ? "" : device;
            g.slot = static_cast<int32_t>(r.Int(i, 2));
            g.amount = r.Int(i, 3);
            g.created = r.Int(i, 4);
            g.delivered = r.Bool(i, 5);
            out.push_back(g);
        }
        return out;
    }

    // ---- prizes and friends ----
    bool Claim(int64_t player, int64_t now, int64_t period, int64_t& secondsLeft) override {
        auto c = Get();
        const bool granted = InTransaction(*c, [&] {
            // The condition is checked again on the locked row: of claims at once, one grants.
            Result r = c->Run(
                "UPDATE players SET last_claim = $2 WHERE id = $1 AND (last_claim = 0 OR $2 >= last_claim + $3) "
                "RETURNING id",
                {P(player), P(now), P(period)});
            if (r.Rows() == 0) return false;
            // The log row commits together with last_claim, so neither exists without the other.
            c->Run("INSERT INTO claims (player_id, at) VALUES ($1, $2)", {P(player), P(now)});
            return true;
        });
        secondsLeft = 0;
        if (granted) return true;
        Result r = c->Run("SELECT last_claim FROM players WHERE id = $1", {P(player)});
        // Continuing the example, a refusal at 150000 leaves 100000 + 86400 - 150000 = 36400
        // seconds. For an unknown player the value stays 0.
        if (r.Rows()) secondsLeft = r.Int(0, 0) + period - now;
        return false;
    }

    // Limits the tries per period before it looks at the code. The early returns commit, so a
    // wrong code, the player's own code and an existing friend each use up a try.
    FriendResult AddFriend(int64_t adder, const std::string& code, int64_t now, int32_t maxTries, int64_t period,
                           std::string& ownerName) override {
        auto c = Get();
        return InTransaction(*c, [&] {
            // FOR UPDATE locks the adder's row until the commit, so simultaneous tries by one
            // player are counted one after another and none slips past the limit.
            Result s = c->Run("SELECT friend_tries, friend_window FROM players WHERE id = $1 FOR UPDATE", {P(adder)});
            if (s.Rows() == 0) return FriendResult::Refused;
            int64_t tries = s.Int(0, 0), window = s.Int(0, 1);
            // The window starts with the first try after the previous one ended. With a window at
            // 1000 and a period of 3600, a try at 4600 starts a new one.
            if (now >= window + period) {
                tries = 0;
                window = now;
            }
            // With maxTries 5, the counts 0 to 4 pass and the sixth try is refused. A refused try
            // writes nothing, so it does not prolong the window.
            if (tries >= maxTries) return FriendResult::Refused;
            c->Run("UPDATE players SET friend_tries = $2, friend_window = $3 WHERE id = $1",
                   {P(adder), P(tries + 1), P(window)});
            Result o = c->Run("SELECT id, name FROM players WHERE code = $1", {P(code)});
            if (o.Rows() == 0) return FriendResult::NoSuchCode;
            const int64_t owner = o.Int(0, 0);
            // Set before the checks below, so the caller has the name for a refused own code and
            // for an existing friend too.
            ownerName = o.Text(0, 1);
            if (owner == adder) return FriendResult::Refused;
            Result link = c->Run(
                "INSERT INTO friends (adder_id, owner_id, created) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING "
                "RETURNING owner_id",
                {P(adder), P(owner), P(now)});
            if (link.Rows() == 0) return FriendResult::AlreadyFriends;
            // The count belongs to the owner of the code, not to the adder. It rises only when the
            // link is new, so repeating a code cannot inflate it.
            c->Run("UPDATE players SET friend_count = friend_count + 1 WHERE id = $1", {P(owner)});
            return FriendResult::Added;
        });
    }

    // ---- leaderboards ----
    ScoreRow PutScore(int64_t player, int32_t category, int64_t score, int64_t now) override {
        auto c = Get();
        // An unchanged score keeps its row (and its place among equal scores).
        Result r = c->Run(
            "INSERT INTO scores (player_id, category, score, seq, updated) VALUES ($1, $2, $3, nextval('score_seq'), $4) "
            "ON CONFLICT (player_id, category) DO UPDATE SET score = EXCLUDED.score, seq = EXCLUDED.seq, "
            "updated = EXCLUDED.updated WHERE scores.score <> EXCLUDED.score RETURNING score, seq",
            {P(player), P(category), P(score), P(now)});
        if (r.Rows()) return {player, category, r.Int(0, 0), r.Int(0, 1)};
        // No row came back, so the score was unchanged. If 500 is stored with seq 7, putting 500
        // again returns seq 7. The held connection is reused here, because FindScore would borrow
        // another.
        auto kept = FindIn(*c, player, category);
        return kept ? *kept : ScoreRow{player, category, score, 0};
    }

    // Rows come in no particular order; `seq` lets the receiver rank them.
    void EachScore(const std::function<void(const ScoreRow&)>& visit) override {
        Result r = Get()->Run("SELECT player_id, category, score, seq FROM scores");
        for (int i = 0; i < r.Rows(); ++i)
            visit({r.Int(i, 0), static_cast<int32_t>(r.Int(i, 1)), r.Int(i, 2), r.Int(i, 3)});
    }

    std::optional<ScoreRow> FindScore(int64_t player, int32_t category) override {
        return FindIn(*Get(), player, category);
    }

    // ---- matches ----
    int64_t AddMatch(const MatchRecord& m) override {
        auto c = Get();
        return InTransaction(*c, [&] {
            Result r = c->Run(
                "INSERT INTO matches (player_id, system, mode, level, win_pm, advantage, seed, name, prefix, action, "
                "created) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) RETURNING id",
                {P(m.player), P(m.system), P(m.mode), P(m.level), P(m.winPermille), P(m.advantage), P(m.seed),
                 P(m.name), P(m.prefix), P(m.action), P(m.created)});
            // A report is the player's sign of life: the names of recent players come from it.
            if (!m.name.empty())
                c->Run("UPDATE players SET name = $2, last_seen = $3 WHERE id = $1",
                       {P(m.player), P(m.name), P(m.created)});
            return r.Int(0, 0);
        });
    }

    // Visits the oldest match first and leaves out the text columns; Match fetches a full record
    // by id.
    void EachMatch(const std::function<void(const std::string&, const MatchCandidate&)>& visit) override {
        Result r = Get()->Run("SELECT id, player_id, system, mode, level, win_pm FROM matches ORDER BY id");
        for (int i = 0; i < r.Rows(); ++i)
            visit(r.Text(i, 2), {r.Int(i, 0), r.Int(i, 1), static_cast<int32_t>(r.Int(i, 3)),
                                 static_cast<int32_t>(r.Int(i, 4)), static_cast<int32_t>(r.Int(i, 5))});
    }

    // Strictly above `after`, in rising order, so a caller can pass the last id it was given and
    // get no match twice.
    void EachMatchAfter(int64_t after,
                        const std::function<void(const std::string&, const MatchCandidate&)>& visit) override {
        Result r = Get()->Run("SELECT id, player_id, system, mode, level, win_pm FROM matches WHERE id > $1 ORDER BY id",
                              {P(after)});
        for (int i = 0; i < r.Rows(); ++i)
            visit(r.Text(i, 2), {r.Int(i, 0), r.Int(i, 1), static_cast<int32_t>(r.Int(i, 3)),
                                 static_cast<int32_t>(r.Int(i, 4)), static_cast<int32_t>(r.Int(i, 5))});
    }

    std::optional<MatchRecord> Match(int64_t id) override {
        Result r = Get()->Run(MATCH_SELECT "WHERE id = $1", {P(id)});
        if (r.Rows() == 0) return std::nullopt;
        return ReadMatch(r, 0);
    }

    // Newest first, so the limit cuts off the oldest matches.
    std::vector<MatchRecord> MatchesOf(int64_t player, const std::string& system, int limit) override {
        Result r = Get()->Run(MATCH_SELECT "WHERE player_id = $1 AND system = $2 ORDER BY id DESC LIMIT $3",
                              {P(player), P(system), P(limit)});
        std::vector<MatchRecord> out;
        for (int i = 0; i < r.Rows(); ++i) out.push_back(ReadMatch(r, i));
        return out;
    }

    int64_t MatchCount() override { return Get()->Run("SELECT COUNT(*) FROM matches").Int(0, 0); }

    // ---- shared state without Redis ----
    bool KeepsSharedState() const override { return true; }

    // One row per device: the first call inserts it and later ones overwrite its time.
    void NoteResume(const std::string& device, int64_t now) override {
        Get()->Run("INSERT INTO resumes (device, at) VALUES ($1, $2) ON CONFLICT (device) DO UPDATE SET at = $2",
                   {P(device), P(now)});
    }

    // 0 when no time is recorded, which is also the state after the unlogged table was emptied by
    // a crash.
    int64_t LastResume(const std::string& device) override {
        Result r = Get()->Run("SELECT at FROM resumes WHERE device = $1", {P(device)});
        return r.Rows() ? r.Int(0, 0) : 0;
    }

    // Keeps just the latest match per player, replacing the one before.
    void NoteHanded(int64_t player, int64_t match) override {
        Get()->Run("INSERT INTO handed (player_id, match_id) VALUES ($1, $2) "
                   "ON CONFLICT (player_id) DO UPDATE SET match_id = $2",
                   {P(player), P(match)});
    }

    // 0 when nothing is recorded; match ids start at 1, so it cannot be mistaken for one.
    int64_t Handed(int64_t player) override {
        Result r = Get()->Run("SELECT match_id FROM handed WHERE player_id = $1", {P(player)});
        return r.Rows() ? r.Int(0, 0) : 0;
    }

private:
    // Takes the connection as an argument so that PutScore can use the one it already holds.
    static std::optional<ScoreRow> FindIn(Conn& c, int64_t player, int32_t category) {
        Result r = c.Run("SELECT score, seq FROM scores WHERE player_id = $1 AND category = $2",
                         {P(player), P(category)});
        if (r.Rows() == 0) return std::nullopt;
        return ScoreRow{player, category, r.Int(0, 0), r.Int(0, 1)};
    }

    // A connection borrowed from the pool for one call. One that broke (the database went
    // away) is dropped instead of returned, so the next call connects afresh: the server
    // refuses while the database is down and serves again once it is back, without a restart.
    class Lease {
    public:
        Lease(PostgresStorage& owner, std::unique_ptr<Conn> c) : owner_(owner), c_(std::move(c)) {}
        // Moving empties the source's pointer, and the destructor skips an empty one, so a
        // connection goes back once.
        Lease(Lease&&) = default;
        ~Lease() {
            if (c_) owner_.Return(std::move(c_));
        }
        Conn& operator*() { return *c_; }
        Conn* operator->() { return c_.get(); }

    private:
        PostgresStorage& owner_;
        std::unique_ptr<Conn> c_;
    };

    // Reuses an idle connection, opens one while fewer than `poolSize_` exist, or else waits until
    // another call gives one back.
    Lease Get() {
        std::unique_lock lock(poolMutex_);
        poolCv_.wait(lock, [&] { return !idle_.empty() || open_ < poolSize_; });
        if (!idle_.empty()) {
            auto c = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(c));
        }
        // The place is reserved before the lock is released. Connecting can take long and runs
        // unlocked, and the raised count keeps other threads from exceeding the limit meanwhile.
        ++open_;
        lock.unlock();
        try {
            return Lease(*this, std::make_unique<Conn>(url_));
        } catch (...) {
            lock.lock();
            // Connecting failed, so the place is given up and one waiting thread is woken to try
            // for itself. Without this each failure would shrink the pool for good.
            --open_;
            poolCv_.notify_one();
            throw;
        }
    }

    void Return(std::unique_ptr<Conn> c) {
        {
            std::lock_guard lock(poolMutex_);
            if (c->Good()) {
                idle_.push_back(std::move(c));
            } else {
                // Dropping the connection lowers the count, which lets a waiting Get open a new
                // one. The wake-up below is therefore needed in both cases.
                --open_;
                c.reset();
            }
        }
        poolCv_.notify_one();
    }

    std::string url_;
    int poolSize_;
    std::mutex poolMutex_;
    std::condition_variable poolCv_;
    std::vector<std::unique_ptr<Conn>> idle_;
    // Counts idle and borrowed connections together, plus those still being opened. Guarded by
    // `poolMutex_`, like `idle_`.
    int open_ = 0;
};

}  // namespace

std::unique_ptr<Storage> OpenPostgresStorage(const std::string& url, int poolSize) {
    // At least one connection is needed: with a limit of 0 the constructor's own Get would wait
    // forever.
    return std::make_unique<PostgresStorage>(url, poolSize < 1 ? 1 : poolSize);
}

bool IsPostgresUrl(const std::string& db) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

// Empty or "sqlite" opens the file storage in `folder`, where `poolSize` plays no part. Other text
// must be a PostgreSQL URL, so a misspelt setting stops with an error.
std::unique_ptr<Storage> OpenStorage(const std::string& db, const std::string& folder, int poolSize) {
    if (db.empty() || db == "sqlite") return OpenSqliteStorage(folder);
    if (IsPostgresUrl(db)) return OpenPostgresStorage(db, poolSize);
    throw DbError("unknown database '" + db + "' (sqlite or postgresql://...)");
}

}  // namespace server
