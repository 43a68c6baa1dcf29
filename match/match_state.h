// The match state that every script of the game scene reads: the mode, the seed, the opponent,
// the match record, the rematch and the participants of an online match. One copy for the whole
// run; the framework's Menus derives from this, so Menus::GameMode and MatchState::GameMode are
// the same field.
#pragma once
#include <string>
#include <vector>

// One participant of an online match, in the order the start data lists its fields.
struct OnlinePlayer {
    std::string Name;                 // display name, unescaped and filtered
    int Mode = 0;                     // the participant's match mode
    int DatabaseID = 0;               // server id; 0 in live matches
    int Seed = 0;                     // the participant's drawn seed
    std::vector<std::string> Prefix;  // the participant's prefix, split at ",,,"
    std::string Key;                  // the participant's 3-character key
    bool IsYou = false;               // this participant is the local player
    std::string GCID;                 // the participant's id in the game service
    bool Disconnected = false;        // the service reported this participant as gone

    std::string DebugData() const;    // one line for the protocol log
};

struct MatchState {
    // ---- modes: 0 menus, -1 local simulated match, 1..999 online match ----
    static inline int GameMode = 0;           // written only by LoadGame
    static inline int LastMode = 0;           // the mode before the latest LoadGame
    static inline int NextMode = 0;           // the mode matchmaking is arranging

    // ---- seed and sides ----
    static inline int RandomSeed = 0;         // never 0 once drawn; sign picks the sides, size the wind
    static inline int RandomLimit = 1000;     // seeds are drawn in [-RandomLimit, RandomLimit)
    static inline bool RetainingRandomSeed = false;  // keep the seed agreed with a peer

    // ---- who the opponent is ----
    static inline bool IsSim = true;          // the opponent is a replayed recording
    static inline bool IsSinglePlayer = true; // no remote peer takes part
    static inline std::string OpponentName = "";
    static inline int OpponentDatabaseID = 0;
    static inline bool IsFriendMatch = false;
    static inline bool FoundOpponent = false;
    static inline int Advantage = 0;          // sent with every matchmaking and report request

    // ---- match flow ----
    static inline bool GameEnded = false;     // swipes and simulated kicks stop
    static inline bool FirstOpen = true;      // cleared the first time the menus are set up

    // ---- menu tutorial ----
    static inline bool IsTutorial = false;
    static inline int TutorialState = 0;
    static inline std::string TutorialAllow = "";  // the one button the tutorial lets through

    // ---- match record ----
    static inline std::string MatchPrefix = "";     // the player's side: ball, wind factor, popularity
    static inline std::string MatchAction = "";     // the player's kicks of this match
    static inline std::string MatchActionOpp = "";  // the recorded opponent's kicks

    // ---- rematch ----
    static inline bool IsRematch = false;
    static inline bool WaitingForRematch = false;
    static inline int RematchResponse = 0;    // 0 none yet, 1 asked, -1 declined
    static inline std::vector<std::string> RematchData{};  // further recordings of the same opponent

    // ---- online participants and keys ----
    static inline std::vector<OnlinePlayer> OnlinePlayers{};
    static inline int YourIndex = 0;          // the local player's index in the sorted list
    static inline std::string MyKey = "";     // 3 characters drawn with the seed
    static inline std::string MyGCID = "";    // the local player's game-service id

    // ---- match record texts and seed drawing ----
    static void AppendMatchAction(const std::string& TheData);
    static std::string RoundToTenths(float Value);   // "612", "-0.8", "2.2"
    static std::string ElapsedText(float Seconds);   // ".5", "10.0", "3.14", ".04"
    static std::string DefaultText(float Value);     // shortest text that reads back the same
    static void GenerateRandom();                     // new key and non-zero seed
    static char RandomCharacter();
};
