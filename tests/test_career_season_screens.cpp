// The season and playoff screens in the real game scene, played through the headless runtime
// as a player would: the club choice, sixteen weeks with the opponent and the standings, the
// playoff draw and its three weeks, the new-season popup, and the online ladder round by round.
// Weeks are decided by recording the result in the season (the whistle's bookkeeping), so a
// whole season runs in seconds; the first week is a real match started from its button.
#include <gtest/gtest.h>

#include "game_state.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "app/headless_runner.h"
#include "career/saver.h"
#include "career/sports.h"
#include "framework/loc.h"
#include "framework/menus.h"
#include "framework/settings.h"
#include "match/game.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/widgets.h"

namespace {
using namespace engine;

class SeasonScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = game_state::TestDataFolder("qv-season-");
        game_state::Reset();
        MatchState::GameMode = MatchState::LastMode = MatchState::NextMode = 0;
        MatchState::IsTutorial = false;
        MatchState::TutorialAllow = "";

        headless::Options o;
        o.assetsDir = QV_ASSETS_DIR;
        o.pictureDirs = {std::string(QV_GENERATED_DIR) + "/pictures"};
        o.soundDirs = {std::string(QV_GENERATED_DIR) + "/sounds"};
        o.scenes = {"scenes/game.json"};
        o.dataDir = dir.string();
        runner = std::make_unique<headless::Runner>(o);
        // A returning player: the welcome tour is behind them.
        Saver::Open();
        Saver::Set("ViewedMenuTutorial", true);
        Saver::Save();
        std::string out = Run("screen 960 640 163\nseed 5\nstart\nseconds 2\n");
        ASSERT_NE(Menus::Menu, nullptr) << out;
        game = Engine::Find("Camera")->Get<Game>();
        sports = Engine::Find("Camera")->Get<Sports>();
        ASSERT_TRUE(game && sports);
        Menus::PlayerName = "Kicker";
    }
    void TearDown() override {
        runner.reset();
        Menus::ResetForTests();
        Saver::ResetForTests();
        std::filesystem::remove_all(dir);
    }
    std::string Run(const std::string& script) { return game_state::RunScript(*runner, script); }
    void Press(const std::string& name) { Run("press " + name + "\nframes 2\n"); }
    std::string TextOf(const std::string& name) {
        Text* t = Menus::Menu->GetText(name);
        return t ? t->text : "<missing " + name + ">";
    }
    bool Shown(const std::string& name) {
        Object* o = Engine::FindIncludingInactive(name);
        return o && o->activeInHierarchy();
    }
    std::string Team(int t) { return sports->TeamName(t); }
    // What a finished week does: the result goes into the season and the menus come back to
    // the season screen.
    void FinishWeek(bool won) {
        sports->Ssn_GameFinished(won);
        game->ShowSeason();
    }
    // The standings slot k as the screen must show it: names and "wins-losses" lines, the
    // player's club in bold gold.
    void ExpectStandings(int k, int division, int week) {
        std::string names, records;
        auto mark = [&](int t, const std::string& line) {
            return t == sports->Ssn_YourTeam() ? "<b><color=#F4B630>" + line + "</color></b>" : line;
        };
        for (int t : sports->Ssn_OrderedDivision(division)) {
            int w = sports->Ssn_WinsForTeam(t);
            names += (names.empty() ? "" : "\n") + mark(t, Team(t));
            records += (records.empty() ? "" : "\n") + mark(t, std::to_string(w) + "-" + std::to_string(week - 1 - w));
        }
        EXPECT_EQ(TextOf("SeasonRStandingsDivisions" + std::to_string(k)), sports->kSssnDivisions[size_t(division)]);
        EXPECT_EQ(TextOf("SeasonRStandingsTeams" + std::to_string(k)), names) << "week " << week;
        EXPECT_EQ(TextOf("SeasonRStandingsRecords" + std::to_string(k)), records) << "week " << week;
    }
    static std::vector<std::string> Lines(const std::string& s) {
        std::vector<std::string> out(1);
        for (char c : s) {
            if (c == '\n') out.emplace_back();
            else out.back() += c;
        }
        return out;
    }

    std::filesystem::path dir;
    std::unique_ptr<headless::Runner> runner;
    Game* game = nullptr;
    Sports* sports = nullptr;
};

