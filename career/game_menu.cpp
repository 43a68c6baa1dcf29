// The game's start-up, the main menu with its ticker, and the smaller screens: play, store with
// the free-prize countdown, friends, more games, the trophies and achievements screens, the
// first-start tutorial and the pause popup with its forfeit.
#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "career/progress.h"
#include "career/saver.h"
#include "career/sports.h"
#include "framework/loc.h"
#include "framework/menus.h"
#include "framework/settings.h"
#include "launch/app.h"
#include "match/game.h"
#include "platform/datetime.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/unicode.h"

using namespace engine;

namespace {
// Screen ids of the side drawers: which drawer slides out for which screen.
constexpr int kDrawerPlay = 0, kDrawerEquipment = 1, kDrawerTrophies = 2, kDrawerGames = 3;
constexpr int kDrawerStore = 7, kDrawerFriends = 8;
constexpr int kModesLineLength = 34;

std::string Up(const std::string& s) { return Unicode::ToUpper(s); }

template <class W>
void ShowWidget(const Ref<W>& w, bool on) {
    if (w) w->object()->SetActive(on);
}

void SetText(const Ref<Text>& t, const std::string& s) {
    if (t) t->text = s;
}

// A whole number from a percentage, halves to the even neighbour.
long RoundEven(float v) { return std::lrint(v); }
}  // namespace

void Game::AddMenuMessages(MessagesOf<Game>& t) {
    t.On("ButtonWasPressed", &Game::ButtonWasPressed)
        .On("LoginSubmitted", &Game::LoginSubmitted)
        .On("ShowPlay", &Game::ShowPlay)
        .On("ShowStore", &Game::ShowStore)
        .On("PrizeCounter", &Game::PrizeCounter)
        .On("PrizeClaimed", &Game::PrizeClaimed)
        .On("MenuTutorial", &Game::MenuTutorial)
        .On("GainedLevel", &Game::GainedLevel)
        .On("AddFriends", &Game::AddFriends);
}

// One of the play screen's three modes, for a player with a name.
void Game::StartChosenMode(const std::string& Name) {
    IsSeason = IsPlayoffs = false;
    if (Name == "PlayExhibition") {
        StartMatchmaking(1);
    } else if (Name == "PlaySeason") {
        IsSeason = true;
        SeasonShowYourDivision();
        ShowSeason();
    } else if (Name == "PlayPlayoffs") {
        IsPlayoffs = true;
        ShowPlayoffs();
    }
}

// A name was accepted on the name screen: the mode that asked for it starts, as the player
// meant when pressing it.
void Game::LoginSubmitted() {
    const std::string mode = std::exchange(ModeAfterName, std::string());
    if (!mode.empty() && !Menus::PlayerName.empty() && MatchState::GameMode == 0) StartChosenMode(mode);
}

// The menu parts are looked up by name at start-up; the coin clip is a setting.
void Game::BindMenu(SceneBinder& b) { b.Setting("CoinSound", CoinSound); }

void Game::SendToFeature(const std::string& method, MsgArg arg) {
    object()->SendMessage(method, std::move(arg), Receiver::Optional);
}

// Finds every text and image this feature writes to in the menu tree.
static void FindMenuParts(Game& g) {
    g.Popup = Menus::PopupMenu;
    g.PlayBoxBody = Menus::FindText("PlayBoxBody");
    g.TickerCurrency = Menus::FindText("TickerCurrency");
    g.TickerLevel = Menus::FindText("TickerLevel");
    g.TickerLevelFill = Menus::FindImage("TickerLevelFill");
    g.TickerFriends = Menus::FindText("TickerFriends");
    g.TickerPopularity = Menus::FindText("TickerPopularity");
    g.AchievementsAllTrophies = Menus::FindText("AchievementsAllTrophies");
    g.AchievementsAllProgress = Menus::FindText("AchievementsAllProgress");
    g.AchievementsArrowLeft = Menus::FindImage("AchievementsArrowLeft");
    g.AchievementsArrowRight = Menus::FindImage("AchievementsArrowRight");
    auto texts = [](std::vector<Ref<Text>>& v, const char* stem) {
        v.clear();
        for (int s = 0; s < Game::kAchievementsPerPage; ++s) v.push_back(Menus::FindText(fmt::format("{}{}", stem, s)));
    };
    auto images = [](std::vector<Ref<Image>>& v, const char* stem) {
        v.clear();
        for (int s = 0; s < Game::kAchievementsPerPage; ++s) v.push_back(Menus::FindImage(fmt::format("{}{}", stem, s)));
    };
    texts(g.AchievementsDescriptions, "AchievementsDescription");
    texts(g.AchievementsTitles, "AchievementsTitle");
    texts(g.AchievmentsPayouts, "AchievementsPayout");
    texts(g.AchievementsProgresses, "AchievementsProgress");
    images(g.AchievementsCoins, "AchievementsCoin");
    images(g.AchievementsTrophies, "AchievementsTrophy");
}

