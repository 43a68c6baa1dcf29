// Ball physics: flight under gravity, wind and drag; bounces off the ground, the posts and
// boxes; contact-start events; kinematic bodies; repeatability; scene-file settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/script.h"

using namespace engine;

namespace {

// Runs the physics step on small hand-built scenes and compares the outcome with closed-form
// results worked out in the test itself. The fixture owns one scene and clears the global physics
// state around it; helpers add balls, posts and ground, and a script attached to an object records
// its contact starts. A typical test builds bodies, sets their velocity or forces, steps at a
// fixed 0.02, then reads transforms, velocities and the recorded hits. Physics is shared by the
// whole process, so tests that loop over bodies and surfaces in several setups reset it before
// building the next one. The last test takes another path and checks that components read their
// settings from scene text.
constexpr float kDt = 0.02f;
constexpr float kG = 9.81f;

// Remembers every contact start it is told about.
struct HitLog : Script {
    const char* TypeName() const override { return "HitLog"; }
    std::vector<Collision> hits;
    // Appends one entry per call, so the length of the list is the number of contact starts; tests
    // rely on this to tell one lasting touch from several.
    void OnCollisionEnter(const Collision& c) override { hits.push_back(c); }
};

// Setup clears physics before the scene exists, and teardown frees the scene before clearing
// again, so no state passes between tests. Tests that replace the scene halfway invalidate the
// object and component pointers they took from the old one, so these must be fetched anew.
class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Physics::Reset();
        scene = std::make_unique<Scene>("t");
    }
    void TearDown() override {
        scene.reset();
        Physics::Reset();
    }

    // Gravity is left at its default, which is on; tests that want straight flight switch it off
    // themselves. The sphere gets no offset, so a ball of radius r touches level ground when its
    // position is r above it.
    Object* Ball(Vec3 at, float radius = 0.15f) {
        Object* o = scene->Create("Ball");
        o->tag = "Ball";
        o->transform.localPosition = at;
        o->Add<Rigidbody>();
        o->Add<SphereCollider>()->radius = radius;
        return o;
    }
    // An upright: a thin vertical capsule, 3 units tall, standing on its centre point.
    Object* Post(Vec3 at, float radius = 0.1f) {
        Object* o = scene->Create("Upright");
        o->tag = "Post";
        o->transform.localPosition = at;
        auto* c = o->Add<CapsuleCollider>();
        c->radius = radius;
        // The height includes the rounded ends, so a post centred at y = 1.5 reaches from 0 to 3.
        // Direction 1 is the y axis; 0 and 2 are x and z.
        c->height = 3;
        c->direction = 1;
        return o;
    }
    // Gets no tag, which is why the bounce test expects "Untagged" as the other side of the hit.
    Object* Ground(float y = 0) {
        Object* o = scene->Create("Ground");
        o->transform.localPosition = {0, y, 0};
        o->Add<PlaneCollider>();
        return o;
    }
    // At 0.02 per step, 50 steps are one second; many expected values below rest on that.
    static void Run(int steps) {
        for (int i = 0; i < steps; ++i) Physics::Step(kDt);
    }
    // Compares each axis by itself, not the distance. A tolerance of 0 is allowed and demands
    // exact equality.
    static void ExpectNear(Vec3 got, Vec3 want, float tol, const char* what) {
        EXPECT_NEAR(got.x, want.x, tol) << what;
        EXPECT_NEAR(got.y, want.y, tol) << what;
        EXPECT_NEAR(got.z, want.z, tol) << what;
    }

    std::unique_ptr<Scene> scene;
};

}  // namespace

