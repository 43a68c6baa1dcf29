// The game-over screen and what a finished match pays: the result, the statistics and
// leaderboard counters, the season and playoff step, experience and gold with the coin
// count-up and the level bar, the rewarded-video offer that doubles the gold, and the share
// reward. The rematch offer, the match report, the video itself and the share links belong
// to the framework; this screen starts them.
#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "career/progress.h"
#include "career/saver.h"
#include "career/sports.h"
#include "framework/menus.h"
#include "framework/settings.h"
#include "launch/app.h"
#include "match/game.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "services/protocol.h"

using namespace engine;

namespace {
constexpr int kWinXP = 100, kWinGold = 10, kPlayedGold = 5, kShareXP = 100;
constexpr float kLevelBarWidth = 89.5f;  // the full bar in layout units at art scale 1

// A stored count that goes up by one a match, held so that the next one cannot wrap around.
int32_t Counter(const std::string& key) { return Saver::GetIntIn(key, 0, std::numeric_limits<int32_t>::max() - 1); }


// Achievement progress in percent, through the framework's report.
void ReportProgress(const std::string& id, float percent) {
    if (Menus::Menu) Menus::Menu->Achievement(id, percent);
}

void SetText(const std::string& name, const std::string& s) {
    if (Text* t = Menus::FindText(name).get()) t->text = s;
}
}  // namespace

// The game-over screen's by-name entries: the advert module's video result and the bar
// sequence that the screen restarts by name.
void Game::AddGameOverMessages(MessagesOf<Game>& t) {
    t.On("FinishedRewardedVideo", &Game::FinishedRewardedVideo).On("GameOverXPBar", &Game::GameOverXPBar);
}

// The screen finds its texts by name; only the share address is a setting.
void Game::BindGameOver(SceneBinder& b) { b.Setting("MakerWebAddress", MakerWebAddress); }

// Experience and gold for one match. Win: 100 experience and 10 gold; accuracy pays its
// percentage; popularity pays twice the lead over the opponent (at most 200, never in a
// season); the streak pays 2 gold a win in a row up to 10; playing pays 5 gold.
Game::GameOverRewards Game::GameOverSums(bool won, int makes, int misses, int winStreak, int yourPopularity,
                                         int oppPopularity, bool season) {
    GameOverRewards r;
    r.winXP = won ? kWinXP : 0;
    r.winGold = won ? kWinGold : 0;
    if (makes + misses >= 1) r.accuracyXP = int(float(makes) / float(makes + misses) * 100.0f);
    r.streakGold = 2 * std::clamp(winStreak, 0, 5);
    if (!season) r.popularityXP = 2 * int(std::clamp<int64_t>(int64_t(yourPopularity) - oppPopularity, 0, 100));
    r.playedGold = kPlayedGold;
    return r;
}

// The clock's whistle: the game-over sequence runs until the next mode change stops it.
void Game::GameOver() { StartRoutine("GameOver", GameOverSequence()); }

