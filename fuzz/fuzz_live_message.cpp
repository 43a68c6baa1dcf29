// A live peer's envelope ("object~~_~~_~~method~~_~~_~~argument"), handed to the running game
// scene while a participant-list start is being arranged, and the same text read as a welcome.
// Whatever comes, a participant taken into the list has what the match start reads: a seed of
// -1000 to 1000 other than 0, a 3-character key, a service id, and a clean one-line name; and
// nothing reaches the peer because of it but the live match's own answers.
#include <string>

#include "framework/menus.h"
#include "fuzz/fuzz_support.h"
#include "platform/text.h"

namespace {
void Check(const OnlinePlayer& p) {
    if (p.Seed == 0 || p.Seed < -1000 || p.Seed > 1000) fuzz::Broken("a participant's seed the wind cannot use");
    if (p.Key.size() != 3) fuzz::Broken("a participant's key that is not 3 characters");
    if (p.GCID.empty() || p.GCID.size() > 64) fuzz::Broken("a participant without a service id");
    if (p.Name != engine::text::StripControl(p.Name) || p.Name.find_first_of(",:") != std::string::npos)
        fuzz::Broken("a participant's name that is not one clean line");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Prepare("live_message");
    fuzz::GameScene();
    Menus& m = *Menus::Menu;
    static size_t sent = 0;
    Menus::GameCenterTransport = [](const std::string&, bool) { ++sent; };
    m.NewMultiplayerSystem = true;
    Menus::LiveArranging = true;
    Menus::GameCenterPlayersToMatch = 3;  // the list never completes: one start, one scene
    MatchState::IsSim = false;
    MatchState::IsSinglePlayer = false;
    MatchState::OnlinePlayers.clear();
    const std::string text = fuzz::Text(data, size);
    m.GameCenterReceiveMessage(text);
    m.GameCenterPlayerConnected(text);
    for (const OnlinePlayer& p : MatchState::OnlinePlayers) Check(p);
    if (MatchState::OnlinePlayers.size() > 2) fuzz::Broken("one input entered more than two participants");
    if (sent) fuzz::Broken("a peer's text made this side send");
    fuzz::RunFrames(1);
    Menus::LiveArranging = false;
    MatchState::OnlinePlayers.clear();
    Menus::GameCenterTransport = nullptr;
    fuzz::ForgetLog();
    return 0;
}
