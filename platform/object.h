// Scene objects: a named node of the scene tree with an active flag, a tag, a layer, a
// placement (transform, and a rectangle layout for widgets) and components.
//
// Objects are owned by their scene. Game code keeps `Ref<T>`s, which read as gone as soon
// as the object (or component) is destroyed; the memory is freed at the end of the frame.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/math.h"
#include "platform/message.h"

namespace engine {

class Object;
class Scene;

// A weak reference to an object or component that reads as gone once it is destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const std::shared_ptr<T>& p) : ptr_(p) {}
    template <class U>
    Ref(const Ref<U>& o) : ptr_(o.weak()) {}
    T* get() const {
        T* p = ptr_.lock().get();
        return (p && !p->IsDestroyed()) ? p : nullptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    const std::weak_ptr<T>& weak() const { return ptr_; }
    void reset() { ptr_.reset(); }

private:
    std::weak_ptr<T> ptr_;
};

// Base of everything that can sit on an object: physics bodies, renderers, widgets, scripts.
class Component : public std::enable_shared_from_this<Component> {
public:
    virtual ~Component() = default;
    Object* object() const { return object_; }
    bool enabled = true;
    bool IsDestroyed() const { return destroyed_; }
    virtual const char* TypeName() const = 0;  // the name scene files use for this component
    virtual void OnAttach() {}                 // the component has its object
    virtual void OnDestroyComponent() {}       // the component or its object is being destroyed

private:
    friend class Object;
    Object* object_ = nullptr;
    bool destroyed_ = false;
};

// Placement of an object: local position, rotation and scale relative to the parent.
class Transform {
public:
    explicit Transform(Object* owner) : owner_(owner) {}
    Vec3 localPosition{};
    Quat localRotation{};
    Vec3 localScale{1, 1, 1};

    Vec3 position() const;                      // world position
    void SetPosition(Vec3 world);
    Quat rotation() const;                      // world rotation
    void SetRotation(Quat world);
    Vec3 eulerAngles() const { return rotation().EulerAngles(); }
    void SetEulerAngles(Vec3 e) { SetRotation(Quat::Euler(e)); }
    Vec3 localEulerAngles() const { return localRotation.EulerAngles(); }
    void SetLocalEulerAngles(Vec3 e) { localRotation = Quat::Euler(e); }
    Vec3 lossyScale() const;                    // world scale (no shear)
    Vec3 forward() const { return rotation() * Vec3{0, 0, 1}; }
    Vec3 right() const { return rotation() * Vec3{1, 0, 0}; }
    Vec3 up() const { return rotation() * Vec3{0, 1, 0}; }
    void LookAt(Vec3 worldTarget, Vec3 worldUp = {0, 1, 0});
    void Rotate(Vec3 eulerDegrees);             // about the object's own axes
    Vec3 TransformPoint(Vec3 local) const;      // local point to world
    Vec3 InverseTransformPoint(Vec3 world) const;

private:
    Object* owner_;
};

// Rectangle layout of a widget inside its parent's rectangle (screen pixels for a canvas).
struct RectLayout {
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 sizeDelta{100, 100};        // size beyond the anchors' span
    Vec2 anchoredPosition{0, 0};     // pivot's offset from the anchors' reference point
};

class Object : public std::enable_shared_from_this<Object> {
public:
    Object(std::string name, Scene* scene);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;
    Transform transform{this};
    bool hasRect = false;            // widgets and old-style menu items place themselves by rect
    RectLayout rect;

    // Active flags. SetActive runs the activation and deactivation hooks of the scripts below.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool on);

    // Tree.
    Object* parent() const { return parent_; }
    const std::vector<Object*>& children() const { return children_; }
    void SetParent(Object* newParent, bool keepWorldPlacement = true);
    Object* FindChild(std::string_view childName) const;  // direct child by name ("a/b" walks)
    int SiblingIndex() const;
    Scene* scene() const { return scene_; }
    Ref<Object> ref() { return Ref<Object>(shared_from_this()); }
    bool IsDestroyed() const { return destroyed_; }

    // Components.
    template <class T, class... Args>
    T* Add(Args&&... args) {
        auto c = std::make_shared<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        AddComponent(std::move(c));
        return raw;
    }
    void AddComponent(std::shared_ptr<Component> c);
    template <class T>
    T* Get() const {
        for (auto& c : components_)
            if (!c->IsDestroyed())
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    Ref<T> GetRef() const {
        for (auto& c : components_)
            if (!c->IsDestroyed())
                if (auto t = std::dynamic_pointer_cast<T>(c)) return Ref<T>(t);
        return {};
    }
    template <class T>
    std::vector<T*> GetAll() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (!c->IsDestroyed())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    template <class T>
    T* GetInChildren(bool includeInactive = false) const;
    const std::vector<std::shared_ptr<Component>>& components() const { return components_; }
    void RemoveComponent(Component* c);  // reads as gone at once, freed at the end of the frame

    // Lifetime.
    void Destroy();  // this object and its subtree read as gone at once
    bool persistent = false;  // survives the loading of another scene

    // A by-name message to every script on this object (see message.h). Returns whether
    // any script had the method; a required message without receiver logs an error.
    bool SendMessage(std::string_view method, MsgArg arg = {}, Receiver receiver = Receiver::Required);

private:
    friend class Scene;
    void PropagateActive(bool wasActive);
    void MarkDestroyed();
    std::vector<std::shared_ptr<Component>> components_;
    Object* parent_ = nullptr;
    std::vector<Object*> children_;
    Scene* scene_ = nullptr;
    bool activeSelf_ = true;
    bool destroyed_ = false;
};

template <class T>
T* Object::GetInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (T* t = Get<T>()) return t;
    for (Object* c : children_)
        if (T* t = c->GetInChildren<T>(includeInactive)) return t;
    return nullptr;
}

}  // namespace engine
