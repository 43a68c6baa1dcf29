// Several qv_server processes over one PostgreSQL database: what must stay single under
// concurrent requests to different processes (a prize claim per period, a friend link and its
// count, a friend code), a database that goes away and comes back while the servers run, and
// the boards shared through Redis (the same answers from either process, rebuilt from the
// database when Redis lost them), and the state a request leaves for the next one (rate
// limits, the resume window, the record handed as an opponent) seen by both processes.
// Request counts are bounded; nothing here is timed.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/text.h"
#include "server/storage.h"
#include "pg_cluster.h"
#include "redis_instance.h"
#include "server_process.h"

using namespace servertest;
using engine::text::Split;

namespace {

class TwoProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        cluster_ = PgCluster::Shared(why);
        if (!cluster_ && PgCluster::ProgramsMissing()) GTEST_SKIP() << "no PostgreSQL for this test: " << why;
        ASSERT_TRUE(cluster_) << why;
        db_ = cluster_->NewDatabase();
        if (WithRedis()) {
            redis_ = std::make_unique<RedisInstance>(why);
            if (!why.empty() && RedisInstance::ProgramMissing()) GTEST_SKIP() << "no Redis for this test: " << why;
            ASSERT_EQ(why, "");
        }
        for (int i = 0; i < 2; ++i) servers_.push_back(Start(i));
    }
    virtual bool WithRedis() const { return false; }
    std::unique_ptr<ServerProcess> Start(int i, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"--db", db_, "--friend-tries", "1000", "--threads", "4"};
        if (redis_) args.insert(args.end(), {"--redis", redis_->Address()});
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<ServerProcess>(dir_.Path() + "/data" + std::to_string(i), args);
    }
    int Port(int i) const { return servers_[static_cast<size_t>(i % 2)]->Port(); }

    // Runs `work(thread)` on `threads` threads released together.
    static void AtOnce(int threads, const std::function<void(int)>& work) {
        std::atomic<int> ready{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                ++ready;
                while (ready.load() < threads) std::this_thread::yield();
                work(t);
            });
        for (auto& th : pool) th.join();
    }

    PgCluster* cluster_ = nullptr;
    std::unique_ptr<RedisInstance> redis_;
    TempDir dir_;
    std::string db_;
    std::vector<std::unique_ptr<ServerProcess>> servers_;
};

TEST_F(TwoProcesses, TwoHundredClaimsAtOnceGrantExactlyOne) {
    std::atomic<int> granted{0}, refused{0}, other{0};
    AtOnce(40, [&](int t) {
        Client c(Port(t));
        for (int i = 0; i < 5; ++i) {
            Reply r = c.Get(ClaimPath("greedy"));
            if (r.status == 200 && r.body == "1") ++granted;
            else if (r.status == 200 && r.body.rfind("0:", 0) == 0) ++refused;
            else ++other;
        }
    });
    EXPECT_EQ(granted.load(), 1);
    EXPECT_EQ(refused.load(), 199);
    EXPECT_EQ(other.load(), 0);
    auto store = server::OpenStorage(db_, dir_.Path(), 1);
    auto p = store->FindPlayer("greedy");
    ASSERT_TRUE(p);
    EXPECT_GT(p->lastClaim, 0);
}

