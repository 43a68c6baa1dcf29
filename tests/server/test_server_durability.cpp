// Acknowledged writes survive a crash: the server is killed with SIGKILL in the middle of a
// burst of match reports and score posts, restarted on the same data, and every write that
// was answered must be there. The burst is bounded in count.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "platform/text.h"
#include "server/storage.h"
#include "server_process.h"

using namespace servertest;

namespace {

TEST(ServerDurability, EveryAnsweredWriteSurvivesKill9) {
    TempDir dir;
    const std::string data = dir.Path() + "/data";
    auto server = std::make_unique<ServerProcess>(data);
    const int port = server->Port();
    std::mutex mutex;
    std::vector<int64_t> matches;           // ids of answered reports
    std::map<std::string, int> bestScore;  // device -> highest answered score
    std::atomic<int> acknowledged{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            Client c(port);
            const std::string device = "writer" + std::to_string(t);
            for (int i = 1; i <= 300; ++i) {
                Reply r = i % 2 ? c.Post(kGame + "GameReport.php", ReportBody(device, "W", 3, 7))
                                : c.Post("/System/Soards.php", ScoreBody(device, "W", 2, i));
                if (r.status == 0) break;  // the server is gone
                if (r.status != 200) continue;
                std::lock_guard lock(mutex);
                if (i % 2) {
                    auto f = engine::text::Split(r.body, ':');
                    if (f.size() == 2) matches.push_back(engine::text::ParseInt64(f[1]).value_or(-1));
                } else {
                    bestScore[device] = i;
                }
                ++acknowledged;
            }
        });
    for (int i = 0; i < 5000 && acknowledged.load() < 200; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    server->Kill9();
    for (auto& w : writers) w.join();
    ASSERT_GE(acknowledged.load(), 200);

    // The restarted server opens the same file (recovering the journal) and serves the scores.
    server = std::make_unique<ServerProcess>(data);
    Client c(server->Port());
    for (const auto& [device, score] : bestScore) {
        auto fields = engine::text::Split(c.Get(BoardsPath(device, 2)).body, ':');
        ASSERT_EQ(fields.size(), 3u);
        bool found = false;
        for (const auto& line : engine::text::Split(fields[1], ','))
            if (line.rfind("W-", 0) == 0 && engine::text::ParseInt(line.substr(2)).value_or(0) >= score) found = true;
        EXPECT_TRUE(found) << device;
    }
    server->Stop();
    auto store = server::OpenSqliteStorage(data);
    ExpectAcknowledgedWrites(*store, matches, bestScore);
}

}  // namespace
