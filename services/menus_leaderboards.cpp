// Leaderboard scores: the counters and best values the game keeps under each board's key in
// the save store. Posting them to the game server and the leaderboard screen come with the
// online services; the caller saves the store.
#include <cstdint>
#include <limits>

#include "career/saver.h"
#include "framework/menus.h"
#include "launch/app.h"
#include "platform/text.h"

void Menus::Score(const std::string& ID) { ReportScore(ID, 1, false); }
void Menus::Score(const std::string& ID, int32_t Amount) { ReportScore(ID, Amount, false); }
void Menus::HighScore(const std::string& ID, int32_t Value) { ReportScore(ID, Value, true); }

// The counter (or the best value) under the board's key, for a board the app knows. A stored
// score below 0 can only come from an edited file and counts as 0; a sum past the largest
// score stays there rather than wrapping round.
void Menus::ReportScore(const std::string& ID, int32_t Value, bool HighScoreMode) {
    constexpr int32_t kMost = std::numeric_limits<int32_t>::max();
    for (auto& board : App::Leaderboards) {
        if (board.ID != ID) continue;
        const int32_t old = engine::text::Clamp(Saver::GetInt(ID), 0, kMost, ID);
        if (HighScoreMode && old >= Value) return;
        const int64_t sum = int64_t(old) + Value;
        const int32_t now = HighScoreMode ? Value : sum > kMost ? kMost : sum < 0 ? 0 : int32_t(sum);
        board.Score = now;
        Saver::Set(ID, now);
        return;
    }
}
