// Two devices play each other live through the real qv_server's relay, in each start variant:
// the search, a whole match with kicks, points and fire mirrored on the same seed, the same
// final scores and winner seen from both sides, a rematch over the same link and one both ask
// for at the same moment, then one device dies mid-match and the other ends the match as its
// variant says. Meanwhile a client that is no game sends garbage and floods, and is dropped
// without the pair noticing.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "live_fixture.h"
#ifdef QV_SERVER_BIN
#include "platform/text.h"
#include "platform/websocket.h"
#include "server/server_process.h"
#include "services/relay_protocol.h"
#endif

namespace {

#ifdef QV_SERVER_BIN
using livetest::HeadlessDevice;
using livetest::Together;

// The relay's last frame to each hostile link before it closed it.
struct HostileOutcome {
    std::string garbage, flood;
};

// Garbage before any hello on one link; on another, a device let in that then sends 400
// searches at once. Both links are the test's own, read until the relay closes them.
HostileOutcome RunHostileClient(int port) {
    servertest::Client http(port);
    const auto fields = engine::text::Split(http.Get(servertest::CheckUnlocksPath("hostile_1")).body, ':');
    const std::string secret = fields.size() == 4 ? fields[2] : "";
    const std::string url = "ws://127.0.0.1:" + std::to_string(port) + std::string(relay::kPath);
    auto garbage = engine::WebSockets::OpenDefault(url, {});
    auto flood = engine::WebSockets::OpenDefault(url, {});
    HostileOutcome out;
    if (!garbage || !flood) return out;
    garbage->Send("GARBAGE \x01 not a verb");
    flood->Send(relay::FormatHello("hostile_1", secret));
    bool garbageClosed = false, floodClosed = false, flooded = false;
    for (int i = 0; i < 1000 && !(garbageClosed && floodClosed); ++i) {  // at most 10 seconds
        for (auto& e : garbage->Poll()) {
            if (e.kind == engine::WebSocketEvent::Kind::Message) out.garbage = e.text;
            if (e.kind == engine::WebSocketEvent::Kind::Closed) garbageClosed = true;
        }
        for (auto& e : flood->Poll()) {
            if (e.kind == engine::WebSocketEvent::Kind::Message) {
                out.flood = e.text;
                if (!flooded && e.text.rfind("welcome ", 0) == 0) {
                    flooded = true;
                    for (int k = 0; k < 400; ++k) flood->Send("find 7");
                }
            }
            if (e.kind == engine::WebSocketEvent::Kind::Closed) floodClosed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return out;
}

const std::string kPace = std::to_string(livetest::kPace);

class LiveMatch : public ::testing::TestWithParam<bool> {};

TEST_P(LiveMatch, AWholeMatchMirroredThenARematchAndAPeerThatDies) {
    const bool second = GetParam();
    servertest::TempDir tmp;
    servertest::ServerProcess server(tmp.Path() + "/server");
    ASSERT_NE(server.Port(), 0);
    const std::string root = "http://127.0.0.1:" + std::to_string(server.Port());
    const std::string scene = second ? livetest::SecondVariantScene(tmp.Path() + "/scenes") : "scenes/game.json";
    HeadlessDevice a(tmp.Path() + "/a", root, scene);
    HeadlessDevice b(tmp.Path() + "/b", root, scene);

    // Both linked to the relay (the live choice shows), both searching, then paired.
    auto [aSearch, bSearch] =
        Together(a, livetest::FirstLiveSearch("live_a", 31), b, livetest::FirstLiveSearch("live_b", 32));
    for (const std::string* out : {&aSearch, &bSearch}) {
        EXPECT_EQ(livetest::Answer(*out, "wait-live").rfind("done", 0), 0u) << *out;
        EXPECT_EQ(livetest::Answer(*out, "active PlayLive"), "true");
    }
    const std::string meet = "wait-live matched 1800\nlive\nwait-text ScoreClock :39 1800\nsounds\nlog\n";
    auto [aMeet, bMeet] = Together(a, meet, b, meet);
    const std::string aLive = livetest::Answer(aMeet, "live"), bLive = livetest::Answer(bMeet, "live");
    ASSERT_EQ(aLive.rfind("matched ", 0), 0u) << aMeet;
    ASSERT_EQ(bLive.rfind("matched ", 0), 0u) << bMeet;
    EXPECT_EQ(aLive.substr(8, 16), bLive.substr(25, 16)) << "each side's id is the other's peer";
    const int seed = livetest::StartedSeed(aMeet);
    EXPECT_NE(seed, 0) << aMeet;
    // The first variant takes the peer's seed negated (its ball on the other side), the second
    // the same positive seed on both; either way the same wind blows for both.
    EXPECT_EQ(livetest::StartedSeed(bMeet), second ? seed : -seed) << bMeet;

    // The match: A kicks straight five times, B once wide; the hostile client meanwhile.
    HostileOutcome hostile;
    std::thread hostileThread([&] { hostile = RunHostileClient(server.Port()); });
    std::string aKicks, bKicks;
    for (int k = 0; k < 5; ++k) aKicks += "swipe 480 100 480 400 3\nseconds 3\n";
    bKicks = "seconds 2\nswipe 480 100 780 400 3\n";
    const std::string end = std::string("wait-active GameOver 4000\nseconds 1\n") + livetest::kGameOverQueries +
                            "text ScoreWindNumber\nsave totalLosses int\n";
    auto [aEnd, bEnd] = Together(a, aKicks + end, b, bKicks + end);
    hostileThread.join();
    const auto aSaw = livetest::ReadGameOver(aEnd), bSaw = livetest::ReadGameOver(bEnd);
    EXPECT_EQ(aSaw.yourKicks, 5) << aEnd;
    EXPECT_EQ(bSaw.opponentKicks, 5) << bEnd;
    EXPECT_EQ(bSaw.yourKicks, 1);
    EXPECT_EQ(aSaw.opponentKicks, 1);
    ASSERT_NE(aSaw.scores, "<none>");
    EXPECT_EQ(livetest::Line(aSaw.scores, 0), livetest::Line(bSaw.scores, 1)) << aSaw.scores << " / " << bSaw.scores;
    EXPECT_EQ(livetest::Line(aSaw.scores, 1), livetest::Line(bSaw.scores, 0));
    EXPECT_GT(std::atoi(livetest::Line(aSaw.scores, 1).c_str()), 0) << "straight kicks score";
    EXPECT_EQ(livetest::Line(aSaw.names, 0), livetest::Line(bSaw.names, 1));
    EXPECT_EQ(livetest::Line(aSaw.names, 1), livetest::Line(bSaw.names, 0));
    EXPECT_TRUE(aSaw.victory);
    EXPECT_TRUE(bSaw.defeat);
    EXPECT_FALSE(aSaw.defeat || bSaw.victory);
    EXPECT_EQ(livetest::Answer(aEnd, "text ScoreWindNumber"), livetest::Answer(bEnd, "text ScoreWindNumber"));
    EXPECT_EQ(hostile.garbage, "dropped malformed");
    EXPECT_EQ(hostile.flood, "dropped flood");

    // A rematch over the same link, A asking first: a new start agreed on both sides.
    const std::string rematch = "press GameOverRematch\nwait-text ScoreClock :39 1800\nactive GameOver\nlog\nseconds 4\n";
    auto [aRematch, bRematch] = Together(a, rematch, b, "seconds 2\n" + rematch);
    const int rematchSeed = livetest::StartedSeed(aRematch);
    EXPECT_EQ(livetest::Answer(aRematch, "wait-text").rfind("done", 0), 0u) << aRematch;
    EXPECT_EQ(livetest::Answer(bRematch, "wait-text").rfind("done", 0), 0u) << bRematch;
    EXPECT_EQ(livetest::Answer(aRematch, "active GameOver"), "false");
    EXPECT_NE(rematchSeed, 0) << aRematch;
    EXPECT_EQ(livetest::StartedSeed(bRematch), second ? rematchSeed : -rematchSeed) << bRematch;

    // Once more, both pressing rematch at the same moment (A scores, so no tie): the peer's
    // notice and start data may reach a side before its own start has begun; both still start.
    const std::string both = "wait-active GameOver 4000\nseconds 1\nsave totalLosses int\npress GameOverRematch\n"
                             "wait-text ScoreClock :39 1800\nactive GameOver\nlog\nseconds 4\n";
    auto [aBoth, bBoth] = Together(a, "swipe 480 100 480 400 3\n" + both, b, both);
    for (const std::string* out : {&aBoth, &bBoth}) {
        EXPECT_EQ(livetest::Answer(*out, "wait-active").rfind("done", 0), 0u) << *out;
        EXPECT_EQ(livetest::Answer(*out, "wait-text").rfind("done", 0), 0u) << *out;
        EXPECT_EQ(livetest::Answer(*out, "active GameOver"), "false") << *out;
        EXPECT_EQ(out->find("has no meaning"), std::string::npos) << *out;
    }
    EXPECT_EQ(livetest::StartedSeed(bBoth), (second ? 1 : -1) * livetest::StartedSeed(aBoth)) << aBoth << bBoth;

    // One device dies mid-match. The first variant's survivor goes back to the menus with the
    // opponent-left popup; the second's counts the match lost and says the link broke.
    HeadlessDevice& dies = second ? a : b;
    HeadlessDevice& stays = second ? b : a;
    const std::string staysEnd = second ? bEnd : aEnd;
    EXPECT_EQ(std::atoi(livetest::Answer(staysEnd, "save totalLosses").c_str()), second ? 1 : 0)
        << "B lost the first match";
    const int lossesBefore = std::atoi(livetest::Answer(second ? bBoth : aBoth, "save totalLosses").c_str());
    EXPECT_EQ(lossesBefore, second ? 2 : 0) << "and the rematch";
    dies.Kill();
    const std::string after = stays.Run("seconds 8\nactive Main\nactive Popup\ntext PopupHeadText\n"
                                        "save totalLosses int\nlive\nlog\npace 0\nseconds 2\n");
    EXPECT_EQ(livetest::Answer(after, "active Main"), "true") << after;
    EXPECT_EQ(livetest::Answer(after, "active Popup"), "true");
    EXPECT_EQ(livetest::Answer(after, "text PopupHeadText"), second ? "DISCONNECTED" : "OPPONENT LEFT");
    EXPECT_EQ(std::atoi(livetest::Answer(after, "save totalLosses").c_str()), lossesBefore + (second ? 1 : 0)) << after;
    EXPECT_EQ(livetest::Answer(after, "live").rfind("ready ", 0), 0u) << "still linked, out of the match";
    EXPECT_TRUE(stays.alive());
}

// The native link when the relay drops it in the middle of a long queue of writes: one
// `Closed`, nothing left counted as unsent, and a clean end (this once freed a queued message
// that a write was still reading).
TEST(LiveLink, ALinkDroppedWhileItsWritesAreQueuedEndsOnce) {
    servertest::TempDir tmp;
    servertest::ServerProcess server(tmp.Path() + "/server");
    ASSERT_NE(server.Port(), 0);
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.Port()) + std::string(relay::kPath);
    for (int round = 0; round < 3; ++round) {
        auto link = engine::WebSockets::OpenDefault(url, {});
        ASSERT_TRUE(link);
        for (int k = 0; k < 2000; ++k) link->Send(k == 0 ? "hello nobody nothing" : "find 7");
        int opened = 0, closed = 0;
        for (int i = 0; i < 1000 && closed == 0; ++i) {  // at most 10 seconds
            for (auto& e : link->Poll()) {
                opened += e.kind == engine::WebSocketEvent::Kind::Opened;
                closed += e.kind == engine::WebSocketEvent::Kind::Closed;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(link->Unsent(), 0u);
        link->Send("after the end");
        link->Close();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(link->Poll().empty()) << "nothing after Closed";
    }
}

// wss: a server whose certificate no authority of ours signed, or signed for another name, is
// never spoken to; one we trust gets as far as the upgrade (this server speaks no WebSocket).
TEST(LiveLink, SecureLinksCheckTheCertificateAndItsName) {
    if (!engine::WebSockets::CanOpen("wss://localhost/relay")) GTEST_SKIP() << "built without TLS";
    if (std::system("command -v openssl > /dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl program";
    servertest::TempDir tmp;
    const std::string dir = tmp.Path();
    ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + dir + "/key.pem -out " + dir +
                           "/cert.pem -days 1 -subj /CN=localhost -addext subjectAltName=DNS:localhost"
                           " > /dev/null 2>&1")
                              .c_str()),
              0);
    const int port = online::ClosedPort();
    const pid_t server = ::fork();
    if (server == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
        const std::string accept = std::to_string(port), cert = dir + "/cert.pem", key = dir + "/key.pem";
        ::execlp("openssl", "openssl", "s_server", "-accept", accept.c_str(), "-cert", cert.c_str(), "-key",
                 key.c_str(), "-www", "-quiet", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    struct Stop {
        pid_t pid;
        ~Stop() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } stop{server};
    auto listening = [port] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        return ok;
    };
    for (int i = 0; i < 500 && !listening(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The link's end: "opened" if it came that far, then why it closed.
    auto attempt = [](const std::string& url) {
        auto link = engine::WebSockets::OpenDefault(url, {});
        std::string seen;
        for (int i = 0; i < 500; ++i) {  // at most 5 seconds
            for (auto& e : link->Poll()) {
                if (e.kind == engine::WebSocketEvent::Kind::Opened) seen += "opened ";
                if (e.kind == engine::WebSocketEvent::Kind::Closed) return seen + e.text;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return seen + "still open";
    };
    const std::string p = std::to_string(port);
    EXPECT_EQ(attempt("wss://localhost:" + p + "/relay").rfind("no TLS", 0), 0u) << "no authority of ours signed it";
    const char* saved = std::getenv("SSL_CERT_FILE");
    const std::string keep = saved ? saved : "";
    ::setenv("SSL_CERT_FILE", (dir + "/cert.pem").c_str(), 1);  // now it is one we trust
    const std::string trusted = attempt("wss://localhost:" + p + "/relay");
    const std::string misnamed = attempt("wss://127.0.0.1:" + p + "/relay");
    if (saved) ::setenv("SSL_CERT_FILE", keep.c_str(), 1);
    else ::unsetenv("SSL_CERT_FILE");
    EXPECT_EQ(trusted.rfind("no upgrade", 0), 0u) << trusted;
    EXPECT_EQ(misnamed.rfind("no TLS", 0), 0u) << "the certificate names another host: " << misnamed;
}

INSTANTIATE_TEST_SUITE_P(StartVariants, LiveMatch, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "ParticipantList" : "SyncData"; });
#endif

}  // namespace
