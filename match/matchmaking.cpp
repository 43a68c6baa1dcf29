#include "match/matchmaking.h"

#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "career/progress.h"
#include "career/saver.h"
#include "framework/settings.h"
#include "launch/app.h"
#include "match/match_state.h"
#include "platform/log.h"
#include "platform/text.h"
#include "services/protocol.h"
#include "services/server_url.h"

using namespace engine;

namespace matchmaking {
namespace {
std::optional<OpponentRecord> Refuse(std::string_view what, std::string_view why, std::string_view answer) {
    Log::Warning(fmt::format("{}: the answer '{}' is not a recorded match ({})", what, answer.substr(0, 64), why));
    return std::nullopt;
}
// A win or loss count as the server takes it: an edited save's negative count goes as 0 (the
// server refuses a negative one, and the search would then fail for good).
int32_t StoredCount(const std::string& key) {
    return text::Clamp(Saver::GetInt(key), 0, std::numeric_limits<int32_t>::max(), key);
}
}  // namespace

// Both scripts sit in the game's own folder on the server.
std::string ScriptURL(const std::string& script) { return ServerScriptURL(App::SystemName + "/" + script); }

engine::HttpFields RetrieveFields(int mode, int opponentDatabaseId) {
    return {{"SystemName", App::MultiplayerName},
            {"DeviceID", Settings::DeviceID},
            {"GameMode", std::to_string(mode)},
            {"OpponentDatabaseID", std::to_string(opponentDatabaseId)},
            {"Advantage", std::to_string(MatchState::Advantage)},
            {"Level", std::to_string(Progression::Level())},
            {"Wins", std::to_string(StoredCount("totalWins"))},
            {"Losses", std::to_string(StoredCount("totalLosses"))}};
}

// "mode,id,name,seed" ",,,," prefix [",,,," action]: whole numbers where numbers stand, a seed
// the wind can use, a recording's mode among the online modes. The name is only shown, so a
// broken escape in it is kept as it stands; it loses what could break a line or a name list.
std::optional<OpponentRecord> ReadAnswer(std::string_view answer, std::string_view what) {
    if (answer.size() > kMaxRecordBytes) return Refuse(what, fmt::format("over {} bytes", kMaxRecordBytes), answer);
    const std::vector<std::string> parts = text::Split(answer, kRecordSeparator);
    if (parts.size() < 2) return Refuse(what, "no prefix", answer);
    const std::vector<std::string> head = text::Split(parts[0], ',');
    if (head.size() != 4) return Refuse(what, fmt::format("{} head fields, 4 expected", head.size()), answer);
    const auto mode = text::ParseInt(head[0]);
    const auto id = text::ParseInt(head[1], 0, std::numeric_limits<int32_t>::max());
    const auto seed = text::ParseInt(head[3], -1000, 1000);
    if (!mode) return Refuse(what, "the mode is not a whole number", answer);
    if (!id) return Refuse(what, "the opponent id is not a whole number of 0 or more", answer);
    if (!seed || *seed == 0) return Refuse(what, "the seed is not a whole number from -1000 to 1000 other than 0", answer);
    OpponentRecord found;
    found.Mode = *mode;
    found.DatabaseID = *id;
    found.Name = protocol::FilterName(protocol::UnescapeURLOr(head[2]));
    found.Seed = *seed;
    found.Prefix = text::Split(parts[1], ",,,");
    if (parts.size() > 2) {
        if (found.Mode < 1 || found.Mode > 999) return Refuse(what, "a recording's mode is 1 to 999", answer);
        found.Action = parts[2];
    }
    return found;
}

std::vector<std::string> RematchRecords(std::string_view answer) {
    std::vector<std::string> records;
    const std::vector<std::string> pieces = text::Split(answer, kRematchSeparator);
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (records.size() == kMaxRematchRecords) {
            Log::Warning(fmt::format("Rematch answer: {} records, the first {} kept", pieces.size(), kMaxRematchRecords));
            break;
        }
        auto found = ReadAnswer(pieces[i], fmt::format("Rematch answer, record {}", i));
        if (!found) continue;
        if (!found->Action) {
            Log::Warning(fmt::format("Rematch answer, record {}: no recorded kicks; dropped", i));
            continue;
        }
        records.push_back(pieces[i]);
    }
    return records;
}

}  // namespace matchmaking
