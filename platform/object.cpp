/*
 * Keeps a tree of scene objects, works out their world placement, and tells their scripts when
 * they become active or inactive. Only local placement is stored, so world values are computed by
 * climbing the parent links on each call. Changes to the active flag or the parent record the
 * effective state first, alter the tree, then let one shared walk run the script hooks if that
 * state flipped. Destruction marks the whole subtree at once, unlinks its top, and leaves the
 * release to the scene.
 */
#include "platform/object.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/script.h"

namespace engine {

// ---- Transform -------------------------------------------------------------------------

Vec3 Transform::position() const {
    // Each turn of the loop carries p one level up, from an object's space into its parent's,
    // applying scale, then rotation, then offset.
    Vec3 p = localPosition;
    for (Object* o = owner_->parent(); o; o = o->parent()) {
        const Transform& t = o->transform;
        p = t.localRotation * Scale(p, t.localScale) + t.localPosition;
    }
    return p;
}

void Transform::SetPosition(Vec3 world) {
    Object* parent = owner_->parent();
    localPosition = parent ? parent->transform.InverseTransformPoint(world) : world;
}

Quat Transform::rotation() const {
    Quat q = localRotation;
    for (Object* o = owner_->parent(); o; o = o->parent()) q = o->transform.localRotation * q;
    return q;
}

// World rotation is the parent's times the local one, so the local one is the parent's inverse
// times the target. Normalizing keeps rounding error from building up.
void Transform::SetRotation(Quat world) {
    Object* parent = owner_->parent();
    localRotation = parent ? (parent->transform.rotation().Inverse() * world).Normalized() : world.Normalized();
}

Vec3 Transform::lossyScale() const {
    Vec3 s = localScale;
    for (Object* o = owner_->parent(); o; o = o->parent()) s = Scale(s, o->transform.localScale);
    return s;
}

Vec3 Transform::TransformPoint(Vec3 local) const {
    Vec3 p = localRotation * Scale(local, localScale) + localPosition;
    Object* parent = owner_->parent();
    return parent ? parent->transform.TransformPoint(p) : p;
}

// Undoes TransformPoint from the root downwards: offset, rotation, then scale. With no parent or
// rotation, localPosition.x 1 and scale 2, world x 5 gives (5 - 1) / 2 = 2. A zero scale divides
// by 1, which avoids infinities.
Vec3 Transform::InverseTransformPoint(Vec3 world) const {
    Object* parent = owner_->parent();
    Vec3 p = parent ? parent->transform.InverseTransformPoint(world) : world;
    p = localRotation.Inverse() * (p - localPosition);
    auto safe = [](float v) { return v == 0 ? 1.0f : v; };
    return {p.x / safe(localScale.x), p.y / safe(localScale.y), p.z / safe(localScale.z)};
}

void Transform::LookAt(Vec3 worldTarget, Vec3 worldUp) {
    Vec3 dir = worldTarget - position();
    // A target closer than about 1e-6 units gives no usable direction, so the rotation stays as it
    // is.
    if (dir.SqrLength() < 1e-12f) return;
    SetRotation(Quat::LookRotation(dir, worldUp));
}

void Transform::Rotate(Vec3 e) { localRotation = (localRotation * Quat::Euler(e)).Normalized(); }

// ---- Object ------------------------------------------------------------------------------

Object::Object(std::string n, Scene* scene) : name(std::move(n)), scene_(scene) {}
Object::~Object() = default;

bool Object::activeInHierarchy() const {
    for (const Object* o = this; o; o = o->parent_)
        if (!o->activeSelf_ || o->destroyed_) return false;
    return true;
}

void Object::SetActive(bool on) {
    if (destroyed_ || activeSelf_ == on) return;
    // Must be read before the flag changes, because PropagateActive compares it with the new
    // state. Under an inactive parent both are false and no hook runs.
    bool was = activeInHierarchy();
    activeSelf_ = on;
    PropagateActive(was);
}

// Runs the enable/disable hooks of every script whose active-in-scene state changed.
void Object::PropagateActive(bool wasActive) {
    bool now = activeInHierarchy();
    if (now == wasActive) return;
    std::vector<Object*> stack{this};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        if (o != this && !o->activeSelf_) continue;  // its subtree was inactive before and after
        // Hooks may add or remove components, so the loop runs over a copy, whose shared pointers
        // also keep each script alive during its call.
        auto comps = o->components_;
        for (auto& c : comps) {
            auto* s = dynamic_cast<Script*>(c.get());
            if (!s || s->IsDestroyed()) continue;
            if (now) {
                // Set before the call, awoken limits Awake to one run even if Awake itself toggles
                // the object.
                if (!s->awoken && o->scene_ && o->scene_->awake()) {
                    s->awoken = true;
                    RunGuarded(s, "Awake", [s] { s->Awake(); });
                }
                RunGuarded(s, "OnEnable", [s] { s->OnEnable(); });
            } else {
                Routines::StopAll(s);  // an inactive object runs no routines
                RunGuarded(s, "OnDisable", [s] { s->OnDisable(); });
            }
        }
        for (Object* c : o->children_) stack.push_back(c);
    }
}