// With constant acceleration the stepped flight has a closed form, x_n = x0 + v0 n dt +
// a dt² n(n+1)/2 (velocity first, then position), and it stays within a dt·t/2 lead of the
// exact parabola.
TEST_F(PhysicsTest, FreeFlightFollowsTheParabola) {
    struct Case {
        const char* name;
        float mass;
        bool gravity;
        Vec3 wind;
        Vec3 v0;
    };
    const Case cases[] = {
        {"gravity only", 1, true, {}, {3, 10, 25}},
        {"wind on a heavy ball", 2, false, {-126, 0, 0.5f}, {0, 0, 30}},
        {"gravity and wind on a light ball", 0.5f, true, {2, 0, 0}, {1, 12, 30}},
    };
    for (const Case& c : cases) {
        Physics::Reset();
        // A scene local to the loop body is destroyed at the end of each case, so the ball of one
        // case is not there in the next.
        Scene s("flight");
        Object* o = s.Create("Ball");
        o->transform.localPosition = {1, 2, 3};
        auto* rb = o->Add<Rigidbody>();
        rb->mass = c.mass;
        rb->useGravity = c.gravity;
        rb->velocity = c.v0;
        o->Add<ConstantForce>()->force = c.wind;
        Run(50);
        // Wind is a force and so is divided by the mass, while gravity is not: -126 on a mass of 2
        // gives -63 units/s² sideways.
        Vec3 a = c.wind / c.mass + (c.gravity ? Vec3{0, -kG, 0} : Vec3{});
        const float n = 50, t = 1;
        // For 50 steps the factor on the acceleration is 0.0004 · 50 · 51 / 2 = 0.51, against 0.5
        // for the exact parabola. The difference of 0.01 is the lead allowed below; under gravity
        // alone it comes to about 0.098 units.
        Vec3 stepped = Vec3{1, 2, 3} + c.v0 * (n * kDt) + a * (kDt * kDt * n * (n + 1) / 2);
        Vec3 exact = Vec3{1, 2, 3} + c.v0 * t + a * (t * t / 2);
        ExpectNear(o->transform.position(), stepped, 2e-3f, c.name);
        ExpectNear(rb->velocity, c.v0 + a * t, 2e-3f, c.name);
        float lead = a.Length() * kDt * t / 2;
        EXPECT_LE((o->transform.position() - exact).Length(), lead + 2e-3f) << c.name;
    }
}

// Drag takes the fraction dt·drag of the speed each step, after the step's acceleration; a
// drag beyond 1/dt stops the body dead rather than reversing it.
TEST_F(PhysicsTest, DragFollowsTheStepLaw) {
    // The three values keep 0.99, 0.94 and nothing of the speed per step: 60 · 0.02 = 1.2 is more
    // than the whole, so the factor is clamped at 0.
    for (float drag : {0.5f, 3.0f, 60.0f}) {
        Physics::Reset();
        Scene s("drag");
        Object* o = s.Create("Ball");
        auto* rb = o->Add<Rigidbody>();
        rb->drag = drag;
        rb->angularDrag = drag;
        rb->velocity = {2, 15, 30};
        rb->angularVelocity = {-40, 5, 0};
        Vec3 x{}, v = rb->velocity, w = rb->angularVelocity;
        for (int i = 0; i < 50; ++i) {
            Physics::Step(kDt);
            float keep = std::fmax(0.0f, 1 - drag * kDt);
            // Order matters here: gravity is added first, the sum is damped, and the position then
            // moves with the damped velocity. With drag 0.5 the first step turns a rise of 15 into
            // (15 - 0.1962) · 0.99, about 14.656. Swapping any two of these would give a different
            // path from the engine's.
            v = (v + Vec3{0, -kG, 0} * kDt) * keep;
            x += v * kDt;
            w = w * keep;
        }
        ExpectNear(o->transform.position(), x, 1e-3f, "position");
        ExpectNear(rb->velocity, v, 1e-4f, "velocity");
        ExpectNear(rb->angularVelocity, w, 1e-4f, "spin");
        // When the drag eats the whole speed, it does so before the first move, so the ball must
        // not leave the origin at all.
        if (drag * kDt >= 1) {
            EXPECT_EQ(o->transform.position(), Vec3{});
        }
    }
}

TEST_F(PhysicsTest, SpinTurnsTheBall) {
    Object* o = Ball({0, 5, 0});
    auto* rb = o->Get<Rigidbody>();
    rb->useGravity = false;
    // Without this, drag could wear the spin down during the second and the turn would fall short
    // of 90 degrees.
    rb->angularDrag = 0;
    rb->angularVelocity = {0, kPi / 2, 0};  // a quarter turn about the vertical per second
    Run(50);
    ExpectNear(o->transform.forward(), {1, 0, 0}, 1e-3f, "forward after a quarter turn");
    ExpectNear(o->transform.position(), {0, 5, 0}, 0, "a spinning ball stays put");
}

