/*
 * Plays place kicks with no player: a routine started with the scene sets the ball down, launches
 * it with a random error, waits until it reaches the goal line or dies on the ground, and counts
 * the result. A second script turns its object's collisions with a post into a message that the
 * kicker only logs, so a hit by itself changes no score. RegisterDemoComponents enters both
 * scripts in the component registry by name.
 */
#include "app/demo_kicker.h"

#include <fmt/format.h>

#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/script.h"
#include "platform/widgets.h"

namespace {
using namespace engine;

class DemoKicker : public Script {
public:
    const char* TypeName() const override { return "DemoKicker"; }
    Ref<Object> Ball;
    Ref<Text> ScoreText;
    float Interval = 2.0f;
    int kicks = 0, makes = 0;

    void Bind(SceneBinder& b) override {
        b.Ref("Ball", Ball, RefNeed::Needed);  // the kick loop uses both from its first step
        b.Ref("ScoreText", ScoreText, RefNeed::Needed);
        b.Setting("Interval", Interval);
    }
    void Start() override { StartRoutine("KickLoop", KickLoop()); }
    void OnPostHit() { Log::Info("Post!"); }
    const MessageTable& Messages() const override {
        static const auto table = MessagesOf<DemoKicker>().On("PostHit", &DemoKicker::OnPostHit).Build();
        return table;
    }

private:
    // Places the ball on the kick spot, kicks it, and judges it as it crosses the goal line.
    Routine KickLoop() {
        while (true) {
            auto* body = Ball->Get<Rigidbody>();
            Ball->transform.SetPosition({Random::Range(-6.0f, 6.0f), -0.7f, 26});
            body->velocity = {};
            body->angularVelocity = {};
            // Without gravity the ball stays on its spot for the half second before the kick.
            body->useGravity = false;
            co_await Wait(0.5);
            // The line lies 22 units ahead (48 - 26), so the first term alone steers the ball to x
            // = 0: from x = 5.5 it is -0.25, which drifts 5.5 back over the flight. The random
            // term moves the crossing by up to 0.25 * 22 = 5.5 either way, beyond the uprights at
            // 2.8, so kicks can miss.
            float side = -Ball->transform.position().x / 22.0f + Random::Range(-0.25f, 0.25f);
            body->useGravity = true;
            body->velocity = {side * 28.0f, 14.0f, 28.0f};
            body->angularVelocity = {-40.0f, 0, 0};
            ++kicks;
            // The ball starts below -0.6 itself, so height alone would end the wait at once; its
            // forward speed must have died too.
            co_await Until([this] {
                Vec3 p = Ball->transform.position();
                return p.z >= 48 || (p.y < -0.6f && Ball->Get<Rigidbody>()->velocity.z < 0.1f);
            });
            Vec3 p = Ball->transform.position();
            bool made = p.z >= 48 && p.x > -2.8f && p.x < 2.8f && p.y > 2.2f;
            if (made) ++makes;
            Log::Info(fmt::format("Kick {}: {} at x {:.2f}, height {:.2f}", kicks, made ? "good" : "no good", p.x, p.y));
            if (ScoreText) ScoreText->text = fmt::format("{} / {}", makes, kicks);
            co_await Wait(Interval - 0.5);
        }
    }
};

class DemoPostReporter : public Script {
public:
    const char* TypeName() const override { return "DemoPostReporter"; }
    void OnCollisionEnter(const Collision& c) override {
        if (c.otherTag == "Post") SendMessageTo("Kicker", "PostHit", {}, Receiver::Optional);
    }
};
}  // namespace

void RegisterDemoComponents() {
    ComponentRegistry::Register<DemoKicker>("DemoKicker");
    ComponentRegistry::Register<DemoPostReporter>("DemoPostReporter");
}
