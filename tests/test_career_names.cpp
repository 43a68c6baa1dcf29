// The opponent name pool: the stock handles, taking and adding names, and the refill from
// the game server with its ":"-split answer and its 16-second limit.
#include <cctype>
#include <set>

#include "career_fixture.h"
#include "services/server_url.h"

namespace {

// The base fixture is set up first, then the server root and the fake transport, so URLs built
// from the root meet prepared answers. TearDown clears the root before the base goes down.
class CareerNamesTest : public CareerTest {
protected:
    engine::FakeHttpTransport* fake = nullptr;
    void SetUp() override {
        CareerTest::SetUp();
        SetServerRoot("https://games.test/");
        fake = &engine::FakeHttpTransport::Install();
    }
    void TearDown() override {
        SetServerRoot("");
        CareerTest::TearDown();
    }
};

// Accepts 3 to 16 letters, digits, "_" or "!", so a name holding the pool's "," or the server's
// ":" fails. The cast is needed because std::isalnum is undefined for negative char values.
bool IsHandle(const std::string& n) {
    if (n.size() < 3 || n.size() > 16) return false;
    for (char c : n)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '!')) return false;
    return true;
}

// Keeps empty pieces: "a,,b" gives three and "" gives one, so the size of the result is the number
// of commas plus one.
std::vector<std::string> SplitComma(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find(',', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    out.push_back(text.substr(start));
    return out;
}

TEST_F(CareerNamesTest, TheFirstLaunchSeedsHalfTheStockHandlesInRandomOrder) {
    const auto& stock = Sports::BuiltInNames();
    ASSERT_EQ(stock.size(), 106u);
    const std::set<std::string> unique(stock.begin(), stock.end());
    EXPECT_EQ(unique.size(), 106u);
    for (const auto& n : stock) EXPECT_TRUE(IsHandle(n)) << n;

    Sports::StockRs();
    const auto first = SplitComma(Saver::Get("randos"));
    ASSERT_EQ(first.size(), 53u);
    // Collecting the 53 names in a set and finding 53 again shows that no handle was picked twice.
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), 53u);
    for (const auto& n : first) EXPECT_TRUE(unique.count(n)) << n;
    EXPECT_EQ(Sports::NumRs(), 53);

    // Appending instead of replacing would leave 106 names, so the unchanged count of 53 is the
    // proof of replacement.
    engine::Random::Seed(99);
    Sports::StockRs();  // replaces the pool, in another order
    EXPECT_NE(SplitComma(Saver::Get("randos")), first);
    EXPECT_EQ(Sports::NumRs(), 53);
}

TEST_F(CareerNamesTest, TakingANameRemovesTheOldestAndAddingAppendsBehind) {
    // A pool of one single character yields no name and stays as it is, while "Charlie" is taken
    // and leaves an empty pool.
    struct Take {
        std::string pool, name, left;
    } takes[] = {
        {"Alpha,Bravo,Charlie", "Alpha", "Bravo,Charlie"},
        {"Charlie", "Charlie", ""},
        {"", "", ""},
        {"x", "", "x"},
    };
    for (const auto& t : takes) {
        Saver::Set("randos", t.pool);
        EXPECT_EQ(Sports::NextR(), t.name) << t.pool;
        EXPECT_EQ(Saver::Get("randos"), t.left) << t.pool;
    }
    // NumRs gives 1 for an empty pool as well as for one name, so a count of 1 does not tell a
    // caller that a name is there.
    struct Count {
        std::string pool;
        int n;
    } counts[] = {{"", 1}, {"Alpha", 1}, {"Alpha,Bravo,Charlie", 3}};
    for (const auto& c : counts) {
        Saver::Set("randos", c.pool);
        EXPECT_EQ(Sports::NumRs(), c.n) << c.pool;
    }
    // The first addition to an empty pool must not leave a leading comma, which would read back as
    // an empty name.
    Saver::Set("randos", "");
    Sports::AddRs("x,y");
    EXPECT_EQ(Saver::Get("randos"), "x,y");
    Sports::AddRs("z");
    EXPECT_EQ(Saver::Get("randos"), "x,y,z");
}

