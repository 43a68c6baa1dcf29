#include "platform/scene.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "platform/media.h"
#include "platform/script.h"

namespace engine {

using nlohmann::json;

// ---- Scene -------------------------------------------------------------------------------

Scene::Scene(std::string name) : name_(std::move(name)) {}

Scene::~Scene() {
    // Destroy in reverse creation order so scripts see their children go first.
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) (*it)->MarkDestroyed();
    owned_.clear();
    dying_.clear();
}

Object* Scene::Create(std::string objectName, Object* parent) {
    auto o = std::make_shared<Object>(std::move(objectName), this);
    Object* raw = o.get();
    owned_.push_back(std::move(o));
    if (parent) {
        raw->parent_ = parent;
        parent->children_.push_back(raw);
        if (parent->scene_ != this && parent->scene_) MoveTo(raw, parent->scene_);
    } else {
        roots_.push_back(raw);
    }
    return raw;
}

static Object* FindIn(const std::vector<Object*>& list, std::string_view name, bool includeInactive) {
    for (Object* o : list) {
        if (o->IsDestroyed()) continue;
        if (!includeInactive && !o->activeSelf()) continue;  // nothing below an inactive object is active
        if (o->name == name) return o;
        if (Object* f = FindIn(o->children(), name, includeInactive)) return f;
    }
    return nullptr;
}

Object* Scene::Find(std::string_view nameOrPath, bool includeInactive) const {
    size_t slash = nameOrPath.find('/');
    if (slash == std::string_view::npos) return FindIn(roots_, nameOrPath, includeInactive);
    std::string_view first = nameOrPath.substr(0, slash);
    for (Object* r : roots_) {
        if (r->IsDestroyed() || r->name != first) continue;
        Object* o = r->FindChild(nameOrPath.substr(slash + 1));
        if (o && (includeInactive || o->activeInHierarchy())) return o;
    }
    return nullptr;
}

void Scene::ForEach(const std::function<void(Object*)>& fn) const {
    std::vector<Object*> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        if (o->IsDestroyed()) continue;
        fn(o);
        const auto& ch = o->children();
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
    }
}

std::shared_ptr<Material> Scene::GetMaterial(const std::string& name) {
    auto& m = materials[name];
    if (!m) {
        m = std::make_shared<Material>();
        m->name = name;
    }
    return m;
}

void Scene::SetAwake() {
    if (awake_) return;
    awake_ = true;
    std::vector<Object*> order;
    ForEach([&](Object* o) { order.push_back(o); });
    for (Object* o : order) {
        if (o->IsDestroyed() || !o->activeInHierarchy()) continue;
        auto comps = o->components();
        for (auto& c : comps) {
            auto* s = dynamic_cast<Script*>(c.get());
            if (!s || s->IsDestroyed() || s->awoken) continue;
            s->awoken = true;
            s->Awake();
            s->OnEnable();
        }
    }
}

void Scene::AddRoot(Object* o) { roots_.push_back(o); }
void Scene::RemoveRoot(Object* o) { roots_.erase(std::remove(roots_.begin(), roots_.end(), o), roots_.end()); }

// Takes the object and its subtree out of the owned list; they are freed at the end of the frame.
void Scene::ReleaseLater(Object* o) {
    std::vector<Object*> sub;
    std::vector<Object*> stack{o};
    while (!stack.empty()) {
        Object* x = stack.back();
        stack.pop_back();
        sub.push_back(x);
        for (Object* c : x->children_) stack.push_back(c);
    }
    for (Object* x : sub) {
        auto it = std::find_if(owned_.begin(), owned_.end(), [x](const auto& p) { return p.get() == x; });
        if (it != owned_.end()) {
            dying_.push_back(std::move(*it));
            owned_.erase(it);
        }
    }
}

void Scene::MoveTo(Object* o, Scene* other) {
    std::vector<Object*> stack{o};
    while (!stack.empty()) {
        Object* x = stack.back();
        stack.pop_back();
        auto it = std::find_if(owned_.begin(), owned_.end(), [x](const auto& p) { return p.get() == x; });
        if (it != owned_.end()) {
            other->owned_.push_back(std::move(*it));
            owned_.erase(it);
        }
        x->scene_ = other;
        for (Object* c : x->children_) stack.push_back(c);
    }
}

void Scene::FlushDestroyed() { dying_.clear(); }

