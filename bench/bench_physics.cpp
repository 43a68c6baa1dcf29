// One second of match flight (50 fixed steps): two balls kicked with spin into the wind at the
// goal, among four post capsules (two uprights per end), a crossbar, the ground and the stands.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/script.h"

namespace {

using namespace engine;

// Counts the contacts that begin, so the figure shows the run really meets the posts.
struct ContactCount : Script {
    const char* TypeName() const override { return "ContactCount"; }
    int posts = 0, others = 0;
    void OnCollisionEnter(const Collision& c) override { ++(c.otherTag == "Post" ? posts : others); }
};

// A goal end: two uprights and a crossbar, all tagged "Post".
void AddGoal(Scene& s, float z) {
    for (float x : {-2.4f, 2.4f}) {
        Object* o = s.Create("Upright");
        o->tag = "Post";
        o->transform.localPosition = {x, 4, z};
        auto* c = o->Add<CapsuleCollider>();
        c->radius = 0.1f;
        c->height = 6;
        c->bounciness = 0.5f;
    }
    Object* bar = s.Create("Crossbar");
    bar->tag = "Post";
    bar->transform.localPosition = {0, 2.5f, z};
    auto* c = bar->Add<CapsuleCollider>();
    c->radius = 0.1f;
    c->height = 5;
    c->direction = 0;
}

void BM_OneSecondOfFlight(benchmark::State& state) {
    Physics::Reset();
    Scene s("stadium");
    Object* ground = s.Create("Ground");
    ground->transform.localPosition = {0, -0.8577317f, 0};
    ground->Add<PlaneCollider>()->bounciness = 0.3f;
    AddGoal(s, 48);
    AddGoal(s, -48);
    for (int i = 0; i < 4; ++i) {
        Object* stand = s.Create("Stand");
        stand->transform.localPosition = {i < 2 ? -20.0f : 20.0f, 2, float(i % 2) * 30 + 10};
        stand->transform.localRotation = Quat::Euler(0, 15, 0);
        stand->Add<BoxCollider>()->size = {4, 6, 20};
    }
    std::vector<Rigidbody*> balls;
    std::vector<ContactCount*> counts;
    for (int i = 0; i < 2; ++i) {
        Object* o = s.Create("Ball");
        auto* rb = o->Add<Rigidbody>();
        rb->mass = 0.4f;
        rb->drag = 0.1f;
        o->Add<SphereCollider>()->radius = 0.15f;
        o->Add<ConstantForce>()->force = {-2.0f + 10 * float(i), 0, 0.05f};
        counts.push_back(o->Add<ContactCount>());
        balls.push_back(rb);
    }
    const Vec3 kicks[] = {{4.77f, 8, 32}, {-1.0f, 3, 30}};  // one rings an upright, one lands short
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            balls[size_t(i)]->object()->transform.localPosition = {0.3f - 0.6f * float(i), -0.7f, 26};
            balls[size_t(i)]->velocity = kicks[i];
            balls[size_t(i)]->angularVelocity = {-40, 1, 0};
        }
        for (int step = 0; step < 50; ++step) Physics::Step(0.02f);
        benchmark::DoNotOptimize(balls[0]->velocity);
    }
    state.SetItemsProcessed(state.iterations() * 50);
    double runs = double(state.iterations());
    state.counters["postHits"] = double(counts[0]->posts + counts[1]->posts) / runs;
    state.counters["otherHits"] = double(counts[0]->others + counts[1]->others) / runs;
}
BENCHMARK(BM_OneSecondOfFlight);

}  // namespace
