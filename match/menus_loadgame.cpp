// The mode change of the game scene: the one sequence that turns the menus into a match, one
// match into the next, and a match back into the menus. It lives on the framework object and
// talks to the game script by name, so no routine of the old mode survives into the new one.
// Also the real-time send and disconnect, which every match calls whether or not a live peer
// takes part.
#include "career/saver.h"
#include "framework/menus.h"
#include "match/game.h"
#include "platform/log.h"

using namespace engine;

// Fades out, switches the mode and the shared match state, stops everything the game script
// was running, clears the match and has the game script set the new mode up.
Routine Menus::LoadGame(int Mode) {
    object()->SendMessage("LoadingGame", {}, Receiver::Optional);
    if (LoadingMatchText) LoadingMatchText->text = "";
    if (ModeChangeFadeOut) co_await StartRoutine("Fade", Fade(0.5f));

    if (Mode <= 0) {
        IsSim = false;
        IsSinglePlayer = true;
    } else {
        IsSinglePlayer = false;  // IsSim stays as matchmaking left it
    }
    if (Mode == 0) {
        IsRematch = false;
        IsFriendMatch = false;
        OnlinePlayers.clear();
        StopRoutine("GameCenterTimeoutCountdown");
        LiveArranging = false;
    }
    LastMode = GameMode;
    GameEnded = false;
    LivePeerNoticeEarly = 0;
    GameMode = Mode;
    MatchAction = "";
    Saver::Save();
    if (Mode == 0) FoundOpponent = false;
    // A live rematch goes on over the link of the match before it.
    const bool liveRematch = Mode > 0 && !IsSim && IsRematch;
    if (LastMode != 0 && !liveRematch) GameCenterDisconnect();

    // No kick, result, clock or wind routine of the old mode may run on into the new one.
    for (auto& c : object()->components())
        if (auto* game = dynamic_cast<Game*>(c.get()); game && !c->IsDestroyed()) {
            game->StopAllRoutines();
            game->CancelInvoke();
        }

    object()->SendMessage("ResetVariables", {}, Receiver::Optional);
    RematchReset();
    StartRoutine("Fade", Fade(0));
    object()->SendMessage("SetupGame", Mode, Receiver::Optional);
}

// Recorded and local matches run the same kick and score code as live ones; only a live peer
// is ever sent anything.
void Menus::GameCenterSend(const std::string& ObjectName, const std::string& FunctionName, const std::string& Data,
                           bool Important) {
    if (IsSim || IsSinglePlayer) return;
    if (!GameCenterTransport) return;  // no real-time service on this platform
    GameCenterTransport(ObjectName + "~~_~~_~~" + FunctionName + "~~_~~_~~" + Data, Important);
}

// Leaving the real-time match. Not guarded by IsSinglePlayer: the mode change back to the
// menus sets that before it disconnects. Without a bound service there is nothing to leave.
void Menus::GameCenterDisconnect() {
    if (GameCenterLeave) GameCenterLeave();
}

// The new UI's game-over bubble and rematch button start every match blank and tappable; the
// old UI looks those parts up by name whenever it shows them.
void Menus::RematchReset() {
    if (!NewUI) return;
    Object* gameOver = FindActiveOrInactive(NewUI.get(), "GameOver");
    if (!gameOver) return;
    Object* speech = FindActiveOrInactive(gameOver, "GameOverSpeech");
    Object* rematch = FindActiveOrInactive(gameOver, "GameOverRematch");
    Text* speechText = speech ? speech->Get<Text>() : nullptr;
    Button* rematchButton = rematch ? rematch->Get<Button>() : nullptr;
    if (!speechText || !rematchButton) return;
    speechText->text = "...";
    rematchButton->interactable = true;
}
