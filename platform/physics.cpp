#include "platform/physics.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "platform/log.h"
#include "platform/script.h"
#include "platform/text.h"

namespace engine {

namespace {

constexpr Vec3 kDefaultGravity{0, -9.81f, 0};
constexpr float kMinMass = 1e-6f;
constexpr int kMaxSubsteps = 64;
constexpr float kMinSubstepLength = 0.02f;  // keeps a tiny ball from costing 64 sub-steps always

// A speed whose size a float holds (NaN, infinities and 1e30-style overflows are not).
bool IsFinite(Vec3 v) { return std::isfinite(v.Length()); }

// Live bodies and colliders in creation order. While a step runs, a component that goes away
// leaves a null slot (indices stay valid); the slots are compacted after the step.
struct Registry {
    std::vector<Rigidbody*> bodies;
    std::vector<Collider*> colliders;
    std::vector<ConstantForce*> forces;
    uint64_t nextColliderId = 1;
    bool stepping = false;
    bool dirty = false;
    Vec3 gravity = kDefaultGravity;
    // Contact pairs now touching: (the body's sphere, the other collider), by collider id.
    std::set<std::pair<uint64_t, uint64_t>> contacts;
};

// The registry outlives every component, static ones included, so it is never destroyed.
Registry& Reg() {
    static Registry* r = new Registry;
    return *r;
}

template <class T>
void Unlist(std::vector<T*>& list, T* item) {
    Registry& r = Reg();
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return;
    if (r.stepping) {
        *it = nullptr;
        r.dirty = true;
    } else {
        list.erase(it);
    }
}

// The step's fraction law for drag, kept in one place so both drags agree.
float DragFactor(float drag, float dt) { return std::max(0.0f, 1.0f - drag * dt); }

float MaxAbs3(Vec3 s) { return std::max(std::fabs(s.x), std::max(std::fabs(s.y), std::fabs(s.z))); }

Vec3 Axis(int i) { return i == 0 ? Vec3{1, 0, 0} : (i == 1 ? Vec3{0, 1, 0} : Vec3{0, 0, 1}); }
float Comp(Vec3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// Nearest surface point of a shape to a point: signed distance (negative inside), outward normal.
struct SurfaceHit {
    Vec3 point;
    Vec3 normal;
    float distance;
};

SurfaceHit AroundPoint(Vec3 c, float radius, Vec3 p) {
    Vec3 d = p - c;
    float len = d.Length();
    Vec3 n = len > 1e-6f ? d / len : Vec3{0, 1, 0};
    return {c + n * radius, n, len - radius};
}

Vec3 ClosestOnSegment(Vec3 a, Vec3 b, Vec3 p) {
    Vec3 ab = b - a;
    float len2 = ab.SqrLength();
    if (len2 < 1e-12f) return a;
    return a + ab * Clamp01(Dot(p - a, ab) / len2);
}

SurfaceHit Nearest(const ColliderShape& s, Vec3 p) {
    switch (s.kind) {
    case ColliderShape::Kind::Sphere:
        return AroundPoint(s.a, s.radius, p);
    case ColliderShape::Kind::Capsule:
        return AroundPoint(ClosestOnSegment(s.a, s.b, p), s.radius, p);
    case ColliderShape::Kind::Plane: {
        float d = Dot(p - s.a, s.normal);
        return {p - s.normal * d, s.normal, d};
    }
    case ColliderShape::Kind::Box: {
        Vec3 q = s.rotation.Inverse() * (p - s.a);
        Vec3 c{Clamp(q.x, -s.half.x, s.half.x), Clamp(q.y, -s.half.y, s.half.y), Clamp(q.z, -s.half.z, s.half.z)};
        Vec3 out = q - c;
        float len = out.Length();
        if (len > 1e-6f) return {s.a + s.rotation * c, s.rotation * (out / len), len};
        // Inside: leave through the nearest face.
        int best = 0;
        float bestDepth = std::numeric_limits<float>::max();
        for (int i = 0; i < 3; ++i) {
            float depth = Comp(s.half, i) - std::fabs(Comp(q, i));
            if (depth < bestDepth) {
                bestDepth = depth;
                best = i;
            }
        }
        Vec3 n = s.rotation * (Axis(best) * (Comp(q, best) < 0 ? -1.0f : 1.0f));
        return {p + n * bestDepth, n, -bestDepth};
    }
    }
    return {p, {0, 1, 0}, 0};
}

// A sphere bounding the shape, for skipping far colliders; planes are never skipped.
bool Bounds(const ColliderShape& s, Vec3& centre, float& radius) {
    switch (s.kind) {
    case ColliderShape::Kind::Sphere: centre = s.a; radius = s.radius; return true;
    case ColliderShape::Kind::Capsule:
        centre = (s.a + s.b) * 0.5f;
        radius = (s.b - s.a).Length() * 0.5f + s.radius;
        return true;
    case ColliderShape::Kind::Box: centre = s.a; radius = s.half.Length(); return true;
    case ColliderShape::Kind::Plane: return false;
    }
    return false;
}

bool LiveInScene(const Component* c) {
    if (!c || c->IsDestroyed() || !c->enabled) return false;
    Object* o = c->object();
    return o && !o->IsDestroyed() && o->activeInHierarchy();
}

// One obstacle of this step, its shape fixed for the step.
struct Obstacle {
    Collider* collider;
    ColliderShape shape;
    bool bounded;
    Vec3 boundsCentre;
    float boundsRadius;
};

struct PendingEvent {
    Object* self;
    Object* other;
    Collision collision;
};

// Calls OnCollisionEnter on every live script of `target`.
void Deliver(Object* target, const Collision& c) {
    if (!target || target->IsDestroyed()) return;
    auto comps = target->components();  // a handler may add or remove components
    for (auto& comp : comps) {
        auto* s = dynamic_cast<Script*>(comp.get());
        if (s && !s->IsDestroyed()) RunGuarded(s, "OnCollisionEnter", [&] { s->OnCollisionEnter(c); });
    }
}

}  // namespace

namespace {
// A body that moves this step, with what pushes it and the sphere it collides with.
struct Mover {
    Rigidbody* body;
    Vec3 forces{};               // the constant forces on its object, summed
    Collider* sphere = nullptr;  // its first solid sphere collider, if any
};
}  // namespace

// The solver; a friend of Rigidbody for its pending forces.
struct PhysicsWorld {
    static void Integrate(Mover& m, float dt, const std::vector<Obstacle>& obstacles,
                          std::vector<PendingEvent>& events);
    static void Collide(Rigidbody& rb, Collider& sphere, Vec3 startCentre, Vec3 centreOffset, float dt,
                        const std::vector<Obstacle>& obstacles, std::vector<PendingEvent>& events);
};

// Moves one body through one step: forces, drag, rotation, then motion with collisions.
void PhysicsWorld::Integrate(Mover& m, float dt, const std::vector<Obstacle>& obstacles,
                             std::vector<PendingEvent>& events) {
    Registry& r = Reg();
    Rigidbody& rb = *m.body;
    Object* o = rb.object();
    if (rb.sleeping_) {
        bool nudged = rb.velocity != Vec3{} || rb.angularVelocity != Vec3{} || rb.pendingAcceleration_ != Vec3{} ||
                      rb.pendingVelocity_ != Vec3{};
        if (!nudged) return;
        rb.sleeping_ = false;
    }
    float mass = std::max(rb.mass, kMinMass);
    Vec3 accel = rb.pendingAcceleration_;
    if (rb.useGravity) accel += r.gravity;
    if (m.forces != Vec3{}) accel += m.forces / mass;
    rb.velocity += rb.pendingVelocity_;
    rb.velocity += accel * dt;
    rb.ClearForces();
    rb.velocity *= DragFactor(rb.drag, dt);
    rb.angularVelocity *= DragFactor(rb.angularDrag, dt);
    if (!IsFinite(rb.velocity) || !IsFinite(rb.angularVelocity)) {
        // A kick of 1e30 or a NaN from outside stops the body here rather than spreading.
        Log::Warning("Rigidbody on \"" + o->name + "\": speed is not a finite number; the body is stopped");
        rb.velocity = {};
        rb.angularVelocity = {};
    }

    float spin = rb.angularVelocity.Length();
    if (spin > rb.maxAngularVelocity && spin > 0) {
        rb.angularVelocity *= rb.maxAngularVelocity / spin;
        spin = rb.maxAngularVelocity;
    }
    if (spin > 0) {
        Quat turn = Quat::AngleAxis(spin * dt * kRad2Deg, rb.angularVelocity / spin);
        o->transform.SetRotation(turn * o->transform.rotation());
    }

    Vec3 position = o->transform.position();
    if (!m.sphere) {
        o->transform.SetPosition(position + rb.velocity * dt);
        return;
    }
    Vec3 centre = m.sphere->WorldShape().a;  // after the turn: an off-centre sphere swings round
    Collide(rb, *m.sphere, centre, centre - position, dt, obstacles, events);
}

// Moves the ball's sphere along its velocity in short sub-steps, resolving every overlap, and
// records the contact pairs that begin; then drops the pairs it has left.
void PhysicsWorld::Collide(Rigidbody& rb, Collider& sphere, Vec3 centre, Vec3 centreOffset, float dt,
                           const std::vector<Obstacle>& obstacles, std::vector<PendingEvent>& events) {
    Registry& r = Reg();
    Object* self = rb.object();
    float radius = sphere.WorldShape().radius;
    float travel = rb.velocity.Length() * dt;
    float maxStep = std::max(0.25f * radius, kMinSubstepLength);
    int steps = text::ToInt(std::ceil(travel / maxStep), 1, kMaxSubsteps, 1);
    float h = dt / float(steps);

    // Obstacles within reach this step: speed never grows in a step, so reach is bounded.
    float reach = travel + 2 * radius + kContactMargin;
    std::vector<const Obstacle*> near;
    for (const Obstacle& ob : obstacles) {
        if (ob.collider->object() == self) continue;
        if (ob.bounded && (ob.boundsCentre - centre).Length() > ob.boundsRadius + reach) continue;
        near.push_back(&ob);
    }

    for (int i = 0; i < steps; ++i) {
        centre += rb.velocity * h;
        for (const Obstacle* ob : near) {
            SurfaceHit hit = Nearest(ob->shape, centre);
            if (hit.distance >= radius) continue;
            Vec3 n = hit.normal;
            centre += n * (radius - hit.distance);
            Vec3 before = rb.velocity;
            float vn = Dot(rb.velocity, n);
            if (vn < 0) {
                float bounce = -vn > kBounceThreshold ? 0.5f * (sphere.bounciness + ob->collider->bounciness) : 0.0f;
                float mu = 0.5f * (sphere.friction + ob->collider->friction);
                float dvn = -vn * (1 + bounce);
                rb.velocity += n * dvn;
                Vec3 tangent = rb.velocity - n * Dot(rb.velocity, n);
                float vt = tangent.Length();
                if (vt > 0) rb.velocity -= tangent * std::min(1.0f, mu * dvn / vt);
                float w = rb.angularVelocity.Length();
                if (w > 0 && radius > 0) rb.angularVelocity *= std::max(0.0f, 1.0f - mu * dvn / (radius * w));
            }
            auto key = std::make_pair(sphere.id(), ob->collider->id());
            if (r.contacts.insert(key).second) {
                Object* other = ob->collider->object();
                Collision c;
                c.other = other;
                c.otherTag = other->tag;
                c.point = hit.point;
                c.normal = n;
                c.relativeVelocity = before;
                events.push_back({self, other, c});
                Collision back;
                back.other = self;
                back.otherTag = self->tag;
                back.point = hit.point;
                back.normal = -n;
                back.relativeVelocity = -before;
                events.push_back({other, self, back});
            }
        }
    }
    self->transform.SetPosition(centre - centreOffset);

    // Pairs of this sphere that have come apart.
    for (const Obstacle& ob : obstacles) {
        auto it = r.contacts.find({sphere.id(), ob.collider->id()});
        if (it == r.contacts.end()) continue;
        if (Nearest(ob.shape, centre).distance > radius + kContactMargin) r.contacts.erase(it);
    }
}

// ---- Components ----------------------------------------------------------------------------

Rigidbody::Rigidbody() { Reg().bodies.push_back(this); }
Rigidbody::~Rigidbody() { Unlist(Reg().bodies, this); }

void Rigidbody::Configure(const ComponentConfig& cfg) {
    mass = cfg.Float("mass", mass);
    drag = cfg.Float("drag", drag);
    angularDrag = cfg.Float("angularDrag", angularDrag);
    maxAngularVelocity = cfg.Float("maxAngularVelocity", maxAngularVelocity);
    useGravity = cfg.Bool("useGravity", useGravity);
    isKinematic = cfg.Bool("isKinematic", isKinematic);
    velocity = cfg.V3("velocity", velocity);
    angularVelocity = cfg.V3("angularVelocity", angularVelocity);
}

void Rigidbody::AddForce(Vec3 f, ForceMode mode) {
    if (isKinematic) return;
    float mass = std::max(this->mass, kMinMass);
    switch (mode) {
    case ForceMode::Force: pendingAcceleration_ += f / mass; break;
    case ForceMode::Acceleration: pendingAcceleration_ += f; break;
    case ForceMode::Impulse: pendingVelocity_ += f / mass; break;
    case ForceMode::VelocityChange: pendingVelocity_ += f; break;
    }
}

void Rigidbody::ClearForces() {
    pendingAcceleration_ = {};
    pendingVelocity_ = {};
}

void Rigidbody::Sleep() {
    velocity = {};
    angularVelocity = {};
    ClearForces();
    sleeping_ = true;
}

void Rigidbody::WakeUp() { sleeping_ = false; }

ConstantForce::ConstantForce() { Reg().forces.push_back(this); }
ConstantForce::~ConstantForce() { Unlist(Reg().forces, this); }

void ConstantForce::Configure(const ComponentConfig& cfg) { force = cfg.V3("force", force); }

Collider::Collider() : id_(Reg().nextColliderId++) { Reg().colliders.push_back(this); }
Collider::~Collider() { Unlist(Reg().colliders, this); }

void Collider::Configure(const ComponentConfig& cfg) {
    center = cfg.V3("center", center);
    isTrigger = cfg.Bool("isTrigger", isTrigger);
    bounciness = Clamp01(cfg.Float("bounciness", bounciness));
    friction = Clamp01(cfg.Float("friction", friction));
}

Vec3 Collider::ClosestPoint(Vec3 world) const {
    SurfaceHit hit = Nearest(WorldShape(), world);
    return hit.distance <= 0 ? world : hit.point;
}

// A collider belongs to the nearest body on its object or above it (a ball's child parts ride along).
Rigidbody* Collider::attachedRigidbody() const {
    for (Object* o = object(); o; o = o->parent())
        if (Rigidbody* rb = o->Get<Rigidbody>()) return rb;
    return nullptr;
}

void SphereCollider::Configure(const ComponentConfig& cfg) {
    Collider::Configure(cfg);
    radius = cfg.Float("radius", radius);
}

ColliderShape SphereCollider::WorldShape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Sphere;
    const Transform& t = object()->transform;
    s.a = t.TransformPoint(center);
    s.radius = radius * MaxAbs3(t.lossyScale());
    return s;
}

void BoxCollider::Configure(const ComponentConfig& cfg) {
    Collider::Configure(cfg);
    size = cfg.V3("size", size);
}

ColliderShape BoxCollider::WorldShape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Box;
    const Transform& t = object()->transform;
    s.a = t.TransformPoint(center);
    s.rotation = t.rotation();
    Vec3 sc = Scale(size, t.lossyScale());
    s.half = {std::fabs(sc.x) * 0.5f, std::fabs(sc.y) * 0.5f, std::fabs(sc.z) * 0.5f};
    return s;
}

