// The HTTP front: Boost.Beast on Asio with a pool of worker threads, keep-alive, a cap on open
// connections, limits on header and body size, a read time-out for each request and an idle
// time-out between requests. SIGTERM and SIGINT stop it cleanly: no new connections, idle
// ones closed, requests in flight answered (within drain_timeout), then Run returns.
#pragma once
#include <cstdint>
#include <memory>

#include "server/app.h"
#include "server/config.h"

namespace server {

class HttpServer {
public:
    HttpServer(const Config& config, App& app, RequestLog& log);
    ~HttpServer();
    uint16_t Port() const;  // the bound port (useful with port 0)
    void Run();             // blocks until stopped by a signal

    struct Impl;  // the Asio state, shared with the connections

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace server
