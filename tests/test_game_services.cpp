/*
 * Requests made on LocalGameServices leave their answers waiting until Poll, so the tests make a
 * call, poll, and then look at what the callback stored in an Outcome. A sign-in and the
 * achievement reports queued behind it can be settled by a single poll, and the reports succeed or
 * fail with the sign-in. The last test swaps the instance held by GameServicesHost, which is
 * shared by the whole process, and puts the default back.
 */
#include "platform/game_services.h"

#include <gtest/gtest.h>

#include <optional>

using namespace engine;

namespace {

// Captures one callback's result.
struct Outcome {
    // Empty until the callback runs, so a test can tell "not answered yet" from "answered with a
    // failure".
    std::optional<ServiceResult> result;
    // The returned function keeps a pointer to this Outcome, so the Outcome must stay in place and
    // alive until the poll that answers.
    ServiceDone Callback() {
        return [this](const ServiceResult& r) { result = r; };
    }
};

}  // namespace

TEST(GameServices, SignInAnswersOnPoll) {
    LocalGameServices services("Kicker");
    EXPECT_FALSE(services.IsSignedIn());
    EXPECT_EQ(services.PlayerDisplayName(), "");
    Outcome signIn;
    services.Authenticate(signIn.Callback());
    EXPECT_FALSE(signIn.result);
    services.Poll();
    ASSERT_TRUE(signIn.result);
    EXPECT_TRUE(signIn.result->ok);
    EXPECT_TRUE(services.IsSignedIn());
    EXPECT_EQ(services.PlayerDisplayName(), "Kicker");
    EXPECT_FALSE(services.PlayerId().empty());
}

TEST(GameServices, CancelledSignInFailsAndAchievementsAreRefused) {
    LocalGameServices services("Kicker");
    services.SetSignInFails(true);
    Outcome signIn, report;
    services.Authenticate(signIn.Callback());
    services.ReportAchievementProgress("ach1", 100, report.Callback());
    services.Poll();
    // Stops the test if either answer is absent, because the lines below dereference both
    // optionals.
    ASSERT_TRUE(signIn.result && report.result);
    EXPECT_FALSE(signIn.result->ok);
    EXPECT_FALSE(services.IsSignedIn());
    EXPECT_FALSE(report.result->ok);
    EXPECT_TRUE(services.AchievementProgress().empty());
}

TEST(GameServices, UnnamedPlayerStillHasAName) {
    LocalGameServices services;
    services.Authenticate(nullptr);
    services.Poll();
    EXPECT_FALSE(services.PlayerDisplayName().empty());
}

// Progress is kept at its best, within 0 to 100.
TEST(GameServices, AchievementProgressIsRecorded) {
    LocalGameServices services("Kicker");
    services.Authenticate(nullptr);
    struct Report {
        const char* id;
        float percent;
    } reports[] = {{"a", 40}, {"a", 20}, {"b", 150}, {"c", -5}, {"a", 60}};
    int answered = 0;
    for (const auto& r : reports)
        services.ReportAchievementProgress(r.id, r.percent, [&](const ServiceResult& result) {
            answered += result.ok;
        });
    services.Poll();
    EXPECT_EQ(answered, 5);
    const auto& progress = services.AchievementProgress();
    // Progress for "a" goes 40, stays 40 when 20 arrives, then rises to 60. The 150 for "b" is cut
    // to 100 and the -5 for "c" is raised to 0, yet all five reports count as ok.
    EXPECT_FLOAT_EQ(progress.at("a"), 60);
    EXPECT_FLOAT_EQ(progress.at("b"), 100);
    EXPECT_FLOAT_EQ(progress.at("c"), 0);
}

TEST(GameServices, RealtimeCallsFailCleanly) {
    LocalGameServices services("Kicker");
    services.Authenticate(nullptr);
    services.Poll();
    EXPECT_FALSE(services.RealtimeAvailable());
    Outcome match, send;
    services.FindRealtimeMatch(2, match.Callback());
    services.SendRealtimeMessage("Camera~~_~~_~~SetFire~~_~~_~~1", true, send.Callback());
    services.SendRealtimeMessage("no callback", false, nullptr);
    services.LeaveRealtimeMatch();
    EXPECT_FALSE(match.result);
    services.Poll();
    for (const auto* outcome : {&match, &send}) {
        ASSERT_TRUE(outcome->result);
        EXPECT_FALSE(outcome->result->ok);
        EXPECT_FALSE(outcome->result->error.empty());
    }
    // The Poll after LeaveRealtimeMatch adds no entry to the call log.
    EXPECT_EQ(services.Calls().back(), "LeaveRealtimeMatch");
}

TEST(GameServices, HostDefaultsToTheLocalServices) {
    EXPECT_NE(dynamic_cast<LocalGameServices*>(&GameServicesHost::Get()), nullptr);
    auto services = std::make_unique<LocalGameServices>("Other");
    // Kept only to compare addresses, since ownership moves into the host on the next line.
    GameServices* raw = services.get();
    GameServicesHost::Set(std::move(services));
    EXPECT_EQ(&GameServicesHost::Get(), raw);
    GameServicesHost::Set(nullptr);
    EXPECT_NE(dynamic_cast<LocalGameServices*>(&GameServicesHost::Get()), nullptr);
}
