// The game-over screen in the game scene: what a won or lost match pays and shows, the coin
// count-up and level bar, the video bonus, the share reward, and the season and playoff steps.
#include <gtest/gtest.h>

#include "game_state.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>

#include "app/headless_runner.h"
#include "career/progress.h"
#include "career/saver.h"
#include "career/sports.h"
#include "framework/loc.h"
#include "framework/menus.h"
#include "framework/settings.h"
#include "launch/app.h"
#include "match/game.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace {

// Feeds GameOverSums bare numbers, with no scene, so a wrong payout shows here apart from any
// fault in the screen. The tests below reach the same amounts through a whole match.
TEST(GameOverSums, PaysWhatTheResultStreakAccuracyAndPopularityEarn) {
    struct Case {
        const char* what;
        bool won;
        int makes, misses, streak, you, opp;
        bool season;
        // Expected results: experience for winning, accuracy and popularity, then gold for
        // winning, for the streak and in total. E is G + S plus a flat 5 that a loss earns too, so
        // a first win gives 10 + 2 + 5 = 17.
        int W, A, P, G, S, E;
    };
    // The rows sit on the edges of the rules. Accuracy is a whole percentage rounded down, so 2 of
    // 3 gives 66, and no kicks at all give 0. A lead in popularity pays double the difference, (80
    // - 20) x 2 = 120, and being behind pays 0 rather than a negative sum. Streak gold is 2 per
    // win up to 10, reached at the fifth win.
    const Case cases[] = {
        {"first win, all made", true, 4, 0, 1, 0, 0, false, 100, 100, 0, 10, 2, 17},
        {"loss without a kick", false, 0, 0, 0, 0, 0, false, 0, 0, 0, 0, 0, 5},
        {"loss still pays popularity", false, 1, 2, 0, 80, 20, false, 0, 33, 120, 0, 0, 5},
        {"sixth win in a row", true, 2, 2, 6, 0, 0, false, 100, 50, 0, 10, 10, 25},
        {"fifth win reaches the cap", true, 1, 0, 5, 0, 0, false, 100, 100, 0, 10, 10, 25},
        {"fourth win", true, 1, 0, 4, 0, 0, false, 100, 100, 0, 10, 8, 23},
        {"popularity bonus capped", true, 2, 1, 1, 100, 0, false, 100, 66, 200, 10, 2, 17},
        {"less popular than the opponent", true, 1, 1, 1, 30, 50, false, 100, 50, 0, 10, 2, 17},
        {"no popularity in a season", true, 1, 1, 1, 80, 20, true, 100, 50, 0, 10, 2, 17},
    };
    for (const Case& c : cases) {
        // The streak passed in already counts the match just won, which is why a first win is
        // given as 1 and not 0.
        Game::GameOverRewards r = Game::GameOverSums(c.won, c.makes, c.misses, c.streak, c.you, c.opp, c.season);
        EXPECT_EQ(r.winXP, c.W) << c.what;
        EXPECT_EQ(r.accuracyXP, c.A) << c.what;
        EXPECT_EQ(r.popularityXP, c.P) << c.what;
        EXPECT_EQ(r.winGold, c.G) << c.what;
        EXPECT_EQ(r.streakGold, c.S) << c.what;
        EXPECT_EQ(r.Gold(), c.E) << c.what;
        EXPECT_EQ(r.XP(), c.W + c.A + c.P) << c.what;
    }
}

