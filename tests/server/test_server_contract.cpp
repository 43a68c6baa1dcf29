// Every script of the server over real HTTP, with the answers the game parses and the failure
// answers: each test starts its own qv_server on a free loopback port, over the SQLite file,
// over a fresh PostgreSQL database, and over PostgreSQL with the boards in a private Redis.
#include <gtest/gtest.h>

#include <set>

#include "platform/text.h"
#include "server/storage.h"
#include "pg_cluster.h"
#include "redis_instance.h"
#include "server_process.h"

using namespace servertest;
using engine::text::Split;

namespace {

class ServerContract : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::vector<std::string> args = ExtraArgs();
        if (GetParam() != "sqlite") {
            std::string why;
            PgCluster* cluster = PgCluster::Shared(why);
            if (!cluster && PgCluster::ProgramsMissing()) GTEST_SKIP() << "no PostgreSQL for this test: " << why;
            ASSERT_TRUE(cluster) << why;
            db_ = cluster->NewDatabase();
            args.insert(args.end(), {"--db", db_});
        }
        if (GetParam() == "postgresql_redis") {
            std::string why;
            redis_ = std::make_unique<RedisInstance>(why);
            if (!why.empty() && RedisInstance::ProgramMissing()) GTEST_SKIP() << "no Redis for this test: " << why;
            ASSERT_EQ(why, "");
            args.insert(args.end(), {"--redis", redis_->Address()});
        }
        server_ = std::make_unique<ServerProcess>(dir_.Path() + "/data", args);
        client_ = std::make_unique<Client>(server_->Port());
    }
    void TearDown() override {
        client_.reset();
        server_.reset();
        redis_.reset();
    }
    virtual std::vector<std::string> ExtraArgs() { return {"--friend-tries", "5"}; }

    std::vector<std::string> Check(const std::string& device) {
        Reply r = client_->Get(CheckUnlocksPath(device));
        EXPECT_EQ(r.status, 200);
        return Split(r.body, ':');
    }
    std::string CodeOf(const std::string& device) { return Check(device)[1]; }
    int Admin(const std::string& words) {
        return servertest::Admin(server_->Data(), words, db_.empty() ? "" : "--db '" + db_ + "'");
    }
    std::unique_ptr<server::Storage> Store() { return server::OpenStorage(db_, server_->Data(), 1); }

    TempDir dir_;
    std::string db_;  // the PostgreSQL URL, "" for SQLite
    std::unique_ptr<RedisInstance> redis_;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<Client> client_;
};

TEST_P(ServerContract, UnlockCheckGivesCodeSecretOnceAndServerTime) {
    auto first = Check("dev.one_1");
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0], "3");
    EXPECT_TRUE(protocol::IsFriendCode(first[1])) << first[1];
    EXPECT_EQ(first[2].size(), 32u);  // the fresh secret, only in the answer that created the device
    auto time = engine::text::ParseInt64(first[3]);
    ASSERT_TRUE(time);
    EXPECT_NEAR(static_cast<double>(*time), static_cast<double>(std::time(nullptr)), 60);

    auto again = Check("dev.one_1");
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[1], first[1]);
    EXPECT_EQ(again[2], "");
    EXPECT_NE(Check("dev.two")[1], first[1]);

    Reply t = client_->Get(kGame + "firstScript.php?dev.one_1");
    EXPECT_EQ(t.status, 200);
    auto fields = Split(t.body, ':');
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], "1");
    EXPECT_TRUE(engine::text::ParseInt64(fields[1]));

    // Refusals: two different ids, a missing or malformed id.
    EXPECT_EQ(client_->Get(kGame + "checkUnlocks.php?tag=a&DeviceID=b").status, 400);
    EXPECT_EQ(client_->Get(kGame + "checkUnlocks.php?DeviceID=b").status, 400);
    EXPECT_EQ(client_->Get(kGame + "checkUnlocks.php?tag=a%2fb").status, 400);
}