// A dropped ball bounces back with the pair's bounciness times its impact speed, never sinks
// into the ground, and in the end lies still on it.
TEST_F(PhysicsTest, BallBouncesOnTheGround) {
    for (float bounce : {0.0f, 0.5f, 1.0f}) {
        Physics::Reset();
        scene = std::make_unique<Scene>("bounce");
        Object* g = Ground();
        // Both colliders of the pair get the same bounciness, so the value expected for the pair
        // is that number, and this test does not pin down how two different ones are combined.
        g->Get<PlaneCollider>()->bounciness = bounce;
        g->Get<PlaneCollider>()->friction = 0;
        Object* o = Ball({0, 3, 0}, 0.5f);
        o->Get<SphereCollider>()->bounciness = bounce;
        o->Get<SphereCollider>()->friction = 0;
        auto* log = o->Add<HitLog>();
        auto* rb = o->Get<Rigidbody>();
        int step = 0;
        float before = 0;
        // Stops at the first contact, with `before` holding the speed from just before that step.
        // The fall from 3 to 0.5 takes 36 steps by the stepped formula (35 steps cover 2.47 units,
        // 36 cover 2.61), so the limit of 100 only ends a run in which the contact never comes.
        for (; step < 100 && rb->velocity.y <= 0 && log->hits.empty(); ++step) {
            before = rb->velocity.y;
            Physics::Step(kDt);
            EXPECT_GE(o->transform.position().y, 0.5f - 1e-4f) << "bounciness " << bounce;
        }
        ASSERT_EQ(log->hits.size(), 1u) << "bounciness " << bounce;
        float impact = -before + kG * kDt;  // this step's gravity comes before the motion
        EXPECT_NEAR(rb->velocity.y, bounce * impact, 1e-3f) << "bounciness " << bounce;
        EXPECT_EQ(log->hits[0].otherTag, "Untagged");
        ExpectNear(log->hits[0].normal, {0, 1, 0}, 1e-5f, "ground normal");
        // The reported velocity is the ball's relative to the ground, taken before the bounce,
        // hence downward even when the ball already moves up.
        EXPECT_NEAR(log->hits[0].relativeVelocity.y, -impact, 1e-3f);

        // A bounciness of 1 is left out because such a ball keeps its speed and would not come to
        // rest. At 0.5 the first rebound is about 3.5 units/s and all later flights together last
        // roughly 1.4 s, well within the 8 s run here.
        if (bounce < 1) {
            Run(400);
            EXPECT_NEAR(o->transform.position().y, 0.5f, 1e-3f) << "bounciness " << bounce;
            EXPECT_NEAR(rb->velocity.y, 0, 1e-4f) << "bounciness " << bounce;
            // Only checked without bounce, where the ball stays down after the first touch; with
            // 0.5 each rebound may start a new contact.
            if (bounce == 0) {
                EXPECT_EQ(log->hits.size(), 1u) << "lying on the ground is one contact";
            }
        }
    }
}

// Sliding on the ground loses friction x g of speed per second; spin is worn down too.
TEST_F(PhysicsTest, FrictionSlowsASlidingBall) {
    for (float mu : {0.0f, 0.5f}) {
        Physics::Reset();
        scene = std::make_unique<Scene>("slide");
        Ground()->Get<PlaneCollider>()->friction = mu;
        Object* o = Ball({0, 0.5f, 0}, 0.5f);
        o->Get<SphereCollider>()->friction = mu;
        auto* rb = o->Get<Rigidbody>();
        // Takes angular drag out of the picture, so any loss of spin comes from friction with the
        // ground.
        rb->angularDrag = 0;
        rb->velocity = {5, 0, 0};
        rb->angularVelocity = {0, 0, 10};
        Run(50);
        // With friction 0.5 the loss over one second is 4.905, leaving 0.095 of the starting 5.
        // The lower limit of 0 says that friction may stop the ball but not push it backwards.
        EXPECT_NEAR(rb->velocity.x, std::fmax(0.0f, 5 - mu * kG), 1e-3f) << "friction " << mu;
        EXPECT_NEAR(o->transform.position().y, 0.5f, 1e-3f);
        if (mu == 0) {
            EXPECT_NEAR(rb->angularVelocity.z, 10, 1e-4f);
        } else {
            // Only a bound, since the test fixes no exact law for how friction slows the spin.
            EXPECT_LT(rb->angularVelocity.z, 1.0f);
        }
    }
}