// The whole game scene on the headless runtime, with a player who already has a name.
class GameOverTest : public ::testing::Test {
protected:
    // A fatal failure in here makes GoogleTest skip the test body, so the tests may use game and
    // sports without checking them again.
    void SetUp() override {
        dir = game_state::TestDataFolder("qv-gameover-");
        game_state::Reset();
        // Achievements and leaderboards are static and outlive a runner, so progress from an
        // earlier test would otherwise leak into this one.
        for (auto& a : App::Achievements) a.Progress = 0, a.LocalReported = false;
        for (auto& b : App::Leaderboards) b.Score = 0;
        engine::Device::SetId("gameover-device");
        headless::Options o;
        o.assetsDir = QV_ASSETS_DIR;
        o.scenes = {"scenes/game.json"};
        o.dataDir = dir.string();
        runner = std::make_unique<headless::Runner>(o);
        Run("screen 960 640 163\nseed 11\nstart\nseconds 2\n");
        ASSERT_NE(Menus::Menu, nullptr) << engine::Log::Contains("Scene");
        engine::Object* camera = engine::Engine::Find("Camera");
        ASSERT_NE(camera, nullptr);
        game = camera->Get<Game>();
        sports = camera->Get<Sports>();
        ASSERT_NE(game, nullptr);
        ASSERT_NE(sports, nullptr);
        // Expected texts are looked up through Loc::L, so a language table has to be loaded
        // whatever the scene's start did.
        if (Loc::LocalizationDictionary.empty()) Loc::LoadLanguage("English");
        Menus::PlayerName = "Tester";
        // A player past the first-start tutorial, back on the main menu.
        Saver::Set("ViewedMenuTutorial", true);
        // The scene has already started by the time the tutorial is marked as viewed, so the
        // running tutorial state is cleared by hand as well. A TutorialAllow left set could hold
        // back the button presses the tests make.
        MatchState::IsTutorial = false;
        MatchState::TutorialAllow = "";
        game->StartLoadGame(0);
        Run("seconds 2\n");
        ASSERT_TRUE(Active("Main"));
    }
    void TearDown() override {
        // The runner goes first, so the scene is gone before the static state it uses is reset and
        // its data folder is deleted.
        runner.reset();
        Menus::ResetForTests();
        Saver::ResetForTests();
        std::filesystem::remove_all(dir);
    }
    std::string Run(const std::string& script) { return game_state::RunScript(*runner, script); }
    // A local match against the simulated opponent, played to the whistle with this result:
    // once the countdown is over, kicking stops, the kicks in the air come down, and the
    // score and the player's kick counts are set before the clock runs out. Returns in the
    // frame of the whistle.
    void PlayTo(int you, int opp, int makes, int misses) {
        // A season match must already have been started by the caller, through SeasonRPlay or
        // StartLoadGame(-1). Exhibition and playoff matches are started here.
        if (!game->IsSeason) game->StartLoadGame(-1);
        // Waits at most 600 frames for a running match with the countdown over. The asserts after
        // it tell which of the two conditions failed. A failed ASSERT in this helper ends the
        // helper but not the test that called it.
        for (int frame = 0; frame < 10 * 60 && (MatchState::GameMode != -1 || game->HoldAction); ++frame)
            Run("frames 1\n");
        ASSERT_EQ(MatchState::GameMode, -1);
        ASSERT_FALSE(game->HoldAction) << "the countdown is still on";
        // Holding the action again blocks new kicks, and the five seconds let balls already in the
        // air score first. Otherwise a late goal could change the numbers set below.
        game->HoldAction = true;
        Run("seconds 5\n");
        game->YourScore = you;
        game->OppScore = opp;
        game->Makes = makes;
        game->Misses = misses;
        Run("seconds 30\n");
        // The last stretch goes frame by frame so that the helper returns as the match ends.
        // Callers depend on this: they look at the coin count-up before and during its run, and a
        // coarser step could jump past it.
        for (int frame = 0; frame < 20 * 60 && !MatchState::GameEnded; ++frame) Run("frames 1\n");
        ASSERT_TRUE(MatchState::GameEnded);
        ASSERT_TRUE(Active("GameOver"));
    }
    // A missing text gives a marked string instead of a null access, so the failed comparison
    // names the object.
    std::string TextOf(const std::string& name) {
        engine::Text* t = Menus::Menu->GetText(name);
        return t ? t->text : "<missing " + name + ">";
    }
    // An object under a hidden parent counts as inactive, and so does one that doesn't exist. A
    // false result therefore doesn't prove that the name is right.
    bool Active(const std::string& name) {
        engine::Object* o = Menus::Menu->GetTransform(name);
        return o && o->activeInHierarchy();
    }
    void Press(const std::string& name) { Run("press " + name + "\n"); }
    // The popup's texts as the player reads them: the popup breaks lines and writes capitals.
    static std::string Shown(std::string s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            // Drops a line break that stands before a space, so "GOOD\n GAME" reads "GOOD GAME". A
            // break with no space after it is kept.
            if (s[i] == '\n' && i + 1 < s.size() && s[i + 1] == ' ') continue;
            // The cast matters for bytes above 127, as in accented UTF-8 letters: toupper is
            // undefined for negative values.
            out += char(std::toupper((unsigned char)s[i]));
        }
        return out;
    }
    std::string PopupHead() { return Shown(Menus::Menu->PopupHeadText ? Menus::Menu->PopupHeadText->text : ""); }
    std::string PopupBody() { return Shown(Menus::Menu->PopupText ? Menus::Menu->PopupText->text : ""); }
    // The expected text goes through the same clean-up as the popup's, so the two can be compared
    // directly.
    static std::string L(const std::string& key) { return Shown(Loc::L(key)); }
    float LevelBarWidth() { return Menus::Menu->GetTexture("GameOverLevelFill")->object()->rect.sizeDelta.x; }

    std::filesystem::path dir;
    std::unique_ptr<headless::Runner> runner;
    // Both pointers are borrowed from the Camera object of the running scene. SetUp fetches them
    // anew for each test, and they must not be used after the runner is reset.
    Game* game = nullptr;
    Sports* sports = nullptr;
};

