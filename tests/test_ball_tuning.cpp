// The balls' mass and drag against the kicks and the wind, flown through the engine's physics
// as a match flies them (wind force renewed every 0.2 s from the ball's height).
//
// The fit behind match/ball_tuning.h: with e = 0 the simulated opponent's kick leans into the
// wind by an allowance that grows with the distance; mass and drag were chosen (grid search over
// mass 5..120 and drag 0..1.2, then refined) so that this allowance cancels the wind's drift at
// the result plane, worst case over the spots 26 down to 5, every wind strength 0..120 in every
// direction, both sides of the field and the full spread of the simulated kick's upward loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "match/ball_tuning.h"
#include "match/game.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/scene.h"

using namespace engine;

namespace {

struct Crossing {
    bool reached = false;
    Vec3 at{};  // where the ball's path passes z = kResultPlaneZ
};

// Flies one ball from `from` with `velocity` until it passes the result plane (at most 3 s),
// pushing it with the game's wind force every 0.2 s as the match does.
Crossing Fly(Scene& scene, Vec3 from, Vec3 velocity, Vec2 wind, float resistance) {
    Object* ball = scene.Create("Ball");
    ball->transform.localPosition = from;
    auto* body = ball->Add<Rigidbody>();
    body->mass = field::kBallMass;
    body->drag = field::kBallDrag;
    body->velocity = velocity;
    auto* force = ball->Add<ConstantForce>();
    ball->Add<SphereCollider>()->radius = field::kBallRadius;
    Crossing out;
    Vec3 prev = from;
    for (int step = 1; step <= 150; ++step) {
        Physics::Step(0.02f);
        Vec3 p = ball->transform.position();
        if (p.z > field::kResultPlaneZ) {
            float f = (field::kResultPlaneZ - prev.z) / (p.z - prev.z);
            out = {true, prev + (p - prev) * f};
            break;
        }
        prev = p;
        if (step % 10 == 0) force->force = Game::WindForce(wind, resistance, p.y);
    }
    ball->Destroy();
    scene.FlushDestroyed();
    return out;
}

class BallTuning : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Init(true, 60);
        Physics::SetGravity({0, -field::kGravity, 0});
        scene = std::make_unique<Scene>("tuning");
    }
    void TearDown() override {
        scene.reset();
        Engine::Shutdown();
    }
    std::unique_ptr<Scene> scene;
};

}  // namespace

// The worst sideways miss of a perfectly aimed simulated kick, over spots 26..5, winds 0..120
// in every direction, both sides and upward losses 1..30, stays within the stated residual.
TEST_F(BallTuning, SimulatedAllowanceCancelsTheDrift) {
    float worst = 0;
    for (float z = field::kFirstSpotZ; z >= 5 - 1e-3f; z -= field::kSpotStep) {
        for (float cx : {-0.3f, 0.3f}) {
            // The opponent's ball: mirrored from where the player's would stand.
            float a = std::atan2(-cx, field::kGoalLineZ - z);
            Vec3 ball{-(cx + std::sin(a)), field::kBallRestY, z + std::cos(a)};
            float aimX = ball.x * (field::kGoalLineZ - field::kResultPlaneZ) / (field::kGoalLineZ - ball.z);
            for (int strength = 0; strength <= 120; strength += 20) {
                for (int rotation = 0; rotation < 360; rotation += 30) {
                    Vec2 wind = Game::WindVectorOf(rotation, strength);
                    Vec2 pair = Game::SimKickPair(ball, 0, wind, 0.5f);
                    for (float loss : {-30.0f, -15.0f, -1.0f}) {
                        Crossing c = Fly(*scene, ball, Game::KickVelocity(pair, loss), wind, 0.5f);
                        ASSERT_TRUE(c.reached) << "short from z " << z;
                        EXPECT_GT(c.at.y, field::kMakeHeight) << "under the bar from z " << z;
                        worst = std::max(worst, std::fabs(c.at.x - aimX));
                    }
                }
            }
        }
    }
    EXPECT_LE(worst, field::kAllowanceResidual);
    RecordProperty("worst_drift", std::to_string(worst));
}

// Without the allowance the strongest side wind carries a kick from the last spot several times
// the residual wide: the fit is not vacuous.
TEST_F(BallTuning, WindWithoutAllowanceDrifts) {
    Vec3 ball{-0.29f, field::kBallRestY, 6};
    Vec2 wind = Game::WindVectorOf(90, 120);
    Vec2 pair = Game::SimKickPair(ball, 0, {}, 0.5f);
    Crossing c = Fly(*scene, ball, Game::KickVelocity(pair), wind, 0.5f);
    ASSERT_TRUE(c.reached);
    EXPECT_GT(std::fabs(c.at.x), 5 * field::kAllowanceResidual) << c.at.x;
}

// The weakest straight kick (power 500) from the first spot, from either side, still clears the
// crossbar inside the posts.
TEST_F(BallTuning, WeakestStraightKickClearsTheBar) {
    for (float cx : {-0.3f, 0.3f}) {
        float z = field::kFirstSpotZ;
        float a = std::atan2(-cx, field::kGoalLineZ - z);
        Vec3 ball{cx + std::sin(a), field::kBallRestY, z + std::cos(a)};
        Vec2 pair = Game::HeadingMix({0, 500}, a);
        Crossing c = Fly(*scene, ball, Game::KickVelocity(pair), {}, 0.35f);
        ASSERT_TRUE(c.reached);
        EXPECT_TRUE(Game::IsMake(c.at)) << "at x " << c.at.x << ", y " << c.at.y;
    }
}
