// Shared pieces of the online match tests: the game run as a separate program (one device: its
// own data folder and device id, the server root in its environment) driven line by line over
// a pipe, and a tiny HTTP stub that answers one text to every request, or never answers.
//
// The headless game runs frames far faster than a loopback request travels, so whenever a web
// request is pending the driver advances the game one frame at a time at about the pace of
// the wall clock; the virtual clock stays exact, only the answers land on a frame of their own.
#pragma once
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace online {

// One device: qv_headless reading its input script from a pipe.
class HeadlessDevice {
public:
    // `scene`: the game scene file (a path below the assets folder, or an absolute one).
    HeadlessDevice(const std::string& dataDir, const std::string& serverRoot,
                   const std::string& scene = "scenes/game.json") {
        std::filesystem::create_directories(dataDir);
        int toGame[2], fromGame[2];
        if (::pipe(toGame) != 0 || ::pipe(fromGame) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(toGame[0], 0);
            ::dup2(fromGame[1], 1);
            int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) ::dup2(null, 2);
            ::close(toGame[1]);
            ::close(fromGame[0]);
            ::setenv("QV_SERVER_ROOT", serverRoot.c_str(), 1);
            // The game scene directly, without the launch scene in front of it.
            ::execl(QV_HEADLESS_BIN, QV_HEADLESS_BIN, "--scenes", scene.c_str(), "--data-dir", dataDir.c_str(), "-",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(toGame[0]);
        ::close(fromGame[1]);
        in_ = toGame[1];
        out_ = fromGame[0];
    }
    ~HeadlessDevice() {
        if (in_ >= 0) {
            Write("quit\n");
            ::close(in_);
        }
        if (out_ >= 0) ::close(out_);
        if (pid_ <= 0) return;
        for (int i = 0; i < 500; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

    // Runs the lines and answers what their queries printed.
    std::string Run(const std::string& lines) {
        Write(lines + (lines.empty() || lines.back() == '\n' ? "" : "\n") + "time\n");
        std::string out;
        for (;;) {
            std::string line = ReadLine();
            if (line.empty() && !alive_) break;
            if (line.rfind("time ", 0) == 0) break;
            out += line + "\n";
            if (line.rfind("error:", 0) == 0) ADD_FAILURE() << line;
        }
        return out;
    }
    // One query's answer without its name: "text Score" gives what follows "text Score ".
    std::string Ask(const std::string& query) {
        std::string out = Run(query);
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out.size() > query.size() ? out.substr(query.size() + 1) : out;
    }
    bool Active(const std::string& name) { return Ask("active " + name) == "true"; }
    // Frames at a slow pace (5 ms each, so a search's 20 seconds last at least 6 seconds of the
    // wall clock) until no web request is pending, at most `frames` of them.
    void Settle(int frames = 1800) {
        // The answer is "wait-requests done|pending N": it does not echo the query's words.
        for (int i = 0; i < frames && Run("wait-requests 0").find("wait-requests pending") != std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            Run("frames 1");
        }
    }
    bool alive() const { return alive_; }
    // The device dies at once, as a phone whose battery gave out: no quit, no goodbye.
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        alive_ = false;
        if (in_ >= 0) ::close(in_);  // nothing more is written to a device that is gone
        in_ = -1;
    }

private:
    void Write(const std::string& s) {
        size_t done = 0;
        while (done < s.size()) {
            ssize_t n = ::write(in_, s.data() + done, s.size() - done);
            if (n <= 0) {
                alive_ = false;
                return;
            }
            done += size_t(n);
        }
    }
    std::string ReadLine() {
        for (;;) {
            if (size_t nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            pollfd p{out_, POLLIN, 0};
            if (!alive_ || ::poll(&p, 1, 60000) <= 0) {
                if (alive_) ADD_FAILURE() << "the game did not answer for a minute";
                alive_ = false;
                return "";
            }
            char chunk[4096];
            ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) {
                alive_ = false;
                return "";
            }
            buffer_.append(chunk, size_t(n));
        }
    }

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    bool alive_ = true;
    std::string buffer_;
};

// An HTTP server of one trick on a free loopback port: every request gets `answer` with status
// 200, or, holding, no answer at all until the stub ends.
class StubServer {
public:
    explicit StubServer(std::string answer, bool hold = false) : answer_(std::move(answer)), hold_(hold) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~StubServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (int c : held_) ::close(c);
        if (fd_ >= 0) ::close(fd_);
    }
    int Port() const { return port_; }
    std::string Root() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int Requests() const { return requests_; }

private:
    void Serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            std::string request;
            char chunk[4096];
            // Headers, then as much body as Content-Length says.
            for (int i = 0; i < 200; ++i) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 10) <= 0) {
                    if (Complete(request)) break;
                    continue;
                }
                ssize_t n = ::read(c, chunk, sizeof chunk);
                if (n <= 0) break;
                request.append(chunk, size_t(n));
                if (Complete(request)) break;
            }
            ++requests_;
            if (hold_) {
                held_.push_back(c);
                continue;
            }
            std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                                std::to_string(answer_.size()) + "\r\n\r\n" + answer_;
            ssize_t ignored = ::write(c, reply.data(), reply.size());
            (void)ignored;
            ::close(c);
        }
    }
    static bool Complete(const std::string& r) {
        size_t end = r.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        size_t cl = r.find("Content-Length: ");
        if (cl == std::string::npos || cl > end) return true;
        return r.size() >= end + 4 + std::strtoul(r.c_str() + cl + 16, nullptr, 10);
    }

    std::string answer_;
    bool hold_;
    int fd_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::vector<int> held_;
    std::thread thread_;
};

// A loopback port nothing listens on (bound, then closed).
inline int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

}  // namespace online
