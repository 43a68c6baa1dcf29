// The game's relay client on a scripted link: the hello, the searches and their answers, the
// match's messages, the link that dies, the pacing of what goes out, and a hostile relay whose
// frames are dropped with a warning each while the state stays as it was. Then the headless
// runtime's lines that wait on the live link.
#include "services/relay_client.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/headless_runner.h"
#include "career/saver.h"
#include "framework/settings.h"
#include "platform/credentials.h"
#include "platform/log.h"
#include "platform/websocket.h"
#include "services/live_binding.h"
#include "services/server_url.h"

using namespace engine;

namespace {

// Both ids are sixteen lower-case hex digits, the only form the tests here have the client accept;
// the hostile cases turn on this, with the same digits in upper case or a shorter id being
// dropped.
const std::string kMe = "00112233445566aa";
const std::string kPeer = "ffeeddccbbaa9988";

// What the client did to one link, and what the test has it receive.
struct Link {
    std::string url;
    // Whole frames in the order the client handed them over, so a test can check both the text and
    // the order.
    std::vector<std::string> sent;
    // Events wait here until the client next polls its socket; pushing one has no effect by
    // itself.
    std::vector<WebSocketEvent> incoming;
    bool closeAsked = false;
};

// The socket belongs to the client, but the Link behind it is shared with the fixture. A test can
// therefore still read what was sent after the client has dropped the socket, and can queue events
// without holding the socket itself.
class ScriptedSocket final : public WebSocket {
public:
    explicit ScriptedSocket(std::shared_ptr<Link> link) : link_(std::move(link)) {}
    void Send(std::string text) override { link_->sent.push_back(std::move(text)); }
    void Close() override { link_->closeAsked = true; }
    std::vector<WebSocketEvent> Poll() override {
        std::vector<WebSocketEvent> out;
        // The swap empties the queue as it hands it over, so each event is delivered once and an
        // event pushed later waits for the next poll.
        out.swap(link_->incoming);
        return out;
    }
    // The link reports no backlog, so any holding back seen in the pacing test comes from the
    // client's own counting by the clock and not from a slow socket.
    size_t Unsent() const override { return 0; }

private:
    std::shared_ptr<Link> link_;
};

struct Recorded {
    std::vector<std::string> events;  // "matched ME PEER", "received X", "left PEER", "failed R"
    std::vector<std::string> answers;  // "ok" or the error of each request's answer
};

// Drives one RelayClient by hand: time moves only when a test changes now, and frames arrive only
// through Receive, Die or a direct push to the link. Nothing sleeps and no network is used, so
// each test decides exactly what the client has seen at every step.
class RelayClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::Clear();
        // The opener must be in place before the client first polls, since that is when a link is
        // opened. It captures the fixture, so TearDown takes it out again before the fixture is
        // gone.
        WebSockets::SetOpener([this](const std::string& url, const WebSocketOptions&) {
            // Each opening adds a Link, so the length of the list is the number of connection
            // attempts and Last() is the current one.
            links.push_back(std::make_shared<Link>());
            links.back()->url = url;
            return std::make_unique<ScriptedSocket>(links.back());
        });
        Make();
    }
    void TearDown() override { WebSockets::SetOpener(nullptr); }

    // Replaces the client with a fresh one wired to the same recorder. The callbacks read secret
    // and now from the fixture when called, so a test can change either between polls without
    // building a new client.
    void Make() {
        RelayClient::Config c;
        c.url = "ws://relay.test/relay";
        // The blank in the name is deliberate: frames are split at blanks, so the hello has to
        // carry it as \"kicker+7\" to keep the secret a separate field.
        c.device = [] { return std::string("kicker 7"); };
        c.secret = [this] { return secret; };
        c.clock = [this] { return now; };
        client = std::make_unique<RelayClient>(std::move(c));
        RealtimeEvents e;
        // The relay's matched frame names only the peer; the own id recorded here is the one the
        // client kept from the welcome.
        e.matched = [this](const std::string& me, const std::string& peer) { rec.events.push_back("matched " + me + " " + peer); };
        e.received = [this](const std::string& m) { rec.events.push_back("received " + m); };
        e.peerLeft = [this](const std::string& p) { rec.events.push_back("left " + p); };
        e.searchFailed = [this](const std::string& r) { rec.events.push_back("failed " + r); };
        client->SetRealtimeEvents(std::move(e));
    }
    // Each finished request adds one entry, so the list shows both the order of the answers and,
    // by its length, whether a request is still open.
    ServiceDone Answer() {
        return [this](const ServiceResult& r) { rec.answers.push_back(r.ok ? "ok" : r.error); };
    }
    Link& Last() { return *links.back(); }
    // Queues the frame on the newest link and polls once, so its effects are complete on return. A
    // link must already be open, because Last() has nothing to return on an empty list.
    void Receive(const std::string& frame) {
        Last().incoming.push_back({WebSocketEvent::Kind::Message, frame});
        client->Poll();
    }
    void Die(const std::string& why = "the link went silent") {
        Last().incoming.push_back({WebSocketEvent::Kind::Closed, why});
        client->Poll();
    }
    // The first poll opens the link and sends the hello; only then is there a link for the welcome
    // to arrive on.
    void Welcome() {
        client->Poll();
        Receive("welcome " + kMe);
    }
    // Leaves traces behind: one \"ok\" in the answers and one matched event. Tests that start from
    // here look at the back of those lists or count from a saved size.
    void Match() {
        Welcome();
        client->FindRealtimeMatch(4, Answer());
        Receive("searching");
        Receive("matched " + kPeer);
    }
    // Counts since the last Log::Clear, which SetUp calls; a test that wants the warnings of one
    // step alone must clear again before it.
    int Warnings() const {
        int n = 0;
        for (auto& l : Log::Lines()) n += l.level == LogLevel::Warning;
        return n;
    }

    // An empty optional stands for a player with no login kept.
    std::optional<std::string> secret = std::string("S3CRET");
    // In seconds; the back-off and the send rate are both measured against it.
    double now = 100;
    std::vector<std::shared_ptr<Link>> links;
    Recorded rec;
    // Declared last so that it is destroyed first, while the members its callbacks refer to still
    // exist.
    std::unique_ptr<RelayClient> client;
};

