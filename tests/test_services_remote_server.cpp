// The unlock check, prize claims and operator gifts against the real game server, each launch
// a run of the headless game on the device's own data folder: the first launch gets a friend
// code and a server time, a claim is granted once per period and refused inside it, a gift is
// paid once across launches, and a server that is down, slow or answers garbage loses nothing
// and pays nothing twice.
#include <chrono>
#include <cstdio>
#include <thread>
#include <ctime>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "online_match_fixture.h"
#include "platform/datetime.h"
#include "platform/text.h"
#ifdef QV_SERVER_BIN
#include "server/server_process.h"
#endif

namespace {

#ifdef QV_SERVER_BIN
using online::HeadlessDevice;

std::string Launch(const std::string& device, const std::string& date) {
    return "screen 960 640 163\ndevice-id " + device + "\ndate " + date + "\nstart\nframes 2";
}
// The welcome tutorial up to its first prize, which needs no server.
const char* const kTutorialPrize =
    "seconds 3\npress Popup1\nseconds 1\npress TickerGetMore\nseconds 1\npress StorePrize\nseconds 3\n"
    "press Popup1\nseconds 1";

// A save-store value as the query prints it ("save KEY VALUE").
std::string Saved(HeadlessDevice& d, const std::string& key, const std::string& type) {
    std::string out = d.Run("save " + key + " " + type);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    const std::string head = "save " + key + " ";
    return out.rfind(head, 0) == 0 ? out.substr(head.size()) : out;
}
int Gold(HeadlessDevice& d) { return engine::text::IntOr(Saved(d, "Currency", "int"), -1, "gold"); }

// Frames at about the wall clock's pace until no web request is pending.
void Settle(HeadlessDevice& d) {
    for (int i = 0; i < 3000 && d.Run("wait-requests 0").rfind("wait-requests pending", 0) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        d.Run("frames 1");
    }
}

// The store's claim; the answer is waited for as long as it travels.
void Claim(HeadlessDevice& d, bool settle = true) {
    d.Run("press TickerGetMore\nseconds 1\npress StorePrize\nframes 2");
    if (settle) Settle(d);
    d.Run("seconds 1");
    if (d.Active("Popup1")) d.Run("press Popup1\nseconds 1");  // "claimed, come back later"
}

// What "qv_server admin show" tells of a device: the value after `field` + " ".
std::string Shown(const std::string& data, const std::string& device, const std::string& field) {
    const std::string cmd = std::string(QV_SERVER_BIN) + " admin show " + device + " --data " + data + " 2>/dev/null";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) {
            std::string line = buf;
            if (line.rfind(field + " ", 0) == 0) out = line.substr(field.size() + 1, line.find('\n') - field.size() - 1);
        }
        ::pclose(p);
    }
    return out;
}

TEST(RemoteServer, FirstLaunchClaimsAndAGiftPaidOnceAcrossLaunches) {
    servertest::TempDir tmp;
    servertest::ServerProcess server(tmp.Path() + "/server");
    ASSERT_NE(server.Port(), 0);
    const std::string root = "http://127.0.0.1:" + std::to_string(server.Port());
    const std::string data = tmp.Path() + "/device";
    int gold = 0;
    {
        HeadlessDevice d(data, root);
        d.Run(Launch("remote_one", "12/24/2026 6:00:00 PM"));
        Settle(d);
        // The friend code the server made for this device, and the server's time now.
        const std::string code = Saved(d, "code", "text");
        EXPECT_EQ(code.size(), 6u);
        EXPECT_EQ(code, Shown(server.Data(), "remote_one", "code"));
        const std::string log = d.Run("log");
        const size_t at = log.find("Server time ");
        ASSERT_NE(at, std::string::npos) << log;
        engine::DateTime serverTime;
        ASSERT_TRUE(engine::ParseEnUs(log.substr(at + 12, log.find('\n', at) - at - 12), serverTime));
        const engine::DateTime now = engine::DateTime::FromEpochMilliseconds(int64_t(std::time(nullptr)) * 1000);
        EXPECT_LT(std::abs(now - serverTime), 300.0);
        EXPECT_NE(log.find("Unlock check completed\n"), std::string::npos);

        // The tutorial's prize is the device's; the next claim an hour later is the server's.
        d.Run(kTutorialPrize);
        gold = Gold(d);
        EXPECT_EQ(gold, 50);
        d.Run("pause\nadvance-clock 3700\nresume");  // long enough to refresh time and profile
        Settle(d);
        Claim(d);
        const int granted = Gold(d) - gold;
        EXPECT_GE(granted, 20);
        EXPECT_LE(granted, 30);
        gold += granted;
        // Another hour on the device's clock, but not on the server's: refused.
        const std::string lastPrize = Saved(d, "LastPrize", "date");
        d.Run("pause\nadvance-clock 3700\nresume");
        Settle(d);
        Claim(d);
        EXPECT_EQ(Gold(d), gold);
        EXPECT_EQ(Saved(d, "LastPrize", "date"), lastPrize);
        EXPECT_FALSE(d.Active("Loading"));
    }

    // An operator's gift is paid at the next launch, once.
    ASSERT_EQ(servertest::Admin(server.Data(), "gift remote_one 0 500"), 0);
    for (int launch = 0; launch < 2; ++launch) {
        HeadlessDevice d(data, root);
        d.Run(Launch("remote_one", "12/24/2026 9:00:00 PM"));
        Settle(d);
        d.Run("seconds 1");
        EXPECT_EQ(Gold(d), gold + 500) << "launch " << launch;
        EXPECT_EQ(d.Ask("text TickerCurrency"), std::to_string(gold + 500));
        EXPECT_EQ(Saved(d, "PDelivery0", "int"), "0");
    }
    EXPECT_NE(Shown(server.Data(), "remote_one", "gift 1:").find("paid"), std::string::npos);
}