void Scene::Adopt(Object* root) {
    Scene* from = root->scene_;
    if (!from || from == this) return;
    if (root->parent_) root->SetParent(nullptr, true);
    from->RemoveRoot(root);
    from->MoveTo(root, this);
    roots_.push_back(root);
}

// ---- ComponentConfig ----------------------------------------------------------------------

bool ComponentConfig::Has(const char* key) const { return j_.contains(key); }
float ComponentConfig::Float(const char* key, float fallback) const {
    auto it = j_.find(key);
    return it != j_.end() && it->is_number() ? it->get<float>() : fallback;
}
int ComponentConfig::Int(const char* key, int fallback) const {
    auto it = j_.find(key);
    return it != j_.end() && it->is_number() ? it->get<int>() : fallback;
}
bool ComponentConfig::Bool(const char* key, bool fallback) const {
    auto it = j_.find(key);
    return it != j_.end() && it->is_boolean() ? it->get<bool>() : fallback;
}
std::string ComponentConfig::String(const char* key, const std::string& fallback) const {
    auto it = j_.find(key);
    return it != j_.end() && it->is_string() ? it->get<std::string>() : fallback;
}
static bool ReadFloats(const json& j, float* out, size_t n) {
    if (!j.is_array() || j.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (!j[i].is_number()) return false;
        out[i] = j[i].get<float>();
    }
    return true;
}
Vec2 ComponentConfig::V2(const char* key, Vec2 fallback) const {
    float f[2];
    auto it = j_.find(key);
    return it != j_.end() && ReadFloats(*it, f, 2) ? Vec2{f[0], f[1]} : fallback;
}
Vec3 ComponentConfig::V3(const char* key, Vec3 fallback) const {
    float f[3];
    auto it = j_.find(key);
    return it != j_.end() && ReadFloats(*it, f, 3) ? Vec3{f[0], f[1], f[2]} : fallback;
}
static bool ReadColor(const json& j, Color& c) {
    float f[4] = {1, 1, 1, 1};
    if (!j.is_array() || j.size() < 3) return false;
    if (!ReadFloats(j, f, j.size() >= 4 ? 4 : 3)) return false;
    c = {f[0], f[1], f[2], f[3]};
    return true;
}
Color ComponentConfig::Col(const char* key, Color fallback) const {
    auto it = j_.find(key);
    Color c;
    return it != j_.end() && ReadColor(*it, c) ? c : fallback;
}
std::vector<std::string> ComponentConfig::Strings(const char* key) const {
    std::vector<std::string> out;
    auto it = j_.find(key);
    if (it != j_.end() && it->is_array())
        for (auto& e : *it)
            if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}

// ---- SceneBinder -----------------------------------------------------------------------------

SceneBinder::SceneBinder(const json* refs, const json* settings, Scene& scene, std::string where)
    : refs_(refs), settings_(settings), scene_(scene), where_(std::move(where)) {}

void SceneBinder::Fail(const std::string& what) { errors_.push_back(where_ + ": " + what); }

Object* SceneBinder::Resolve(const char* name) {
    if (!refs_ || !refs_->contains(name)) {
        Fail(fmt::format("missing reference \"{}\"", name));
        return nullptr;
    }
    const json& v = (*refs_)[name];
    if (v.is_null()) return nullptr;  // deliberately empty in the scene
    if (!v.is_string()) {
        Fail(fmt::format("reference \"{}\" must name an object", name));
        return nullptr;
    }
    Object* o = scene_.Find(v.get<std::string>(), true);
    if (!o) Fail(fmt::format("reference \"{}\": no object named \"{}\"", name, v.get<std::string>()));
    return o;
}

void SceneBinder::Ref(const char* name, engine::Ref<Object>& field) {
    if (Object* o = Resolve(name)) field = o->ref();
}

void SceneBinder::Refs(const char* name, std::vector<engine::Ref<Object>>& list) {
    list.clear();
    if (!refs_ || !refs_->contains(name)) {
        Fail(fmt::format("missing reference list \"{}\"", name));
        return;
    }
    const json& v = (*refs_)[name];
    if (!v.is_array()) {
        Fail(fmt::format("reference \"{}\" must be a list of object names", name));
        return;
    }
    for (auto& e : v) {
        if (e.is_null()) {
            list.emplace_back();
            continue;
        }
        Object* o = e.is_string() ? scene_.Find(e.get<std::string>(), true) : nullptr;
        if (!o) Fail(fmt::format("reference \"{}\": no object named {}", name, e.dump()));
        list.push_back(o ? o->ref() : engine::Ref<Object>{});
    }
}

