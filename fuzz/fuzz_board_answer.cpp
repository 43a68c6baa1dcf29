// The leaderboard screen's server answer ("Boards.php": TOP:AROUND:OFFSET, lines
// "ESCAPED_NAME-SCORE" joined by ","), handed to the screen of the real game scene.
#include "framework/menus.h"
#include "fuzz/fuzz_support.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Prepare("board_answer");
    fuzz::GameScene();
    Menus::Menu->LeaderboardsGotScores(engine::text::Split(fuzz::Text(data, size), ':'));
    fuzz::RunFrames(2);
    fuzz::ForgetLog();
    return 0;
}
