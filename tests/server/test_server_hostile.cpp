// Clients that misbehave: bodies and fields past their limits, broken encodings, a client that
// sends too slowly, and a flood from one address, which is refused while others are served.
// Every loop is bounded; nothing leaves loopback.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <thread>

#include "platform/text.h"
#include "server_process.h"

using namespace servertest;

namespace {

TEST(ServerHostile, LimitsAndEncodingsAreRefusedAndTheServerGoesOn) {
    TempDir dir;
    ServerProcess server(dir.Path(), {"--max-body", "8192"});
    Client client(server.Port());
    struct Case {
        const char* what;
        std::string target;
        std::string body;
        int status;
    };
    const Case cases[] = {
        {"body past the limit", kGame + "GameReport.php", std::string(9000, 'a'), 413},
        // A record of any length of play is taken (its opening kept): only the body bounds it.
        {"action past the body limit", kGame + "GameReport.php",
         ReportBody("h", "H", 1, 5, "2,,,0.35,,,40", std::string(9000, '1')), 413},
        {"action within the body limit, malformed", kGame + "GameReport.php",
         ReportBody("h", "H", 1, 5, "2,,,0.35,,,40", std::string(5000, '1')), 400},
        {"name past its field limit", kGame + "GameReport.php", ReportBody("h", std::string(300, 'n'), 1, 5), 413},
        {"broken escape in a query", kGame + "claiming.php?tag=%e&vcode=1", "", 400},
        {"broken escape in a form", "/System/Soards.php", "uID=a&tag=%%%", 400},
        {"field given twice", kGame + "claiming.php?tag=a&tag=b&vcode=1", "", 400},
        {"field without value", kGame + "claiming.php?tag", "", 400},
        {"number with trailing text", "/System/GRNs.php?num=5x", "", 400},
        {"number past 32 bits", "/System/GRNs.php?num=99999999999", "", 400},
        {"device id with a slash", kGame + "checkUnlocks.php?tag=a/b&DeviceID=a/b", "", 400},
        {"device id too long", kGame + "checkUnlocks.php?tag=" + std::string(65, 'd'), "", 413},
    };
    for (const Case& c : cases) {
        Reply r = c.body.empty() ? client.Get(c.target) : client.Post(c.target, c.body);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.body, "-1") << c.what;  // never an internal text
    }
    // A name with control characters and broken UTF-8 is stored clean.
    EXPECT_EQ(client.Post(kGame + "GameReport.php", ReportBody("h", "Ev\x01il\xff\n", 1, 5)).status, 200);
    Reply r = client.Post(kGame + "GameRetrieve.php", RetrieveBody("other", 1));
    auto head = engine::text::Split(engine::text::Split(r.body, ",,,,")[0], ',');
    ASSERT_EQ(head.size(), 4u);
    EXPECT_EQ(head[2], "Evil");
    // A header block past its limit closes with an error, not a crash.
    EXPECT_EQ(client.Get("/health?" + std::string(10000, 'x')).status, 431);
    EXPECT_EQ(Client(server.Port()).Get("/health").body, "ok");
}

