// For the page's tests: one WebSocket of the browser's backend driven from the page, so that a
// test can open the relay, send a line and read what came back, through the same code the
// game's live matches use:
//   Module.ccall("qv_websocket_probe", "string", ["string", "string"], [VERB, ARGUMENT])
//   open URL   opens (closing the one before)     send TEXT   sends one message
//   poll       what happened since the last poll, one event a line: "opened", "message TEXT",
//              "closed WHY"; "" when nothing did
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <memory>
#include <string>

#include "platform/websocket.h"

namespace {
std::unique_ptr<engine::WebSocket>& Probe() {
    static std::unique_ptr<engine::WebSocket> socket;
    return socket;
}
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* qv_websocket_probe(const char* verb, const char* argument) {
    static std::string answer;
    const std::string v = verb ? verb : "", a = argument ? argument : "";
    answer.clear();
    if (v == "open") {
        Probe() = engine::WebSockets::OpenDefault(a, {});
        answer = Probe() ? "ok" : "error: cannot open";
    } else if (v == "send" && Probe()) {
        Probe()->Send(a);
        answer = "ok";
    } else if (v == "poll" && Probe()) {
        for (const auto& e : Probe()->Poll()) {
            using Kind = engine::WebSocketEvent::Kind;
            answer += e.kind == Kind::Opened ? "opened" : e.kind == Kind::Message ? "message " + e.text : "closed " + e.text;
            answer += "\n";
        }
    } else {
        answer = "error: open URL, send TEXT or poll";
    }
    return answer.c_str();
}
#endif  // __EMSCRIPTEN__
