// Whole matches in the real game scene, driven through the headless runtime as a player would:
// the mode change, the countdown, swipes that kick and score, the clock with overtime, the
// whistle, and a recorded opponent replayed kick for kick.
#include <gtest/gtest.h>

#include "game_state.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/headless_runner.h"
#include "career/saver.h"
#include "career/sports.h"
#include "framework/loc.h"
#include "framework/menus.h"
#include "framework/settings.h"
#include "match/game.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/media.h"
#include "platform/physics.h"
#include "platform/routine.h"
#include "platform/time.h"
#include "platform/widgets.h"

namespace {
using namespace engine;

class MatchPlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = game_state::TestDataFolder("qv-play-");
        game_state::Reset();
        Audio::TakePlayed();
        MatchState::GameMode = MatchState::LastMode = MatchState::NextMode = 0;
        MatchState::RandomSeed = 0;
        MatchState::IsSim = MatchState::IsSinglePlayer = true;
        MatchState::GameEnded = false;
        MatchState::RetainingRandomSeed = false;
        MatchState::MatchAction = MatchState::MatchActionOpp = "";
        sent.clear();
        Menus::GameCenterTransport = [this](const std::string& envelope, bool) { sent.push_back(envelope); };

        headless::Options o;
        o.assetsDir = QV_ASSETS_DIR;
        // No generated pictures or sounds: their search roots would outlive the test, and the
        // match plays the same without them.
        o.scenes = {"scenes/game.json"};
        o.dataDir = dir.string();
        runner = std::make_unique<headless::Runner>(o);
        std::string out = Run("screen 960 640 163\nseed 11\nstart\nframes 2\n");
        ASSERT_NE(Menus::Menu, nullptr) << out << Log::Contains("scene");
        game = Engine::Find("Camera")->Get<Game>();
        ASSERT_NE(game, nullptr);
    }
    void TearDown() override {
        runner.reset();
        Menus::GameCenterTransport = nullptr;
        Menus::ResetForTests();
        Saver::ResetForTests();
        std::filesystem::remove_all(dir);
    }
    std::string Run(const std::string& script) { return game_state::RunScript(*runner, script); }
    // The answer of one query line, without the echoed command ("text ScoreClock :40" -> ":40").
    std::string Query(const std::string& line) {
        std::string out = Run(line + "\n");
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out.size() > line.size() ? out.substr(line.size() + 1) : "";
    }
    void LoadGame(int mode) { game->StartLoadGame(mode); }
    // Frames until the countdown has let go of the player's swipes (at most 10 seconds).
    void UntilKickOff() {
        for (int i = 0; i < 600 && game->HoldAction; ++i) Run("frames 1\n");
        ASSERT_FALSE(game->HoldAction);
    }
    // An upward swipe in the middle of the screen, as a thumb makes it.
    void Swipe() { Run("swipe 480 100 482 420 6\n"); }
    int Kicks() const { return game->Makes + game->Misses; }
    static int CountPlayed(const std::string& clip, float volume) {
        int n = 0;
        for (auto& s : Audio::Played()) n += s.clip == clip && std::fabs(s.volume - volume) < 1e-4f;
        return n;
    }
    static std::vector<double> KickTimes(float volume) {
        std::vector<double> t;
        for (auto& s : Audio::Played())
            if (s.clip.rfind("Kick", 0) == 0 && std::fabs(s.volume - volume) < 1e-4f) t.push_back(s.startTime);
        return t;
    }

    std::filesystem::path dir;
    std::unique_ptr<headless::Runner> runner;
    Game* game = nullptr;
    std::vector<std::string> sent;
};