void SceneBinder::Material(const char* name, std::shared_ptr<engine::Material>& field) {
    if (!refs_ || !refs_->contains(name) || !(*refs_)[name].is_string()) {
        Fail(fmt::format("missing material \"{}\"", name));
        return;
    }
    std::string m = (*refs_)[name].get<std::string>();
    auto it = scene_.materials.find(m);
    if (it == scene_.materials.end()) Fail(fmt::format("material \"{}\": no material named \"{}\"", name, m));
    else field = it->second;
}

template <class T>
static void ReadSetting(const json* settings, const char* name, T& v, SceneBinder& b, const std::string& where,
                        std::vector<std::string>& errors) {
    if (!settings || !settings->contains(name)) return;  // keeps the script's default
    try {
        v = (*settings)[name].get<T>();
    } catch (const std::exception&) {
        errors.push_back(where + fmt::format(": setting \"{}\" has the wrong type", name));
    }
}

void SceneBinder::Setting(const char* name, float& v) { ReadSetting(settings_, name, v, *this, where_, errors_); }
void SceneBinder::Setting(const char* name, int& v) { ReadSetting(settings_, name, v, *this, where_, errors_); }
void SceneBinder::Setting(const char* name, bool& v) { ReadSetting(settings_, name, v, *this, where_, errors_); }
void SceneBinder::Setting(const char* name, std::string& v) { ReadSetting(settings_, name, v, *this, where_, errors_); }
void SceneBinder::Setting(const char* name, std::vector<std::string>& v) {
    ReadSetting(settings_, name, v, *this, where_, errors_);
}
void SceneBinder::Setting(const char* name, Color& v) {
    if (settings_ && settings_->contains(name) && !ReadColor((*settings_)[name], v))
        Fail(fmt::format("setting \"{}\" must be a colour [r, g, b, a]", name));
}
void SceneBinder::Setting(const char* name, Vec3& v) {
    float f[3];
    if (!settings_ || !settings_->contains(name)) return;
    if (ReadFloats((*settings_)[name], f, 3)) v = {f[0], f[1], f[2]};
    else Fail(fmt::format("setting \"{}\" must be [x, y, z]", name));
}

// ---- Registry ------------------------------------------------------------------------------

namespace ComponentRegistry {
static std::unordered_map<std::string, Factory>& Table() {
    static std::unordered_map<std::string, Factory> t;
    return t;
}
void Register(const std::string& typeName, Factory factory) { Table()[typeName] = std::move(factory); }
bool Known(const std::string& typeName) { return Table().count(typeName) != 0; }
std::shared_ptr<Component> Create(const std::string& typeName) {
    auto it = Table().find(typeName);
    return it == Table().end() ? nullptr : it->second();
}
}  // namespace ComponentRegistry

// ---- Loader ------------------------------------------------------------------------------

namespace {
struct PendingScript {
    Script* script;
    const json* spec;
    Object* object;
};

void ReadPlacement(const json& j, Object* o) {
    float f[4];
    if (j.contains("position") && ReadFloats(j["position"], f, 3)) o->transform.localPosition = {f[0], f[1], f[2]};
    if (j.contains("rotation") && ReadFloats(j["rotation"], f, 3))
        o->transform.localRotation = Quat::Euler(f[0], f[1], f[2]);
    if (j.contains("scale") && ReadFloats(j["scale"], f, 3)) o->transform.localScale = {f[0], f[1], f[2]};
    if (j.contains("rect")) {
        const json& r = j["rect"];
        o->hasRect = true;
        if (r.contains("anchorMin") && ReadFloats(r["anchorMin"], f, 2)) o->rect.anchorMin = {f[0], f[1]};
        if (r.contains("anchorMax") && ReadFloats(r["anchorMax"], f, 2)) o->rect.anchorMax = {f[0], f[1]};
        if (r.contains("pivot") && ReadFloats(r["pivot"], f, 2)) o->rect.pivot = {f[0], f[1]};
        if (r.contains("size") && ReadFloats(r["size"], f, 2)) o->rect.sizeDelta = {f[0], f[1]};
        if (r.contains("position") && ReadFloats(r["position"], f, 2)) o->rect.anchoredPosition = {f[0], f[1]};
    }
}

void BuildObject(const json& j, Scene& scene, Object* parent, std::vector<PendingScript>& scripts,
                 std::vector<std::string>& errors) {
    if (!j.is_object() || !j.contains("name") || !j["name"].is_string()) {
        errors.push_back("an object without a name");
        return;
    }
    Object* o = scene.Create(j["name"].get<std::string>(), parent);
    o->SetActive(j.value("active", true));
    o->tag = j.value("tag", std::string("Untagged"));
    o->layer = j.value("layer", 0);
    ReadPlacement(j, o);
    if (j.contains("components")) {
        for (const json& c : j["components"]) {
            std::string type = c.value("type", std::string());
            auto comp = ComponentRegistry::Create(type);
            if (!comp) {
                errors.push_back(fmt::format("\"{}\": unknown component type \"{}\"", o->name, type));
                continue;
            }
            o->AddComponent(comp);
            if (auto* cfg = dynamic_cast<Configurable*>(comp.get())) cfg->Configure(ComponentConfig(c, scene));
            if (auto* s = dynamic_cast<Script*>(comp.get())) scripts.push_back({s, &c, o});
        }
    }
    if (j.contains("children"))
        for (const json& child : j["children"]) BuildObject(child, scene, o, scripts, errors);
}
}  // namespace