TEST_F(GameOverTest, FirstWinShowsTheSumsCountsTheCoinsAndFillsTheBar) {
    Saver::Set("Popularity", 80);
    game->OpponentPopularity = 20;
    PlayTo(7, 3, 3, 1);

    EXPECT_TRUE(Active("GameOverVictory"));
    EXPECT_FALSE(Active("GameOverDefeat"));
    EXPECT_TRUE(game->WonLastGame);
    // The opponent's score is on the first line and the player's on the second, the reverse of
    // PlayTo's arguments.
    EXPECT_EQ(TextOf("GameOverScores"), "3\n7");
    EXPECT_EQ(TextOf("GameOverStatValues"), "100\n75\n120\n");  // win, 3 of 4, (80 - 20) x 2
    EXPECT_EQ(TextOf("GameOverCoinValues"), "10\n2\n5\n");
    EXPECT_EQ(TextOf("GameOverStatExplanation"), Loc::L("YOU") + ": 80% - " + Loc::L("OPP") + ": 20%");
    EXPECT_EQ(Saver::GetInt("gamesPlayed"), 1);
    EXPECT_EQ(Saver::GetInt("totalWins"), 1);
    EXPECT_EQ(Saver::GetInt("highestScore"), 7);
    EXPECT_EQ(Saver::GetInt("CoinsWinStreak"), 1);

    // An exhibition ends with rematch or quit, the rematch greyed until the opponent answers.
    EXPECT_TRUE(Active("GameOverRematch"));
    EXPECT_TRUE(Active("GameOverQuit"));
    EXPECT_FALSE(Active("GameOverContinue"));
    EXPECT_EQ(TextOf("GameOverSpeech"), "...");

    // 295 experience: level 3, 76 of its 265.
    EXPECT_EQ(Progression::Experience(), 295);
    EXPECT_EQ(TextOf("GameOverLevel"), "3");
    // Level 3 starts at 295 - 76 = 219 experience. A full bar is 89.5 units wide before scaling,
    // so 76 of 265 fills about 25.7 of them.
    EXPECT_NEAR(LevelBarWidth(), 76.0f / 265 * 89.5f * Settings::Scale, 0.01f);

    // The 17 gold is in the store at once; the shown balance counts up to it.
    EXPECT_EQ(Progression::GetCurrency(), 17);
    Run("seconds 1\n");  // 0.5 s wait, then about five coins
    // The shown number has to lie strictly between 0 and 17, which proves that the balance is
    // counted up rather than set in one go.
    int shown = std::stoi(TextOf("GameOverCoinFinal"));
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 17);
    Run("seconds 2\n");
    EXPECT_EQ(TextOf("GameOverCoinFinal"), "17");
    EXPECT_EQ(Progression::GetCurrency(), 17);

    // Back to the menus.
    Press("GameOverQuit");
    Run("seconds 2\n");
    EXPECT_EQ(MatchState::GameMode, 0);
    EXPECT_FALSE(Active("GameOver"));
}

