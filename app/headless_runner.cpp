/*
 * Plays the game without a window, driven by text commands, and writes the answers to a stream.
 * Building a Runner sets up the engine's global services, so only one should live at a time.
 * RunScript feeds lines to RunLine, which first offers the set-up commands, then demands a
 * successful pass through Start's gate before touches, time and queries. Game time advances only
 * in Frames: the wait commands reach it through FramesUntil, while swipe and press call it
 * themselves. A malformed line ends the script, but a query about something absent is answered and
 * the script goes on.
 */
#include "app/headless_runner.h"

#include <cmath>
#include <iostream>
#include <cctype>
#include <thread>

#include <algorithm>
#include <limits>
#include <map>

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
#include "platform/physics.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/text.h"
#include "platform/time.h"
#include "platform/widgets.h"
#include "services/live_binding.h"
#include "services/relay_client.h"

namespace headless {
using namespace engine;

namespace {
// The script is outside text: every number is read whole and held to what the game can take
// (a screen of 2147483647 pixels or "seconds 1e30" is a malformed line, not an overflow).
constexpr int kMaxScreen = 16384;      // pixels on a side
constexpr float kMaxCoordinate = 1e5f;  // touch positions, pixels
// Comes to 2,160,000 frames, which fits an int. The same cap bounds "seconds", at 36,000, and the
// limits of the wait commands.
constexpr int kMaxFramesPerLine = 10 * 60 * 60 * 60;  // ten hours of game time
constexpr float kMaxClockStep = 1e9f;  // seconds of wall-clock time (about 31 years)
constexpr float kMaxPace = 1000;       // game seconds per wall-clock second

// engine::text's whole-text reads, in the out-parameter form the command table uses.
bool FloatIn(const std::string& s, float& v, float low = -std::numeric_limits<float>::max(),
                float high = std::numeric_limits<float>::max()) {
    // On refused text v keeps its old value, and the caller must look at the result before using
    // it.
    auto r = text::ParseFloat(s, low, high);
    if (r) v = *r;
    return bool(r);
}
bool IntIn(const std::string& s, int& v, int low = std::numeric_limits<int>::min(),
              int high = std::numeric_limits<int>::max()) {
    auto r = text::ParseInt(s, low, high);
    if (r) v = *r;
    return bool(r);
}
bool CoordinateIn(const std::string& s, float& v) { return FloatIn(s, v, -kMaxCoordinate, kMaxCoordinate); }

std::string Col(Color c) { return fmt::format("{} {} {} {}", c.r, c.g, c.b, c.a); }

// A material's parameters on one line: shader, colour, texture, then the named floats,
// colours and textures in name order.
std::string DescribeMaterial(const Material& m) {
    // An empty texture prints as a marker, so the words after it keep their places on the line.
    std::string out = fmt::format("shader {} color {} texture {}", m.shader, Col(m.color),
                                  m.texture.empty() ? "<none>" : m.texture);
    // Copying into a std::map sorts by name whatever the container's own order, so the same
    // material gives the same line in each run.
    for (auto& [k, v] : std::map<std::string, float>(m.floats.begin(), m.floats.end()))
        out += fmt::format(" float {} {}", k, v);
    for (auto& [k, v] : std::map<std::string, Color>(m.colors.begin(), m.colors.end()))
        out += fmt::format(" color {} {}", k, Col(v));
    for (auto& [k, v] : std::map<std::string, std::string>(m.textures.begin(), m.textures.end()))
        out += fmt::format(" texture {} {}", k, v.empty() ? "<none>" : v);
    return out;
}

// A material by its scene name, else the material of the named object's renderer.
std::shared_ptr<Material> FindMaterial(const std::string& name) {
    // The active scene comes first and wins when both hold a material of this name. Either scene
    // may be null.
    for (Scene* sc : {Engine::ActiveScene(), Engine::PersistentScene()}) {
        if (!sc) continue;
        auto it = sc->materials.find(name);
        if (it != sc->materials.end()) return it->second;
    }
    Object* o = Engine::FindIncludingInactive(name);
    auto* r = o ? o->Get<MeshRenderer>() : nullptr;
    return r ? r->material : nullptr;
}

// The rest of the line after the first `words` words, as typed.
std::string Rest(const std::string& line, int words) {
    // Each round skips the blanks before a word and then the word itself. Trailing blanks are
    // kept: "type  a b " with one word skipped gives "a b ". Since i stops at the line's length, a
    // line with too few words gives an empty text.
    size_t i = 0;
    for (int w = 0; w < words; ++w) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    }
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    return line.substr(i);
}

// Answers are read line by line, so a line break inside a value must not split one.
std::string OneLine(std::string s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

// Finds inactive objects too, which lets the queries tell a hidden object from one that does not
// exist.
Object* FindAny(const std::string& name) { return Engine::FindIncludingInactive(name); }
}  // namespace

Runner::Runner(Options options) : options_(std::move(options)) {
    Log::SetEcho(options_.echoLog);
    Resources::SetRoot(options_.assetsDir);
    Resources::ClearSearchRoots();  // each run names its own picture and sound folders
    for (auto& d : options_.pictureDirs) Resources::AddPictureRoot(d);
    for (auto& d : options_.soundDirs) Resources::AddSoundRoot(d);
    // An empty dataDir leaves the folder that Device already has.
    if (!options_.dataDir.empty()) Device::SetPrivateFilesDir(options_.dataDir);
    // Links the game opens become log lines, so a script can check them with "log".
    Links::SetRecorder([](const std::string& url) { Log::Info("Opened URL: " + url); });
    Http::UseDefaultTransport();
    Engine::Init(true, 60);
    // Both registrations are done before any scene can load, since Start needs a finished Runner.
    RegisterGameComponents();
    RegisterDemoComponents();
    Engine::SetSceneList(options_.scenes);
    if (options_.live) {
        live::Install();
        // Remembered so that the destructor uninstalls the live link only if this Runner installed
        // it.
        live_ = true;
    }
    Pace(options_.pace);
}

// The engine stops first, while the live link and Http are still up, so its shutdown cannot find
// them gone. Http goes last.
Runner::~Runner() {
    Engine::Shutdown();
    if (live_) live::Uninstall();
    Http::Shutdown();
}

// A run bounded in frames (the fuzzer's, a benchmark's) is about cost, never about meeting a
// live peer: it does not wait for the wall clock.
void Runner::Pace(float factor) {
    pace_ = options_.frameLimit == 0 ? factor : 0;
    // Frame deadlines count from this pair, so each change of pace starts afresh. With the old
    // pair, 600 frames run unpaced would count as ten seconds of play at pace 1, and the next
    // frame would wait for that moment.
    pacedFrom_ = framesRun_;
    pacedAt_ = std::chrono::steady_clock::now();
}

// Tests the condition before each frame, so one that already holds costs no frames and a limit of
// 0 only looks. The result is the number of frames run, not whether the condition was met: callers
// test it again for that.
int Runner::FramesUntil(const std::function<bool()>& done, int limit) {
    int ran = 0;
    while (!done() && ran < limit && !Device::QuitRequested()) {
        const int64_t before = framesRun_;
        Frames(1);
        // Without this, the loop would go on counting frames that were never run.
        if (framesRun_ == before) break;  // the run's frame limit is reached
        ++ran;
    }
    return ran;
}

bool Runner::Start(int sceneIndex, std::ostream& out) {
    if (started_) {
        out << "error: already started\n";
        return false;
    }
    // Set before loading, so a failed load also counts as the one start this Runner gets.
    started_ = true;
    if (!Engine::LoadSceneNow(sceneIndex)) {
        out << "error: the scene could not be loaded\n";
        return false;
    }
    return true;
}

// May run fewer than n frames: it stops when the game asks to quit or the run's total reaches
// frameLimit, where 0 means no limit.
void Runner::Frames(int n) {
    for (int i = 0; i < n && !Device::QuitRequested(); ++i) {
        if (options_.frameLimit > 0 && framesRun_ >= options_.frameLimit) return;
        ++framesRun_;
        // The deadline is measured from the start of the pace, not from the previous frame, so
        // small delays do not add up and a late frame runs at once. At pace 2, frame 120 is due
        // 120 × 1e6 / 120 microseconds, or one second, after the start.
        if (pace_ > 0)  // a live peer runs on the wall clock: this frame waits for its moment
            std::this_thread::sleep_until(
                pacedAt_ + std::chrono::microseconds(int64_t(double(framesRun_ - pacedFrom_) * 1e6 / (60.0 * pace_))));
        // The step is the same whether paced or not: pace changes how long a frame waits, not how
        // much game time it covers.
        Engine::RunFrame(1.0f / 60.0f);
        if (options_.afterFrame) options_.afterFrame();
    }
}

// Runs one command. False means the line was wrong or could not be carried out, with the reason
// already written to out; blank and comment lines count as success.
bool Runner::RunLine(const std::string& raw, std::ostream& out) {
    std::string line = raw;
    // A comment needs a blank before its #, so "text Score # goals" becomes "text Score" while a #
    // inside a word stays. Lines beginning with "type" are left whole, because the # may be part
    // of what is typed.
    if (auto hash = line.find(" #"); hash != std::string::npos && line.rfind("type", 0) != 0) line.erase(hash);
    auto w = text::Words(line);
    if (w.empty() || w[0][0] == '#') return true;
    const std::string& cmd = w[0];
    auto bad = [&](const char* usage) {
        out << "error: " << usage << "\n";
        return false;
    };
    // Filled by the checks of each command below, and read only once those checks have passed.
    float a, b;
    int i1, n;

    // Set-up before start.
    if (cmd == "screen") {
        // The word count is tested first: || stops there, so w[1] to w[3] are not touched on a
        // short line. The other commands rely on the same order.
        if (w.size() != 4 || !IntIn(w[1], i1, 1, kMaxScreen) || !IntIn(w[2], n, 1, kMaxScreen) ||
            !FloatIn(w[3], a, 1, 10000))
            return bad("screen WIDTH HEIGHT DPI (1 to 16384 pixels, DPI 1 to 10000)");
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
        // Read as 64 bits because the upper half of the 32-bit unsigned range does not fit an int.
        auto seed = w.size() == 2 ? text::ParseInt64(w[1]) : std::nullopt;
        if (!seed || *seed < 0 || *seed > int64_t(std::numeric_limits<uint32_t>::max()))
            return bad("seed NUMBER (0 to 4294967295)");
        Random::Seed(unsigned(*seed));
        return true;
    }
    if (cmd == "date") {  // the wall-clock date and time the game sees, en-US form
        DateTime d;
        // The date contains blanks, so it is taken as the rest of the line rather than as single
        // words.
        if (!ParseEnUs(Rest(raw, 1), d)) return bad("date M/D/YYYY H:MM:SS AM|PM");
        WallClock::SetOverride(d);
        return true;
    }
    if (cmd == "start") {
        int index = 0;
        if (w.size() == 2 && !IntIn(w[1], index)) return bad("start [SCENE-INDEX]");
        return Start(index, out);
    }
    // The commands above work before and after the start; those below need it.
    if (!started_) return bad("start the game first (\"start\")");

    // Time.
    if (cmd == "frames") {
        if (w.size() != 2 || !IntIn(w[1], n, 0, kMaxFramesPerLine)) return bad("frames N");
        Frames(n);
        return true;
    }
    if (cmd == "seconds") {
        if (w.size() != 2 || !FloatIn(w[1], a, 0, kMaxFramesPerLine / 60.0f)) return bad("seconds S");
        // Rounded to whole frames: "seconds 2.5" runs 150, "seconds 0.02" (1.2 frames) runs 1 and
        // "seconds 0.005" (0.3) runs none.
        Frames(text::ToInt(std::nearbyint(a * 60), 0, kMaxFramesPerLine));
        return true;
    }
    // Touches.
    if (cmd == "down" || cmd == "move" || cmd == "up") {
        if (w.size() != 4 || !IntIn(w[1], i1, 0, 9) || !CoordinateIn(w[2], a) || !CoordinateIn(w[3], b))
            return bad("down|move|up FINGER X Y (finger 0 to 9)");
        // These only queue the touch. No frame runs here, unlike in swipe and press, so the script
        // must follow with "frames" or "seconds".
        if (cmd == "down") Input::QueueDown(i1, {a, b});
        else if (cmd == "move") Input::QueueMove(i1, {a, b});
        else Input::QueueUp(i1, {a, b});
        return true;
    }
    if (cmd == "cancel") {
        if (w.size() != 2 || !IntIn(w[1], i1, 0, 9)) return bad("cancel FINGER");
        Input::QueueCancel(i1);
        return true;
    }
    if (cmd == "swipe") {  // finger 0 from (x1,y1) to (x2,y2) over N frames, then lifted
        float x2, y2;
        if (w.size() != 6 || !CoordinateIn(w[1], a) || !CoordinateIn(w[2], b) || !CoordinateIn(w[3], x2) ||
            !CoordinateIn(w[4], y2) || !IntIn(w[5], n, 1, 3600))
            return bad("swipe X1 Y1 X2 Y2 FRAMES");
        // The whole swipe takes FRAMES + 2 frames: one for the touch, one for each move and one
        // for the lift.
        Input::QueueDown(0, {a, b});
        Frames(1);
        for (int k = 1; k <= n; ++k) {
            // Starts at 1/n and ends at 1, so the last move reaches the end point before the lift.
            // From x = 100 to 200 in 4 frames, the moves are at 125, 150, 175 and 200.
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
        // Unlike a query, a press with no target fails the line and so ends the script.
        if (!o || !UI::ScreenPointOf(o, p)) {
            out << "error: no object \"" << w[1] << "\" to press\n";
            return false;
        }
        // The press is given both to Input as a touch and to UI as a pointer. The point is worked
        // out once, so the release lands where the press did even if the object moved in the frame
        // between.
        Input::QueueDown(0, p);
        UI::PointerDown(0, p);
        Frames(1);
        Input::QueueUp(0, p);
        UI::PointerUp(0, p);
        Frames(1);
        return true;
    }
    if (cmd == "type") {
        // Uses the raw line, so blanks inside and after the text are typed too.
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
        // Focus is lost before the pause, and "resume" undoes the two in the opposite order.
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
        // A negative number turns the clock back.
        if (w.size() != 2 || !FloatIn(w[1], a, -kMaxClockStep, kMaxClockStep)) return bad("advance-clock SECONDS");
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
        // The marker stands both for a missing object and for one without a Text; neither is an
        // error.
        out << "text " << w[1] << " " << (t ? OneLine(t->text) : std::string("<none>")) << "\n";
        return true;
    }
    if (cmd == "color") {
        if (w.size() != 2) return bad("color NAME");
        Object* o = FindAny(w[1]);
        Color col;
        bool found = false;
        if (o) {
            // The first component found decides: an Image hides a Text on the same object, and
            // either hides the renderer.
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
    if (cmd == "wait-requests") {  // frame by frame until no web request is pending, up to a limit
        // 600 frames are ten seconds of game time, the default for all the wait commands.
        int limit = 600;
        if (w.size() > 2 || (w.size() == 2 && !IntIn(w[1], limit, 0, kMaxFramesPerLine)))
            return bad("wait-requests [MAX-FRAMES]");
        auto idle = [] { return Http::ActiveCount() == 0; };
        const int ran = FramesUntil(idle, limit);
        // Tested again because the frame count does not tell why the wait ended. A wait that runs
        // out prints "pending" and still succeeds, so the script goes on.
        out << fmt::format("wait-requests {} {}\n", idle() ? "done" : "pending", ran);
        return true;
    }
    if (cmd == "pace") {  // the virtual clock waits for the wall clock, frame by frame
        if (w.size() != 2 || !FloatIn(w[1], a, 0, kMaxPace)) return bad("pace FACTOR (game seconds per wall-clock second, 0 to 1000; 0: off)");
        Pace(a);
        return true;
    }
    if (cmd == "live") {  // the live link: state, own id, peer's id
        RelayClient* r = live::Relay();
        // With no relay there is a single word; otherwise an empty id prints as "-" to keep the
        // number of words fixed.
        if (!r) out << "live none\n";
        else
            out << fmt::format("live {} {} {}\n", RelayClient::StateName(r->state()),
                               r->Gcid().empty() ? "-" : r->Gcid(), r->Peer().empty() ? "-" : r->Peer());
        return true;
    }
    if (cmd == "wait-live") {  // frames until the live link is in a state, up to a limit
        int limit = 600;
        static const char* const kUsage = "wait-live ready|matched|unmatched|quiet [MAX-FRAMES]";
        if (w.size() < 2 || w.size() > 3 || (w.size() == 3 && !IntIn(w[2], limit, 0, kMaxFramesPerLine)))
            return bad(kUsage);
        const std::string want = w[1];
        std::function<bool()> holds;
        // Each test asks for the relay anew, since it may be null. "ready" and "matched" need a
        // relay, whereas "unmatched" and "quiet" also hold when there is none.
        if (want == "ready") holds = [] { return live::Relay() && live::Relay()->RealtimeAvailable(); };
        else if (want == "matched")
            holds = [] { return live::Relay() && live::Relay()->state() == RelayClient::State::Matched; };
        else if (want == "unmatched")
            holds = [] { return !live::Relay() || live::Relay()->state() != RelayClient::State::Matched; };
        else if (want == "quiet") holds = [] { return !live::Relay() || live::Relay()->Quiet(); };
        else return bad(kUsage);
        const int ran = FramesUntil(holds, limit);
        out << fmt::format("wait-live {} {}\n", holds() ? "done" : "pending", ran);
        return true;
    }
    if (cmd == "wait-text") {  // frames until the named text shows TEXT (one word), up to a limit
        int limit = 600;
        if (w.size() < 3 || w.size() > 4 || (w.size() == 4 && !IntIn(w[3], limit, 0, kMaxFramesPerLine)))
            return bad("wait-text NAME TEXT [MAX-FRAMES]");
        const std::string name = w[1], want = w[2];
        // The object is looked up again for each test, so it may appear or be replaced while
        // waiting. The match is exact, and as TEXT is a single word, a text containing blanks
        // cannot match.
        auto shows = [&name, &want] {
            Object* o = FindAny(name);
            Text* t = o ? o->Get<Text>() : nullptr;
            return t && t->text == want;
        };
        const int ran = FramesUntil(shows, limit);
        out << fmt::format("wait-text {} {}\n", shows() ? "done" : "pending", ran);
        return true;
    }
    if (cmd == "wait-active") {  // frames until the named object is active, up to a limit
        int limit = 600;
        if (w.size() < 2 || w.size() > 3 || (w.size() == 3 && !IntIn(w[2], limit, 0, kMaxFramesPerLine)))
            return bad("wait-active NAME [MAX-FRAMES]");
        const std::string name = w[1];
        auto active = [&name] {
            Object* o = FindAny(name);
            return o && o->activeInHierarchy();
        };
        const int ran = FramesUntil(active, limit);
        out << fmt::format("wait-active {} {}\n", active() ? "done" : "pending", ran);
        return true;
    }
    if (cmd == "rotation" || cmd == "scale") {  // world Euler angles in degrees (to 0.001); local scale
        if (w.size() != 2) return bad("rotation|scale NAME");
        Object* o = FindAny(w[1]);
        if (!o) out << cmd << " " << w[1] << " <none>\n";
        else if (cmd == "scale") {
            Vec3 v = o->transform.localScale;
            out << fmt::format("scale {} {} {} {}\n", w[1], v.x, v.y, v.z);
        } else {
            Vec3 e = o->transform.eulerAngles();
            // Rounding -0.0001 gives -0, and adding 0.0 turns that into plain 0.
            auto deg = [](float a) { return std::round(a * 1000.0f) / 1000.0f + 0.0f; };  // no "-0"
            out << fmt::format("rotation {} {} {} {}\n", w[1], deg(e.x), deg(e.y), deg(e.z));
        }
        return true;
    }
    if (cmd == "size") {  // a widget's rectangle size (beyond its anchors' span)
        if (w.size() != 2) return bad("size NAME");
        Object* o = FindAny(w[1]);
        if (!o || !o->hasRect) out << "size " << w[1] << " <none>\n";
        else out << fmt::format("size {} {} {}\n", w[1], o->rect.sizeDelta.x, o->rect.sizeDelta.y);
        return true;
    }
    if (cmd == "picture") {  // an image's picture, else the main texture of a renderer's material
        if (w.size() != 2) return bad("picture NAME");
        Object* o = FindAny(w[1]);
        std::string pic = "<none>";
        if (auto* img = o ? o->Get<Image>() : nullptr) pic = img->picture.empty() ? "<empty>" : img->picture;
        else if (auto* r = o ? o->Get<MeshRenderer>() : nullptr; r && r->material)
            pic = r->material->texture.empty() ? "<empty>" : r->material->texture;
        out << "picture " << w[1] << " " << pic << "\n";
        return true;
    }
    if (cmd == "font-size") {
        if (w.size() != 2) return bad("font-size NAME");
        Object* o = FindAny(w[1]);
        Text* t = o ? o->Get<Text>() : nullptr;
        out << "font-size " << w[1] << " " << (t ? std::to_string(t->fontSize) : std::string("<none>")) << "\n";
        return true;
    }
    if (cmd == "material") {  // by material name, or the material of the named object's renderer
        if (w.size() != 2) return bad("material NAME");
        auto m = FindMaterial(w[1]);
        out << "material " << w[1] << " " << (m ? DescribeMaterial(*m) : std::string("<none>")) << "\n";
        return true;
    }
    if (cmd == "source") {  // a sound source (the looping music and crowd): clip, volume, playing
        if (w.size() != 2) return bad("source NAME");
        Object* o = FindAny(w[1]);
        AudioSource* a = o ? o->Get<AudioSource>() : nullptr;
        if (!a) out << "source " << w[1] << " <none>\n";
        else
            out << fmt::format("source {} {} {} {}{}\n", w[1], a->clip.empty() ? "<none>" : a->clip, a->volume,
                               a->isPlaying() ? "playing" : "stopped", a->loop ? " loop" : "");
        return true;
    }
    if (cmd == "save") {  // save KEY TYPE
        if (w.size() != 3) return bad("save KEY int|float|bool|text|date");
        std::string v;
        // TYPE picks which Saver getter reads the key. If that getter throws, its message becomes
        // the answer and the script continues, whereas an unknown TYPE is a malformed line.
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
        // Closes the list, so a reader knows where it ends even when there were no lines. "sounds"
        // does the same.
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
    // RunScript stops at "quit" before it gets here; this keeps the word valid for callers that
    // use RunLine directly.
    if (cmd == "quit") return true;
    // Asked only after the built-in commands, so it can add names but not replace one. Its return
    // value says whether it knew the command, and ok becomes the line's result.
    if (options_.extraCommand) {
        bool ok = true;
        if (options_.extraCommand(w, out, ok)) return ok;
    }
    return bad(("unknown command \"" + cmd + "\"").c_str());
}

// Returns 0 at the end of the input, at "quit" or when the game asks to quit, and 2 at the first
// line that fails, without reading further.
int Runner::RunScript(std::istream& in, std::ostream& out) {
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // Lets scripts with Windows line endings run as well.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto w = text::Words(line);
        if (!w.empty() && w[0] == "quit") break;
        if (!RunLine(line, out)) {
            out << "error: line " << lineNo << ": " << line << "\n";
            return 2;
        }
        // A program driving the runner through a pipe gets each answer before it has to send the
        // next line.
        out.flush();
        if (Device::QuitRequested()) break;
    }
    return 0;
}

}  // namespace headless
