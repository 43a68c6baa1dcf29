// The headless runtime: loads a scene and plays it frame by frame on the virtual clock,
// reading commands and queries from an input script (see README.md, "Headless runtime").
//
//   qv_headless [--assets DIR] [--pictures DIR] [--sounds DIR] [--data-dir DIR]
//               [--scenes a.json,b.json] [--log] [--server URL] [--pace] [SCRIPT | -]
//
// The scene list defaults to the launch scene (index 0, "scenes/launch.json") and the game
// scene it loads (index 1, "scenes/game.json"), with the generated pictures and sounds;
// `start 1` (or --scenes scenes/game.json) starts the game scene directly. Without a script
// (and without --scenes) it plays the demo scene for 20 seconds and prints what happened. The
// game server is URL, else $QV_SERVER_ROOT, else the production server; the live-match relay is
// $QV_RELAY_URL, else the server's "/relay". --pace keeps the virtual clock to the wall clock
// (a live peer plays in real time), as the script line `pace 1` does.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/headless_runner.h"
#include "platform/text.h"
#include "services/server_url.h"

#ifndef QV_ASSETS_DIR
#define QV_ASSETS_DIR "assets"
#endif
#ifndef QV_GENERATED_DIR
#define QV_GENERATED_DIR ""
#endif

static std::vector<std::string> SplitList(const std::string& s) {
    std::vector<std::string> out;
    for (auto& item : engine::text::Split(s, ','))
        if (!item.empty()) out.push_back(item);
    return out;
}

static const char* kDemoScript =
    "screen 960 640 163\n"
    "start 0\n"
    "seconds 20\n"
    "log\n"
    "text Score\n";

int main(int argc, char** argv) {
    headless::Options opt;
    opt.assetsDir = QV_ASSETS_DIR;
    if (std::string(QV_GENERATED_DIR).size()) {
        opt.pictureDirs.push_back(std::string(QV_GENERATED_DIR) + "/pictures");
        opt.soundDirs.push_back(std::string(QV_GENERATED_DIR) + "/sounds");
    }
    opt.scenes = {"scenes/launch.json", "scenes/game.json"};
    opt.live = true;
    bool scenesGiven = false;
    std::string scriptPath;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* flag) -> std::string {
            if (i + 1 >= argc) {
                std::cerr << flag << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--assets") opt.assetsDir = value("--assets");
        else if (a == "--pictures") opt.pictureDirs.push_back(value("--pictures"));
        else if (a == "--sounds") opt.soundDirs.push_back(value("--sounds"));
        else if (a == "--data-dir") opt.dataDir = value("--data-dir");
        else if (a == "--scenes") opt.scenes = SplitList(value("--scenes")), scenesGiven = true;
        else if (a == "--log") opt.echoLog = true;
        else if (a == "--pace") opt.pace = 1;
        else if (a == "--server") {
            const std::string root = value("--server");
            if (!engine::text::StartsWith(root, "http://") && !engine::text::StartsWith(root, "https://")) {
                std::cerr << "--server needs an http:// or https:// address\n";
                return 2;
            }
            SetServerRoot(root);
        } else if (a == "--help" || a == "-h") {
            std::cout << "usage: qv_headless [--assets DIR] [--pictures DIR] [--sounds DIR] [--data-dir DIR]\n"
                         "                   [--scenes a.json,b.json] [--log] [--server URL] [--pace]\n"
                         "                   [SCRIPT | -]\n";
            return 0;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            std::cerr << "unknown option " << a << "\n";
            return 2;
        } else scriptPath = a;
    }
    if (scriptPath.empty() && !scenesGiven) opt.scenes = {"scenes/demo.json"};
    headless::Runner runner(opt);
    if (scriptPath.empty()) {
        std::istringstream demo(kDemoScript);
        return runner.RunScript(demo, std::cout);
    }
    if (scriptPath == "-") return runner.RunScript(std::cin, std::cout);
    std::ifstream in(scriptPath);
    if (!in) {
        std::cerr << "cannot read " << scriptPath << "\n";
        return 2;
    }
    return runner.RunScript(in, std::cout);
}
