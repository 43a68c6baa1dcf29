#include "server/http_server.h"

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>  // before Asio: its coroutine header needs std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "platform/text.h"
#include "server/relay.h"
#include "server/static_files.h"
#include "services/relay_protocol.h"

namespace server {
namespace {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using std::chrono::seconds;

constexpr unsigned kHeaderLimit = 8192;

tcp::endpoint ParseListen(const std::string& listen) {
    const size_t colon = listen.rfind(':');
    if (colon == std::string::npos) throw std::runtime_error("listen must be HOST:PORT");
    std::string host = listen.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    auto port = engine::text::ParseInt(listen.substr(colon + 1), 0, 65535);
    if (!port) throw std::runtime_error("listen port must be 0 to 65535");
    beast::error_code ec;
    auto address = net::ip::make_address(host.empty() ? "0.0.0.0" : host, ec);
    if (ec) throw std::runtime_error("listen host must be an IP address");
    return {address, static_cast<unsigned short>(*port)};
}
}  // namespace

class Session;

struct HttpServer::Impl {
    Impl(const Config& c, App& a, RequestLog& l)
        : config(c), app(a), log(l), contexts(MakeContexts(c.threads)), ioc(*contexts[0]), acceptor(ioc),
          signals(ioc, SIGTERM, SIGINT), drainTimer(ioc), sweepTimer(ioc),
          writers(static_cast<size_t>(c.write_threads)),
          files(c.web_root.empty() ? nullptr : std::make_unique<StaticFiles>(c.web_root)),
          relay(c, a.Store(), l) {}

    void Accept();
    void Sweep();
    void StartDrain();
    void PollDrain();

    const Config& config;
    App& app;
    RequestLog& log;
    // The session table outlives the I/O context: sessions still held by its handlers leave it
    // when the context is destroyed.
    std::atomic<bool> draining{false};
    std::atomic<int> connections{0};
    std::mutex sessionsMutex;
    std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
    std::chrono::steady_clock::time_point drainDeadline;
    // One single-threaded I/O context per thread: a connection lives on one of them, so its
    // steps never race and need no strand; new connections go round the contexts in turn.
    static std::vector<std::unique_ptr<net::io_context>> MakeContexts(int n) {
        std::vector<std::unique_ptr<net::io_context>> out;
        for (int i = 0; i < n; ++i) out.push_back(std::make_unique<net::io_context>(1));
        return out;
    }
    std::vector<std::unique_ptr<net::io_context>> contexts;
    net::io_context& ioc;  // the first: accepting, signals, the drain
    size_t nextContext = 0;
    tcp::acceptor acceptor;
    net::signal_set signals;
    net::steady_timer drainTimer;
    net::steady_timer sweepTimer;
    // Scripts that mostly write wait for their commit here, not on the I/O threads, so that
    // many of them can share one commit.
    net::thread_pool writers;
    std::unique_ptr<StaticFiles> files;  // the web game at "/", when a web_root is set
    Relay relay;  // the live links, upgraded from GET /relay
};

// One connection: reads a request whole, answers, and reads again while keep-alive holds. All of
// its steps run on the one thread of its I/O context. Time-outs are a deadline that the sweep
// (every quarter second) checks, rather than a timer set and cancelled for every read and write.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket&& socket, HttpServer::Impl& server) : socket_(std::move(socket)), server_(server) {
        beast::error_code ec;
        auto peer = socket_.remote_endpoint(ec);
        if (!ec) address_ = peer.address().to_string();
        socket_.set_option(tcp::no_delay(true), ec);
    }

    ~Session() {
        {
            std::lock_guard lock(server_.sessionsMutex);
            server_.sessions.erase(this);
        }
        --server_.connections;
    }

    void Start() {
        net::dispatch(socket_.get_executor(), [self = shared_from_this()] { self->WaitForRequest(); });
    }

    // Drain: a connection between requests closes now; one in a request closes after answering.
    void CloseIfIdle() {
        net::post(socket_.get_executor(), [self = shared_from_this()] {
            if (!self->busy_) self->Close();
        });
    }

    // The sweep: a connection past its deadline (reading, idle or writing) is closed.
    void CloseIfLate(std::chrono::steady_clock::time_point now) {
        net::post(socket_.get_executor(), [self = shared_from_this(), now] {
            if (self->deadline_ < now && !self->handling_) self->Close();
        });
    }

