// The opponent's kicks: its ball beside the player's, the simulated opponent's aim, kicks that
// arrive early and wait for the ball, the result watch and the opponent's score.
//
// Kick pairs and points come from other players (a recording or a live peer): they are read
// strictly, and what is not a kick this game could make is dropped with one warning.
#include <cmath>

#include <fmt/format.h>

#include "match/ball_tuning.h"
#include "match/game.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/text.h"
#include "platform/time.h"

using namespace engine;

namespace {
// Counts a kick among the waiting ones for as long as it waits, however its wait ends.
struct WaitingKick {
    std::shared_ptr<int> count;
    explicit WaitingKick(std::shared_ptr<int> c) : count(std::move(c)) { ++*count; }
    ~WaitingKick() { --*count; }
    WaitingKick(const WaitingKick&) = delete;
    WaitingKick& operator=(const WaitingKick&) = delete;
};
}  // namespace

std::optional<Vec2> Game::ReadKickPair(std::string_view message, std::string_view what) {
    std::vector<std::string> parts = text::Split(message, ',');
    std::optional<float> x, y;
    if (parts.size() == 2) {
        x = text::ParseFloat(parts[0], -kKickSideMax, kKickSideMax);
        y = text::ParseFloat(parts[1], kKickForwardMin, kKickForwardMax);
    }
    if (x && y) return Vec2{*x, *y};
    Log::Warning(fmt::format("{}: '{}' is not a kick pair (x from {} to {}, y from {} to {}); kick dropped", what,
                             message.substr(0, 64), -kKickSideMax, kKickSideMax, kKickForwardMin, kKickForwardMax));
    return std::nullopt;
}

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
// A malformed pair, or a kick beyond the waiting ones the ball may hold, is dropped here with
// one warning, before it plays or launches anything.
Routine Game::KickOpp(std::string message) {
    std::optional<Vec2> pair = ReadKickPair(message, "KickOpp");
    if (!pair || !BallOpp) co_return;
    if (!AcceptOppKick && WaitingOppKicks() >= kMaxWaitingOppKicks) {
        Log::Warning(fmt::format("KickOpp: {} kicks already wait for the ball; '{}' dropped", WaitingOppKicks(),
                                 message.substr(0, 64)));
        co_return;
    }
    {
        WaitingKick waiting(waitingOppKicks_);
        while (!AcceptOppKick) co_await Wait(1);
    }
    if (!BallOpp) co_return;
    if (OppTrail) OppTrail->time = 0.5f;
    AcceptOppKick = false;
    if (KickSource && !KickSounds.empty())
        KickSource->PlayOneShot(KickSounds[Random::Range(0, int(KickSounds.size()))], 0.6f);
    auto* body = BallOpp->Get<Rigidbody>();
    if (body) body->useGravity = true;
    OpponentBallKicked = true;
    int c = Random::Range(-30, 0);
    if (body) {
        body->velocity = KickVelocity(*pair, IsSingle ? float(c) : 0.0f);
        body->angularVelocity = KickSpin(*pair);
    }
    StartRoutine("DetectResultOpp", DetectResultOpp());
    InvokeRepeating("ApplyWindOpp", 0.2, 0.2);
}

// The opponent's twin of the player's result watch. Only a local opponent (simulated or
// recorded) scores and lights its fire here; a live peer reports its own.
Routine Game::DetectResultOpp() {
    bool local = IsSingle || IsSim;
    bool made = false;
    co_await WatchKick(BallOpp, [this, local, &made](Vec3 at) {
        if (!IsMake(at)) return;  // a miss at the posts shows nothing for the opponent
        made = true;
        bool onFire = OppFire && OppFire->activeSelf();
        if (local) OpponentScore(onFire ? "2" : "1");
        ++ConsecutiveMakesOpp;
        if (ConsecutiveMakesOpp > 3 && !onFire && local) Fire(OppFire, true);
    });
    if (!made) {
        if (OppFire && OppFire->activeSelf() && local) Fire(OppFire, false);
        ConsecutiveMakesOpp = 0;
    }
    co_await Wait(0.7);
    StartRoutine("SpawnBallOpp", SpawnBallOpp());
}

// The opponent scored: its score, its text, and its spot one step back.
void Game::OpponentScore(const std::string& message) {
    // A make is worth 1, or 2 on fire; anything else is not a score of this game.
    std::optional<int32_t> points = text::ParseInt(message, 1, 2);
    if (!points) {
        Log::Warning(fmt::format("OpponentScore: '{}' is not 1 or 2; ignored", message.substr(0, 64)));
        return;
    }
    OppScore += *points;
    if (ScoreFontOpp) ScoreFontOpp->text = fmt::format("{}", OppScore);
    SpawnPositionOpp -= field::kSpotStep;
}
