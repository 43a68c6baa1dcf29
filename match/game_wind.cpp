// Wind: a course of periods that is a pure function of the seed's magnitude, blended into the
// flags, the wind arrow and the push on both balls. Single precision throughout, so two devices
// that share a seed see the same wind.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "match/game.h"
#include "platform/device.h"
#include "platform/physics.h"
#include "platform/text.h"
#include "platform/time.h"

using namespace engine;

// Period n of the wind course for seed magnitude S: where it heads, how strong, how long.
Game::WindPeriod Game::WindPeriodOf(int S, int n) {
    const int64_t k = 13 + 26 * int64_t(n) + S;  // a seed from outside may be any int
    WindPeriod p{};
    p.rotation = text::ToInt(360.0f - 360.0f * std::fabs(std::sin(float(k))), 0, 360);
    float strengthSine = std::fabs(std::sin(float(k + 13)));
    p.strength = text::ToInt(120.0f * strengthSine, 0, 120);
    p.seconds = 3.0f + 5.0f * strengthSine;
    return p;
}

Vec2 Game::WindVectorOf(int rotationDegrees, int strength) {
    float r = float(rotationDegrees) * kDeg2Rad;
    return {3.0f * std::sin(r) * float(strength), std::cos(r) * float(strength) / 4000.0f};
}

// The push on a ball: none below y = 1, full from y = 5 up.
Vec3 Game::WindForce(Vec2 w, float resistance, float height) {
    float a = Clamp01((height - 1) * 0.25f);
    return {-resistance * w.x * a, 0, -resistance * w.y * a};
}

namespace {
constexpr int32_t kIntLow = std::numeric_limits<int32_t>::min(), kIntHigh = std::numeric_limits<int32_t>::max();
}  // namespace

int Game::ShownWind(int strength, float attenuate) {
    return text::ToInt(0.25f * (float(strength) + attenuate), kIntLow, kIntHigh);
}

// Runs the wind course for the whole match: each period hands its target to the blend.
Routine Game::SwirlWind() {
    int S = RandomSeed == kIntLow ? kIntHigh : std::abs(RandomSeed);
    for (int n = 0;; ++n) {
        WindPeriod p = WindPeriodOf(S, n);
        TargetWindRotation = p.rotation;
        TargetWindStrength = p.strength;
        StopRoutine("ExecuteSwirlWind");
        StartRoutine("ExecuteSwirlWind", ExecuteSwirlWind(p.seconds));
        co_await Wait(p.seconds);
    }
}

// Blends the flags, the strength and the push toward this period's target, frame by frame.
Routine Game::ExecuteSwirlWind(float WaitTime) {
    float t = 0;
    float f = FlagL ? FlagL->transform.eulerAngles().y : 0.0f;
    while (t <= 1) {
        t = t + Time::DeltaTime() / WaitTime / 7.0f;
        float u = Clamp01(t);
        float s = Clamp01(3 * u * u - 2 * u * u * u);
        float delta = float(TargetWindRotation) - f;
        delta = delta - 360.0f * std::floor(delta / 360.0f);
        if (delta > 180) delta = delta - 360;
        f = f + s * delta;
        WindStrength = text::ToInt(float(WindStrength) + s * (float(TargetWindStrength) - float(WindStrength)),
                                   kIntLow, kIntHigh);
        WindRotation = text::ToInt(f, kIntLow, kIntHigh);
        WindVector = WindVectorOf(WindRotation, WindStrength);
        if (WindArrow) WindArrow->transform.SetEulerAngles({0, 0, CameraHeading() * kRad2Deg + 180 - float(WindRotation)});
        for (auto* flag : {FlagL.get(), FlagR.get()}) {
            if (!flag) continue;
            flag->transform.SetEulerAngles({0, f, 0});
            flag->transform.localScale.z = float(WindStrength) / 400 + 0.5f;
        }
        if (FlagMat) {
            float w = float(WindStrength);
            FlagMat->SetFloat("_WindEdgeFlutter", w / 120 + 0.07f);
            FlagMat->SetFloat("_WindEdgeFlutterFreqScale", w / 200 + 0.07f);
            FlagMat->SetColor("_Wind", Color{0, w / 200 - 1, 0, -w / 200});
        }
        co_await NextFrame();
    }
}

void Game::ApplyWind() {
    if (!Ball) return;
    if (auto* force = Ball->Get<ConstantForce>())
        force->force = WindForce(WindVector, YourResistance, Ball->transform.position().y);
}

void Game::ApplyWindOpp() {
    if (!BallOpp) return;
    if (auto* force = BallOpp->Get<ConstantForce>())
        force->force = WindForce(WindVector, OppResistance, BallOpp->transform.position().y);
}

// Wobbles the shown wind number a little; nothing in the match starts it.
Routine Game::DisplayWind() {
    while (true) {
        co_await Wait(Random::Range(0.2f, 2.0f));
        float target = Random::Range(0.0f, 34.0f);
        while (std::fabs(WindStrengthAttenuate - target) > 0.1f) {
            WindStrengthAttenuate += (target - WindStrengthAttenuate) * Clamp01(6 * Time::DeltaTime());
            co_await NextFrame();
        }
    }
}