TEST_P(ServerContract, GiftsArePaidOnceAsThePrizeList) {
    Check("giftee");
    Check("other");
    ASSERT_EQ(Admin("gift giftee 0 100"), 0);
    ASSERT_EQ(Admin("gift giftee 0 20"), 0);
    ASSERT_EQ(Admin("gift-all 3 5"), 0);
    EXPECT_NE(Admin("gift nobody 0 5"), 0);
    EXPECT_NE(Admin("gift giftee 10 5"), 0);  // slots 0 to 9 only

    auto paid = Check("giftee");
    ASSERT_EQ(paid.size(), 6u);
    EXPECT_EQ(paid[0], "10");
    EXPECT_EQ(paid[4], "0,120,0,0,5");  // element 0 reserved; element i is slot i - 1
    EXPECT_EQ(paid[5], "");
    EXPECT_TRUE(engine::text::ParseInt64(paid[3]));
    EXPECT_EQ(Check("giftee")[0], "3");  // paid once
    auto everyone = Check("other");
    ASSERT_EQ(everyone.size(), 6u);
    EXPECT_EQ(everyone[4], "0,0,0,0,5");
    EXPECT_EQ(Check("late")[0], "3");  // a device that came after the gift-all gets nothing
}

TEST_P(ServerContract, BanAnswers69EveryTimeAndUnban70Once) {
    Check("rogue");
    ASSERT_EQ(Admin("ban rogue"), 0);
    EXPECT_EQ(Check("rogue")[0], "69");
    auto banned = Check("rogue");
    ASSERT_EQ(banned.size(), 4u);
    EXPECT_EQ(banned[0], "69");
    EXPECT_EQ(client_->Get(ClaimPath("rogue")).body, "0");
    EXPECT_EQ(client_->Post("/System/Soards.php", ScoreBody("rogue", "Rogue", 1, 5)).status, 403);
    ASSERT_EQ(Admin("unban rogue"), 0);
    EXPECT_EQ(Check("rogue")[0], "70");
    EXPECT_EQ(Check("rogue")[0], "3");
}

TEST_P(ServerContract, FriendsAnswerAllFourAndFeedPopularityOnResume) {
    const std::string code = CodeOf("owner");
    Check("fan");
    EXPECT_EQ(client_->Get(FriendsPath("fan", "ZZZZZZ")).body, "2");
    EXPECT_EQ(client_->Get(FriendsPath("fan", "AB")).body, "2");
    EXPECT_EQ(client_->Get(FriendsPath("owner", code)).body, "4");  // one's own code
    Reply added = client_->Get(FriendsPath("fan", code));
    EXPECT_EQ(Split(added.body, ':')[0], "1");
    EXPECT_EQ(client_->Get(FriendsPath("fan", code)).body, "3");
    // A wrong vcode is refused before anything is counted.
    EXPECT_EQ(client_->Get(kGame + "friends.php?tag=fan&code=" + code + "&vcode=1").status, 403);
    // Five tries per period: the sixth is refused whatever the code.
    EXPECT_EQ(client_->Get(FriendsPath("fan", code)).body, "3");
    EXPECT_EQ(client_->Get(FriendsPath("fan", code)).body, "4");

    // The launch check carries the time, not the count; the resume pair gets the count once.
    EXPECT_EQ(Check("owner")[0], "3");
    EXPECT_EQ(client_->Get(kGame + "firstScript.php?owner").status, 200);
    auto pop = Check("owner");
    ASSERT_EQ(pop.size(), 4u);
    EXPECT_EQ(pop[0], "2");
    EXPECT_EQ(pop[3], "1");
    EXPECT_EQ(Check("owner")[0], "3");
}

TEST_P(ServerContract, ClaimIsGrantedOncePerPeriod) {
    EXPECT_EQ(client_->Get(ClaimPath("claimer")).body, "1");
    Reply again = client_->Get(ClaimPath("claimer"));
    auto fields = Split(again.body, ':');
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], "0");
    auto left = engine::text::ParseInt(fields[1]);
    ASSERT_TRUE(left);
    EXPECT_GT(*left, 3500);
    EXPECT_EQ(client_->Get(kGame + "claiming.php?tag=claimer&vcode=12").status, 403);
    EXPECT_EQ(client_->Get(kGame + "claiming.php?tag=claimer").status, 400);
}

