// Fills a server's storage with generated players, one score each on board 1 and recorded
// matches, in bulk, for the server benchmark:
//   qv_server_fill DIR PLAYERS MATCHES              the SQLite file in DIR, in one transaction
//   qv_server_fill --db URL PLAYERS MATCHES         a fresh PostgreSQL database, by COPY
// Players are named "benchN" with device ids "bench-device-N". With "--score-bodies COUNT" it
// prints COUNT form bodies of score posts instead (one a line, signed as the game signs them).
#include <libpq-fe.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "platform/text.h"
#include "server/migrations.h"
#include "server/sqlite_db.h"
#include "server/storage.h"
#include "services/protocol.h"

namespace {

// What every generated row holds, the same for both databases.
struct Generated {
    // The fixed seed makes a rerun with the same counts draw the same numbers, as long as the
    // order of the draws stays the same.
    std::mt19937 rng{12345};
    std::string action;
    // Builds one action text of 20 groups joined by ",,", shared by every match row. The first
    // group (k = 0) is "1.0,-3,500", the second "2.1,-2,509".
    Generated() {
        for (int k = 0; k < 20; ++k)
            action += fmt::format("{}{}.{},{},{}", k ? ",," : "", 1 + k % 3, k % 10, k % 7 - 3, 500 + k * 9);
    }
    // The product is taken in 64 bits, so it cannot overflow for these counts. For i = 1 it is
    // 2654435761, which modulo 2^30 leaves 506952113. Codes stay distinct only while i is below
    // 2^30; main's limit of 100000000 players keeps to that.
    static std::string Code(int i) {
        // An odd multiplier is a bijection modulo 2^30: every player a different code.
        return protocol::FriendCodeFromNumber(static_cast<uint64_t>(i) * 2654435761u % (1u << 30));
    }
    // A number from 0 to n - 1. n must be at least 1, since it is the divisor, and must fit in 32
    // bits.
    int64_t Below(int64_t n) { return static_cast<int64_t>(rng() % static_cast<uint32_t>(n)); }
};

// Takes over the result and clears it on success and failure alike. The error text belongs to the
// connection, so it can still be read after the clear.
void Check(PGresult* r, PGconn* c, ExecStatusType want) {
    const bool ok = r && PQresultStatus(r) == want;
    if (r) PQclear(r);
    if (!ok) throw std::runtime_error(std::string("PostgreSQL: ") + PQerrorMessage(c));
}

// COPY of `table (columns)` with the text lines `row(i)` for i = 1..count, sent in pieces.
template <class Row>
void Copy(PGconn* c, const char* head, int count, Row&& row) {
    Check(PQexec(c, fmt::format("COPY {} FROM STDIN", head).c_str()), c, PGRES_COPY_IN);
    std::string chunk;
    for (int i = 1; i <= count; ++i) {
        chunk += row(i);
        // Sends whenever more than 1 MiB has gathered, and after the last row so that no remainder
        // is lost. With a count of 0 nothing is sent and the COPY ends empty.
        if (chunk.size() > (1u << 20) || i == count) {
            if (PQputCopyData(c, chunk.data(), static_cast<int>(chunk.size())) != 1)
                throw std::runtime_error(std::string("PostgreSQL: ") + PQerrorMessage(c));
            chunk.clear();
        }
    }
    // The null message ends the COPY normally; a text here would make the server abort it.
    if (PQputCopyEnd(c, nullptr) != 1) throw std::runtime_error(std::string("PostgreSQL: ") + PQerrorMessage(c));
    // Rows the server refuses, such as duplicate keys, are reported here and not while sending.
    // The results must then be read until null before the connection accepts another command.
    Check(PQgetResult(c), c, PGRES_COMMAND_OK);
    while (PGresult* extra = PQgetResult(c)) PQclear(extra);
}

// Each COPY commits on its own, so a failure in a later table leaves the earlier ones filled.
void FillPostgres(const std::string& url, int players, int matches) {
    server::OpenPostgresStorage(url, 1);  // the schema, by the server's own migrations
    PGconn* c = PQconnectdb(url.c_str());
    if (PQstatus(c) != CONNECTION_OK) throw std::runtime_error(std::string("PostgreSQL: ") + PQerrorMessage(c));
    Generated g;
    Copy(c, "players (id, device, code, secret_hash, name, created, last_seen, wins, losses, level)", players,
         [&](int i) {
             // Separate variables fix the order of the draws; function arguments could be
             // evaluated in any order.
             const int64_t wins = g.Below(200), losses = g.Below(200), level = 1 + g.Below(40);
             // The fields follow the column list, split by tabs. The two adjacent tabs give
             // secret_hash an empty string, not NULL, which COPY writes as \N.
             return fmt::format("{0}\tbench-device-{0}\t{1}\t\tbench{0}\t0\t{0}\t{2}\t{3}\t{4}\n", i, Generated::Code(i),
                                wins, losses, level);
         });
    Copy(c, "scores (player_id, category, score, seq, updated)", players,
         [&](int i) { return fmt::format("{0}\t1\t{1}\t{0}\t0\n", i, g.Below(100000)); });
    Copy(c, "matches (id, player_id, system, mode, level, win_pm, advantage, seed, name, prefix, action, created)",
         matches, [&](int i) {
             const int64_t player = 1 + g.Below(players), level = 1 + g.Below(40), win = g.Below(1001),
                           seed = 1 + g.Below(999);
             return fmt::format("{}\t{}\tFootballQuorvane\t1\t{}\t{}\t0\t{}\tbench{}\t2,,,0.35,,,40\t{}\t{}\n", i,
                                player, level, win, seed, i, g.action, i);
         });
    // COPY wrote explicit ids, which do not advance the sequences, so the next insert would
    // collide with id 1. Without matches MAX is null, which GREATEST ignores, giving 1.
    Check(PQexec(c, "SELECT setval(pg_get_serial_sequence('players', 'id'), GREATEST(1, (SELECT MAX(id) FROM players))), "
                    "setval(pg_get_serial_sequence('matches', 'id'), GREATEST(1, (SELECT MAX(id) FROM matches)))"),
          c, PGRES_TUPLES_OK);
    // Gives the planner statistics on the new rows before the benchmark queries them.
    Check(PQexec(c, "ANALYZE"), c, PGRES_COMMAND_OK);
    PQfinish(c);
}

void FillSqlite(const std::string& folder, int players, int matches) {
    std::filesystem::create_directories(folder);
    server::sql::Db db((std::filesystem::path(folder) / "qv_server.db").string());
    // Set before the transaction opens, because the journal mode cannot change inside one.
    db.Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;");
    server::RunMigrations(db);
    Generated g;
    server::sql::Transaction t(db);
    for (int i = 1; i <= players; ++i) {
        db.Prepare("INSERT INTO players (id, device, code, secret_hash, name, created, last_seen, wins, losses, level) "
                   "VALUES (?1, ?2, ?3, '', ?4, 0, ?1, ?5, ?6, ?7)")
            .Bind(1, i)
            .Bind(2, fmt::format("bench-device-{}", i))
            .Bind(3, Generated::Code(i))
            .Bind(4, fmt::format("bench{}", i))
            .Bind(5, g.Below(200))
            .Bind(6, g.Below(200))
            .Bind(7, 1 + g.Below(40))
            .Run();
        // The score is drawn right after its player's numbers, whereas the COPY path draws all
        // players first, so the two databases hold different values.
        db.Prepare("INSERT INTO scores (player_id, category, score, seq, updated) VALUES (?1, 1, ?2, ?1, 0)")
            .Bind(1, i)
            .Bind(2, g.Below(100000))
            .Run();
    }
    for (int i = 1; i <= matches; ++i) {
        // The id is left to the database here, unlike in the COPY.
        db.Prepare("INSERT INTO matches (player_id, system, mode, level, win_pm, advantage, seed, name, prefix, action, "
                   "created) VALUES (?1, 'FootballQuorvane', 1, ?2, ?3, 0, ?4, ?5, '2,,,0.35,,,40', ?6, ?7)")
            .Bind(1, 1 + g.Below(players))
            .Bind(2, 1 + g.Below(40))
            .Bind(3, g.Below(1001))
            .Bind(4, 1 + g.Below(999))
            .Bind(5, fmt::format("bench{}", i))
            .Bind(6, g.action)
            .Bind(7, i)
            .Run();
    }
    t.Commit();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--score-bodies") {
        const int count = engine::text::ParseInt(argv[2], 1, 1000000).value_or(1000);
        for (int i = 1; i <= count; ++i) {
            // Scores start at 100001, above the highest generated score of 99999, so each post
            // beats the one filled in for that player.
            const std::string tag = fmt::format("bench{}", i), score = std::to_string(100000 + i);
            // Signs the same tag, game, category and score that the body carries; change them
            // together.
            const int32_t vcode = protocol::ScoreVcodeFor(tag, "FootballQuorvane", 1, 100000 + i);
            std::printf("uID=bench-device-%d&tag=%s&game=FootballQuorvane&cat=1&score=%s&vcode=%d\n", i, tag.c_str(),
                        score.c_str(), vcode);
        }
        return 0;
    }
    const bool postgres = argc == 5 && std::string(argv[1]) == "--db";
    if (argc != 4 && !postgres) {
        std::fprintf(stderr, "usage: qv_server_fill DIR PLAYERS MATCHES | --db postgresql://... PLAYERS MATCHES\n");
        return 2;
    }
    const std::string where = argv[postgres ? 2 : 1];
    // At least one player is needed, as every match draws its player from this count; matches may
    // be 0.
    const auto players = engine::text::ParseInt(argv[postgres ? 3 : 2], 1, 100000000);
    const auto matches = engine::text::ParseInt(argv[postgres ? 4 : 3], 0, 100000000);
    if (!players || !matches) return 2;
    try {
        if (postgres) FillPostgres(where, *players, *matches);
        else FillSqlite(where, *players, *matches);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qv_server_fill: %s\n", e.what());
        return 1;
    }
    std::printf("filled %s: %d players with scores, %d matches\n", postgres ? "the database" : where.c_str(), *players,
                *matches);
    return 0;
}