TEST_F(MatchPlayTest, TheGameSceneLoadsWithEveryReferenceAndShowsTheStadium) {
    for (auto& l : Log::TakeLines())
        if (l.text.rfind("Couldn't find texture", 0) != 0) {
            EXPECT_NE(l.level, LogLevel::Error) << l.text;
        }
    EXPECT_NE(Engine::Find("Camera")->Get<Menus>(), nullptr);
    EXPECT_NE(Engine::Find("Camera")->Get<Sports>(), nullptr);
    ASSERT_TRUE(game->Ball && game->BallOpp && game->TimerFont && game->ScoreFontLeft && game->Countdown1);
    EXPECT_EQ(game->MusicSource->clip, "MenuMusic");
    EXPECT_EQ(game->CrowdSource->clip, "CrowdLoop");
    // The posts stand on the make bounds: what is judged through them is seen through them.
    Object* crossbar = Engine::Find("Crossbar");
    Object* left = Engine::Find("UprightLeft");
    Object* right = Engine::Find("UprightRight");
    ASSERT_TRUE(crossbar && left && right);
    EXPECT_EQ(crossbar->tag, "Post");
    EXPECT_FLOAT_EQ(crossbar->transform.position().y, 2.6f);
    EXPECT_FLOAT_EQ(crossbar->transform.position().z, 48.0f);
    EXPECT_FLOAT_EQ(left->transform.position().x, -2.294f);
    EXPECT_FLOAT_EQ(right->transform.position().x, 2.294f);
    auto* body = game->Ball->Get<Rigidbody>();
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->mass, 17.0f);
    EXPECT_FLOAT_EQ(body->drag, 0.19f);
    EXPECT_NE(game->Ball->Get<BallCollision>(), nullptr);
    EXPECT_NE(game->BallOpp->Get<ConstantForce>(), nullptr);
}

// A season-style match against the simulated opponent, from the mode change to the whistle.
TEST_F(MatchPlayTest, AWholeMatchAgainstTheSimulatedOpponent) {
    // The scene starts in the menus, as the game's start-up leaves it.
    LoadGame(0);
    Run("seconds 3\n");
    ASSERT_EQ(MatchState::GameMode, 0);
    EXPECT_EQ(game->Ball->parent(), game->object());
    game->SetNames("Kicker,Rival");
    LoadGame(-1);
    // The fade darkens the screen first; the old menus are still up.
    Run("frames 30\n");
    EXPECT_EQ(MatchState::GameMode, 0);
    EXPECT_GT(Menus::Menu->FadeImage->color.a, 0.1f);
    Run("seconds 1.5\n");
    EXPECT_EQ(MatchState::GameMode, -1);
    EXPECT_EQ(MatchState::LastMode, 0);
    EXPECT_TRUE(MatchState::IsSinglePlayer);
    EXPECT_FALSE(MatchState::IsSim);
    EXPECT_TRUE(game->IsSingle);
    EXPECT_NE(MatchState::RandomSeed, 0);
    EXPECT_EQ(Query("active Countdown"), "true");
    EXPECT_EQ(Query("text ScoreClock"), ":40");
    EXPECT_TRUE(game->HoldAction);
    // A swipe during the countdown does nothing.
    Swipe();
    EXPECT_EQ(Kicks(), 0);
    EXPECT_FALSE(game->Kicked);
    UntilKickOff();
    EXPECT_GE(CountPlayed("BeepLow", 0.7f), 3);
    EXPECT_EQ(CountPlayed("BeepHigh", 0.7f), 1);
    EXPECT_EQ(Query("active WindArrow"), "true");
    bool youLeft = MatchState::RandomSeed < 0;
    EXPECT_EQ(Query(youLeft ? "text NameLeft" : "text NameRight"), "Kicker");
    EXPECT_EQ(Query(youLeft ? "text NameRight" : "text NameLeft"), "Rival");

    // Swipes every two seconds until the clock runs low.
    int swipes = 0;
    while (game->TimeRemaining > 3) {
        Swipe();
        ++swipes;
        Run("seconds 1.9\n");
        EXPECT_EQ(Query("text ScoreClock"), Game::ClockText(game->TimeRemaining));
    }
    EXPECT_GE(swipes, 15);
    EXPECT_GE(Kicks(), 12) << "one kick per swipe once the ball is back";
    EXPECT_GE(game->YourScore, 1);
    EXPECT_EQ(Query(youLeft ? "text ScoreLeft" : "text ScoreRight"), std::to_string(game->YourScore));
    EXPECT_EQ(Query(youLeft ? "text ScoreRight" : "text ScoreLeft"), std::to_string(game->OppScore));
    EXPECT_FALSE(MatchState::MatchAction.empty());
    EXPECT_TRUE(Menus::Menu->IsRoutineRunning("LoadGame") == false);

    // Level the score just before the whistle: the clock goes into overtime instead of ending.
    game->OppScore = game->YourScore;
    game->ScoreFontOpp->text = std::to_string(game->OppScore);
    game->StopRoutine("SpawnBallOpp");  // the opponent holds still for the whistle
    game->StopRoutine("KickOpp");
    game->StopRoutine("DetectResultOpp");
    game->StopRoutine("DetectResult");
    Run("seconds 4\n");
    ASSERT_EQ(game->YourScore, game->OppScore);
    EXPECT_FALSE(MatchState::GameEnded);
    EXPECT_GT(game->TimeRemaining, 5);
    EXPECT_LT(game->TimeRemaining, 10);
    EXPECT_EQ(Query("text ScoreClock"), Game::ClockText(game->TimeRemaining));

    // The player breaks the tie; the whistle ends the match.
    game->SpawnBall();
    game->StartRoutine("SpawnBallOpp", game->SpawnBallOpp());
    for (int i = 0; i < 60 && !MatchState::GameEnded; ++i) {
        Swipe();
        Run("seconds 1.9\n");
    }
    ASSERT_TRUE(MatchState::GameEnded);
    EXPECT_NE(game->YourScore, game->OppScore);
    EXPECT_EQ(game->TimeRemaining, 0);
    EXPECT_EQ(Query("text ScoreClock"), ":00");
    EXPECT_FALSE(game->IsRoutineRunning("RunTimer"));
    // After the whistle a swipe kicks nothing.
    Run("seconds 2\n");
    int after = Kicks();
    Swipe();
    Run("seconds 2\n");
    EXPECT_EQ(Kicks(), after);
    EXPECT_TRUE(sent.empty()) << "a local match sends nothing: " << sent.front();

    // Back to the menus: the display ball rides on the camera again.
    LoadGame(0);
    Run("seconds 2\n");
    EXPECT_EQ(MatchState::GameMode, 0);
    EXPECT_EQ(MatchState::LastMode, -1);
    EXPECT_FALSE(MatchState::GameEnded);
    EXPECT_EQ(game->Ball->parent(), game->object());
    EXPECT_LT(game->BallOpp->transform.position().y, -900);
    EXPECT_EQ(Query("active Score"), "false");
    EXPECT_TRUE(MatchState::MatchAction.empty());
}