TEST_P(ServerContract, ReportedMatchesComeBackToOthersAsOpponents) {
    Reply stored = client_->Post(kGame + "GameReport.php", ReportBody("kicker", "Big Kicker, Jr.", 5, 417));
    EXPECT_EQ(stored.status, 200);
    EXPECT_EQ(Split(stored.body, ':')[0], "1");
    EXPECT_EQ(client_->Post(kGame + "GameRetrieve.php", RetrieveBody("kicker", 5)).body, "");  // never one's own

    Reply found = client_->Post(kGame + "GameRetrieve.php", RetrieveBody("seeker", 6));
    ASSERT_EQ(found.status, 200);
    auto parts = Split(found.body, ",,,,");
    ASSERT_EQ(parts.size(), 3u) << found.body;
    auto head = Split(parts[0], ',');
    ASSERT_EQ(head.size(), 4u);
    EXPECT_EQ(head[0], "1");
    EXPECT_TRUE(engine::text::ParseInt64(head[1]));
    EXPECT_EQ(protocol::UnescapeURL(head[2]), std::string("Big Kicker Jr."));  // "," filtered out
    EXPECT_EQ(head[3], "417");
    EXPECT_EQ(Split(parts[1], ",,,").size(), 3u);
    EXPECT_EQ(parts[2], Action(12));

    // A rematch asks for that opponent by id: its newest records, joined by eight commas, but
    // not the one just played.
    client_->Post(kGame + "GameReport.php", ReportBody("kicker", "Big Kicker", 5, 12));
    client_->Post(kGame + "GameReport.php", ReportBody("kicker", "Big Kicker", 5, 13));
    Reply rematch = client_->Post(kGame + "GameRetrieve.php", RetrieveBody("seeker", 6, head[1]));
    auto records = Split(rematch.body, ",,,,,,,,");
    ASSERT_EQ(records.size(), 2u);
    for (const auto& r : records) {
        ASSERT_EQ(Split(r, ",,,,").size(), 3u);
        EXPECT_NE(Split(Split(r, ",,,,")[0], ',').back(), "417") << r;
    }
    EXPECT_EQ(client_->Post(kGame + "GameRetrieve.php", RetrieveBody("kicker", 6, head[1])).body, "");
    EXPECT_EQ(client_->Post(kGame + "GameRetrieve.php", RetrieveBody("seeker", 6, "x")).status, 400);
}

TEST_P(ServerContract, MatchmakingPrefersTheSameModeAndASimilarLevel) {
    client_->Post(kGame + "GameReport.php", ReportBody("far", "Far", 30, 1));
    client_->Post(kGame + "GameReport.php", ReportBody("near", "Near", 10, 2));
    client_->Post(kGame + "GameReport.php", ReportBody("othermode", "Other", 10, 3, "2,,,0.35,,,40", Action(12), 2));
    for (int i = 0; i < 8; ++i) {
        auto head = Split(Split(client_->Post(kGame + "GameRetrieve.php", RetrieveBody("asker", 11)).body, ",,,,")[0], ',');
        ASSERT_EQ(head.size(), 4u);
        EXPECT_EQ(head[3], "2");  // the near level of the same mode, every time
    }
    // With nothing in the mode, another mode's record still serves.
    auto head = Split(client_->Post(kGame + "GameRetrieve.php", RetrieveBody("asker", 11, "0", 5, 5, 7)).body, ',');
    EXPECT_FALSE(head.empty());
}

// A tie at the whistle adds 10 seconds again and again, so a match has no longest length: a
// record of any length of play is taken, and its opening (100 seconds, at most 120 kicks) kept.
TEST_P(ServerContract, LongOvertimeRecordsAreTakenAndTheirOpeningKept) {
    struct Case {
        const char* what;
        std::string action;
        size_t kept;  // kicks
    };
    const Case cases[] = {
        {"40 seconds", Action(12), 12},
        {"131 seconds of 150 kicks", Action(150), 114},  // 57 pairs of 1.25 + .5 s make 99.75 s
        {"wide kicks past 4096 bytes", [] {
             std::string a;
             for (int k = 0; k < 300; ++k) a += (k ? ",," : "") + std::string(k % 2 ? ".5,9999.5,700" : "1.25,-9999.5,650");
             return a;
         }(), 114},
        {"quick kicks", [] {
             std::string a;
             for (int k = 0; k < 130; ++k) a += (k ? ",," : "") + std::string(".25,0,600");
             return a;
         }(), 120},
        {"a second kick after 111 seconds", "90.5,0,600,,20.5,0,600", 2},
    };
    int level = 0;
    for (const Case& c : cases) {
        level += 10;  // each record alone within two levels of its asker
        Reply stored = client_->Post(kGame + "GameReport.php", ReportBody("long" + std::to_string(level), "Long", level,
                                                                          5, "2,,,0.35,,,40", c.action));
        ASSERT_EQ(stored.status, 200) << c.what;
        auto parts = Split(client_->Post(kGame + "GameRetrieve.php", RetrieveBody("watcher", level)).body, ",,,,");
        ASSERT_EQ(parts.size(), 3u) << c.what;
        EXPECT_EQ(Split(parts[2], ",,").size(), c.kept) << c.what;
        EXPECT_EQ(c.action.rfind(parts[2], 0), 0u) << c.what;  // the opening, unchanged
    }
}

