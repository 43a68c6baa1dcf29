/*
 * Gives every input of one process the same data folder and the same running game. Prepare must
 * come first, because GameScene takes its data folder from the device setting made there.
 * RunFrames goes through GameScene, so it starts the game if none is running yet. State one input
 * leaves in that game can still be there for the next.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <sstream>

#include "app/headless_runner.h"
#include "framework/menus.h"
#include "platform/device.h"
#include "platform/log.h"
#include "services/server_url.h"

namespace fuzz {

void Prepare(const char* target) {
    static bool done = false;
    if (done) return;
    done = true;
    engine::Log::SetEcho(false);
    // The process id keeps two runs of the same target at once from deleting each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / (std::string("qv-fuzz-") + target + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    engine::Device::SetPrivateFilesDir(dir.string());
    // The game scene's unlock check and the store's claims reach no real server: a loopback
    // port where nothing listens refuses them at once.
    SetServerRoot("http://127.0.0.1:1");
    // Exit handlers run in reverse order, so this one, registered before GameScene's, removes the
    // folder only after the runner is deleted.
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(engine::Device::PrivateFilesDir(), ec);
    });
}

headless::Runner& GameScene() {
    static headless::Runner* runner = [] {
        headless::Options o;
        o.assetsDir = QV_ASSETS_DIR;
        o.scenes = {"scenes/game.json"};
        o.dataDir = engine::Device::PrivateFilesDir();
        auto* r = new headless::Runner(o);
        std::istringstream in("start\nseconds 3\n");
        std::ostringstream out;
        if (r->RunScript(in, out) != 0 || !Menus::Menu) Broken("the game scene did not start: " + out.str());
        std::atexit([] { delete runner; });  // the engine ends before the process's globals
        return r;
    }();
    return *runner;
}

void RunFrames(int frames) {
    std::ostringstream out;
    GameScene().RunLine("frames " + std::to_string(frames), out);
}

void ForgetLog() {
    engine::Log::TakeLines();
    engine::Log::Clear();
}

void Broken(const std::string& what) {
    std::fprintf(stderr, "fuzz: rule broken: %s\n", what.c_str());
    // An abort skips the exit handlers, so the temporary folder stays behind.
    std::abort();
}

}  // namespace fuzz
