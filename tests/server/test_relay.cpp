// The live relay inside the real qv_server: the login by the device's secret, pairs by mode and
// by friend code, frames in order both ways, and the ends a peer hears about as `gone`.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "test_relay_support.h"

using namespace servertest;

namespace {

// A client that answers nothing once it stops reading: the relay's pings go unanswered.
class SilentClient {
public:
    explicit SilentClient(int port, int receiveBuffer = 0) : ws_(ioc_) {
        auto& socket = ws_.next_layer();
        socket.open(tcp::v4());
        if (receiveBuffer > 0) socket.set_option(net::socket_base::receive_buffer_size(receiveBuffer));
        socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
        ws_.handshake("127.0.0.1", std::string(relay::kPath));
    }
    void Send(const std::string& text) { ws_.write(net::buffer(text)); }
    std::string Read() {
        beast::flat_buffer b;
        ws_.read(b);
        return beast::buffers_to_string(b.data());
    }

private:
    net::io_context ioc_;
    websocket::stream<tcp::socket> ws_;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Relay, LoginTakesOnlyTheDevicesOwnSecret) {
    TempDir dir;
    ServerProcess server(dir.Path());
    const RelayPlayer a = MakePlayer(server.Port(), "relay-a"), b = MakePlayer(server.Port(), "relay-b");
    const RelayPlayer banned = MakePlayer(server.Port(), "relay-banned");
    ASSERT_EQ(Admin(dir.Path(), "ban relay-banned"), 0);
    struct Case {
        const char* what;
        std::string frame;
        const char* answer;  // the first word of the relay's answer
    };
    const Case cases[] = {
        {"its own secret", relay::FormatHello(a.device, a.secret), "welcome"},
        {"another device's secret", relay::FormatHello(a.device, b.secret), "refused login"},
        {"an unknown device", relay::FormatHello("nobody-here", a.secret), "refused login"},
        {"a device id of the wrong letters", relay::FormatHello("a/b", a.secret), "refused login"},
        {"a banned device", relay::FormatHello(banned.device, banned.secret), "refused login"},
        {"no secret", "hello " + a.device, "dropped malformed"},
        {"another verb first", "find 1", "dropped malformed"},
    };
    for (const Case& c : cases) {
        RelayClient client(server.Port());
        client.Send(c.frame);
        const std::string answer = client.Next().value_or("(closed)");
        EXPECT_EQ(answer.substr(0, std::string_view(c.answer).size()), c.answer) << c.what;
        if (std::string_view(c.answer) != "welcome") {
            EXPECT_TRUE(client.WaitClosed()) << c.what;
        }
    }
    // Each link gets an id of its own, never the device's.
    RelayClient one(server.Port()), two(server.Port());
    const std::string g1 = one.Hello(a), g2 = two.Hello(a);
    EXPECT_TRUE(relay::IsGcid(g1) && relay::IsGcid(g2));
    EXPECT_NE(g1, g2);
    // The secret never reaches the log.
    const std::string log = ReadAll(dir.Path() + "/requests.log");
    EXPECT_NE(log.find("\"reason\":\"login\""), std::string::npos);
    EXPECT_EQ(log.find(a.secret), std::string::npos);
}

TEST(Relay, LinksPastTheLimitAreRefusedFull) {
    TempDir dir;
    ServerProcess server(dir.Path(), {"--relay-max-links", "1"});
    const RelayPlayer a = MakePlayer(server.Port(), "full-a");
    RelayClient first(server.Port());
    EXPECT_TRUE(relay::IsGcid(first.Hello(a)));
    RelayClient second(server.Port());
    EXPECT_EQ(second.Next(), "refused full");
    EXPECT_TRUE(second.WaitClosed());
}

TEST(Relay, PairsByModeCarryFramesInOrderBothWays) {
    TempDir dir;
    ServerProcess server(dir.Path(), {"--relay-rate", "0"});
    const RelayPlayer a = MakePlayer(server.Port(), "mode-a"), b = MakePlayer(server.Port(), "mode-b"),
                      c = MakePlayer(server.Port(), "mode-c");
    RelayClient ca(server.Port()), cb(server.Port()), cc(server.Port());
    const std::string gb = cb.Hello(b);
    cb.Send("find 4");  // another mode: never paired with these
    EXPECT_EQ(cb.Next(), "searching");
    const auto [ga, gc] = MatchByMode(ca, a, cc, c, 3);
    // Frames go both ways at once and arrive in order, the payload as it was sent.
    constexpr int kFrames = 500;
    for (int i = 0; i < kFrames; ++i) {
        ca.Send(relay::FormatSend(i % 2 == 0, "a " + std::to_string(i) + " \xc3\xa9|x"));
        cc.Send(relay::FormatSend(true, "c " + std::to_string(i)));
    }
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_EQ(cc.Next(), "msg a " + std::to_string(i) + " \xc3\xa9|x");
        ASSERT_EQ(ca.Next(), "msg c " + std::to_string(i));
    }
    // A search while matched or searching is refused; the link stays.
    ca.Send("find 3");
    EXPECT_EQ(ca.Next(), "failed busy");
    cb.Send("host 4");
    EXPECT_EQ(cb.Next(), "failed busy");
    cb.Send("leave");
    cb.Send("find 3");  // alone in mode 3 now: searching, and nobody hears of it
    EXPECT_EQ(cb.Next(), "searching");
    EXPECT_EQ(ca.Next(300ms), std::nullopt);
    EXPECT_EQ(cc.Next(300ms), std::nullopt);
}