TEST_F(TwoProcesses, HundredDevicesAddingEachOtherLeaveConsistentCountsAndUniqueCodes) {
    constexpr int kDevices = 100, kFriends = 5;
    // Every device appears at once through both processes: one code each, the same from both.
    std::mutex mutex;
    std::map<std::string, std::set<std::string>> codes;
    AtOnce(kDevices, [&](int t) {
        const std::string device = "fan" + std::to_string(t);
        for (int side = 0; side < 2; ++side) {
            Client c(Port(t + side));
            auto f = Split(c.Get(CheckUnlocksPath(device)).body, ':');
            ASSERT_EQ(f.size(), 4u);
            std::lock_guard lock(mutex);
            codes[device].insert(f[1]);
        }
    });
    std::set<std::string> all;
    for (const auto& [device, seen] : codes) {
        ASSERT_EQ(seen.size(), 1u) << device;
        all.insert(*seen.begin());
    }
    ASSERT_EQ(all.size(), static_cast<size_t>(kDevices));

    // Each device enters the next five devices' codes, the first of them twice, through
    // alternating processes.
    std::atomic<int> added{0}, already{0}, other{0};
    AtOnce(kDevices, [&](int t) {
        const std::string device = "fan" + std::to_string(t);
        for (int k = 0; k <= kFriends; ++k) {
            const std::string target = "fan" + std::to_string((t + (k == kFriends ? 1 : k + 1)) % kDevices);
            Client c(Port(t + k));
            const std::string body = c.Get(FriendsPath(device, *codes[target].begin())).body;
            if (body.rfind("1:", 0) == 0) ++added;
            else if (body == "3") ++already;
            else ++other;
        }
    });
    EXPECT_EQ(added.load(), kDevices * kFriends);
    EXPECT_EQ(already.load(), kDevices);
    EXPECT_EQ(other.load(), 0);
    auto store = server::OpenStorage(db_, dir_.Path(), 1);
    for (int t = 0; t < kDevices; ++t) {
        auto p = store->FindPlayer("fan" + std::to_string(t));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->friendCount, kFriends) << p->device;
    }
}

TEST_F(TwoProcesses, DatabaseStoppedMeansClearRefusalsAndItsReturnMeansService) {
    Client a(Port(0)), b(Port(1));
    ASSERT_EQ(a.Get(ClaimPath("steady")).body, "1");
    cluster_->Stop();
    for (Client* c : {&a, &b}) {
        Reply r = c->Get(ClaimPath("steady"));
        EXPECT_EQ(r.status, 500);
        EXPECT_EQ(r.body, "-1");
        EXPECT_EQ(c->Get("/health").body, "ok");  // the process itself goes on
    }
    ASSERT_EQ(cluster_->Restart(), "");
    // The same processes serve again, and what was stored before is still there.
    for (Client* c : {&a, &b}) {
        auto f = Split(c->Get(ClaimPath("steady")).body, ':');
        ASSERT_EQ(f.size(), 2u);
        EXPECT_EQ(f[0], "0");
    }
    EXPECT_EQ(b.Get(ClaimPath("newcomer")).body, "1");
}

// What one process learns and the other must know: firstScript.php asked of one process opens
// the resume window for an unlock check answered by the other; the record one process handed
// as an opponent is not repeated by the other's rematch answer.
void ExpectStateSharedByBothProcesses(int portA, int portB) {
    Client a(portA), b(portB);
    const std::string code = Split(b.Get(CheckUnlocksPath("popular")).body, ':')[1];
    ASSERT_EQ(Split(b.Get(FriendsPath("follower", code)).body, ':')[0], "1");
    EXPECT_EQ(Split(b.Get(CheckUnlocksPath("popular")).body, ':')[0], "3");  // a launch check: the time
    ASSERT_EQ(a.Get(kGame + "firstScript.php?popular").status, 200);
    auto resumed = Split(b.Get(CheckUnlocksPath("popular")).body, ':');
    ASSERT_EQ(resumed.size(), 4u);
    EXPECT_EQ(resumed[0], "2");
    EXPECT_EQ(resumed[3], "1");

    for (int seed : {11, 12, 13}) a.Post(kGame + "GameReport.php", ReportBody("veteran", "Veteran", 5, seed));
    for (int round = 0; round < 3; ++round) {
        auto head = Split(Split(a.Post(kGame + "GameRetrieve.php", RetrieveBody("rookie", 5)).body, ",,,,")[0], ',');
        ASSERT_EQ(head.size(), 4u);
        const std::string played = head[3];
        const std::string rematch = b.Post(kGame + "GameRetrieve.php", RetrieveBody("rookie", 5, head[1])).body;
        const auto records = Split(rematch, ",,,,,,,,");
        ASSERT_EQ(records.size(), 2u) << rematch;
        for (const auto& r : records) EXPECT_NE(Split(Split(r, ",,,,")[0], ',')[3], played) << r;
    }
}