TEST_F(SeasonScreensTest, ASeasonFromClubChoiceThroughWeekSixteenToTheTitle) {
    Press("MainPlay");
    Press("PlaySeason");
    ASSERT_TRUE(Shown("SeasonN"));
    EXPECT_FALSE(Shown("SeasonR"));
    EXPECT_EQ(TextOf("SeasonNTeamName6"), Team(6));
    EXPECT_EQ(TextOf("SeasonNDivision1"), sports->kSssnDivisions[1]);
    EXPECT_EQ(Menus::Menu->GetTexture("SeasonNTeamImage6")->picture, "SeasonGators@2x");

    // Gators: team 6, division 1, so the first standings page (divisions 0 and 1).
    Press("SeasonNTeamButton6");
    ASSERT_TRUE(Shown("SeasonR"));
    EXPECT_FALSE(Shown("SeasonN"));
    EXPECT_EQ(Saver::GetInt("snmt"), 6);
    EXPECT_EQ(game->SeasonStandingsPage, 0);
    EXPECT_EQ(TextOf("SeasonRWeek"), "Week: 1/16");
    EXPECT_EQ(TextOf("SeasonRPrizeAmount"), "+500");
    EXPECT_EQ(TextOf("SeasonROppRecord"), "(0-0)");
    int opp = sports->Ssn_CurOpponent();
    EXPECT_EQ(TextOf("SeasonROppName"), Team(opp));
    EXPECT_EQ(Menus::Menu->GetTexture("SeasonROppImage")->picture, "Season" + Team(opp) + "@2x");
    EXPECT_NEAR(game->OppDifficulty, 1 / 40.0f + (opp / 4 == 1 ? 0.05f : 0), 1e-6);
    ExpectStandings(0, 0, 1);
    ExpectStandings(1, 1, 1);

    // The arrow pages through the divisions and comes back round.
    Press("SeasonRArrow");
    EXPECT_EQ(game->SeasonStandingsPage, 2);
    ExpectStandings(0, 2, 1);
    ExpectStandings(1, 3, 1);
    Press("SeasonRArrow");
    EXPECT_EQ(game->SeasonStandingsPage, 0);

    // Week 1 is played for real: the play button starts the local match under the clubs' names.
    Press("SeasonRPlay");
    Run("seconds 3\n");
    ASSERT_EQ(MatchState::GameMode, -1);
    EXPECT_EQ(game->YourName, Team(6));
    EXPECT_EQ(game->OppName, Team(opp));
    sports->Ssn_GameFinished(true);
    game->StartLoadGame(0);
    Run("seconds 3\n");
    ASSERT_EQ(MatchState::GameMode, 0);
    ASSERT_TRUE(Shown("SeasonR")) << "the menus come back to the season";
    EXPECT_EQ(TextOf("SeasonRWeek"), "Week: 2/16");

    for (int week = 2; week <= 16; ++week) {
        opp = sports->Ssn_CurOpponent();
        int w = sports->Ssn_WinsForTeam(opp);
        EXPECT_EQ(TextOf("SeasonRWeek"), "Week: " + std::to_string(week) + "/16");
        EXPECT_EQ(TextOf("SeasonROppRecord"), "(" + std::to_string(w) + "-" + std::to_string(week - 1 - w) + ")");
        EXPECT_NEAR(game->OppDifficulty, sports->Ssn_CurDifficulty(), 1e-6);
        int total = std::accumulate(sports->teamWins.begin(), sports->teamWins.end(), 0);
        EXPECT_EQ(total, 8 * (week - 1));
        ExpectStandings(0, 0, week);
        ExpectStandings(1, 1, week);
        FinishWeek(true);
    }

    // Sixteen wins top the division: the draw puts the club into the bracket.
    ASSERT_EQ(sports->Ssn_CurWeek(), 17);
    ASSERT_TRUE(Shown("SeasonP"));
    EXPECT_FALSE(Shown("SeasonR"));
    EXPECT_EQ(TextOf("SeasonPRound"), "Round: 1/3");
    EXPECT_EQ(TextOf("SeasonPPrizeAmount"), "+500");
    std::vector<std::string> bracket = Lines(TextOf("SeasonPNames1"));
    ASSERT_EQ(bracket.size(), 8u);
    auto d = [&](int div, int place) { return Team(sports->Ssn_OrderedDivision(div)[size_t(place)]); };
    EXPECT_EQ(bracket, (std::vector<std::string>{d(0, 0), d(1, 1), d(1, 0), d(0, 1), d(2, 0), d(3, 1), d(3, 0), d(2, 1)}));
    EXPECT_EQ(bracket[2], Team(6)) << "a division winner of division 1 sits at position 2";
    EXPECT_EQ(Team(sports->Ssn_CurOpponent()), bracket[3]) << "week 17 is the other half of the pairing";
    EXPECT_EQ(TextOf("SeasonPNames2"), "");
    EXPECT_EQ(TextOf("SeasonPNames3"), "");

    FinishWeek(true);
    EXPECT_EQ(TextOf("SeasonPRound"), "Round: 2/3");
    std::vector<std::string> semis = Lines(TextOf("SeasonPNames2"));
    ASSERT_EQ(semis.size(), 4u);
    EXPECT_EQ(semis[1], Team(6)) << "upper half first, the lower position of the pairing first";
    EXPECT_TRUE(semis[0] == bracket[0] || semis[0] == bracket[1]);
    EXPECT_EQ(Team(sports->Ssn_CurOpponent()), semis[0]);
    EXPECT_EQ(TextOf("SeasonPNames3"), "");

    FinishWeek(true);
    EXPECT_EQ(TextOf("SeasonPRound"), "Round: 3/3");
    std::vector<std::string> final = Lines(TextOf("SeasonPNames3"));
    ASSERT_EQ(final.size(), 2u);
    EXPECT_EQ(final[0], Team(6));
    EXPECT_EQ(final[1], Team(sports->Ssn_CurOpponent()));
    EXPECT_TRUE(final[1] == semis[2] || final[1] == semis[3]);

    // The title won, the next visit offers a new season.
    FinishWeek(true);
    EXPECT_EQ(sports->Ssn_CurWeek(), 20);
    EXPECT_TRUE(Shown("SeasonN"));
    EXPECT_FALSE(Shown("SeasonP"));
}