// Everything up to the coin count happens in the whistle's frame, so the statistics, season
// and playoff changes are in the store before the coin count saves it.
Routine Game::GameOverSequence() {
    Menus* menu = Menus::Menu;
    Sports* sports = object()->Get<Sports>();

    HideMenu("ALL");
    HideMenu("Main");
    HideMenu("Ticker");
    ShowMenu("GameOver");
    GameEnded = true;
    OfferVideoGold = false;
    if (WindArrow) WindArrow->SetActive(false);

    if (menu) menu->StartRoutine("ReportYourSimData", menu->ReportYourSimData());

    // The rematch button starts greyed until the opponent answers.
    if (Image* rematch = Menus::FindImage("GameOverRematch").get()) rematch->color = {0.5f, 0.5f, 0.5f, 0.5f};
    if (Text* rematchText = Menus::FindText("GameOverRematchText").get())
        if (Text* quitText = Menus::FindText("GameOverQuitText").get()) rematchText->color = quitText->color;

    SetText("GameOverNames", OppName + "\n" + YourName);
    SetText("GameOverScores", fmt::format("{}\n{}", OppScore, YourScore));

    const bool won = YourScore > OppScore;
    if (IsSeason || IsPlayoffs) {
        HideMenu("GameOverRematch");
        HideMenu("GameOverQuit");
        ShowMenu("GameOverContinue");
        SetText("GameOverSpeech", Localize(won ? "S_Congrats" : "Good Game"));
    } else {
        ShowMenu("GameOverRematch");
        ShowMenu("GameOverQuit");
        HideMenu("GameOverContinue");
        SetText("GameOverSpeech", "...");
        if (menu) StartRoutine("RematchProcessBegan", menu->RematchProcessBegan());
    }

    StopRoutine("SimMatch");
    Menus::Score("gamesPlayed");
    if (IsSeason && sports) sports->Ssn_Load();
    const int weekBefore = sports ? sports->Ssn_CurWeek() : 0;
    HideMenu("GameOverVideoMenu");

    if (won) {
        ShowMenu("GameOverVictory");
        HideMenu("GameOverDefeat");
        WonLastGame = true;
        Saver::Set("CoinsWinStreak", Counter("CoinsWinStreak") + 1);
        Menus::HighScore("highestScore", YourScore);
        Menus::Score("totalWins");

        if (!IsSeason && !IsPlayoffs && IsRematch) {
            const int wins = Counter("RematchWins") + 1;
            Saver::Set("RematchWins", wins);
            ReportProgress("rematchWins1", float(wins) * 0.5f * 100);
            ReportProgress("rematchWins2", float(wins) / 10 * 100);
            ReportProgress("rematchWins3", float(wins) / 50 * 100);
        }
        if (!IsSim && IsFriendMatch) {
            Menus::Score("friendWins");
            const float wins = float(Saver::GetInt("friendWins"));
            ReportProgress("beatFriend1", wins * 100);
            ReportProgress("beatFriend2", wins / 10 * 100);
            ReportProgress("beatFriend3", wins / 50 * 100);
        }
        if (IsSeason && sports) {
            const int n = Counter("TotalSeasonWins") + 1;
            Saver::Set("TotalSeasonWins", n);
            ReportProgress("seasonWins1", float(n) / 10 * 100);
            ReportProgress("seasonWins2", float(n) / 50 * 100);
            ReportProgress("seasonWins3", float(n) / 400 * 100);
            sports->Ssn_GameFinished(true);
            if (sports->Ssn_CurWeek() == sports->kSsnWeeksReg + sports->kSsnPlfRounds + 1) {
                Menus::Score("seasonChampionships");
                ReportProgress("seasonChamp", 100);
                AddCurrency(Curr::Gold, sports->kSsnPrize);
                ShowPopup(Localize("S_Congrats"), Localize("S_WonSeason"));
            } else {
                SeasonOverPopup(weekBefore);
            }
        }
        if (IsPlayoffs && sports) {
            const int n = Counter("TotalPlayoffWins") + 1;
            Saver::Set("TotalPlayoffWins", n);
            ReportProgress("playoffWins1", float(n) / 10 * 100);
            ReportProgress("playoffWins2", float(n) / 50 * 100);
            ReportProgress("playoffWins3", float(n) / 400 * 100);
            if (sports->Plf_Win()) {
                Menus::Score("playoffChampionships");
                ReportProgress("playoffChamp", 100);
                AddCurrency(Curr::Gold, sports->kPlfPrize);
                ShowPopup(Localize("S_Congrats"), Localize("S_WonSeason"));
            }
        }
    } else {
        ShowMenu("GameOverDefeat");
        HideMenu("GameOverVictory");
        Saver::Set("totalLosses", Counter("totalLosses") + 1);
        WonLastGame = false;
        Saver::Set("CoinsWinStreak", 0);
        if (IsSeason && sports) {
            sports->Ssn_GameFinished(false);
            SeasonOverPopup(weekBefore);
        }
        if (IsPlayoffs) {
            Sports::Plf_Reset();
            ShowPopup(Localize("S_Sorry"), Localize("P_Eliminated"));
        }
    }

    const GameOverRewards r = GameOverSums(won, Makes, Misses, Counter("CoinsWinStreak"), PopularityTotal(),
                                           OpponentPopularity, IsSeason);
    AddXP(r.XP());
    StopRoutine("GameOverXPBar");
    StartRoutine("GameOverXPBar", GameOverXPBar());
    SetText("GameOverLevel", std::to_string(Progression::Level()));

    SetText("GameOverStatValues", fmt::format("{}\n{}\n{}\n", r.winXP, r.accuracyXP, r.popularityXP));
    SetText("GameOverStatExplanation",
            IsSeason ? Localize("PopularityEx")
                     : fmt::format("{}: {}% - {}: {}%", Localize("YOU"), PopularityTotal(), Localize("OPP"),
                                   OpponentPopularity));

    const int earned = r.Gold();
    if (won && menu && menu->OfferVideo()) GameOverShowVideoOffer(earned);
    SetText("GameOverCoinValues", fmt::format("{}\n{}\n{}\n", r.winGold, r.streakGold, r.playedGold));
    StartRoutine("GameOverCoinCount", GameOverCoinCount(earned));

    // A share button pressed on an earlier screen must not pay on this one.
    GameOverShared = false;
    if (Menus::SelectedButton == "GameOverShareTwitter" || Menus::SelectedButton == "GameOverShareFacebook")
        Menus::SelectedButton = "";
    while (true) {
        if (!GameOverShared &&
            (Menus::SelectedButton == "GameOverShareTwitter" || Menus::SelectedButton == "GameOverShareFacebook"))
            GameOverShare(Menus::SelectedButton);
        co_await NextFrame();
    }
}

