// The game's season and playoff screens: the club choice, the week of a season with its
// standings, the season's playoff weeks, and the bracket of the online playoff ladder.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "career/saver.h"
#include "career/sports.h"
#include "framework/loc.h"
#include "framework/menus.h"
#include "match/game.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/text.h"

using namespace engine;

namespace {
// The standings page shows at most this many divisions; the screen has two slots.
constexpr int kStandingsSlots = 2;

// Each line's club name as the player reads it.
std::string ShownLines(const std::string& names) {
    std::string out;
    for (const std::string& line : engine::text::Split(names, "\n")) out += (out.empty() ? "" : "\n") + Sports::Shown(line);
    return out;
}

// A line of the standings in the game's gold, bold: the player's own club.
std::string Highlighted(const std::string& line) { return "<b><color=#F4B630>" + line + "</color></b>"; }

template <class T>
void SetText(const Ref<T>& t, const std::string& s) {
    if (t) t->text = s;
}

// Finds a scene text by name the first time, and again after the scene was rebuilt.
void Resolve(Ref<Text>& field, const std::string& name) {
    if (!field) field = Menus::FindText(name);
}

void Show(const std::string& menu) {
    if (Menus::Menu) Menus::Menu->Sho(menu);
}

void Hide(const std::string& menu) {
    if (Menus::Menu) Menus::Menu->Hid(menu);
}
}  // namespace

// The by-name entries the match's set-up and start reach these screens through.
void Game::AddSeasonMessages(MessagesOf<Game>& t) {
    t.On("ShowSeason", &Game::ShowSeason)
        .On("ShowPlayoffs", &Game::ShowPlayoffs)
        .On("SeasonShowYourDivision", &Game::SeasonShowYourDivision);
}

// The season texts are menu items, fetched by name when a screen is drawn (see
// FindSeasonTexts); nothing to bind from the scene file.
void Game::BindSeason(SceneBinder& b) {}

Sports* Game::SeasonData() const { return object()->Get<Sports>(); }

// Finds the texts and the opponent picture of the season and playoff screens in the menu tree.
static void FindSeasonTexts(Game& g) {
    Resolve(g.SeasonRWeek, "SeasonRWeek");
    Resolve(g.SeasonRPrizeAmount, "SeasonRPrizeAmount");
    Resolve(g.SeasonROppRecord, "SeasonROppRecord");
    Resolve(g.SeasonROppName, "SeasonROppName");
    Resolve(g.PlayoffsPrizeAmount, "PlayoffsPrizeAmount");
    Resolve(g.PlayoffsRound, "PlayoffsRound");
    if (!g.SeasonROppImage && Menus::Menu)
        if (Image* img = Menus::Menu->GetTexture("SeasonROppImage")) g.SeasonROppImage = img->object()->GetRef<Image>();
    auto list = [](std::vector<Ref<Text>>& v, const char* stem) {
        v.resize(kStandingsSlots);
        for (int k = 0; k < kStandingsSlots; ++k) Resolve(v[size_t(k)], fmt::format("{}{}", stem, k));
    };
    list(g.SeasonRStandingsDivisions, "SeasonRStandingsDivisions");
    list(g.SeasonRStandingsTeams, "SeasonRStandingsTeams");
    list(g.SeasonRStandingsRecords, "SeasonRStandingsRecords");
}

// Start-up of the season screens: every club's badge on the club choice, the size of a
// standings page, and the page that holds the player's division.
void Game::SeasonStartUp() {
    Sports* s = SeasonData();
    if (!s) return;
    if (Menus* m = Menus::Menu) {
        for (int j = 0; j < s->kSsnTeams; ++j) {
            Image* img = m->GetTexture(fmt::format("SeasonNTeamImage{}", j));
            if (!img) continue;
            std::string picture = m->FindPicture("Season" + s->TeamName(j));
            if (!picture.empty()) img->picture = picture;
            else Log::Error("Couldn't find texture with name: Season" + s->TeamName(j));
        }
    }
    SeasonVisibleDivisions = s->kSsnTeamsPerDiv < 5 ? 2 : 1;
    SeasonShowYourDivision();
}

// Turns the standings to the page that holds the player's division.
void Game::SeasonShowYourDivision() {
    const int visible = std::max(1, SeasonVisibleDivisions);
    const int team = SeasonData() ? SeasonData()->Ssn_YourTeam() : Saver::GetIntIn("snmt", 0, 15);
    SeasonStandingsPage = visible * (Sports::Ssn_DivisionForTeam(team) / visible);
}

