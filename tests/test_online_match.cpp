// Two devices against the real game server: an exhibition match one device reports is played
// by the other as its recorded opponent, kick for kick on the same wind, and a rematch draws on
// the further recordings of one answer without asking the server again.
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "online_match_fixture.h"
#ifdef QV_SERVER_BIN
#include "server/server_process.h"
#endif

namespace {

#ifdef QV_SERVER_BIN
using online::HeadlessDevice;

// A first launch: past the welcome tutorial (its prize claimed), a name taken on the way to
// the first exhibition, and the search started.
std::string FirstExhibition(const std::string& device, int seed) {
    return "screen 960 640 163\ndevice-id " + device + "\nseed " + std::to_string(seed) +
           "\nstart\nseconds 3\n"
           "press Popup1\nseconds 1\npress TickerGetMore\nseconds 1\npress StorePrize\nseconds 3\n"
           "press Popup1\nseconds 1\npress MainPlay\nseconds 1\n"
           "press PlayExhibition\nseconds 1\nkey done\nframes 2\n";  // the name taken, the search starts
}

struct Played {
    std::string scores;  // "opponent\nplayer", as the game-over screen shows them
    std::string names;
    int yourKicks = 0, opponentKicks = 0;
};

// One match from the search's answer to the game-over screen. The kicking player opens with a
// wide kick at the first moment of the clock (a recording's first entry is never replayed, so
// the replay then scores what the player scored), then kicks straight every 4 seconds.
Played PlayMatch(HeadlessDevice& d, bool kick) {
    d.Settle();
    for (int i = 0; i < 20 * 60 && d.Ask("text ScoreClock") != ":39"; ++i) d.Run("frames 1");
    EXPECT_EQ(d.Ask("text ScoreClock"), ":39") << "the match clock never started";
    d.Run("sounds");
    if (kick) {
        d.Run("swipe 480 100 780 400 3");
        for (int k = 0; k < 9; ++k) d.Run("seconds 4\nswipe 480 100 480 400 3");
    }
    for (int i = 0; i < 60 && !d.Active("GameOver"); ++i) d.Run("seconds 1");
    EXPECT_TRUE(d.Active("GameOver"));
    Played p;
    std::istringstream sounds(d.Run("sounds"));
    for (std::string line; std::getline(sounds, line);) {
        if (line.rfind("sound Kick", 0) != 0) continue;
        if (line.find(" 0.8") != std::string::npos) ++p.yourKicks;
        if (line.find(" 0.6") != std::string::npos) ++p.opponentKicks;
    }
    p.scores = d.Ask("text GameOverScores");
    p.names = d.Ask("text GameOverNames");
    d.Settle();  // the report and the rematch request
    return p;
}

// "StartMatch: recorded opponent 'Name' (id 3), mode 1, seed -417": the seed the match took.
int StartedSeed(const std::string& log) {
    size_t at = log.rfind("StartMatch: recorded opponent");
    if (at == std::string::npos) return 0;
    size_t seed = log.find("seed ", at);
    return seed == std::string::npos ? 0 : std::atoi(log.c_str() + seed + 5);
}

// The matchmaking requests of one device in the server's request log. The server writes its
// line after the answer has gone, so the count is read again for a moment until it reaches
// `atLeast` (and for a moment in any case, so that a request too many shows).
int Retrieves(const std::string& serverData, const std::string& device, int atLeast) {
    int n = 0;
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(serverData + "/requests.log");
        n = 0;
        for (std::string line; std::getline(in, line);)
            n += line.find("\"script\":\"GameRetrieve.php\"") != std::string::npos &&
                 line.find("\"device\":\"" + device + "\"") != std::string::npos;
        if (n >= atLeast && i >= 5) break;
    }
    return n;
}

std::string Line(const std::string& twoLines, int i) {  // "a\nb" as the query prints it
    size_t nl = twoLines.find("\\n");
    if (nl == std::string::npos) return i == 0 ? twoLines : "";
    return i == 0 ? twoLines.substr(0, nl) : twoLines.substr(nl + 2);
}

