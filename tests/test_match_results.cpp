// Kick results: the strict make bounds, a post hit that does not change the call, one miss per
// kick (booed when wide, silent when short), the streak that lights the fire, and the
// opponent's side: waiting kicks, its score and its aim spread.
#include <cmath>
#include <vector>

#include "match_fixture.h"

using namespace engine;

// The make window is open on both bounds: the post line and the crossbar height are misses.
TEST(MatchMakeBounds, StrictAtThePostsAndTheBar) {
    struct Case { Vec3 at; bool make; };
    const Case cases[] = {
        {{0, 2.6f, 47.1f}, false},       {{0, 2.6001f, 47.1f}, true},
        {{2.294f, 5, 47.1f}, false},     {{-2.294f, 5, 47.1f}, false},
        {{2.2939f, 5, 47.1f}, true},     {{-2.2939f, 2.61f, 47.1f}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(Game::IsMake(c.at), c.make) << c.at.x << ", " << c.at.y;
}

// Wide of the posts: one miss, a boo, and the arrow on the missed side. Short: one miss, no
// boo, no arrow. Both respawn the ball 0.7 s after the watch ends.
TEST_F(MatchTest, OneMissPerKickBooOnlyWhenWide) {
    StartQuietMatch();
    Fly({4, 4, 45}, {0, 0, 20});
    Frames(10);
    EXPECT_EQ(game->Misses, 1);
    EXPECT_EQ(CountPlayed("CrowdBoo"), 1);
    ASSERT_TRUE(game->MissArrow->activeSelf());
    EXPECT_LT(game->MissArrow->transform.localScale.x, 0) << "missed right: the arrow is mirrored";
    Seconds(1.5);
    EXPECT_EQ(game->Misses, 1);
    EXPECT_FALSE(game->MissArrow->activeSelf());

    Audio::TakePlayed();
    Fly({0, -0.7f, 30}, {0, 0, 6}, true);  // rolls along the ground and never reaches the posts
    Seconds(4);
    EXPECT_EQ(game->Misses, 2);
    EXPECT_EQ(CountPlayed("CrowdBoo"), 0);
    EXPECT_EQ(game->Makes, 0);
}

// A ball through the window that then clips the upright still counts as a make; the hit plays
// the post sound.
TEST_F(MatchTest, PostHitAfterTheWindowIsStillAMake) {
    StartQuietMatch();
    Fly({1.91f, 3.5f, 44}, {1.6f, 0, 20});  // x 2.15 at the window, then into the right upright
    Seconds(0.5);
    EXPECT_EQ(game->Makes, 1);
    EXPECT_EQ(game->YourScore, 1);
    EXPECT_EQ(CountPlayed("PostHit"), 1);
    EXPECT_LT(game->Ball->Get<Rigidbody>()->velocity.z, 20 * 0.9f) << "the ball should have bounced";
}

// Makes 1-3 score 1, the 4th scores 1 and lights the fire, further makes score 2; a miss puts
// the fire out and the next make scores 1 again. Each make moves the spot back by 1.5.
TEST_F(MatchTest, StreakLightsTheFireForDoublePoints) {
    StartQuietMatch();
    struct Step { bool make; int points; bool fireAfter; };
    const Step steps[] = {{true, 1, false}, {true, 1, false}, {true, 1, false}, {true, 1, true},
                          {true, 2, true},  {false, 0, false}, {true, 1, false}};
    int score = 0;
    float spot = game->SpawnPosition;
    for (const Step& s : steps) {
        Fly({s.make ? 0.0f : 5.0f, 4, 45}, {0, 0, 20});
        Seconds(1.2);
        score += s.points;
        EXPECT_EQ(game->YourScore, score);
        EXPECT_EQ(game->YourFire->activeSelf(), s.fireAfter);
        if (s.make) spot -= 1.5f;
        EXPECT_FLOAT_EQ(game->SpawnPosition, spot);
    }
    EXPECT_EQ(game->SentOf("SetFire"), (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(game->SentOf("OpponentScore"), (std::vector<std::string>{"1", "1", "1", "1", "2", "1"}));
    EXPECT_EQ(game->Makes, 6);
    EXPECT_EQ(game->Misses, 1);
}

// Two recorded kicks 0.3 s apart: the second waits for the first ball to be judged and
// respawned, then goes at its next once-a-second test. A one-kick recording never plays.
TEST_F(MatchTest, RecordedKicksWaitForTheOpponentBall) {
    struct Case { std::string action; int kicks; };
    for (const Case& c : {Case{"9,0,0,,0.5,0,680,,0.3,0,680,,30,0,680", 2}, Case{"0.5,0,680", 0}}) {
        TearDown();
        SetUp();
        StartQuietMatch();
        MatchState::MatchActionOpp = c.action;
        game->StopRoutine("RunTimer");
        game->StopRoutine("SimMatch");
        game->StartRoutine("RunTimer", game->RunTimer(40));
        std::vector<double> kickTimes, spawnTimes;
        double start = Time::Now();
        bool wasAccepting = game->AcceptOppKick;
        for (int i = 0; i < 60 * 5; ++i) {
            Frames(1);
            if (wasAccepting && !game->AcceptOppKick) kickTimes.push_back(Time::Now() - start);
            if (!wasAccepting && game->AcceptOppKick) spawnTimes.push_back(Time::Now() - start);
            wasAccepting = game->AcceptOppKick;
        }
        ASSERT_EQ(int(kickTimes.size()), c.kicks) << c.action;
        if (c.kicks < 2) continue;
        EXPECT_NEAR(kickTimes[0], 0.5, 0.05);
        ASSERT_FALSE(spawnTimes.empty());
        EXPECT_GT(spawnTimes[0], kickTimes[0] + 0.7);
        EXPECT_GE(kickTimes[1], spawnTimes[0]);
        // Arrived at 0.8 s, tested once a second since.
        double sinceArrival = kickTimes[1] - 0.8;
        EXPECT_NEAR(sinceArrival, std::round(sinceArrival), 0.05);
        EXPECT_EQ(game->OppScore, 2) << "both recorded kicks are straight and long enough";
    }
}

// An opponent score of 2 adds 2 and moves its spot back one step.
TEST_F(MatchTest, OpponentScoreMovesItsSpot) {
    StartQuietMatch();
    game->OpponentScore("2");
    EXPECT_EQ(game->OppScore, 2);
    EXPECT_FLOAT_EQ(game->SpawnPositionOpp, 26 - 1.5f);
    EXPECT_EQ(game->ScoreFontOpp->text, "2");
    game->OpponentScore("x");  // not a number: ignored
    EXPECT_EQ(game->OppScore, 2);
}

// The simulated opponent's aim error: [-1, 1] at full skill in calm air, [-2.1, 2.1] at the
// first week's skill in the strongest wind.
TEST(MatchSimulatedAim, SpreadGrowsWithWindAndShrinksWithSkill) {
    struct Case { float difficulty; int wind; float b; };
    for (Case c : {Case{1, 0, 0}, Case{0.1f, 120, 1.1f}, Case{0.1f, 0, 0.7f}, Case{0.8f, 60, 0.2f}})
        EXPECT_NEAR(Game::SimAimSpread(c.difficulty, c.wind), c.b, 1e-6);
}