// A kick at 35 units/s covers 0.7 units per step; the ball starts so that its step-end
// positions fall 0.35 before and after the post's axis, where a per-step overlap test sees
// nothing (ball and post radii add up to 0.25).
TEST_F(PhysicsTest, FastBallHitsAThinPostOnce) {
    struct Case {
        const char* name;
        float offset;  // sideways miss distance of the ball's centre from the post's axis
        bool trigger;
        // Whether a solid contact is expected. A trigger counts as no hit: it neither deflects the
        // ball nor reports to either script.
        bool hits;
    };
    const Case cases[] = {
        {"square on", 0, false, true},
        {"grazing", 0.2f, false, true},
        {"just wide", 0.3f, false, false},
        {"through a trigger", 0, true, false},
    };
    // Gives 0.55, so the centre is at 9.65 after 13 steps and at 10.35 after 14. Changing the
    // speed, the step or a radius calls for new numbers here, or a plain overlap test could pass
    // as well.
    const float postZ = 10, startZ = postZ - 0.35f - 0.7f * 13;
    for (const Case& c : cases) {
        Physics::Reset();
        scene = std::make_unique<Scene>("posts");
        Object* post = Post({0, 1.5f, postZ});
        post->Get<CapsuleCollider>()->isTrigger = c.trigger;
        post->Get<CapsuleCollider>()->bounciness = 0.5f;
        auto* postLog = post->Add<HitLog>();
        Object* ball = Ball({c.offset, 1, startZ});
        ball->Get<SphereCollider>()->bounciness = 0.5f;
        auto* rb = ball->Get<Rigidbody>();
        rb->useGravity = false;
        rb->velocity = {0, 0, 35};
        auto* log = ball->Add<HitLog>();
        for (int i = 0; i < 50; ++i) {
            Physics::Step(kDt);
            Vec3 p = ball->transform.position();
            if (c.hits) {
                // Measures the distance in the horizontal plane only, which is enough because the
                // post is upright and the ball, free of gravity, flies level at y = 1 between its
                // ends.
                EXPECT_GE(std::hypot(p.x, p.z - postZ), 0.25f - 1e-4f) << c.name << " step " << i;
            }
        }
        if (!c.hits) {
            EXPECT_TRUE(log->hits.empty()) << c.name;
            EXPECT_TRUE(postLog->hits.empty()) << c.name;
            // The zero tolerance means a miss, or a pass through a trigger, may not change the
            // speed in the slightest.
            ExpectNear(rb->velocity, {0, 0, 35}, 0, c.name);
            continue;
        }
        // A fatal check, because the lines after it index the first hit. Exactly one is wanted:
        // the rebound must not be reported as another contact.
        ASSERT_EQ(log->hits.size(), 1u) << c.name;
        EXPECT_EQ(log->hits[0].otherTag, "Post") << c.name;
        EXPECT_EQ(log->hits[0].other, post) << c.name;
        EXPECT_LT(log->hits[0].normal.z, 0) << c.name;  // away from the post, back toward the kicker
        EXPECT_NEAR(log->hits[0].relativeVelocity.z, 35, 1e-3f) << c.name;
        ASSERT_EQ(postLog->hits.size(), 1u) << c.name;
        EXPECT_EQ(postLog->hits[0].otherTag, "Ball") << c.name;
        EXPECT_EQ(postLog->hits[0].other, ball) << c.name;
        // Both sides hear of the same contact, each with the normal as seen from its own side, so
        // the two are opposite.
        ExpectNear(postLog->hits[0].normal, -log->hits[0].normal, 1e-6f, c.name);
        // Holds for the graze too: at offset 0.2 the normal is (0.8, 0, -0.6), the speed into the
        // post is 21, and a bounce of 0.5 takes about 18.9 off the 35.
        EXPECT_LT(rb->velocity.z, 35 * 0.9f) << c.name;
        if (c.offset == 0) {
            EXPECT_NEAR(rb->velocity.z, -0.5f * 35, 1e-3f) << c.name;
            EXPECT_LT(ball->transform.position().z, postZ) << c.name;
        }
    }
}