void CapsuleCollider::Configure(const ComponentConfig& cfg) {
    Collider::Configure(cfg);
    radius = cfg.Float("radius", radius);
    height = cfg.Float("height", height);
    direction = std::clamp(cfg.Int("direction", direction), 0, 2);
}

ColliderShape CapsuleCollider::WorldShape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Capsule;
    const Transform& t = object()->transform;
    Vec3 scale = t.lossyScale();
    int axis = std::clamp(direction, 0, 2);
    float along = std::fabs(Comp(scale, axis));
    float across = 0;
    for (int i = 0; i < 3; ++i)
        if (i != axis) across = std::max(across, std::fabs(Comp(scale, i)));
    s.radius = radius * across;
    float halfSegment = std::max(0.0f, 0.5f * height * along - s.radius);
    Vec3 c = t.TransformPoint(center);
    Vec3 dir = t.rotation() * Axis(axis);
    s.a = c - dir * halfSegment;
    s.b = c + dir * halfSegment;
    return s;
}

void PlaneCollider::Configure(const ComponentConfig& cfg) {
    Collider::Configure(cfg);
    normal = cfg.V3("normal", normal);
}

ColliderShape PlaneCollider::WorldShape() const {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Plane;
    const Transform& t = object()->transform;
    s.a = t.TransformPoint(center);
    Vec3 n = (t.rotation() * normal).Normalized();
    s.normal = n.SqrLength() > 0 ? n : Vec3{0, 1, 0};
    return s;
}

