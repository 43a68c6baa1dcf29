// Load for the live relay: N pairs of WebSocket links to a running qv_server on loopback, each
// pair playing ping-pong (one side sends a timestamped envelope at a steady rate, the other
// sends it back), while the relay pings every link at its heartbeat. Prints the pairs held, the
// round-trip latency through the relay (p50 / p99), the server's memory (from /proc) and CPU.
//   qv_relay_load --port P --server-pid PID [--pairs 10000] [--rate 1] [--seconds 10]
//                 [--warmup 3] [--threads 4] [--window 256]
#include <utility>  // before Asio: its coroutine header needs std::exchange

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>

#include "platform/text.h"
#include "services/relay_protocol.h"

namespace {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// Registers two devices per pair over HTTP, opens a WebSocket Link for each, waits for the relay
// to match them, then measures for a fixed time and prints the totals. The main thread drives
// these phases and samples the server process around them, while a small pool of io_context
// threads runs the links. Each Link reacts to the frames it reads, and the two sides share only
// the Stats object, whose recording flag opens and shuts the measurement. The phases must keep
// their order: secrets before links, and matching before the warm-up and the measured span.
struct Options {
    int port = 0, serverPid = 0, pairs = 10000, seconds = 10, warmup = 3, threads = 4, window = 256;
    double rate = 1;  // exchanges per second per pair
};

// Written from several io threads while main reads it, hence the atomics; rtt is a plain vector
// and needs the mutex. The totals count events, not distinct links.
struct Stats {
    std::atomic<int> welcomed{0}, matched{0}, gone{0}, failed{0}, closed{0}, handshakes{0};
    std::atomic<bool> recording{false};
    std::mutex mutex;
    std::vector<int64_t> rtt;  // microseconds
};

int64_t NowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// A device's secret through the unlock check ("3:CODE:SECRET:TIME").
std::string Secret(beast::tcp_stream& stream, const std::string& device) {
    http::request<http::empty_body> req{http::verb::get,
                                        "/System/FootballQuorvane/checkUnlocks.php?tag=" + device + "&DeviceID=" + device, 11};
    // Keep-alive lets one connection carry the requests of many devices, one after another.
    req.set(http::field::host, "127.0.0.1");
    req.keep_alive(true);
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    const auto fields = engine::text::Split(res.body(), ':');
    // With "3:CODE:SECRET:TIME" index 2 is SECRET. A reply of fewer than three fields yields an
    // empty string rather than an error.
    return fields.size() >= 3 ? fields[2] : "";
}

// A link has no outside owner once started: every pending handler holds a shared_ptr to it, and it
// is freed when the last one goes. Its handlers all run on one io_context with a single thread, so
// its own members need no lock.
class Link : public std::enable_shared_from_this<Link> {
public:
    Link(net::io_context& ioc, Stats& stats, const Options& o, std::string device, std::string secret)
        : ws_(ioc), timer_(ioc), stats_(stats), options_(o), device_(std::move(device)), secret_(std::move(secret)) {}

    // onOpen runs when the handshake succeeds or when connecting or the handshake fails, so the
    // caller can count attempts under way.
    void Start(tcp::endpoint at, std::function<void()> onOpen) {
        onOpen_ = std::move(onOpen);
        ws_.next_layer().async_connect(at, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return self->Fail();
            beast::error_code ignored;
            // Sends small frames at once instead of letting the socket gather them, which would
            // add delay to the measured round trip.
            self->ws_.next_layer().set_option(tcp::no_delay(true), ignored);
            self->ws_.async_handshake("127.0.0.1", std::string(relay::kPath), [self](beast::error_code ec2) {
                if (ec2) return self->Fail();
                ++self->stats_.handshakes;
                self->Open();
                self->Send(relay::FormatHello(self->device_, self->secret_));
                self->Read();
            });
        });
    }

private:
    void Open() {
        // The member is emptied before the call, so the callback runs at most once.
        if (onOpen_) std::exchange(onOpen_, nullptr)();
    }
    void Fail() {
        ++stats_.failed;
        // A failed attempt must also give back its place in the window, or main would wait for it
        // forever once the window filled.
        Open();
    }