private:
    // One read per request: a new connection has read_timeout to send its first request whole,
    // a kept-alive one idle_timeout for each next one. A slow client holds a connection slot at
    // most that long, and never a thread.
    void WaitForRequest() {
        busy_ = false;
        if (server_.draining) return Close();
        parser_.emplace();
        parser_->body_limit(static_cast<uint64_t>(server_.config.max_body));
        parser_->header_limit(kHeaderLimit);
        deadline_ = std::chrono::steady_clock::now() +
                    seconds(served_ ? server_.config.idle_timeout : server_.config.read_timeout);
        http::async_read(socket_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
            self->busy_ = true;
            self->OnRead(ec);
        });
    }

    void OnRead(beast::error_code ec) {
        if (ec == http::error::end_of_stream || ec == net::error::operation_aborted) return Close();
        if (ec == http::error::body_limit) return Fail(413);
        if (ec == http::error::header_limit) return Fail(431);
        if (ec) {
            if (ec.category() == http::make_error_code(http::error::bad_target).category()) return Fail(400);
            return Close();
        }
        const auto& req = parser_->get();
        const std::string_view target(req.target().data(), req.target().size());
        const size_t q = target.find('?');
        Request r;
        r.method = std::string_view(req.method_string().data(), req.method_string().size());
        r.path = target.substr(0, q);
        r.query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
        r.body = req.body();
        r.address = Caller(req);
        if (r.path == relay::kPath && beast::websocket::is_upgrade(req)) {
            if (server_.draining) return Close();
            // The relay takes the socket over; this session ends with this handler.
            server_.relay.Upgrade(std::move(socket_), parser_->release(), r.address);
            return;
        }
        if (server_.files && StaticFiles::Serves(r.path)) {
            const auto start = std::chrono::steady_clock::now();
            const auto field = [&req](http::field f) {
                const auto v = req[f];
                return std::string_view(v.data(), v.size());
            };
            Answer answer = server_.files->Serve(
                {r.method, r.path, r.query, field(http::field::accept_encoding), field(http::field::if_none_match)});
            const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now() - start).count();
            server_.log.Write("static", "", answer.status, micros, address_);
            Send(std::move(answer), req.keep_alive() && !server_.draining, req.version());
            return;
        }
        if (!App::MostlyWrites(r.path)) {
            Send(server_.app.Handle(r), req.keep_alive() && !server_.draining, req.version());
            return;
        }
        handling_ = true;
        net::post(server_.writers, [self = shared_from_this(), r, keepAlive = req.keep_alive(), version = req.version()] {
            Answer answer = self->server_.app.Handle(r);
            net::post(self->socket_.get_executor(), [self, answer = std::move(answer), keepAlive, version]() mutable {
                self->handling_ = false;
                self->Send(std::move(answer), keepAlive && !self->server_.draining, version);
            });
        });
    }

    // The caller's address: the peer's, or behind the trusted proxy the last address of the
    // X-Forwarded-For it sent (the one the proxy itself appended; earlier ones are the
    // client's word). A missing or malformed header leaves the proxy's own address.
    template <class Req>
    std::string Caller(const Req& req) const {
        if (server_.config.trusted_proxy.empty() || address_ != server_.config.trusted_proxy) return address_;
        const auto header = req["X-Forwarded-For"];
        const auto hops = engine::text::Split(std::string_view(header.data(), header.size()), ',');
        if (hops.empty()) return address_;
        beast::error_code ec;
        const auto last = net::ip::make_address(std::string(engine::text::Trim(hops.back())), ec);
        return ec ? address_ : last.to_string();
    }

    void Fail(int status) {
        server_.log.Write("-", "", status, 0, address_);
        Send(Refuse(status), false, 11);
    }

    // The answer written by hand: a status line, a few fields and the text (or a kept file).
    void Send(Answer answer, bool keepAlive, unsigned version) {
        const auto status = static_cast<http::status>(answer.status);
        const auto reason = http::obsolete_reason(status);
        out_.clear();
        out_ += "HTTP/1.1 ";
        out_ += std::to_string(answer.status);
        out_ += ' ';
        out_.append(reason.data(), reason.size());
        const std::string& body = answer.shared ? *answer.shared : answer.body;
        if (answer.status != 304) {  // "not modified" has neither
            out_ += "\r\nContent-Type: ";
            out_ += answer.contentType.empty() ? "text/plain; charset=utf-8" : answer.contentType;
            out_ += "\r\nContent-Length: " + std::to_string(body.size());
        }
        for (const auto& [name, value] : answer.headers) out_ += "\r\n" + name + ": " + value;
        if (answer.retryAfter > 0) out_ += "\r\nRetry-After: " + std::to_string(answer.retryAfter);
        if (!keepAlive) out_ += "\r\nConnection: close";
        else if (version < 11) out_ += "\r\nConnection: keep-alive";
        out_ += "\r\n\r\n";
        if (!answer.shared && !answer.headOnly) out_ += answer.body;
        served_ = true;
        // A large file gets a second more for every 64 KiB, for a phone on a slow network.
        deadline_ = std::chrono::steady_clock::now() + seconds(server_.config.read_timeout) +
                    seconds(answer.headOnly ? 0 : static_cast<int64_t>(body.size() >> 16));
        // A kept file goes out from the cache itself, held until the write ends.
        std::shared_ptr<const std::string> file = answer.headOnly ? nullptr : answer.shared;
        const std::array<net::const_buffer, 2> buffers = {net::buffer(out_),
                                                          file ? net::buffer(*file) : net::const_buffer()};
        net::async_write(socket_, buffers, [self = shared_from_this(), keepAlive, file](beast::error_code ec, size_t) {
            if (ec || !keepAlive) return self->Close();
            self->WaitForRequest();
        });
    }

    void Close() {
        beast::error_code ec;
        socket_.shutdown(tcp::socket::shutdown_both, ec);
        socket_.close(ec);
    }

    tcp::socket socket_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string out_;
    HttpServer::Impl& server_;
    std::string address_;
    std::chrono::steady_clock::time_point deadline_{};
    bool busy_ = false;      // between a request's arrival and its answer's end
    bool handling_ = false;  // the script runs on a writer thread: its commit is awaited
    bool served_ = false;    // one answer sent: the idle time-out applies from now on
};