TEST_F(GameOverTest, LossAfterAStreakPaysFiveGoldAndEndsTheStreak) {
    Saver::Set("CoinsWinStreak", 5);
    Saver::Set("Currency", 40);
    PlayTo(2, 4, 0, 0);

    EXPECT_TRUE(Active("GameOverDefeat"));
    EXPECT_FALSE(Active("GameOverVictory"));
    EXPECT_FALSE(game->WonLastGame);
    EXPECT_EQ(Saver::GetInt("totalLosses"), 1);
    EXPECT_EQ(Saver::GetInt("totalWins"), 0);
    EXPECT_EQ(Saver::GetInt("CoinsWinStreak"), 0);
    // No kicks were taken, so accuracy has nothing to divide by and must come out as 0.
    EXPECT_EQ(TextOf("GameOverStatValues"), "0\n0\n0\n");
    EXPECT_EQ(TextOf("GameOverCoinValues"), "0\n0\n5\n");
    Run("seconds 2\n");
    EXPECT_EQ(Progression::GetCurrency(), 45);
    EXPECT_EQ(TextOf("GameOverCoinFinal"), "45");
    EXPECT_FALSE(game->OfferVideoGold);  // no video offer after a loss
}

TEST_F(GameOverTest, SixthWinInARowPaysTheFullStreak) {
    // The win raises the stored 5 to 6 before the gold is worked out. The streak part stays at 10,
    // giving 10 + 10 + 5 = 25.
    Saver::Set("CoinsWinStreak", 5);
    PlayTo(5, 1, 1, 0);
    EXPECT_EQ(TextOf("GameOverCoinValues"), "10\n10\n5\n");
    EXPECT_EQ(Progression::GetCurrency(), 25);
    EXPECT_EQ(Saver::GetInt("CoinsWinStreak"), 6);
}

TEST_F(GameOverTest, AWatchedVideoPaysTheGoldAgainAndAnAbortedOneNothing) {
    for (bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "watched" : "aborted");
        // Both passes share one store, so amounts are measured from the balance before the match:
        // 0 in the first pass and 34 in the second.
        const int before = Progression::GetCurrency();
        // With the streak cleared, both wins pay 10 + 2 + 5 = 17. Left alone, the second win would
        // count as two in a row and pay 19.
        Saver::Set("CoinsWinStreak", 0);
        PlayTo(6, 2, 2, 0);
        // This build's adverts never have a video loaded: put the offer up as an agreeing
        // advert module would.
        ASSERT_FALSE(game->OfferVideoGold);
        game->GameOverShowVideoOffer(17);
        Run("frames 2\n");
        EXPECT_TRUE(Active("GameOverVideoMenu"));
        EXPECT_EQ(TextOf("GameOverVideoValue"), "+17");
        EXPECT_TRUE(game->OfferVideoGold);
        // Set to true beforehand so that the check after the press can see the button clear it.
        MatchState::FoundOpponent = true;

        Press("GameOverVideo");
        EXPECT_FALSE(Active("GameOverVideoMenu"));
        EXPECT_FALSE(MatchState::FoundOpponent);
        // The reward has to arrive in the middle of the count-up. Had the count already finished,
        // the later checks would not show that it gets stopped.
        ASSERT_NE(TextOf("GameOverCoinFinal"), std::to_string(before + 17)) << "the count-up is still running";

        // Stands in for the advert module reporting back, with the flag telling whether the video
        // was watched to the end. Either way the full balance appears at once: before + 34 if
        // watched, before + 17 if not.
        engine::Engine::Find("Camera")->SendMessage("FinishedRewardedVideo", watched, engine::Receiver::Optional);
        const int expected = before + (watched ? 34 : 17);
        EXPECT_EQ(Progression::GetCurrency(), expected);
        EXPECT_EQ(TextOf("GameOverCoinFinal"), std::to_string(expected));
        // Long enough for a count-up still running to write over the text with a lower number.
        Run("seconds 3\n");  // the count-up stopped: the balance stays on screen
        EXPECT_EQ(TextOf("GameOverCoinFinal"), std::to_string(expected));
        Press("GameOverQuit");
        Run("seconds 2\n");
    }
}

