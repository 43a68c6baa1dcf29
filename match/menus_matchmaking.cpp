// Matchmaking against recorded opponents: the search with its overlay, the start of a found
// match, the seed kept for a live peer, the report of the player's own match so that it can
// serve as someone else's opponent, and leaving an online match by switching away.
//
// The server's answer is another player's record: it is read strictly (match/matchmaking.h)
// and a record that is not what this game writes ends the search like no answer at all.
#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "career/progress.h"
#include "career/saver.h"
#include "framework/loc.h"
#include "framework/menus.h"
#include "framework/settings.h"
#include "launch/app.h"
#include "match/game.h"
#include "match/matchmaking.h"
#include "platform/device.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/time.h"
#include "services/protocol.h"

using namespace engine;

// The search: a fresh seed, the overlay with its exit, the request, and at least a random
// moment of the overlay (0.5 to 5 seconds) however fast the answer comes; 20 seconds without
// one give up. The exit abandons the search without a word.
Routine Menus::FindMatch(int Mode) {
    NextMode = Mode;
    IsFriendMatch = false;
    RematchData.clear();
    GenerateRandom();
    if (SelectedButton == "EXIT") SelectedButton = "";  // an exit pressed before this search
    LoadingExit(Loc::L("Finding match"));
    HttpRequestPtr request = Http::PostForm(matchmaking::ScriptURL("GameRetrieve.php"),
                                            matchmaking::RetrieveFields(NextMode, 0));
    const float hold = Random::Range(matchmaking::kShortestSearch, matchmaking::kLongestSearchHold);
    float waited = 0;
    bool abandoned = false;
    while ((!request->IsDone() && waited < matchmaking::kSearchLimit) || waited < hold) {
        if (SelectedButton == "EXIT") {
            abandoned = true;
            break;
        }
        waited += Time::DeltaTime();
        co_await NextFrame();
    }
    Hid("Loading");
    const bool answered = request->IsDone() && request->Error().empty() && !request->Text().empty();
    if (!abandoned && !(answered && StartMatch(request->Text()))) {
        if (!request->IsDone()) Log::Warning(fmt::format("FindMatch: no answer in {} seconds", matchmaking::kSearchLimit));
        else if (!request->Error().empty()) Log::Warning("FindMatch: " + request->Error());
        Popup(Loc::L("MatchmakingFailed"), Loc::L("TryLater"));
    }
    if (!request->IsDone()) request->Abort();  // nobody waits for it any more
}

// A found match from the answer text. A recording is replayed against the player on its own
// wind: the player takes the opposite seed, so the other side and the same wind course. A live
// peer introduced by the answer agrees on the higher mode and the larger seed.
bool Menus::StartMatch(const std::string& Message) {
    if (NewMultiplayerSystem) return StartMatchFromParticipants();  // match/menus_realtime.cpp
    std::optional<OpponentRecord> found = matchmaking::ReadAnswer(Message, "StartMatch");
    if (!found) return false;
    OpponentDatabaseID = found->DatabaseID;
    if (GameMode == 0) OpponentName = found->Name;  // a rematch keeps the name
    if (found->Action) {
        IsSim = true;
        MatchActionOpp = *found->Action;
        NextMode = found->Mode;
        RandomSeed = -found->Seed;
    } else {
        IsSim = false;
        const int low = std::clamp(MinimumModeForMultiplayerSync, 1, 999);
        NextMode = std::max(std::clamp(NextMode, low, 999), std::clamp(found->Mode, low, 999));
        if (std::abs(RandomSeed) < std::abs(found->Seed)) RandomSeed = -found->Seed;
        StopRoutine("RetainRandomSeed");
        StartRoutine("RetainRandomSeed", RetainRandomSeed());
        LiveMatchAgreed();
    }
    Log::Info(fmt::format("StartMatch: {} '{}' (id {}), mode {}, seed {}", IsSim ? "recorded opponent" : "live peer",
                          found->Name, OpponentDatabaseID, NextMode, RandomSeed));
    object()->SendMessage("MatchPrefixOpponent", found->Prefix, Receiver::Required);
    object()->SendMessage("BeginGame", NextMode, Receiver::Required);
    FoundOpponent = true;
    return true;
}

Routine Menus::RetainRandomSeed() {
    RetainingRandomSeed = true;
    co_await Wait(10);
    RetainingRandomSeed = false;
}

// The player's match goes to the server as a recording for others to play against, when it
// holds enough kicks. Fire and forget: the answer is not read and a failure is not told.
Routine Menus::ReportYourSimData() {
    if (MatchAction.size() <= size_t(std::max(MinActionForReporting, 0))) co_return;
    object()->SendMessage("MatchPrefixGenerate", {}, Receiver::Required);
    HttpRequestPtr request = Http::PostForm(matchmaking::ScriptURL("GameReport.php"),
                                            {{"SystemName", App::MultiplayerName},
                                             {"DeviceID", Settings::DeviceID},
                                             {"Advantage", std::to_string(Advantage)},
                                             {"Level", std::to_string(Progression::Level())},
                                             {"GameMode", std::to_string(std::abs(GameMode))},
                                             {"PlayerName", protocol::EscapeURL(PlayerName)},
                                             {"RandomSeed", std::to_string(RandomSeed)},
                                             {"MatchPrefix", MatchPrefix},
                                             {"MatchAction", MatchAction}});
    co_await Until([&request] { return request->IsDone(); });
}

// Switching away from the game during an online match leaves it.
void Menus::StartMultiplayerYouDisconnectedMidMatch() {
    StopRoutine("MultiplayerYouDisconnectedMidMatch");
    StartRoutine("MultiplayerYouDisconnectedMidMatch", MultiplayerYouDisconnectedMidMatch());
}

// A match still running is lost; either way the player is told and the menus come back. The
// popup opens once the menus are set up again, since setting them up closes every open popup.
Routine Menus::MultiplayerYouDisconnectedMidMatch() {
    if (!FoundOpponent) co_return;
    std::string head, body;
    if (GameEnded) {
        if (!MultiplayerAllowRematch) co_return;
        head = Loc::L("Disconnected");
        body = Settings::Language != "English" ? Loc::L("YouDisconnected")
                                                : std::string("The connection to your opponent has been interrupted");
    } else {
        Saver::Set("totalLosses", Saver::GetInt("totalLosses") + 1);
        Saver::Save();
        head = Loc::L("Disconnected");
        body = Loc::L("YouDisconnected");
        object()->SendMessage("YouDisconnected", {}, Receiver::Optional);
    }
    if (!IsSim) GameCenterDisconnect();
    for (auto& c : object()->components())
        if (auto* game = dynamic_cast<Game*>(c.get()); game && !c->IsDestroyed()) game->StopAllRoutines();
    StopRoutine("LoadGame");  // one mode change at a time: a match still loading gives way
    co_await StartRoutine("LoadGame", LoadGame(0));
    if (NewUI) Popup(Loc::L("YouDisconnected"), 1.0f);
    else Popup(head, body);
}

// The platform's game service says the opponent left: only a match against a recording is
// affected here (a live peer's departure is the real-time protocol's).
void Menus::AsyncOpponentDisconnected() {
    if (GameMode <= 0 || !IsSim) return;
    StopRoutine("OpponentLeft");
    StartRoutine("OpponentLeft", OpponentLeft());
}

Routine Menus::OpponentLeft() {
    StopRoutine("LoadGame");
    co_await StartRoutine("LoadGame", LoadGame(0));
    Popup(Loc::L("OpponentDisconnected"), Loc::L("SoreLoser"));
}
