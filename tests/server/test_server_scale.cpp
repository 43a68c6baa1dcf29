// Several qv_server processes over one PostgreSQL database: what must stay single under
// concurrent requests to different processes (a prize claim per period, a friend link and its
// count, a friend code), and a database that goes away and comes back while the servers run.
// Request counts are bounded; nothing here is timed.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/text.h"
#include "server/storage.h"
#include "pg_cluster.h"
#include "server_process.h"

using namespace servertest;
using engine::text::Split;

namespace {

class TwoProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        cluster_ = PgCluster::Shared(why);
        if (!cluster_) GTEST_SKIP() << "no PostgreSQL for this test: " << why;
        db_ = cluster_->NewDatabase();
        for (int i = 0; i < 2; ++i)
            servers_.push_back(std::make_unique<ServerProcess>(dir_.Path() + "/data" + std::to_string(i),
                                                               std::vector<std::string>{"--db", db_, "--friend-tries",
                                                                                        "1000", "--threads", "4"}));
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

}  // namespace