TEST_F(GameOverTest, SharingPaysOneHundredExperienceOnce) {
    PlayTo(3, 1, 1, 1);  // 100 + 50 experience
    ASSERT_EQ(Progression::Experience(), 150);
    EXPECT_TRUE(Active("GameOverShare"));
    Press("GameOverShareTwitter");
    Run("frames 2\n");
    EXPECT_EQ(Progression::Experience(), 250);
    EXPECT_FALSE(Active("GameOverShare"));
    EXPECT_EQ(TextOf("GameOverLevel"), "3");
    // 250 experience is 31 past the 219 where level 3 starts.
    EXPECT_NEAR(LevelBarWidth(), 31.0f / 265 * 89.5f * Settings::Scale, 0.01f);
    // Sets the selection directly, because the share buttons are hidden by now. The experience
    // must stay at 250.
    Menus::SelectedButton = "GameOverShareFacebook";  // the other button, had it stayed
    Run("frames 2\n");
    EXPECT_EQ(Progression::Experience(), 250);
    EXPECT_EQ(game->GameOverShareLink(), game->MakerWebAddress + "football-quorvane/");
}

TEST_F(GameOverTest, SeasonWinAdvancesTheWeekAndCountsTowardsTheAchievements) {
    // High popularity makes the zero in the popularity line below tell something: it comes from
    // the season rule, not from a player without popularity.
    Saver::Set("Popularity", 90);
    Press("MainPlay");
    Press("PlaySeason");
    Press("SeasonNTeamButton0");
    ASSERT_EQ(sports->Ssn_CurWeek(), 1);
    Press("SeasonRPlay");
    PlayTo(4, 2, 2, 2);

    // Loads the season again from the store, so the checks cover what was saved and not just what
    // is in memory.
    sports->Ssn_Load();
    EXPECT_EQ(sports->Ssn_CurWeek(), 2);
    EXPECT_EQ(sports->Ssn_WinsForTeam(0), 1);
    EXPECT_EQ(Saver::GetInt("TotalSeasonWins"), 1);
    // One win adds a different step to each of three achievements. Since 100 is complete, these
    // steps stand for 10, 50 and 400 wins.
    EXPECT_FLOAT_EQ(Saver::GetFloat("seasonWins1"), 10);
    EXPECT_FLOAT_EQ(Saver::GetFloat("seasonWins2"), 2);
    EXPECT_FLOAT_EQ(Saver::GetFloat("seasonWins3"), 0.25f);
    EXPECT_TRUE(Active("GameOverContinue"));
    EXPECT_FALSE(Active("GameOverRematch"));
    EXPECT_FALSE(Active("GameOverQuit"));
    EXPECT_EQ(TextOf("GameOverSpeech"), Loc::L("S_Congrats"));
    EXPECT_EQ(TextOf("GameOverStatValues"), "100\n50\n0\n");  // no popularity in a season
    EXPECT_EQ(TextOf("GameOverStatExplanation"), Loc::L("PopularityEx"));

    Press("GameOverContinue");
    Run("seconds 2\n");
    EXPECT_EQ(MatchState::GameMode, 0);
}

