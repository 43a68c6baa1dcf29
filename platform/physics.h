// Ball physics: rigid bodies that fly under gravity, drag and constant forces (the wind), and
// the colliders they bounce off (goal posts, crossbar, ground, stadium boxes).
//
// The frame loop calls Physics::Step(0.02f) once per fixed step. Each step, for every live,
// enabled, non-kinematic body on an object active in its scene, in the order the bodies were
// created:
//   1. velocity += (gravity + constant forces / mass + added forces) * dt   (semi-implicit Euler)
//   2. velocity *= max(0, 1 - drag * dt); spin *= max(0, 1 - angularDrag * dt)
//   3. rotation turns by spin * dt; position moves by velocity * dt, in sub-steps no longer
//      than a quarter of the ball's radius (at least 0.02 units, at most 64 sub-steps) so a
//      fast ball cannot pass through a thin post;
//   4. each sub-step pushes the ball's sphere out of any static collider it overlaps, reflects
//      the approaching part of its velocity by the pair's bounciness, slows the sliding part
//      and the spin by the pair's friction (Coulomb: at most friction x the normal change).
// A contact pair that begins calls OnCollisionEnter on the scripts of both objects once, after
// all bodies have moved; it ends when the two are more than kContactMargin apart. The event's
// normal points away from the other object, and its relativeVelocity is the ball's velocity
// just before the impact (both negated for the other object's scripts).
//
// Only a body's sphere collider takes part in collisions, and only against colliders of
// objects without a body or with a kinematic one (treated as standing still); two moving
// bodies pass through each other (the two balls of a match never meet). Trigger colliders are
// ignored by the solver and report nothing.
#pragma once
#include <cstdint>
#include <limits>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/scene.h"

namespace engine {

// How AddForce reads its vector.
enum class ForceMode {
    Force,           // newtons: divided by mass, over one step
    Acceleration,    // units/s²: over one step, whatever the mass
    Impulse,         // momentum: divided by mass, at once at the next step
    VelocityChange,  // units/s: at once at the next step, whatever the mass
};

constexpr float kContactMargin = 0.02f;    // a pair ends when farther apart than this
constexpr float kBounceThreshold = 1.0f;   // slower impacts (units/s) do not bounce: balls settle

class Rigidbody : public Component, public Configurable {
public:
    Rigidbody();
    ~Rigidbody() override;
    const char* TypeName() const override { return "Rigidbody"; }
    void Configure(const ComponentConfig& cfg) override;

    float mass = 1;
    float drag = 0;                // per second: v *= max(0, 1 - drag * dt) each step
    float angularDrag = 0.05f;     // the same law on the spin
    float maxAngularVelocity = std::numeric_limits<float>::infinity();  // radians/s
    bool useGravity = true;
    bool isKinematic = false;      // moved by its transform only; still an obstacle to balls
    Vec3 velocity{};               // units/s, world
    Vec3 angularVelocity{};        // radians/s about world axes

    void AddForce(Vec3 f, ForceMode mode = ForceMode::Force);  // applied at the next step
    void ClearForces();            // forgets forces added since the last step
    void Sleep();                  // stops and freezes the body until woken
    void WakeUp();                 // also woken by a velocity, spin or force given to it
    bool IsSleeping() const { return sleeping_; }

private:
    friend struct PhysicsWorld;
    Vec3 pendingAcceleration_{};   // Force / mass + Acceleration, for the next step
    Vec3 pendingVelocity_{};       // Impulse / mass + VelocityChange, for the next step
    bool sleeping_ = false;
};

// A force in world space pushed on the object's body every step (a = force / mass).
class ConstantForce : public Component, public Configurable {
public:
    ConstantForce();
    ~ConstantForce() override;
    const char* TypeName() const override { return "ConstantForce"; }
    void Configure(const ComponentConfig& cfg) override;
    Vec3 force{};
};

// A collider's shape placed in the world, as the solver sees it for one step.
struct ColliderShape {
    enum class Kind { Sphere, Capsule, Box, Plane };
    Kind kind = Kind::Sphere;
    Vec3 a{};            // sphere centre, capsule segment start, box centre, plane point
    Vec3 b{};            // capsule segment end
    float radius = 0;    // sphere and capsule
    Quat rotation{};     // box orientation
    Vec3 half{};         // box half extents
    Vec3 normal{0, 1, 0};  // plane normal
};

// Base of the collider components: shape offset, trigger flag and surface material. A collider
// is static unless its object (or an object above it) has a Rigidbody.
class Collider : public Component, public Configurable {
public:
    ~Collider() override;
    void Configure(const ComponentConfig& cfg) override;  // center, isTrigger, bounciness, friction

    Vec3 center{};          // offset in the object's local space
    bool isTrigger = false;
    float bounciness = 0;   // 0..1; a pair uses the average of its two colliders
    float friction = 0.6f;  // 0..1; averaged the same way

    virtual ColliderShape WorldShape() const = 0;
    Vec3 ClosestPoint(Vec3 world) const;  // on the surface, or the point itself when inside
    Rigidbody* attachedRigidbody() const;  // on this object or the nearest one above it
    uint64_t id() const { return id_; }  // creation serial: contact pairs never confuse freed colliders

protected:
    Collider();

private:
    uint64_t id_;
};

class SphereCollider : public Collider {
public:
    const char* TypeName() const override { return "SphereCollider"; }
    void Configure(const ComponentConfig& cfg) override;
    ColliderShape WorldShape() const override;  // radius grows with the largest scale axis
    float radius = 0.5f;
};

class BoxCollider : public Collider {
public:
    const char* TypeName() const override { return "BoxCollider"; }
    void Configure(const ComponentConfig& cfg) override;
    ColliderShape WorldShape() const override;  // turned with the object, scaled by its scale
    Vec3 size{1, 1, 1};
};

class CapsuleCollider : public Collider {
public:
    const char* TypeName() const override { return "CapsuleCollider"; }
    void Configure(const ComponentConfig& cfg) override;
    ColliderShape WorldShape() const override;
    float radius = 0.5f;
    float height = 2;   // end to end, caps included
    int direction = 1;  // long axis: 0 x, 1 y, 2 z (local)
};

// An infinite ground: everything below the plane is solid.
class PlaneCollider : public Collider {
public:
    const char* TypeName() const override { return "PlaneCollider"; }
    void Configure(const ComponentConfig& cfg) override;
    ColliderShape WorldShape() const override;  // point: the object's position + center
    Vec3 normal{0, 1, 0};  // local, turned with the object
};

namespace Physics {
Vec3 Gravity();                 // (0, -9.81, 0) unless changed
void SetGravity(Vec3 g);
void Step(float dt);            // one fixed step of every body, then the collision events
void Reset();                   // default gravity, no contact pairs remembered
}  // namespace Physics

// Registers the physics component types by their scene-file names.
void RegisterPhysicsComponents();

}  // namespace engine
