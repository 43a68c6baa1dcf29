// The HTTP client: the fake transport the game's tests rely on, and the libcurl transport
// against a tiny HTTP/1.1 server on the loopback interface.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/http.h"

using namespace engine;

namespace {

// Polls until the request is done, at most maxPolls frames of about 10 ms.
bool PollUntilDone(const HttpRequestPtr& request, int maxPolls = 500) {
    // With the default of 500 polls and 10 ms of sleep, the wait lasts about five seconds at most.
    // The sleep is skipped once the request is done, and a request that is already done is not
    // polled at all.
    for (int i = 0; i < maxPolls && !request->IsDone(); ++i) {
        Http::Poll();
        if (!request->IsDone()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return request->IsDone();
}

// Http keeps its transport and active requests in static state. Shutting it down on both sides
// keeps one test's requests and routes out of the next.
class HttpTest : public ::testing::Test {
protected:
    void SetUp() override { Http::Shutdown(); }
    void TearDown() override { Http::Shutdown(); }
};

TEST_F(HttpTest, FormEncodingEscapesEverythingButUnreservedBytes) {
    struct Case {
        std::string text, encoded;
    } cases[] = {
        {"Abc-09._*", "Abc-09._*"},
        {"Joe Bloggs", "Joe+Bloggs"},
        {"a&b=c+d%e/f?g:h", "a%26b%3Dc%2Bd%25e%2Ff%3Fg%3Ah"},
        {"\xC3\xA9~\n", "%C3%A9%7E%0A"},
        {"", ""},
    };
    // A space becomes a plus sign, so a real plus has to become %2B to stay distinct. Text outside
    // ASCII is escaped byte by byte, which turns the two bytes of one accented letter into %C3%A9.
    // The tilde is escaped as well.
    for (const auto& c : cases) EXPECT_EQ(Http::FormEncode(c.text), c.encoded) << c.text;
    // Names are encoded like values, and an empty value keeps its equals sign.
    EXPECT_EQ(Http::FormBody({{"k y", "v"}, {"empty", ""}, {"n", "1:2"}}), "k+y=v&empty=&n=1%3A2");
}

TEST_F(HttpTest, FakeRecordsRequestsInOrderAndHandlerSeesFields) {
    auto& fake = FakeHttpTransport::Install();
    // The route is a prefix, so this one handler answers both the post and the get below.
    fake.Handle("https://example.test/System/", [](HttpMethod method, const std::string& url, const HttpFields& f) {
        std::string joined;
        for (const auto& [name, value] : f) joined += name + "=" + value + ";";
        return FakeHttpAnswer{(method == HttpMethod::Post ? "post:" : "get:") + joined};
    });
    HttpFields fields = {{"SystemName", "FootballQuorvane"}, {"DeviceID", "dev 1"}, {"GameMode", "1"}};
    auto post = Http::PostForm("https://example.test/System/FootballQuorvane/GameRetrieve.php", fields);
    auto get = Http::Get("https://example.test/System/Boards.php?game=x");

    EXPECT_FALSE(post->IsDone());  // answers arrive only through Poll
    Http::Poll();
    ASSERT_TRUE(post->IsDone());
    EXPECT_EQ(post->Error(), "");
    EXPECT_EQ(post->Text(), "post:SystemName=FootballQuorvane;DeviceID=dev 1;GameMode=1;");
    // The query string stays part of the URL and is not split into fields, so the handler had
    // nothing to join.
    EXPECT_EQ(get->Text(), "get:");

    ASSERT_EQ(fake.Requests().size(), 2u);
    EXPECT_EQ(fake.Requests()[0].method, HttpMethod::Post);
    EXPECT_EQ(fake.Requests()[0].url, "https://example.test/System/FootballQuorvane/GameRetrieve.php");
    // The fake records the fields as they were passed, before any form encoding.
    EXPECT_EQ(fake.Requests()[0].fields, fields);
    EXPECT_EQ(fake.Requests()[1].method, HttpMethod::Get);
    EXPECT_TRUE(fake.Requests()[1].fields.empty());
}

TEST_F(HttpTest, FakeDelayHoldsTheAnswerForThatManyPolls) {
    auto& fake = FakeHttpTransport::Install();
    // The third value is the delay: two polls pass without an answer and the third delivers it.
    fake.Answer("u", {"late", 200, 2});
    auto request = Http::Get("u");
    Http::Poll();
    Http::Poll();
    EXPECT_FALSE(request->IsDone());
    Http::Poll();
    ASSERT_TRUE(request->IsDone());
    EXPECT_EQ(request->Text(), "late");
    EXPECT_EQ(fake.PendingCount(), 0u);
}

TEST_F(HttpTest, FakeRoutesAndErrors) {
    auto& fake = FakeHttpTransport::Install();
    // Routes overlap here. An exact route wins over a prefix that also matches, and the longer
    // prefix wins over the shorter one. Each call returns the fake, which allows the chain.
    fake.AnswerPrefix("http://s/", {"short prefix"})
        .AnswerPrefix("http://s/System/", {"long prefix"})
        .Answer("http://s/System/exact", {"exact"})
        .Answer("http://s/down", FakeHttpAnswer::Failure("Connection refused"))
        .Answer("http://s/gone", {"not here", 404})
        .Answer("http://s/broken", {"", 500});
    struct Case {
        std::string url, text, error;
    } cases[] = {
        {"http://s/System/exact", "exact", ""},
        {"http://s/System/other", "long prefix", ""},
        {"http://s/x", "short prefix", ""},
        {"http://s/down", "", "Connection refused"},
        {"http://s/gone", "not here", "HTTP 404"},
        {"http://s/broken", "", "HTTP 500"},
        {"http://elsewhere/", "", "HTTP 404"},
    };
    std::vector<HttpRequestPtr> requests;
    for (const auto& c : cases) requests.push_back(Http::Get(c.url));
    Http::Poll();
    for (size_t i = 0; i < requests.size(); ++i) {
        ASSERT_TRUE(requests[i]->IsDone()) << cases[i].url;
        EXPECT_EQ(requests[i]->Text(), cases[i].text) << cases[i].url;
        EXPECT_EQ(requests[i]->Error(), cases[i].error) << cases[i].url;
    }
}

TEST_F(HttpTest, AbortAndMissingTransportEndWithErrors) {
    auto& fake = FakeHttpTransport::Install();
    fake.Answer("u", {"never seen", 200, 3});
    auto aborted = Http::Get("u");
    // Abort finishes the request at once, without a poll, and takes it out of the fake's pending
    // list.
    aborted->Abort();
    EXPECT_TRUE(aborted->IsDone());
    EXPECT_EQ(aborted->Error(), "Aborted");
    EXPECT_EQ(fake.PendingCount(), 0u);
    // Five polls outlast the delay of three, so a late answer would have shown up in the text by
    // now.
    for (int i = 0; i < 5; ++i) Http::Poll();
    EXPECT_EQ(aborted->Text(), "");

    // Even without a transport, the request fails on the next poll and not inside Get, so callers
    // see the same timing in both cases.
    Http::SetTransport(nullptr);
    auto orphan = Http::Get("u");
    EXPECT_FALSE(orphan->IsDone());
    Http::Poll();
    ASSERT_TRUE(orphan->IsDone());
    EXPECT_EQ(orphan->Error(), "No HTTP transport");
    EXPECT_EQ(Http::ActiveCount(), 0u);
}

// A one-connection-at-a-time HTTP/1.1 server on 127.0.0.1 with a few fixed routes.
class TinyServer {
public:
    // One request as it arrived. The head holds the request line and headers without the blank
    // line that ends them.
    struct Seen {
        std::string method, path, head, body;
    };

    // Binds to port 0, which makes the system choose a free port, and reads the chosen number back
    // with getsockname. If any step fails, the port stays 0 and no thread is started; CurlTest
    // checks for that value. The thread starts last, when the socket is already listening.
    TinyServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }

    // The flag is set first so that the loop in Serve can end, and the thread is joined before the
    // socket is closed because the loop still polls it.
    ~TinyServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }

    int Port() const { return port_; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Returns a copy made under the lock, since the server thread may be appending to the list at
    // the same moment.
    std::vector<Seen> Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    void Serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            // Waiting at most 20 ms at a time lets an idle server notice the stop flag soon, where
            // a plain accept would block until a client came.
            if (::poll(&p, 1, 20) <= 0) continue;
            int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            Handle(client);
            ::close(client);
        }
    }

