/*
 * Drives the game frame by frame and owns two scenes: the active one, replaced by each successful
 * load, and a persistent one that outlives loads. Init sets the clocks and hooks before the first
 * RunFrame, which moves time on, then runs hooks, physics, scripts and routines. Work that would
 * pull objects from under a running script, such as frees and scene loads, is queued in the
 * variables below and done at the end of the frame. Scripts are held as raw pointers in one list,
 * which they join and leave through RegisterScript and UnregisterScript.
 */
#include "platform/engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "platform/device.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/media.h"
#include "platform/physics.h"
#include "platform/resources.h"
#include "platform/script.h"
#include "platform/time.h"
#include "platform/widgets.h"
#include "platform/ads_sdk.h"
#include "platform/datetime.h"
#include "platform/game_services.h"
#include "platform/http.h"

namespace engine {

namespace {
bool g_virtual = true;
int g_fps = 60;
int64_t g_frame = 0;
double g_now = 0;        // game time
double g_real = 0;       // real time since start
// Steps run since Init; the virtual clock subtracts this from the total that should have run by
// now.
int64_t g_physicsSteps = 0;
// Device clock only: time not yet turned into physics steps, under one step of 0.02 s after each
// frame.
double g_physicsClock = 0;
bool g_paused = false;
std::chrono::steady_clock::time_point g_realStart;

std::vector<std::string> g_sceneList;
std::unique_ptr<Scene> g_active;
std::unique_ptr<Scene> g_persistent;
int g_activeIndex = -1;
// -1 means no request. There is one slot, so the last LoadScene of a frame wins.
int g_pendingLoad = -1;
struct AsyncLoad {
    int index;
    int framesLeft;
    std::shared_ptr<SceneLoad> op;
};
std::vector<AsyncLoad> g_asyncLoads;

std::vector<Script*> g_scripts;  // registration order; null where a script went away
bool g_scriptsDirty = false;
std::vector<std::shared_ptr<Component>> g_deferred;
std::vector<std::pair<std::string, std::function<void(float)>>> g_hooks;

// Calls f for scripts that are enabled and whose object is active in an awake scene. The tests run
// just before each call, so a script switched off by an earlier one in the same pass is skipped.
template <class F>
void ForEachLiveScript(F&& f) {
    // Scripts added during the loop wait for the next frame, as new objects do.
    size_t n = g_scripts.size();
    // Goes by index because f may register scripts and make the vector reallocate. Unregistering
    // only nulls an entry, so positions hold as long as Compact does not run inside this loop.
    for (size_t i = 0; i < n; ++i) {
        Script* s = g_scripts[i];
        if (!s || !s->enabled || s->IsDestroyed()) continue;
        Object* o = s->object();
        if (!o || o->IsDestroyed() || !o->scene() || !o->scene()->awake() || !o->activeInHierarchy()) continue;
        f(s);
    }
}

void Compact() {
    if (!g_scriptsDirty) return;
    g_scripts.erase(std::remove(g_scripts.begin(), g_scripts.end(), nullptr), g_scripts.end());
    g_scriptsDirty = false;
}

// The new scene is built completely before the old one is dropped, so a broken text leaves the
// current scene running.
bool LoadInto(const std::string& text, const std::string& label, int index) {
    std::vector<std::string> errors;
    auto scene = LoadSceneFromJson(text, errors, [](const std::string& path) { return Resources::LoadText(path); });
    if (!scene) {
        for (auto& e : errors) Log::Error(fmt::format("Scene \"{}\": {}", label, e));
        return false;
    }
    g_active.reset();  // the old scene's objects, and with them their routines, end here
    g_active = std::move(scene);
    g_activeIndex = index;
    // Comes last, so anything waking the scene sets off already finds it as the active scene, with
    // its index.
    g_active->SetAwake();
    return true;
}
}  // namespace

namespace Engine {

void Init(bool virtualClock, int targetFps) {
    g_virtual = virtualClock;
    g_fps = targetFps > 0 ? targetFps : 60;
    g_frame = 0;
    g_now = g_real = 0;
    g_physicsSteps = 0;
    g_physicsClock = 0;
    g_paused = false;
    g_realStart = std::chrono::steady_clock::now();
    RegisterMediaComponents();
    RegisterWidgetComponents();
    RegisterPhysicsComponents();
    // A persistent scene may exist already, since CreateObject makes one when there is no scene at
    // all; its objects are kept.
    if (!g_persistent) g_persistent = std::make_unique<Scene>("persistent");
    g_persistent->SetAwake();
    Time::BeginFrame(0, 0, 0, 0);
    // Web requests and platform SDK callbacks arrive on the main thread, once per frame.
    AddFrameHook("http", [](float) { Http::Poll(); });
    AddFrameHook("ads", [](float dt) { Ads::Get().Poll(dt); });
    AddFrameHook("game-services", [](float) { GameServicesHost::Get().Poll(); });
}

// The scenes go first, because components may still defer frees or unregister scripts while they
// are torn down; the queues and the script list are emptied after that.
void Shutdown() {
    g_active.reset();
    g_persistent.reset();
    Routines::Clear();
    g_deferred.clear();
    g_asyncLoads.clear();
    g_pendingLoad = -1;
    g_activeIndex = -1;
    g_hooks.clear();
    Compact();
    Input::Reset();
    Physics::Reset();
}

bool VirtualClock() { return g_virtual; }
int TargetFps() { return g_fps; }

void SetSceneList(std::vector<std::string> paths) { g_sceneList = std::move(paths); }

// Replaces the scene at once. Called from a script, this would destroy the scene that script lives
// in; LoadScene waits for the end of the frame instead.
bool LoadSceneNow(int index) {
    if (index < 0 || index >= int(g_sceneList.size())) {
        Log::Error(fmt::format("No scene with index {}", index));
        return false;
    }
    auto text = Resources::LoadText(g_sceneList[size_t(index)]);
    if (!text) {
        Log::Error(fmt::format("Scene file \"{}\" not found", g_sceneList[size_t(index)]));
        return false;
    }
    return LoadInto(*text, g_sceneList[size_t(index)], index);
}

bool LoadSceneFromText(const std::string& json, std::string sceneName) {
    return LoadInto(json, sceneName.empty() ? "scene" : sceneName, -1);
}

// A negative index is the same as no request, and it also cancels one made earlier in the frame.
void LoadScene(int index) { g_pendingLoad = index; }

std::shared_ptr<SceneLoad> LoadSceneAsync(int index) {
    auto op = std::make_shared<SceneLoad>();
    // Counted down at the end of each frame, this one included when called from a script: progress
    // shows 0.45, then 0.9, and the third count loads the scene.
    g_asyncLoads.push_back({index, 3, op});
    return op;
}

int ActiveSceneIndex() { return g_activeIndex; }
Scene* ActiveScene() { return g_active.get(); }
Scene* PersistentScene() { return g_persistent.get(); }

// Climbs to the topmost parent first, so the whole tree moves to the persistent scene and not just
// the object given.
void DontDestroyOnLoad(Object* root) {
    if (!root || !g_persistent) return;
    while (root->parent()) root = root->parent();
    root->persistent = true;
    g_persistent->Adopt(root);
}

// A child goes into its parent's scene, so children of persistent objects persist too. Without a
// parent or an active scene, the object lands in the persistent scene.
Object* CreateObject(std::string name, Object* parent) {
    Scene* s = parent ? parent->scene() : g_active.get();
    if (!s) {
        if (!g_persistent) g_persistent = std::make_unique<Scene>("persistent");
        s = g_persistent.get();
    }
    return s->Create(std::move(name), parent);
}

// The active scene is searched first, so its object hides a persistent one of the same name.
Object* Find(std::string_view name) {
    if (g_active)
        if (Object* o = g_active->Find(name, false)) return o;
    return g_persistent ? g_persistent->Find(name, false) : nullptr;
}

Object* FindIncludingInactive(std::string_view name) {
    if (g_active)
        if (Object* o = g_active->Find(name, true)) return o;
    return g_persistent ? g_persistent->Find(name, true) : nullptr;
}

std::vector<Object*> FindWithTag(std::string_view tag) {
    std::vector<Object*> out;
    auto collect = [&](Object* o) {
        if (o->tag == tag && o->activeInHierarchy()) out.push_back(o);
    };
    if (g_active) g_active->ForEach(collect);
    if (g_persistent) g_persistent->ForEach(collect);
    return out;
}

void RunFrame(float frameTime) {
    if (g_paused) return;  // a suspended application runs no frames
    ++g_frame;
    float dt;
    if (g_virtual) {
        g_now = double(g_frame) / g_fps;  // derived from the frame number: no drift
        g_real = g_now;
        dt = 1.0f / float(g_fps);
    } else {
        // Negative times become 0. After a stall of 0.5 s game time moves 0.1 s, while g_real
        // still shows the full wait.
        dt = std::clamp(frameTime, 0.0f, 0.1f);  // a long stall does not become one huge step
        g_now += dt;
        g_real = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_realStart).count();
    }
    WallClock::Advance(dt);
    Time::BeginFrame(g_frame, g_now, dt, g_real);