// A recorded opponent as matchmaking hands it over: its record dresses the ball, its kicks are
// replayed with their pauses, and nothing goes out over the real-time service.
TEST_F(MatchPlayTest, ARecordedOpponentIsReplayedFromItsActionString) {
    Menus::PlayerName = "Kicker";
    MatchState::OpponentName = "Rival";
    MatchState::IsSim = true;
    MatchState::RandomSeed = 250;  // the recording's seed negated: the opponent stood on the left
    MatchState::NextMode = 1;
    MatchState::MatchActionOpp = "0,0,0,,1.5,0,650,,2.5,3.2,620";
    Engine::Find("Camera")->SendMessage("MatchPrefixOpponent", std::vector<std::string>{"6", "0.4", "37"});
    EXPECT_FLOAT_EQ(game->OppResistance, 0.4f);
    EXPECT_EQ(game->OpponentPopularity, 37);
    EXPECT_EQ(game->YourName, "Kicker");
    EXPECT_EQ(game->OppName, "Rival");
    EXPECT_EQ(game->BallOppMat->texture, "BallGalaxy");
    Engine::Find("Camera")->SendMessage("BeginGame", MatchState::NextMode);
    Run("seconds 2\n");
    EXPECT_EQ(MatchState::GameMode, 1);
    EXPECT_FALSE(MatchState::IsSinglePlayer);
    EXPECT_TRUE(MatchState::IsSim);
    EXPECT_FALSE(game->IsSingle);
    EXPECT_EQ(MatchState::RandomSeed, 250);  // a recorded match keeps the seed it was given
    EXPECT_EQ(Query("text NameRight"), "Kicker");
    Audio::TakePlayed();
    UntilKickOff();
    double clockStart = Time::Now();
    Swipe();  // the player kicks too: the record grows, the live send stays silent
    Run("seconds 6\n");
    std::vector<double> opp = KickTimes(0.6f);
    ASSERT_GE(opp.size(), 2u);
    EXPECT_NEAR(opp[0] - clockStart, 1.5, 0.05) << "element 0 is never played";
    EXPECT_GE(opp[1] - opp[0], 2.5 - 0.02);
    EXPECT_LE(opp[1] - opp[0], 3.6);
    EXPECT_EQ(KickTimes(0.8f).size(), 1u);
    EXPECT_EQ(MatchState::MatchAction.find(",,"), std::string::npos);
    EXPECT_FALSE(MatchState::MatchAction.empty());
    EXPECT_EQ(Query("text ScoreLeft"), std::to_string(game->OppScore));
    EXPECT_TRUE(sent.empty()) << sent.front();
}

