// Runs the real qv_server for a test: a private data folder, a free loopback port (the server
// binds port 0 and writes the port it got), and a stop that always happens, by SIGTERM and
// then, if it hangs, SIGKILL. Plus a small HTTP client on Beast that speaks to it.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "server/storage.h"
#include "services/protocol.h"

namespace servertest {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// A throw-away folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-server-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

struct Reply {
    int status = 0;  // 0: no answer (connection refused or closed)
    std::string body;
    std::string retryAfter;
};

class ServerProcess {
public:
    // Starts qv_server on `data` with the settings `args` ("--key", "value", ...).
    ServerProcess(const std::string& data, std::vector<std::string> args = {}) : data_(data) { Start(std::move(args)); }
    ~ServerProcess() { Stop(); }

    void Start(std::vector<std::string> args) {
        const std::string portFile = data_ + "/port";
        std::filesystem::create_directories(data_);
        std::filesystem::remove(portFile);
        std::vector<std::string> argv = {QV_SERVER_BIN, "--listen", "127.0.0.1:0", "--data", data_, "--port-file",
                                         portFile, "--log", data_ + "/requests.log", "--threads", "2",
                                         "--rate-address", "0", "--rate-device", "0"};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            std::vector<char*> raw;
            for (auto& a : argv) raw.push_back(a.data());
            raw.push_back(nullptr);
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
        for (int i = 0; i < 500 && port_ == 0; ++i) {  // at most 10 seconds
            std::ifstream in(portFile);
            int p = 0;
            if (in >> p && p > 0) port_ = p;
            else std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_NE(port_, 0) << "qv_server did not start";
    }

    // SIGTERM, then SIGKILL after 10 seconds; answers the exit status (-1 when it was killed).
    int Stop() {
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 1000; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                port_ = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Kill9();
        return -1;
    }

    void Kill9() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
        port_ = 0;
    }

    int Port() const { return port_; }
    const std::string& Data() const { return data_; }

private:
    std::string data_;
    pid_t pid_ = 0;
    int port_ = 0;
};

// Runs "qv_server admin ..." on the same data folder (or database, with "--db URL" in
// `options`); answers its exit status.
inline int Admin(const std::string& data, const std::string& words, const std::string& options = "") {
    const std::string cmd = std::string(QV_SERVER_BIN) + " admin " + words + " --data " + data + " " + options +
                            " > /dev/null 2>&1";
    return std::system(cmd.c_str());
}

// One keep-alive connection, optionally from a chosen loopback source address.
class Client {
public:
    explicit Client(int port, const std::string& from = "") : port_(port), from_(from) {}
    // A header sent with every request from now on ("" for none), as a reverse proxy adds one.
    void SetForwardedFor(const std::string& value) { forwardedFor_ = value; }

    Reply Send(http::verb verb, const std::string& target, const std::string& body = "") {
        try {
            if (!stream_) Connect();
            http::request<http::string_body> req{verb, target, 11};
            req.set(http::field::host, "127.0.0.1");
            if (!forwardedFor_.empty()) req.set("X-Forwarded-For", forwardedFor_);
            req.keep_alive(true);
            if (verb == http::verb::post) {
                req.set(http::field::content_type, "application/x-www-form-urlencoded");
                req.body() = body;
                req.prepare_payload();
            }
            http::write(*stream_, req);
            beast::flat_buffer buffer;
            http::response_parser<http::string_body> parser;
            parser.body_limit(1 << 24);
            http::read(*stream_, buffer, parser);
            auto& res = parser.get();
            Reply r{static_cast<int>(res.result_int()), res.body(), std::string(res[http::field::retry_after])};
            if (!res.keep_alive()) stream_.reset();
            return r;
        } catch (const std::exception&) {
            stream_.reset();
            return {};
        }
    }
    Reply Get(const std::string& target) { return Send(http::verb::get, target); }
    Reply Post(const std::string& target, const std::string& body) { return Send(http::verb::post, target, body); }

private:
    void Connect() {
        stream_ = std::make_unique<beast::tcp_stream>(ioc_);
        auto& socket = stream_->socket();
        socket.open(tcp::v4());
        if (!from_.empty()) socket.bind(tcp::endpoint(net::ip::make_address(from_), 0));
        stream_->expires_after(std::chrono::seconds(20));
        socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)));
    }

    net::io_context ioc_;
    int port_;
    std::string from_;
    std::string forwardedFor_;
    std::unique_ptr<beast::tcp_stream> stream_;
};