    // Reads one request (head and Content-Length body), bounded in time and size.
    static bool ReadRequest(int client, std::string& head, std::string& body) {
        // Collects bytes until the blank line has arrived and then as many body bytes as the
        // header announced. A request may come in several pieces, so both conditions are checked
        // again on every round. Each of the 200 rounds waits up to 20 ms, which bounds a silent
        // client to about four seconds.
        std::string data;
        size_t headEnd = std::string::npos, want = 0;
        for (int rounds = 0; rounds < 200; ++rounds) {
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + want) break;
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char buffer[4096];
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            data.append(buffer, size_t(n));
            // The length is looked for once, when the end of the head first appears. A match
            // beyond the head is ignored, because it would be body text. Without the header the
            // wanted length stays 0, as for a GET.
            if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
                size_t at = data.find("Content-Length: ");
                if (at != std::string::npos && at < headEnd) want = std::stoul(data.substr(at + 16));
            }
        }
        // Reached after the last round as well, so an incomplete request is refused here and is
        // not recorded.
        if (headEnd == std::string::npos || data.size() < headEnd + 4 + want) return false;
        head = data.substr(0, headEnd);
        body = data.substr(headEnd + 4, want);
        return true;
    }

    void Handle(int client) {
        Seen seen;
        if (!ReadRequest(client, seen.head, seen.body)) return;
        // For "GET /hello HTTP/1.1" the spaces are at 3 and 10, which gives the method "GET" and a
        // path of 10 - 3 - 1 = 6 characters, "/hello".
        size_t space = seen.head.find(' ');
        seen.method = seen.head.substr(0, space);
        seen.path = seen.head.substr(space + 1, seen.head.find(' ', space + 1) - space - 1);
        {
            // The request is recorded before the answer is sent, so a client that has its answer
            // can rely on finding the request in the list. The lock covers only this step.
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back(seen);
        }
        std::string status = "200 OK", extra, body;
        if (seen.path == "/hello") {
            body = "1:hello:world";
        } else if (seen.path == "/form") {
            body = "ok";
        } else if (seen.path == "/redirect") {
            status = "302 Found";
            extra = "Location: /hello\r\n";
        } else {
            status = "404 Not Found";
            body = "nope";
        }
        // Content-Length tells the client where the body ends, and "Connection: close" matches the
        // server closing the socket after each answer. A redirected client therefore connects
        // again for the second request.
        std::string answer = "HTTP/1.1 " + status + "\r\n" + extra + "Content-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

// Decodes application/x-www-form-urlencoded the way a server does.
HttpFields DecodeForm(const std::string& body) {
    auto decode = [](const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '+') out += ' ';
            else if (s[i] == '%' && i + 2 < s.size()) {
                out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += s[i];
            }
        }
        return out;
    };
    HttpFields fields;
    if (body.empty()) return fields;
    size_t start = 0;
    // For "a=1&b=" the start moves from 0 to 4 and then to 7, past the size of 6, which ends the
    // loop. A pair without an equals sign becomes a name with an empty value.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        std::string pair = body.substr(start, end - start);
        size_t eq = pair.find('=');
        fields.push_back({decode(pair.substr(0, eq)), eq == std::string::npos ? "" : decode(pair.substr(eq + 1))});
        start = end + 1;
    }
    return fields;
}