TEST_F(RelayClientTest, LinksWithHelloAndIsAvailableOnceWelcomed) {
    EXPECT_TRUE(links.empty()) << "nothing opens before the first frame";
    client->Poll();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(Last().url, "ws://relay.test/relay");
    EXPECT_EQ(Last().sent, std::vector<std::string>{"hello kicker+7 S3CRET"});
    // Having sent the hello is not enough: until the relay welcomes the client, no match can be
    // offered.
    EXPECT_FALSE(client->RealtimeAvailable());
    Receive("welcome " + kMe);
    EXPECT_TRUE(client->RealtimeAvailable());
    EXPECT_EQ(client->Gcid(), kMe);
    EXPECT_EQ(Warnings(), 0);
}

TEST_F(RelayClientTest, WithoutASecretNothingLinksUntilOneIsKept) {
    secret.reset();
    client->Poll();
    EXPECT_TRUE(links.empty());
    client->FindRealtimeMatch(1, Answer());
    // The request is answered at once with the reason, not kept until a secret turns up.
    EXPECT_EQ(rec.answers, std::vector<std::string>{"login"});
    secret = "LATER";
    // The clock still stands at 100, where the failed try was made, so the new secret alone opens
    // nothing; at 101 the next try is due.
    client->Poll();
    EXPECT_TRUE(links.empty()) << "the next try waits its second";
    now += 1;
    client->Poll();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(Last().sent[0], "hello kicker+7 LATER");
}

