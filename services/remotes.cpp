// The unlock check and the server-time clock (see remotes.h).
//
// Every unlock check completes, so that whoever waits for it (the launch server check) never
// waits for ever: an answer whose code the game does not know, or a profile answer whose
// friend code is not six characters long, completes as unsuccessful, exactly like a time-out
// or an answer that does not parse. Only a delivery answer (codes 6, 7 and 9) leaves the
// completion to the new check it starts at once.
#include "services/remotes.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "career/saver.h"
#include "framework/menus.h"
#include "framework/settings.h"
#include "launch/app.h"
#include "platform/credentials.h"
#include "platform/device.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/text.h"
#include "platform/time.h"
#include "services/protocol.h"
#include "services/server_call.h"
#include "services/server_url.h"

using namespace engine;

namespace {
constexpr int kPrizeSlots = 10;             // "PDelivery0" ... "PDelivery9"
constexpr int kFriendsForFullPopularity = 13;
constexpr int32_t kResyncPause = 60;        // seconds paused before a resume refreshes
constexpr int32_t kResyncPauseDevelopment = 10;
// DateTime covers the years 1 to 9999: seconds since 1970 outside this are not a time.
constexpr int64_t kEarliestSeconds = -62135596800LL;
constexpr int64_t kLatestSeconds = 253402300799LL;

// One strictly read number of an unlock answer; a malformed one is named in one warning.
std::optional<int32_t> NumberField(const std::vector<std::string>& data, size_t index, int32_t low, int32_t high) {
    if (index >= data.size()) {
        Log::Warning(fmt::format("Unlock answer, field {}: missing", index));
        return std::nullopt;
    }
    auto v = text::ParseInt(data[index], low, high);
    if (!v) Log::Warning(fmt::format("Unlock answer, field {}: '{}' is not a whole number from {} to {}", index,
                                     text::StripControl(data[index]).substr(0, 40), low, high));
    return v;
}

// A gift amount: a whole number above 0, anything else is no gift (and no failure).
std::optional<int32_t> GiftAmount(std::string_view text) {
    auto v = text::ParseInt(text);
    if (v && *v > 0) return v;
    return std::nullopt;
}

bool IsProfileCode(int64_t code) {
    return code == 1 || code == 2 || code == 3 || code == 10 || code == 69 || code == 70;
}

// The framework object, once the game scene has made it.
Object* Framework() { return Menus::Menu ? Menus::Menu->object() : nullptr; }
}  // namespace

const MessageTable& Remotes::Messages() const {
    static const auto table = MessagesOf<Remotes>()
                                  .On("CheckUnlocks", &Remotes::CheckUnlocks)
                                  .On("CheckUnlocksCompleted", &Remotes::CheckUnlocksCompleted)
                                  .On("ResyncServerTime", &Remotes::ResyncServerTime)
                                  .On("StoreServerTime", &Remotes::StoreServerTime)
                                  .Build();
    return table;
}

Remotes* Remotes::Instance() { return dynamic_cast<Remotes*>(Menus::Remote.get()); }

// Asks the server for the device's profile and gifts; the answer is handled as it arrives.
Routine Remotes::CheckUnlocks() {
    FinishedCheckUnlocksProcess = false;
    const std::string& id = Settings::DeviceID;
    const HttpRequestPtr request =
        Http::Get(ServerScriptURL(GameScriptPath("checkUnlocks.php?tag=" + id + "&DeviceID=" + id)));
    float waited = 0;
    while (!request->IsDone() && waited < kScriptTimeLimit) {
        waited += Time::DeltaTime();
        co_await NextFrame();
    }
    if (!request->IsDone() || !request->Error().empty()) {
        CheckUnlocksCompleted(false);
        co_return;
    }
    HandleUnlocks(text::Split(request->Text(), ':'));
}