// Draws the season screen for the state of the season: this week's match with the standings,
// a playoff week with the bracket, or the club choice when no season is under way.
void Game::ShowSeason() {
    RestartMenus();
    // Whatever the screen shows, a season-over popup left waiting by a quit match opens on top.
    struct PendingPopup {
        Game& g;
        ~PendingPopup() { g.ShowSeasonPendingPopup(); }
    } pending{*this};
    Sports* s = SeasonData();
    if (!s) {
        Log::Error("ShowSeason: no Sports script on the game object");
        return;
    }
    s->Ssn_Load();
    FindSeasonTexts(*this);
    const int week = s->Ssn_CurWeek();
    const int lastWeek = s->kSsnWeeksReg + s->kSsnPlfRounds;
    if (!s->Ssn_InProgress() || week > lastWeek) {
        Show("SeasonN");
        // The club and division names are scene data of the data script; the menu's own
        // texts stay when the scene gives none.
        for (int j = 0; j < s->kSsnTeams; ++j)
            if (!s->TeamName(j).empty()) SetText(Menus::FindText(fmt::format("SeasonNTeamName{}", j)), s->ShownTeamName(j));
        for (size_t d = 0; d < s->kSssnDivisions.size(); ++d)
            SetText(Menus::FindText(fmt::format("SeasonNDivision{}", d)), Sports::Shown(s->kSssnDivisions[d]));
        return;
    }

    // The simulated opponent gets a better ball and a surer foot as the season goes on.
    const int balls = s->Equipment.empty() ? 0 : int(s->Equipment[0].Items.size());
    const int ball = int(std::floor(float(week) / float(lastWeek) * float(balls))) - 1;
    ChooseBall(false, std::clamp(ball, 0, 999));
    OppDifficulty = s->Ssn_CurDifficulty();
    const std::string prize = fmt::format("+{}", s->kSsnPrize);

    if (week > s->kSsnWeeksReg) {
        const int round = week - s->kSsnWeeksReg;
        Show("SeasonP");
        SetText(Menus::FindText("SeasonPRound"), fmt::format("{}: {}/{}", Loc::L("Round"), round, s->kSsnPlfRounds));
        SetText(Menus::FindText("SeasonPPrizeAmount"), prize);
        for (int r = 1; r <= s->kSsnPlfRounds; ++r)
            SetText(Menus::FindText(fmt::format("SeasonPNames{}", r)),
                    round >= r ? ShownLines(Sports::Ssn_PlayoffNames(s->kSsnWeeksReg + r)) : "");
        return;
    }

    Show("SeasonR");
    const int opponent = s->Ssn_CurOpponent();
    if (SeasonROppImage && Menus::Menu)
        if (Image* badge = Menus::Menu->GetTexture(fmt::format("SeasonNTeamImage{}", opponent)))
            SeasonROppImage->picture = badge->picture;
    SetText(SeasonROppName, s->ShownTeamName(opponent));
    SetText(SeasonRWeek, fmt::format("{}: {}/{}", Loc::L("Week"), week, s->kSsnWeeksReg));
    SetText(SeasonRPrizeAmount, prize);
    const int oppWins = s->Ssn_WinsForTeam(opponent);
    SetText(SeasonROppRecord, fmt::format("({}-{})", oppWins, week - 1 - oppWins));

    const int divisions = s->kSsnTeams / std::max(1, s->kSsnTeamsPerDiv);
    for (int k = 0; k < kStandingsSlots; ++k) {
        const int division = SeasonStandingsPage + k;
        std::string name, teams, records;
        if (k < SeasonVisibleDivisions && division < divisions) {
            if (size_t(division) < s->kSssnDivisions.size()) name = Sports::Shown(s->kSssnDivisions[size_t(division)]);
            for (int32_t team : s->Ssn_OrderedDivision(division)) {
                const int wins = s->Ssn_WinsForTeam(team);
                if (!teams.empty()) teams += "\n", records += "\n";
                // The player's club stands out in gold, its name and its record.
                const bool yours = team == s->Ssn_YourTeam();
                const std::string record = fmt::format("{}-{}", wins, week - 1 - wins);
                teams += yours ? Highlighted(s->ShownTeamName(team)) : s->ShownTeamName(team);
                records += yours ? Highlighted(record) : record;
            }
        }
        SetText(SeasonRStandingsDivisions[size_t(k)], name);
        SetText(SeasonRStandingsTeams[size_t(k)], teams);
        SetText(SeasonRStandingsRecords[size_t(k)], records);
    }
}

// A new season with the chosen club, opened on the player's division.
void Game::SeasonNewWithTeam(int team) {
    Sports* s = SeasonData();
    if (!s) return;
    s->Ssn_New(team);
    SeasonShowYourDivision();
    ShowSeason();
}

// This week's match against the simulated opponent.
void Game::SeasonPlay() { StartLoadGame(-1); }

// The next page of the standings, back to the first after the last division.
void Game::SeasonNextStandingsPage() {
    Sports* s = SeasonData();
    const int divisions = s ? s->kSsnTeams / std::max(1, s->kSsnTeamsPerDiv) : 4;
    SeasonStandingsPage += std::max(1, SeasonVisibleDivisions);
    if (SeasonStandingsPage >= divisions) SeasonStandingsPage = 0;
    ShowSeason();
}

