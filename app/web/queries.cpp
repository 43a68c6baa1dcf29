// What the page's tests may ask the running game, one line in, one line out (the headless
// runtime's answers, for the few queries a browser test needs):
//   text NAME       "text NAME <the widget's text>" or "<none>"
//   active NAME     "active NAME true|false|missing"
//   position NAME   "position NAME x y z" (world position) or "<none>"
//   point NAME      "point NAME x y": where a finger would touch the widget, in the page's CSS
//                   pixels from its top left; "<none>" when it is not on the screen
//   save KEY        "save KEY <the save store's text for it>"
//   touches         "touches N" and each finger of the last frame as " ID:X,Y" (pixels from the
//                   bottom left, as the game sees them)
// Anything else answers "error: ...". Called from the page as Module.ccall("qv_query", ...).
#include <emscripten.h>

#include <fmt/format.h>

#include <string>

#include "app/web/page.h"
#include "career/saver.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/media.h"
#include "platform/object.h"
#include "platform/text.h"
#include "platform/widgets.h"

using namespace engine;

namespace {
std::string OneLine(std::string s) {
    std::string out;
    for (char c : s) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

bool ScreenPointOf(Object* o, Vec2& p) { return o && o->activeInHierarchy() && UI::ScreenPointOf(o, p); }

std::string Answer(const std::string& line) {
    const auto w = text::Words(line);
    if (w.size() == 1 && w[0] == "touches") {
        std::string out = fmt::format("touches {}", Input::Touches().size());
        for (const Touch& t : Input::Touches()) out += fmt::format(" {}:{:.0f},{:.0f}", t.fingerId, t.position.x, t.position.y);
        return out;
    }
    if (w.size() != 2) return "error: QUERY NAME";
    const std::string& q = w[0];
    Object* o = Engine::FindIncludingInactive(w[1]);
    if (q == "text") {
        Text* t = o ? o->Get<Text>() : nullptr;
        return "text " + w[1] + " " + (t ? OneLine(t->text) : std::string("<none>"));
    }
    if (q == "active") return "active " + w[1] + " " + (!o ? "missing" : o->activeInHierarchy() ? "true" : "false");
    if (q == "position") {
        if (!o) return "position " + w[1] + " <none>";
        const Vec3 p = o->transform.position();
        return fmt::format("position {} {} {} {}", w[1], p.x, p.y, p.z);
    }
    if (q == "point") {
        const web::Page& page = web::ThePage();
        Vec2 p;
        if (!ScreenPointOf(o, p) || p.x < 0 || p.y < 0 || p.x >= float(page.width()) || p.y >= float(page.height()))
            return "point " + w[1] + " <none>";
        const float r = page.pixelRatio();
        return fmt::format("point {} {:.1f} {:.1f}", w[1], p.x / r, (float(page.height()) - p.y) / r);
    }
    if (q == "save") return "save " + w[1] + " " + OneLine(Saver::Get(w[1]));
    return "error: unknown query \"" + q + "\"";
}
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* qv_query(const char* line) {
    static std::string answer;
    answer = Answer(line ? line : "");
    return answer.c_str();
}