// Another player's recording that is not what this game writes, as matchmaking hands it over:
// the match plays on with the opponent dressed in defaults, the bad kicks dropped with one
// warning each, the good one replayed, and no pile of waiting kicks from the zero pauses.
TEST_F(MatchPlayTest, AHostileRecordedOpponentPlaysThroughTheWholeMatch) {
    Menus::PlayerName = "Kicker";
    MatchState::OpponentName = "Ri\nval";
    MatchState::IsSim = true;
    MatchState::RandomSeed = 250;
    MatchState::NextMode = 1;
    std::string action = "0,0,0,,nan,0,680,,1,inf,680,,1,0,1e30,,1,abc,,1,5,,1.5,0,650";
    for (int i = 0; i < 100; ++i) action += ",,0,1,640";
    MatchState::MatchActionOpp = action;
    Log::TakeLines();
    Engine::Find("Camera")->SendMessage("MatchPrefixOpponent", std::vector<std::string>{"-3", "nan", "1e30"});
    EXPECT_EQ(game->BallOppMat->texture, game->BallTexture(0));
    EXPECT_FLOAT_EQ(game->OppResistance, 0.5f);
    EXPECT_EQ(game->OpponentPopularity, 0);
    EXPECT_EQ(game->OppName, "Rival");
    Engine::Find("Camera")->SendMessage("BeginGame", MatchState::NextMode);
    UntilKickOff();
    Audio::TakePlayed();
    size_t most = 0;
    for (int i = 0; i < 30 * 10; ++i) {
        Run("frames 6\n");
        most = std::max(most, Routines::Count());
    }
    int warnings = 0;
    for (auto& l : Log::TakeLines()) {
        if (l.level == LogLevel::Warning) ++warnings;
        if (l.text.rfind("Couldn't find texture", 0) != 0) EXPECT_NE(l.level, LogLevel::Error) << l.text;
    }
    EXPECT_EQ(warnings, 3 + 5) << "three prefix fields and five kick entries";
    EXPECT_GE(KickTimes(0.6f).size(), 5u);
    EXPECT_LE(game->WaitingOppKicks(), Game::kMaxWaitingOppKicks);
    EXPECT_LT(most, 200u);
    EXPECT_FALSE(MatchState::GameEnded);
}

// The real-time send reaches a bound service only with a live peer in an online match.
TEST_F(MatchPlayTest, TheRealtimeSendIsSilentInLocalAndRecordedMatches) {
    struct Case {
        bool isSim, isSinglePlayer, sends;
    };
    for (Case c : {Case{true, true, false}, Case{true, false, false}, Case{false, true, false}, Case{false, false, true}}) {
        sent.clear();
        MatchState::IsSim = c.isSim;
        MatchState::IsSinglePlayer = c.isSinglePlayer;
        game->SendRealtime("Camera", "OpponentScore", "2", true);
        if (c.sends) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], "Camera~~_~~_~~OpponentScore~~_~~_~~2");
        } else {
            EXPECT_TRUE(sent.empty()) << c.isSim << c.isSinglePlayer;
        }
    }
}

}  // namespace
