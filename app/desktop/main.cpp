// The desktop game: a window running the engine on the device clock, drawn with OpenGL ES,
// with mouse, touch, keyboard and sound.
//
//   qv_desktop [--assets DIR] [--pictures DIR] [--sounds DIR] [--data-dir DIR]
//              [--scenes a.json,b.json] [--size WxH] [--log] [--server URL] [--ads SETTINGS]
//              plays the launch scene, which loads the game scene ("scenes/launch.json,
//              scenes/game.json"), unless --scenes names others; the
//              game server is URL, else $QV_SERVER_ROOT, else the local one (127.0.0.1:8080).
//              The window opens where the player left it (window.txt in the player's files;
//              --size opens a fresh one), never larger than its display; F11 or Alt+Enter
//              switches fullscreen. --ads sets the stand-in advert SDK ("fill_rate=0.5
//              rewarded_seconds=10", over $QV_ADS_SETTINGS); its adverts wait at their end
//              for the player's close button.
//   qv_desktop --script FILE --shots DIR   plays an input script of the headless runtime on
//              its virtual clock, drawing every frame; "shot NAME" writes DIR/NAME.png
//   qv_desktop --bench SECONDS [--bench-menus] [--bench-match] [--passes] [--bench-shot PNG]
//              frames per second of the first scene at 1280 × 720 (or --size), played on the virtual
//              clock with a fixed seed so every run draws the same frames; --bench-menus adds
//              a tree of old-style menu widgets over it, --bench-match plays a season match of
//              the game scene by mouse (a swipe every two seconds), --passes prints each pass's time,
//              --bench-shot writes the last frame
#include <SDL.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/demo_kicker.h"
#include "app/desktop/bench_menus.h"
#include "app/desktop/frontend.h"
#include "app/desktop/gl.h"
#include "app/desktop/session.h"
#include "app/headless_runner.h"
#include "career/saver.h"
#include "launch/game_components.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "services/server_url.h"

#ifndef QV_ASSETS_DIR
#define QV_ASSETS_DIR "assets"
#endif
#ifndef QV_GENERATED_DIR
#define QV_GENERATED_DIR ""
#endif

namespace {
using namespace engine;

const auto kProcessStart = std::chrono::steady_clock::now();  // as near the start as it gets

// A line of /proc/self/status ("VmRSS", "VmHWM") in megabytes; -1 where there is none.
double StatusMegabytes(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) {
            auto words = engine::text::Words(line.substr(key.size() + 1));
            auto kb = words.empty() ? std::nullopt : engine::text::ParseDouble(words[0]);
            return kb ? *kb / 1024 : -1;
        }
    return -1;
}

struct Args {
    headless::Options game;
    int width = 1280, height = 720;
    bool sizeGiven = false;  // --size wins over the remembered window
    std::string script, shots;
    double benchSeconds = 0;
    bool benchMenus = false, benchMatch = false, passes = false;
    std::string benchShot;  // the bench's last frame as a picture, to check what it drew
    std::string ads;        // the advert stand-in's settings words
    bool benchSound = false;  // the bench plays its sound too (SDL_AUDIODRIVER=dummy: silently)
    int quality = 0;        // the bench's picture quality (1 to 5; 0: the player's, else by the screen)
};

std::vector<std::string> SplitList(const std::string& s) {
    std::vector<std::string> out;
    for (auto& item : engine::text::Split(s, ','))
        if (!item.empty()) out.push_back(item);
    return out;
}

int Usage(int status) {
    std::cerr << "usage: qv_desktop [--assets DIR] [--pictures DIR] [--sounds DIR] [--data-dir DIR]\n"
                 "                  [--scenes a.json,b.json] [--size WxH] [--log] [--server URL] [--ads SETTINGS]\n"
                 "                  [--script FILE --shots DIR] [--bench SECONDS [--bench-menus] [--bench-match] [--passes] [--bench-shot PNG] [--quality 1-5] [--bench-sound]]\n";
    return status;
}

// A screenshot name is a plain file name: no folders, nothing hidden, nothing to escape.
bool SafeShotName(const std::string& n) {
    if (n.empty() || n.size() > 100 || n[0] == '.') return false;
    for (char c : n)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) return false;
    return true;
}

