#include "app/headless_runner.h"

#include <cmath>
#include <iostream>
#include <sstream>

#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include "career/saver.h"
#include "launch/app.h"
#include "app/demo_kicker.h"
#include "launch/game_components.h"
#include "platform/datetime.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/http.h"
#include "platform/input.h"
#include "platform/links.h"
#include "platform/log.h"
#include "platform/media.h"
#include "platform/resources.h"
#include "platform/time.h"
#include "platform/widgets.h"

namespace headless {
using namespace engine;

namespace {
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream ss(line);
    std::string w;
    while (ss >> w) out.push_back(w);
    return out;
}

bool ParseFloat(const std::string& s, float& v) {
    auto r = fast_float::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
bool ParseInt(const std::string& s, int& v) {
    try {
        size_t used = 0;
        v = std::stoi(s, &used);
        return used == s.size();
    } catch (...) {
        return false;
    }
}

// The rest of the line after the first `words` words, as typed.
std::string Rest(const std::string& line, int words) {
    size_t i = 0;
    for (int w = 0; w < words; ++w) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    }
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    return line.substr(i);
}

std::string OneLine(std::string s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

// Where a player would touch an object: the screen point of its centre.
bool ScreenPointOf(Object* o, Vec2& p) {
    if (!o) return false;
    Canvas* c = UI::CanvasOf(o);
    if (c && !c->screenSpace) {
        Camera* cam = c->camera();
        if (!cam) return false;
        Vec3 s = cam->WorldToScreenPoint(o->transform.position());
        p = {s.x, s.y};
        return true;
    }
    Rect r = UI::ScreenRect(o);
    p = {r.x + r.width / 2, r.y + r.height / 2};
    return true;
}

Object* FindAny(const std::string& name) { return Engine::FindIncludingInactive(name); }
}  // namespace

Runner::Runner(Options options) : options_(std::move(options)) {
    Log::SetEcho(options_.echoLog);
    Resources::SetRoot(options_.assetsDir);
    Resources::ClearSearchRoots();  // each run names its own picture and sound folders
    for (auto& d : options_.pictureDirs) Resources::AddPictureRoot(d);
    for (auto& d : options_.soundDirs) Resources::AddSoundRoot(d);
    if (!options_.dataDir.empty()) Device::SetPrivateFilesDir(options_.dataDir);
    Links::SetRecorder([](const std::string& url) { Log::Info("Opened URL: " + url); });
    Http::UseDefaultTransport();
    Engine::Init(true, 60);
    RegisterGameComponents();
    RegisterDemoComponents();
    Engine::SetSceneList(options_.scenes);
}

Runner::~Runner() {
    Engine::Shutdown();
    Http::Shutdown();
}

bool Runner::Start(int sceneIndex, std::ostream& out) {
    if (started_) {
        out << "error: already started\n";
        return false;
    }
    started_ = true;
    if (!Engine::LoadSceneNow(sceneIndex)) {
        out << "error: the scene could not be loaded\n";
        return false;
    }
    return true;
}

void Runner::Frames(int n) {
    for (int i = 0; i < n && !Device::QuitRequested(); ++i) {
        Engine::RunFrame(1.0f / 60.0f);
        if (options_.afterFrame) options_.afterFrame();
    }
}

bool Runner::RunLine(const std::string& raw, std::ostream& out) {
    std::string line = raw;
    if (auto hash = line.find(" #"); hash != std::string::npos && line.rfind("type", 0) != 0) line.erase(hash);
    auto w = Split(line);
    if (w.empty() || w[0][0] == '#') return true;
    const std::string& cmd = w[0];
    auto bad = [&](const char* usage) {
        out << "error: " << usage << "\n";
        return false;
    };
    float a, b;
    int i1, n;

    // Set-up before start.
    if (cmd == "screen") {
        if (w.size() != 4 || !ParseInt(w[1], i1) || !ParseInt(w[2], n) || !ParseFloat(w[3], a))
            return bad("screen WIDTH HEIGHT DPI");
        Device::SetScreen(i1, n, a);
        return true;
    }
    if (cmd == "language") {
        if (w.size() != 2) return bad("language NAME");
        Device::SetSystemLanguage(w[1]);
        return true;
    }
    if (cmd == "device-id") {
        if (w.size() != 2) return bad("device-id TEXT");
        Device::SetId(w[1]);
        return true;
    }
    if (cmd == "development") {
        if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return bad("development on|off");
        Device::SetDevelopmentBuild(w[1] == "on");
        return true;
    }
    if (cmd == "seed") {
        if (w.size() != 2 || !ParseInt(w[1], i1)) return bad("seed NUMBER");
        Random::Seed(unsigned(i1));
        return true;
    }
    if (cmd == "date") {  // the wall-clock date and time the game sees, en-US form
        DateTime d;
        if (!ParseEnUs(Rest(raw, 1), d)) return bad("date M/D/YYYY H:MM:SS AM|PM");
        WallClock::SetOverride(d);
        return true;
    }
    if (cmd == "start") {
        int index = 0;
        if (w.size() == 2 && !ParseInt(w[1], index)) return bad("start [SCENE-INDEX]");
        return Start(index, out);
    }
    if (!started_) return bad("start the game first (\"start\")");

    // Time.
    if (cmd == "frames") {
        if (w.size() != 2 || !ParseInt(w[1], n) || n < 0) return bad("frames N");
        Frames(n);
        return true;
    }
    if (cmd == "seconds") {
        if (w.size() != 2 || !ParseFloat(w[1], a) || a < 0) return bad("seconds S");
        Frames(int(std::lround(a * 60)));
        return true;
    }
    // Touches.
    if (cmd == "down" || cmd == "move" || cmd == "up") {
        if (w.size() != 4 || !ParseInt(w[1], i1) || !ParseFloat(w[2], a) || !ParseFloat(w[3], b))
            return bad("down|move|up FINGER X Y");
        if (cmd == "down") Input::QueueDown(i1, {a, b});
        else if (cmd == "move") Input::QueueMove(i1, {a, b});
        else Input::QueueUp(i1, {a, b});
        return true;
    }
    if (cmd == "cancel") {
        if (w.size() != 2 || !ParseInt(w[1], i1)) return bad("cancel FINGER");
        Input::QueueCancel(i1);
        return true;
    }
    if (cmd == "swipe") {  // finger 0 from (x1,y1) to (x2,y2) over N frames, then lifted
        float x2, y2;
        if (w.size() != 6 || !ParseFloat(w[1], a) || !ParseFloat(w[2], b) || !ParseFloat(w[3], x2) ||
            !ParseFloat(w[4], y2) || !ParseInt(w[5], n) || n < 1)
            return bad("swipe X1 Y1 X2 Y2 FRAMES");
        Input::QueueDown(0, {a, b});
        Frames(1);
        for (int k = 1; k <= n; ++k) {
            float t = float(k) / float(n);
            Input::QueueMove(0, {a + (x2 - a) * t, b + (y2 - b) * t});
            Frames(1);
        }
        Input::QueueUp(0, {x2, y2});
        Frames(1);
        return true;
    }
    if (cmd == "press") {  // down and up at the centre of a named object
        if (w.size() != 2) return bad("press NAME");
        Vec2 p;
        Object* o = FindAny(w[1]);
        if (!o || !ScreenPointOf(o, p)) {
            out << "error: no object \"" << w[1] << "\" to press\n";
            return false;
        }
        Input::QueueDown(0, p);
        UI::PointerDown(0, p);
        Frames(1);
        Input::QueueUp(0, p);
        UI::PointerUp(0, p);
        Frames(1);
        return true;
    }
    if (cmd == "type") {
        Keyboard::Type(Rest(raw, 1));
        return true;
    }
    if (cmd == "key") {
        if (w.size() != 2) return bad("key backspace|done|cancel");
        if (w[1] == "backspace") Keyboard::Backspace();
        else if (w[1] == "done") Keyboard::Submit();
        else if (w[1] == "cancel") Keyboard::Cancel();
        else return bad("key backspace|done|cancel");
        return true;
    }
    if (cmd == "back") {
        Input::QueueBackKey();
        return true;
    }
    if (cmd == "pause") {
        Engine::SetFocused(false);
        Engine::SetPaused(true);
        return true;
    }
    if (cmd == "resume") {
        Engine::SetPaused(false);
        Engine::SetFocused(true);
        return true;
    }
    if (cmd == "advance-clock") {  // wall-clock time passes without frames (a suspended app)
        if (w.size() != 2 || !ParseFloat(w[1], a)) return bad("advance-clock SECONDS");
        WallClock::Advance(a);
        return true;
    }

    // Queries: one line each.
    if (cmd == "active") {
        if (w.size() != 2) return bad("active NAME");
        Object* o = FindAny(w[1]);
        out << "active " << w[1] << " " << (!o ? "missing" : o->activeInHierarchy() ? "true" : "false") << "\n";
        return true;
    }
    if (cmd == "text") {
        if (w.size() != 2) return bad("text NAME");
        Object* o = FindAny(w[1]);
        Text* t = o ? o->Get<Text>() : nullptr;
        out << "text " << w[1] << " " << (t ? OneLine(t->text) : std::string("<none>")) << "\n";
        return true;
    }
    if (cmd == "color") {
        if (w.size() != 2) return bad("color NAME");
        Object* o = FindAny(w[1]);
        Color col;
        bool found = false;
        if (o) {
            if (auto* img = o->Get<Image>()) col = img->color, found = true;
            else if (auto* t = o->Get<Text>()) col = t->color, found = true;
            else if (auto* r = o->Get<MeshRenderer>(); r && r->material) col = r->material->color, found = true;
        }
        if (!found) out << "color " << w[1] << " <none>\n";
        else out << fmt::format("color {} {} {} {} {}\n", w[1], col.r, col.g, col.b, col.a);
        return true;
    }
    if (cmd == "position") {
        if (w.size() != 2) return bad("position NAME");
        Object* o = FindAny(w[1]);
        if (!o) out << "position " << w[1] << " <none>\n";
        else {
            Vec3 p = o->transform.position();
            out << fmt::format("position {} {} {} {}\n", w[1], p.x, p.y, p.z);
        }
        return true;
    }
    if (cmd == "save") {  // save KEY TYPE
        if (w.size() != 3) return bad("save KEY int|float|bool|text|date");
        std::string v;
        try {
            if (w[2] == "int") v = std::to_string(Saver::GetInt(w[1]));
            else if (w[2] == "float") v = fmt::format("{}", Saver::GetFloat(w[1]));
            else if (w[2] == "bool") v = Saver::GetBoolean(w[1]) ? "true" : "false";
            else if (w[2] == "text") v = Saver::Get(w[1]);
            else if (w[2] == "date") v = FormatEnUs(Saver::GetDate(w[1]));
            else return bad("save KEY int|float|bool|text|date");
        } catch (const std::exception& e) {
            v = std::string("<error: ") + e.what() + ">";
        }
        out << "save " << w[1] << " " << OneLine(v) << "\n";
        return true;
    }
    if (cmd == "log") {
        for (auto& l : Log::TakeLines()) out << "log " << Log::LevelName(l.level) << " " << OneLine(l.text) << "\n";
        out << "log end\n";
        return true;
    }
    if (cmd == "sounds") {  // one-shots played since the last query
        for (auto& s : Audio::TakePlayed()) out << fmt::format("sound {} {}\n", s.clip, s.volume);
        out << "sounds end\n";
        return true;
    }
    if (cmd == "time") {
        out << fmt::format("time {} frame {}\n", Time::Now(), Engine::FrameCount());
        return true;
    }
    if (cmd == "quit") return true;
    if (options_.extraCommand) {
        bool ok = true;
        if (options_.extraCommand(w, out, ok)) return ok;
    }
    return bad(("unknown command \"" + cmd + "\"").c_str());
}

int Runner::RunScript(std::istream& in, std::ostream& out) {
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto w = Split(line);
        if (!w.empty() && w[0] == "quit") break;
        if (!RunLine(line, out)) {
            out << "error: line " << lineNo << ": " << line << "\n";
            return 2;
        }
        out.flush();
        if (Device::QuitRequested()) break;
    }
    return 0;
}

}  // namespace headless
