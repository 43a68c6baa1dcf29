// A recorded match of another player, as matchmaking hands it over: the first line is the
// prefix ("ball,,,wind factor,,,popularity"), the second the action string the replay plays,
// every further line a kick pair as a live opponent sends it ("ReceiveKickOpp"). The match
// scene of the tests plays 8 seconds of it after the countdown.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "fuzz/fuzz_support.h"
#include "launch/game_components.h"
#include "match/game.h"
#include "platform/engine.h"
#include "platform/routine.h"
#include "platform/log.h"
#include "platform/device.h"
#include "platform/text.h"

namespace {
// The game script with nothing sent out and no game-over screen (the match scene has none).
struct QuietGame : Game {
    void GameOver() override { GameEnded = true; }
    void SendRealtime(const std::string&, const std::string&, const std::string&, bool) override {}
};

const std::string& MatchScene() {
    static const std::string text = [] {
        std::ifstream in(std::string(QV_TEST_DATA) + "/scenes/match.json");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    return text;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Prepare("recorded_match");
    static bool ready = [] {
        engine::Engine::Init(true, 60);
        RegisterGameComponents();
        engine::ComponentRegistry::Register<QuietGame>("Game");
        std::atexit([] { engine::Engine::Shutdown(); });  // before the process's globals end
        return true;
    }();
    (void)ready;
    std::vector<std::string> lines = engine::text::Split(fuzz::Text(data, size), '\n');
    lines.resize(std::max<size_t>(lines.size(), 2));
    MatchState::GameMode = MatchState::LastMode = 0;
    MatchState::RandomSeed = -5;
    MatchState::IsSim = MatchState::IsSinglePlayer = true;
    MatchState::GameEnded = false;
    MatchState::RetainingRandomSeed = false;
    MatchState::MatchAction = MatchState::MatchActionOpp = "";
    engine::Random::Seed(7);
    if (!engine::Engine::LoadSceneFromText(MatchScene(), "match")) fuzz::Broken("the match scene did not load");
    auto* game = engine::Engine::Find("Camera")->Get<QuietGame>();
    game->MatchPrefixOpponent(engine::text::Split(lines[0], ",,,"));
    MatchState::MatchActionOpp = lines[1];
    MatchState::GameMode = 1;
    game->StartRoutine("SetupGame", game->SetupGame(1));
    for (int i = 0; i < 600 && game->HoldAction; ++i) engine::Engine::RunFrames(1);
    for (size_t i = 2; i < lines.size() && i < 40; ++i) {
        game->ReceiveKickOpp(lines[i]);
        engine::Engine::RunFrames(6);
    }
    engine::Engine::RunFrames(8 * 60);
    // The opponent's waiting kicks are bounded: a string of zero pauses must not start a new
    // waiting kick every frame.
    if (engine::Routines::Count() > 64)
        fuzz::Broken(fmt::format("{} live routines after the replay", engine::Routines::Count()));
    engine::Engine::LoadSceneFromText(R"({"objects":[]})", "empty");
    engine::Engine::RunFrames(1);
    fuzz::ForgetLog();
    return 0;
}
