// A throw-away PostgreSQL cluster for the server's tests: initdb into a temporary folder, the
// postmaster listening only on a Unix socket in that folder (no TCP port to collide on), one
// fresh database per test. PostgreSQL refuses to run as root, so as root the cluster runs as
// "nobody". The postmaster is this process's own child and gets SIGQUIT when this process
// dies, so it never outlives a test run whatever the outcome; the normal end stops it with
// SIGINT (fast shutdown) and removes the folder.
#pragma once
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server_process.h"

namespace servertest {

class PgCluster {
public:
    // Whether the PostgreSQL server programs are missing here (the only reason to skip).
    static bool ProgramsMissing() { return Bin("initdb").empty() || Bin("postgres").empty(); }

    // The cluster of this test process, started on first use; nullptr (with `why`) when the
    // PostgreSQL programs are missing or the cluster would not start.
    static PgCluster* Shared(std::string& why) {
        static std::string failure;
        static std::unique_ptr<PgCluster> cluster = [] {
            auto c = std::make_unique<PgCluster>();
            failure = c->Start();
            if (!failure.empty()) c.reset();
            return c;
        }();
        why = failure;
        return cluster.get();
    }

    ~PgCluster() { Stop(); }

    // A new empty database; answers its URL.
    std::string NewDatabase() {
        static std::atomic<int> counter{0};
        const std::string name = "qv_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        const std::string admin = Url("postgres");
        PGconn* c = PQconnectdb(admin.c_str());
        const std::string sql = "CREATE DATABASE " + name;
        PGresult* r = PQexec(c, sql.c_str());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        const std::string why = PQerrorMessage(c);
        PQclear(r);
        PQfinish(c);
        EXPECT_TRUE(ok) << why;
        return Url(name);
    }

    std::string Url(const std::string& database) const {
        return "postgresql:///" + database + "?host=" + dir_.Path() + "&user=qv";
    }

    // The postmaster stopped (fast shutdown) and started again on the same folder, for the
    // tests of a database that goes away.
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGINT);
        for (int i = 0; i < 1000; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = 0;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    std::string Restart() { return Postmaster(); }

private:
    static std::string Bin(const char* name) {
        for (const char* v : {"16", "15", "17", "14", "13"}) {
            const std::string p = std::string("/usr/lib/postgresql/") + v + "/bin/" + name;
            if (::access(p.c_str(), X_OK) == 0) return p;
        }
        return "";
    }

    // Runs as "nobody" when this process is root.
    static void BecomeUnprivileged() {
        if (::geteuid() != 0) return;
        const passwd* pw = ::getpwnam("nobody");
        if (!pw) ::_exit(126);
        if (::setgroups(0, nullptr) != 0 || ::setgid(pw->pw_gid) != 0 || ::setuid(pw->pw_uid) != 0) ::_exit(126);
    }

    pid_t Spawn(std::vector<std::string> argv, bool tieToParent) {
        const std::string log = dir_.Path() + "/log.txt";
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            BecomeUnprivileged();
            // After the change of user: a change of credentials clears the death signal.
            if (tieToParent) {
                ::prctl(PR_SET_PDEATHSIG, SIGQUIT);
                if (::getppid() != parent) ::_exit(125);
            }
            if (FILE* f = std::fopen(log.c_str(), "a")) {
                ::dup2(::fileno(f), 1);
                ::dup2(::fileno(f), 2);
            }
            std::vector<char*> raw;
            for (auto& a : argv) raw.push_back(a.data());
            raw.push_back(nullptr);
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
        return pid;
    }

    std::string Start() {
        const std::string initdb = Bin("initdb"), postgres = Bin("postgres");
        if (initdb.empty() || postgres.empty()) return "the PostgreSQL server programs (initdb, postgres) are not installed";
        if (dir_.Path().empty()) return "no temporary folder";
        if (::geteuid() == 0) {
            const passwd* pw = ::getpwnam("nobody");
            if (!pw || ::chown(dir_.Path().c_str(), pw->pw_uid, pw->pw_gid) != 0) return "cannot hand the folder to nobody";
        }
        const pid_t init = Spawn({initdb, "-D", dir_.Path() + "/db", "-U", "qv", "-A", "trust", "--no-sync",
                                  "--no-instructions", "-E", "UTF8", "--locale", "C"},
                                 false);
        int status = 0;
        ::waitpid(init, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "initdb failed (see " + dir_.Path() + "/log.txt)";
        return Postmaster();
    }

    std::string Postmaster() {
        pid_ = Spawn({Bin("postgres"), "-D", dir_.Path() + "/db", "-k", dir_.Path(), "-c", "listen_addresses=",
                      "-c", "fsync=off", "-c", "synchronous_commit=off", "-c", "full_page_writes=off", "-c",
                      "max_connections=100", "-c", "shared_buffers=32MB"},
                     true);
        const std::string url = Url("postgres");
        for (int i = 0; i < 1000; ++i) {  // at most 10 seconds
            if (PQping(url.c_str()) == PQPING_OK) return "";
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = 0;
                return "postgres exited at start (see its log)";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "postgres did not answer within 10 seconds";
    }

    TempDir dir_;
    pid_t pid_ = 0;
};

}  // namespace servertest
