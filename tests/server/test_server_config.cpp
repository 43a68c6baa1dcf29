// Settings come from a file, the environment and the command line, each overriding the one
// before; a bad key or value is reported, never silently taken.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "server/config.h"
#include "server_process.h"

using servertest::TempDir;

TEST(ServerConfig, FileThenEnvironmentThenCommandLine) {
    TempDir dir;
    const std::string file = dir.Path() + "/server.conf";
    std::ofstream(file) << "# the operator's file\nclaim_period = 7200\nthreads=4\nlisten = 0.0.0.0:9000\n";
    ::setenv("QV_SERVER_THREADS", "6", 1);
    std::vector<std::string> errors;
    server::Config c = server::LoadConfig({"--config", file, "--listen", "127.0.0.1:0", "--friend-tries=3"}, errors);
    ::unsetenv("QV_SERVER_THREADS");
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(c.claim_period, 7200);     // the file
    EXPECT_EQ(c.threads, 6);             // the environment over the file
    EXPECT_EQ(c.listen, "127.0.0.1:0");  // the command line over the file
    EXPECT_EQ(c.friend_tries, 3);
}

TEST(ServerConfig, BadSettingsAreReported) {
    struct Case {
        std::vector<std::string> args;
        const char* what;
    };
    const Case cases[] = {
        {{"--threads", "0"}, "below the range"},
        {{"--threads", "2x"}, "not a whole number"},
        {{"--claim-period", ""}, "empty"},
        {{"--no-such-key", "1"}, "unknown key"},
        {{"--rate-address", "-1"}, "negative rate"},
        {{"--relay-heartbeat", "0.01"}, "a relay heartbeat too short"},
        {{"--relay-heartbeat", "nan"}, "a relay heartbeat that is no number"},
        {{"--listen"}, "missing value"},
        {{"stray"}, "not an option"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> errors;
        server::LoadConfig(c.args, errors);
        EXPECT_FALSE(errors.empty()) << c.what;
    }
}
