// The player's kick: the swipe threshold on screens of different density, the power limits,
// the accuracy spread, the hold before the countdown ends, and one kick per ball.
#include <algorithm>
#include <cmath>

#include "match_fixture.h"

using namespace engine;

namespace {
// The last kick pair the kick handed to the real-time send, read back as numbers.
Vec2 LastPair(const RecordingGame& g) {
    auto pairs = g.SentOf("ReceiveKickOpp");
    if (pairs.empty()) return {NAN, NAN};
    const std::string& p = pairs.back();
    size_t comma = p.find(',');
    return {std::stof(p.substr(0, comma)), std::stof(p.substr(comma + 1))};
}
}  // namespace

// The kick fires the first frame the finger is more than 140 points above its start: 140
// pixels at 163 dpi, 280 at 326. Forward power is the last frame's rise only (a slow finish is
// raised to 500), sideways power the whole sideways travel in points.
TEST_F(MatchTest, SwipeThresholdScalesWithDensity) {
    struct Case { float dpi; float threshold; };
    for (Case c : {Case{163, 140}, Case{326, 280}}) {
        SCOPED_TRACE(c.dpi);
        TearDown();  // a fresh scene per density
        SetUp();
        StartQuietMatch();
        FaceStraight();
        game->dpi = c.dpi;
        game->YourAccuracy = 1;
        float s = c.dpi / 163;
        Input::QueueDown(0, {400, 100});
        Frames(1);
        Input::QueueMove(0, {400 + 30 * s, 100 + c.threshold});  // exactly on the line: not yet
        Frames(1);
        EXPECT_FALSE(game->Kicked);
        Input::QueueMove(0, {400 + 40 * s, 100 + c.threshold + 1});
        Frames(1);
        EXPECT_TRUE(game->Kicked);
        Vec2 pair = LastPair(*game);
        EXPECT_FLOAT_EQ(pair.x, 2 * 40);
        EXPECT_FLOAT_EQ(pair.y, 500);
    }
}

// A touch that began during the countdown is never followed, even after the countdown ends.
TEST_F(MatchTest, SwipeBegunDuringCountdownDoesNotKick) {
    MatchState::GameMode = 1;
    MatchState::RandomSeed = 5;
    game->StartRoutine("SetupGame", game->SetupGame(1));
    Input::QueueDown(0, {300, 100});
    Frames(1);
    for (int i = 0; i < 600 && game->HoldAction; ++i) Frames(1);
    for (int y = 120; y < 1000; y += 40) {
        Input::QueueMove(0, {300, float(y)});
        Frames(1);
    }
    EXPECT_FALSE(game->Kicked);
    EXPECT_TRUE(game->SentOf("ReceiveKickOpp").empty());
}

// Forward power is held to 500..680; with perfect accuracy the sideways power is exactly the
// swipe's, with none it strays by up to 25 either way.
TEST_F(MatchTest, KickPowerLimitsAndAccuracy) {
    StartQuietMatch();
    FaceStraight();
    struct Case { float accuracy; Vec2 power; float wantY; float maxStray; };
    const Case cases[] = {
        {1, {12, 100}, 500, 0}, {1, {-7, 590}, 590, 0}, {1, {0, 2000}, 680, 0},
        {0, {10, 600}, 600, 25}, {0, {10, 600}, 600, 25}, {0, {10, 600}, 600, 25},
    };
    float widest = 0;
    for (const Case& c : cases) {
        game->StopAllRoutines();
        game->SpawnBall();
        FaceStraight();
        game->YourAccuracy = c.accuracy;
        game->Kick(c.power);
        Vec2 pair = LastPair(*game);
        EXPECT_FLOAT_EQ(pair.y, c.wantY);
        float stray = std::fabs(pair.x - c.power.x);
        EXPECT_LE(stray, c.maxStray);
        widest = std::max(widest, stray);
        Vec3 v = game->Ball->Get<Rigidbody>()->velocity;
        EXPECT_FLOAT_EQ(v.z, c.wantY / 20);
        EXPECT_FLOAT_EQ(v.y, 0.5f * c.wantY / 20);
    }
    EXPECT_GT(widest, 1) << "no accuracy spread at accuracy 0";
}

// A sideways power past any screen is held to what a recorded pair may carry, so the entry it
// records and the pair it sends are kicks a receiver accepts.
TEST_F(MatchTest, SidewaysPowerIsHeldToWhatARecordCarries) {
    StartQuietMatch();
    FaceStraight();
    game->YourAccuracy = 1;
    game->Kick({-50000, 600});
    Vec2 pair = LastPair(*game);
    EXPECT_FLOAT_EQ(pair.x, -Game::kKickSideMax);
    EXPECT_FLOAT_EQ(pair.y, 600);
    EXPECT_TRUE(Game::ReadKickPair(game->SentOf("ReceiveKickOpp").back(), "sent"));
    EXPECT_EQ(MatchState::MatchAction.substr(MatchState::MatchAction.find(',')), ",-10000,600");
}

// One kick per ball: further swipes before the respawn do nothing; after the respawn the next
// swipe kicks again, and the record gains one entry per kick.
TEST_F(MatchTest, OneKickPerBallUntilRespawn) {
    StartQuietMatch();
    auto swipe = [] {
        Input::QueueDown(0, {300, 100});
        Frames(1);
        Input::QueueMove(0, {300, 400});
        Frames(1);
        Input::QueueUp(0, {300, 400});
        Frames(1);
    };
    swipe();
    swipe();
    EXPECT_EQ(game->SentOf("ReceiveKickOpp").size(), 1u);
    for (int i = 0; i < 300 && game->Kicked; ++i) Frames(1);
    ASSERT_FALSE(game->Kicked) << "ball never respawned";
    swipe();
    EXPECT_EQ(game->SentOf("ReceiveKickOpp").size(), 2u);
    EXPECT_EQ(std::count(MatchState::MatchAction.begin(), MatchState::MatchAction.end(), ','), 2 + 2 + 2);
}
