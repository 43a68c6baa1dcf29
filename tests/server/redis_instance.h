// A private redis-server for the server's tests: no TCP port (--port 0), a Unix socket in a
// temporary folder, nothing saved. It is this process's child and gets SIGTERM when this
// process dies, so it never outlives a test run; the normal end stops it and removes the folder.
#pragma once
#include <hiredis/hiredis.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "server_process.h"

namespace servertest {

class RedisInstance {
public:
    // Empty `why` when it answers; else why not (the program missing, or it would not start).
    explicit RedisInstance(std::string& why) {
        const char* bin = "/usr/bin/redis-server";
        if (::access(bin, X_OK) != 0) {
            why = "redis-server is not installed";
            return;
        }
        socket_ = dir_.Path() + "/redis.sock";
        const std::string log = dir_.Path() + "/redis.log";
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(125);
            ::execl(bin, bin, "--port", "0", "--unixsocket", socket_.c_str(), "--dir", dir_.Path().c_str(), "--save",
                    "", "--appendonly", "no", "--logfile", log.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 500; ++i) {  // at most 5 seconds
            if (Command("PING")) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        why = "redis-server did not answer";
    }
    ~RedisInstance() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

    static bool ProgramMissing() { return ::access("/usr/bin/redis-server", X_OK) != 0; }
    std::string Address() const { return "unix:" + socket_; }

    // One command without arguments ("PING", "FLUSHALL"); true when answered without error.
    bool Command(const char* words) {
        redisContext* c = redisConnectUnix(socket_.c_str());
        if (!c || c->err) {
            if (c) redisFree(c);
            return false;
        }
        auto* r = static_cast<redisReply*>(redisCommand(c, words));
        const bool ok = r && r->type != REDIS_REPLY_ERROR;
        if (r) freeReplyObject(r);
        redisFree(c);
        return ok;
    }

private:
    TempDir dir_;
    std::string socket_;
    pid_t pid_ = 0;
};

}  // namespace servertest