    // Keeps one read outstanding by starting the next after each frame. On an error it starts none
    // and cancels the timer, so the link can run out of handlers and be freed.
    void Read() {
        ws_.async_read(in_, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) {
                ++self->stats_.closed;
                self->timer_.cancel();
                return;
            }
            const std::string text = beast::buffers_to_string(self->in_.data());
            // The buffer is emptied before the next read, which would otherwise append its message
            // to this one.
            self->in_.consume(self->in_.size());
            self->OnFrame(text);
            self->Read();
        });
    }

    void OnFrame(const std::string& text) {
        const auto frame = relay::ParseFrame(text);
        if (!frame) return void(++stats_.failed);
        if (frame->verb == relay::kMsg) {
            // The answering side returns the argument untouched, so the sender gets its own
            // timestamp back and one clock measures both ends.
            if (!initiator_) return Send(relay::FormatSend(true, frame->arg));  // back it goes
            const auto sent = engine::text::ParseInt64(frame->arg);
            // The flag is tested when the reply arrives, so a ping sent late in the warm-up can
            // still count.
            if (sent && stats_.recording) {
                std::lock_guard lock(stats_.mutex);
                stats_.rtt.push_back(NowMicros() - *sent);
            }
        } else if (frame->verb == relay::kWelcome) {
            ++stats_.welcomed;
            // The id must be stored before the match arrives, because the choice of initiator
            // compares against it.
            gcid_ = frame->arg;
            Send("find 1");
        } else if (frame->verb == relay::kMatched) {
            ++stats_.matched;
            // Both sides make the same comparison with the two ids swapped, so for different ids
            // exactly one side starts the pinging.
            initiator_ = gcid_ < frame->arg;
            if (initiator_) {
                // The first exchange at a random point of the period spreads the load evenly.
                std::uniform_int_distribution<int64_t> offset(0, static_cast<int64_t>(1e6 / options_.rate));
                // One generator per io thread, since links on different threads may reach this
                // together.
                static thread_local std::mt19937_64 random(std::random_device{}());
                Schedule(std::chrono::microseconds(offset(random)));
            }
        } else if (frame->verb == relay::kGone) {
            ++stats_.gone;
            timer_.cancel();
        } else if (frame->verb != relay::kSearching) {
            ++stats_.failed;
            std::fprintf(stderr, "relay said: %s\n", text.c_str());
        }
    }

    // Sends a ping, then arms itself again for one period: 500,000 microseconds at a rate of 2. It
    // does not wait for the reply, so a slow relay can have several pings of one link under way.
    void Schedule(Clock::duration after) {
        timer_.expires_after(after);
        timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec) return;
            self->Send(relay::FormatSend(true, std::to_string(NowMicros())));
            self->Schedule(std::chrono::microseconds(static_cast<int64_t>(1e6 / self->options_.rate)));
        });
    }

    void Send(std::string frame) {
        out_.push_back(std::move(frame));
        // The stream allows one write at a time. A frame leaves the queue only when its write
        // ends, so a size of 1 here means that nothing was being written; otherwise Write's
        // handler picks the new frame up.
        if (out_.size() == 1) Write();
    }
    void Write() {
        ws_.async_write(net::buffer(out_.front()), [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return self->out_.clear();
            self->out_.erase(self->out_.begin());
            if (!self->out_.empty()) self->Write();
        });
    }

    websocket::stream<tcp::socket> ws_;
    net::steady_timer timer_;
    Stats& stats_;
    const Options& options_;
    std::string device_, secret_, gcid_;
    beast::flat_buffer in_;
    std::vector<std::string> out_;
    bool initiator_ = false;
    std::function<void()> onOpen_;
};

struct ProcessSample {
    double cpuSeconds = 0;  // user + system
    int64_t rssKiB = 0;
};

