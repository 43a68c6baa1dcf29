// The player's side of a match: the per-frame work (swipe, shadows, wind number, screen
// pulses, the menu camera drift), the kick, the ball's spawn, the following camera, the
// ball's dressing and the display ball of the equipment screen.
#include <cmath>

#include <fmt/format.h>

#include "match/ball_tuning.h"
#include "match/game.h"
#include "platform/device.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/text.h"
#include "platform/time.h"

using namespace engine;

// Once per frame, in the menus and in a match.
void Game::Update() {
    CheckButtons();
    float dt = Time::DeltaTime();

    // Pulses of the game-over video button, its value and the other-games badge.
    GameOverVideoFlash += 4 * dt;
    float wave = std::fabs(0.5f * std::sin(GameOverVideoFlash));
    float v = 0.3f + wave;
    if (GameOverVideoMenu) GameOverVideoMenu->color = {v, v, v, 0.5f};
    if (GameOverVideoValue) {
        const Color& c = GameOverVideoCurrencyColor;
        float k = std::min(0.5f * v, 1.0f);
        GameOverVideoValue->color = {c.r + (1 - c.r) * k, c.g + (1 - c.g) * k, c.b + (1 - c.b) * k, c.a + (1 - c.a) * k};
    }
    if (MainMoreBadge) MainMoreBadge->color.a = wave;

    if (GameMode == 0) {
        CycleValue.x += 0.12f * dt;
        CycleValue.y += 0.08f * dt;
        CameraTransform().SetPosition({1 - 7 * std::sin(CycleValue.x), 12, 6 + 7 * std::sin(CycleValue.y)});
        CameraTransform().LookAt({0, 0, 25});
        return;
    }

    // The swipe: a kick fires the first frame the finger is 140 points above where it began.
    const auto& touches = Input::Touches();
    if (touches.empty() || HoldAction || GameEnded) {
        MidSwipe = false;
    } else {
        const Touch& t = touches.front();
        if (t.phase == TouchPhase::Began) {
            TouchStart = LastTouchPosition = t.position;
            MidSwipe = true;
        } else if (MidSwipe) {
            float s = SwipeScale(ScreenDpi());
            if (t.position.y - TouchStart.y > 140 * s && !Kicked)
                Kick({2 * (t.position.x - TouchStart.x) / s, 8 * (t.position.y - LastTouchPosition.y) / s});
            LastTouchPosition = t.position;
        }
    }

    if (Ball && Shadow) PlaceShadow(Ball.get(), Shadow.get(), ShadowMat.get());
    if (BallOpp && ShadowOpp) PlaceShadow(BallOpp.get(), ShadowOpp.get(), ShadowMatOpp.get());
    if (WindFont) WindFont->text = fmt::format("{}", ShownWind(WindStrength, WindStrengthAttenuate));
}

// A flat shadow below the ball that drifts, grows and fades as the ball climbs.
void Game::PlaceShadow(Object* ball, Object* shadow, Material* mat) {
    Vec3 b = ball->transform.position();
    shadow->transform.SetPosition({b.x - 0.15f - b.y - 0.69f, field::kGroundY, b.z + 0.05f});
    float k = 2 * b.y + 13;
    shadow->transform.localScale = {2 * k, k, k};
    if (mat) mat->color.a = 0.6f - 0.25f * (b.y - 0.69f);
}

// The power pair turned by the camera's heading, as the ball will fly it.
Vec2 Game::HeadingMix(Vec2 p, float h) {
    return {p.y * std::sin(h) + p.x * std::cos(h), p.x * std::sin(h) + p.y * std::cos(h)};
}

Vec3 Game::KickVelocity(Vec2 pair, float upwardLoss) {
    return {pair.x / 20, (0.5f * pair.y + upwardLoss) / 20, pair.y / 20};
}

Vec3 Game::KickSpin(Vec2 pair) { return {pair.y / -14, 0.125f * pair.x, 0}; }

// Kicks the player's ball with a (sideways, forward) power read from the swipe.
void Game::Kick(Vec2 Power) {
    Kicked = true;
    if (YourTrail) YourTrail->time = 0.5f;
    if (KickSource && !KickSounds.empty())
        KickSource->PlayOneShot(KickSounds[Random::Range(0, int(KickSounds.size()))], 0.8f);
    Power.x += (1 - YourAccuracy) * Random::Range(-1.0f, 1.0f) * 25;
    auto* body = Ball->Get<Rigidbody>();
    if (body) body->useGravity = true;
    Power.y = Clamp(Power.y, 500, 680);
    Vec2 pair = HeadingMix(Power, CameraHeading());
    // Sideways, no screen reaches this; the bound keeps every recorded pair one a receiver reads.
    pair.x = Clamp(pair.x, -kKickSideMax, kKickSideMax);

    SendRealtime("Camera", "ReceiveKickOpp", DefaultText(pair.x) + "," + DefaultText(pair.y), true);
    float now = Time::TimeF();
    if (!MatchAction.empty()) AppendMatchAction(",,");
    AppendMatchAction(ElapsedText(now - LastFire) + "," + RoundToTenths(pair.x) + "," + RoundToTenths(pair.y));
    LastFire = now;

    if (body) {
        body->velocity = KickVelocity(pair);
        body->angularVelocity = KickSpin(pair);
    }
    StartRoutine("DetectResult", DetectResult());
    InvokeRepeating("ApplyWind", 0.2, 0.2);
    StartRoutine("CameraTrack", CameraTrack(Ball));
}

