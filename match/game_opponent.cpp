// The opponent's kicks: its ball beside the player's, the simulated opponent's aim, kicks that
// arrive early and wait for the ball, the result watch and the opponent's score.
#include <charconv>
#include <cmath>

#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include "match/ball_tuning.h"
#include "match/game.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/time.h"

using namespace engine;

namespace {
bool ParseFloat(std::string_view text, float& out) {
    auto r = fast_float::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}
bool ParseInt(std::string_view text, int& out) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}
}  // namespace

// A fresh opponent ball, mirrored across the field from where the player's would stand; the
// simulated opponent then takes its time and kicks.
Routine Game::SpawnBallOpp() {
    if (OppTrail) OppTrail->time = 0;
    Vec3 c = CameraTransform().position();
    float a = std::atan2(-c.x, field::kGoalLineZ - c.z);
    AcceptOppKick = true;
    OpponentBallKicked = false;
    CancelInvoke("ApplyWindOpp");
    PlaceBall(BallOpp.get(), {c.x + std::sin(a), field::kBallRestY, SpawnPositionOpp + std::cos(a)});
    Vec3 p = BallOpp->transform.position();
    BallOpp->transform.SetPosition({-p.x, p.y, p.z});
    if (GameEnded || !IsSingle) co_return;
    co_await While([this] { return HoldAction; });
    co_await Wait(Random::Range(0.2f, 0.7f) * (1.2f - OppDifficulty));
    SimKickOpp();
}

void Game::ReceiveKickOpp(const std::string& message) { StartRoutine("KickOpp", KickOpp(message)); }

float Game::SimAimSpread(float oppDifficulty, int windStrength) {
    return Clamp(0.8f - oppDifficulty + float(windStrength) / 300.0f, 0, 99999);
}

// Aim at the middle of the goal line with full power, err by e, and lean into the wind.
Vec2 Game::SimKickPair(Vec3 ball, float e, Vec2 wind, float oppResistance) {
    float toLine = field::kGoalLineZ - ball.z;
    float theta = std::atan2(-ball.x, toLine);
    float dist = std::sqrt(ball.x * ball.x + toLine * toLine);
    float x = (1600.0f / toLine) * e + 680.0f * std::sin(theta) +
              (wind.x / 2.085f) * std::pow(dist, 2.04f) / 2000.0f * (1 - oppResistance);
    return {x, 680.0f * std::cos(theta)};
}

void Game::SimKickOpp() {
    if (!BallOpp) return;
    float b = SimAimSpread(OppDifficulty, WindStrength);
    float e = Random::Range(-1 - b, 1 + b);
    Vec2 pair = SimKickPair(BallOpp->transform.position(), e, WindVector, OppResistance);
    StartRoutine("KickOpp", KickOpp(DefaultText(pair.x) + "," + DefaultText(pair.y)));
}

// One opponent kick "x,y"; a kick that arrives while the ball is still out waits for the spawn.
Routine Game::KickOpp(std::string message) {
    while (!AcceptOppKick) co_await Wait(1);
    if (OppTrail) OppTrail->time = 0.5f;
    AcceptOppKick = false;
    if (KickSource && !KickSounds.empty())
        KickSource->PlayOneShot(KickSounds[Random::Range(0, int(KickSounds.size()))], 0.6f);
    auto* body = BallOpp->Get<Rigidbody>();
    if (body) body->useGravity = true;
    OpponentBallKicked = true;
    size_t comma = message.find(',');
    float a = 0, b = 0;
    std::string_view text(message);
    if (comma == std::string::npos || !ParseFloat(text.substr(0, comma), a) ||
        !ParseFloat(text.substr(comma + 1, text.find(',', comma + 1) - comma - 1), b))
        Log::Error(fmt::format("KickOpp: \"{}\" is not a kick pair", message));
    int c = Random::Range(-30, 0);
    if (body) {
        body->velocity = KickVelocity({a, b}, IsSingle ? float(c) : 0.0f);
        body->angularVelocity = KickSpin({a, b});
    }
    StartRoutine("DetectResultOpp", DetectResultOpp());
    InvokeRepeating("ApplyWindOpp", 0.2, 0.2);
}

// The opponent's twin of the player's result watch. Only a local opponent (simulated or
// recorded) scores and lights its fire here; a live peer reports its own.
Routine Game::DetectResultOpp() {
    bool local = IsSingle || IsSim;
    Vec3 start = BallOpp->transform.position();
    float timer = 0;
    bool result = false, made = false;
    while (timer < 3 && !result) {
        Vec3 p = BallOpp->transform.position();
        if (!((p - start).Length() < 3 || p.y > -0.4f)) break;
        timer += Time::DeltaTime();
        if (p.z > field::kResultPlaneZ && !result) {
            if (IsMake(p)) {
                made = true;
                bool onFire = OppFire && OppFire->activeSelf();
                if (local) OpponentScore(onFire ? "2" : "1");
                ++ConsecutiveMakesOpp;
                if (ConsecutiveMakesOpp > 3 && !onFire && local) Fire(OppFire, true);
            }
            result = true;
        }
        co_await NextFrame();
    }
    if (!made) {
        if (OppFire && OppFire->activeSelf() && local) Fire(OppFire, false);
        ConsecutiveMakesOpp = 0;
    }
    co_await Wait(0.7);
    StartRoutine("SpawnBallOpp", SpawnBallOpp());
}

// The opponent scored: its score, its text, and its spot one step back.
void Game::OpponentScore(const std::string& message) {
    int points = 0;
    if (!ParseInt(message, points)) {
        Log::Error(fmt::format("OpponentScore: \"{}\" is not a number", message));
        return;
    }
    OppScore += points;
    if (ScoreFontOpp) ScoreFontOpp->text = fmt::format("{}", OppScore);
    SpawnPositionOpp -= field::kSpotStep;
}