// A search from the first request to the peer's departure: each answer in its place.
TEST_F(RelayClientTest, AWholeMatchFindMessagesAndThePeerGone) {
    client->FindRealtimeMatch(4, Answer());  // asked before the link is up: sent once welcomed
    client->Poll();
    // Only the hello is out; the search is held until the welcome.
    EXPECT_EQ(Last().sent.size(), 1u);
    Receive("welcome " + kMe);
    EXPECT_EQ(Last().sent.back(), "find 4");
    // The request counts as answered when the relay confirms the search, not when the find frame
    // leaves.
    EXPECT_TRUE(rec.answers.empty());
    Receive("searching");
    EXPECT_EQ(rec.answers, std::vector<std::string>{"ok"});
    EXPECT_EQ(client->state(), RelayClient::State::Waiting);
    Receive("matched " + kPeer);
    EXPECT_EQ(client->Peer(), kPeer);
    // The important flag becomes the 1 or 0 after send, and the text follows unchanged. Both
    // frames are within the burst, so they go out at once and in call order.
    client->SendRealtimeMessage("Camera~~_~~_~~SetFire~~_~~_~~1", true, Answer());
    client->SendRealtimeMessage("Camera~~_~~_~~ReceiveKickOpp~~_~~_~~0.5,610", false, nullptr);
    EXPECT_EQ(Last().sent.back(), "send 0 Camera~~_~~_~~ReceiveKickOpp~~_~~_~~0.5,610");
    EXPECT_EQ(Last().sent[Last().sent.size() - 2], "send 1 Camera~~_~~_~~SetFire~~_~~_~~1");
    Receive("msg Camera~~_~~_~~OpponentScore~~_~~_~~2");
    Receive("gone " + kPeer);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"matched " + kMe + " " + kPeer,
                                                     "received Camera~~_~~_~~OpponentScore~~_~~_~~2", "left " + kPeer}));
    EXPECT_EQ(client->state(), RelayClient::State::Ready);
    // With the peer gone the client is back to Ready, so it refuses the message itself and nothing
    // reaches the link.
    client->SendRealtimeMessage("late", true, Answer());
    EXPECT_EQ(rec.answers.back(), "not in a live match");
    EXPECT_EQ(Warnings(), 0);
}

// The friend paths: hosting answers with the own code, a join is answered by the match itself
// or by the relay's reason.
TEST_F(RelayClientTest, HostAndJoinAFriend) {
    Welcome();
    client->HostRealtimeMatch(7, Answer());
    EXPECT_EQ(Last().sent.back(), "host 7");
    Receive("hosting ABC234");
    EXPECT_EQ(client->HostCode(), "ABC234");
    // Ends the hosting, without which the join below would be refused as busy.
    client->LeaveRealtimeMatch();
    EXPECT_EQ(Last().sent.back(), "leave");
    client->JoinRealtimeMatch("ZZZ999", Answer());
    EXPECT_EQ(Last().sent.back(), "join ZZZ999");
    // The relay's reason becomes the error of the open join, and the client is free again, as the
    // second join shows.
    Receive("failed nohost");
    client->JoinRealtimeMatch("ZZZ998", Answer());
    Receive("matched " + kPeer);
    EXPECT_EQ(rec.answers, (std::vector<std::string>{"ok", "nohost", "ok"}));
    EXPECT_EQ(client->state(), RelayClient::State::Matched);
    // Three requests that must each be answered without help from the relay: a malformed code, a
    // number out of range, and a valid search that is refused because a match is on. With the
    // three answers before them that makes six.
    client->JoinRealtimeMatch("not a code", Answer());
    client->FindRealtimeMatch(1000, Answer());
    client->FindRealtimeMatch(2, Answer());
    EXPECT_EQ(rec.answers.size(), 6u);
    EXPECT_EQ(rec.answers.back(), "busy") << "one search or match at a time";
}