    // 1. Input and platform callbacks.
    Input::BeginFrame(dt);
    // Exceptions are caught per hook, so one failure does not keep the others from running. A hook
    // must not add a hook under a new name, as growing the vector would invalidate this loop.
    for (auto& [name, hook] : g_hooks) {
        try {
            hook(dt);
        } catch (const std::exception& e) {
            Log::Error(fmt::format("Frame hook \"{}\" failed: {}", name, e.what()));
        }
    }

    // 2. Fixed-step physics.
    int64_t due;
    if (g_virtual) {
        // At 60 frames a second the totals due after frames 1, 2, 3 and 6 are 0, 1, 2 and 5, so
        // some frames run no step. The 1e-9 keeps a value rounded just below a whole number from
        // losing a step.
        due = int64_t(std::floor(double(g_frame) * 50.0 / g_fps + 1e-9)) - g_physicsSteps;
    } else {
        g_physicsClock += dt;
        // A frame of 0.05 s gives 2 steps and carries 0.01 s over. With dt capped at 0.1 s, no
        // frame runs more than 5.
        due = int64_t(g_physicsClock / 0.02);
        g_physicsClock -= double(due) * 0.02;
    }
    Time::SetDeltaForPhysics(true);
    for (int64_t i = 0; i < due; ++i) Physics::Step(Time::FixedDeltaTime());
    Time::SetDeltaForPhysics(false);
    g_physicsSteps += due;