// The 3D display of the menus and the match: the wind arrow's corner, the field's quality.
static void SetUpStadiumDisplay(Game& g) {
    const float s = Settings::Scale;
    const float w = float(Engine::ScreenWidth()), h = float(Engine::ScreenHeight());
    if (Object* cam = Engine::FindIncludingInactive("CameraWind"))
        if (Camera* c = cam->Get<Camera>()) c->orthographicSize = h;
    if (g.WindArrow) {
        if (auto* r = g.WindArrow->Get<MeshRenderer>(); r && r->material) r->material->SetTexture("_MainTex", "HUDWind" + Settings::Suffix);
        g.WindArrow->transform.localScale = {16 * s, 16 * s, -10};
        g.WindArrow->transform.localPosition = {284 * s - w + 2 * Menus::ScreenSafeArea.x, h - 46 * s, 10};
    }
    if (Settings::Quality > 2) {
        Object* field = Engine::FindIncludingInactive("Field");
        Scene* scene = Engine::ActiveScene();
        if (field && scene && scene->materials.count("FieldHQ"))
            if (auto* r = field->Get<MeshRenderer>()) r->material = scene->materials["FieldHQ"];
    } else if (Object* flare = Engine::FindIncludingInactive("FlareObject")) {
        flare->SetActive(false);
    }
    if (g.GameOverVideoValue) g.GameOverVideoCurrencyColor = g.GameOverVideoValue->color;
}

// The game scene's start-up: the display, the screens, the equipment in use, the season's
// badges, the ticker; then the menus are loaded.
void Game::Start() {
    Menu = object()->Get<Menus>();
    Sport = object()->Get<Sports>();
    if (Menu) Progression::SetCurve(Menu->kMaxLevel, Menu->kFactor, Menu->ExperienceFunction);
    FindMenuParts(*this);
    SetUpStadiumDisplay(*this);
    SendToFeature("DrawersStartUp");  // the equipment screen takes the drawers' open and closed places
    SetText(PlayBoxBody, Menus::BreakText(Loc::L("ModesDescription"), kModesLineLength));
    ShowPlay();
    auto coin = std::make_shared<AudioSource>();
    coin->clip = CoinSound;
    coin->volume = 0.4f;
    CoinSource = Ref<AudioSource>(coin);
    object()->AddComponent(coin);
    Trophies.clear();
    for (int i = 0; i < 18; ++i) Trophies.push_back(fmt::format("Achievements{}{}", i, Settings::Suffix));
    SendToFeature("EquipmentStartUp");  // every kind's item in use, and the ball's wind factor
    SeasonStartUp();
    if (Device::IsDevelopmentBuild()) Progression::AddCurrency(8000 - Progression::GetCurrency());
    if (Saver::GetBoolean("SeenMoreApps" + std::to_string(SeenMoreApps)) && MainMoreBadge) {
        MainMoreBadge->enabled = false;
        MainMoreBadge->object()->SetActive(false);
    }
    if (!Saver::GetBoolean("LaunchedBefore")) {
        Saver::Set("LaunchedBefore", true);
        Saver::Save();
        Sports::StockRs();
    }
    AddCurrency(Curr::Gold, 0);
    AddXP(0);
    AddFriends(Saver::GetInt("friends"));
    StartLoadGame(0);
}