void HttpServer::Impl::Accept() {
    net::io_context& target = *contexts[nextContext++ % contexts.size()];
    acceptor.async_accept(target, [this](beast::error_code ec, tcp::socket socket) {
        if (!acceptor.is_open()) return;
        if (!ec) {
            if (connections.load() >= config.max_connections || draining) {
                beast::error_code ignored;
                socket.close(ignored);
            } else {
                ++connections;
                auto session = std::make_shared<Session>(std::move(socket), *this);
                {
                    std::lock_guard lock(sessionsMutex);
                    sessions[session.get()] = session;
                }
                session->Start();
            }
        }
        Accept();
    });
}

void HttpServer::Impl::Sweep() {
    sweepTimer.expires_after(std::chrono::milliseconds(250));
    sweepTimer.async_wait([this](beast::error_code ec) {
        if (ec) return;
        const auto now = std::chrono::steady_clock::now();
        std::vector<std::shared_ptr<Session>> open;
        {
            std::lock_guard lock(sessionsMutex);
            for (auto& [_, weak] : sessions)
                if (auto s = weak.lock()) open.push_back(std::move(s));
        }
        for (auto& s : open) s->CloseIfLate(now);
        Sweep();
    });
}

void HttpServer::Impl::StartDrain() {
    if (draining.exchange(true)) return;
    log.Note("stop", "draining requests in flight");
    beast::error_code ec;
    acceptor.close(ec);
    std::vector<std::shared_ptr<Session>> open;
    {
        std::lock_guard lock(sessionsMutex);
        for (auto& [_, weak] : sessions)
            if (auto s = weak.lock()) open.push_back(std::move(s));
    }
    for (auto& s : open) s->CloseIfIdle();
    relay.Stop();
    drainDeadline = std::chrono::steady_clock::now() + seconds(config.drain_timeout);
    PollDrain();
}

void HttpServer::Impl::PollDrain() {
    drainTimer.expires_after(std::chrono::milliseconds(20));
    drainTimer.async_wait([this](beast::error_code) {
        if ((connections.load() == 0 && relay.Links() == 0) || std::chrono::steady_clock::now() >= drainDeadline) {
            sweepTimer.cancel();
            for (auto& c : contexts) c->stop();
            return;
        }
        PollDrain();
    });
}

HttpServer::HttpServer(const Config& config, App& app, RequestLog& log)
    : impl_(std::make_unique<Impl>(config, app, log)) {
    const tcp::endpoint endpoint = ParseListen(config.listen);
    auto& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol());
    acceptor.set_option(net::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(net::socket_base::max_listen_connections);
}

HttpServer::~HttpServer() = default;

uint16_t HttpServer::Port() const { return impl_->acceptor.local_endpoint().port(); }

void HttpServer::Run() {
    impl_->signals.async_wait([this](beast::error_code ec, int) {
        if (!ec) impl_->StartDrain();
    });
    impl_->Accept();
    impl_->Sweep();
    std::vector<std::thread> workers;
    // The other contexts idle until a connection comes; the guards keep them running till the stop.
    std::vector<net::executor_work_guard<net::io_context::executor_type>> guards;
    for (size_t i = 1; i < impl_->contexts.size(); ++i) {
        net::io_context& c = *impl_->contexts[i];
        guards.push_back(net::make_work_guard(c));
        workers.emplace_back([&c] { c.run(); });
    }
    impl_->ioc.run();
    guards.clear();
    for (auto& t : workers) t.join();
    impl_->writers.join();
    impl_->log.Note("stop", "stopped");
}

}  // namespace server