TEST_F(CareerNamesTest, TheServersSecondFieldIsAppendedToThePool) {
    // Split at ":" the answer has the fields "17", "x,y" and "extra"; only the middle one reaches
    // the pool, and the 50 of the call returns as num in the URL.
    fake->Answer("https://games.test/System/GRNs.php?num=50", engine::FakeHttpAnswer("17:x,y:extra"));
    Saver::Set("randos", "a1");
    sports->CallForRs(50);
    // The answer is handled while frames run, so the pool can only be checked after them.
    engine::Engine::RunFrames(2);
    ASSERT_EQ(fake->Requests().size(), 1u);
    EXPECT_EQ(fake->Requests()[0].method, engine::HttpMethod::Get);
    EXPECT_EQ(fake->Requests()[0].url, ServerScriptURL("GRNs.php?num=50"));
    EXPECT_EQ(Saver::Get("randos"), "a1,x,y");
    EXPECT_EQ(Sports::NumRs(), 3);
}

TEST_F(CareerNamesTest, FailedOrEmptyAnswersLeaveThePoolAlone) {
    // The second field ",p,,q," has five pieces, of which p and q survive. The status 500 row
    // carries a usable body to show that the status alone is enough to reject it.
    struct Case {
        const char* what;
        engine::FakeHttpAnswer answer;
        std::string pool;
    } cases[] = {
        {"one field", engine::FakeHttpAnswer("1"), "a1"},
        {"empty names", engine::FakeHttpAnswer("1:"), "a1"},
        {"blank pieces dropped", engine::FakeHttpAnswer("1:,p,,q,"), "a1,p,q"},
        {"server error", engine::FakeHttpAnswer("1:x,y", 500), "a1"},
        {"transport error", engine::FakeHttpAnswer::Failure("connection refused"), "a1"},
    };
    for (auto& c : cases) {
        // Every row starts from the same one-name pool, otherwise the p and q of one row would
        // show up in the next.
        Saver::Set("randos", "a1");
        fake->Answer("https://games.test/System/GRNs.php?num=5", c.answer);
        sports->CallForRs(5);
        engine::Engine::RunFrames(3);
        EXPECT_EQ(Saver::Get("randos"), c.pool) << c.what;
    }
}

TEST_F(CareerNamesTest, TheCallWaitsSixteenSecondsOfFrameTimeThenFails) {
    // 60 frames a second on the virtual clock: 900 polls are 15 s, 1000 polls are 16.7 s.
    fake->Answer("https://games.test/System/Late.php", engine::FakeHttpAnswer("1:late", 200, 1000));
    fake->Answer("https://games.test/System/Slow.php", engine::FakeHttpAnswer("a::b:", 200, 900));
    // The callbacks capture these locals by reference, so both calls must have ended before the
    // test returns; the routine count at the end confirms it.
    std::vector<std::string> slowFields;
    int lateAnswers = 0, lateFails = 0, slowFails = 0;
    sports->StartRoutine(sports->CallScript(
        "Late.php", [&](const std::vector<std::string>&) { ++lateAnswers; }, [&] { ++lateFails; }));
    sports->StartRoutine(sports->CallScript(
        "Slow.php", [&](const std::vector<std::string>& f) { slowFields = f; }, [&] { ++slowFails; }));

    // 950 frames are about 15.8 s: past the 900 polls of the slow answer but short of the limit,
    // which falls at frame 960.
    engine::Engine::RunFrames(950);
    EXPECT_EQ(slowFields, (std::vector<std::string>{"a", "", "b", ""}));  // empty fields kept
    EXPECT_EQ(slowFails, 0);
    EXPECT_EQ(lateFails, 0);
    // Now at frame 970, about 16.2 s, the limit has passed while the late answer is still 30 polls
    // away.
    engine::Engine::RunFrames(20);
    EXPECT_EQ(lateFails, 1);
    engine::Engine::RunFrames(60);  // the late answer arrives and is ignored
    EXPECT_EQ(lateAnswers, 0);
    EXPECT_EQ(lateFails, 1);
    EXPECT_EQ(engine::Routines::Count(), 0u);
}

}  // namespace