// ---- World ----------------------------------------------------------------------------------

namespace Physics {

Vec3 Gravity() { return Reg().gravity; }
void SetGravity(Vec3 g) { Reg().gravity = g; }

void Reset() {
    Registry& r = Reg();
    r.gravity = kDefaultGravity;
    r.contacts.clear();
}

void Step(float dt) {
    Registry& r = Reg();
    if (!(dt > 0) || r.stepping) return;
    r.stepping = true;

    // The bodies that move this step, in creation order; kinematic ones drop their forces.
    std::vector<Mover> movers;
    for (Rigidbody* rb : r.bodies) {
        if (!LiveInScene(rb)) continue;
        if (rb->isKinematic) rb->ClearForces();
        else movers.push_back({rb});
    }
    auto moverOf = [&](Object* o) -> Mover* {
        for (Mover& m : movers)
            if (m.body->object() == o) return &m;
        return nullptr;
    };
    // The body a collider belongs to: the nearest live one on its object or above it.
    auto bodyAbove = [&](Object* o) -> Rigidbody* {
        for (; o; o = o->parent())
            for (Rigidbody* rb : r.bodies)
                if (rb && rb->object() == o && LiveInScene(rb)) return rb;
        return nullptr;
    };
    for (ConstantForce* cf : r.forces)
        if (LiveInScene(cf))
            if (Mover* m = moverOf(cf->object())) m->forces += cf->force;

    // This step's obstacles: colliders without a body, or on a kinematic one. A moving body
    // collides through its first solid sphere; its other colliders take no part.
    std::vector<Obstacle> obstacles;
    std::vector<uint64_t> liveIds;  // the spheres of moving bodies and the obstacles
    for (Collider* c : r.colliders) {
        if (!LiveInScene(c) || c->isTrigger) continue;
        ColliderShape shape = c->WorldShape();
        Rigidbody* rb = bodyAbove(c->object());
        if (rb && !rb->isKinematic) {
            Mover* m = moverOf(c->object());
            if (m && !m->sphere && shape.kind == ColliderShape::Kind::Sphere) {
                m->sphere = c;
                liveIds.push_back(c->id());
            }
            continue;
        }
        Obstacle ob{c, shape, false, {}, 0};
        ob.bounded = Bounds(ob.shape, ob.boundsCentre, ob.boundsRadius);
        obstacles.push_back(ob);
        liveIds.push_back(c->id());
    }
    // Forget pairs whose collider is gone, disabled, inactive or no longer in its role, so
    // that meeting again later starts a new contact.
    std::sort(liveIds.begin(), liveIds.end());
    for (auto it = r.contacts.begin(); it != r.contacts.end();) {
        bool live = std::binary_search(liveIds.begin(), liveIds.end(), it->first) &&
                    std::binary_search(liveIds.begin(), liveIds.end(), it->second);
        it = live ? std::next(it) : r.contacts.erase(it);
    }

    std::vector<PendingEvent> events;
    for (Mover& m : movers) PhysicsWorld::Integrate(m, dt, obstacles, events);
    r.stepping = false;

    // Collision events go out after every body has moved, in the order the contacts began.
    for (const PendingEvent& e : events)
        if (e.self && !e.self->IsDestroyed() && e.other && !e.other->IsDestroyed()) Deliver(e.self, e.collision);

    if (r.dirty) {
        r.bodies.erase(std::remove(r.bodies.begin(), r.bodies.end(), nullptr), r.bodies.end());
        r.colliders.erase(std::remove(r.colliders.begin(), r.colliders.end(), nullptr), r.colliders.end());
        r.forces.erase(std::remove(r.forces.begin(), r.forces.end(), nullptr), r.forces.end());
        r.dirty = false;
    }
}

}  // namespace Physics

void RegisterPhysicsComponents() {
    ComponentRegistry::Register<Rigidbody>("Rigidbody");
    ComponentRegistry::Register<ConstantForce>("ConstantForce");
    ComponentRegistry::Register<SphereCollider>("SphereCollider");
    ComponentRegistry::Register<BoxCollider>("BoxCollider");
    ComponentRegistry::Register<CapsuleCollider>("CapsuleCollider");
    ComponentRegistry::Register<PlaneCollider>("PlaneCollider");
}

}  // namespace engine