void Object::SetParent(Object* newParent, bool keepWorldPlacement) {
    if (newParent == parent_ || newParent == this) return;
    for (Object* p = newParent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    // World placement depends on the parent chain, so it is saved before the links change.
    Vec3 worldPos = transform.position();
    Quat worldRot = transform.rotation();
    Vec3 worldScale = transform.lossyScale();
    bool wasActive = activeInHierarchy();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    } else if (scene_) {
        scene_->RemoveRoot(this);
    }
    parent_ = newParent;
    if (parent_) {
        parent_->children_.push_back(this);
        if (parent_->scene_ != scene_ && scene_ && parent_->scene_) scene_->MoveTo(this, parent_->scene_);
    } else if (scene_) {
        scene_->AddRoot(this);
    }
    if (keepWorldPlacement) {
        transform.SetPosition(worldPos);
        transform.SetRotation(worldRot);
        // Local scale is the old world scale divided by the new parent's: 6 under a parent of 2
        // becomes 3. A zero parent scale leaves the world value undivided.
        Vec3 ps = parent_ ? parent_->transform.lossyScale() : Vec3{1, 1, 1};
        auto div = [](float a, float b) { return b == 0 ? a : a / b; };
        transform.localScale = {div(worldScale.x, ps.x), div(worldScale.y, ps.y), div(worldScale.z, ps.z)};
    }
    // Hooks run last, when the links and placement are already settled.
    PropagateActive(wasActive);
}

// Takes one path segment per turn: "a/b" finds child "a", then "b" beneath it. Destroyed children
// are skipped, the first of equal names wins, and an empty path gives null.
Object* Object::FindChild(std::string_view path) const {
    const Object* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Object* next = nullptr;
        for (Object* c : cur->children_)
            if (!c->destroyed_ && c->name == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Object*>(cur == this ? nullptr : cur);
}

int Object::SiblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : (scene_ ? scene_->roots() : std::vector<Object*>{});
    auto it = std::find(list.begin(), list.end(), this);
    // -1 means the object is in neither a parent's list nor its scene's roots.
    return it == list.end() ? -1 : int(it - list.begin());
}

void Object::AddComponent(std::shared_ptr<Component> c) {
    c->object_ = this;
    components_.push_back(c);
    c->OnAttach();
    auto* s = dynamic_cast<Script*>(c.get());
    // A script added to an inactive object gets no hooks here; PropagateActive runs them when the
    // object becomes active.
    if (s && scene_ && scene_->awake() && activeInHierarchy()) {
        s->awoken = true;
        RunGuarded(s, "Awake", [s] { s->Awake(); });
        RunGuarded(s, "OnEnable", [s] { s->OnEnable(); });
    }
}

void Object::RemoveComponent(Component* c) {
    for (auto& sp : components_)
        if (sp.get() == c && !c->destroyed_) {
            c->destroyed_ = true;
            c->OnDestroyComponent();
            // The deferred list takes a share before the erase below, so the component outlives
            // its removal from components_.
            Engine::DeferFree(sp);
        }
    components_.erase(std::remove_if(components_.begin(), components_.end(),
                                     [c](const std::shared_ptr<Component>& p) { return p.get() == c; }),
                      components_.end());
}

void Object::MarkDestroyed() {
    if (destroyed_) return;
    // Read while destroyed_ is still false, since activeInHierarchy reports false for a destroyed
    // object.
    bool wasActive = activeInHierarchy();
    if (wasActive) {
        for (auto& c : components_)
            if (auto* s = dynamic_cast<Script*>(c.get())) RunGuarded(s, "OnDisable", [s] { s->OnDisable(); });
    }
    destroyed_ = true;
    for (auto& c : components_) {
        c->destroyed_ = true;
        c->OnDestroyComponent();
    }
    for (Object* c : children_) c->MarkDestroyed();
}

void Object::Destroy() {
    if (destroyed_) return;
    MarkDestroyed();
    // Only the top of the subtree is unlinked, and only after marking, which still needs parent_
    // to tell whether the object was active.
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
        parent_ = nullptr;
    } else if (scene_) {
        scene_->RemoveRoot(this);
    }
    if (scene_) scene_->ReleaseLater(this);
}

bool Object::SendMessage(std::string_view method, MsgArg arg, Receiver receiver) {
    return SendMessageTo(this, method, arg, receiver);
}

}  // namespace engine