namespace {
// Adds one scene file's materials and objects to the scene, its included files first. A root
// object with "parent" is placed under the named object built before it, so that a menu can
// live in a file of its own and still sit in the menu tree.
void AddSceneFile(const json& doc, const std::string& label, Scene& scene, const SceneFileReader& read,
                  std::vector<std::unique_ptr<json>>& keep, std::vector<PendingScript>& scripts,
                  std::vector<std::string>& errors, int depth) {
    if (doc.contains("include")) {
        for (const json& inc : doc["include"]) {
            if (!inc.is_string()) continue;
            std::string path = inc.get<std::string>();
            std::optional<std::string> text = read ? read(path) : std::nullopt;
            if (!text || depth >= 8) {
                errors.push_back(fmt::format("{}: cannot include \"{}\"", label, path));
                continue;
            }
            auto sub = std::make_unique<json>(json::parse(*text, nullptr, false));
            if (sub->is_discarded() || !sub->is_object()) {
                errors.push_back(fmt::format("{}: \"{}\" is not valid JSON", label, path));
                continue;
            }
            keep.push_back(std::move(sub));
            AddSceneFile(*keep.back(), path, scene, read, keep, scripts, errors, depth + 1);
        }
    }
    if (doc.contains("materials")) {
        for (const json& m : doc["materials"]) {
            auto mat = scene.GetMaterial(m.value("name", std::string()));
            mat->Configure(ComponentConfig(m, scene));
        }
    }
    if (doc.contains("objects")) {
        for (const json& o : doc["objects"]) {
            Object* parent = nullptr;
            if (o.contains("parent") && o["parent"].is_string()) {
                parent = scene.Find(o["parent"].get<std::string>(), true);
                if (!parent) {
                    errors.push_back(fmt::format("{}: no parent object \"{}\"", label, o["parent"].get<std::string>()));
                    continue;
                }
            }
            BuildObject(o, scene, parent, scripts, errors);
        }
    }
}
}  // namespace

std::unique_ptr<Scene> LoadSceneFromJson(const std::string& text, std::vector<std::string>& errors,
                                         const SceneFileReader& read) {
    auto doc = std::make_unique<json>(json::parse(text, nullptr, false));
    if (doc->is_discarded() || !doc->is_object()) {
        errors.push_back("the scene file is not valid JSON");
        return nullptr;
    }
    auto scene = std::make_unique<Scene>(doc->value("name", std::string("scene")));
    std::vector<std::unique_ptr<json>> keep;
    std::vector<PendingScript> scripts;
    AddSceneFile(*doc, scene->name(), *scene, read, keep, scripts, errors, 0);
    // References are bound once every object exists, so they may point forward in the file.
    for (auto& p : scripts) {
        const json* refs = p.spec->contains("refs") ? &(*p.spec)["refs"] : nullptr;
        const json* settings = p.spec->contains("settings") ? &(*p.spec)["settings"] : nullptr;
        SceneBinder binder(refs, settings, *scene,
                           fmt::format("script {} on \"{}\"", p.script->TypeName(), p.object->name));
        p.script->Bind(binder);
        for (auto& e : binder.errors()) errors.push_back(e);
    }
    if (!errors.empty()) return nullptr;
    return scene;
}

}  // namespace engine