// ---- button routing ----

// Routes a press of the game's own screens; the framework routes its own buttons alongside.
void Game::ButtonWasPressed(const std::string& Name) {
    auto begins = [](const char* prefix) { return Menus::Begins(prefix); };
    if (begins("Popup")) {
        if (Name == "PopupTwo1") {
            if (Menus::PopupInstance == "NewSeason") SeasonNewSeasonConfirmed();
            else if (Menus::PopupInstance == "Paused") Forfeit();
        }
    } else if (begins("Main")) {
        SlideBall("0");
        if (Name == "MainPlay") {
            ShowPlay();
        } else if (Name == "MainEquipment") {
            RestartMenus();
            ShowMenu("Equipment");
            SendToFeature("ShowEquipment");
            SendToFeature("SlideDrawers", kDrawerEquipment);
        } else if (Name == "MainTrophies") {
            RestartMenus();
            ShowMenu("Accolades");
            SendToFeature("SlideDrawers", kDrawerTrophies);
        } else if (Name == "MainGames") {
            ShowGames();
        }
    } else if (Name == "PlayoffsPlay") {
        StartMatchmaking(1);
    } else if (begins("Play")) {
        IsSeason = IsPlayoffs = false;
        if (Name == "PlayExhibition" || Name == "PlaySeason" || Name == "PlayPlayoffs") {
            if (Menus::PlayerName.empty()) {
                ModeAfterName = Name;  // the name screen first, then this mode
                SendToFeature("Login");
            } else {
                StartChosenMode(Name);
            }
        }
    } else if (SeasonWasPressed(Name)) {
        // the season's own rows
    } else if (GameOverWasPressed(Name)) {
        // the game-over screen's own rows (quit, continue, video)
    } else if (begins("Equipment")) {
        SendToFeature("EquipmentWasPressed", Name);
    } else if (begins("Accolades")) {
        if (Name == "AccoladesAchievements") {
            AchievementsPage = 0;
            StartRoutine("ShowAchievements", ShowAchievements());
        } else if (Name == "AccoladesLeaderboards") {
            OpenLeaderboards();
        }
    } else if (begins("Ticker")) {
        if (Name == "TickerGetMore") ShowStore();
        else if (Name == "TickerFriend") ShowFriends();
        SlideBall("0");
    }

    if (begins("Achievements")) {
        if (Name == "AchievementsArrowLeft") --AchievementsPage;
        else if (Name == "AchievementsArrowRight") ++AchievementsPage;
        const int last = (int(App::Achievements.size()) - 1) / kAchievementsPerPage;
        AchievementsPage = std::clamp(AchievementsPage, 0, std::max(0, last));
        StartRoutine("ShowAchievements", ShowAchievements());
    } else if (begins("Store")) {
        if (Name == "StorePrize" && Menus::TimeUntilNextPrize <= 0) SendToFeature("ClaimPrizeHit", 1);
    } else if (Name == "Pause") {
        ShowPausePopup();
    }
}

// ---- screens ----

void Game::ShowPlay() {
    RestartMenus();
    ShowMenu("Play");
    SendToFeature("SlideDrawers", kDrawerPlay);
}

void Game::ShowStore() {
    RestartMenus();
    ShowMenu("Store");
    SendToFeature("SlideDrawers", kDrawerStore);
}

void Game::ShowFriends() {
    RestartMenus();
    ShowMenu("Friend");
    SetText(Menus::FindText("FriendMyBoxCode"), Saver::Get("code"));
    SendToFeature("SlideDrawers", kDrawerFriends);
}

// The more-games list; seeing it once takes the badge off for this list's version.
void Game::ShowGames() {
    RestartMenus();
    Saver::Set("SeenMoreApps" + std::to_string(SeenMoreApps), true);
    Saver::Save();
    if (MainMoreBadge) {
        MainMoreBadge->enabled = false;
        MainMoreBadge->object()->SetActive(false);
    }
    ShowMenu("More");
    SendToFeature("SlideDrawers", kDrawerGames);
}

