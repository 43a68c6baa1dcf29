// The framework's side of the game-server requests: the generic script call, the secret's
// renewal through "CrewAdvance.php", the start of "Remote" with its unlock check, and the
// push and analytics hooks this platform leaves empty.
#include "career/saver.h"
#include "framework/menus.h"
#include "platform/credentials.h"
#include "platform/engine.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/text.h"
#include "services/remotes.h"
#include "services/server_call.h"
#include "services/server_url.h"

using namespace engine;

Routine Menus::CallScript(std::string script, std::function<void(const std::vector<std::string>&)> returnFunction,
                          std::function<void()> failFunction) {
    return CallServerScript(std::move(script), std::move(returnFunction), std::move(failFunction));
}

// Waits for the answer as long as the platform's request does (no limit of its own).
Routine Menus::CrewAdvance(std::vector<std::pair<std::string, std::string>> Form) {
    const HttpRequestPtr request = Http::PostForm(ServerScriptURL(GameScriptPath("CrewAdvance.php")), std::move(Form));
    // A plain frame loop: with GCC 12, a closure holding the request inside the awaited
    // expression lost a reference (AddressSanitizer saw the request freed while still held).
    while (!request->IsDone()) co_await NextFrame();
    const auto fields = text::Split(request->Text(), ':');
    if (!request->Error().empty() || fields.size() < 2) {
        SendMessageTo(object(), "CrewAdvanceFailed", std::string(), Receiver::Optional);
        co_return;
    }
    if (!fields[1].empty() && !Credentials::Save("Secret", fields[1]))
        Log::Warning("The server secret could not be kept in the credential storage");
    Saver::Save();
    SendMessageTo(object(), fields[0] == "-1" ? "CrewAdvanceFailed" : "CrewAdvanceSucceeded", std::string(),
                  Receiver::Optional);
}

Routine Menus::InitializePush() { co_return; }

void Menus::Flurry(const std::string&) {}

// The game scene started without the launch scene: "Remote" is made here, kept across scene
// loads, and its unlock check starts at once.
void Menus::StartRemote() {
    Object* holder = Engine::CreateObject("Remote");
    Engine::DontDestroyOnLoad(holder);
    Remotes* remotes = holder->Add<Remotes>();
    Remote = holder->GetRef<Remotes>();
    remotes->StartRoutine("CheckUnlocks", remotes->CheckUnlocks());
}