// ---- the game's requests, formed as the game forms them ----
inline std::string Form(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body;
    for (const auto& [k, v] : fields) body += (body.empty() ? "" : "&") + protocol::EscapeURL(k) + "=" + protocol::EscapeURL(v);
    return body;
}

inline const std::string kGame = "/System/FootballQuorvane/";

inline std::string CheckUnlocksPath(const std::string& device) {
    return kGame + "checkUnlocks.php?tag=" + device + "&DeviceID=" + device;
}
inline std::string ClaimPath(const std::string& device) {
    return kGame + "claiming.php?tag=" + protocol::EscapeURL(device) + "&vcode=" +
           protocol::VcodeText(protocol::ClaimVcodeFor(device));
}
inline std::string FriendsPath(const std::string& device, const std::string& code) {
    return kGame + "friends.php?tag=" + protocol::EscapeURL(device) + "&code=" + code + "&vcode=" +
           protocol::VcodeText(protocol::FriendVcodeFor(device, code));
}
inline std::string ScoreBody(const std::string& device, const std::string& name, int cat, int score) {
    const std::string tag = protocol::EscapeURL(name);
    return Form({{"uID", device}, {"tag", tag}, {"game", "FootballQuorvane"}, {"cat", std::to_string(cat)},
                 {"score", std::to_string(score)},
                 {"vcode", protocol::VcodeText(protocol::ScoreVcodeFor(tag, "FootballQuorvane", cat, score))}});
}
inline std::string BoardsPath(const std::string& device, int cat) {
    return "/System/Boards.php?game=FootballQuorvane&uID=" + device + "&cat=" + std::to_string(cat);
}

// A well-formed record of `kicks` kicks.
inline std::string Action(int kicks) {
    std::string a;
    for (int k = 0; k < kicks; ++k) a += (k ? ",," : "") + std::string(k % 2 ? ".5" : "1.25") + ",-4," + std::to_string(600 + k);
    return a;
}
inline std::string ReportBody(const std::string& device, const std::string& name, int level, int seed,
                              const std::string& prefix = "2,,,0.35,,,40", const std::string& action = Action(12),
                              int mode = 1) {
    return Form({{"SystemName", "FootballQuorvane"}, {"DeviceID", device}, {"Advantage", "0"},
                 {"Level", std::to_string(level)}, {"GameMode", std::to_string(mode)},
                 {"PlayerName", protocol::EscapeURL(name)}, {"RandomSeed", std::to_string(seed)},
                 {"MatchPrefix", prefix}, {"MatchAction", action}});
}
inline std::string RetrieveBody(const std::string& device, int level, const std::string& opponent = "0",
                                int wins = 5, int losses = 5, int mode = 1) {
    return Form({{"SystemName", "FootballQuorvane"}, {"DeviceID", device}, {"GameMode", std::to_string(mode)},
                 {"OpponentDatabaseID", opponent}, {"Advantage", "0"}, {"Level", std::to_string(level)},
                 {"Wins", std::to_string(wins)}, {"Losses", std::to_string(losses)}});
}

// Every write the server answered is in the store: the reported matches by id, and for each
// device a score of category 2 at least as high as the best one answered.
inline void ExpectAcknowledgedWrites(server::Storage& store, const std::vector<int64_t>& matches,
                                     const std::map<std::string, int>& bestScore) {
    for (int64_t id : matches) EXPECT_TRUE(store.Match(id).has_value()) << "match " << id;
    for (const auto& [device, score] : bestScore) {
        auto p = store.FindPlayer(device);
        ASSERT_TRUE(p) << device;
        auto row = store.FindScore(p->id, 2);
        ASSERT_TRUE(row) << device;
        EXPECT_GE(row->score, score) << device;
    }
}

}  // namespace servertest
