#include "services/server_call.h"

#include "launch/app.h"
#include "platform/http.h"
#include "platform/text.h"
#include "platform/time.h"
#include "services/server_url.h"

// Polls the request once per frame until it is done or the time limit has passed.
engine::Routine CallServerScript(std::string script, ScriptAnswer answer, ScriptFailed failed) {
    const engine::HttpRequestPtr request = engine::Http::Get(ServerScriptURL(script));
    float waited = 0.0f;
    while (!request->IsDone() && waited < kScriptTimeLimit) {
        waited += engine::Time::DeltaTime();
        co_await engine::NextFrame();
    }
    if (request->IsDone() && request->Error().empty()) {
        if (answer) answer(engine::text::Split(request->Text(), ':'));
    } else if (failed) {
        failed();
    }
}

std::string GameScriptPath(const std::string& script) { return App::SystemName + "/" + script; }
