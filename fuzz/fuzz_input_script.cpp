// The headless runtime's input script, against the demo scene, with at most 240 frames for
// the whole input so that "frames 1000000" costs no more than any other line.
#include <sstream>

#include "app/headless_runner.h"
#include "fuzz/fuzz_support.h"
#include "platform/device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Prepare("input_script");
    headless::Options o;
    o.assetsDir = QV_ASSETS_DIR;
    o.scenes = {"scenes/demo.json"};
    o.dataDir = engine::Device::PrivateFilesDir();
    o.frameLimit = 240;
    {
        headless::Runner runner(o);
        std::istringstream in(fuzz::Text(data, size));
        std::ostringstream out;
        runner.RunScript(in, out);
    }
    fuzz::ForgetLog();
    return 0;
}