// Asks before throwing the running season away.
void Game::SeasonAskNewSeason() {
    if (Menus::Menu) Menus::Menu->Popup2(Loc::L("S_NewSeason"), Loc::L("S_NewSeasonEx"), "NewSeason");
}

// The player confirmed: the season ends and the club choice comes up. The end is saved at
// once, so that a restart does not bring the abandoned season back.
void Game::SeasonNewSeasonConfirmed() {
    if (Sports* s = SeasonData()) s->Ssn_Reset();
    Saver::Save();
    ShowSeason();
}

namespace {
// The season-over body for the week just played, or "" while the season goes on.
const char* SeasonOverText(const Sports& s, int playedWeek) {
    if (s.Ssn_InProgress()) return "";
    if (playedWeek == s.kSsnWeeksReg) return "S_MissedPlayoffs";
    if (playedWeek > s.kSsnWeeksReg) return "S_Eliminated";
    return "";
}
}  // namespace

// Walking out of a season match counts as a loss, which may end the season. The mode change
// back to the menus that follows reloads them, so the season-over popup waits until the
// season screen is drawn again.
void Game::SeasonForfeit() {
    Sports* s = SeasonData();
    if (!s) return;
    s->Ssn_Load();
    const int week = s->Ssn_CurWeek();
    s->Ssn_GameFinished(false);
    const std::string body = SeasonOverText(*s, week);
    if (!body.empty()) {
        SeasonPendingHead = "S_Sorry";
        SeasonPendingBody = body;
    }
}

// Opens the season-over popup a quit match left waiting, once.
void Game::ShowSeasonPendingPopup() {
    if (SeasonPendingBody.empty() || !Menus::Menu) return;
    Menus::Menu->Popup(Loc::L(SeasonPendingHead), Loc::L(SeasonPendingBody));
    SeasonPendingHead.clear();
    SeasonPendingBody.clear();
}

// Tells the player the season is over: out of the playoff places after the last regular
// week, or knocked out in a playoff week. Nothing while the season goes on.
void Game::SeasonOverPopup(int playedWeek) {
    Sports* s = SeasonData();
    if (!s || !Menus::Menu) return;
    const std::string body = SeasonOverText(*s, playedWeek);
    if (!body.empty()) Menus::Menu->Popup(Loc::L("S_Sorry"), Loc::L(body));
}

// The season's buttons: the club choice, the week's match, the standings arrow, the
// new-season button and the playoff week's match.
bool Game::SeasonWasPressed(const std::string& Name) {
    if (Menus::Begins("SeasonN", Name)) {
        if (Menus::Begins("SeasonNTeamButton", Name)) {
            const int team = text::TrailingNumber(Name);
            if (team >= 0) SeasonNewWithTeam(team);
        }
        return true;
    }
    if (Menus::Begins("SeasonR", Name)) {
        if (Name == "SeasonRPlay") SeasonPlay();
        else if (Name == "SeasonRArrow") SeasonNextStandingsPage();
        else if (Name == "SeasonRNew") SeasonAskNewSeason();
        return true;
    }
    if (Name == "SeasonPPlay") {
        SeasonPlay();
        return true;
    }
    return false;
}

// Draws the online playoff ladder: the prize, the round, and the bracket columns reached so
// far, or the two finalists once the championship round is up.
void Game::ShowPlayoffs() {
    RestartMenus();
    Show("Playoffs");
    Sports* s = SeasonData();
    if (!s) {
        Log::Error("ShowPlayoffs: no Sports script on the game object");
        return;
    }
    s->Plf_Load();
    if (Sports::NumRs() <= 9) s->CallForRs(50);
    FindSeasonTexts(*this);
    const int round = Sports::Plf_GetRound();
    SetText(PlayoffsPrizeAmount, fmt::format("+{}", s->kPlfPrize));
    SetText(PlayoffsRound, fmt::format("{}: {}/{}", Loc::L("Round"), round, s->kPlfRounds));
    if (round < s->kPlfRounds) {
        Show("PlayoffsNonChampionship");
        Hide("PlayoffsChampionship");
        for (int a = 1; a < s->kPlfRounds; ++a)
            SetText(Menus::FindText(fmt::format("PlayoffsNames{}", a)),
                    round >= a ? s->Plf_NamesByRound(a, Menus::PlayerName) : "");
        return;
    }
    Hide("PlayoffsNonChampionship");
    Show("PlayoffsChampionship");
    const std::string finalists = s->Plf_NamesByRound(4, Menus::PlayerName);
    const size_t comma = finalists.find(',');
    SetText(Menus::FindText("PlayoffsNamesChamp1"), finalists.substr(0, comma));
    SetText(Menus::FindText("PlayoffsNamesChamp2"), comma == std::string::npos ? "" : finalists.substr(comma + 1));
}
