// Wind: the course keyed by the seed's magnitude, the flags' turn the short way round, the
// shown number's range and the push on a ball.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "match_fixture.h"

using namespace engine;

namespace {
struct Sample { int targetRotation, targetStrength, rotation, strength; };
}  // namespace

// Seeds 5 and -5 blow the same wind, frame for frame, and the course follows the seed's sines.
TEST_F(MatchTest, OppositeSeedsShareTheWind) {
    auto run = [&](int seed) {
        TearDown();
        SetUp();
        MatchState::RandomSeed = seed;
        game->StartRoutine("SwirlWind", game->SwirlWind());
        std::vector<Sample> out;
        for (int i = 0; i < 60 * 25; ++i) {
            Frames(1);
            out.push_back({game->TargetWindRotation, game->TargetWindStrength, game->WindRotation, game->WindStrength});
        }
        return out;
    };
    auto plus = run(5), minus = run(-5);
    ASSERT_EQ(plus.size(), minus.size());
    for (size_t i = 0; i < plus.size(); ++i) {
        ASSERT_EQ(plus[i].targetRotation, minus[i].targetRotation) << "frame " << i;
        ASSERT_EQ(plus[i].targetStrength, minus[i].targetStrength) << "frame " << i;
        ASSERT_EQ(plus[i].rotation, minus[i].rotation) << "frame " << i;
        ASSERT_EQ(plus[i].strength, minus[i].strength) << "frame " << i;
    }
    // Period 0 of seed 5 heads for 360 - 360 |sin 18| and 120 |sin 31|.
    EXPECT_EQ(plus.front().targetRotation, int(360 - 360 * std::fabs(std::sin(18.0))));
    EXPECT_EQ(plus.front().targetStrength, int(120 * std::fabs(std::sin(31.0))));
    Game::WindPeriod p1 = Game::WindPeriodOf(5, 1);
    EXPECT_EQ(p1.rotation, int(360 - 360 * std::fabs(std::sin(44.0))));
    EXPECT_NEAR(p1.seconds, 3 + 5 * std::fabs(std::sin(57.0)), 1e-5);
}

// A flag at 10 degrees heading for 350 turns back through 0, never the long way round.
TEST_F(MatchTest, WindTurnsTheShortWayAcrossZero) {
    game->FlagL->transform.SetEulerAngles({0, 10, 0});
    game->TargetWindRotation = 350;
    game->StartRoutine("ExecuteSwirlWind", game->ExecuteSwirlWind(3));
    float last = 10;
    for (int i = 0; i < 60 * 12; ++i) {
        Frames(1);
        float h = game->FlagL->transform.eulerAngles().y;
        float fromZero = h > 180 ? h - 360 : h;
        ASSERT_GE(fromZero, -10.5f) << "frame " << i;
        ASSERT_LE(fromZero, 10.01f) << "frame " << i;
        last = fromZero;
    }
    EXPECT_LT(last, -5) << "the flag should have crossed 0 toward 350";
    EXPECT_LE(game->WindRotation, 0);
}

// While the display offset is 0 the shown number stays within 0..30 over whole matches of wind.
TEST_F(MatchTest, ShownWindNumberStaysInRange) {
    int highest = 0;
    for (int seed : {1, 77, -404, 999}) {
        MatchState::RandomSeed = seed;
        MatchState::GameMode = 1;
        game->StopAllRoutines();
        game->StartRoutine("SwirlWind", game->SwirlWind());
        for (int i = 0; i < 60 * 40; ++i) {
            Frames(1);
            int shown = std::atoi(game->WindFont->text.c_str());
            ASSERT_GE(shown, 0);
            ASSERT_LE(shown, 30);
            highest = std::max(highest, shown);
        }
    }
    EXPECT_GT(highest, 5);
    EXPECT_EQ(Game::ShownWind(120, 0), 30);
}

// Full strength blowing at 90 degrees pushes a high ball with factor 0.35 by -126 along x; the
// push fades in between y = 1 and y = 5.
TEST_F(MatchTest, WindForceOnTheBall) {
    game->WindVector = Game::WindVectorOf(90, 120);
    game->YourResistance = 0.35f;
    struct Case { float height, wantX; };
    for (Case c : {Case{6, -126}, Case{5, -126}, Case{3, -63}, Case{1, 0}, Case{-0.7f, 0}}) {
        game->Ball->transform.SetPosition({0, c.height, 30});
        game->ApplyWind();
        Vec3 f = game->Ball->Get<ConstantForce>()->force;
        EXPECT_NEAR(f.x, c.wantX, 1e-3) << "height " << c.height;
        EXPECT_NEAR(f.z, 0, 1e-6);
    }
}