bool StartGame(const headless::Options& o, bool virtualClock = false, const std::function<void()>& beforeScene = {}) {
    std::string error;
    if (desktop::StartGame(o, virtualClock, error, beforeScene)) return true;
    std::cerr << error;
    return false;
}

void StopGame() { desktop::StopGame(); }

// The window's place between runs, among the player's own files.
std::string PlacementPath(const Args& a) {
    if (!a.game.dataDir.empty()) Device::SetPrivateFilesDir(a.game.dataDir);
    return (std::filesystem::path(Device::PrivateFilesDir()) / "window.txt").string();
}

int Play(const Args& a) {
    desktop::FrontendOptions fo;
    fo.window.width = a.width;
    fo.window.height = a.height;
    fo.window.fitDisplay = true;
    const std::string placementPath = PlacementPath(a);
    Log::SetEcho(false);  // the game's own log starts with the game; this warning is said once here
    desktop::WindowPlacement placed;
    if (!a.sizeGiven && desktop::LoadPlacement(placementPath, placed)) {
        fo.window.x = placed.x, fo.window.y = placed.y;
        fo.window.width = placed.width, fo.window.height = placed.height;
        fo.window.fullscreen = placed.fullscreen;
    }
    for (auto& l : Log::TakeLines()) std::cerr << "qv_desktop: " << l.text << "\n";
    desktop::Frontend fe;
    std::string error;
    if (!fe.Open(fo, error)) {
        std::cerr << "qv_desktop: " << error << "\n";
        return 1;
    }
    if (!StartGame(a.game)) return 1;
    const Uint64 freq = SDL_GetPerformanceFrequency();
    const double frameBudget = 1.0 / 60.0;
    Uint64 last = SDL_GetPerformanceCounter();
    while (true) {
        Uint64 start = SDL_GetPerformanceCounter();
        if (!desktop::PlayFrame(fe, float(double(start - last) / double(freq)))) break;
        last = start;
        if (Engine::Paused()) {
            SDL_Delay(50);  // a minimised game waits for its window
            continue;
        }
        // Without vsync (or with a fast display) the game still runs at most 60 frames a second.
        double spent = double(SDL_GetPerformanceCounter() - start) / double(freq);
        if (spent < frameBudget) SDL_Delay(Uint32((frameBudget - spent) * 1000));
    }
    desktop::SavePlacement(placementPath, fe.window().Placement());
    StopGame();
    fe.Close();
    return 0;
}