// Pays the gold at once and saves, then counts the shown balance up one coin a tenth of a
// second, so the number the player watches ends on what the store already holds.
Routine Game::GameOverCoinCount(int CoinsEarned) {
    const int before = GetCurrency(Curr::Gold);
    Ref<Text> shown;
    if (Text* t = Menus::FindText("GameOverCoinFinal").get()) shown = t->object()->GetRef<Text>();
    AddCurrency(Curr::Gold, CoinsEarned);
    if (CoinSource) CoinSource->volume = 0.7f;
    if (shown) shown->text = std::to_string(before);
    co_await Wait(0.5f);
    if (CoinSource) {
        if (!Menus::MuteSounds) CoinSource->Play();
    } else {
        PlayEffect(CoinSound, 0.7f);
    }
    for (int i = 0; i < CoinsEarned; ++i) {
        co_await Wait(0.1f);
        if (shown) shown->text = std::to_string(before + i + 1);
    }
}

// The level bar under the level number: as wide as the share of the level already earned.
Routine Game::GameOverXPBar() {
    if (Image* fill = Menus::FindImage("GameOverLevelFill").get())
        fill->object()->rect.sizeDelta.x = Progression::Progress() * kLevelBarWidth * Settings::Scale;
    co_return;
}

// Puts the rewarded-video offer on screen: a watched video pays `Coins` gold again.
void Game::GameOverShowVideoOffer(int Coins) {
    ShowMenu("GameOverVideoMenu");
    GameOverVideoCoins = Coins;
    const std::string value = fmt::format("+{}", Coins);
    if (GameOverVideoValue) GameOverVideoValue->text = value;
    else SetText("GameOverVideoValue", value);
    OfferVideoGold = true;
}

// The player took the offer: the offer goes and the advert module shows the video. The match
// no longer counts as one with an online opponent, so leaving the app for the video does not
// count as leaving the match.
void Game::GameOverWatchVideo() {
    HideMenu("GameOverVideoMenu");
    FoundOpponent = false;
    if (Menus* m = Menus::Menu) m->StartRoutine("RunVideo", m->RunVideo());
}

// The advert module's answer: a video watched to the end pays the offered gold again. Either
// way the count-up stops and the screen shows the balance as it is.
void Game::FinishedRewardedVideo(bool DidComplete) {
    if (DidComplete) AddCurrency(Curr::Gold, GameOverVideoCoins);
    StopRoutine("GameOverCoinCount");
    SetText("GameOverCoinFinal", std::to_string(GetCurrency(Curr::Gold)));
}

// Our web page for this game, shared on both networks.
std::string Game::GameOverShareLink() const { return MakerWebAddress + App::TarvolinURL + "/"; }

// One share per screen pays 100 experience; the share buttons go away after it.
void Game::GameOverShare(const std::string& Button) {
    GameOverShared = true;
    HideMenu("GameOverShare");
    const std::string link = GameOverShareLink();
    if (Button == "GameOverShareFacebook") {
        Menus::ShareFacebook(link);
    } else {
        // The opponent's name in the request escaping the server uses (services/protocol.h).
        Menus::ShareTwitter("I beat " + protocol::EscapeURL(OppName) + " in " + App::Name +
                            " foreach iOS and Android! " + Localize("FriendLast") + " " + link);
    }
    AddXP(kShareXP);
    StopRoutine("GameOverXPBar");
    StartRoutine("GameOverXPBar", GameOverXPBar());
    SetText("GameOverLevel", std::to_string(Progression::Level()));
}

// The game-over buttons: back to the menus after any match, or the video offer. The share
// buttons are watched by the sequence itself.
bool Game::GameOverWasPressed(const std::string& Name) {
    if (!Menus::Begins("GameOver", Name)) return false;
    if (Name == "GameOverQuit" || Name == "GameOverContinue") StartLoadGame(0);
    else if (Name == "GameOverVideo") GameOverWatchVideo();
    return true;
}