// Puts a ball at rest on a kick spot, lying on its side, with no wind on it.
void Game::PlaceBall(Object* ball, Vec3 at) {
    ball->transform.SetPosition(at);
    ball->transform.SetEulerAngles({90, 0, 0});
    if (auto* body = ball->Get<Rigidbody>()) {
        body->velocity = {};
        body->angularVelocity = {};
        body->useGravity = false;
    }
    if (auto* wind = ball->Get<ConstantForce>()) wind->force = {};
}

// A fresh ball on the player's kick spot, one unit in front of the camera toward the posts.
void Game::SpawnBall() {
    if (YourTrail) YourTrail->time = 0;
    if (MissArrow) MissArrow->SetActive(false);
    Transform& cam = CameraTransform();
    Vec3 c = cam.position();
    cam.SetPosition({c.x, c.y, SpawnPosition});
    c = cam.position();
    float a = std::atan2(-c.x, field::kGoalLineZ - c.z);
    Kicked = false;
    ResetCamera();
    CancelInvoke("ApplyWind");
    if (WindArrow) WindArrow->transform.SetEulerAngles({0, 0, CameraHeading() * kRad2Deg + 180 - WindRotation});
    PlaceBall(Ball.get(), {c.x + std::sin(a), field::kBallRestY, c.z + std::cos(a)});
}

// Faces the camera at the middle of the goal line, slightly down.
void Game::ResetCamera() {
    StopRoutine("CameraTrack");
    Vec3 c = CameraTransform().position();
    CameraTransform().SetEulerAngles({2, std::atan2(-c.x, field::kGoalLineZ - c.z) * kRad2Deg, 0});
}

// Follows the kicked ball: turns toward it and moves up the field, slowing past z = 30.
Routine Game::CameraTrack(Ref<Object> Target) {
    float speed = 7;
    while (true) {
        if (!Target) co_return;
        float dt = Time::DeltaTime();
        Vec3 t = Target->transform.position();
        Vec3 aim{Clamp(t.x, -35, 35), Clamp(1.6f * t.y, 0, 100), t.z};
        Transform& cam = CameraTransform();
        TargetRotation = Quat::LookRotation(aim - cam.position());
        cam.SetRotation(Quat::Slerp(cam.rotation(), TargetRotation, 0.8f * dt));
        if (t.z > 30) speed = Clamp(speed - 4 * dt, 0, 999);
        Vec3 c = cam.position();
        cam.SetPosition({c.x, c.y, c.z + speed * dt});
        co_await NextFrame();
    }
}

// Dresses the player's or the opponent's ball as a ball type: texture, particles, trail.
void Game::ChooseBall(bool IsYou, int Type) {
    MaterialPtr& mat = IsYou ? BallMat : BallOppMat;
    auto& effects = IsYou ? BallParticlesYou : BallParticlesOpp;
    MaterialPtr& trail = IsYou ? YourTrailMat : OppTrailMat;
    // The player's types are 0 to 5; the opponent's record codes 0 to 6, where code 6 is the
    // last type with the special texture. Anything else is held to the balls that exist.
    Type = engine::text::Clamp(Type, 0, IsYou ? kBallTypes - 1 : kBallTypes,
                               IsYou ? "ChooseBall: the player's ball" : "ChooseBall: the opponent's ball code");
    // The player's last type, and the opponent's record code 6, wear the special texture.
    bool special = IsYou ? Type == kBallTypes - 1 : Type == kBallTypes;
    if (!IsYou && Type == kBallTypes) Type = kBallTypes - 1;
    if (mat) mat->SetTexture("_MainTex", special ? SpecialBallTexture : BallTexture(Type));
    for (auto& e : effects)
        if (e && e->activeSelf()) e->SetActive(false);
    if (Type > 2 && Type - 3 < int(effects.size()) && effects[Type - 3]) effects[Type - 3]->SetActive(true);
    if (trail && Type >= 0 && Type < int(TrailTextures.size())) trail->SetTexture("_MainTex", TrailTextures[Type]);
}

// "1" slides the display ball in, "0" out; a repeat of the current state does nothing.
void Game::SlideBall(const std::string& message) {
    if ((message == "1" && BallIsIn) || (message == "0" && !BallIsIn)) return;
    StopRoutine("BallSlideIn");
    if (message == "0") {
        BallSlideOut();
        return;
    }
    Ball->transform.localPosition = {0.25f, 2.8f, 0.6f};
    StartRoutine("BallSlideIn", BallSlideIn());
}

void Game::BallSlideOut() {
    Ball->transform.localPosition.y = -0.8f;
    BallIsIn = false;
}

// Drops the display ball into view with a spin, then turns it slowly for as long as it shows.
Routine Game::BallSlideIn() {
    BallIsIn = true;
    float h = 0.8f;
    bool first = true;
    while (first || h > 0) {
        first = false;
        h = h + (-0.01f - h) * Clamp01(3 * Time::DeltaTime());
        Ball->transform.localPosition.y = h;
        Ball->transform.SetLocalEulerAngles({700 * std::sin(h) + 90, 0, 0});
        co_await NextFrame();
    }
    while (true) {
        Ball->transform.localRotation = Ball->transform.localRotation * Quat::AngleAxis(60 * Time::DeltaTime(), {0, 0, 1});
        co_await NextFrame();
    }
}