int Shots(Args a) {
    std::ifstream in(a.script);
    if (!in) {
        std::cerr << "cannot read " << a.script << "\n";
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(a.shots, ec);
    desktop::Frontend fe;
    bool failed = false;
    // The window opens at the first frame, at the screen size the script has set by then.
    auto ensureOpen = [&]() -> bool {
        if (fe.window().IsOpen() || failed) return !failed;
        desktop::FrontendOptions fo;
        fo.window.width = Device::ScreenWidth();
        fo.window.height = Device::ScreenHeight();
        fo.window.hidden = true;
        fo.window.resizable = false;
        fo.window.vsync = false;
        fo.audio = false;          // the script's "sounds" query reads the one-shots itself
        fo.followWindow = false;   // the script sets the screen
        std::string error;
        if (!fe.Open(fo, error)) {
            std::cerr << "qv_desktop: " << error << "\n";
            failed = true;
        }
        return !failed;
    };
    a.game.afterFrame = [&] {
        if (!ensureOpen()) return;
        SDL_PumpEvents();
        fe.Draw();
        fe.Present();
    };
    a.game.extraCommand = [&](const std::vector<std::string>& w, std::ostream& out, bool& ok) {
        if (w[0] != "shot") return false;
        ok = w.size() == 2 && SafeShotName(w[1]);
        if (!ok) {
            out << "error: shot NAME (letters, digits, '-', '_', '.')\n";
            return true;
        }
        std::string path = (std::filesystem::path(a.shots) / (w[1] + ".png")).string();
        ok = ensureOpen() && fe.Screenshot(path);
        if (!ok) out << "error: could not write " << path << "\n";
        return true;
    };
    int status;
    {
        headless::Runner runner(a.game);
        status = runner.RunScript(in, std::cout);
        fe.Close();
    }
    return failed ? 1 : status;
}

int Bench(const Args& a) {
    desktop::FrontendOptions fo;
    fo.window.width = a.sizeGiven ? a.width : 1280;
    fo.window.height = a.sizeGiven ? a.height : 720;
    fo.window.vsync = false;
    fo.window.resizable = false;
    fo.audio = a.benchSound;  // the mixer too, for the memory a player's game holds
    desktop::Frontend fe;
    std::string error;
    if (!fe.Open(fo, error)) {
        std::cerr << "qv_desktop: " << error << "\n";
        return 1;
    }
    // The same kicks in the same frames on every run: the figure measures drawing only.
    Random::Seed(1);
    headless::Options game = a.game;
    std::string benchData;
    if ((a.benchMatch || a.quality > 0) && game.dataDir.empty()) {
        // A save store of the bench's own: the player's is never touched.
        std::string tmpl = (std::filesystem::temp_directory_path() / "qv-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) return 1;
        game.dataDir = benchData = tmpl;
    }
    struct RemoveAtEnd {
        const std::string& dir;
        ~RemoveAtEnd() {
            std::error_code ignored;
            if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
        }
    } removeBenchData{benchData};
    // A returning player's main menu, for a season match by mouse clicks; the quality asked for
    // as the settings popup stores it.
    auto prepare = [&] {
        if (a.benchMatch) desktop::PrepareReturningPlayer("Kicker");
        if (a.quality > 0) Saver::VerifySaver(), Saver::Set("DesktopQuality", a.quality);
    };
    if (!StartGame(game, true, prepare)) return 1;
    auto quietFrame = [&] {
        fe.PumpEvents();
        Engine::RunFrame(0);
    };
    if (a.benchMatch) {
        // Into the match, past its countdown.
        std::string missing;
        if (!desktop::StartSeasonMatch(fe, quietFrame, missing)) {
            std::cerr << "qv_desktop: no " << missing << " to click on the way to the match\n";
            return 1;
        }
        for (int i = 0; i < 6 * 60; ++i) quietFrame();
    }
    if (a.benchMenus && !desktop::AddBenchMenus()) {
        for (auto& l : Log::TakeLines()) std::cerr << l.text << "\n";
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    long played = 0;
    auto frame = [&] {
        long n = played++;
        if (a.benchMatch) {
            // An upward swipe every two seconds, as the kicker plays.
            // Drawn for 1280 × 720 and scaled to the window.
            auto x = [&](long px) { return int(px * fo.window.width / 1280); };
            auto y = [&](long px) { return int(px * fo.window.height / 720); };
            long t = n % 120;
            if (t == 0) desktop::PushMouseMotion(x(640), y(570)), desktop::PushMouseButton(true, x(640), y(570));
            else if (t <= 12) desktop::PushMouseMotion(x(640 + t * 10 / 12), y(570 - t * 270 / 12));
            else if (t == 13) desktop::PushMouseButton(false, x(650), y(300));
        }
        fe.PumpEvents();
        if (a.benchMenus) desktop::TickBenchMenus(n);
        Engine::RunFrame(0);  // one sixtieth of a second of game time, however long drawing took
        fe.UpdateAudio();     // no mixer here, but the crowd still hears its cheer
        fe.Draw();
        glFinish();  // count finished frames, not queued ones
        fe.Present();
    };
    frame();
    const double firstFrame = std::chrono::duration<double>(Clock::now() - kProcessStart).count();
    for (int i = 1; i < 30; ++i) frame();  // warm-up: textures, meshes, texts, shaders
    fe.renderer().SetPassTiming(a.passes);
    long frames = 0;
    auto start = Clock::now();
    double elapsed = 0;
    while (elapsed < a.benchSeconds) {
        frame();
        ++frames;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    const char* threads = std::getenv("LP_NUM_THREADS");
    const char* driver = SDL_GetCurrentVideoDriver();
    std::cout << fmt::format("{:.1f} fps ({} frames in {:.2f} s, {}x{}, {}, video driver {}, LP_NUM_THREADS={}, {})\n",
                             double(frames) / elapsed, frames, elapsed, fo.window.width, fo.window.height,
                             fmt::format("{}{}{}", fmt::join(a.game.scenes, ","), a.benchMenus ? " with the menu tree" : "",
                                         a.benchMatch ? " during a season match" : ""),
                             driver ? driver : "?", threads ? threads : "unset",
                             reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    // What the process holds while it plays, and how soon its first frame was on the screen
    // (from the start of the process: loading the scene, the window, the first drawing).
    std::cout << fmt::format("resident {:.0f} MB (peak {:.0f} MB); first frame {:.2f} s after the start\n",
                             StatusMegabytes("VmRSS"), StatusMegabytes("VmHWM"), firstFrame);
    if (!a.benchShot.empty() && !fe.Screenshot(a.benchShot)) std::cerr << "could not write " << a.benchShot << "\n";
    if (a.passes)
        for (auto& [name, ms] : fe.renderer().PassTimes())
            std::cout << fmt::format("  {:8.3f} ms/frame  {}\n", ms / double(std::max(frames, 1L)), name);
    StopGame();
    fe.Close();
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    SetDefaultServerRoot(kLocalServerRoot);  // qv_server on this machine, at its default address
    Args a;
    a.game.assetsDir = QV_ASSETS_DIR;
    if (std::string(QV_GENERATED_DIR).size()) {
        a.game.pictureDirs.push_back(std::string(QV_GENERATED_DIR) + "/pictures");
        a.game.soundDirs.push_back(std::string(QV_GENERATED_DIR) + "/sounds");
    }
    a.game.scenes = {"scenes/launch.json", "scenes/game.json"};
    bool scenesGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << arg << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--assets") a.game.assetsDir = value();
        else if (arg == "--pictures") a.game.pictureDirs.push_back(value());
        else if (arg == "--sounds") a.game.soundDirs.push_back(value());
        else if (arg == "--data-dir") a.game.dataDir = value();
        else if (arg == "--scenes") a.game.scenes = SplitList(value()), scenesGiven = true;
        else if (arg == "--log") a.game.echoLog = true;
        else if (arg == "--ads") a.ads = value();
        else if (arg == "--server") {
            const std::string root = value();
            if (!engine::text::StartsWith(root, "http://") && !engine::text::StartsWith(root, "https://")) return Usage(2);
            SetServerRoot(root);
        } else if (arg == "--script") a.script = value();
        else if (arg == "--shots") a.shots = value();
        else if (arg == "--size") {
            const auto wh = engine::text::Split(value(), 'x');
            auto w = wh.size() == 2 ? engine::text::ParseInt(wh[0], 64, 16384) : std::nullopt;
            auto h = wh.size() == 2 ? engine::text::ParseInt(wh[1], 64, 16384) : std::nullopt;
            if (!w || !h) return Usage(2);
            a.width = *w;
            a.height = *h;
            a.sizeGiven = true;
        } else if (arg == "--bench") {
            auto s = engine::text::ParseDouble(value());
            if (!s || *s <= 0) return Usage(2);
            a.benchSeconds = *s;
        } else if (arg == "--bench-menus") a.benchMenus = true;
        else if (arg == "--bench-match") a.benchMatch = true;
        else if (arg == "--passes") a.passes = true;
        else if (arg == "--bench-sound") a.benchSound = true;
        else if (arg == "--bench-shot") a.benchShot = value();
        else if (arg == "--quality") {
            auto q = engine::text::ParseInt(value(), 1, 5);
            if (!q) return Usage(2);
            a.quality = *q;
        }
        else if (arg == "--help" || arg == "-h") return Usage(0);
        else {
            std::cerr << "unknown option " << arg << "\n";
            return Usage(2);
        }
    }
    // The bench's figure is the demo scene's unless a scene list is given.
    if (a.benchSeconds > 0 && !scenesGiven) a.game.scenes = {"scenes/demo.json"};
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::cerr << "qv_desktop: " << SDL_GetError() << "\n";
        return 1;
    }
    // Only a player at the window closes adverts; a script or the bench lets them run out.
    const bool interactive = a.script.empty() && a.shots.empty() && a.benchSeconds <= 0;
    desktop::UseAdsSettings(a.ads, interactive);
    int status;
    if (!a.script.empty() || !a.shots.empty()) {
        if (a.script.empty() || a.shots.empty()) return Usage(2);
        status = Shots(a);
    } else if (a.benchSeconds > 0) {
        status = Bench(a);
    } else {
        status = Play(a);
    }
    SDL_Quit();
    return status;
}
