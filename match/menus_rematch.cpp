// The rematch offered on the game-over screen of an exhibition or online playoff match. A
// recorded opponent's answer is played for it: after a random pause it declines (one time in
// five) or asks for another match, which is the next recording of the same player on the
// server; the records of one answer are kept and later rematches use them without asking
// again. A live peer answers for itself through its notices (match/menus_realtime.cpp).
#include <fmt/format.h>

#include "framework/loc.h"
#include "framework/menus.h"
#include "match/matchmaking.h"
#include "platform/device.h"
#include "platform/http.h"
#include "platform/log.h"

using namespace engine;

namespace {
constexpr Color kRematchOff{0.25f, 0.25f, 0.25f, 0.5f};  // the old UI's tint of a refused rematch
// The notices a live peer gets from the game-over buttons: the receivers of the same names.
constexpr const char* kRematchNotice = "RematchRequestedByOpponent";
constexpr const char* kQuitNotice = "RematchDeniedByOpponent";
}  // namespace

// The new UI's game-over parts, found once; the old UI looks them up each time they change.
void Menus::InitializeRematch() {
    if (!NewUI || !MenuParentExists("GameOver")) return;
    Object* gameOver = NewUI->FindChild("GameOver");
    if (!gameOver) return;
    GameOverMenu = gameOver->ref();
    Object* speech = gameOver->FindChild("GameOverSpeechBubble");
    speech = speech ? speech->FindChild("GameOverSpeech") : nullptr;
    Object* rematch = FindActiveOrInactive(gameOver, "GameOverRematch");
    Object* quit = FindActiveOrInactive(gameOver, "GameOverQuit");
    if (speech) GameOverSpeech = speech->GetRef<Text>();
    if (rematch) GameOverRematch = rematch->GetRef<Button>();
    if (quit) GameOverQuit = quit->GetRef<Button>();
}

void Menus::RematchSpeech(const std::string& TheText) {
    Text* speech = NewUI ? GameOverSpeech.get() : GetText("GameOverSpeech");
    if (speech) speech->text = TheText;
}

void Menus::RematchButtonOff() {
    if (NewUI) {
        if (GameOverRematch) GameOverRematch->interactable = false;
        return;
    }
    if (Image* button = GetTexture("GameOverRematch")) button->color = kRematchOff;
    if (Text* label = GetText("GameOverRematchText")) label->color = kRematchOff;
}

// The opponent's side of the exchange, run among the game script's routines from the
// game-over screen: a mode change (the rematch started, or the player quit) ends it.
Routine Menus::RematchProcessBegan() {
    RematchResponse = 0;
    WaitingForRematch = false;
    LiveHeldStart.clear();  // a live peer's start data belongs to one game-over screen
    HttpRequestPtr request;
    if (IsSim && RematchData.empty())
        request = Http::PostForm(matchmaking::ScriptURL("GameRetrieve.php"),
                                 matchmaking::RetrieveFields(NextMode, OpponentDatabaseID));
    const float pause = Random::Range(0.5f, 10.0f);
    const float patience = Random::Range(6.0f, 25.0f);
    const float mood = Random::Range(0.0f, 1.0f);
    if (!IsSim) {  // a live peer answers for itself; a notice that came before this screen counts now
        const int early = LivePeerNoticeEarly;
        LivePeerNoticeEarly = 0;
        if (early == 1) {
            StopRoutine("RematchRequestedByOpponent");
            StartRoutine("RematchRequestedByOpponent", RematchRequestedByOpponent(std::string()));
        } else if (early == -1) {
            RematchDeniedByOpponent();
        }
        co_return;
    }
    co_await Wait(pause);
    if (mood < 0.2f) {
        RematchDeniedByOpponent();
        co_return;
    }
    if (RematchData.empty()) {
        if (request) co_await Until([&request] { return request->IsDone(); });
        if (request && !request->Error().empty()) Log::Warning("Rematch request: " + request->Error());
        if (request && request->Error().empty()) RematchData = matchmaking::RematchRecords(request->Text());
        if (RematchData.empty()) {
            RematchDeniedByOpponent();
            co_return;
        }
    }
    std::string next = std::move(RematchData.front());
    RematchData.erase(RematchData.begin());
    StopRoutine("RematchRequestedByOpponent");
    StartRoutine("RematchRequestedByOpponent", RematchRequestedByOpponent(std::move(next)));
    co_await Wait(patience);
    // The opponent gives up waiting, unless the rematch is already on its way (its mode change
    // fades out first, and only then ends this routine).
    if (!(WaitingForRematch && RematchResponse == 1)) RematchDeniedByOpponent();
}

// The opponent asks; the rematch starts when the player presses rematch, unless the opponent
// has given up by then. Run on the framework, so it also ends when the game-over screen does
// (the player quit): a later screen has its own exchange.
Routine Menus::RematchRequestedByOpponent(std::string Message) {
    RematchResponse = 1;
    RematchSpeech(Loc::L("GO_PlayAgain"));
    co_await Until([] { return WaitingForRematch || !GameEnded; });
    if (WaitingForRematch && GameEnded && RematchResponse == 1) RematchStart(Message);
}

void Menus::RematchDeniedByOpponent() {
    IsRematch = false;
    RematchResponse = -1;
    LiveHeldStart.clear();
    RematchSpeech(Loc::L("GO_GiveUp"));
    RematchButtonOff();
}

// The next match against the same opponent: a recording starts at once, keeping the opponent's
// name and ball; a live rematch goes back through the game service's match start.
void Menus::RematchStart(const std::string& Message) {
    if (!NewUI) HidRec("GameOver");
    IsRematch = true;
    if (IsSim && !Message.empty()) {
        if (!StartMatch(Message)) RematchDeniedByOpponent();
        return;
    }
    LiveRematchPrepare();  // match/menus_realtime.cpp
    object()->SendMessage("GameCenterMatchmakerFoundMatch", std::string(), Receiver::Optional);
}

// The game-over buttons, as the framework routes every name beginning with "GameOver". The
// game script's own receiver takes the player back to the menus on "GameOverQuit".
void Menus::RematchWasPressed(const std::string& Name) {
    if (Name == "GameOverRematch") {
        if (WaitingForRematch || WaitForRematchCue) return;
        WaitingForRematch = true;
        if (!IsSim) GameCenterSend("Camera", kRematchNotice, "", true);
        StartRoutine("RematchHideButton", RematchHideButton());
    } else if (Name == "GameOverQuit") {
        if (!IsSim) GameCenterSend("Camera", kQuitNotice, "", true);
        if (!NewUI) HidRec("GameOver");
    }
}

Routine Menus::RematchHideButton() {
    co_await NextFrame();
    RematchButtonOff();
}
