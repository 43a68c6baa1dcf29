// Friend codes and leaderboards between devices against the real game server: two devices add
// each other by code (one also tries its own), the first becomes more popular at its next
// unlock check, and the friends board reaches the leaderboard screen with the right ranks and
// the player's highlighted line. Then the same screens against a server that is down or
// answers garbage.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "online_match_fixture.h"
#ifdef QV_SERVER_BIN
#include "server/server_process.h"
#endif

namespace {
using online::HeadlessDevice;

// A first launch past the welcome tutorial (its prize claimed) with a name chosen on the way,
// back on the play screen.
std::string FirstLaunch(const std::string& device) {
    return "screen 960 640 163\ndevice-id " + device +
           "\ndate 12/24/2026 6:00:00 PM\nstart\nseconds 3\n"
           "press Popup1\nseconds 1\npress TickerGetMore\nseconds 1\npress StorePrize\nseconds 3\n"
           "press Popup1\nseconds 1\npress MainPlay\nseconds 1\n"
           "press PlaySeason\nseconds 1\nkey done\nseconds 1\npress MainPlay\nseconds 1\n";
}

// Frames at about the wall clock's pace until no web request is pending, so a loopback answer
// lands well inside the game's time limits.
void Settle(HeadlessDevice& d) {
    for (int i = 0; i < 3000; ++i) {
        if (d.Run("wait-requests 0").find("pending") == std::string::npos) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        d.Run("frames 1");
    }
    ADD_FAILURE() << "web requests still pending";
}

// A save-store value as text ("save KEY VALUE").
std::string Saved(HeadlessDevice& d, const std::string& key, const std::string& type = "text") {
    std::string out = d.Run("save " + key + " " + type);
    const std::string head = "save " + key + " ";
    if (out.rfind(head, 0) != 0) return "(none)";
    out = out.substr(head.size());
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The friends screen with `code` typed into its box (cleared first), then the add button,
// until the server has answered.
std::string AddFriend(HeadlessDevice& d, const std::string& code) {
    d.Run("press TickerFriend\nframes 2\npress FriendCodeBox\nframes 1\n"
          "key backspace\nkey backspace\nkey backspace\nkey backspace\nkey backspace\nkey backspace\n"
          "type " + code + "\nframes 1\nkey done\nframes 1\npress FriendAdd\nframes 1");
    Settle(d);
    d.Run("frames 2");
    return d.Ask("text FriendEnterBoxBody");
}

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The lines of a multi-line text query: "text NAME line1\nline2\n..." comes back escaped by the
// runner as one line; the query answers what follows the name.
std::string Column(HeadlessDevice& d, const std::string& name) { return d.Ask("text " + name); }

#ifdef QV_SERVER_BIN
TEST(OnlineSocial, TwoDevicesAddEachOtherAndTheFriendsBoardRanksThem) {
    servertest::TempDir tmp;
    servertest::ServerProcess server(tmp.Path() + "/server");
    const std::string root = "http://127.0.0.1:" + std::to_string(server.Port());
    HeadlessDevice a(tmp.Path() + "/a", root), b(tmp.Path() + "/b", root);
    a.Run(FirstLaunch("socialA"));
    b.Run(FirstLaunch("socialB"));
    Settle(a);
    Settle(b);
    const std::string codeA = Saved(a, "code"), codeB = Saved(b, "code");
    ASSERT_EQ(codeA.size(), 6u) << codeA;
    ASSERT_EQ(codeB.size(), 6u) << codeB;
    ASSERT_NE(codeA, codeB);
    const std::string nameA = Saved(a, "PlayerName");
    ASSERT_FALSE(nameA.empty());

    // A adds B typing in lower case, then tries B again and its own code; B adds A.
    EXPECT_EQ(AddFriend(a, Lower(codeB)), "Friend added!");
    EXPECT_EQ(AddFriend(a, codeB), "You are already friends.");
    EXPECT_EQ(AddFriend(a, codeA), "No player has that code.");
    EXPECT_EQ(AddFriend(a, "ABC"), "Codes must have 6 characters.");
    EXPECT_EQ(AddFriend(b, codeA), "Friend added!");
    EXPECT_EQ(Saved(a, "friends", "int"), "1");
    EXPECT_EQ(Saved(b, "friends", "int"), "1");
    EXPECT_EQ(a.Ask("text TickerFriends"), "1");

    // A's popularity: one of 13 friends' worth, learned at the unlock check of the next long
    // resume. The resume sends the time request and the unlock check together and the server
    // counts the friends only once it has seen the time request, so a second resume settles
    // whichever of the two arrived first the time before.
    EXPECT_EQ(Saved(a, "Popularity", "int"), "0");
    for (int i = 0; i < 2 && Saved(a, "Popularity", "int") == "0"; ++i) {
        a.Run("pause\nadvance-clock 61\nresume\nframes 2");
        Settle(a);
    }
    EXPECT_EQ(Saved(a, "Popularity", "int"), "8");
    EXPECT_EQ(Saved(a, "NumberOfFriendsWhoEnteredYourCode", "int"), "1");
    EXPECT_EQ(Saved(b, "Popularity", "int"), "0");  // B has not been back yet

    // Eight more players with more friends, and B one more than A: A is tenth, on the seventh
    // line of the list around it.
    servertest::Client client(server.Port());
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(client.Post("/System/Soards.php",
                              servertest::ScoreBody("seed" + std::to_string(i), "Seed" + std::to_string(i), 3, 5 + i))
                      .status,
                  200);
    ASSERT_EQ(client.Post("/System/Soards.php", servertest::ScoreBody("socialB", Saved(b, "PlayerName"), 3, 2)).status,
              200);

    // No one has won a match: the first board's answer has no lines, which is the error line.
    a.Run("press MainTrophies\nframes 2\npress AccoladesLeaderboards\nseconds 1");
    Settle(a);
    a.Run("frames 2");
    EXPECT_TRUE(a.Active("Leaderboards"));
    EXPECT_TRUE(a.Active("LeaderboardsError"));
    a.Run("press LeaderboardsArrowRight\nseconds 1\npress LeaderboardsArrowRight\nseconds 1");
    Settle(a);
    a.Run("frames 2");
    EXPECT_FALSE(a.Active("LeaderboardsError"));
    EXPECT_EQ(a.Ask("text LeaderboardsTitle"), "FRIENDS");
    const std::string on = "<b><color=#47e7ff>", off = "</color></b>";
    std::string nums, names, scores;
    for (int i = 1; i <= 10; ++i) nums += std::to_string(i) + ".\\n";
    for (int i = 7; i >= 0; --i) names += "Seed" + std::to_string(i) + "\\n", scores += std::to_string(5 + i) + "\\n";
    EXPECT_EQ(Column(a, "LeaderboardsLeftNum"), nums);
    EXPECT_EQ(Column(a, "LeaderboardsLeftName"), names + Saved(b, "PlayerName") + "\\n" + nameA + "\\n");
    EXPECT_EQ(Column(a, "LeaderboardsLeftScore"), scores + "2\\n1\\n");
    EXPECT_EQ(Column(a, "LeaderboardsRightNum"), "4.\\n5.\\n6.\\n7.\\n8.\\n9.\\n" + on + "10." + off + "\\n");
    EXPECT_EQ(Column(a, "LeaderboardsRightName"),
              "Seed4\\nSeed3\\nSeed2\\nSeed1\\nSeed0\\n" + Saved(b, "PlayerName") + "\\n" + on + nameA + off + "\\n");
}
#endif

// One device against a server that is down and one that answers garbage: the friends screen
// asks for a later try or leaves its line, the leaderboard screen shows its error line, and
// nothing is counted.
TEST(OnlineSocial, ServerDownOrGarbage) {
    struct Case { std::string root; const char* friendStatus; };
    online::StubServer garbage("<html>Service Unavailable</html>");
    const std::string base = testing::TempDir() + "qv-social-fail-" + std::to_string(::getpid());
    int n = 0;
    for (const Case& c : {Case{"http://127.0.0.1:" + std::to_string(online::ClosedPort()), "Please try again later."},
                          Case{garbage.Root(), "Adding..."}}) {
        HeadlessDevice d(base + "/" + std::to_string(n++), c.root);
        d.Run(FirstLaunch("socialFail"));
        Settle(d);
        EXPECT_EQ(AddFriend(d, "ABCDEF"), c.friendStatus) << c.root;
        EXPECT_TRUE(d.Active("FriendAdd")) << c.root;
        EXPECT_EQ(Saved(d, "friends", "int"), "0") << c.root;
        d.Run("press MainTrophies\nframes 2\npress AccoladesLeaderboards\nseconds 1");
        Settle(d);
        d.Run("frames 2");
        EXPECT_TRUE(d.Active("LeaderboardsError")) << c.root;
        EXPECT_FALSE(d.Active("Loading")) << c.root;
        EXPECT_EQ(d.Ask("text LeaderboardsLeftName"), "") << c.root;
    }
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
}

}  // namespace
