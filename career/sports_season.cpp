// The season: schedule, weekly results, standings, the playoff draw and the difficulty of
// the simulated opponent.
#include <algorithm>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "career/saver.h"
#include "career/sports.h"
#include "framework/loc.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/text.h"
#include "platform/unicode.h"

namespace {
// The schedule and the draw are built for this league shape.
constexpr int kTeams = 16;
constexpr int kPerDivision = 4;
constexpr int kDivisions = kTeams / kPerDivision;
constexpr int kScheduleWeeks = 19;  // 16 regular weeks and 3 playoff weeks
constexpr int kFirstPlayoffWeek = 17;
constexpr int kSeasonWon = 20;

const char* const kWeekKey = "snwe";
const char* const kTeamKey = "snmt";
const char* const kScheduleKey = "snsc";
const char* const kWinsKey = "twns";

std::string JoinNumbers(const std::vector<int32_t>& v) { return fmt::format("{}", fmt::join(v, ",")); }

// Reads a ","-separated list of exactly `count` whole numbers within [low, high].
bool ReadNumbers(const std::string& text, size_t count, int32_t low, int32_t high, std::vector<int32_t>& out) {
    const std::vector<std::string> pieces = engine::text::Split(text, ',');
    if (pieces.size() != count) return false;
    std::vector<int32_t> values;
    for (const std::string& piece : pieces) {
        const std::optional<int32_t> v = engine::text::ParseInt(piece, low, high);
        if (!v) return false;
        values.push_back(*v);
    }
    out = std::move(values);
    return true;
}

// A schedule the player's club can play: never against itself in a regular week.
bool PlayableSchedule(const std::vector<int32_t>& sched, int32_t myTeam) {
    for (int w = 0; w < kFirstPlayoffWeek - 1; ++w)
        if (sched[size_t(w)] == myTeam) return false;
    return true;
}

// Fisher-Yates from the top: index k swaps with a random index in [0, k].
void Shuffle(std::vector<int32_t>& v) {
    for (int k = int(v.size()) - 1; k >= 1; --k) std::swap(v[size_t(k)], v[size_t(engine::Random::Range(0, k + 1))]);
}
}  // namespace

// Scene data: the club and division names and the prizes.
void Sports::Bind(engine::SceneBinder& binder) {
    binder.Setting("teamNames", teamNames);
    binder.Setting("kSssnDivisions", kSssnDivisions);
    binder.Setting("kSsnPrize", kSsnPrize);
    binder.Setting("kPlfPrize", kPlfPrize);
}

bool Sports::Ssn_InProgress() const { return Saver::GetInt(kWeekKey) > 0; }

// Starts a season for the chosen club: the division rivals twice, the neighbouring divisions
// once each, two clubs of the opposite division, all in random order.
void Sports::Ssn_New(int32_t chosenTeamNum) {
    if (chosenTeamNum < 0 || chosenTeamNum >= kTeams) {
        engine::Log::Error(fmt::format("Ssn_New: there is no team {}", chosenTeamNum));
        return;
    }
    const int d = kPerDivision * (chosenTeamNum / kPerDivision);
    std::vector<int32_t> s;
    for (int t = d; t < d + kPerDivision; ++t)
        if (t != chosenTeamNum) s.insert(s.end(), {t, t});
    const int next = (d + 4) % kTeams, before = (d + 12) % kTeams, opposite = (d + 8) % kTeams;
    for (int t = 0; t < kPerDivision; ++t) s.push_back(next + t);
    for (int t = 0; t < kPerDivision; ++t) s.push_back(before + t);
    const int b = engine::Random::Range(0, kPerDivision);
    int e = engine::Random::Range(0, kPerDivision);
    while (e == b) e = engine::Random::Range(0, kPerDivision);
    s.push_back(opposite + b);
    s.push_back(opposite + e);
    Shuffle(s);
    s.resize(kScheduleWeeks, 0);

    sched = std::move(s);
    teamWins.assign(kTeams, 0);
    myTeam = chosenTeamNum;
    curWeek = 1;
    Ssn_Save();
}

