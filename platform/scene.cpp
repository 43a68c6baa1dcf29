/*
 * Holds the scene graph and builds it from JSON. A scene shares ownership of its objects through
 * one flat list, while roots, parents and children are raw pointers into that list, so removal
 * parks objects in a second list until the flush. Loading makes two passes: objects, materials and
 * components are created and configured first, with scripts queued, then the queued scripts bind
 * their references through a binder that searches the finished tree. Problems are collected as
 * texts rather than stopping at the first, and a single new one makes the load return null.
 */
#include "platform/scene.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

// Works in two steps: all objects are marked destroyed while the list still holds them, and the
// list is emptied after that.
Scene::~Scene() {
    // Destroy in reverse creation order so scripts see their children go first.
    for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) (*it)->MarkDestroyed();
    owned_.clear();
    dying_.clear();
}

// The new object starts out owned by this scene. If the parent lives in another scene, ownership
// follows the parent, so a subtree is not split between two scenes. Without a parent the object
// becomes a root here. The returned pointer is not owning.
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

// Depth-first search that tests an object before its children and finishes one branch before the
// next sibling, so the first match in tree order wins. A destroyed object hides its whole subtree.
static Object* FindIn(const std::vector<Object*>& list, std::string_view name, bool includeInactive) {
    for (Object* o : list) {
        if (o->IsDestroyed()) continue;
        if (!includeInactive && !o->activeSelf()) continue;  // nothing below an inactive object is active
        if (o->name == name) return o;
        if (Object* f = FindIn(o->children(), name, includeInactive)) return f;
    }
    return nullptr;
}

// A plain name is searched at any depth, but a path must begin at a root: "a/b/c" picks roots
// named "a" and hands "b/c" to FindChild. Names need not be unique, so when one root gives no
// usable match the next root with that name is tried.
Object* Scene::Find(std::string_view nameOrPath, bool includeInactive) const {
    size_t slash = nameOrPath.find('/');
    if (slash == std::string_view::npos) return FindIn(roots_, nameOrPath, includeInactive);
    std::string_view first = nameOrPath.substr(0, slash);
    for (Object* r : roots_) {
        if (r->IsDestroyed() || r->name != first) continue;
        Object* o = r->FindChild(nameOrPath.substr(slash + 1));
        // FindChild is not told about includeInactive, so the activity of the result is checked
        // here, ancestors included.
        if (o && (includeInactive || o->activeInHierarchy())) return o;
    }
    return nullptr;
}

// Walks with an explicit stack instead of recursion. Roots and children are pushed in reverse so
// that they pop in list order. The stack holds raw pointers, so the callback must not cause
// waiting objects to be freed, for example by flushing.
void Scene::ForEach(const std::function<void(Object*)>& fn) const {
    std::vector<Object*> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        if (o->IsDestroyed()) continue;
        fn(o);
        // Children are read after the callback, so those it adds to this object are still visited.
        // Roots it adds are not, as the root list was copied at the start.
        const auto& ch = o->children();
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
    }
}

// The lookup inserts an empty entry for an unknown name, which is then filled. Later calls with
// that name return the same material, so a change to it shows for all holders.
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
    // Set before any script runs, so a script that calls SetAwake again returns at once.
    awake_ = true;
    // The objects are listed first because Awake may create or reparent objects while the loop
    // runs. Objects created meanwhile are not in this list.
    std::vector<Object*> order;
    ForEach([&](Object* o) { order.push_back(o); });
    for (Object* o : order) {
        // Checked when the object's turn comes, so one that an earlier script destroyed or
        // deactivated is skipped.
        if (o->IsDestroyed() || !o->activeInHierarchy()) continue;
        // A copy of the component list, so a script may add components to its own object without
        // upsetting the loop.
        auto comps = o->components();
        for (auto& c : comps) {
            auto* s = dynamic_cast<Script*>(c.get());
            if (!s || s->IsDestroyed() || s->awoken) continue;
            // Marked before the call, so a nested pass cannot wake the same script twice. OnEnable
            // follows Awake of the same script directly, which means it can run before Awake of
            // scripts later in the order.
            s->awoken = true;
            RunGuarded(s, "Awake", [s] { s->Awake(); });
            RunGuarded(s, "OnEnable", [s] { s->OnEnable(); });
        }
    }
}

