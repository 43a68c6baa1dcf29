/*
 * Brings a database up to the schema this program expects. RunMigrations reads the highest version
 * recorded in schema_version, refuses a database that is ahead of the program, and otherwise runs
 * the missing entries of kSteps one by one. Each step adds its own row to that table, so a later
 * opening resumes after the last step committed.
 */
#include "server/migrations.h"

#include <iterator>

#include "server/sqlite_db.h"

namespace server {
namespace {

// Step 1: players, gifts, claims, friend links, scores and recorded matches.
constexpr const char* kStep1 = R"sql(
CREATE TABLE players (
  id INTEGER PRIMARY KEY,
  device TEXT NOT NULL UNIQUE,
  code TEXT NOT NULL UNIQUE,
  secret_hash TEXT NOT NULL,
  name TEXT NOT NULL DEFAULT '',
  created INTEGER NOT NULL,
  last_seen INTEGER NOT NULL,
  banned INTEGER NOT NULL DEFAULT 0,
  unban_notice INTEGER NOT NULL DEFAULT 0,
  friend_count INTEGER NOT NULL DEFAULT 0,
  friend_count_sent INTEGER NOT NULL DEFAULT -1,
  last_claim INTEGER NOT NULL DEFAULT 0,
  wins INTEGER NOT NULL DEFAULT 0,
  losses INTEGER NOT NULL DEFAULT 0,
  level INTEGER NOT NULL DEFAULT 0,
  friend_tries INTEGER NOT NULL DEFAULT 0,
  friend_window INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX players_seen ON players (last_seen);
CREATE TABLE gifts (
  id INTEGER PRIMARY KEY,
  player_id INTEGER REFERENCES players (id),
  upto_player INTEGER NOT NULL DEFAULT 0,
  slot INTEGER NOT NULL,
  amount INTEGER NOT NULL,
  created INTEGER NOT NULL
);
CREATE INDEX gifts_player ON gifts (player_id);
CREATE TABLE gift_paid (
  player_id INTEGER NOT NULL,
  gift_id INTEGER NOT NULL,
  paid_at INTEGER NOT NULL,
  PRIMARY KEY (player_id, gift_id)
) WITHOUT ROWID;
CREATE TABLE claims (
  player_id INTEGER NOT NULL,
  at INTEGER NOT NULL
);
CREATE INDEX claims_player ON claims (player_id, at);
CREATE TABLE friends (
  adder_id INTEGER NOT NULL,
  owner_id INTEGER NOT NULL,
  created INTEGER NOT NULL,
  PRIMARY KEY (adder_id, owner_id)
) WITHOUT ROWID;
CREATE TABLE scores (
  player_id INTEGER NOT NULL,
  category INTEGER NOT NULL,
  score INTEGER NOT NULL,
  seq INTEGER NOT NULL,
  updated INTEGER NOT NULL,
  PRIMARY KEY (player_id, category)
) WITHOUT ROWID;
CREATE TABLE matches (
  id INTEGER PRIMARY KEY,
  player_id INTEGER NOT NULL,
  system TEXT NOT NULL,
  mode INTEGER NOT NULL,
  level INTEGER NOT NULL,
  win_pm INTEGER NOT NULL,
  advantage INTEGER NOT NULL,
  seed INTEGER NOT NULL,
  name TEXT NOT NULL,
  prefix TEXT NOT NULL,
  action TEXT NOT NULL,
  created INTEGER NOT NULL
);
CREATE INDEX matches_pick ON matches (system, mode, level, id);
CREATE INDEX matches_mode ON matches (system, mode, id);
CREATE INDEX matches_player ON matches (player_id, system, id);
)sql";

// Step 2: a line for every operator command, by which a running server knows to re-read.
constexpr const char* kStep2 = R"sql(
CREATE TABLE operator_log (
  id INTEGER PRIMARY KEY,
  at INTEGER NOT NULL
);
)sql";

// A step's version is its position plus one, so new steps go at the end. Inserting or reordering
// entries would make existing databases skip a step or run one twice.
constexpr const char* kSteps[] = {kStep1, kStep2};

}  // namespace

// Derived from the array, so appending a step raises the version by itself.
int SchemaVersion() { return static_cast<int>(std::size(kSteps)); }

void RunMigrations(sql::Db& db) {
    // Runs at every opening and changes nothing once the table exists.
    db.Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    int current = 0;
    {
        // MAX over an empty table gives NULL, which COALESCE turns into 0, so a new database
        // starts from the first step. The enclosing block drops the statement before any step
        // alters the schema.
        sql::Stmt s = db.Prepare("SELECT COALESCE(MAX(version), 0) FROM schema_version");
        if (s.Step()) current = static_cast<int>(s.Int(0));
    }
    // Refused before any step runs, since this program cannot know what a later schema changed.
    if (current > SchemaVersion()) throw sql::DbError("database is newer than this server");
    // The recorded version doubles as the index of the next step: at version 1 the loop starts
    // with kSteps[1] and records 2. A database already up to date skips the loop.
    for (int step = current; step < SchemaVersion(); ++step) {
        sql::Transaction t(db);
        db.Exec(kSteps[step]);
        // Recorded inside the step's own transaction, so the tables and the version commit
        // together. Otherwise a stop between the two could leave tables that the next opening
        // would try to create again.
        db.Prepare("INSERT INTO schema_version (version) VALUES (?1)").Bind(1, step + 1).Run();
        t.Commit();
    }
}

}  // namespace server
