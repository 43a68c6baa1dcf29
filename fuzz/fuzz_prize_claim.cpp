// The prize claim's server answer ("claiming.php": fields split at ":", the first 1 when the
// prize is granted), handed to the store of the real game scene, started once.
#include "framework/menus.h"
#include "fuzz/fuzz_support.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Prepare("prize_claim");
    fuzz::GameScene();
    Menus::Menu->DataLoaded(engine::text::Split(fuzz::Text(data, size), ':'));
    fuzz::RunFrames(2);
    fuzz::ForgetLog();
    return 0;
}