TEST_F(SeasonScreensTest, QuittingWeekSixteenOutOfThePlacesMissesThePlayoffs) {
    Press("MainPlay");
    Press("PlaySeason");
    Press("SeasonNTeamButton0");
    for (int week = 1; week <= 15; ++week) FinishWeek(false);
    ASSERT_TRUE(Shown("SeasonR"));
    EXPECT_EQ(TextOf("SeasonRWeek"), "Week: 16/16");
    // Walking out of week 16 counts as the last loss; fifteen losses cannot reach second place.
    game->SeasonForfeit();
    EXPECT_EQ(Saver::GetInt("snwe"), 0);
    EXPECT_EQ(Saver::Get("seasonPlf1"), "");
    // The popup waits for the season screen, which the way back to the menus draws.
    game->ShowSeason();
    ASSERT_TRUE(Shown("Popup"));
    ASSERT_TRUE(Menus::Menu->PopupHeadText && Menus::Menu->PopupText);
    EXPECT_EQ(Menus::Menu->PopupHeadText->text, "TOUGH LUCK");
    std::string body = Menus::Menu->PopupText->text;
    std::replace(body.begin(), body.end(), '\n', ' ');  // the popup breaks long texts into lines
    EXPECT_NE(body.find("MISSED THE PLAYOFFS"), std::string::npos) << body;
    EXPECT_TRUE(Shown("SeasonN"));
}

TEST_F(SeasonScreensTest, TheNewSeasonButtonAsksFirstAndThenOffersTheClubChoice) {
    Press("MainPlay");
    Press("PlaySeason");
    Press("SeasonNTeamButton13");
    EXPECT_EQ(game->SeasonStandingsPage, 2) << "division 3 is on the second page";
    ExpectStandings(1, 3, 1);
    FinishWeek(true);
    Press("SeasonRNew");
    ASSERT_TRUE(Shown("Popup"));
    EXPECT_EQ(Menus::PopupInstance, "NewSeason");
    EXPECT_EQ(Menus::Menu->PopupHeadText->text, "NEW SEASON");
    EXPECT_TRUE(Shown("SeasonR")) << "nothing changes before the answer";
    Press("PopupTwo1");
    EXPECT_FALSE(Shown("Popup"));
    EXPECT_EQ(Saver::GetInt("snwe"), 0);
    EXPECT_TRUE(Shown("SeasonN"));
    EXPECT_FALSE(Shown("SeasonR"));
}