TEST_F(TwoProcesses, ResumeWindowAndRecordHandedHoldAcrossProcesses) {
    ExpectStateSharedByBothProcesses(Port(0), Port(1));
}

class TwoProcessesSharedBoards : public TwoProcesses {
protected:
    bool WithRedis() const override { return true; }
};

TEST_F(TwoProcessesSharedBoards, ResumeWindowAndRecordHandedHoldAcrossProcesses) {
    ExpectStateSharedByBothProcesses(Port(0), Port(1));
}

// With Redis the budgets are the game's, not each process's: a device (or an address) spread
// over both processes gets one burst. The refill is slow enough that the counts hold however
// slowly a loaded machine sends.
TEST_F(TwoProcessesSharedBoards, RateLimitsHoldAcrossProcesses) {
    for (int i = 0; i < 2; ++i)
        servers_[static_cast<size_t>(i)] = Start(i, {"--rate-device", "0.001", "--rate-device-burst", "10",
                                                     "--rate-address", "0.001", "--rate-address-burst", "16"});
    struct Case {
        const char* what;
        std::function<std::string(int)> address, device;
        int burst;
    };
    const Case cases[] = {
        {"one device from many addresses", [](int i) { return "127.0.2." + std::to_string(1 + i); },
         [](int) { return std::string("greedy"); }, 10},
        {"one address for many devices", [](int) { return std::string("127.0.3.1"); },
         [](int i) { return "crowd" + std::to_string(i); }, 16},
    };
    for (const Case& c : cases) {
        int served = 0, refused = 0;
        for (int i = 0; i < 40; ++i) {
            Client client(Port(i), c.address(i));
            const int status = client.Get(CheckUnlocksPath(c.device(i))).status;
            if (status == 200) ++served;
            else if (status == 429) ++refused;
        }
        EXPECT_EQ(served, c.burst) << c.what;
        EXPECT_EQ(refused, 40 - c.burst) << c.what;
    }
}

TEST_F(TwoProcessesSharedBoards, BothProcessesShowOneBoardRebuiltWhenRedisLosesIt) {
    // 30 players post through alternating processes at once, some twice; ties keep the earlier.
    AtOnce(10, [&](int t) {
        for (int k = 0; k < 3; ++k) {
            const int i = t * 3 + k;
            Client c(Port(i));
            EXPECT_EQ(c.Post("/System/Soards.php", ScoreBody("b" + std::to_string(i), "B-" + std::to_string(i), 1,
                                                            100 + (i % 7) * 10))
                          .body,
                      "1");
        }
    });
    Client first(Port(1));
    ASSERT_EQ(first.Post("/System/Soards.php", ScoreBody("b0", "B-0", 1, 500)).body, "1");
    ASSERT_EQ(first.Post("/System/Soards.php", ScoreBody("b8", "B-8", 1, 500)).body, "1");  // tied, later
    auto answers = [&](int side) {
        Client c(Port(side));
        std::vector<std::string> out;
        for (int i = 0; i < 30; ++i) out.push_back(c.Get(BoardsPath("b" + std::to_string(i), 1)).body);
        out.push_back(c.Get(BoardsPath("stranger", 1)).body);
        return out;
    };
    const auto a = answers(0), b = answers(1);
    EXPECT_EQ(a, b);
    auto top = Split(Split(a[0], ':')[0], ',');
    ASSERT_EQ(top.size(), 10u);
    EXPECT_EQ(top[0], "B%2d0-500");
    EXPECT_EQ(top[1], "B%2d8-500");
    EXPECT_EQ(Split(a[0], ':')[2], "0");

    // Redis loses everything: the running processes fill it again from the database, and so
    // does a process started now.
    ASSERT_TRUE(redis_->Command("FLUSHALL"));
    ASSERT_TRUE(redis_->Command("SCRIPT FLUSH"));  // as a restarted Redis: the scripts load again
    EXPECT_EQ(answers(1), a);
    ASSERT_TRUE(redis_->Command("FLUSHALL"));
    servers_[0] = Start(0);
    EXPECT_EQ(answers(0), a);
    EXPECT_EQ(answers(1), a);
}