Color Game::ProgressColor(float p) {
    const float red = p <= 50 ? 1.0f : 1.0f - (p - 50) * 2 / 100;
    return {red, std::clamp(p / 50, 0.0f, 1.0f), 0, 0.95f};
}

// Three achievements a page, with the totals of all of them above.
Routine Game::ShowAchievements() {
    RestartMenus();
    ShowMenu("Achievements");
    const auto& all = App::Achievements;
    const int total = int(all.size());
    const int done = int(std::count_if(all.begin(), all.end(), [](const AchievementClass& a) { return a.Progress == 100; }));
    SetText(AchievementsAllTrophies, fmt::format("{}: {}/{}", Up(Loc::L("Trophies")), done, total));
    const float percent = total > 0 ? float(done) / float(total) * 100 : 0;
    SetText(AchievementsAllProgress, fmt::format("{}: {}%", Up(Loc::L("Completion")), RoundEven(percent)));
    auto at = [](auto& v, int s) { return size_t(s) < v.size() ? v[size_t(s)] : std::decay_t<decltype(v[0])>{}; };
    for (int s = 0; s < kAchievementsPerPage; ++s) {
        const int a = kAchievementsPerPage * AchievementsPage + s;
        Ref<Text> desc = at(AchievementsDescriptions, s), title = at(AchievementsTitles, s);
        Ref<Text> payout = at(AchievmentsPayouts, s), progress = at(AchievementsProgresses, s);
        Ref<Image> coin = at(AchievementsCoins, s), trophy = at(AchievementsTrophies, s);
        if (a < 0 || a >= total) {
            for (auto* t : {&desc, &title, &payout, &progress}) ShowWidget(*t, false);
            ShowWidget(coin, false);
            ShowWidget(trophy, false);
            continue;
        }
        const AchievementClass& ach = all[size_t(a)];
        const bool complete = ach.Progress == 100;
        ShowWidget(desc, true);
        ShowWidget(title, true);
        ShowWidget(trophy, true);
        SetText(desc, Up(ach.Description));
        SetText(title, Up(ach.Name));
        SetText(payout, fmt::format("+{}", ach.Value));
        SetText(progress, fmt::format("{}%", RoundEven(ach.Progress)));
        if (progress) progress->color = ProgressColor(ach.Progress);
        if (trophy && size_t(ach.TrophyImage) < Trophies.size()) trophy->picture = Trophies[size_t(ach.TrophyImage)];
        const Color textColor = complete ? Color{1, 1, 1, 0.91f} : Color{0.4f, 0.4f, 0.4f, 1};
        if (desc) desc->color = textColor;
        if (title) title->color = textColor;
        if (trophy) trophy->color = complete ? Color{0.5f, 0.5f, 0.5f, 0.5f} : Color{0.12f, 0.12f, 0.12f, 0.35f};
        ShowWidget(coin, !complete);
        ShowWidget(payout, !complete);
        ShowWidget(progress, !complete);
    }
    for (auto* arrow : {&AchievementsArrowLeft, &AchievementsArrowRight})
        if (*arrow) (*arrow)->color.a = 0.5f;
    co_await NextFrame();
    if (AchievementsPage == 0 && AchievementsArrowLeft) AchievementsArrowLeft->color.a = 0.2f;
    if (AchievementsPage == (total - 1) / kAchievementsPerPage && AchievementsArrowRight)
        AchievementsArrowRight->color.a = 0.2f;
}

// ---- the free prize ----

// The store's countdown to the next free prize, by the device's wall clock, once a second. The
// framework's prize counter writes the store's text (one writer, one format); this one keeps
// the seconds the store button reads.
Routine Game::PrizeCounter() {
    for (;;) {
        co_await Wait(1);
        Menus::TimeUntilNextPrize = float(Saver::GetDate("NextPrize") - WallClock::Now());
    }
}

