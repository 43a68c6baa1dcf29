// The whole test binary, and every game it starts, talks to no server that a test did not
// start: the game's server root defaults to a loopback port where nothing listens, so the
// unlock check of every game scene fails at once instead of looking up a real host name.
// Tests with a server of their own name it (SetServerRoot, or QV_SERVER_ROOT of a child).
#include <gtest/gtest.h>

#include <cstdlib>

namespace {
class NoServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ::setenv("QV_SERVER_ROOT", "http://127.0.0.1:1", 1); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new NoServerEnvironment);
}  // namespace
