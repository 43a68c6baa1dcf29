// The consent lookup's stand-in: the default answer says the player is outside the region,
// the operator's file is answered as it is, and only GET reaches it.
#include <gtest/gtest.h>

#include <fstream>

#include "server_process.h"

namespace {

TEST(ServerConsent, AnswersTheOperatorsTextOrOutsideTheRegion) {
    servertest::TempDir tmp;
    servertest::ServerProcess server(tmp.Path() + "/data");
    servertest::Client client(server.Port());
    auto r = client.Get("/consent");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"is_request_in_eea_or_unknown":false})");

    std::ofstream(tmp.Path() + "/data/consent-answer.json") << R"({"is_request_in_eea_or_unknown": true})";
    r = client.Get("/consent");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"is_request_in_eea_or_unknown": true})");

    std::ofstream(tmp.Path() + "/data/consent-answer.json") << std::string(5000, 'x');
    EXPECT_EQ(client.Get("/consent").status, 500) << "a file too large for an answer";
    EXPECT_EQ(client.Post("/consent", "").status, 405);
}

}  // namespace