// A ball pressed against a post by the wind while sliding up it is one contact; pulled away
// beyond the margin and brought back, it is a second one.
TEST_F(PhysicsTest, ContactStartsOnceWhileTouching) {
    Object* post = Post({0, 1.5f, 10});
    post->Get<CapsuleCollider>()->friction = 0;
    // Starts exactly touching: the radii 0.15 and 0.1 add up to 0.25.
    Object* ball = Ball({0, 0.5f, 10 - 0.25f});
    // With friction off on both sides, the wind's pressure cannot slow the slide, so the ball
    // climbs the full 1.2 units and ends at y = 1.7, still beside the straight part of the post.
    ball->Get<SphereCollider>()->friction = 0;
    auto* rb = ball->Get<Rigidbody>();
    rb->useGravity = false;
    rb->velocity = {0, 1, 0};
    auto* wind = ball->Add<ConstantForce>();
    wind->force = {0, 0, 20};
    auto* log = ball->Add<HitLog>();
    Run(60);
    EXPECT_EQ(log->hits.size(), 1u);
    EXPECT_NEAR(ball->transform.position().z, 10 - 0.25f, 1e-3f) << "held against the post";
    EXPECT_NEAR(ball->transform.position().y, 0.5f + 60 * kDt, 1e-3f) << "slides freely along it";

    // The wind has to go first, or it would press the ball back while it is meant to move away.
    wind->force = {};
    rb->velocity = {0, 0, -0.5f};
    Run(3);  // 0.03 apart: beyond the margin
    // Parting is not reported, so the count stays at 1 until the next touch.
    EXPECT_EQ(log->hits.size(), 1u);
    // At 0.04 units per step the gap of 0.03 closes within the first step.
    rb->velocity = {0, 0, 2};
    Run(5);
    ASSERT_EQ(log->hits.size(), 2u);
    EXPECT_EQ(log->hits[1].otherTag, "Post");
}

TEST_F(PhysicsTest, KinematicBodiesStayWhereTheirTransformPutsThem) {
    Object* k = Ball({1, 2, 3});
    auto* rb = k->Get<Rigidbody>();
    rb->isKinematic = true;
    rb->velocity = {5, 5, 5};
    rb->angularVelocity = {1, 1, 1};
    // Even an impulse must leave a kinematic body alone; the velocity check below would show it if
    // the force were stored up and applied.
    rb->AddForce({100, 0, 0}, ForceMode::Impulse);
    Run(50);
    EXPECT_EQ(k->transform.position(), (Vec3{1, 2, 3}));
    EXPECT_EQ(k->transform.rotation(), Quat{});
    EXPECT_EQ(rb->velocity, (Vec3{5, 5, 5})) << "its velocity is kept, just not used";

    // A kinematic box is still something a ball lands on.
    Object* shelf = scene->Create("Shelf");
    shelf->transform.localPosition = {10, 0, 0};
    shelf->Add<BoxCollider>()->size = {2, 1, 2};
    shelf->Add<Rigidbody>()->isKinematic = true;
    Object* ball = Ball({10, 2, 0}, 0.25f);
    Run(100);
    // The shelf is 1 unit high around y = 0, so its top is at 0.5 and a ball of radius 0.25 rests
    // at 0.75.
    EXPECT_NEAR(ball->transform.position().y, 0.75f, 1e-3f);
    EXPECT_EQ(shelf->transform.position(), (Vec3{10, 0, 0}));
}

