// The timed free prize: claiming it from the store. The first prize of an installation needs
// no server; later claims go through the game server's claim script.
#include <fmt/format.h>

#include "career/saver.h"
#include "framework/loc.h"
#include "framework/menus.h"
#include "match/game.h"
#include "platform/datetime.h"
#include "platform/log.h"

using namespace engine;

// The claim pressed in the store. The argument is not read.
Routine Menus::ClaimPrizeHit(int) {
    if (TimeUntilNextPrize > 0) co_return;
    LoadingDark(Loc::L("Connecting to store"));
    if (!Saver::GetBoolean("ClaimedPrizeBefore")) {
        FirstPrize = true;
        Saver::Set("ClaimedPrizeBefore", true);
        co_await Wait(1.5);
        DataLoaded({"1"});
        ++TutorialState;  // the first prize is a step of the first-start tutorial
        co_return;
    }
    FirstPrize = false;
    // Later claims ask the game server; until its requests are wired in, a claim fails
    // quietly and can be tried again.
    Log::Warning("Prize claims need the game server");
    RequestFailed();
}

// The claim script's answer: field 0 is 1 when the prize is granted.
void Menus::DataLoaded(const std::vector<std::string>& data) {
    Hid("Loading");
    int granted = 0;
    try {
        granted = data.empty() ? 0 : std::stoi(data[0]);
    } catch (const std::exception&) {
        granted = 0;
    }
    if (granted != 1) return;
    SendMessageTo(object(), "PrizeClaimed", FirstPrize, Receiver::Required);
    DateTime now = WallClock::Now();
    Saver::Set("NextPrize", now.AddSeconds(TimeBetweenPrizes));
    Saver::Set("LastPrize", now);
    if (!NewUI) Popup(Loc::L("PR_Claimed"), Loc::L("PR_ComeBack"));
    Saver::Save();
}

void Menus::RequestFailed() { Hid("Loading"); }

// Gifts the server left in the prize slots: each slot's amount is paid as gold.
void Menus::ProcessRemotePrizes() {
    bool paid = false;
    for (int slot = 0; slot < 10; ++slot) {
        const std::string key = fmt::format("PDelivery{}", slot);
        int amount = Saver::GetInt(key);
        if (amount <= 0) continue;
        if (Game* game = object()->Get<Game>()) game->AddCurrency(Game::Curr::Gold, amount);
        Saver::Set(key, 0);
        paid = true;
    }
    if (paid) Saver::Save();
}