// Reads the season from the store. A stored season that does not read back whole (an
// edited or damaged file: a week or club out of range or unreadable, a list that does not
// parse, a club scheduled against itself) is ended rather than played with nonsense numbers.
void Sports::Ssn_Load() {
    if (sched.empty()) sched.assign(kScheduleWeeks, 0);
    if (teamWins.empty()) teamWins.assign(kTeams, 0);
    curWeek = Saver::GetInt(kWeekKey);
    myTeam = Saver::GetInt(kTeamKey);
    if (curWeek <= 0) {
        curWeek = 0;
        myTeam = std::clamp(myTeam, 0, kTeams - 1);
        return;
    }
    std::vector<int32_t> s, w;
    const bool ok = curWeek <= kSeasonWon && myTeam >= 0 && myTeam < kTeams &&
                    Saver::TryGetInt(kTeamKey).has_value() &&
                    ReadNumbers(Saver::Get(kScheduleKey), kScheduleWeeks, 0, kTeams - 1, s) &&
                    ReadNumbers(Saver::Get(kWinsKey), kTeams, 0, 1000, w) && PlayableSchedule(s, myTeam);
    if (!ok) {
        engine::Log::Warning("The stored season is damaged; it has been ended");
        Ssn_Reset();
        myTeam = std::clamp(myTeam, 0, kTeams - 1);
        return;
    }
    sched = std::move(s);
    teamWins = std::move(w);
}

// Writes the whole season and saves the store.
void Sports::Ssn_Save() {
    Saver::Set(kTeamKey, myTeam);
    Saver::Set(kWeekKey, curWeek);
    Saver::Set(kScheduleKey, JoinNumbers(sched));
    Saver::Set(kWinsKey, JoinNumbers(teamWins));
    Saver::Save();
}

void Sports::EnsureSeasonLoaded() {
    if (sched.size() != size_t(kScheduleWeeks) || teamWins.size() != size_t(kTeams)) Ssn_Load();
}

// Records the player's match of the current week and simulates the rest of the league.
void Sports::Ssn_GameFinished(bool didWin) {
    EnsureSeasonLoaded();
    if (curWeek < 1 || curWeek >= kSeasonWon) {
        engine::Log::Warning(fmt::format("Ssn_GameFinished: no season week to record (week {})", curWeek));
        return;
    }
    const int32_t opponent = Ssn_CurOpponent();
    ++teamWins[size_t(didWin ? myTeam : opponent)];
    if (curWeek < kFirstPlayoffWeek) {
        Ssn_AddWins(myTeam, opponent);
        const int32_t played = curWeek++;
        if (played == kFirstPlayoffWeek - 1) Ssn_DrawPlayoffs();
    } else {
        curWeek = didWin ? curWeek + 1 : 0;
    }
    Ssn_Save();
}

int32_t Sports::Ssn_CurOpponent() const {
    if (curWeek < 1 || curWeek > int32_t(sched.size())) return 0;
    return sched[size_t(curWeek - 1)];
}

// The stored club, held to the league: it picks a division page and a name.
int32_t Sports::Ssn_YourTeam() const { return Saver::GetIntIn(kTeamKey, 0, kTeams - 1); }

int32_t Sports::Ssn_WinsForTeam(int32_t teamNum) const {
    return teamNum >= 0 && size_t(teamNum) < teamWins.size() ? teamWins[size_t(teamNum)] : 0;
}

// The simulated opponent gets tougher through the season, with its record, and in the
// player's own division.
float Sports::Ssn_CurDifficulty() const {
    const int32_t opponent = Ssn_CurOpponent();
    float d = float(curWeek) / 40.0f + float(Ssn_WinsForTeam(opponent)) / 17.0f * 0.04f;
    if (Ssn_DivisionForTeam(opponent) == Ssn_DivisionForTeam(myTeam)) d += 0.05f;
    return d;
}

std::vector<int32_t> Sports::Ssn_OrderedDivision(int32_t divIndex) const { return Ssn_SortDivision(divIndex); }