TEST(OnlineMatch, AReportedExhibitionIsReplayedByTheOtherDeviceAndARematchUsesStoredRecords) {
    servertest::TempDir tmp;
    servertest::ServerProcess server(tmp.Path() + "/server");
    ASSERT_NE(server.Port(), 0);
    const std::string root = "http://127.0.0.1:" + std::to_string(server.Port());

    // Device B has played before: three recordings whose kicks all go wide.
    std::string wide;
    for (int k = 0; k < 12; ++k) wide += std::string(k ? ",," : "") + "1.5,2000,600";
    servertest::Client client(server.Port());
    for (int seed : {417, -233, 95})
        ASSERT_EQ(client.Post(servertest::kGame + "GameReport.php",
                              servertest::ReportBody("online_b", "Bee", 1, seed, "0,,,0.5,,,10", wide))
                      .status,
                  200);

    // Device A meets one of them in its first exhibition.
    HeadlessDevice a(tmp.Path() + "/a", root);
    a.Run(FirstExhibition("online_a", 31));
    const Played a1 = PlayMatch(a, true);
    const int a1Seed = StartedSeed(a.Run("log"));
    EXPECT_NE(a1Seed, 0);
    EXPECT_EQ(Line(a1.names, 0), "Bee");
    EXPECT_EQ(a1.yourKicks, 10);
    EXPECT_EQ(Line(a1.scores, 0), "0");
    EXPECT_EQ(Retrieves(server.Data(), "online_a", 2), 2) << "the search and the rematch's further recordings";
    a.Run("press GameOverQuit\nseconds 2");
    EXPECT_TRUE(a.Active("Main"));

    // Device B's exhibition meets A's reported match (its own recordings are not offered): the
    // same kicks, replayed on the recording's wind from the other side, score the same.
    HeadlessDevice b(tmp.Path() + "/b", root);
    b.Run(FirstExhibition("online_b", 32));
    const Played b1 = PlayMatch(b, false);
    const int bSeed = StartedSeed(b.Run("log"));
    EXPECT_EQ(bSeed, -a1Seed);
    EXPECT_EQ(b.Ask("position Camera").substr(0, 3), bSeed > 0 ? "0.3" : "-0.");
    EXPECT_EQ(Line(b1.names, 0), Line(a1.names, 1));
    EXPECT_EQ(b1.opponentKicks, a1.yourKicks - 1) << "every kick after the first";
    EXPECT_EQ(Line(b1.scores, 0), Line(a1.scores, 1));
    EXPECT_EQ(Line(b1.scores, 1), "0");

    // A's next exhibitions, until Bee asks for a rematch (it declines one time in five): the
    // rematch plays the first of the recordings its request brought, and the offer after that
    // draws on the rest without a word to the server.
    std::string speech;
    int retrieves = 2;
    for (int attempt = 0; attempt < 6 && speech != "Nice kicking! Rematch?"; ++attempt) {
        if (attempt > 0) a.Run("press GameOverQuit\nseconds 2");
        a.Run("press PlayExhibition\nframes 2");
        PlayMatch(a, true);
        retrieves += 2;
        EXPECT_EQ(Retrieves(server.Data(), "online_a", retrieves), retrieves);
        for (int i = 0; i < 24 && (speech = a.Ask("text GameOverSpeech")) == "..."; ++i) a.Run("seconds 0.5");
        if (speech != "Nice kicking! Rematch?") EXPECT_EQ(speech, "I'm done for today. No rematch.");
    }
    ASSERT_EQ(speech, "Nice kicking! Rematch?");
    a.Run("press GameOverRematch\nseconds 1");
    const Played a3 = PlayMatch(a, true);
    EXPECT_EQ(Line(a3.names, 0), "Bee");
    EXPECT_EQ(Retrieves(server.Data(), "online_a", retrieves), retrieves) << "the second offer uses the stored recordings";
    a.Run("press GameOverQuit\nseconds 2");
    EXPECT_TRUE(a.Active("Main"));
}
#endif

}  // namespace
