// Scenes: the tree of objects that one scene file describes, plus its shared materials.
// Scene files are JSON (format in README.md, "Scene files"); components are created through
// a registry by type name, and scripts bind their scene references by object name.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/object.h"

namespace engine {

class Material;
class Script;

class Scene {
public:
    explicit Scene(std::string name);
    ~Scene();
    const std::string& name() const { return name_; }

    Object* Create(std::string objectName, Object* parent = nullptr);
    const std::vector<Object*>& roots() const { return roots_; }
    // First object in tree order with this name; "a/b" walks from a root. Active only unless
    // includeInactive.
    Object* Find(std::string_view nameOrPath, bool includeInactive = false) const;
    void ForEach(const std::function<void(Object*)>& fn) const;  // every object, tree order
    size_t ObjectCount() const { return owned_.size(); }

    std::map<std::string, std::shared_ptr<Material>> materials;
    std::shared_ptr<Material> GetMaterial(const std::string& name);  // created when missing

    bool awake() const { return awake_; }
    void SetAwake();  // calls Awake/OnEnable of every script on active objects, once

    // Frees objects destroyed during the frame (called by the frame loop).
    void FlushDestroyed();
    // Moves a root object of another scene, with its subtree, into this one.
    void Adopt(Object* root);

private:
    friend class Object;
    void AddRoot(Object* o);
    void RemoveRoot(Object* o);
    void ReleaseLater(Object* o);
    void MoveTo(Object* o, Scene* other);
    std::string name_;
    std::vector<std::shared_ptr<Object>> owned_;
    std::vector<Object*> roots_;
    std::vector<std::shared_ptr<Object>> dying_;
    bool awake_ = false;
};

// The settings of one component in a scene file. A member of the wrong type keeps the
// fallback and, when the loader gave an error list, is a load error naming the component and
// member; numbers are held to what the type can hold.
class ComponentConfig {
public:
    ComponentConfig(const nlohmann::json& j, Scene& scene, std::vector<std::string>* errors = nullptr,
                    std::string where = {})
        : j_(j), scene_(scene), errors_(errors), where_(std::move(where)) {}
    bool Has(const char* key) const;
    float Float(const char* key, float fallback) const;
    int Int(const char* key, int fallback) const;
    bool Bool(const char* key, bool fallback) const;
    std::string String(const char* key, const std::string& fallback = "") const;
    Vec2 V2(const char* key, Vec2 fallback) const;
    Vec3 V3(const char* key, Vec3 fallback) const;
    Color Col(const char* key, Color fallback) const;
    std::vector<std::string> Strings(const char* key) const;
    // `n` numbers from a list member into `out`; false (and `out` untouched) when it is absent
    // or does not fit, the latter a load error.
    bool Numbers(const char* key, float* out, size_t n) const;
    // A member given as an object ("floats": {...}); null when absent or not an object (then
    // a load error).
    const nlohmann::json* Table(const char* key) const;
    const nlohmann::json* List(const char* key) const;  // a list member; null as for Table
    // Records a load error: "<where>: member \"<key>\" <what>".
    void Fail(const std::string& key, const std::string& what) const;
    const nlohmann::json& json() const { return j_; }
    Scene& scene() const { return scene_; }
    std::vector<std::string>* errors() const { return errors_; }
    const std::string& where() const { return where_; }

private:
    const nlohmann::json& j_;
    Scene& scene_;
    std::vector<std::string>* errors_;
    std::string where_;
};

// Engine components read their settings from the scene file through this hook.
class Configurable {
public:
    virtual ~Configurable() = default;
    virtual void Configure(const ComponentConfig& cfg) = 0;
};

// Whether a scene reference may be a deliberate none (`null` in the scene file).
enum class RefNeed { MayBeNull, Needed };

// What a script asks of its scene: references by object name and setting overrides. A
// reference the scene file does not name, or names but cannot resolve, is a load error; so is
// `null` for a reference the script declares `RefNeed::Needed` (one it uses without a check).
// A setting of the wrong type is a load error; a number is held to what its type can hold.
class SceneBinder {
public:
    SceneBinder(const nlohmann::json* refs, const nlohmann::json* settings, Scene& scene, std::string where);
    void Ref(const char* name, engine::Ref<Object>& field, RefNeed need = RefNeed::MayBeNull);
    template <class T>
    void Ref(const char* name, engine::Ref<T>& field, RefNeed need = RefNeed::MayBeNull) {
        Object* o = Resolve(name, need);
        if (!o) return;
        field = o->GetRef<T>();
        if (!field) Fail(std::string(name) + ": \"" + o->name + "\" has no " + typeid(T).name());
    }
    void Refs(const char* name, std::vector<engine::Ref<Object>>& list);
    template <class T>
    void Refs(const char* name, std::vector<engine::Ref<T>>& list) {
        std::vector<engine::Ref<Object>> objs;
        Refs(name, objs);
        list.clear();
        for (auto& o : objs) list.push_back(o ? o->GetRef<T>() : engine::Ref<T>{});
    }
    void Material(const char* name, std::shared_ptr<engine::Material>& field);
    void Setting(const char* name, float& v);
    void Setting(const char* name, int& v);
    void Setting(const char* name, bool& v);
    void Setting(const char* name, std::string& v);
    void Setting(const char* name, Color& v);
    void Setting(const char* name, Vec3& v);
    void Setting(const char* name, std::vector<std::string>& v);  // clip and picture names
    const std::vector<std::string>& errors() const { return errors_; }

private:
    Object* Resolve(const char* name, RefNeed need);
    void Fail(const std::string& what);
    const nlohmann::json* refs_;
    const nlohmann::json* settings_;
    Scene& scene_;
    std::string where_;
    std::vector<std::string> errors_;
};

// Component types by the name scene files use.
namespace ComponentRegistry {
using Factory = std::function<std::shared_ptr<Component>()>;
void Register(const std::string& typeName, Factory factory);
template <class T>
void Register(const std::string& typeName) {
    Register(typeName, [] { return std::make_shared<T>(); });
}
bool Known(const std::string& typeName);
std::shared_ptr<Component> Create(const std::string& typeName);
}  // namespace ComponentRegistry

// Reads an included scene file by its path below the assets folder.
using SceneFileReader = std::function<std::optional<std::string>(const std::string& path)>;

// Builds a scene from scene-file JSON text; "include" lists further files read through
// `read`. On failure returns null and fills `errors` (every missing reference is named).
std::unique_ptr<Scene> LoadSceneFromJson(const std::string& text, std::vector<std::string>& errors,
                                         const SceneFileReader& read = nullptr);

}  // namespace engine