TEST(ServerHostile, SlowClientIsCutOffWithoutHoldingOthers) {
    TempDir dir;
    ServerProcess server(dir.Path(), {"--read-timeout", "1", "--threads", "1"});
    // The slow client opens a connection and sends half a request line, then nothing more.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(server.Port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const char partial[] = "GET /health HTTP/1.1\r\nHost: x\r\n";
    ASSERT_GT(::send(fd, partial, sizeof partial - 1, 0), 0);
    // With one worker thread the others are still answered at once.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Client(server.Port()).Get("/health").body, "ok");
    // The server closes the slow connection (a bounded wait: at most 20 seconds).
    timeval tv{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buffer[256];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    EXPECT_EQ(n, 0) << "the connection should be closed, not answered or left open";
    ::close(fd);
}

TEST(ServerHostile, FloodFromOneAddressIsRefusedWhileOthersAreServed) {
    TempDir dir;
    // Slow refills, so that the counts hold however slowly a loaded machine sends.
    ServerProcess server(dir.Path(), {"--rate-address", "1", "--rate-address-burst", "20", "--rate-device", "1",
                                      "--rate-device-burst", "30"});
    Client flood(server.Port(), "127.0.0.1");
    int refused = 0, served = 0;
    std::string retryAfter;
    for (int i = 0; i < 60; ++i) {
        Reply r = flood.Get(CheckUnlocksPath("flood" + std::to_string(i)));
        if (r.status == 429) {
            ++refused;
            retryAfter = r.retryAfter;
            EXPECT_EQ(r.body, "-1");
        } else if (r.status == 200) {
            ++served;
        }
    }
    EXPECT_GE(refused, 30);
    EXPECT_GE(served, 20);
    EXPECT_EQ(retryAfter, "1");
    // Another address is still answered.
    Client other(server.Port(), "127.0.0.2");
    EXPECT_EQ(other.Get(CheckUnlocksPath("calm")).status, 200);
    // One device spread over addresses is limited as a device.
    int deviceRefused = 0;
    for (int i = 0; i < 40; ++i) {
        Client c(server.Port(), "127.0.1." + std::to_string(1 + i));
        if (c.Get(CheckUnlocksPath("greedy")).status == 429) ++deviceRefused;
    }
    EXPECT_GE(deviceRefused, 5);
}

// Behind the trusted proxy the address limit counts the caller the proxy names last; from
// anyone else the header is the client's word and ignored, and a malformed one counts as the
// proxy itself.
TEST(ServerHostile, AddressLimitCountsTheCallerTheTrustedProxyNames) {
    TempDir dir;
    ServerProcess server(dir.Path(), {"--trusted-proxy", "127.0.0.1", "--rate-address", "0.001",
                                      "--rate-address-burst", "2"});
    struct Case {
        const char* what;
        const char* from;
        std::vector<std::string> headers;  // one request each
        std::vector<int> statuses;
    };
    const Case cases[] = {
        {"one caller through the proxy", "127.0.0.1", {"10.0.0.1", "10.0.0.1", "10.0.0.1"}, {200, 200, 429}},
        {"the last hop counts, not what the client wrote", "127.0.0.1",
         {"10.0.0.9, 10.0.0.2", "10.0.0.8, 10.0.0.2", "10.0.0.2"}, {200, 200, 429}},
        {"another caller has a budget of its own", "127.0.0.1", {"10.0.0.3"}, {200}},
        {"not the proxy: the header is ignored", "127.0.0.2", {"10.0.1.1", "10.0.1.2", "10.0.1.3"}, {200, 200, 429}},
        {"malformed: the proxy's own budget", "127.0.0.1", {"junk", "", "10.0.0.300"}, {200, 200, 429}},
    };
    int device = 0;
    for (const Case& c : cases)
        for (size_t i = 0; i < c.headers.size(); ++i) {
            Client client(server.Port(), c.from);
            client.SetForwardedFor(c.headers[i]);
            EXPECT_EQ(client.Get(CheckUnlocksPath("fwd" + std::to_string(device++))).status, c.statuses[i])
                << c.what << ", request " << i + 1;
        }
}

TEST(ServerHostile, SigtermFinishesRequestsInFlight) {
    TempDir dir;
    ServerProcess server(dir.Path());
    // Clients keep posting scores while the server is told to stop; every request gets an answer
    // or a refused connection, never a cut-off answer, and the server exits with status 0.
    std::atomic<int> answered{0}, cut{0};
    std::vector<std::thread> clients;
    const int port = server.Port();
    for (int t = 0; t < 4; ++t)
        clients.emplace_back([&, t] {
            Client c(port);
            for (int i = 0; i < 200; ++i) {
                Reply r = c.Post("/System/Soards.php", ScoreBody("d" + std::to_string(t), "D", 1, i));
                if (r.status == 200) ++answered;
                else if (r.status != 0) ++cut;
                if (r.status == 0) break;
            }
        });
    for (int i = 0; i < 5000 && answered.load() < 40; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(server.Stop(), 0);
    for (auto& t : clients) t.join();
    EXPECT_EQ(cut.load(), 0);
}

}  // namespace