// A division in standings order: most wins first, ties by ascending team number (a stable
// exchange sort that swaps only on strictly more wins).
std::vector<int32_t> Sports::Ssn_SortDivision(int32_t division) const {
    if (division < 0 || division >= kDivisions) return {};
    std::vector<int32_t> order;
    for (int t = 0; t < kPerDivision; ++t) order.push_back(division * kPerDivision + t);
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t k = 0; k + 1 < order.size(); ++k)
            if (Ssn_WinsForTeam(order[k + 1]) > Ssn_WinsForTeam(order[k])) {
                std::swap(order[k], order[k + 1]);
                swapped = true;
            }
    }
    return order;
}

// The stored names of one playoff column, one per line.
std::string Sports::Ssn_PlayoffNames(int32_t round) {
    if (round <= kFirstPlayoffWeek - 1) return "";
    std::string text = Saver::Get(fmt::format("seasonPlf{}", round - (kFirstPlayoffWeek - 1)));
    std::replace(text.begin(), text.end(), ',', '\n');
    return text;
}

void Sports::Ssn_Reset() {
    Saver::Set(kWeekKey, 0);
    curWeek = 0;
}

// Half of the other clubs win this week: shuffle them and give the first half a win.
void Sports::Ssn_AddWins(int32_t except1, int32_t except2) {
    EnsureSeasonLoaded();
    std::vector<int32_t> others;
    for (int t = 0; t < kTeams; ++t)
        if (t != except1 && t != except2) others.push_back(t);
    Shuffle(others);
    for (size_t k = 0; k < others.size() / 2; ++k) ++teamWins[size_t(others[k])];
}

std::string Sports::TeamName(int32_t teamNum) const {
    if (teamNum >= 0 && size_t(teamNum) < teamNames.size()) return teamNames[size_t(teamNum)];
    engine::Log::Error(fmt::format("Sports: the scene names no team {}", teamNum));
    return "";
}

// After week 16: the two best clubs of each division enter the bracket; the player's three
// possible opponents are drawn along the bracket, and the columns the screen shows are
// stored. A player outside the bracket ends the season.
void Sports::Ssn_DrawPlayoffs() {
    std::vector<int32_t> div[kDivisions];
    for (int d = 0; d < kDivisions; ++d) div[d] = Ssn_SortDivision(d);
    const int32_t bracket[8] = {div[0][0], div[1][1], div[1][0], div[0][1],
                                div[2][0], div[3][1], div[3][0], div[2][1]};
    const int i = int(std::find(bracket, bracket + 8, myTeam) - bracket);
    if (i == 8) {
        curWeek = 0;
        return;
    }
    std::vector<std::string> names;
    for (int32_t t : bracket) names.push_back(TeamName(t));
    Saver::Set("seasonPlf1", fmt::format("{}", fmt::join(names, ",")));

    // Pairings are (0,1) (2,3) (4,5) (6,7); pairing p meets pairing p ^ 1 in its half.
    auto neighbourOf = [](int pos) { return 2 * ((pos / 2) ^ 1) + engine::Random::Range(0, 2); };
    const int first = i ^ 1;
    const int s = neighbourOf(i);
    int d = (i + 4) % 8;
    if (engine::Random::Range(0, 2) == 1) d ^= 1;
    const int e = neighbourOf(d);
    const int last = engine::Random::Range(0, 2) == 0 ? d : e;

    const std::string mine = TeamName(bracket[std::min(i, s)]) + "," + TeamName(bracket[std::max(i, s)]);
    const std::string theirs = TeamName(bracket[std::min(d, e)]) + "," + TeamName(bracket[std::max(d, e)]);
    const bool upper = i < 4;
    Saver::Set("seasonPlf2", upper ? mine + "," + theirs : theirs + "," + mine);
    Saver::Set("seasonPlf3", upper ? TeamName(myTeam) + "," + TeamName(bracket[last])
                                   : TeamName(bracket[last]) + "," + TeamName(myTeam));
    sched[16] = bracket[first];
    sched[17] = bracket[s];
    sched[18] = bracket[last];
}

std::string Sports::Shown(const std::string& name) {
    auto it = Loc::LocalizationDictionary.find(engine::Unicode::ToLower(name));
    return it != Loc::LocalizationDictionary.end() ? it->second : name;
}
