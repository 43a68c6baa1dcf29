// The frame loop and the scenes it runs. One frame, in order:
//   1. input (touches, mouse, back key), web requests and platform callbacks advanced;
//   2. fixed-step physics (0.02 s steps from an accumulator) with collision events;
//   3. Start of scripts that have not started yet;
//   4. Update of every script (per-frame work);
//   5. timed routines resumed;
//   6. LateUpdate of every script;
//   7. particles and trails advanced, destroyed objects freed, a requested scene loaded.
// The headless runtime drives it on a virtual clock (time = frame number / frame rate, no
// drift); the desktop passes the device clock's frame time.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"
#include "platform/scene.h"

namespace engine {

class Script;

struct SceneLoad {  // an asynchronous scene load, as the loading bar sees it
    float progress = 0;   // 0..1
    bool isDone = false;
};

namespace Engine {
// Set-up: registers the engine's component types; `virtualClock` runs time by frame number.
void Init(bool virtualClock, int targetFps = 60);
void Shutdown();  // drops every scene and routine (end of a run or of a test)
bool VirtualClock();
int TargetFps();

// Scenes by index in the list of scene files (paths relative to the assets folder).
void SetSceneList(std::vector<std::string> paths);
// Loads now (start-up and tests); false with the errors logged when the scene is broken.
bool LoadSceneNow(int index);
bool LoadSceneFromText(const std::string& json, std::string sceneName = "");
void LoadScene(int index);                           // at the end of this frame
std::shared_ptr<SceneLoad> LoadSceneAsync(int index);  // over a few frames, with progress
int ActiveSceneIndex();
Scene* ActiveScene();
Scene* PersistentScene();  // objects that survive scene loads
void DontDestroyOnLoad(Object* root);
Object* CreateObject(std::string name, Object* parent = nullptr);  // in the active scene

// Finding objects: active ones only (the game's usual search), or including inactive.
Object* Find(std::string_view nameOrPath);
Object* FindIncludingInactive(std::string_view nameOrPath);
std::vector<Object*> FindWithTag(std::string_view tag);

// Frames.
void RunFrame(float frameTime);  // one frame; on the virtual clock frameTime is ignored
void RunFrames(int count);       // headless convenience: count frames on the virtual clock
int64_t FrameCount();

// Application events from the front end.
void SetPaused(bool paused);     // scripts get OnApplicationPause
void SetFocused(bool focused);   // scripts get OnApplicationFocus
bool Paused();

int ScreenWidth();
int ScreenHeight();

// Bookkeeping used by components.
void RegisterScript(Script* s);
void UnregisterScript(Script* s);
void DeferFree(std::shared_ptr<Component> c);
// Hooks a subsystem into the start of each frame (web requests, advert callbacks...).
void AddFrameHook(std::string name, std::function<void(float frameTime)> hook);
}  // namespace Engine

}  // namespace engine