// Launches against a server that is down, one that never answers (past 16 seconds of the
// virtual clock) and one that answers garbage: the unlock check completes unsuccessfully, a
// claim hides its overlay and pays nothing. The gift that waited meanwhile is paid once the
// real server answers again, and only once.
TEST(RemoteServer, DownSlowOrGarbageServersLoseNothingAndPayNothingTwice) {
    servertest::TempDir tmp;
    servertest::ServerProcess server(tmp.Path() + "/server");
    ASSERT_NE(server.Port(), 0);
    const std::string root = "http://127.0.0.1:" + std::to_string(server.Port());
    const std::string data = tmp.Path() + "/device";
    {
        HeadlessDevice d(data, root);
        d.Run(Launch("remote_two", "12/24/2026 6:00:00 PM"));
        Settle(d);
        d.Run(kTutorialPrize);
        ASSERT_EQ(Gold(d), 50);
    }
    ASSERT_EQ(servertest::Admin(server.Data(), "gift remote_two 3 300"), 0);

    online::StubServer slow("", true);
    online::StubServer garbage("<html>busy</html>");
    online::StubServer truncated("10:ABCD");
    struct Case { std::string what, root; bool slow; };
    const Case cases[] = {
        {"down", "http://127.0.0.1:" + std::to_string(online::ClosedPort()), false},
        {"slow", slow.Root(), true},
        {"garbage", garbage.Root(), false},
        {"a short profile answer", truncated.Root(), false},
    };
    int hour = 8;
    for (const Case& c : cases) {
        HeadlessDevice d(data, c.root);
        d.Run(Launch("remote_two", "12/24/2026 " + std::to_string(hour++) + ":00:00 PM"));  // an hour on
        if (c.slow) {
            d.Run("seconds 15.9");
            EXPECT_EQ(d.Run("log").find("Unlock check completed"), std::string::npos) << c.what;
            d.Run("seconds 0.2");
        } else {
            Settle(d);
        }
        EXPECT_NE(d.Run("log").find("Unlock check completed unsuccessfully"), std::string::npos) << c.what;
        Claim(d, !c.slow);
        if (c.slow) {
            EXPECT_TRUE(d.Active("Loading")) << c.what;
            d.Run("seconds 16");
        }
        EXPECT_FALSE(d.Active("Loading")) << c.what;
        EXPECT_EQ(Gold(d), 50) << c.what;
        EXPECT_EQ(Saved(d, "code", "text"), Shown(server.Data(), "remote_two", "code")) << c.what;
    }
    EXPECT_NE(Shown(server.Data(), "remote_two", "gift 1:").find("waiting"), std::string::npos);

    for (int launch = 0; launch < 2; ++launch) {
        HeadlessDevice d(data, root);
        d.Run(Launch("remote_two", "12/25/2026 1:00:00 AM"));
        Settle(d);
        d.Run("seconds 1");
        EXPECT_EQ(Gold(d), 350) << "launch " << launch;
        EXPECT_EQ(Saved(d, "PDelivery3", "int"), "0");
    }
}

// The headless runtime's --server wins over QV_SERVER_ROOT.
TEST(RemoteServer, TheServerOptionWinsOverTheEnvironment) {
    online::StubServer stub("3:ABC123::1798135200");
    servertest::TempDir tmp;
    const std::string script = tmp.Path() + "/launch.txt";
    {
        std::ofstream(script) << "screen 960 640 163\ndevice-id remote_opt\nstart 1\nwait-requests 100000\n";
    }
    const std::string cmd = "QV_SERVER_ROOT=http://127.0.0.1:1 " + std::string(QV_HEADLESS_BIN) + " --data-dir " +
                            tmp.Path() + "/data --server " + stub.Root() + " " + script + " > /dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    for (int i = 0; i < 500 && stub.Requests() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(stub.Requests(), 1);
    const std::string bad = std::string(QV_HEADLESS_BIN) + " --server ftp://x " + script + " > /dev/null 2>&1";
    EXPECT_NE(std::system(bad.c_str()), 0);
}
#endif

}  // namespace