// A link that dies says what it ended: the match (the peer gone), the search (failed), or the
// request (unreachable, or the relay's refusal); a new link follows after the back-off.
TEST_F(RelayClientTest, ALostLinkEndsWhatWasUnderWayAndComesBack) {
    Match();
    Die();
    EXPECT_EQ(rec.events.back(), "left " + kPeer);
    EXPECT_FALSE(client->RealtimeAvailable());
    EXPECT_EQ(client->state(), RelayClient::State::Offline);
    // The clock has not moved since the link died, so this poll must not open another; one second
    // later the second link appears.
    client->Poll();
    EXPECT_EQ(links.size(), 1u) << "the next link waits out the back-off";
    now += 1;
    client->Poll();
    ASSERT_EQ(links.size(), 2u);
    Receive("welcome " + kMe);
    client->HostRealtimeMatch(3, Answer());
    Receive("hosting ABC234");
    // The hosting request was already answered with \"ok\", so the loss is reported as a failed
    // search event and not as a second answer.
    Die();
    EXPECT_EQ(rec.events.back(), "failed unreachable");
    // A request while offline links at once; the relay's refusal is its answer.
    client->FindRealtimeMatch(3, Answer());
    ASSERT_EQ(links.size(), 3u);
    // The refusal comes first and the close follows with an empty reason; the pending search must
    // end with the refusal's \"login\", not with a general unreachable.
    Receive("refused login");
    Die("");
    EXPECT_EQ(rec.answers.back(), "login");
    EXPECT_EQ(Warnings(), 0);
}