// One unlock answer. Whatever was saved before a malformed field stays saved.
void Remotes::HandleUnlocks(const std::vector<std::string>& data) {
    const size_t n = data.size();
    if (n < 2) {
        Log::Warning("Unlock answer: fewer than 2 fields");
        CheckUnlocksCompleted(false);
        return;
    }
    const auto code = NumberField(data, 0, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    if (!code) {
        CheckUnlocksCompleted(false);
        return;
    }
    const int32_t c = *code;
    const int64_t absCode = std::llabs(int64_t(c));

    if (IsProfileCode(absCode) && n >= 3 && protocol::Utf16Length(data[1]) == 6) {
        Saver::Set("code", text::StripControl(data[1]));
        // The server sends the secret once, when it makes it; later answers leave the field
        // empty, which must not wipe the stored one.
        if (!data[2].empty() && !Credentials::Save("Secret", data[2]))
            Log::Warning("The server secret could not be kept in the credential storage");
        Saver::Save();
        int32_t offset = 3;
        if (n >= 4 && absCode != 1) {
            if (absCode == 2 && App::BundleID != kSiblingPackage) {
                const auto friends = NumberField(data, 3, 0, std::numeric_limits<int32_t>::max());
                if (!friends) {
                    CheckUnlocksCompleted(false);
                    return;
                }
                const float share = float(*friends) / float(kFriendsForFullPopularity) * 100.0f;
                const int32_t popularity = text::ToInt(std::nearbyint(share), 0, 100);
                Saver::Set("Popularity", popularity);
                Saver::Set("NumberOfFriendsWhoEnteredYourCode", *friends);
                Saver::Save();
                StartRoutine("RemotePopularityRetrieved", RemotePopularityRetrieved());
                offset = 4;
            } else if (absCode == 2 || absCode == 3 || absCode == 69 || absCode == 70) {
                StoreServerTime(data[3]);
                if (c == 70 || c == 69) {
                    Saver::Set("Banned", c == 69);
                    Saver::Save();
                }
                offset = 4;
            } else {  // 10: the server time, the gifts, the game data
                StoreServerTime(data[3]);
                if (n < 5) {
                    Log::Warning("Unlock answer, field 4: missing");
                    CheckUnlocksCompleted(false);
                    return;
                }
                const auto gifts = text::Split(data[4], ',');
                const size_t paidElements = std::min<size_t>(gifts.size(), kPrizeSlots + 1);
                for (size_t i = 1; i < paidElements; ++i) {  // element 0 is reserved
                    const auto amount = GiftAmount(gifts[i]);
                    if (!amount) continue;
                    RemoteAddPrize(int32_t(i - 1), *amount);
                    Saver::Save();
                }
                // Slots above 9 are never paid out, so gifts for them are not kept.
                if (gifts.size() > paidElements)
                    Log::Warning(fmt::format("Unlock answer, field 4: {} gifts past prize slot {} are dropped",
                                             gifts.size() - paidElements, kPrizeSlots - 1));
                if (n < 6) {
                    Log::Warning("Unlock answer, field 5: missing");
                    CheckUnlocksCompleted(false);
                    return;
                }
                StartRoutine("RemoteAddGameData", RemoteAddGameData(data[5]));
                offset = 6;
            }
        }
        TuneData = data;
        TuneOffset = offset;
        CheckUnlocksCompleted(true);
        return;
    }

    if (c == 6 || c == 7 || c == 9) {
        if (c == 9) {
            const auto amounts = text::Split(data[1], ',');
            if (auto a = GiftAmount(amounts[0])) RemoteAddPrize(0, *a);
            if (amounts.size() > 1)
                if (auto a = GiftAmount(amounts[1])) RemoteAddPrize(1, *a);
        } else if (auto a = GiftAmount(data[1])) {
            RemoteAddPrize(c == 6 ? 0 : 1, *a);
        }
        Saver::Save();
        StartNewCheck();
        return;
    }

    // Not an answer this game knows: completed as unsuccessful (see the top of this file).
    Log::Warning(fmt::format("Unlock answer: code {} is not one this game knows", c));
    CheckUnlocksCompleted(false);
}

// The check after a delivery answer, unless the server has answered nothing but deliveries
// for too long.
void Remotes::StartNewCheck() {
    if (++deliveryChain_ > kDeliveryChainLimit) {
        Log::Warning("Unlock answers: too many deliveries in a row; the check ends");
        CheckUnlocksCompleted(false);
        return;
    }
    StartRoutine("CheckUnlocks", CheckUnlocks());
}

void Remotes::CheckUnlocksCompleted(bool Is) {
    deliveryChain_ = 0;
    StopRoutine("CheckUnlocksCompletion");
    StartRoutine("CheckUnlocksCompletion", Completion(Is));
}

// The completion: the flag at once, the messages once the framework object exists.
Routine Remotes::Completion(bool Is) {
    FinishedCheckUnlocksProcess = true;
    Log::Info(Is ? "Unlock check completed" : "Unlock check completed unsuccessfully");
    co_await Until([] { return Framework() != nullptr; });
    Object* framework = Framework();
    SendMessageTo(framework, "ProcessRemotePrizes", {}, Receiver::Required);
    SendMessageTo(framework, "CheckUnlocksCompleted", Is, Receiver::Optional);
    if (!Is) ServerSyncFailed();
}

// Adds a server gift to its prize slot; the caller saves. Only slots 0 to 9 are ever paid,
// so a gift for another slot is not kept.
void Remotes::RemoteAddPrize(int32_t CurrencyInt, int32_t Amount) {
    if (CurrencyInt < 0 || CurrencyInt >= kPrizeSlots) {
        Log::Warning(fmt::format("Unlock answer: a gift for prize slot {}, which is never paid, is dropped", CurrencyInt));
        return;
    }
    const std::string key = fmt::format("PDelivery{}", CurrencyInt);
    const int64_t sum = int64_t(std::max(Saver::GetInt(key), 0)) + int64_t(Amount);
    Saver::Set(key, int32_t(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max())));
}