// Redis gone: the boards refuse clearly, everything else goes on (the budgets of each process
// stand in for the shared ones, the resume window and the record handed are simply not known).
TEST_F(TwoProcessesSharedBoards, WithRedisGoneOnlyTheBoardsRefuse) {
    for (int i = 0; i < 2; ++i)
        servers_[static_cast<size_t>(i)] = Start(i, {"--rate-device", "1000", "--rate-address", "1000"});
    Client a(Port(0)), b(Port(1));
    ASSERT_EQ(Split(a.Post(kGame + "GameReport.php", ReportBody("steady", "Steady", 5, 77)).body, ':')[0], "1");
    redis_.reset();
    auto head = Split(Split(b.Post(kGame + "GameRetrieve.php", RetrieveBody("asker", 5)).body, ",,,,")[0], ',');
    ASSERT_EQ(head.size(), 4u);
    EXPECT_EQ(head[3], "77");
    EXPECT_EQ(b.Post(kGame + "GameRetrieve.php", RetrieveBody("asker", 5, head[1])).status, 200);
    EXPECT_EQ(a.Get(kGame + "firstScript.php?asker").status, 200);
    EXPECT_EQ(Split(b.Get(CheckUnlocksPath("asker")).body, ':')[0], "3");
    Reply boards = a.Get(BoardsPath("asker", 1));
    EXPECT_EQ(boards.status, 500);
    EXPECT_EQ(boards.body, "-1");
}

TEST_F(TwoProcessesSharedBoards, AMatchReportedToOneProcessIsOfferedByTheOther) {
    Client a(Port(0)), b(Port(1));
    ASSERT_EQ(Split(a.Post(kGame + "GameReport.php", ReportBody("reporter", "Reporter", 5, 321)).body, ':')[0], "1");
    auto head = Split(Split(b.Post(kGame + "GameRetrieve.php", RetrieveBody("asker", 5)).body, ",,,,")[0], ',');
    ASSERT_EQ(head.size(), 4u);
    EXPECT_EQ(head[3], "321");
}

// One of two processes killed with SIGKILL in the middle of a burst of writes: the other goes
// on answering, and every write either process acknowledged is in the database.
TEST_F(TwoProcessesSharedBoards, KillingOneProcessLosesNoAnsweredWriteAndTheOtherGoesOn) {
    std::mutex mutex;
    std::vector<int64_t> matches;
    std::map<std::string, int> bestScore;
    std::atomic<int> acknowledged{0}, afterKill{0};
    std::atomic<bool> killed{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            Client c(Port(t));
            const std::string device = "burst" + std::to_string(t);
            for (int i = 1; i <= 200; ++i) {
                Reply r = i % 2 ? c.Post(kGame + "GameReport.php", ReportBody(device, "W", 3, 7))
                                : c.Post("/System/Soards.php", ScoreBody(device, "W", 2, i));
                if (r.status == 0) break;  // this writer's process is gone
                if (r.status != 200) continue;
                std::lock_guard lock(mutex);
                if (i % 2) {
                    auto f = Split(r.body, ':');
                    if (f.size() == 2) matches.push_back(engine::text::ParseInt64(f[1]).value_or(-1));
                } else {
                    bestScore[device] = i;
                }
                ++acknowledged;
                if (killed) ++afterKill;
            }
        });
    for (int i = 0; i < 5000 && acknowledged.load() < 100; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    servers_[0]->Kill9();
    killed = true;
    for (auto& w : writers) w.join();
    ASSERT_GE(acknowledged.load(), 100);
    EXPECT_GT(afterKill.load(), 0);  // the writers of the other process went on
    Client survivor(Port(1));
    EXPECT_EQ(survivor.Get("/health").body, "ok");

    auto store = server::OpenStorage(db_, dir_.Path(), 1);
    ExpectAcknowledgedWrites(*store, matches, bestScore);
}

}  // namespace