TEST_P(ServerContract, BadRecordsAreRefusedAndNothingIsStored) {
    struct Case {
        const char* what;
        std::string body;
        int status;
    };
    const Case cases[] = {
        {"prefix with two fields", ReportBody("bad", "B", 1, 5, "2,,,0.35"), 400},
        {"ball code 9", ReportBody("bad", "B", 1, 5, "9,,,0.35,,,40"), 400},
        {"wind not a number", ReportBody("bad", "B", 1, 5, "2,,,wind,,,40"), 400},
        {"kick time without point", ReportBody("bad", "B", 1, 5, "2,,,0.35,,,40", "1,0,600,,2.5,0,600"), 400},
        {"kick power with two decimals", ReportBody("bad", "B", 1, 5, "2,,,0.35,,,40", "1.5,0.25,600,,.5,0,600"), 400},
        {"kick power past the clamps", ReportBody("bad", "B", 1, 5, "2,,,0.35,,,40", "1.5,0,90000,,.5,0,600"), 400},
        {"forward power below any swipe", ReportBody("bad", "B", 1, 5, "2,,,0.35,,,40", "1.5,0,250,,.5,0,600"), 400},
        {"sideways past the widest screen", ReportBody("bad", "B", 1, 5, "2,,,0.35,,,40", "1.5,10000.5,600,,.5,0,600"), 400},
        {"one kick only", ReportBody("bad", "B", 1, 5, "2,,,0.35,,,40", "1.5,0,600"), 400},
        {"a long record with one kick malformed", ReportBody("bad", "B", 1, 5, "2,,,0.35,,,40", Action(150) + ",,x,0,600"), 400},
        {"seed 0", ReportBody("bad", "B", 1, 0), 400},
        {"mode 0", ReportBody("bad", "B", 1, 5, "2,,,0.35,,,40", Action(12), 0), 400},
        {"missing action", Form({{"SystemName", "FootballQuorvane"}, {"DeviceID", "bad"}}), 400},
        {"broken escape", "DeviceID=%zz", 400},
    };
    for (const Case& c : cases) EXPECT_EQ(client_->Post(kGame + "GameReport.php", c.body).status, c.status) << c.what;
    EXPECT_EQ(client_->Post(kGame + "GameRetrieve.php", RetrieveBody("seeker", 1)).body, "");
    auto store = Store();
    EXPECT_EQ(store->MatchCount(), 0);

    // The widest kicks the game itself records are kept.
    EXPECT_EQ(client_->Post(kGame + "GameReport.php",
                            ReportBody("wide", "W", 1, 5, "2,,,0.35,,,40", "1.5,9999.5,300,,.5,-9999.5,900")).status, 200);
}

TEST_P(ServerContract, NamesComeFromRecentPlayersFiltered) {
    client_->Post(kGame + "GameReport.php", ReportBody("n1", "Ann:Lee", 1, 5));
    client_->Post(kGame + "GameReport.php", ReportBody("n2", "Bo,b", 1, 5));
    client_->Post(kGame + "GameReport.php", ReportBody("n3", "Cy", 1, 5));  // shorter than a handle
    client_->Post(kGame + "GameReport.php", ReportBody("n4", "Dee Dee", 1, 5));
    Reply r = client_->Get("/System/GRNs.php?num=50");
    auto fields = Split(r.body, ':');
    ASSERT_EQ(fields.size(), 2u) << r.body;
    auto names = Split(fields[1], ',');
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"AnnLee", "Bob", "Dee Dee"}));
    EXPECT_EQ(Split(Split(client_->Get("/System/GRNs.php?num=2").body, ':')[1], ',').size(), 2u);
    EXPECT_EQ(client_->Get("/System/GRNs.php?num=zero").status, 400);
}

