// Kick results: the watch that calls make or miss as the ball passes the posts, the score, the
// streak that lights the fire, the celebration, the boo and the miss arrow, and the post-hit
// reporter on the balls.
#include <cmath>

#include <fmt/format.h>

#include "match/ball_tuning.h"
#include "match/game.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/text.h"
#include "platform/time.h"

using namespace engine;

bool Game::IsMake(Vec3 p) { return std::fabs(p.x) < field::kMakeHalfWidth && p.y > field::kMakeHeight; }

// The one make-or-miss watch, for the player's ball and the opponent's alike: the ball is
// judged the first frame its centre passes the posts' plane, and the watch ends the frame
// after, or once the ball has travelled 3 units and come down to the ground, or after 3
// seconds of watching.
Routine Game::WatchKick(Ref<Object> ball, std::function<void(Vec3 at)> judged) {
    if (!ball) co_return;
    Vec3 start = ball->transform.position();
    float timer = 0;
    bool result = false;
    while (timer < 3 && !result) {
        if (!ball) co_return;
        Vec3 p = ball->transform.position();
        if (!((p - start).Length() < 3 || p.y > -0.4f)) break;  // it has travelled and come down
        timer += Time::DeltaTime();
        if (p.z > field::kResultPlaneZ) {
            judged(p);
            result = true;
        }
        co_await NextFrame();
    }
}

// Watches the player's kicked ball, then scores or counts the miss and respawns the ball.
Routine Game::DetectResult() {
    bool made = false;
    co_await WatchKick(Ball, [this, &made](Vec3 at) {
        if (IsMake(at)) {
            made = true;
            ++Makes;
            TriggerFireworks();
            IncrementScore(YourFire && YourFire->activeSelf() ? 2 : 1);
            ++ConsecutiveMakesYou;
            if (ConsecutiveMakesYou > 3 && !(YourFire && YourFire->activeSelf())) {
                Fire(YourFire, true);
                SendRealtime("Camera", "SetFire", "1", true);
                StartRoutine("ShowFireLine", ShowFireLine());
            }
            SpawnPosition -= field::kSpotStep;
        } else if (!HoldAction) {
            if (KickSource) KickSource->PlayOneShot(CrowdBoo, 1);
            StartRoutine("ShowMissArrow", ShowMissArrow(at.x < 0));
        }
    });
    if (!made) {
        ++Misses;
        if (YourFire && YourFire->activeSelf()) {
            Fire(YourFire, false);
            SendRealtime("Camera", "SetFire", "0", true);
        }
        ConsecutiveMakesYou = 0;
    }
    co_await Wait(0.7);
    SpawnBall();
}

void Game::IncrementScore(int Points) {
    YourScore += Points;
    if (ScoreFontYou) ScoreFontYou->text = fmt::format("{}", YourScore);
    StartRoutine("ShowPointsWon", ShowPointsWon(Points));
    SendRealtime("Camera", "OpponentScore", fmt::format("{}", Points), true);
}

void Game::Fire(const Ref<Object>& WhichFire, bool EnableIt) {
    if (!WhichFire) return;
    WhichFire->SetActive(EnableIt);
    if (EnableIt && KickSource) KickSource->PlayOneShot(FireLight, WhichFire == YourFire ? 0.9f : 0.6f);
}

// The opponent's fire, as the peer reports it: "1" lights it, anything else puts it out.
void Game::SetFire(const std::string& message) {
    if (!OppFire) return;
    if (message == "1") {
        OppFire->SetActive(true);
        if (KickSource) KickSource->PlayOneShot(FireLight, 0.8f);
    } else {
        OppFire->SetActive(false);
    }
}

namespace {
// A colour from hue, saturation and value, each 0..1.
Color FromHsv(float h, float s, float v) {
    float h6 = (h - std::floor(h)) * 6;
    int i = text::ToInt(h6, 0, 5);
    float f = h6 - std::floor(h6);
    float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
        case 0: return {v, t, p, 1};
        case 1: return {q, v, p, 1};
        case 2: return {p, v, t, 1};
        case 3: return {p, q, v, 1};
        case 4: return {t, p, v, 1};
        default: return {v, p, q, 1};
    }
}
}  // namespace

// Cheers and a burst of fireworks of a random colour above the stadium.
void Game::TriggerFireworks() {
    if (KickSource) {
        if (!FireworksSounds.empty())
            KickSource->PlayOneShot(FireworksSounds[Random::Range(0, int(FireworksSounds.size()))], 1);
        KickSource->PlayOneShot(CrowdCheer, 1);
    }
    bool first = true;
    for (auto& fw : Fireworks) {
        if (!fw) continue;
        Transform& tr = fw->object()->transform;
        Vec3 p = tr.position();
        p.y = float(first ? Random::Range(54, 65) : Random::Range(44, 58));
        first = false;
        tr.SetPosition(p);
        Gradient g;
        g.colorKeys = {{FromHsv(Random::Range(0.0f, 1.0f), Random::Range(0.4f, 0.8f), Random::Range(0.8f, 1.0f)), 0}};
        g.alphaKeys = {{1, 0}, {0.66f, 0.25f}, {0.3f, 0.5f}, {0.66f, 0.75f}, {1, 1}};
        fw->colorOverLifetime = g;
        fw->colorOverLifetimeEnabled = true;
        fw->Play();
    }
}

// An arrow that slides off the side the kick missed on and fades.
Routine Game::ShowMissArrow(bool MissedLeft) {
    if (!MissArrow) co_return;
    MissArrow->SetActive(true);
    if (MissArrowMat) MissArrowMat->color.a = 1;
    Transform& tr = MissArrow->transform;
    tr.localPosition.x = MissedLeft ? -3.0f : 3.0f;
    tr.localScale.x = MissedLeft ? 86.0f : -86.0f;
    while (MissArrow && (MissedLeft ? tr.localPosition.x > -8 : tr.localPosition.x < 8)) {
        co_await NextFrame();
        if (!MissArrow) co_return;
        float dt = Time::DeltaTime();
        tr.localPosition.x += MissedLeft ? -4 * dt : 4 * dt;
        if (MissArrowMat) MissArrowMat->color.a -= dt;
    }
    if (MissArrow) MissArrow->SetActive(false);
}

void BallCollision::Bind(SceneBinder& b) { b.Setting("PostHit", PostHit); }

// A post was struck: a thud where the listener is and a buzz; the result is still the plane's.
void BallCollision::OnCollisionEnter(const Collision& c) {
    if (c.otherTag != "Post") return;
    if (!PostHit.empty()) Audio::NotePlayed({PostHit, 1, Time::Now(), nullptr});
    Game::Vibrate();
}
