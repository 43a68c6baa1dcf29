// The friends screen's server answer ("friends.php": a result code, then the escaped name of the
// code's owner), handed to the friends screen of the real game scene.
#include "framework/menus.h"
#include "fuzz/fuzz_support.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Prepare("friend_answer");
    fuzz::GameScene();
    Menus::Menu->FriendCompleted(engine::text::Split(fuzz::Text(data, size), ':'));
    fuzz::RunFrames(2);
    fuzz::ForgetLog();
    return 0;
}