TEST(Relay, FriendsJoinByCodeAndALeaveIsHeardAsGone) {
    TempDir dir;
    ServerProcess server(dir.Path());
    const RelayPlayer a = MakePlayer(server.Port(), "host-a"), b = MakePlayer(server.Port(), "host-b");
    RelayClient ca(server.Port()), cb(server.Port()), again(server.Port());
    const std::string ga = ca.Hello(a), gb = cb.Hello(b), gAgain = again.Hello(a);
    ca.Send("host 2");
    EXPECT_EQ(ca.Next(), "hosting " + a.code);  // the code from storage, not from the client
    again.Send("host 2");                       // the same player hosting twice
    EXPECT_EQ(again.Next(), "failed busy");
    again.Send("join " + a.code);  // nor does a player join itself
    EXPECT_EQ(again.Next(), "failed nohost");
    cb.Send("join " + b.code);  // nobody hosts with b's code
    EXPECT_EQ(cb.Next(), "failed nohost");
    cb.Send("join " + a.code);
    EXPECT_EQ(cb.Next(), "matched " + ga);
    EXPECT_EQ(ca.Next(), "matched " + gb);
    cb.Send(relay::FormatSend(true, "hi"));
    EXPECT_EQ(ca.Next(), "msg hi");
    cb.Send("leave");
    EXPECT_EQ(ca.Next(), "gone " + gb);
    // A frame sent before hearing of the end is late, not an offence; the link goes on.
    ca.Send(relay::FormatSend(true, "late"));
    ca.Send("leave");
    ca.Send("host 2");
    EXPECT_EQ(ca.Next(), "hosting " + a.code);
    // A join with something that is not a friend code is malformed.
    again.Send("join abc");
    EXPECT_EQ(again.Next(), "dropped malformed");
    EXPECT_TRUE(again.WaitClosed());
}

TEST(Relay, APeerCutOffOrSilentIsReportedGone) {
    TempDir dir;
    ServerProcess server(dir.Path(), {"--relay-timeout", "1", "--relay-heartbeat", "0.25", "--relay-hello-timeout", "1"});
    const int port = server.Port();
    const RelayPlayer a = MakePlayer(port, "cut-a"), b = MakePlayer(port, "cut-b"), c = MakePlayer(port, "cut-c"),
                      d = MakePlayer(port, "cut-d");
    {  // the link closed without a word
        RelayClient ca(port), cb(port);
        const auto [ga, gb] = MatchByMode(ca, a, cb, b, 5);
        cb.Kill();
        EXPECT_EQ(ca.Next(), "gone " + gb);
    }
    {  // a client that stops answering pings: its link dies by the heartbeat
        RelayClient cc(port);
        const std::string gc = cc.Hello(c);
        cc.Send("find 6");
        EXPECT_EQ(cc.Next(), "searching");
        SilentClient silent(port);
        silent.Send(relay::FormatHello(d.device, d.secret));
        const std::string welcome = silent.Read();
        silent.Send("find 6");
        EXPECT_EQ(silent.Read(), "searching");
        EXPECT_EQ(silent.Read(), "matched " + gc);
        EXPECT_EQ(cc.Next(), "matched " + welcome.substr(welcome.find(' ') + 1));
        EXPECT_EQ(cc.Next(), "gone " + welcome.substr(welcome.find(' ') + 1));
        // The honest client, which answers pings, stays.
        cc.Send("leave");
        cc.Send("find 6");
        EXPECT_EQ(cc.Next(), "searching");
    }
    {  // a link that never says hello is closed
        RelayClient mute(port);
        EXPECT_TRUE(mute.WaitClosed());
    }
    // One line for every link's end, with the reason; an open link does not hold up the stop.
    RelayClient open(port);
    EXPECT_TRUE(relay::IsGcid(open.Hello(a)));
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_TRUE(open.WaitClosed());
    EXPECT_EQ(open.CloseReason().code, websocket::close_code::going_away);
    const std::string log = ReadAll(dir.Path() + "/requests.log");
    for (const char* reason : {"lost", "timeout", "hello", "stop"})
        EXPECT_NE(log.find(std::string("\"reason\":\"") + reason + "\""), std::string::npos) << reason;
}