// The framework granted a free prize: 50 gold the first time, 20 to 29 after that.
void Game::PrizeClaimed(bool FirstPrize) {
    AddCurrency(Curr::Gold, FirstPrize ? 50 : Random::Range(20, 30));
    if (CoinSource && !Menus::MuteSounds) CoinSource->PlayOneShot(CoinSound, CoinSource->volume);
}

// ---- first-start tutorial ----

// Walks a new player from the welcome popup to the store, the free prize and the play screen.
Routine Game::MenuTutorial() {
    co_await While([] { return Menus::PopupMenu && Menus::PopupMenu->activeInHierarchy(); });
    auto step = [this](const std::string& button) {
        TutorialAllow = button;
        StartRoutine("TutorialFlash", TutorialFlash(Menus::FindImage(button)));
    };
    auto grey = [this](const std::string& button) {
        StopRoutine("TutorialFlash");
        if (Ref<Image> img = Menus::FindImage(button)) img->color = {0.5f, 0.5f, 0.5f, 0.5f};
    };
    IsTutorial = true;
    step("TickerGetMore");
    co_await Until([] { return TutorialState != 0; });
    grey("TickerGetMore");
    step("StorePrize");
    co_await While([] { return TutorialState == 1; });
    grey("StorePrize");
    step("MainPlay");
    co_await While([] { return TutorialState == 2; });
    grey("MainPlay");
    IsTutorial = false;
    TutorialAllow = "";
    ShowPlay();
}

// Blinks one button between bright and dim four times a second until stopped.
Routine Game::TutorialFlash(Ref<Image> Target) {
    float counter = 0;
    bool bright = false;
    for (;;) {
        counter += Time::DeltaTime();
        if (counter > 0.25f) {
            counter = 0;
            bright = !bright;
            if (Target) Target->color = bright ? Color{1, 1, 1, 0.8f} : Color{0.3f, 0.3f, 0.3f, 0.5f};
        }
        co_await NextFrame();
    }
}

// ---- pause ----

void Game::ShowPausePopup() {
    if (Menu) Menu->Popup2(Loc::L("Paused"), Loc::L("QuitWarning"), "Paused", Loc::L("Quit"), Loc::L("Resume"));
}

// Walking out of a match: in a season it counts as a loss; every match ends in the menus.
void Game::Forfeit() {
    if (IsSeason) SeasonForfeit();
    StartLoadGame(0);
}

// ---- ticker ----

int Game::GetCurrency(Curr) { return Progression::GetCurrency(); }

void Game::AddCurrency(Curr, int Change) {
    const int balance = Progression::AddCurrency(Change);
    if (!TickerCurrency) TickerCurrency = Menus::FindText("TickerCurrency");
    SetText(TickerCurrency, std::to_string(balance));
}

void Game::AddXP(int Change) {
    Progression::AddExperience(Change);
    if (!TickerLevel) TickerLevel = Menus::FindText("TickerLevel");
    if (!TickerLevelFill) TickerLevelFill = Menus::FindImage("TickerLevelFill");
    SetText(TickerLevel, Loc::L("Level") + " " + std::to_string(Progression::Level()));
    if (TickerLevelFill) TickerLevelFill->object()->rect.sizeDelta.x = Progression::Progress() * 51 * Settings::Scale;
}

// A level-up goes to the "level" leaderboard as a high score.
void Game::GainedLevel(int Level) { ReportHighScore("level", Progression::Level()); }

void Game::AddFriends(int Total) {
    if (!TickerFriends) TickerFriends = Menus::FindText("TickerFriends");
    if (!TickerPopularity) TickerPopularity = Menus::FindText("TickerPopularity");
    SetText(TickerFriends, std::to_string(Total));
    const int p = Progression::PopularityTotal();
    SetText(TickerPopularity, Progression::PopularityText(p));
    if (TickerPopularity) TickerPopularity->color = Progression::PopularityColor(p);
    const auto percents = Progression::FriendAchievementPercents(Saver::GetInt("NumberOfFriendsWhoEnteredYourCode"));
    const char* ids[] = {"friend1", "friend2", "friend3"};
    for (int i = 0; i < 3; ++i) ReportAchievement(ids[i], percents[size_t(i)]);
}