// The relay is outside data. Each frame below is dropped with one warning, and neither the
// state nor the game hears of it.
TEST_F(RelayClientTest, HostileFramesAreDroppedWithOneWarningEach) {
    struct Case {
        const char* what;
        std::string frame;
        bool matched;  // received in a match, else while waiting for one
    };
    const std::vector<Case> cases = {
        {"empty", "", false},
        {"upper-case verb", "MATCHED " + kPeer, false},
        {"two blanks", "matched  " + kPeer, false},
        {"unknown verb", "teleport now", true},
        {"bad id", "matched 00112233445566AA", false},
        {"short id", "matched 001122", false},
        {"no id", "matched", false},
        {"argument where none goes", "searching now", false},
        {"bad friend code", "hosting abc234", false},
        {"invalid UTF-8", "msg \xff\xfe", true},
        {"empty message", "msg", true},
        {"a second welcome", "welcome " + kPeer, true},
        {"gone of a stranger", "gone 0123456789abcdef", true},
        {"odd reason", "failed No-Host!", false},
        {"message before a match", "msg Camera~~_~~_~~SetFire~~_~~_~~1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets its own link list, recorder and client, so a frame that did upset the
        // client cannot spoil the next case. The old client's socket keeps its Link alive through
        // the shared pointer until Make replaces that client.
        links.clear();
        rec = {};
        Make();
        Welcome();
        client->FindRealtimeMatch(4, Answer());
        Receive("searching");
        if (c.matched) Receive("matched " + kPeer);
        // State and events are taken after the set-up and just before the frame, so the comparison
        // below covers the frame alone.
        const auto state = client->state();
        const auto events = rec.events;
        // Discards whatever the set-up logged; the count of exactly one then belongs to the
        // hostile frame.
        Log::Clear();
        Receive(c.frame);
        EXPECT_EQ(Warnings(), 1);
        EXPECT_EQ(client->state(), state);
        EXPECT_EQ(rec.events, events);
    }
}

// Bound to the framework with no game scene up (the launch scene): a match the relay finds is
// left at once, so the next search is not refused as busy.
TEST_F(RelayClientTest, AMatchFoundWithNoGameSceneIsLeft) {
    // Ownership moves to the services host on the next line, so the test keeps a plain pointer.
    // From there on Receive and Die cannot be used, as they go through the fixture's client;
    // events are pushed and polled by hand.
    RelayClient* raw = client.get();
    GameServicesHost::Set(std::move(client));
    live::BindFramework();
    client.reset();
    raw->Poll();
    Last().incoming.push_back({WebSocketEvent::Kind::Message, "welcome " + kMe});
    raw->Poll();
    raw->FindRealtimeMatch(4, nullptr);
    Last().incoming.push_back({WebSocketEvent::Kind::Message, "searching"});
    // Queued together with the searching frame, so one poll takes the client through the search,
    // the match and the leave.
    Last().incoming.push_back({WebSocketEvent::Kind::Message, "matched " + kPeer});
    raw->Poll();
    EXPECT_EQ(Last().sent.back(), "leave");
    EXPECT_EQ(raw->state(), RelayClient::State::Ready);
    // The binding is taken down while the client still exists; raw must not be used once the host
    // is set to null.
    live::Uninstall();
    GameServicesHost::Set(nullptr);
}

// What the relay sent before it read our leave is no offence and no news.
TEST_F(RelayClientTest, FramesThatCrossedALeaveAreDroppedQuietly) {
    Welcome();
    client->FindRealtimeMatch(4, Answer());
    // The leave goes out before the relay has answered the find, so the four frames below are late
    // replies to a search already given up. The same kind of msg frame with no leave before it is
    // a hostile case above and earns a warning.
    client->LeaveRealtimeMatch();
    Receive("searching");
    Receive("matched " + kPeer);
    Receive("msg Camera~~_~~_~~SetFire~~_~~_~~1");
    Receive("gone " + kPeer);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(client->state(), RelayClient::State::Ready);
    EXPECT_EQ(Warnings(), 0);
    // The late match must not draw a second leave either: the one already sent covers it.
    EXPECT_EQ(Last().sent, (std::vector<std::string>{"hello kicker+7 S3CRET", "find 4", "leave"}));
}

// Out of a busy match no more goes than the relay's flood guard lets through: a burst, then the
// rate; every important message in order, unimportant ones dropped when far behind; nothing the
// relay would refuse for its size.
TEST_F(RelayClientTest, SendsArePacedUnderTheRelaysLimits) {
    Match();
    // The hello and the find are already in the list, so everything is counted from here.
    const size_t before = Last().sent.size();
    for (int i = 0; i < 100; ++i) client->SendRealtimeMessage("m" + std::to_string(i), true, nullptr);
    for (int i = 0; i < 100; ++i) client->SendRealtimeMessage("u" + std::to_string(i), false, nullptr);
    // The clock stands still through all 200 calls, so this is the burst alone, with no allowance
    // earned by time.
    const size_t burst = Last().sent.size() - before;
    EXPECT_LE(burst, 60u);
    EXPECT_GE(burst, 50u);
    now += 1;
    client->Poll();
    // One second may add at most 30 frames: after a burst of 55, say, no more than 85 in all.
    EXPECT_LE(Last().sent.size() - before, burst + 30);
    for (int s = 0; s < 10; ++s) now += 1, client->Poll();
    std::vector<std::string> important;
    int unimportant = 0;
    for (size_t i = before; i < Last().sent.size(); ++i) {
        // The prefix \"send 1 \" is seven characters long, so substr(7) leaves the message itself.
        if (Last().sent[i].rfind("send 1 ", 0) == 0) important.push_back(Last().sent[i].substr(7));
        else ++unimportant;
    }
    ASSERT_EQ(important.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(important[size_t(i)], "m" + std::to_string(i));
    // Some unimportant messages must be missing even after eleven seconds, while all hundred
    // important ones arrived in order.
    EXPECT_LT(unimportant, 100);
    EXPECT_TRUE(client->Quiet());

    // Too large for the relay, so the client answers with an error and one warning instead of
    // sending it.
    client->SendRealtimeMessage(std::string(5000, 'x'), true, Answer());
    EXPECT_EQ(rec.answers.back(), "message refused");
    EXPECT_EQ(Warnings(), 1);
}

}  // namespace

// ---- the headless runtime's live lines, on a link that welcomes every hello ----
namespace {

// Answers each hello with a welcome at the next poll and ignores everything else. A search sent
// over it is therefore never confirmed, and no match can arise.
class WelcomingSocket final : public WebSocket {
public:
    void Send(std::string text) override {
        if (text.rfind("hello ", 0) == 0) incoming_.push_back({WebSocketEvent::Kind::Message, "welcome " + kMe});
    }
    void Close() override {}
    std::vector<WebSocketEvent> Poll() override {
        std::vector<WebSocketEvent> out;
        out.swap(incoming_);
        return out;
    }
    size_t Unsent() const override { return 0; }

private:
    std::vector<WebSocketEvent> incoming_;
};

// Runs scripts through the headless runner on a data directory of its own. The saver, the device
// id and the socket opener outlive a single test, so they are put back afterwards.
class HeadlessLiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes running side by side out of each other's
        // files.
        dir = std::filesystem::temp_directory_path() / ("qv-live-lines-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Saver::ResetForTests();
        WebSockets::SetOpener([](const std::string&, const WebSocketOptions&) { return std::make_unique<WelcomingSocket>(); });
    }
    void TearDown() override {
        WebSockets::SetOpener(nullptr);
        Settings::DeviceID = "";
        Saver::ResetForTests();
        std::filesystem::remove_all(dir);
    }
    // The runner keeps its state between calls; only the output is gathered afresh.
    std::string Run(headless::Runner& r, const std::string& script) {
        std::istringstream in(script);
        std::ostringstream out;
        r.RunScript(in, out);
        return out.str();
    }
    std::filesystem::path dir;
};

TEST_F(HeadlessLiveTest, TheLiveLinesWaitForTheLinkAndRefuseWhatDoesNotFit) {
    headless::Options o;
    o.assetsDir = QV_ASSETS_DIR;
    o.scenes = {"scenes/demo.json"};
    o.dataDir = dir.string();
    o.live = true;
    headless::Runner r(o);
    // The secret and the device id must both be in place before the script's start line, since the
    // link needs them for its hello.
    ASSERT_TRUE(Credentials::Save("Secret", "S3CRET"));
    Settings::DeviceID = "kicker7";
    // A wait that is met prints done with how long it took, and one that runs out prints pending
    // with its limit. The link is offline right after start and ready after 1; the wait for a
    // match runs out at 5, because this socket finds no peer. The start and pace lines print
    // nothing.
    EXPECT_EQ(Run(r, "start\nlive\nwait-live ready 30\nlive\nwait-live matched 5\nwait-live unmatched\n"
                     "wait-live quiet\nwait-active Ball 5\nwait-active Nothing 3\nwait-text Nothing x 2\npace 0\n"),
              "live offline - -\nwait-live done 1\nlive ready " + kMe +
                  " -\nwait-live pending 5\nwait-live done 0\nwait-live done 0\nwait-active done 0\n"
                  "wait-active pending 3\nwait-text pending 2\n");
    // Missing arguments, an unknown condition, limits that are not numbers, an extra word, and
    // negative or oversized values: each must fail with an error line and not be taken as some
    // default.
    for (const char* line : {"wait-live", "wait-live soon", "wait-live ready many", "wait-live ready 5 6",
                             "wait-active", "wait-active Ball -1", "wait-text Score", "wait-text Score 1 x",
                             "pace", "pace fast", "pace -1", "pace 1e9"}) {
        std::ostringstream out;
        EXPECT_FALSE(r.RunLine(line, out)) << line;
        EXPECT_EQ(out.str().rfind("error: ", 0), 0u) << line;
    }
}

TEST_F(HeadlessLiveTest, WithoutTheLiveServiceThereIsNoLink) {
    headless::Options o;
    o.assetsDir = QV_ASSETS_DIR;
    o.scenes = {"scenes/demo.json"};
    o.dataDir = dir.string();
    // The live option is left alone here, while the opener would still welcome a link, so its
    // absence comes from the option and not from the socket.
    headless::Runner r(o);
    // \"none\" differs from the \"offline\" of a link that is not up yet. Waiting for ready runs
    // out, whereas unmatched holds at once, as without a link there is no match.
    EXPECT_EQ(Run(r, "start\nlive\nwait-live ready 2\nwait-live unmatched 2\n"),
              "live none\nwait-live pending 2\nwait-live done 0\n");
}

}  // namespace