// Runs the real transport against the local server. The server is a member, so it exists before
// SetUp and outlives TearDown, which shuts the client down first.
class CurlTest : public HttpTest {
protected:
    void SetUp() override {
        HttpTest::SetUp();
        // A server that failed to start ends the test here, before any request is made to port 0.
        ASSERT_NE(server_.Port(), 0);
        Http::SetTransport(MakeCurlTransport());
    }
    TinyServer server_;
};

TEST_F(CurlTest, GetCompletesOnlyThroughPoll) {
    auto request = Http::Get(server_.Url("/hello"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the server would have answered by now
    EXPECT_FALSE(request->IsDone());
    // The request has not even reached the server, so the transfer itself is driven by Poll and
    // not by a background thread.
    EXPECT_TRUE(server_.Requests().empty());
    ASSERT_TRUE(PollUntilDone(request));
    EXPECT_EQ(request->Error(), "");
    EXPECT_EQ(request->Status(), 200);
    EXPECT_EQ(request->Text(), "1:hello:world");
    auto seen = server_.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_NE(seen[0].head.find("User-Agent: FootballQuorvane\r\n"), std::string::npos);
}

TEST_F(CurlTest, FormPostArrivesEncodedInOrder) {
    HttpFields fields = {{"SystemName", "FootballQuorvane"},
                         {"Name", "Joe Bloggs & Co"},
                         {"Record", "1.2,-3,4,,5:6=7+8%"},
                         {"Empty", ""},
                         {"Unicode", "J\xC3\xBCrgen"}};
    auto request = Http::PostForm(server_.Url("/form"), fields);
    ASSERT_TRUE(PollUntilDone(request));
    EXPECT_EQ(request->Error(), "");
    EXPECT_EQ(request->Text(), "ok");
    auto seen = server_.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_NE(seen[0].head.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
    // The commas, colon, equals sign, plus and percent in the record are all escaped, so they
    // cannot be taken for separators of the form. Decoding the body must give back the same fields
    // in the same order.
    EXPECT_EQ(seen[0].body,
              "SystemName=FootballQuorvane&Name=Joe+Bloggs+%26+Co&Record=1.2%2C-3%2C4%2C%2C5%3A6%3D7%2B8%25"
              "&Empty=&Unicode=J%C3%BCrgen");
    EXPECT_EQ(DecodeForm(seen[0].body), fields);
}

TEST_F(CurlTest, RedirectIsFollowed) {
    auto request = Http::Get(server_.Url("/redirect"));
    ASSERT_TRUE(PollUntilDone(request));
    EXPECT_EQ(request->Error(), "");
    EXPECT_EQ(request->Text(), "1:hello:world");
}

TEST_F(CurlTest, FailuresReportErrorText) {
    // A port that was just free: nothing listens there.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at zero, so bind picks a free one. The socket never listens and is closed
    // again before the port number is used.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    ::close(probe);
    std::string refusedUrl = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/hello";

    auto missing = Http::Get(server_.Url("/missing"));
    auto refused = Http::Get(refusedUrl);
    auto unsupported = Http::Get("file:///etc/hostname");
    // Polling serves every active request, so waiting for one of them moves the others forward
    // too.
    for (const auto& r : {missing, refused, unsupported}) ASSERT_TRUE(PollUntilDone(r)) << r->Url();
    EXPECT_EQ(missing->Error(), "HTTP 404");
    EXPECT_EQ(missing->Text(), "nope");
    EXPECT_NE(refused->Error(), "");
    // A status of 0 means no HTTP answer was received, in contrast to the 404, which has both a
    // status and a body.
    EXPECT_EQ(refused->Status(), 0);
    EXPECT_NE(unsupported->Error(), "");
    EXPECT_EQ(unsupported->Text(), "");
}

}  // namespace