void Scene::AddRoot(Object* o) { roots_.push_back(o); }
// Keeps the order of the remaining roots, which decides which object Find returns first. Does
// nothing if the object is not a root.
void Scene::RemoveRoot(Object* o) { roots_.erase(std::remove(roots_.begin(), roots_.end(), o), roots_.end()); }

// Takes the object and its subtree out of the owned list; they are freed at the end of the frame.
void Scene::ReleaseLater(Object* o) {
    // The subtree is gathered through the child links first, then each object's owning pointer is
    // moved over. Raw pointers to these objects stay valid until FlushDestroyed.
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
        // An object already taken out is not found again, so a second call for the same subtree
        // adds nothing.
        if (it != owned_.end()) {
            dying_.push_back(std::move(*it));
            owned_.erase(it);
        }
    }
}

// Hands ownership of the object and its descendants to the other scene and updates their scene
// pointers. Neither root list is touched; the caller must keep those right, as Adopt does.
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

// Drops the scene's hold on objects parked by ReleaseLater. Raw pointers to them must not be used
// after this, unless a shared pointer elsewhere keeps the object alive.
void Scene::FlushDestroyed() { dying_.clear(); }

void Scene::Adopt(Object* root) {
    // Remembered here because MoveTo overwrites the root's scene pointer.
    Scene* from = root->scene_;
    if (!from || from == this) return;
    // An object that still has a parent is detached first, then taken off the old scene's root
    // list, so that scene keeps no link to it.
    if (root->parent_) root->SetParent(nullptr, true);
    from->RemoveRoot(root);
    from->MoveTo(root, this);
    roots_.push_back(root);
}

// ---- ComponentConfig ----------------------------------------------------------------------

namespace {
// A scene number as a float, held to what a float holds (1e99 becomes the largest float).
std::optional<float> HeldFloat(const json& v) {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    // Infinity and NaN count as unreadable rather than being clamped.
    if (!std::isfinite(d)) return std::nullopt;
    constexpr double kMax = std::numeric_limits<float>::max();
    return float(std::clamp(d, -kMax, kMax));
}

// A scene number as an int, held to the int range; a fraction is cut toward zero.
std::optional<int> HeldInt(const json& v) {
    constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
    // The unsigned case must come first, since the library also reports unsigned values as
    // integers and a huge one would turn negative when read as int64_t. 3000000000 gives
    // 2147483647 here; -3000000000 falls to the next line and gives -2147483648.
    if (v.is_number_unsigned()) return int(std::min<uint64_t>(v.get<uint64_t>(), uint64_t(kMax)));
    if (v.is_number_integer()) return int(std::clamp<int64_t>(v.get<int64_t>(), kMin, kMax));
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    if (std::isnan(d)) return std::nullopt;
    // The limits are compared before the cast, because converting an out-of-range double to int is
    // undefined. 1e10 gives 2147483647, and 2.9 gives 2.
    if (d <= double(kMin)) return kMin;
    if (d >= double(kMax)) return kMax;
    return int(d);
}

// `n` numbers from the front of a list; `out` is written only when all of them read.
bool ReadFloats(const json& j, float* out, size_t n) {
    if (!j.is_array() || j.size() < n) return false;
    // A first pass checks all the numbers so that a bad one late in the list cannot leave the
    // output half written. Elements past the first n are ignored.
    for (size_t i = 0; i < n; ++i)
        if (!HeldFloat(j[i])) return false;
    for (size_t i = 0; i < n; ++i) out[i] = *HeldFloat(j[i]);
    return true;
}

// Three numbers leave alpha at 1, so [1, 0, 0] reads as opaque red. With four or more, the fourth
// must be a number too or the whole colour is refused. The target is written only on success.
bool ReadColor(const json& j, Color& c) {
    float f[4] = {1, 1, 1, 1};
    if (!j.is_array() || j.size() < 3) return false;
    if (!ReadFloats(j, f, j.size() >= 4 ? 4 : 3)) return false;
    c = {f[0], f[1], f[2], f[3]};
    return true;
}
}  // namespace

// Without an error list the problem is dropped silently and the getter's fallback is the only
// effect.
void ComponentConfig::Fail(const std::string& key, const std::string& what) const {
    if (errors_) errors_->push_back(fmt::format("{}: member \"{}\" {}", where_.empty() ? "scene" : where_, key, what));
}

// Must be true before a getter indexes the member, as indexing a const JSON object with a missing
// key is undefined. A member set to null counts as present, so it is reported as a wrong type
// instead of passing for absent.
bool ComponentConfig::Has(const char* key) const { return j_.is_object() && j_.contains(key); }

