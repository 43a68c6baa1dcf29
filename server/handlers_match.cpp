// Recorded matches and names: GameReport.php, GameRetrieve.php, GRNs.php.
//
// Choosing an opponent (OpponentDatabaseID "0"): the newest records of other devices in the
// same game and mode at the asker's level and up to two levels either side (at most 8 per
// level, from the in-memory pool of the 16 newest per level); when none, the newest of the
// mode at any level; when none, the newest of any mode.
// Each candidate costs 3 per level of difference, 1 per 5 points of win-share difference and
// 1 per place it stands behind the newest; one of the three cheapest is taken at random so that
// the same asker does not always meet the same record. A rematch (any other OpponentDatabaseID)
// answers that opponent's newest records, joined by eight commas, less the one this asker was
// just handed (the match just played); never the asker's own.
#include <algorithm>
#include <random>
#include <set>

#include <fmt/format.h>

#include "platform/text.h"
#include "platform/unicode.h"
#include "server/app.h"
#include "server/match_record.h"
#include "services/protocol.h"

namespace server {
namespace {

int32_t WinPermille(int32_t wins, int32_t losses) {
    const int64_t games = int64_t(wins) + losses;
    return games <= 0 ? 500 : static_cast<int32_t>(int64_t(wins) * 1000 / games);
}

std::string RecordText(const MatchRecord& m) {
    return fmt::format("{},{},{},{},,,,{},,,,{}", m.mode, m.player,
                       protocol::EscapeURL(m.name.empty() ? std::string("Player") : m.name), m.seed, m.prefix,
                       m.action);
}

std::mt19937& Random() {
    thread_local std::mt19937 rng{std::random_device{}()};
    return rng;
}

}  // namespace

std::string App::RecordAnswer(int64_t match) {
    {
        std::lock_guard lock(textsMutex_);
        if (auto it = texts_.find(match); it != texts_.end()) return it->second;
    }
    auto m = storage_->Match(match);
    if (!m) return "";
    std::string text = RecordText(*m);
    std::lock_guard lock(textsMutex_);
    if (texts_.size() >= 50000) texts_.clear();  // the pool's records come back at once
    texts_.emplace(match, text);
    return text;
}

Answer App::GameReport(const Fields& f) {
    const std::string device = NeedDevice(f, "DeviceID");
    MatchRecord m;
    m.system = Need(f, "SystemName", 64);
    m.advantage = NeedInt(f, "Advantage", -1000000, 1000000);
    m.level = NeedInt(f, "Level", 0, 10000);
    m.mode = NeedInt(f, "GameMode", 1, 999);
    m.seed = NeedInt(f, "RandomSeed", -1000, 1000);
    const auto name = protocol::UnescapeURL(Need(f, "PlayerName", 200));
    m.prefix = Need(f, "MatchPrefix", kMaxPrefixBytes);
    m.action = Need(f, "MatchAction", static_cast<size_t>(config_.max_body));
    std::string why;
    if (m.system.empty() || m.seed == 0 || !name) throw Refusal{400, "bad report"};
    if (!ValidPrefix(m.prefix, why) || !ValidAction(m.action, why)) throw Refusal{400, "bad record"};
    m.action = KeptAction(m.action);  // a long overtime is kept by its opening
    m.name = protocol::FilterName(*name);
    m.created = Now();
    const Player p = EnsurePlayer(device, m.created).player;
    if (p.banned) return Refuse(403);
    m.player = p.id;
    m.winPermille = WinPermille(p.wins, p.losses);
    const int64_t id = storage_->AddMatch(m);
    if (!m.name.empty() && m.name != p.name) ranks_.SetName(p.id, BoardName(m.name));
    // With several processes the pool is refreshed from the database in id order instead.
    if (!ranks_.Shared()) matches_.Add(m.system, {id, m.player, m.mode, m.level, m.winPermille});
    return Text(fmt::format("1:{}", id));
}

Answer App::GameRetrieve(const Fields& f) {
    const std::string device = NeedDevice(f, "DeviceID");
    const std::string system = Need(f, "SystemName", 64);
    const int32_t mode = NeedInt(f, "GameMode", 0, 999);
    const auto opponent = engine::text::ParseInt64(Need(f, "OpponentDatabaseID", 20));
    NeedInt(f, "Advantage", -1000000, 1000000);
    const int32_t level = NeedInt(f, "Level", 0, 10000);
    const int32_t wins = NeedInt(f, "Wins", 0, INT32_MAX);
    const int32_t losses = NeedInt(f, "Losses", 0, INT32_MAX);
    if (!opponent || *opponent < 0) throw Refusal{400, "bad opponent id"};
    const int64_t now = Now();
    const Player p = EnsurePlayer(device, now).player;
    if (p.banned) return Text("");
    if (p.wins != wins || p.losses != losses || p.level != level) storage_->SetRecord(p.id, wins, losses, level, now);

    if (*opponent != 0) {
        if (*opponent == p.id) return Text("");
        const int64_t justPlayed = state_->Handed(p.id);
        std::string out;
        int given = 0;
        for (const MatchRecord& m : storage_->MatchesOf(*opponent, system, config_.rematch_records + 1)) {
            if (m.id == justPlayed || given == config_.rematch_records) continue;
            if (!out.empty()) out += ",,,,,,,,";
            out += RecordText(m);
            ++given;
        }
        return Text(out);
    }

    if (ranks_.Shared()) matches_.Refresh(*storage_);
    std::vector<MatchCandidate> pool = matches_.Candidates(system, mode, level, p.id, 8);
    if (pool.empty()) return Text("");

    const int32_t share = WinPermille(wins, losses);
    std::sort(pool.begin(), pool.end(), [](const auto& a, const auto& b) { return a.id > b.id; });
    std::vector<std::pair<int64_t, int64_t>> costed;  // cost, id
    for (size_t i = 0; i < pool.size(); ++i) {
        const MatchCandidate& c = pool[i];
        const int64_t cost = 3 * std::abs(c.level - level) + std::abs(c.winPermille - share) / 50 +
                             static_cast<int64_t>(i) + (c.mode == mode ? 0 : 50);
        costed.emplace_back(cost, c.id);
    }
    std::sort(costed.begin(), costed.end());
    const size_t pick = std::uniform_int_distribution<size_t>(0, std::min<size_t>(3, costed.size()) - 1)(Random());
    state_->NoteHanded(p.id, costed[pick].second);
    return Text(RecordAnswer(costed[pick].second));
}

Answer App::Names(const Fields& f) {
    const int32_t num = std::min(NeedInt(f, "num", 1, 1000), 100);
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const std::string& raw : storage_->RecentNames(num * 4)) {
        // The game's name pool holds handles of 3 to 16 characters.
        const std::string name = protocol::FilterName(raw, 16);
        const size_t length = engine::Unicode::Length(name);
        if (length < 3 || !seen.insert(name).second) continue;
        names.push_back(name);
    }
    std::shuffle(names.begin(), names.end(), Random());
    if (names.size() > static_cast<size_t>(num)) names.resize(static_cast<size_t>(num));
    std::string out = "1:";
    for (size_t i = 0; i < names.size(); ++i) out += (i ? "," : "") + names[i];
    return Text(out);
}

}  // namespace server