TEST_F(PhysicsTest, ForceModes) {
    struct Case {
        ForceMode mode;
        Vec3 dv;  // velocity gained in one step by a body of mass 2 given (4, 0, 0)
    };
    // The same (4, 0, 0) on a mass of 2 differs by whether the mass and the step length count:
    // both do for Force (0.04), only the step for Acceleration (0.08), only the mass for Impulse
    // (2), and neither for VelocityChange (4).
    const Case cases[] = {
        {ForceMode::Force, {4 / 2.0f * kDt, 0, 0}},
        {ForceMode::Acceleration, {4 * kDt, 0, 0}},
        {ForceMode::Impulse, {2, 0, 0}},
        {ForceMode::VelocityChange, {4, 0, 0}},
    };
    for (const Case& c : cases) {
        Scene s("forces");
        auto* rb = s.Create("Ball")->Add<Rigidbody>();
        rb->mass = 2;
        rb->useGravity = false;
        rb->AddForce({4, 0, 0}, c.mode);
        Physics::Step(kDt);
        ExpectNear(rb->velocity, c.dv, 1e-6f, "first step");
        // A force that was not cleared after the first step would be added again here, and Force
        // would read 0.08 instead of 0.04.
        Physics::Step(kDt);
        ExpectNear(rb->velocity, c.dv, 1e-6f, "an added force lasts one step");
    }
}

TEST_F(PhysicsTest, ColliderShapesFollowTheirObjects) {
    struct Case {
        const char* name;
        // Adds the collider when called, so the table can be written before the object exists and
        // the shape is attached after the transform is set.
        std::function<Collider*(Object*)> make;
        Vec3 position, euler, scale;
        Vec3 query, closest;
    };
    // The inner function captures the size by value because it outlives this call; a reference to
    // the parameter would dangle. The capsule maker does the same with its direction.
    auto box = [](Vec3 size) { return [size](Object* o) -> Collider* { auto* b = o->Add<BoxCollider>(); b->size = size; return b; }; };
    auto capsule = [](int dir) {
        return [dir](Object* o) -> Collider* {
            auto* c = o->Add<CapsuleCollider>();
            c->radius = 0.5f;
            c->height = 3;
            c->direction = dir;
            return c;
        };
    };
    auto sphere = [](Object* o) -> Collider* { return o->Add<SphereCollider>(); };
    auto plane = [](Object* o) -> Collider* { return o->Add<PlaneCollider>(); };
    // Each expected point follows from the scaled, turned and moved shape. A unit box stretched by
    // 4 ends at x = 2; a box 4 long turned 90 degrees about y ends at z = 2. A point inside a box
    // is its own closest point. The z capsule has a half height of 1.5, doubled by the scale and
    // moved by 1, so it ends at 4. Planes have no edge, so the query just loses its distance along
    // the normal: y becomes -0.5 for the ground, x becomes 0 for the wall.
    const Case cases[] = {
        {"stretched box", box({1, 1, 1}), {}, {}, {4, 1, 1}, {3, 0, 0}, {2, 0, 0}},
        {"turned box", box({4, 1, 1}), {}, {0, 90, 0}, {1, 1, 1}, {0, 0, 3}, {0, 0, 2}},
        {"point inside a box", box({2, 2, 2}), {5, 0, 0}, {0, 0, 45}, {1, 1, 1}, {5.2f, 0.3f, 0}, {5.2f, 0.3f, 0}},
        {"capsule along x, end", capsule(0), {}, {}, {1, 1, 1}, {3, 0, 0}, {1.5f, 0, 0}},
        {"capsule along x, side", capsule(0), {}, {}, {1, 1, 1}, {0.5f, 2, 0}, {0.5f, 0.5f, 0}},
        {"capsule along z, scaled", capsule(2), {0, 0, 1}, {}, {1, 1, 2}, {0, 0, 6}, {0, 0, 4}},
        {"scaled sphere", sphere, {}, {}, {2, 1, 1}, {3, 0, 0}, {1, 0, 0}},
        {"ground plane", plane, {0, -0.5f, 0}, {}, {1, 1, 1}, {1, 2, 3}, {1, -0.5f, 3}},
        {"wall plane", plane, {}, {0, 0, 90}, {1, 1, 1}, {-3, 5, 0}, {0, 5, 0}},
    };
    for (const Case& c : cases) {
        Object* o = scene->Create(c.name);
        o->transform.localPosition = c.position;
        o->transform.localRotation = Quat::Euler(c.euler);
        o->transform.localScale = c.scale;
        // No physics step runs in this test, so the shape has to take its placement from the
        // object's transform at the time of the query.
        ExpectNear(c.make(o)->ClosestPoint(c.query), c.closest, 1e-4f, c.name);
    }
}