// The pattern of the getters below: an absent member gives the fallback quietly, a fitting one
// gives its value, and a misfit records an error and still gives the fallback, so loading can go
// on to find more errors.
float ComponentConfig::Float(const char* key, float fallback) const {
    if (!Has(key)) return fallback;
    if (auto v = HeldFloat(j_[key])) return *v;
    Fail(key, "must be a number");
    return fallback;
}
int ComponentConfig::Int(const char* key, int fallback) const {
    if (!Has(key)) return fallback;
    if (auto v = HeldInt(j_[key])) return *v;
    Fail(key, "must be a whole number");
    return fallback;
}
bool ComponentConfig::Bool(const char* key, bool fallback) const {
    if (!Has(key)) return fallback;
    if (j_[key].is_boolean()) return j_[key].get<bool>();
    Fail(key, "must be true or false");
    return fallback;
}
std::string ComponentConfig::String(const char* key, const std::string& fallback) const {
    if (!Has(key)) return fallback;
    if (j_[key].is_string()) return j_[key].get<std::string>();
    Fail(key, "must be a text");
    return fallback;
}
bool ComponentConfig::Numbers(const char* key, float* out, size_t n) const {
    if (!Has(key)) return false;
    if (ReadFloats(j_[key], out, n)) return true;
    Fail(key, fmt::format("must be a list of {} numbers", n));
    return false;
}
Vec2 ComponentConfig::V2(const char* key, Vec2 fallback) const {
    // Left uninitialised because it is read only when Numbers has filled it.
    float f[2];
    return Numbers(key, f, 2) ? Vec2{f[0], f[1]} : fallback;
}
Vec3 ComponentConfig::V3(const char* key, Vec3 fallback) const {
    float f[3];
    return Numbers(key, f, 3) ? Vec3{f[0], f[1], f[2]} : fallback;
}
Color ComponentConfig::Col(const char* key, Color fallback) const {
    if (!Has(key)) return fallback;
    Color c;
    if (ReadColor(j_[key], c)) return c;
    Fail(key, "must be a colour [r, g, b, a]");
    return fallback;
}
// Entries that are not texts are left out, with one error each, and the others keep their order.
// Later entries therefore move up.
std::vector<std::string> ComponentConfig::Strings(const char* key) const {
    std::vector<std::string> out;
    if (!Has(key)) return out;
    const nlohmann::json& v = j_[key];
    if (!v.is_array()) {
        Fail(key, "must be a list of texts");
        return out;
    }
    for (auto& e : v) {
        if (e.is_string()) out.push_back(e.get<std::string>());
        else Fail(key, "must be a list of texts");
    }
    return out;
}
// The result points into the parsed document, so it is valid only while that document lives.
const nlohmann::json* ComponentConfig::Table(const char* key) const {
    if (!Has(key)) return nullptr;
    if (j_[key].is_object()) return &j_[key];
    Fail(key, "must be an object of named values");
    return nullptr;
}
const nlohmann::json* ComponentConfig::List(const char* key) const {
    if (!Has(key)) return nullptr;
    if (j_[key].is_array()) return &j_[key];
    Fail(key, "must be a list");
    return nullptr;
}

// ---- SceneBinder -----------------------------------------------------------------------------

SceneBinder::SceneBinder(const json* refs, const json* settings, Scene& scene, std::string where)
    : refs_(refs && refs->is_object() ? refs : nullptr),
      settings_(settings && settings->is_object() ? settings : nullptr),
      scene_(scene),
      where_(std::move(where)) {}

// Errors gather in the binder; the loader copies them to its own list once Bind has returned.
void SceneBinder::Fail(const std::string& what) { errors_.push_back(where_ + ": " + what); }

// A missing name and a null are different: leaving a reference out is an error, while null is
// accepted unless the script needs the object. A null result therefore does not by itself mean
// that an error was recorded.
Object* SceneBinder::Resolve(const char* name, RefNeed need) {
    if (!refs_ || !refs_->contains(name)) {
        Fail(fmt::format("missing reference \"{}\"", name));
        return nullptr;
    }
    const json& v = (*refs_)[name];
    if (v.is_null()) {  // deliberately empty in the scene
        if (need == RefNeed::Needed) Fail(fmt::format("reference \"{}\" is null, and the script needs it", name));
        return nullptr;
    }
    if (!v.is_string()) {
        Fail(fmt::format("reference \"{}\" must name an object", name));
        return nullptr;
    }
    // Inactive objects are included, so a script can refer to something that starts hidden.
    Object* o = scene_.Find(v.get<std::string>(), true);
    if (!o) Fail(fmt::format("reference \"{}\": no object named \"{}\"", name, v.get<std::string>()));
    return o;
}

