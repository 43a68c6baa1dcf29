// Fills a server data folder with generated players, one score each on board 1 and recorded
// matches, in bulk (one transaction), for the server benchmark:
//   qv_server_fill DIR PLAYERS MATCHES
// Players are named "benchN" with device ids "bench-device-N". With "--score-bodies COUNT" it
// prints COUNT form bodies of score posts instead (one a line, signed as the game signs them).
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include <fmt/format.h>

#include "platform/text.h"
#include "server/migrations.h"
#include "server/sqlite_db.h"
#include "services/protocol.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--score-bodies") {
        const int count = engine::text::ParseInt(argv[2], 1, 1000000).value_or(1000);
        for (int i = 1; i <= count; ++i) {
            const std::string tag = fmt::format("bench{}", i), score = std::to_string(100000 + i);
            const int32_t vcode = protocol::ScoreVcodeFor(tag, "FootballQuorvane", 1, 100000 + i);
            std::printf("uID=bench-device-%d&tag=%s&game=FootballQuorvane&cat=1&score=%s&vcode=%d\n", i, tag.c_str(),
                        score.c_str(), vcode);
        }
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: qv_server_fill DIR PLAYERS MATCHES\n");
        return 2;
    }
    const auto players = engine::text::ParseInt(argv[2], 1, 100000000);
    const auto matches = engine::text::ParseInt(argv[3], 0, 100000000);
    if (!players || !matches) return 2;
    std::filesystem::create_directories(argv[1]);
    server::sql::Db db((std::filesystem::path(argv[1]) / "qv_server.db").string());
    db.Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;");
    server::RunMigrations(db);
    std::mt19937 rng(12345);
    std::string action;
    for (int k = 0; k < 20; ++k) action += fmt::format("{}{}.{},{},{}", k ? ",," : "", 1 + k % 3, k % 10, k % 7 - 3, 500 + k * 9);
    server::sql::Transaction t(db);
    for (int i = 1; i <= *players; ++i) {
        db.Prepare("INSERT INTO players (id, device, code, secret_hash, name, created, last_seen, wins, losses, level) "
                   "VALUES (?1, ?2, ?3, '', ?4, 0, ?1, ?5, ?6, ?7)")
            .Bind(1, i)
            .Bind(2, fmt::format("bench-device-{}", i))
            .Bind(3, protocol::FriendCodeFromNumber(static_cast<uint64_t>(i) * 2654435761u % (1u << 30)))
            .Bind(4, fmt::format("bench{}", i))
            .Bind(5, static_cast<int64_t>(rng() % 200))
            .Bind(6, static_cast<int64_t>(rng() % 200))
            .Bind(7, static_cast<int64_t>(1 + rng() % 40))
            .Run();
        db.Prepare("INSERT INTO scores (player_id, category, score, seq, updated) VALUES (?1, 1, ?2, ?1, 0)")
            .Bind(1, i)
            .Bind(2, static_cast<int64_t>(rng() % 100000))
            .Run();
    }
    for (int i = 1; i <= *matches; ++i) {
        db.Prepare("INSERT INTO matches (player_id, system, mode, level, win_pm, advantage, seed, name, prefix, action, "
                   "created) VALUES (?1, 'FootballQuorvane', 1, ?2, ?3, 0, ?4, ?5, '2,,,0.35,,,40', ?6, ?7)")
            .Bind(1, static_cast<int64_t>(1 + rng() % static_cast<uint32_t>(*players)))
            .Bind(2, static_cast<int64_t>(1 + rng() % 40))
            .Bind(3, static_cast<int64_t>(rng() % 1001))
            .Bind(4, static_cast<int64_t>(1 + rng() % 999))
            .Bind(5, fmt::format("bench{}", i))
            .Bind(6, action)
            .Bind(7, i)
            .Run();
    }
    t.Commit();
    std::printf("filled %s: %d players with scores, %d matches\n", argv[1], *players, *matches);
    return 0;
}