TEST_F(SeasonScreensTest, ThePlayoffLadderFillsRoundByRound) {
    const std::string P = "<b><color=#ededed>Kicker</color></b>";
    Press("MainPlay");
    Press("PlayPlayoffs");
    ASSERT_TRUE(Shown("Playoffs"));
    EXPECT_TRUE(Shown("PlayoffsNonChampionship"));
    EXPECT_FALSE(Shown("PlayoffsChampionship"));
    EXPECT_EQ(TextOf("PlayoffsRound"), "Round: 1/4");
    EXPECT_EQ(TextOf("PlayoffsPrizeAmount"), "+200");
    EXPECT_EQ(TextOf("PlayoffsNames1"), "<color=#b3b3b3>???\n???\n???\n???\n???\n?\?\?</color>\n" + P);
    EXPECT_EQ(TextOf("PlayoffsNames2"), "");
    EXPECT_EQ(TextOf("PlayoffsNames3"), "");
    const std::vector<std::string> filler(sports->plf_names.begin() + 3, sports->plf_names.begin() + 6);
    for (auto& f : filler) EXPECT_FALSE(f.empty() || f == "???") << "filler names come from the pool";

    // Matchmaking found the first opponent: the match start writes them into the bracket and
    // shows it for a second before the match.
    MatchState::OpponentName = "RivalOne";
    game->StartRoutine("BeginGame", game->BeginGame(1));
    Run("frames 10\n");
    EXPECT_TRUE(Shown("Playoffs"));
    EXPECT_EQ(TextOf("PlayoffsNames1"), "<color=#b3b3b3>???\n???\n???\n???\n???\nRivalOne</color>\n" + P);
    game->StopRoutine("BeginGame");

    // Round 2 before and after its opponent is found.
    EXPECT_FALSE(sports->Plf_Win());
    game->ShowPlayoffs();
    EXPECT_EQ(TextOf("PlayoffsRound"), "Round: 2/4");
    EXPECT_EQ(TextOf("PlayoffsNames1"), "<color=#b3b3b3>???\n???\n???\n???\n???\nRivalOne</color>\n" + P);
    EXPECT_EQ(TextOf("PlayoffsNames2"), "<color=#b3b3b3>???\n\n???\n\n?\?\?</color>\n\n" + P);
    game->PlayoffsFoundPerson("RivalTwo");
    game->ShowPlayoffs();
    EXPECT_EQ(TextOf("PlayoffsNames1"),
              "<color=#b3b3b3>???\n???\n???\n" + filler[0] + "\nRivalTwo\nRivalOne</color>\n" + P);
    EXPECT_EQ(TextOf("PlayoffsNames2"), "<color=#b3b3b3>???\n\n???\n\nRivalTwo</color>\n\n" + P);
    EXPECT_EQ(TextOf("PlayoffsNames3"), "");

    EXPECT_FALSE(sports->Plf_Win());
    game->PlayoffsFoundPerson("RivalThree");
    game->ShowPlayoffs();
    EXPECT_EQ(TextOf("PlayoffsNames3"), "<color=#b3b3b3>RivalThree</color>\n\n\n\n" + P);
    EXPECT_EQ(TextOf("PlayoffsNames2"), "<color=#b3b3b3>" + filler[2] + "\n\nRivalThree\n\nRivalTwo</color>\n\n" + P);

    // The championship: the two finalists on their own.
    EXPECT_FALSE(sports->Plf_Win());
    game->ShowPlayoffs();
    EXPECT_EQ(TextOf("PlayoffsRound"), "Round: 4/4");
    EXPECT_FALSE(Shown("PlayoffsNonChampionship"));
    EXPECT_TRUE(Shown("PlayoffsChampionship"));
    EXPECT_EQ(TextOf("PlayoffsNamesChamp1"), "<color=#ededed>Kicker</color>");
    EXPECT_EQ(TextOf("PlayoffsNamesChamp2"), "<b><color=#b3b3b3>?\?\?</color></b>");
    game->PlayoffsFoundPerson("TheFinalist");
    game->ShowPlayoffs();
    EXPECT_EQ(TextOf("PlayoffsNamesChamp2"), "<b><color=#b3b3b3>TheFinalist</color></b>");

    // A dropped connection ends the run; the next visit starts a fresh bracket.
    game->IsPlayoffs = true;
    Engine::Find("Camera")->SendMessage("YouDisconnected", {}, Receiver::Required);
    EXPECT_EQ(Sports::Plf_GetRound(), 0);
    game->ShowPlayoffs();
    EXPECT_EQ(TextOf("PlayoffsRound"), "Round: 1/4");
    EXPECT_EQ(TextOf("PlayoffsNames1"), "<color=#b3b3b3>???\n???\n???\n???\n???\n?\?\?</color>\n" + P);
    EXPECT_TRUE(Shown("PlayoffsNonChampionship"));
}

}  // namespace
