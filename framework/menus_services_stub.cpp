// Hand-over point: the start-up hooks and button handlers of the features built on top of
// the framework (server checks and tunes, prizes, achievements and leaderboards, adverts,
// player name and login, friends, rematch, the more-apps panel, sharing and rating). Each
// feature replaces its function here with the real one when it is written; until then the
// framework calls them and they do nothing.
#include <algorithm>

#include "career/saver.h"
#include "framework/menus.h"
#include "launch/app.h"

void Menus::StartRemote() {}
void Menus::BindGameScript() {}
void Menus::StartServerTunes() {}
void Menus::InitializePrizes() {}
void Menus::InitializeAchievements() {}
void Menus::InitializeLeaderboards() {}
void Menus::StartAdsCache() {}
void Menus::InitializeFriends() {}
void Menus::InitializeRematch() {}
void Menus::StartAdHold() {}
void Menus::StartMultiplayerYouDisconnectedMidMatch() {}
void Menus::SetupMoreButtons(engine::Object*) {}
std::string Menus::MorePictureName() { return "MORE"; }
bool Menus::OnGoogleStorefront() { return false; }
void Menus::Rate() {}
void Menus::MoreWasPressed(const std::string&) {}
void Menus::LeaderboardsWasPressed(const std::string&) {}
void Menus::FriendsWasPressed(const std::string&) {}
void Menus::RematchWasPressed(const std::string&) {}

// ---- called by the game-over screen ----
// The match report, the rematch offer, the adverts and the share links belong to their own
// features; until those are written the report is not sent, the recorded opponent never asks
// for a rematch, no video is ever loaded and nothing is shared.
engine::Routine Menus::ReportYourSimData() { co_return; }
engine::Routine Menus::RematchProcessBegan() { co_return; }
bool Menus::OfferVideo() { return false; }
engine::Routine Menus::RunVideo() { co_return; }
void Menus::ShareFacebook(const std::string&) {}
void Menus::ShareTwitter(const std::string&) {}

void Menus::Score(const std::string& ID) { ReportScore(ID, 1, false); }
void Menus::Score(const std::string& ID, int32_t Amount) { ReportScore(ID, Amount, false); }
void Menus::HighScore(const std::string& ID, int32_t Value) { ReportScore(ID, Value, true); }

// The store's side of a leaderboard score: the counter or best value under the board's key,
// for a board the app knows. Posting it to the server is left to the leaderboards feature;
// the caller saves the store.
void Menus::ReportScore(const std::string& ID, int32_t Value, bool HighScoreMode) {
    for (auto& board : App::Leaderboards) {
        if (board.ID != ID) continue;
        int32_t old = Saver::GetInt(ID);
        if (HighScoreMode && old >= Value) return;
        int32_t now = HighScoreMode ? Value : int32_t(int64_t(old) + Value);
        board.Score = now;
        Saver::Set(ID, now);
        return;
    }
}

// The store's side of achievement progress: kept until the achievement is done, and saved at
// every report. Paying its gold and telling the platform's game service are left to the
// achievements feature.
void Menus::Achievement(const std::string& ID, float Progress) {
    Progress = std::clamp(Progress, 0.0f, 100.0f);
    for (auto& a : App::Achievements) {
        if (a.ID != ID || a.LocalReported) continue;
        Saver::Set(ID, Progress);
        a.Progress = Progress;
        if (Progress == 100.0f) {
            Saver::Set(ID + "LocalReported", true);
            a.LocalReported = true;
        }
        Saver::Save();
    }
}