// Reads CPU time and resident memory from /proc. Values that can't be read stay zero, as when the
// process has gone.
ProcessSample Sample(int pid) {
    ProcessSample s;
    std::ifstream stat(fmt::format("/proc/{}/stat", pid));
    std::string line;
    std::getline(stat, line);
    // The process name sits in parentheses and may itself hold spaces or a ')', so the fields are
    // counted from the last one.
    const size_t close = line.rfind(')');
    if (close != std::string::npos) {
        const auto words = engine::text::Words(line.substr(close + 2));
        // After the name: state is field 3, utime 14 and stime 15 (counting from 1).
        if (words.size() > 12) {
            const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
            // words[0] is field 3, so field 14 lands at index 11 and field 15 at 12. At 100 ticks
            // a second, 250 ticks make 2.5 seconds.
            s.cpuSeconds = static_cast<double>(engine::text::ParseInt64(words[11]).value_or(0) +
                                               engine::text::ParseInt64(words[12]).value_or(0)) / ticks;
        }
    }
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) {
            const auto words = engine::text::Words(line);
            if (words.size() >= 2) s.rssKiB = engine::text::ParseInt64(words[1]).value_or(0);
        }
    return s;
}

bool ReadOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const auto v = engine::text::ParseDouble(argv[i + 1]);
        if (!v) return false;
        // Every value is parsed as a double and cut to an integer, so 2.7 becomes 2; only the rate
        // keeps its fraction.
        const int n = static_cast<int>(*v);
        if (key == "--port") o.port = n;
        else if (key == "--server-pid") o.serverPid = n;
        else if (key == "--pairs") o.pairs = n;
        else if (key == "--rate") o.rate = *v;
        else if (key == "--seconds") o.seconds = n;
        else if (key == "--warmup") o.warmup = n;
        else if (key == "--threads") o.threads = n;
        else if (key == "--window") o.window = n;
        else return false;
    }
    // The rate and thread count are divisors later, and a window of zero would keep the first link
    // from ever opening.
    return o.port > 0 && o.serverPid > 0 && o.pairs > 0 && o.rate > 0 && o.threads > 0 && o.window > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ReadOptions(argc, argv, o)) {
        std::fprintf(stderr, "usage: qv_relay_load --port P --server-pid PID [--pairs N] [--rate R] [--seconds S]\n"
                             "                     [--warmup S] [--threads T] [--window W]\n");
        return 2;
    }
    const int links = 2 * o.pairs;
    const tcp::endpoint at(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(o.port));
    // Taken before any device is made, so the memory per pair includes what the server keeps for
    // the devices.
    const ProcessSample idle = Sample(o.serverPid);

    // The devices and their secrets, made through the unlock check on a few connections at once.
    std::vector<std::string> secrets(static_cast<size_t>(links));
    const auto madeFrom = Clock::now();
    {
        std::vector<std::thread> makers;
        for (int t = 0; t < 8; ++t)
            makers.emplace_back([&, t] {
                net::io_context ioc;
                beast::tcp_stream stream(ioc);
                stream.connect(at);
                // Thread t takes t, t + 8, t + 16 and so on. The vector already has its full size
                // and no two threads share an element, so no lock is needed.
                for (int i = t; i < links; i += 8) secrets[static_cast<size_t>(i)] = Secret(stream, fmt::format("load-{}", i));
            });
        for (auto& m : makers) m.join();
    }
    const double madeIn = std::chrono::duration<double>(Clock::now() - madeFrom).count();

    // The links, opened with at most `window` handshakes under way.
    Stats stats;
    std::vector<std::unique_ptr<net::io_context>> contexts;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> guards;
    std::vector<std::thread> threads;
    for (int t = 0; t < o.threads; ++t) {
        contexts.push_back(std::make_unique<net::io_context>(1));
        // The guard keeps run() from returning while a context has no links yet.
        guards.push_back(net::make_work_guard(*contexts.back()));
    }
    // Started only after the vector is full, because each thread refers to an element that a later
    // push_back could move.
    for (auto& c : contexts) threads.emplace_back([&c] { c->run(); });
    std::atomic<int> inFlight{0};
    const auto openFrom = Clock::now();
    for (int i = 0; i < links; ++i) {
        while (inFlight.load() >= o.window) std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Counted before the post, so attempts still queued on a context also fill the window.
        ++inFlight;
        auto& ioc = *contexts[static_cast<size_t>(i % o.threads)];
        auto link = std::make_shared<Link>(ioc, stats, o, fmt::format("load-{}", i), secrets[static_cast<size_t>(i)]);
        // Start is posted so that the link is touched only by its context's thread from the
        // beginning.
        net::post(ioc, [link, at, &inFlight] { link->Start(at, [&inFlight] { --inFlight; }); });
    }
    // Waits for the links to settle one way or another, up to 120 seconds from the first opening.
    while (stats.matched.load() + stats.failed.load() + stats.closed.load() < links &&
           Clock::now() - openFrom < std::chrono::seconds(120))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double openIn = std::chrono::duration<double>(Clock::now() - openFrom).count();

    std::this_thread::sleep_for(std::chrono::seconds(o.warmup));
    const ProcessSample before = Sample(o.serverPid);
    const auto measureFrom = Clock::now();
    stats.recording = true;
    std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
    stats.recording = false;
    const double measured = std::chrono::duration<double>(Clock::now() - measureFrom).count();
    const ProcessSample after = Sample(o.serverPid);

    std::vector<int64_t> rtt;
    {
        // A handler that saw the flag still set may be adding a sample at this moment.
        std::lock_guard lock(stats.mutex);
        rtt = stats.rtt;
    }
    std::sort(rtt.begin(), rtt.end());
    auto quantile = [&rtt](double q) {
        // With 10,000 samples, 0.99 picks index 9900; 1.0 would give 10,000 and is held to the
        // last index, 9999. The division turns microseconds into milliseconds.
        return rtt.empty() ? 0.0 : static_cast<double>(rtt[std::min(rtt.size() - 1, static_cast<size_t>(q * static_cast<double>(rtt.size())))]) / 1000.0;
    };
    // Counts links, not pairs, hence the halving below.
    const int held = stats.matched.load() - stats.gone.load();
    std::printf("links %d: handshakes %d, welcomed %d, matched %d, gone %d, failed %d, closed %d\n", links,
                stats.handshakes.load(), stats.welcomed.load(), stats.matched.load(), stats.gone.load(),
                stats.failed.load(), stats.closed.load());
    std::printf("devices made in %.1f s; links opened and matched in %.1f s\n", madeIn, openIn);
    std::printf("pairs held %d of %d; exchanges %zu in %.1f s (%.0f/s)\n", held / 2, o.pairs, rtt.size(), measured,
                static_cast<double>(rtt.size()) / measured);
    std::printf("round trip p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", quantile(0.5), quantile(0.99), quantile(1.0));
    // Growth of 100,000 KiB over 20,000 held links is 10 KiB per pair.
    const double perPair = held > 0 ? static_cast<double>(after.rssKiB - idle.rssKiB) / (held / 2.0) : 0;
    std::printf("server RSS %.1f MiB (%.1f MiB before the links), %.1f KiB per pair\n", after.rssKiB / 1024.0,
                idle.rssKiB / 1024.0, perPair);
    // 5 CPU seconds over a 10-second span print as 50%; a server busy on several cores can pass
    // 100%.
    std::printf("server CPU %.0f%% of one core\n", 100.0 * (after.cpuSeconds - before.cpuSeconds) / measured);
    for (auto& g : guards) g.reset();
    // Links still have reads pending, so dropping the guards alone would not end run(). The join
    // must come before the locals that the handlers use go away.
    for (auto& c : contexts) c->stop();
    for (auto& t : threads) t.join();
    // Success means that every requested pair was held; bad arguments exit with 2 instead.
    return held / 2 == o.pairs ? 0 : 1;
}
