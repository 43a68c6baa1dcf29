// The engine's guards: an exception thrown by a script's hook, message handler or routine is
// logged once, naming the script and what ran, and the game goes on; a body given a speed
// that is not a number stops instead of spreading it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>

#include "platform/datetime.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/script.h"

using namespace engine;

namespace {
struct Thrower : Script {
    const char* TypeName() const override { return "Thrower"; }
    int updates = 0, lateUpdates = 0, afterWait = 0;
    bool conditionThrows = false;
    void Start() override {
        StartRoutine("Later", Later());
        StartRoutine("Waits", Waits());
        StartRoutine("Outer", Outer());
        Invoke("Boom", 0.05);
    }
    void Update() override {
        if (++updates == 1) throw std::runtime_error("update broke");
    }
    void LateUpdate() override { ++lateUpdates; }
    void OnApplicationPause(bool) override { throw std::logic_error("pause broke"); }
    void Boom() { throw std::runtime_error("boom"); }
    Routine Later() {
        co_await NextFrame();
        ++afterWait;
        throw std::runtime_error("later");
    }
    Routine Waits() {
        co_await Until([this] {
            if (conditionThrows) throw std::runtime_error("predicate");
            return false;
        });
    }
    Routine Inner() {
        co_await Wait(0.1);
        throw std::out_of_range("inner");
    }
    Routine Outer() { co_await Inner(); }
    const MessageTable& Messages() const override {
        static const auto table = MessagesOf<Thrower>().On("Boom", &Thrower::Boom).Build();
        return table;
    }
};

// A neighbour on the same object: it must go on however the other script fails.
struct Counter : Script {
    const char* TypeName() const override { return "Counter"; }
    int updates = 0;
    void Update() override { ++updates; }
};

// Error lines holding `fragment` among every line logged so far in the test.
std::vector<LogLine> g_seen;
int Errors(std::string_view fragment) {
    for (auto& l : Log::TakeLines()) g_seen.push_back(l);
    int n = 0;
    for (auto& l : g_seen)
        if (l.level == LogLevel::Error && l.text.find(fragment) != std::string::npos) ++n;
    return n;
}

class EngineGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetEcho(false);
        Engine::Init(true, 60);
        ComponentRegistry::Register<Thrower>("Thrower");
        ComponentRegistry::Register<Counter>("Counter");
        ASSERT_TRUE(Engine::LoadSceneFromText(
            R"({"objects":[{"name":"Box","components":[{"type":"Thrower"},{"type":"Counter"}]}]})"));
        Log::TakeLines();
        g_seen.clear();
    }
    void TearDown() override { Engine::Shutdown(); }
};
}  // namespace

TEST_F(EngineGuardTest, AThrowingHookMessageOrRoutineIsLoggedOnceAndTheGameGoesOn) {
    Object* box = Engine::Find("Box");
    auto* t = box->Get<Thrower>();
    auto* c = box->Get<Counter>();

    Engine::RunFrames(1);  // Start, then the first Update throws
    EXPECT_EQ(Errors("Script Thrower on \"Box\": Update failed: update broke"), 1);
    Engine::RunFrames(1);  // the routine waiting one frame throws after its wait
    EXPECT_EQ(t->afterWait, 1);
    EXPECT_EQ(Errors("Script Thrower on \"Box\": routine \"Later\" failed: later"), 1);

    EXPECT_TRUE(box->SendMessage("Boom", {}, Receiver::Required));  // it had the method
    EXPECT_EQ(Errors("Script Thrower on \"Box\": message \"Boom\" failed: boom"), 1);

    Engine::RunFrames(5);  // the invoke after 0.05 s
    EXPECT_EQ(Errors("invoked \"Boom\" failed: boom"), 1);
    t->conditionThrows = true;
    Engine::RunFrames(1);
    EXPECT_EQ(Errors("Script Thrower on \"Box\": routine \"Waits\" failed: predicate"), 1);
    Engine::RunFrames(3);  // a nested routine's failure ends the routine that awaited it, once
    EXPECT_EQ(Errors("Script Thrower on \"Box\": routine \"Outer\" failed: inner"), 1);

    Engine::SetPaused(true);
    Engine::SetPaused(false);
    EXPECT_EQ(Errors("OnApplicationPause failed: pause broke"), 2);

    // Every failed routine has ended; both scripts kept running every frame.
    EXPECT_EQ(Routines::Count(), 0u);
    EXPECT_FALSE(t->IsRoutineRunning("Waits"));
    EXPECT_EQ(t->updates, 11);
    EXPECT_EQ(t->lateUpdates, 11);
    EXPECT_EQ(c->updates, 11);
}

// A NaN or an overflowing speed (a hostile recorded kick) stops the body with one warning;
// the sub-step count stays within its bounds.
TEST_F(EngineGuardTest, ABodyWithASpeedThatIsNotFiniteStops) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (Vec3 v : {Vec3{nan, 0, 0}, Vec3{1e30f, 1e30f, 0}, Vec3{0, std::numeric_limits<float>::infinity(), 0}}) {
        ASSERT_TRUE(Engine::LoadSceneFromText(R"({"objects":[
            {"name":"Ball","position":[0,1,0],"components":[{"type":"Rigidbody","useGravity":false},
                                                            {"type":"SphereCollider","radius":0.2}]},
            {"name":"Ground","components":[{"type":"PlaneCollider"}]}]})"));
        Object* ball = Engine::Find("Ball");
        auto* body = ball->Get<Rigidbody>();
        body->velocity = v;
        Engine::RunFrames(3);
        Vec3 p = ball->transform.position();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << v.x << " " << v.y;
        EXPECT_EQ(body->velocity, Vec3{});
        EXPECT_TRUE(Log::Contains("Rigidbody on \"Ball\": speed is not a finite number"));
        Log::TakeLines();
    }
}

// A date moved by a huge number of seconds (a scene's 1e99 prize period held to the largest
// float) goes far in the right direction instead of wrapping into the past.
TEST(DateGuardTest, HugeSecondsMoveADateFarWithoutWrapping) {
    DateTime now{};
    ASSERT_TRUE(ParseEnUs("12/23/2026 3:04:05 PM", now));
    const double huge = double(std::numeric_limits<float>::max());
    for (double s : {1e30, huge, 1e12}) EXPECT_GT(now.AddSeconds(s).ToEpochMilliseconds(), now.ToEpochMilliseconds()) << s;
    for (double s : {-1e30, -huge}) EXPECT_LT(now.AddSeconds(s).ToEpochMilliseconds(), now.ToEpochMilliseconds()) << s;
    EXPECT_EQ(now.AddSeconds(std::nan("")), now);
}

// A predicate that GCC 12 would release twice inside an awaited expression (a closure holding
// a shared pointer by value) does not compile; references, plain pointers and a prepared
// std::function do.
static_assert(!kSafePredicate<decltype([p = std::shared_ptr<int>()] { return bool(p); })>);
static_assert(kSafePredicate<decltype([p = static_cast<int*>(nullptr)] { return p != nullptr; })>);
static_assert(kSafePredicate<std::function<bool()>&>);
