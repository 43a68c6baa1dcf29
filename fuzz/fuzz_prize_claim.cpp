// The prize claim's server answer ("claiming.php": fields split at ":", the first 1 when the
// prize is granted), handed to the store of the real game scene, started once.
#include <cstdlib>
#include <sstream>

#include "app/headless_runner.h"
#include "framework/menus.h"
#include "fuzz/fuzz_support.h"
#include "platform/device.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Prepare("prize_claim");
    static headless::Runner* runner = [] {
        headless::Options o;
        o.assetsDir = QV_ASSETS_DIR;
        o.scenes = {"scenes/game.json"};
        o.dataDir = engine::Device::PrivateFilesDir();
        auto* r = new headless::Runner(o);  // lives as long as the process
        std::istringstream in("start\nseconds 3\n");
        std::ostringstream out;
        if (r->RunScript(in, out) != 0 || !Menus::Menu) fuzz::Broken("the game scene did not start: " + out.str());
        std::atexit([] { delete runner; });  // the engine ends before the process's globals
        return r;
    }();
    Menus::Menu->DataLoaded(engine::text::Split(fuzz::Text(data, size), ':'));
    std::ostringstream out;
    runner->RunLine("frames 2", out);
    fuzz::ForgetLog();
    return 0;
}