TEST_F(GameOverTest, SeasonFinalWinPaysThePrizeAndAPlayoffLossEndsTheSeason) {
    // The final: the prize is paid at once, the match's own 17 by the coin count.
    sports->Ssn_New(0);
    // Weeks count from 1 and the playoff rounds follow the regular weeks, so this sum is the last
    // round, the final.
    sports->curWeek = sports->kSsnWeeksReg + sports->kSsnPlfRounds;
    // Saved before the match is loaded, so that reading the season back from the store finds the
    // changed week.
    sports->Ssn_Save();
    game->IsSeason = true;
    // With IsSeason set, PlayTo won't start a match, so it is started here.
    game->StartLoadGame(-1);
    PlayTo(5, 4, 1, 0);
    EXPECT_EQ(Saver::GetInt("seasonChampionships"), 1);
    EXPECT_FLOAT_EQ(Saver::GetFloat("seasonChamp"), 100);
    EXPECT_TRUE(Saver::GetBoolean("seasonChampLocalReported"));
    EXPECT_EQ(Progression::GetCurrency(), 500 + 17);
    EXPECT_EQ(PopupHead(), L("S_Congrats"));
    EXPECT_EQ(PopupBody(), L("S_WonSeason"));
    Press("GameOverContinue");
    Run("seconds 2\n");

    // Knocked out in the first playoff week.
    sports->Ssn_New(0);
    sports->curWeek = sports->kSsnWeeksReg + 1;
    sports->Ssn_Save();
    game->IsSeason = true;
    game->StartLoadGame(-1);
    PlayTo(1, 3, 1, 2);
    sports->Ssn_Load();
    // Checked after a reload, so the end of the season must have reached the store.
    EXPECT_FALSE(sports->Ssn_InProgress());
    EXPECT_EQ(PopupHead(), L("S_Sorry"));
    EXPECT_EQ(PopupBody(), L("S_Eliminated"));
    EXPECT_EQ(TextOf("GameOverSpeech"), Loc::L("Good Game"));
}

TEST_F(GameOverTest, PlayoffLadderWinsTheTitleOrStartsOver) {
    // Three rounds won: the fourth win takes the title.
    sports->Plf_Load();
    // Winning all rounds but the last leaves the ladder in its final round, since the round number
    // runs one ahead of the wins.
    for (int i = 0; i < sports->kPlfRounds - 1; ++i) sports->Plf_Win();
    ASSERT_EQ(Sports::Plf_GetRound(), sports->kPlfRounds);
    game->IsPlayoffs = true;
    PlayTo(6, 5, 2, 0);
    // The Plf_Win calls above move the ladder but don't add to this total; just the match played
    // to the whistle does.
    EXPECT_EQ(Saver::GetInt("TotalPlayoffWins"), 1);
    EXPECT_FLOAT_EQ(Saver::GetFloat("playoffWins1"), 10);
    EXPECT_EQ(Saver::GetInt("playoffChampionships"), 1);
    EXPECT_FLOAT_EQ(Saver::GetFloat("playoffChamp"), 100);
    // The title's 200 comes on top of the match's own 10 + 2 + 5.
    EXPECT_EQ(Progression::GetCurrency(), 200 + 17);
    EXPECT_EQ(PopupBody(), L("S_WonSeason"));
    EXPECT_TRUE(Active("GameOverContinue"));
    Press("GameOverContinue");
    Run("seconds 2\n");

    // A loss in the second round: the ladder starts over.
    sports->Plf_Load();
    sports->Plf_Win();
    ASSERT_EQ(Sports::Plf_GetRound(), 2);
    game->IsPlayoffs = true;
    PlayTo(0, 2, 0, 3);
    // The loss puts the round back to 0, where one win had brought it to 2.
    EXPECT_EQ(Sports::Plf_GetRound(), 0);
    EXPECT_EQ(PopupHead(), L("S_Sorry"));
    EXPECT_EQ(PopupBody(), L("P_Eliminated"));
    // Still 1 from the title match: neither the direct Plf_Win call nor the loss has changed it.
    EXPECT_EQ(Saver::GetInt("TotalPlayoffWins"), 1);
}

}  // namespace