    // 3. Starts.
    ForEachLiveScript([](Script* s) {
        if (!s->started) {
            // Set before the call, so a Start that fails is not tried again.
            s->started = true;
            RunGuarded(s, "Start", [s] { s->Start(); });
        }
    });
    // 4. Per-frame work.
    ForEachLiveScript([](Script* s) {
        // A script enabled by another's Start may have been passed over above; its Update waits
        // until its own Start has run.
        if (s->started) RunGuarded(s, "Update", [s] { s->Update(); });
    });
    // 5. Routines.
    Routines::ResumeAll();
    // 6. Late per-frame work.
    ForEachLiveScript([](Script* s) {
        if (s->started) RunGuarded(s, "LateUpdate", [s] { s->LateUpdate(); });
    });
    // 7. Effects, frees, scene loads.
    Effects::Step(dt);
    // The script passes are over, so no loop still holds a pointer to these components. Compact
    // follows the frees, which may null further entries.
    g_deferred.clear();
    if (g_active) g_active->FlushDestroyed();
    if (g_persistent) g_persistent->FlushDestroyed();
    Compact();
    for (auto it = g_asyncLoads.begin(); it != g_asyncLoads.end();) {
        if (--it->framesLeft > 0) {
            it->op->progress = std::min(0.9f, it->op->progress + 0.45f);
            ++it;
            continue;
        }
        // Copied out first, because erase destroys the entry and the caller may have let go of its
        // own share.
        auto op = it->op;
        int index = it->index;
        it = g_asyncLoads.erase(it);
        LoadSceneNow(index);
        op->progress = 1;
        // Means the attempt is over; the result of LoadSceneNow is not passed on.
        op->isDone = true;
        break;  // the list may have changed under the new scene
    }
    if (g_pendingLoad >= 0) {
        int index = g_pendingLoad;
        // Cleared before loading, so a LoadScene call made while the new scene wakes is kept for
        // the next frame.
        g_pendingLoad = -1;
        LoadSceneNow(index);
    }
}

void RunFrames(int count) {
    for (int i = 0; i < count; ++i) RunFrame(1.0f / float(g_fps));
}

int64_t FrameCount() { return g_frame; }

// Scripts hear of both changes while Paused() is false: the flag is set after the pause call and
// cleared before the resume call. Repeating the current state sends nothing.
void SetPaused(bool paused) {
    if (paused == g_paused) return;
    if (paused) {
        ForEachLiveScript([](Script* s) { RunGuarded(s, "OnApplicationPause", [s] { s->OnApplicationPause(true); }); });
        g_paused = true;
    } else {
        g_paused = false;
        ForEachLiveScript([](Script* s) { RunGuarded(s, "OnApplicationPause", [s] { s->OnApplicationPause(false); }); });
    }
}

// Keeps no state, unlike SetPaused, so each call notifies the scripts even if the focus is
// unchanged.
void SetFocused(bool focused) {
    ForEachLiveScript([focused](Script* s) {
        RunGuarded(s, "OnApplicationFocus", [s, focused] { s->OnApplicationFocus(focused); });
    });
}

bool Paused() { return g_paused; }

int ScreenWidth() { return Device::ScreenWidth(); }
int ScreenHeight() { return Device::ScreenHeight(); }

void RegisterScript(Script* s) { g_scripts.push_back(s); }
void UnregisterScript(Script* s) {
    auto it = std::find(g_scripts.begin(), g_scripts.end(), s);
    if (it != g_scripts.end()) {
        *it = nullptr;
        g_scriptsDirty = true;
    }
}

// Holds a share of the component until the end of the frame, so it can be dropped while its own
// code is still running.
void DeferFree(std::shared_ptr<Component> c) { g_deferred.push_back(std::move(c)); }

// A known name has its hook replaced in place, so a second Init does not poll the same service
// twice per frame.
void AddFrameHook(std::string name, std::function<void(float)> hook) {
    for (auto& h : g_hooks)
        if (h.first == name) {
            h.second = std::move(hook);
            return;
        }
    g_hooks.emplace_back(std::move(name), std::move(hook));
}

}  // namespace Engine
}  // namespace engine
