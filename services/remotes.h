// Remotes: the script on the persistent object "Remote" that keeps the game in touch with its
// server without any screen. The unlock check brings the player's friend code, popularity,
// server gifts, the server time and the tune values; the server-time clock runs on from the
// last answer and counts the time the application spent paused; a long pause refreshes both.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/datetime.h"
#include "platform/script.h"

class Remotes : public engine::Script {
public:
    const char* TypeName() const override { return "Remotes"; }
    const engine::MessageTable& Messages() const override;

    // ---- class-wide: one set for the whole run ----
    static inline bool ServerTimeSynced = false;     // a server time is stored and still trusted
    static inline engine::DateTime LastServerTime{};  // the server time received last
    static inline bool UsesServerTime = false;       // asked for once: the pause bookkeeping runs
    static inline bool PlayOffline = false;          // the player chose to play offline at launch
    static inline std::optional<std::vector<std::string>> TuneData;  // the last profile answer
    static inline int32_t TuneOffset = 0;            // index of its first tune value
    static inline bool FinishedCheckUnlocksProcess = false;  // false while a check runs
    // The one sibling app whose code-2 answers carry a server time instead of a friend count.
    static inline const char* const kSiblingPackage = "com.quorvane.basketball";
    // Delivery answers each start a new check at once; a server that does nothing else stops
    // being asked after this many in a row (the check then completes unsuccessfully).
    static constexpr int kDeliveryChainLimit = 20;

    // ---- this object's server-time bookkeeping ----
    int32_t SupplementalServerSeconds = 0;      // whole seconds paused since the last server time
    int32_t ServerTimeReverifySubtraction = 0;  // running time (whole seconds) at that moment
    engine::DateTime LastPauseTime{};           // the zero date until the first pause

    // The component on Menus::Remote, or none.
    static Remotes* Instance();

    engine::Routine CheckUnlocks();                           // the unlock check
    void HandleUnlocks(const std::vector<std::string>& data);  // one answer's fields
    void CheckUnlocksCompleted(bool Is);                      // (re)starts the completion
    void RemoteAddPrize(int32_t CurrencyInt, int32_t Amount);  // into a prize slot, unsaved
    engine::Routine RemotePopularityRetrieved();
    engine::Routine RemoteAddGameData(std::string GameData);
    void StoreServerTime(const std::string& TheString);       // seconds since 1970, as text
    engine::DateTime ServerTime();                            // the device clock until synced
    engine::Routine ResyncServerTime();
    void ServerSyncSucceeded();
    void ServerSyncFailed();
    void OnApplicationPause(bool paused) override;

    static void ResetForTests();  // the class-wide state of a fresh process

private:
    engine::Routine Completion(bool Is);
    void StartNewCheck();
    int deliveryChain_ = 0;  // delivery answers since the last completion
};