TEST_P(ServerContract, BoardsListTopAndAroundWithThePlayerOnTheSeventhLine) {
    // 20 players; ties keep the earlier score first.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(client_->Post("/System/Soards.php", ScoreBody("p" + std::to_string(i), "P-" + std::to_string(i), 1,
                                                                 1000 - 10 * (i / 2)))
                      .body,
                  "1");
    // p14 scores 930 (rank 15, tied with p15 who posted later).
    Reply r = client_->Get(BoardsPath("p14", 1));
    auto fields = Split(r.body, ':');
    ASSERT_EQ(fields.size(), 3u) << r.body;
    auto top = Split(fields[0], ',');
    ASSERT_EQ(top.size(), 10u);
    EXPECT_EQ(top[0], "P%2d0-1000");  // the name's own dash travels escaped
    EXPECT_EQ(top[1], "P%2d1-1000");
    auto around = Split(fields[1], ',');
    EXPECT_EQ(fields[2], "8");
    ASSERT_GE(around.size(), 7u);
    EXPECT_EQ(around[6], "P%2d14-930");
    EXPECT_EQ(around[7], "P%2d15-930");
    EXPECT_EQ(protocol::UnescapeURL("P%2d14"), std::string("P-14"));

    // Near the top the list starts at rank 1; a new best moves the player up.
    EXPECT_EQ(Split(client_->Get(BoardsPath("p2", 1)).body, ':')[2], "0");
    client_->Post("/System/Soards.php", ScoreBody("p19", "P-19", 1, 5000));
    EXPECT_EQ(Split(Split(client_->Get(BoardsPath("p19", 1)).body, ':')[0], ',')[0], "P%2d19-5000");
    // A player without a score sees the top list twice; an empty board answers empty lists.
    auto stranger = Split(client_->Get(BoardsPath("stranger", 1)).body, ':');
    EXPECT_EQ(stranger[0], stranger[1]);
    EXPECT_EQ(stranger[2], "0");
    EXPECT_EQ(client_->Get(BoardsPath("p1", 2)).body, "::0");

    // Refusals: a wrong vcode (nothing stored), another game, a negative score.
    std::string body = ScoreBody("p3", "P-3", 1, 99999);
    body.replace(body.find("vcode=") + 6, std::string::npos, "7");
    EXPECT_EQ(client_->Post("/System/Soards.php", body).status, 403);
    EXPECT_EQ(Split(Split(client_->Get(BoardsPath("p3", 1)).body, ':')[0], ',')[0], "P%2d19-5000");
    EXPECT_EQ(client_->Get("/System/Boards.php?game=Other&uID=p1&cat=1").status, 400);
    EXPECT_EQ(client_->Post("/System/Soards.php", ScoreBody("p3", "P-3", 1, -5)).status, 400);
}

TEST_P(ServerContract, PathsMethodsHealthAndSecrets) {
    EXPECT_EQ(client_->Get("/health").body, "ok");
    EXPECT_EQ(client_->Get("/System/FootballQuorvane/nothing.php").status, 404);
    EXPECT_EQ(client_->Get("/System/Other/checkUnlocks.php?tag=a").status, 404);
    EXPECT_EQ(client_->Get("/System/FootballQuorvane/Boards.php?game=FootballQuorvane&uID=a&cat=1").status, 404);
    EXPECT_EQ(client_->Get(kGame + "GameReport.php").status, 405);
    EXPECT_EQ(client_->Post(kGame + "checkUnlocks.php", "tag=a").status, 405);
    // CrewAdvance issues a new secret for a known device; the old one stops being valid.
    const std::string first = Check("crew")[2];
    Reply crew = client_->Post(kGame + "CrewAdvance.php", Form({{"DeviceID", "crew"}}));
    auto fields = Split(crew.body, ':');
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], "1");
    EXPECT_EQ(fields[1].size(), 32u);
    EXPECT_EQ(client_->Post(kGame + "CrewAdvance.php", Form({{"DeviceID", "unknown"}})).body, "-1");
    {
        auto store = Store();
        auto p = store->FindPlayer("crew");
        ASSERT_TRUE(p);
        EXPECT_TRUE(store->CheckSecret(p->id, fields[1]));
        EXPECT_FALSE(store->CheckSecret(p->id, first));
    }
    // The log names scripts and devices but never a secret.
    server_->Stop();
    std::ifstream log(server_->Data() + "/requests.log");
    std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("\"script\":\"CrewAdvance.php\""), std::string::npos);
    EXPECT_EQ(all.find(fields[1]), std::string::npos);
    EXPECT_EQ(all.find(first), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerContract, ::testing::Values("sqlite", "postgresql", "postgresql_redis"),
                         [](const auto& info) { return info.param; });

}  // namespace