// When nothing resolves, the field keeps the value it had.
void SceneBinder::Ref(const char* name, engine::Ref<Object>& field, RefNeed need) {
    if (Object* o = Resolve(name, need)) field = o->ref();
}

// The result has one entry per list element, so positions match the scene file: ["a", null, "b"]
// gives three references with the middle one empty. An unresolved name also leaves an empty entry,
// but records an error.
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
    // Searches the map directly instead of calling GetMaterial, which would create a blank
    // material for a misspelt name and hide the mistake.
    auto it = scene_.materials.find(m);
    if (it == scene_.materials.end()) Fail(fmt::format("material \"{}\": no material named \"{}\"", name, m));
    else field = it->second;
}

namespace {
// Null stands both for a script without settings and for a setting not listed; either way the
// caller keeps its default.
const json* SettingOf(const json* settings, const char* name) {
    return settings && settings->contains(name) ? &(*settings)[name] : nullptr;
}
}  // namespace

void SceneBinder::Setting(const char* name, float& v) {
    const json* j = SettingOf(settings_, name);
    if (!j) return;  // keeps the script's default
    if (auto f = HeldFloat(*j)) v = *f;
    else Fail(fmt::format("setting \"{}\" must be a number", name));
}
void SceneBinder::Setting(const char* name, int& v) {
    const json* j = SettingOf(settings_, name);
    if (!j) return;
    if (auto i = HeldInt(*j)) v = *i;
    else Fail(fmt::format("setting \"{}\" must be a whole number", name));
}
void SceneBinder::Setting(const char* name, bool& v) {
    const json* j = SettingOf(settings_, name);
    if (!j) return;
    if (j->is_boolean()) v = j->get<bool>();
    else Fail(fmt::format("setting \"{}\" must be true or false", name));
}
void SceneBinder::Setting(const char* name, std::string& v) {
    const json* j = SettingOf(settings_, name);
    if (!j) return;
    if (j->is_string()) v = j->get<std::string>();
    else Fail(fmt::format("setting \"{}\" must be a text", name));
}
void SceneBinder::Setting(const char* name, std::vector<std::string>& v) {
    const json* j = SettingOf(settings_, name);
    if (!j) return;
    // The whole list is checked before the default is cleared, so one bad entry leaves the default
    // intact. An empty list is valid and replaces the default with nothing.
    bool ok = j->is_array();
    if (ok)
        for (auto& e : *j) ok = ok && e.is_string();
    if (!ok) {
        Fail(fmt::format("setting \"{}\" must be a list of texts", name));
        return;
    }
    v.clear();
    for (auto& e : *j) v.push_back(e.get<std::string>());
}
void SceneBinder::Setting(const char* name, Color& v) {
    const json* j = SettingOf(settings_, name);
    // The target can be passed straight in because ReadColor leaves it alone on failure.
    if (j && !ReadColor(*j, v)) Fail(fmt::format("setting \"{}\" must be a colour [r, g, b, a]", name));
}
void SceneBinder::Setting(const char* name, Vec3& v) {
    float f[3];
    const json* j = SettingOf(settings_, name);
    if (!j) return;
    if (ReadFloats(*j, f, 3)) v = {f[0], f[1], f[2]};
    else Fail(fmt::format("setting \"{}\" must be [x, y, z]", name));
}

// ---- Registry ------------------------------------------------------------------------------

namespace ComponentRegistry {
// A static inside a function is built on first use, so registering from another file's static
// initialiser works whatever the initialisation order.
static std::unordered_map<std::string, Factory>& Table() {
    static std::unordered_map<std::string, Factory> t;
    return t;
}
// Registering a name again replaces its earlier factory.
void Register(const std::string& typeName, Factory factory) { Table()[typeName] = std::move(factory); }
bool Known(const std::string& typeName) { return Table().count(typeName) != 0; }
std::shared_ptr<Component> Create(const std::string& typeName) {
    auto it = Table().find(typeName);
    return it == Table().end() ? nullptr : it->second();
}
}  // namespace ComponentRegistry

