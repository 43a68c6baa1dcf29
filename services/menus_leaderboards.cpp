// Leaderboard scores: the counters and best values the game keeps under each board's key in
// the save store, posted to the game server's boards whenever they change. The caller saves
// the store. The leaderboard screen is in menus_leaderboard_screen.cpp.
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "career/saver.h"
#include "framework/loc.h"
#include "framework/menus.h"
#include "framework/settings.h"
#include "launch/app.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/text.h"
#include "services/protocol.h"
#include "services/server_call.h"
#include "services/server_url.h"

using namespace engine;

namespace {
// The board names as the app table holds them before the first start localizes them in place;
// every later start localizes from these, so a change of language never reads a shown text
// as a key.
const std::vector<std::string>& BoardNameKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (const auto& board : App::Leaderboards) k.push_back(board.Name);
        return k;
    }();
    return keys;
}
}  // namespace

void Menus::Score(const std::string& ID) { ReportScore(ID, 1, false); }
void Menus::Score(const std::string& ID, int32_t Amount) { ReportScore(ID, Amount, false); }
void Menus::HighScore(const std::string& ID, int32_t Value) { ReportScore(ID, Value, true); }

// The counter (or the best value) under the board's key, for a board the app knows, then the
// new value to the server under the board's category (its place in the table, from 1). A
// stored score below 0 can only come from an edited file and counts as 0; a sum past the
// largest score stays there rather than wrapping round.
void Menus::ReportScore(const std::string& ID, int32_t Value, bool HighScoreMode) {
    constexpr int32_t kMost = std::numeric_limits<int32_t>::max();
    for (size_t i = 0; i < App::Leaderboards.size(); ++i) {
        auto& board = App::Leaderboards[i];
        if (board.ID != ID) continue;
        const int32_t old = engine::text::Clamp(Saver::GetInt(ID), 0, kMost, ID);
        if (HighScoreMode && old >= Value) return;
        const int64_t sum = int64_t(old) + Value;
        const int32_t now = HighScoreMode ? Value : sum > kMost ? kMost : sum < 0 ? 0 : int32_t(sum);
        board.Score = now;
        Saver::Set(ID, now);
        PostScore(protocol::EscapeURL(PlayerName), int32_t(i) + 1, now, nullptr);
        return;
    }
}

// The score post: sent and not waited for; its answer is not read. A post that fails is
// lost, and the next report posts the new total. Without a framework (no game scene) there is
// no board setting to follow and nothing is sent.
void Menus::PostScore(const std::string& escapedName, int32_t catNum, int32_t score, Action failFunction) {
    if (!Menu || !Menu->UseTarvolinLeaderboards) return;
    (void)failFunction;  // the post is fire-and-forget: nothing waits to call it
    const int32_t vcode = protocol::ScoreVcodeFor(escapedName, App::SystemName, catNum, score);
    Http::PostForm(ServerScriptURL("Soards.php"), {{"uID", Settings::DeviceID},
                                                   {"tag", escapedName},
                                                   {"game", App::SystemName},
                                                   {"cat", std::to_string(catNum)},
                                                   {"score", std::to_string(score)},
                                                   {"vcode", protocol::VcodeText(vcode)}});
}

// The two score lists of one board: "Boards.php" below the server's own folder.
Routine Menus::GetScores(int32_t catNum, std::function<void(const std::vector<std::string>&)> returnFunction,
                         Action failFunction) {
    return CallScript(fmt::format("Boards.php?game={}&uID={}&cat={}", App::SystemName, Settings::DeviceID, catNum),
                      std::move(returnFunction), std::move(failFunction));
}

// Start-up: the leaderboard screen's texts (old UI), each board's saved score and its name
// in the player's language.
void Menus::InitializeLeaderboards() {
    if (!NewUI && MenuParentExists("Leaderboards")) {
        BoardsLeftNum = FindText("LeaderboardsLeftNum");
        BoardsLeftName = FindText("LeaderboardsLeftName");
        BoardsLeftScore = FindText("LeaderboardsLeftScore");
        BoardsRightNum = FindText("LeaderboardsRightNum");
        BoardsRightName = FindText("LeaderboardsRightName");
        BoardsRightScore = FindText("LeaderboardsRightScore");
        BoardsTitle = FindText("LeaderboardsTitle");
        BoardsError = FindText("LeaderboardsError");
    }
    const auto& keys = BoardNameKeys();
    for (size_t i = 0; i < App::Leaderboards.size(); ++i) {
        auto& board = App::Leaderboards[i];
        board.Score = engine::text::Clamp(Saver::GetInt(board.ID), 0, std::numeric_limits<int32_t>::max(), board.ID);
        if (i < keys.size()) board.Name = Loc::L(keys[i]);
    }
}

// A host project in publishing mode reports a best value as "board+score".
void Menus::PublishingHighScore(const std::string& BoardAndScore) {
    const auto parts = engine::text::Split(BoardAndScore, '+');
    const auto value = parts.size() > 1 ? engine::text::ParseInt(parts[1]) : std::nullopt;
    if (value) HighScore(parts[0], *value);
    else Log::Error("Couldn't report " + parts[0] + " high score because supplied value is not a float");
}
