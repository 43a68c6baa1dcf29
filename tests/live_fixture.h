// Shared pieces of the live-match tests: two headless devices (online_match_fixture.h) that play
// each other through the real qv_server's relay. A live pair must move together, so both
// devices run their lines at once (a thread each), on virtual clocks paced to the wall clock
// at the same factor: a 40-second match takes a few seconds and both sides keep step.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "online_match_fixture.h"

namespace livetest {

using online::HeadlessDevice;

// Game seconds per wall-clock second on both devices.
inline constexpr int kPace = 8;

// The game scene with the second start variant (the participant list) and the protocol's log:
// the stock scene with its camera file, which carries the framework's settings, replaced.
inline std::string SecondVariantScene(const std::string& dir) {
    auto read = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    const std::string assets = QV_ASSETS_DIR;
    std::string camera = read(assets + "/scenes/game/camera.json");
    std::string game = read(assets + "/scenes/game.json");
    const std::string setting = "\"SecondsForGameCenterTimeout\": 60";
    const std::string include = "\"scenes/game/camera.json\"";
    EXPECT_NE(camera.find(setting), std::string::npos);
    EXPECT_NE(game.find(include), std::string::npos);
    camera.replace(camera.find(setting), setting.size(),
                   setting + ", \"NewMultiplayerSystem\": true, \"DebugMultiplayer\": true");
    const std::string cameraPath = dir + "/camera_second_variant.json";
    game.replace(game.find(include), include.size(), "\"" + cameraPath + "\"");
    std::filesystem::create_directories(dir);
    std::ofstream(cameraPath) << camera;
    std::ofstream(dir + "/game_second_variant.json") << game;
    return dir + "/game_second_variant.json";
}

// A first launch up to a live search: past the welcome tutorial (its prize claimed), paced,
// linked to the relay, a name taken on the way, and "PlayLive" pressed on the play screen.
inline std::string FirstLiveSearch(const std::string& device, int seed) {
    return "screen 960 640 163\ndevice-id " + device + "\nseed " + std::to_string(seed) +
           "\nstart\nseconds 3\n"
           "press Popup1\nseconds 1\npress TickerGetMore\nseconds 1\npress StorePrize\nseconds 3\n"
           "press Popup1\nseconds 1\npress MainPlay\nseconds 1\n"
           "pace " + std::to_string(kPace) + "\nwait-live ready 1200\nactive PlayLive\n"
           "press PlayLive\nseconds 1\nkey done\nseconds 1\npress LoginSubmit\nseconds 1\npress PlayLive\nframes 2\n";
}

// Runs each device's lines at the same time; answers what each printed.
inline std::pair<std::string, std::string> Together(HeadlessDevice& a, const std::string& aLines, HeadlessDevice& b,
                                                    const std::string& bLines) {
    std::string aOut, bOut;
    std::thread other([&] { bOut = b.Run(bLines); });
    aOut = a.Run(aLines);
    other.join();
    return {aOut, bOut};
}

// What one query printed in a device's output: "text Score" gives what follows "text Score ".
inline std::string Answer(const std::string& out, const std::string& query) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(query + " ", 0) == 0) return line.substr(query.size() + 1);
    return "<none>";
}

// One of the two lines of a game-over text ("a\nb" as the query prints it).
inline std::string Line(const std::string& twoLines, int i) {
    const size_t nl = twoLines.find("\\n");
    if (nl == std::string::npos) return i == 0 ? twoLines : "";
    return i == 0 ? twoLines.substr(0, nl) : twoLines.substr(nl + 2);
}

// The seed a live match took, from the last start in the log: the first variant's
// "StartMatch: live peer ..., seed N", the second's "Calling BeginGame. RandomSeed is N".
inline int StartedSeed(const std::string& log) {
    size_t best = std::string::npos, length = 0;
    for (const std::string marker : {", seed ", "RandomSeed is "}) {
        const size_t at = log.rfind(marker);
        if (at != std::string::npos && (best == std::string::npos || at > best)) best = at, length = marker.size();
    }
    return best == std::string::npos ? 0 : std::atoi(log.c_str() + best + length);
}

// The game-over screen as one device saw it, with the kicks heard since the last "sounds".
struct GameOverSeen {
    std::string scores, names;  // "opponent\nplayer"
    bool victory = false, defeat = false;
    int yourKicks = 0, opponentKicks = 0;
};

inline const char* kGameOverQueries =
    "text GameOverScores\ntext GameOverNames\nactive GameOverVictory\nactive GameOverDefeat\nsounds\n";

inline GameOverSeen ReadGameOver(const std::string& out) {
    GameOverSeen g;
    g.scores = Answer(out, "text GameOverScores");
    g.names = Answer(out, "text GameOverNames");
    g.victory = Answer(out, "active GameOverVictory") == "true";
    g.defeat = Answer(out, "active GameOverDefeat") == "true";
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("sound Kick", 0) != 0) continue;
        if (line.find(" 0.8") != std::string::npos) ++g.yourKicks;
        if (line.find(" 0.6") != std::string::npos) ++g.opponentKicks;
    }
    return g;
}

}  // namespace livetest