TEST(Relay, OffendersAreDroppedTheirPeersToldAndOthersPlayOn) {
    TempDir dir;
    ServerProcess server(dir.Path());
    const int port = server.Port();
    RelayClient h1(port), h2(port);
    MatchByMode(h1, MakePlayer(port, "honest-1"), h2, MakePlayer(port, "honest-2"), 1);
    struct Case {
        const char* what;
        std::vector<std::string> frames;
        bool binary = false;
        const char* answer;  // nullptr: a close without a word
        bool matched = true;
    };
    const std::string tooBig = relay::FormatSend(true, std::string(relay::kMaxFrame, 'x'));
    const Case cases[] = {
        {"a binary frame", {relay::FormatSend(true, "x")}, true, "dropped malformed"},
        {"an unknown verb", {"jump 3"}, false, "dropped malformed"},
        {"a bad argument", {"send 2 x"}, false, "dropped malformed"},
        {"no verb at all", {"\x01\x02"}, false, "dropped malformed"},
        {"a second hello", {"hello x y"}, false, "dropped malformed"},
        {"send before a match", {relay::FormatSend(true, "x")}, false, "dropped malformed", false},
        {"a frame over the limit", {tooBig}, false, "dropped oversized"},
        {"a flood", std::vector<std::string>(200, relay::FormatSend(false, "x")), false, "dropped flood"},
        {"broken UTF-8", {"send 1 \xff"}, false, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        const RelayPlayer po = MakePlayer(port, "offender-" + std::to_string(n));
        const RelayPlayer pv = MakePlayer(port, "victim-" + std::to_string(n));
        RelayClient offender(port), victim(port);
        std::string go;
        if (c.matched) {
            go = MatchByMode(offender, po, victim, pv, 2).first;
        } else {
            EXPECT_TRUE(relay::IsGcid(offender.Hello(po)));
        }
        for (const auto& f : c.frames) offender.Send(f, c.binary);
        std::optional<std::string> answer;
        do answer = offender.Next();
        while (answer && answer->rfind("msg ", 0) == 0);
        if (c.answer) {
            EXPECT_EQ(answer, c.answer) << c.what;
        } else {
            EXPECT_EQ(offender.CloseReason().code, websocket::close_code::bad_payload) << c.what;
        }
        EXPECT_TRUE(offender.WaitClosed()) << c.what;
        if (c.matched) {
            std::optional<std::string> told;
            do told = victim.Next();
            while (told && told->rfind("msg ", 0) == 0);  // what came before the flood's end
            EXPECT_EQ(told, "gone " + go) << c.what;
        }
        h1.Send(relay::FormatSend(true, std::to_string(n)));
        EXPECT_EQ(h2.Next(), "msg " + std::to_string(n)) << c.what;
        h2.Send(relay::FormatSend(true, std::to_string(n)));
        EXPECT_EQ(h1.Next(), "msg " + std::to_string(n)) << c.what;
    }
}

TEST(Relay, AReaderTooSlowForItsQueueIsCutOffAndItsPeerTold) {
    TempDir dir;
    ServerProcess server(dir.Path(), {"--relay-queue", "8", "--relay-rate", "0"});
    const int port = server.Port();
    const RelayPlayer a = MakePlayer(port, "fast-a"), b = MakePlayer(port, "slow-b");
    RelayClient fast(port);
    const std::string ga = fast.Hello(a);
    fast.Send("find 8");
    EXPECT_EQ(fast.Next(), "searching");
    SilentClient slow(port, 4096);
    slow.Send(relay::FormatHello(b.device, b.secret));
    const std::string welcome = slow.Read();
    const std::string gb = welcome.substr(welcome.find(' ') + 1);
    slow.Send("find 8");
    EXPECT_EQ(slow.Read(), "searching");
    EXPECT_EQ(slow.Read(), "matched " + ga);
    EXPECT_EQ(fast.Next(), "matched " + gb);
    // Frames it may lose first: far more than the socket buffers hold, so the queue fills and
    // they are let go, the link kept. Then frames it may not lose.
    const std::string payload(relay::kMaxFrame - 16, 'p');
    for (int i = 0; i < 3000; ++i) fast.Send(relay::FormatSend(false, payload));
    fast.Send(relay::FormatSend(false, "last"));
    EXPECT_EQ(fast.Next(500ms), std::nullopt) << "a slow reader keeps its link while only losable frames wait";
    for (int i = 0; i < 3000; ++i) fast.Send(relay::FormatSend(true, payload));
    EXPECT_EQ(fast.Next(20s), "gone " + gb);
    EXPECT_NE(ReadAll(dir.Path() + "/requests.log").find("\"reason\":\"slow\""), std::string::npos);
}

}  // namespace