// ---- Loader ------------------------------------------------------------------------------
//
// Every member is read through ComponentConfig, so a scene file that does not fit gives a load
// error naming the object and member instead of an exception; the handlers around Configure
// and Bind are the last guard for anything a component reads by itself.

namespace {
// A script waiting for the binding pass. The spec points into a parsed document, which must stay
// alive and in place until that pass is over.
struct PendingScript {
    Script* script;
    const json* spec;
    Object* object;
    std::string where;
};

void ReadPlacement(const ComponentConfig& m, Object* o) {
    // One buffer serves all three reads, since each is copied out only when its own read
    // succeeded.
    float f[3];
    if (m.Numbers("position", f, 3)) o->transform.localPosition = {f[0], f[1], f[2]};
    if (m.Numbers("rotation", f, 3)) o->transform.localRotation = Quat::Euler(f[0], f[1], f[2]);
    if (m.Numbers("scale", f, 3)) o->transform.localScale = {f[0], f[1], f[2]};
    if (const json* r = m.Table("rect")) {
        // The nested config extends the location text, so a bad pivot on "Menu" is reported under
        // "Menu": rect. Rect members that are absent keep their present values.
        ComponentConfig rect(*r, m.scene(), m.errors(), m.where() + ": rect");
        o->hasRect = true;
        o->rect.anchorMin = rect.V2("anchorMin", o->rect.anchorMin);
        o->rect.anchorMax = rect.V2("anchorMax", o->rect.anchorMax);
        o->rect.pivot = rect.V2("pivot", o->rect.pivot);
        o->rect.sizeDelta = rect.V2("size", o->rect.sizeDelta);
        o->rect.anchoredPosition = rect.V2("position", o->rect.anchoredPosition);
    }
}

// Creates, attaches and configures one component. A script is only queued here, because the
// objects it refers to may not exist yet.
void AddComponentFrom(const json& c, Object* o, Scene& scene, std::vector<PendingScript>& scripts,
                      std::vector<std::string>& errors) {
    const std::string owner = fmt::format("\"{}\"", o->name);
    if (!c.is_object()) {
        errors.push_back(fmt::format("{}: member \"components\" must list objects, not {}", owner, c.dump()));
        return;
    }
    std::string type = ComponentConfig(c, scene, &errors, owner + ": component").String("type");
    auto comp = ComponentRegistry::Create(type);
    if (!comp) {
        errors.push_back(fmt::format("{}: unknown component type \"{}\"", owner, type));
        return;
    }
    o->AddComponent(comp);
    const std::string where = owner + ": " + type;
    if (auto* cfg = dynamic_cast<Configurable*>(comp.get())) {
        try {
            cfg->Configure(ComponentConfig(c, scene, &errors, where));
        } catch (const std::exception& e) {
            errors.push_back(fmt::format("{}: the settings do not fit ({})", where, e.what()));
        }
    }
    if (auto* s = dynamic_cast<Script*>(comp.get())) scripts.push_back({s, &c, o, where});
}

// Creates the object before its components and children, so creation follows tree order. An object
// without a name is dropped along with everything below it.
void BuildObject(const json& j, Scene& scene, Object* parent, std::vector<PendingScript>& scripts,
                 std::vector<std::string>& errors) {
    if (!j.is_object() || !j.contains("name") || !j["name"].is_string()) {
        errors.push_back(fmt::format("an object without a name{}", parent ? " under \"" + parent->name + "\"" : ""));
        return;
    }
    Object* o = scene.Create(j["name"].get<std::string>(), parent);
    ComponentConfig m(j, scene, &errors, fmt::format("\"{}\"", o->name));
    o->SetActive(m.Bool("active", true));
    o->tag = m.String("tag", "Untagged");
    o->layer = m.Int("layer", 0);
    ReadPlacement(m, o);
    if (const json* list = m.List("components"))
        for (const json& c : *list) AddComponentFrom(c, o, scene, scripts, errors);
    if (const json* list = m.List("children"))
        for (const json& child : *list) BuildObject(child, scene, o, scripts, errors);
}

// Adds one scene file's materials and objects to the scene, its included files first. A root
// object with "parent" is placed under the named object built before it, so that a menu can
// live in a file of its own and still sit in the menu tree.
void AddSceneFile(const json& doc, const std::string& label, Scene& scene, const SceneFileReader& read,
                  std::vector<std::unique_ptr<json>>& keep, std::vector<PendingScript>& scripts,
                  std::vector<std::string>& errors, int depth) {
    ComponentConfig file(doc, scene, &errors, label);
    if (const json* list = file.List("include")) {
        for (const json& inc : *list) {
            if (!inc.is_string()) {
                errors.push_back(fmt::format("{}: member \"include\" must list file names, not {}", label, inc.dump()));
                continue;
            }
            std::string path = inc.get<std::string>();
            // The top file has depth 0, so files nested up to depth 8 are read and those include
            // nothing further. This ends a circle of includes with an error instead of endless
            // recursion. A missing reader gives the same error.
            std::optional<std::string> text = read && depth < 8 ? read(path) : std::nullopt;
            if (!text) {
                errors.push_back(fmt::format("{}: cannot include \"{}\"", label, path));
                continue;
            }
            // Parsing with exceptions turned off returns a discarded value for bad text, which the
            // next check catches.
            auto sub = std::make_unique<json>(json::parse(*text, nullptr, false));
            if (sub->is_discarded() || !sub->is_object()) {
                errors.push_back(fmt::format("{}: \"{}\" is not valid JSON", label, path));
                continue;
            }
            // The document is kept because queued scripts point into it. Holding it by unique_ptr
            // keeps its address fixed while nested includes make the list grow.
            keep.push_back(std::move(sub));
            AddSceneFile(*keep.back(), path, scene, read, keep, scripts, errors, depth + 1);
        }
    }
    if (const json* list = file.List("materials")) {
        for (const json& m : *list) {
            if (!m.is_object()) {
                errors.push_back(fmt::format("{}: member \"materials\" must list objects, not {}", label, m.dump()));
                continue;
            }
            const std::string name = ComponentConfig(m, scene, &errors, label + ": material").String("name");
            const std::string where = fmt::format("material \"{}\"", name);
            try {
                // A name already used by an included file yields that same material, so it is
                // configured again on top of the earlier settings instead of being duplicated.
                scene.GetMaterial(name)->Configure(ComponentConfig(m, scene, &errors, where));
            } catch (const std::exception& e) {
                errors.push_back(fmt::format("{}: the settings do not fit ({})", where, e.what()));
            }
        }
    }
    if (const json* list = file.List("objects")) {
        for (const json& o : *list) {
            Object* parent = nullptr;
            if (o.is_object() && o.contains("parent")) {
                const std::string p = ComponentConfig(o, scene, &errors, label + ": object").String("parent");
                // The search covers what is built so far, included files among it, and accepts
                // inactive objects. If the name occurs more than once, the first in tree order
                // becomes the parent.
                parent = scene.Find(p, true);
                if (!parent) {
                    errors.push_back(fmt::format("{}: no parent object \"{}\"", label, p));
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
    // The caller's list may already hold entries, so success is judged by whether it grew during
    // this load.
    const size_t before = errors.size();
    auto named = doc->find("name");
    const bool hasName = named != doc->end() && named->is_string();
    if (named != doc->end() && !hasName) errors.push_back("scene: member \"name\" must be a text");
    auto scene = std::make_unique<Scene>(hasName ? named->get<std::string>() : std::string("scene"));
    // These documents and the main one live until the function returns, which covers the binding
    // loop that reads the queued specs.
    std::vector<std::unique_ptr<json>> keep;
    std::vector<PendingScript> scripts;
    AddSceneFile(*doc, scene->name(), *scene, read, keep, scripts, errors, 0);
    // References are bound once every object exists, so they may point forward in the file.
    for (auto& p : scripts) {
        ComponentConfig spec(*p.spec, *scene, &errors, p.where);
        // A script without a "refs" table gets a null here, and each reference it then asks for is
        // reported as missing.
        SceneBinder binder(spec.Table("refs"), spec.Table("settings"), *scene,
                           fmt::format("script {} on \"{}\"", p.script->TypeName(), p.object->name));
        try {
            p.script->Bind(binder);
        } catch (const std::exception& e) {
            errors.push_back(fmt::format("{}: the references or settings do not fit ({})", p.where, e.what()));
        }
        for (auto& e : binder.errors()) errors.push_back(e);
    }
    // Returning null also destroys the partly built scene. A scene that is returned has not been
    // woken; no Awake runs until SetAwake is called.
    if (errors.size() != before) return nullptr;
    return scene;
}

}  // namespace engine
