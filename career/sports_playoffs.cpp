// The online playoff ladder: four knock-out rounds against opponents found by matchmaking,
// with a bracket of the player's path padded by filler names from the name pool.
#include <algorithm>

#include <fmt/format.h>

#include "career/saver.h"
#include "career/sports.h"
#include "platform/log.h"
#include "platform/text.h"

namespace {
const char* const kNamesKey = "plfNames";
const char* const kRoundKey = "plrn";
const char* const kOpen = "???";
constexpr size_t kBracketNames = 7;
constexpr size_t kChampionshipSlot = 6;
constexpr int32_t kLadderRounds = 4;

const char* const kDim = "<color=#b3b3b3>";
const char* const kBright = "<color=#ededed>";
const char* const kEnd = "</color>";
}  // namespace

// Reads the bracket, or starts a new run with three filler entrants when none is stored.
void Sports::Plf_Load() {
    plf_names.assign(kBracketNames, kOpen);
    const std::string stored = Saver::Get(kNamesKey);
    if (stored.size() < kBracketNames) {
        for (size_t k = 3; k <= 5; ++k) plf_names[k] = NextR();
        StorePlayoffNames();
        Saver::Set(kRoundKey, 1);
        return;
    }
    const std::vector<std::string> names = engine::text::Split(stored, ',');
    for (size_t k = 0; k < kBracketNames && k < names.size(); ++k) plf_names[k] = names[k];
}

void Sports::EnsurePlayoffsLoaded() {
    if (plf_names.size() != kBracketNames) Plf_Load();
}

// Each name is followed by ",", so the stored text ends with one.
void Sports::StorePlayoffNames() {
    std::string text;
    for (const auto& n : plf_names) text += n + ",";
    Saver::Set(kNamesKey, text);
}

// The round under way, 0 for none; a stored round past the championship is held to it.
int32_t Sports::Plf_GetRound() { return Saver::GetIntIn(kRoundKey, 0, kLadderRounds); }

// Writes the opponent matchmaking found into the current round's slot. The name comes from
// the server: control characters are stripped, and a "," would split it into two bracket
// entries, so it is dropped.
void Sports::Plf_FoundPerson(const std::string& theirName) {
    EnsurePlayoffsLoaded();
    const int32_t round = Plf_GetRound();
    if (round < 1) {
        engine::Log::Warning("Plf_FoundPerson: no playoff run under way");
        return;
    }
    std::string name;
    for (char c : engine::text::StripControl(theirName))
        if (c != ',') name += c;
    plf_names[round <= 3 ? size_t(round - 1) : kChampionshipSlot] = name;
    StorePlayoffNames();
}

// The text of one bracket column. Names the player has not reached yet read "???"; while a
// round's opponent is still open the columns are drawn as in the round before.
std::string Sports::Plf_NamesByRound(int32_t round, const std::string& playerName) {
    EnsurePlayoffsLoaded();
    if (round == 4)
        return kBright + playerName + kEnd + ",<b>" + kDim + plf_names[kChampionshipSlot] + kEnd + "</b>";

    const int32_t r = Plf_GetRound();
    const bool open = r >= 1 && size_t(r) <= kBracketNames && plf_names[size_t(r - 1)] == kOpen;
    std::vector<std::string> n(6);
    if (r < 4 || open) {
        for (size_t k = 0; k < 6; ++k) n[k] = plf_names[k];
        const int32_t e = open ? r - 1 : r;
        if (e <= 0) {
            for (auto& s : n) s = kOpen;
        } else if (e == 1) {
            for (size_t k = 1; k < 6; ++k) n[k] = kOpen;
        } else if (e == 2) {
            n[2] = n[4] = n[5] = kOpen;
        }
    }
    const std::string you = std::string("<b>") + kBright + playerName + kEnd + "</b>";
    switch (round) {
        case 3: return kDim + n[2] + kEnd + "\n\n\n\n" + you;
        case 2: return kDim + n[5] + "\n\n" + n[2] + "\n\n" + n[1] + kEnd + "\n\n" + you;
        case 1:
            return kDim + n[5] + "\n" + n[4] + "\n" + n[2] + "\n" + n[3] + "\n" + n[1] + "\n" + n[0] + kEnd + "\n" +
                   you;
        default: return "";
    }
}

// Moves on to the next round; the championship win ends the run.
bool Sports::Plf_Win() {
    const int32_t won = Plf_GetRound();
    Saver::Set(kRoundKey, won + 1);
    if (won >= kPlfRounds) {
        Plf_Reset();
        return true;
    }
    return false;
}

void Sports::Plf_Reset() {
    Saver::Set(kRoundKey, 0);
    Saver::Set(kNamesKey, "");
}