Routine Remotes::RemotePopularityRetrieved() {
    co_await Until([] { return Framework() != nullptr; });
    SendMessageTo(Framework(), "PopularityRetrieved", {}, Receiver::Optional);
}

Routine Remotes::RemoteAddGameData(std::string GameData) {
    co_await Until([] { return Framework() != nullptr; });
    SendMessageTo(Framework(), "RemoteGameData", GameData, Receiver::Optional);
}

// A server time in whole seconds since 1 January 1970; one that does not read is ignored.
void Remotes::StoreServerTime(const std::string& TheString) {
    UsesServerTime = true;
    const auto seconds = text::ParseInt64(TheString);
    if (!seconds || *seconds < kEarliestSeconds || *seconds > kLatestSeconds) return;
    SupplementalServerSeconds = 0;
    ServerTimeReverifySubtraction = text::ToInt(float(std::nearbyint(Time::Now())), 0,
                                                std::numeric_limits<int32_t>::max());
    LastServerTime = DateTime::FromEpochMilliseconds(*seconds * 1000);
    Log::Info("Server time " + FormatEnUs(LastServerTime));
    ServerSyncSucceeded();
}

void Remotes::ServerSyncSucceeded() {
    if (Object* framework = Framework())
        SendMessageTo(framework, "RemoteServerSyncSucceeded", {}, Receiver::Optional);
    ServerTimeSynced = true;
}

void Remotes::ServerSyncFailed() {
    if (Object* framework = Framework()) SendMessageTo(framework, "RemoteServerSyncFailed", {}, Receiver::Optional);
    ServerTimeSynced = false;
}

// The server's time now: the last one received, moved on by the running time since and the
// time spent paused (single precision, as the game has always counted it).
DateTime Remotes::ServerTime() {
    UsesServerTime = true;
    if (!ServerTimeSynced) return WallClock::Now();
    const float since =
        Time::TimeF() - float(ServerTimeReverifySubtraction) + float(SupplementalServerSeconds);
    return LastServerTime.AddSeconds(since);
}

// Asks the server for its time alone; waits as long as the platform's request does.
Routine Remotes::ResyncServerTime() {
    UsesServerTime = true;
    const HttpRequestPtr request = Http::Get(ServerScriptURL(GameScriptPath("firstScript.php?" + Settings::DeviceID)));
    // A plain frame loop: with GCC 12, a closure holding the request inside the awaited
    // expression lost a reference (AddressSanitizer saw the request freed while still held).
    while (!request->IsDone()) co_await NextFrame();
    if (request->Error().empty()) {
        const auto fields = text::Split(request->Text(), ':');
        if (fields.size() == 2 && fields[0] == "1") {
            StoreServerTime(fields[1]);
            co_return;
        }
    }
    ServerSyncFailed();
}

// Counts the seconds spent paused; after a long enough pause in total, a resume refreshes
// the server time and the unlock data.
void Remotes::OnApplicationPause(bool paused) {
    if (!UsesServerTime) return;
    if (paused) {
        LastPauseTime = WallClock::Now();
        return;
    }
    if (LastPauseTime != DateTime{}) {
        const double span = WallClock::Now() - LastPauseTime;
        const int64_t whole = span > 0 ? int64_t(std::min(std::floor(span), 1e9)) : 0;
        SupplementalServerSeconds =
            int32_t(std::min<int64_t>(int64_t(SupplementalServerSeconds) + whole, std::numeric_limits<int32_t>::max()));
    }
    const int32_t limit = Device::IsDevelopmentBuild() ? kResyncPauseDevelopment : kResyncPause;
    if (ServerTimeSynced && SupplementalServerSeconds >= limit) {
        StartRoutine("ResyncServerTime", ResyncServerTime());
        StartRoutine("CheckUnlocks", CheckUnlocks());
    }
}

void Remotes::ResetForTests() {
    ServerTimeSynced = false;
    LastServerTime = {};
    UsesServerTime = false;
    PlayOffline = false;
    TuneData.reset();
    TuneOffset = 0;
    FinishedCheckUnlocksProcess = false;
}