// The same steps from the same start give the same bits: two balls kicked with spin into the
// wind among posts, a crossbar, boxes and the ground.
TEST_F(PhysicsTest, RunsRepeatBitForBit) {
    // Builds the whole world anew on each call and returns plain values, because the second call
    // replaces the scene and with it the balls and logs of the first.
    auto run = [this] {
        Physics::Reset();
        scene = std::make_unique<Scene>("match");
        Ground(-0.8577317f)->Get<PlaneCollider>()->bounciness = 0.3f;
        for (float x : {-2.4f, 2.4f}) Post({x, 4, 48});
        Object* bar = scene->Create("Crossbar");
        bar->tag = "Post";
        bar->transform.localPosition = {0, 2.5f, 48};
        auto* cap = bar->Add<CapsuleCollider>();
        cap->radius = 0.1f;
        cap->height = 5;
        cap->direction = 0;
        for (float x : {-6.0f, 6.0f}) {
            Object* b = scene->Create("Stand");
            b->transform.localPosition = {x, 0, 50};
            b->transform.localRotation = Quat::Euler(0, 30, 10);
            b->Add<BoxCollider>()->size = {2, 3, 2};
        }
        std::vector<HitLog*> logs;
        std::vector<Object*> balls;
        const Vec3 kicks[] = {{0.4f, 14, 29}, {-2.5f, 10, 33}};
        for (int i = 0; i < 2; ++i) {
            // The centres start 0.6 apart with radii of 0.15, so the balls do not touch at the
            // start; their winds, -20 and +10, push them in opposite directions.
            Object* o = Ball({0.3f - 0.6f * i, -0.7f, 26});
            auto* rb = o->Get<Rigidbody>();
            rb->mass = 0.5f;
            rb->drag = 0.1f;
            rb->velocity = kicks[i];
            rb->angularVelocity = {-40, 2, 0};
            o->Add<ConstantForce>()->force = {-20.0f + 30 * i, 0, 0.1f};
            o->Get<SphereCollider>()->bounciness = 0.6f;
            logs.push_back(o->Add<HitLog>());
            balls.push_back(o);
        }
        std::vector<float> trace;
        for (int i = 0; i < 200; ++i) {
            Physics::Step(kDt);
            for (Object* o : balls) {
                Vec3 p = o->transform.position();
                Quat q = o->transform.rotation();
                // Seven numbers per ball per step, 2800 in all. Recording every step rather than
                // just the end also catches runs that differ on the way.
                trace.insert(trace.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
            }
        }
        size_t hits = logs[0]->hits.size() + logs[1]->hits.size();
        return std::make_pair(trace, hits);
    };
    auto [first, hits1] = run();
    auto [second, hits2] = run();
    // Must be fatal: the comparison below reads as many bytes from the second trace as the first
    // one holds.
    ASSERT_EQ(first.size(), second.size());
    // Compares raw bytes, which is stricter than comparing floats: 0 and -0 would count as
    // different.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
    EXPECT_EQ(hits1, hits2);
    // Keeps the test from passing on flights that touch nothing, where the contact code would go
    // unchecked.
    EXPECT_GE(hits1, 2u) << "the run should exercise contacts";
}

// Destroyed and disabled parts drop out of the world: a ball falls through a ground that is
// gone, and a freed ball or a freed scene leaves nothing dangling behind.
TEST_F(PhysicsTest, GoneObjectsLeaveTheWorld) {
    Object* g = Ground();
    Object* ball = Ball({0, 0.15f, 0});
    Run(10);
    EXPECT_NEAR(ball->transform.position().y, 0.15f, 1e-3f);
    // The object is only marked here and not flushed until the end of the test, so the steps that
    // follow must already ignore it.
    g->Destroy();
    Run(10);
    // Ten steps of free fall cover about 0.216 units, which takes the ball from 0.15 to about
    // -0.066.
    EXPECT_LT(ball->transform.position().y, 0);

    Object* frozen = Ball({5, 5, 5});
    frozen->SetActive(false);
    Object* dead = Ball({7, 7, 7});
    dead->Destroy();
    Run(10);
    EXPECT_EQ(frozen->transform.position(), (Vec3{5, 5, 5}));
    // Reading a destroyed object works only because the flush comes later; moving this check below
    // it would use freed memory.
    EXPECT_EQ(dead->transform.position(), (Vec3{7, 7, 7}));

    scene->FlushDestroyed();
    scene.reset();
    Run(10);  // nothing of the freed scene is touched
    // There is no value left to compare: the test passes if the steps after the scene is gone run
    // without a crash.
    SUCCEED();
}

// Does without the fixture because the scene here is loaded and held by the engine, which
// therefore has to be started first and shut down at the end.
TEST(PhysicsScene, SettingsComeFromTheSceneFile) {
    Log::SetEcho(false);
    Engine::Init(true, 60);
    const char* text = R"({"objects": [
      {"name": "Ball", "components": [
        {"type": "Rigidbody", "mass": 0.4, "drag": 0.2, "angularDrag": 0.5, "useGravity": false,
         "isKinematic": true, "velocity": [1, 2, 3]},
        {"type": "ConstantForce", "force": [-3, 0, 0.5]},
        {"type": "SphereCollider", "radius": 0.16, "center": [0, 0.1, 0], "bounciness": 0.7, "friction": 0.2}]},
      {"name": "Upright", "components": [
        {"type": "CapsuleCollider", "radius": 0.1, "height": 9, "direction": 2, "isTrigger": true}]},
      {"name": "Stand", "components": [{"type": "BoxCollider", "size": [2, 3, 4]}]},
      {"name": "Ground", "components": [{"type": "PlaneCollider", "normal": [0, 0, 1]}]}]})";
    // Fatal, since the lookups below use the found objects without a null check.
    ASSERT_TRUE(Engine::LoadSceneFromText(text));
    Object* ball = Engine::Find("Ball");
    auto* rb = ball->Get<Rigidbody>();
    ASSERT_TRUE(rb);
    EXPECT_FLOAT_EQ(rb->mass, 0.4f);
    EXPECT_FLOAT_EQ(rb->drag, 0.2f);
    EXPECT_FLOAT_EQ(rb->angularDrag, 0.5f);
    EXPECT_FALSE(rb->useGravity);
    EXPECT_TRUE(rb->isKinematic);
    EXPECT_EQ(rb->velocity, (Vec3{1, 2, 3}));
    EXPECT_EQ(ball->Get<ConstantForce>()->force, (Vec3{-3, 0, 0.5f}));
    auto* sphere = ball->Get<SphereCollider>();
    EXPECT_FLOAT_EQ(sphere->radius, 0.16f);
    EXPECT_EQ(sphere->center, (Vec3{0, 0.1f, 0}));
    EXPECT_FLOAT_EQ(sphere->bounciness, 0.7f);
    EXPECT_FLOAT_EQ(sphere->friction, 0.2f);
    // The text does not mention this setting for the sphere, so this checks the default; the
    // capsule below sets it.
    EXPECT_FALSE(sphere->isTrigger);
    auto* cap = Engine::Find("Upright")->Get<CapsuleCollider>();
    EXPECT_FLOAT_EQ(cap->height, 9);
    EXPECT_EQ(cap->direction, 2);
    EXPECT_TRUE(cap->isTrigger);
    EXPECT_EQ(Engine::Find("Stand")->Get<BoxCollider>()->size, (Vec3{2, 3, 4}));
    EXPECT_EQ(Engine::Find("Ground")->Get<PlaneCollider>()->normal, (Vec3{0, 0, 1}));
    // Comes last because the component pointers above belong to the loaded scene.
    Engine::Shutdown();
}
