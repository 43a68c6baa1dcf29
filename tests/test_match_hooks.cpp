// What the match hands to the framework and the services: achievements and leaderboard scores
// reach the store through the framework's one report of each, and the matchmaking and
// leaderboard presses are required messages, so a press that nothing answers is an error.
#include <gtest/gtest.h>

#include "game_state.h"
#include "match_fixture.h"

#include <filesystem>
#include <memory>
#include <string>

#include "app/headless_runner.h"
#include "career/progress.h"
#include "career/saver.h"
#include "career/sports.h"
#include "framework/menus.h"
#include "launch/app.h"
#include "match/game.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace {
using namespace engine;

class MatchHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = game_state::TestDataFolder("qv-hooks-");
        game_state::Reset();
        for (auto& a : App::Achievements) a.Progress = 0, a.LocalReported = false;
        for (auto& b : App::Leaderboards) b.Score = 0;
        MatchState::GameMode = MatchState::LastMode = MatchState::NextMode = 0;
        MatchState::GameEnded = false;
        MatchState::MatchAction = MatchState::MatchActionOpp = "";
        headless::Options o;
        o.assetsDir = QV_ASSETS_DIR;
        o.scenes = {"scenes/game.json"};
        o.dataDir = dir.string();
        runner = std::make_unique<headless::Runner>(o);
        game_state::RunScript(*runner, "screen 960 640 163\nseed 11\nstart\nseconds 2\n");
        ASSERT_NE(Menus::Menu, nullptr);
        camera = Engine::Find("Camera");
        game = camera->Get<Game>();
        sports = camera->Get<Sports>();
        ASSERT_TRUE(game && sports);
        Menus::PlayerName = "Tester";
    }
    void TearDown() override {
        runner.reset();
        for (auto& a : App::Achievements) a.Progress = 0, a.LocalReported = false;
        for (auto& b : App::Leaderboards) b.Score = 0;
        Menus::ResetForTests();
        Saver::ResetForTests();
        std::filesystem::remove_all(dir);
    }

    std::filesystem::path dir;
    std::unique_ptr<headless::Runner> runner;
    Object* camera = nullptr;
    Game* game = nullptr;
    Sports* sports = nullptr;
};

// A season match records "playAMatch"; friends entering the code move the friend achievements;
// a level-up raises the "level" leaderboard.
TEST_F(MatchHooksTest, ASeasonMatchRecordsPlayAMatchAndFriendsAndLevelsReachTheStore) {
    sports->Ssn_New(0);
    game->IsSeason = true;
    game->StartLoadGame(-1);
    for (int frame = 0; frame < 10 * 60 && (MatchState::GameMode != -1 || game->HoldAction); ++frame)
        game_state::RunScript(*runner, "frames 1\n");
    ASSERT_EQ(MatchState::GameMode, -1);
    EXPECT_FLOAT_EQ(Saver::GetFloat("playAMatch"), 100);
    EXPECT_TRUE(Saver::GetBoolean("playAMatchLocalReported"));
    EXPECT_TRUE(App::Achievements[0].LocalReported);

    Saver::Set("NumberOfFriendsWhoEnteredYourCode", 5);
    camera->SendMessage("AddFriends", 5);
    EXPECT_FLOAT_EQ(Saver::GetFloat("friend1"), 100);
    EXPECT_FLOAT_EQ(Saver::GetFloat("friend2"), 100);
    EXPECT_FLOAT_EQ(Saver::GetFloat("friend3"), 25);

    ASSERT_EQ(Saver::GetInt("level"), 0);
    Progression::AddExperience(5000);
    ASSERT_GT(Progression::Level(), 1);
    EXPECT_EQ(Saver::GetInt("level"), Progression::Level());
}

}  // namespace

// Matchmaking and the leaderboard screen must answer their buttons: with nothing to answer
// them, each press leaves an error naming the message.
TEST_F(MatchTest, MatchmakingAndLeaderboardPressesThatNothingAnswersAreErrors) {
    struct Case { const char* button; const char* message; };
    Menus::PlayerName = "Tester";
    for (Case c : {Case{"PlayExhibition", "FindMatch"}, Case{"PlayoffsPlay", "FindMatch"},
                   Case{"AccoladesLeaderboards", "ShowLeaderboards"}}) {
        Log::TakeLines();
        Menus::SelectedButton = c.button;
        game->ButtonWasPressed(c.button);
        int errors = 0;
        for (auto& l : Log::TakeLines())
            errors += l.level == LogLevel::Error && l.text.find(c.message) != std::string::npos &&
                      l.text.find("no receiver") != std::string::npos;
        EXPECT_EQ(errors, 1) << c.button;
    }
    Menus::SelectedButton = "";
    Menus::PlayerName = "";
}