namespace {

TEST(LiveAddress, WebSocketAddressesAreReadWhole) {
    struct Case {
        const char* url;
        // When false, the fields after it are fillers and are not compared.
        bool ok;
        bool secure;
        const char* host;
        int port;
        const char* target;
    };
    // The accepted rows fix the defaults: port 80 for ws, 443 for wss, \"/\" when no path is
    // given, and the brackets taken off an IPv6 host. Among the refused ones, 0 and 65536 lie just
    // outside the valid ports 1 to 65535, and \"+80\" is a form a lenient number parser would let
    // through.
    const Case cases[] = {
        {"ws://127.0.0.1:8080/relay", true, false, "127.0.0.1", 8080, "/relay"},
        {"ws://games.example", true, false, "games.example", 80, "/"},
        {"wss://games.example/relay?x=1", true, true, "games.example", 443, "/relay?x=1"},
        {"ws://[::1]:9000/relay", true, false, "::1", 9000, "/relay"},
        {"http://127.0.0.1/relay", false, false, "", 0, ""},
        {"ws://", false, false, "", 0, ""},
        {"ws://host:/relay", false, false, "", 0, ""},
        {"ws://host:0/relay", false, false, "", 0, ""},
        {"ws://host:65536/relay", false, false, "", 0, ""},
        {"ws://host:+80/relay", false, false, "", 0, ""},
        {"ws://user@host/relay", false, false, "", 0, ""},
        {"ws://host/re lay", false, false, "", 0, ""},
        {"ws://[::1/relay", false, false, "", 0, ""},
    };
    for (const auto& c : cases) {
        WebSocketAddress a;
        EXPECT_EQ(ParseWebSocketAddress(c.url, a), c.ok) << c.url;
        if (!c.ok) continue;
        EXPECT_EQ(a.secure, c.secure) << c.url;
        EXPECT_EQ(a.host, c.host) << c.url;
        EXPECT_EQ(a.port, c.port) << c.url;
        EXPECT_EQ(a.target, c.target) << c.url;
    }
}

// The relay sits beside the server, unless named; a root the socket cannot follow has none.
TEST(LiveAddress, TheRelayFollowsTheServerRoot) {
    const char* saved = std::getenv("QV_RELAY_URL");
    // Copied before the variable is changed, because the pointer from getenv need not stay valid
    // after setenv or unsetenv. At the end the pointer is only tested for null and the text comes
    // from this copy.
    const std::string keep = saved ? saved : "";
    ::unsetenv("QV_RELAY_URL");
    // The root's trailing slash must not be doubled in the relay's address.
    SetServerRoot("http://127.0.0.1:8080/");
    EXPECT_EQ(live::RelayURL(), "ws://127.0.0.1:8080/relay");
    SetServerRoot("https://games.example");
    // https calls for wss, which not every build of the socket can open; the expected value asks
    // the same question, so the test holds either way.
    EXPECT_EQ(live::RelayURL(), WebSockets::CanOpen("wss://games.example/relay") ? "wss://games.example/relay" : "");
    ::setenv("QV_RELAY_URL", "ws://10.0.0.2:9000/relay", 1);
    // The variable wins over the server root, which is still set.
    EXPECT_EQ(live::RelayURL(), "ws://10.0.0.2:9000/relay");
    ::setenv("QV_RELAY_URL", "telnet://10.0.0.2", 1);
    // An unusable value gives no relay at all; it does not fall back to the address made from the
    // root.
    EXPECT_EQ(live::RelayURL(), "");
    SetServerRoot("");
    if (saved) ::setenv("QV_RELAY_URL", keep.c_str(), 1);
    else ::unsetenv("QV_RELAY_URL");
}

}  // namespace
