// The two match scripts of the game server, as the game speaks them: the matchmaking request
// ("GameRetrieve.php", also asked for more recordings of the same opponent before a rematch)
// and its answer, read strictly. The answer comes from the server and, through it, from another
// player: a record that is not what this game sends is refused whole, so the search ends in
// its failure popup (or the opponent declines the rematch) and nothing of it reaches the match.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http.h"

// One opponent of a matchmaking answer: a head ("mode,id,name,seed"), the opponent's prefix and,
// for a recorded opponent, its action string.
struct OpponentRecord {
    int Mode = 0;                     // the record's mode; 1 to 999 for a recording
    int DatabaseID = 0;               // the opponent's id on the server
    std::string Name;                 // unescaped and filtered for display
    int Seed = 0;                     // the recorded seed: never 0, -1000 to 1000
    std::vector<std::string> Prefix;  // split at ",,,"; its fields are read when it is applied
    std::optional<std::string> Action;  // the recorded kicks; none when a live peer is introduced
};

namespace matchmaking {

inline constexpr float kSearchLimit = 20;        // seconds without an answer before giving up
inline constexpr float kShortestSearch = 0.5f;   // the overlay stays at least a random time
inline constexpr float kLongestSearchHold = 5;   //   between these two
inline constexpr size_t kMaxRecordBytes = 16 * 1024;    // one record: head, prefix and kicks
inline constexpr size_t kMaxRematchRecords = 20;        // further recordings kept for rematches
inline constexpr const char* kRecordSeparator = ",,,,";       // head, prefix, action
inline constexpr const char* kRematchSeparator = ",,,,,,,,";  // records of one opponent

// The address of one of the game's match scripts ("GameRetrieve.php", "GameReport.php").
std::string ScriptURL(const std::string& script);
// The matchmaking form, in the order the server reads it: opponent 0 asks for anyone, an id
// asks for more recordings of that opponent.
engine::HttpFields RetrieveFields(int mode, int opponentDatabaseId);
// The record at the start of `answer` (further parts after the action are not read), or none
// with one warning naming `what` and the fault.
std::optional<OpponentRecord> ReadAnswer(std::string_view answer, std::string_view what);
// A rematch answer's records, in order, keeping only the well-formed recordings (one warning
// for each one dropped) and at most kMaxRematchRecords of them.
std::vector<std::string> RematchRecords(std::string_view answer);

}  // namespace matchmaking
