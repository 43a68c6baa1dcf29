// Scripts: the game's behaviour components. The engine calls their hooks from the frame loop
// and delivers by-name messages to them; they own their timed routines.
#pragma once
#include <string>
#include <string_view>

#include "platform/message.h"
#include "platform/object.h"
#include "platform/routine.h"

namespace engine {

class SceneBinder;

struct Collision {
    Object* other = nullptr;   // the object hit
    std::string otherTag;      // its tag at the moment of the hit
    Vec3 point{};              // contact point, world
    Vec3 normal{};             // contact normal, pointing away from the other object
    Vec3 relativeVelocity{};
};

class Script : public Component {
public:
    Script();
    ~Script() override;

    // Hooks, in the order the frame loop calls them (see engine.h).
    virtual void Awake() {}                       // once, when the object is created active
    virtual void Start() {}                       // once, before the script's first Update
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnApplicationPause(bool paused) {}
    virtual void OnApplicationFocus(bool focused) {}
    virtual void OnCollisionEnter(const Collision& c) {}
    virtual void OnDisable() {}                   // the object became inactive
    virtual void OnEnable() {}                    // the object became active again

    // The script's message table (see message.h); scripts without messages keep the default.
    virtual const MessageTable& Messages() const;
    // Scene references and settings, by name, for the scene loader (see scene.h).
    virtual void Bind(SceneBinder& binder) {}

    // Routines of this script.
    RoutineRef StartRoutine(std::string name, Routine routine);
    RoutineRef StartRoutine(Routine routine) { return StartRoutine("", std::move(routine)); }
    void StopRoutine(std::string_view name);
    void StopAllRoutines();
    bool IsRoutineRunning(std::string_view name);
    // Calls the named message handler of this script after `delay` seconds, then every
    // `interval` seconds (0: once).
    void InvokeRepeating(const std::string& method, double delay, double interval);
    void Invoke(const std::string& method, double delay) { InvokeRepeating(method, delay, 0); }
    void CancelInvoke(std::string_view method = {});

    bool CanRunRoutines() const;   // the object exists and is active in the scene
    std::string ObjectName() const;
    bool started = false;          // Start has run
    bool awoken = false;           // Awake has run
    void OnDestroyComponent() override;
};

// Runs one hook, message handler or routine step of a script. An exception it throws is logged
// as one error naming the script and `what` ("Update", "message \"KickOpp\"", ...) and goes no
// further: no exception crosses a frame, a message or a routine.
void ReportFailure(const Script* s, std::string_view what, std::string_view error);
template <class F>
bool RunGuarded(const Script* s, std::string_view what, F&& f) noexcept {  // false: it threw
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        ReportFailure(s, what, e.what());
    } catch (...) {
        ReportFailure(s, what, "an exception of unknown type");
    }
    return false;
}

// Delivers a message to every script on `target`. True when some script had the method.
bool SendMessageTo(Object* target, std::string_view method, const MsgArg& arg, Receiver receiver);
// The same to the object found by name (active objects of the loaded scenes).
bool SendMessageTo(std::string_view objectName, std::string_view method, const MsgArg& arg, Receiver receiver);

}  // namespace engine
