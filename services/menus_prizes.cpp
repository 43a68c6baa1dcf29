// The timed free prize: the store's countdown to the next one, claiming it, and paying out
// the gifts the server left in the prize slots. The first prize of an installation needs no
// server; later claims go through the game server's claim script.
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "career/saver.h"
#include "framework/loc.h"
#include "framework/menus.h"
#include "framework/settings.h"
#include "match/game.h"
#include "platform/datetime.h"
#include "platform/log.h"
#include "platform/text.h"
#include "services/protocol.h"
#include "services/server_call.h"

using namespace engine;

namespace {
constexpr int kPrizeSlots = 10;
constexpr float kCountingOpacity = 0.5f;
// A countdown longer than this comes only from a moved clock or an edited file; it is shown
// held here rather than as a number of hours that does not fit.
constexpr double kLongestCountdown = 99999.0 * 3600.0;

void SetOpacity(Text* t, float a) {
    if (t) t->color.a = a;
}
}  // namespace

// Start-up: the store's countdown text (old UI only) and the counter that keeps it.
void Menus::InitializePrizes() {
    if (!NewUI) {
        StorePrizeText = FindText("StorePrizeTimer");
        StorePrizeLabel = FindText("StoreNextLabel");
    }
    StopRoutine("PrizeCounter");
    StartRoutine("PrizeCounter", PrizeCounter());
}

// Once a second for the whole run.
Routine Menus::PrizeCounter() {
    for (;;) {
        UpdatePrizeCounter();
        co_await Wait(1);
    }
}

// One tick: the seconds since the last claim by the device clock, and the store's text.
void Menus::UpdatePrizeCounter() {
    const double since = WallClock::Now() - Saver::GetDate("LastPrize");
    TimeSinceLastPrize = float(since);
    if (!StorePrizeText) return;
    if (since > TimeBetweenPrizes) {
        StorePrizeText->text = Loc::L("CLAIM");
        SetOpacity(StorePrizeText.get(), 1);
        if (StorePrizeLabel) StorePrizeLabel->enabled = false;  // "CLAIM" alone, no "next prize in"
        return;
    }
    const double left = double(TimeBetweenPrizes) - since;
    TimeUntilNextPrize = float(left);
    StorePrizeText->text = PrizeCountdownText(left, TimeBetweenPrizes);
    SetOpacity(StorePrizeText.get(), kCountingOpacity);
    if (StorePrizeLabel) StorePrizeLabel->enabled = true;
}

// "MM:SS", or "H:MM:SS" when the period is longer than an hour, with the leading zeros. The
// whole number of seconds is rounded first (halves to the even neighbour), so 59.6 seconds
// read 01:00 rather than 00:60.
std::string Menus::PrizeCountdownText(double secondsLeft, int32_t period) {
    if (!(secondsLeft > 0)) secondsLeft = 0;  // NaN too
    if (secondsLeft > kLongestCountdown) secondsLeft = kLongestCountdown;
    const auto total = static_cast<int64_t>(std::nearbyint(secondsLeft));
    const int64_t hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
    if (period > 3600) return fmt::format("{}:{:02}:{:02}", hours, minutes, seconds);
    return fmt::format("{:02}:{:02}", minutes + hours * 60, seconds);
}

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
    // Later claims are the server's to grant; a refusal or a failed request leaves the claim
    // to be tried again.
    const std::string tag = protocol::EscapeURL(Settings::DeviceID);
    co_await CallScript(GameScriptPath("claiming.php?tag=" + tag + "&vcode=" +
                                   protocol::VcodeText(protocol::ClaimVcode(protocol::Utf16Length(tag)))),
                        [this](const std::vector<std::string>& data) { DataLoaded(data); },
                        [this] { RequestFailed(); });
}

// The claim script's answer: field 0 is exactly "1" when the prize is granted; any other
// whole number is a refusal, and anything else is not an answer (one warning).
void Menus::DataLoaded(const std::vector<std::string>& data) {
    Hid("Loading");
    const int32_t granted = engine::text::IntOr(data.empty() ? std::string_view() : std::string_view(data[0]), 0,
                                        "Prize claim answer, field 0");
    if (granted != 1) return;
    SendMessageTo(object(), "PrizeClaimed", FirstPrize, Receiver::Required);
    DateTime now = WallClock::Now();
    Saver::Set("NextPrize", now.AddSeconds(TimeBetweenPrizes));
    Saver::Set("LastPrize", now);
    if (!NewUI) Popup(Loc::L("PR_Claimed"), Loc::L("PR_ComeBack"));
    Saver::Save();
    UpdatePrizeCounter();  // the store shows the new countdown at once
}

void Menus::RequestFailed() { Hid("Loading"); }

// Gifts the server left in the prize slots: each slot's amount is paid as gold. A slot that
// an edit of the save made negative is held to 0 and cleared without paying.
void Menus::ProcessRemotePrizes() {
    bool changed = false;
    for (int slot = 0; slot < kPrizeSlots; ++slot) {
        const std::string key = fmt::format("PDelivery{}", slot);
        const int32_t stored = Saver::GetInt(key);
        const int32_t amount = engine::text::Clamp(stored, 0, std::numeric_limits<int32_t>::max(), key);
        if (amount != stored) {
            Saver::Set(key, 0);
            changed = true;
        }
        if (amount <= 0) continue;
        // The slot is emptied before the gold is added, so the one save that follows holds
        // both or neither: a gift is never paid twice. Without the game script to pay it,
        // the gift waits in its slot.
        Game* game = object()->Get<Game>();
        if (!game) continue;
        Saver::Set(key, 0);
        game->AddCurrency(Game::Curr::Gold, amount);
        changed = true;
    }
    if (changed) Saver::Save();
}
