/*
 * Ties scripts to the engine's registry, the routine scheduler and by-name messages. A script
 * registers itself when constructed and hands its routines and timed calls to Routines with its
 * own address as the owner, so that address must be forgotten before the script goes. Messages and
 * timed calls find a method in the table from Messages() and run it through RunGuarded, so an
 * exception ends as a log line from ReportFailure. Sending by object name finds the object first
 * and then takes the pointer path.
 */
#include "platform/script.h"

#include <fmt/format.h>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace engine {

// The visitor is chosen by the type held, so a type added to MsgArg needs its own overload here;
// otherwise the build fails or a conversion picks the wrong text.
std::string DescribeArg(const MsgArg& arg) {
    struct V {
        std::string operator()(std::monostate) const { return "none"; }
        std::string operator()(int v) const { return fmt::format("int {}", v); }
        std::string operator()(float v) const { return fmt::format("float {}", v); }
        std::string operator()(bool v) const { return v ? "bool true" : "bool false"; }
        std::string operator()(const std::string& v) const { return "text \"" + v + "\""; }
        std::string operator()(const std::vector<std::string>& v) const { return fmt::format("list of {} texts", v.size()); }
        std::string operator()(const Record& r) const { return std::string("record ") + r.value.type().name(); }
    };
    return std::visit(V{}, arg);
}

namespace detail {
void StartNamedRoutine(Script& s, const std::string& name, Routine r) { s.StartRoutine(name, std::move(r)); }
}  // namespace detail

Script::Script() { Engine::RegisterScript(this); }
Script::~Script() {
    // The derived part is already destroyed here, so a routine left under this owner could resume
    // on dead members.
    Routines::ForgetOwner(this);
    Engine::UnregisterScript(this);
}

// The destructor repeats this call, which covers a script deleted without passing through here.
void Script::OnDestroyComponent() { Routines::ForgetOwner(this); }

const MessageTable& Script::Messages() const {
    static const MessageTable empty;
    return empty;
}

RoutineRef Script::StartRoutine(std::string name, Routine routine) {
    return Routines::Start(this, std::move(name), std::move(routine));
}
void Script::StopRoutine(std::string_view name) { Routines::Stop(this, name); }
void Script::StopAllRoutines() { Routines::StopAll(this); }
bool Script::IsRoutineRunning(std::string_view name) { return Routines::IsRunning(this, name); }

// Called from the noexcept RunGuarded: an exception leaving this function would end the program.
void ReportFailure(const Script* s, std::string_view what, std::string_view error) {
    Log::Error(fmt::format("Script {} on \"{}\": {} failed: {}", s ? s->TypeName() : "(none)",
                           s ? s->ObjectName() : std::string("(none)"), what, error));
}

void Script::InvokeRepeating(const std::string& method, double delay, double interval) {
    // The name is captured by copy because the call outlives the argument. Lookup happens at
    // firing time, so an unknown name is reported after the delay, not here.
    Routines::Invoke(this, method, delay, interval, [this, method] {
        const MsgHandler* h = Messages().Find(method);
        if (h) RunGuarded(this, "invoked \"" + method + "\"", [&] { (*h)(*this, MsgArg{}); });
        else Log::Error("Invoke: \"" + method + "\" is not a method of the script on \"" + ObjectName() + "\"");
    });
}
void Script::CancelInvoke(std::string_view method) { Routines::CancelInvoke(this, method); }

bool Script::CanRunRoutines() const { return object() && !IsDestroyed() && object()->activeInHierarchy(); }
std::string Script::ObjectName() const { return object() ? object()->name : std::string("(none)"); }

bool SendMessageTo(Object* target, std::string_view method, const MsgArg& arg, Receiver receiver) {
    if (!target || target->IsDestroyed()) {
        if (receiver == Receiver::Required)
            Log::Error(fmt::format("Message \"{}\" sent to an object that is gone", method));
        return false;
    }
    bool handled = false;
    // Copy the list: a handler may add or remove components of this object.
    auto comps = target->components();
    for (auto& c : comps) {
        auto* s = dynamic_cast<Script*>(c.get());
        // Asked at the component's turn, since an earlier handler may have destroyed a script that
        // is still in the copied list.
        if (!s || s->IsDestroyed()) continue;
        const MsgHandler* h = s->Messages().Find(method);
        if (!h) continue;
        // Stays true when the handler throws, because the assignment is then skipped.
        bool fits = true;
        RunGuarded(s, fmt::format("message \"{}\"", method), [&] { fits = (*h)(*s, arg); });
        if (fits) handled = true;  // a handler that threw still received the message
        else
            Log::Error(fmt::format("Message \"{}\" to \"{}\": the method does not take {}", method, target->name,
                                   DescribeArg(arg)));
    }
    // If one script refuses the argument and another takes it, only the refusal is logged; if the
    // sole script with the method refuses, a required message logs both errors.
    if (!handled && receiver == Receiver::Required)
        Log::Error(fmt::format("Message \"{}\" has no receiver on \"{}\"", method, target->name));
    return handled;
}

bool SendMessageTo(std::string_view objectName, std::string_view method, const MsgArg& arg, Receiver receiver) {
    Object* o = Engine::Find(objectName);
    if (!o) {
        if (receiver == Receiver::Required)
            Log::Error(fmt::format("Message \"{}\": no object named \"{}\"", method, objectName));
        return false;
    }
    return SendMessageTo(o, method, arg, receiver);
}

}  // namespace engine
