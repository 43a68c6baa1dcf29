// The main menu as a player meets it: the first start with its tutorial and first prize, the
// store's countdown, the achievements screen, and where each button leads. The scene is the
// game's own main-menu and popup files on a small stand-in stadium.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "app/headless_runner.h"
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

namespace fs = std::filesystem;

namespace {
// The stand-in for the stadium, the GUI root and the "Camera" object; the menus are the real ones.
const char* kScene = R"({"name": "menu_test",
 "materials": [{"name": "M"}],
 "include": ["scenes/gui.json", "scenes/game/menu_main.json", "scenes/game/menu_popups.json", "scenes/camera.json"]})";

const char* kGui = R"({"objects": [
 {"name": "Ball", "components": [{"type": "Rigidbody", "useGravity": false}]},
 {"name": "BallOpp", "components": [{"type": "Rigidbody", "useGravity": false}]},
 {"name": "GUI", "components": [{"type": "Canvas", "renderMode": "camera", "camera": "-GUICamera"}],
  "children": [{"name": "-GUICamera", "position": [0, 0, -20],
                "components": [{"type": "Camera", "orthographic": true, "orthographicSize": 320}]}]}]})";

const char* kCamera = R"({"objects": [{"name": "Camera", "components": [
 {"type": "Menus"},
 {"type": "Sports", "settings": {
   "teamNames": ["Anvils", "Bison", "Comets", "Dragons", "Eagles", "Foxes", "Gators", "Hornets", "Ironclads",
                 "Jaguars", "Knights", "Lumberjacks", "Mariners", "Nighthawks", "Outlaws", "Pioneers"],
   "kSssnDivisions": ["North", "East", "South", "West"]}},
 {"type": "Game", "refs": {
   "Ball": "Ball", "BallOpp": "BallOpp", "Shadow": null, "ShadowOpp": null, "ShadowMat": "M", "ShadowMatOpp": "M",
   "YourTrail": null, "OppTrail": null, "YourTrailMat": "M", "OppTrailMat": "M", "BallMat": "M", "BallOppMat": "M",
   "BallParticlesYou": [], "BallParticlesOpp": [], "KickSource": null, "MusicSource": null, "CrowdSource": null,
   "WindFont": null, "GameOverVideoMenu": null, "GameOverVideoValue": null, "MainMoreBadge": "MainMoreBadge 'Badge'",
   "FlagL": null, "FlagR": null, "FlagMat": "M", "WindArrow": null, "YourFire": null, "OppFire": null,
   "MissArrow": null, "MissArrowMat": "M", "Fireworks": [], "ScoreFontLeft": null, "ScoreFontRight": null,
   "NameFontLeft": null, "NameFontRight": null, "TimerFont": null,
   "Countdown3": null, "Countdown2": null, "Countdown1": null}}]}]})";

void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}
}  // namespace

class CareerMenuTest : public ::testing::Test {
protected:
    fs::path root, data;
    std::unique_ptr<headless::Runner> runner;

    void SetUp() override {
        const std::string id = std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        root = fs::temp_directory_path() / ("qv-menu-assets-" + id);
        data = fs::temp_directory_path() / ("qv-menu-data-" + id);
        fs::remove_all(root);
        fs::remove_all(data);
        fs::create_directories(data);
        const fs::path assets(QV_ASSETS_DIR);
        fs::create_directories(root / "scenes" / "game");
        fs::create_directory_symlink(assets / "Localization", root / "Localization");
        for (const char* f : {"menu_main.json", "menu_popups.json"})
            fs::create_symlink(assets / "scenes" / "game" / f, root / "scenes" / "game" / f);
        Write(root / "scenes" / "menu_test.json", kScene);
        Write(root / "scenes" / "gui.json", kGui);
        Write(root / "scenes" / "camera.json", kCamera);
        Saver::ResetForTests();
        Menus::ResetForTests();
        Settings::ResetForTests();
        Loc::LocalizationDictionary.clear();
        engine::Log::SetEcho(false);
        engine::Log::Clear();
        engine::Device::SetSystemLanguage("English");
        engine::Device::SetDevelopmentBuild(false);
        engine::Device::SetId("menu-test-device");
        for (auto& a : App::Achievements) a.Progress = 0;
        Menus::TimeUntilNextPrize = 0;
    }
    void TearDown() override {
        runner.reset();
        for (auto& a : App::Achievements) a.Progress = 0, a.LocalReported = false;
        Menus::ResetForTests();
        Saver::ResetForTests();
        engine::WallClock::ClearOverride();
        fs::remove_all(root);
        fs::remove_all(data);
    }
    // Launches the game on a 960 x 640 screen and lets the menus come up.
    void Launch(const std::string& preamble = "") {
        runner.reset();
        Menus::ResetForTests();
        Saver::ResetForTests();
        headless::Options o;
        o.assetsDir = root.string();
        o.scenes = {"scenes/menu_test.json"};
        o.dataDir = data.string();
        runner = std::make_unique<headless::Runner>(o);
        Run("screen 960 640 160\n" + preamble + "start\nseconds 2\n");
        ASSERT_NE(G(), nullptr) << [] { std::string all; for (auto& l : engine::Log::TakeLines()) all += l.text + "\n"; return all; }();
    }
    std::string Run(const std::string& script) {
        std::istringstream in(script);
        std::ostringstream out;
        EXPECT_EQ(runner->RunScript(in, out), 0) << out.str();
        return out.str();
    }
    Game* G() {
        engine::Object* cam = engine::Engine::Find("Camera");
        return cam ? cam->Get<Game>() : nullptr;
    }
    bool Active(const std::string& name) { return Run("active " + name + "\n") == "active " + name + " true\n"; }
    std::string Text(const std::string& name) {
        std::string line = Run("text " + name + "\n");
        const std::string head = "text " + name + " ";
        return line.substr(head.size(), line.size() - head.size() - 1);
    }
    // Opens the menus past the welcome popup and its tutorial, as a returning player.
    void LaunchReturning(const std::string& name = "Kicker") {
        Launch();
        Saver::Set("ViewedMenuTutorial", true);
        Saver::Set("PlayerName", name);
        Saver::Save();
        Launch();
        Menus::PlayerName = name;
    }
};

// A brand-new player: the name pool is seeded once, the ticker starts empty, and the tutorial
// leads from the welcome popup through the store's first prize to the play screen.
TEST_F(CareerMenuTest, FirstStartRunsTheTutorialToTheFirstPrize) {
    Launch();
    EXPECT_TRUE(Saver::GetBoolean("LaunchedBefore"));
    EXPECT_GT(Sports::NumRs(), 1);
    EXPECT_EQ(Text("TickerCurrency"), "0");
    EXPECT_EQ(Text("TickerLevel"), "Level 1");
    EXPECT_EQ(Text("TickerPopularity"), "0%");
    EXPECT_EQ(Run("color TickerPopularity\n"), "color TickerPopularity 1 0 0 0.95\n");
    EXPECT_EQ(Text("PlayBoxBody").rfind("Exhibition:", 0), 0u);
    ASSERT_TRUE(Active("Popup"));
    EXPECT_EQ(Text("PopupHeadText"), "WELCOME, KICKER!");

    Run("press Popup1\nseconds 0.5\n");  // the welcome popup's OK
    EXPECT_FALSE(Active("Popup"));
    EXPECT_TRUE(Menus::IsTutorial);
    EXPECT_EQ(Menus::TutorialAllow, "TickerGetMore");

    Run("press MainTrophies\nseconds 0.5\n");  // held back by the tutorial
    EXPECT_FALSE(Active("Accolades"));
    Run("press TickerGetMore\nseconds 0.5\n");
    EXPECT_TRUE(Active("Store"));
    EXPECT_EQ(Menus::TutorialAllow, "StorePrize");
    EXPECT_EQ(Run("color TickerGetMore\n"), "color TickerGetMore 0.5 0.5 0.5 0.5\n");

    Run("press StorePrize\nseconds 0.2\n");
    EXPECT_EQ(Menus::TutorialState, 2);
    EXPECT_TRUE(Active("Loading"));  // "Connecting to store"
    // The installation's first prize comes without asking the server, 1.5 s later, and counts
    // as a tutorial step.
    Run("seconds 1.4\n");
    EXPECT_TRUE(Saver::GetBoolean("ClaimedPrizeBefore"));
    EXPECT_EQ(Saver::GetInt("Currency"), 50);
    EXPECT_FALSE(Active("Loading"));
    Run("seconds 0.5\n");
    EXPECT_EQ(Saver::GetInt("Currency"), 50);
    EXPECT_EQ(Text("TickerCurrency"), "50");
    EXPECT_FALSE(Menus::IsTutorial);
    EXPECT_TRUE(Active("Play"));
    EXPECT_FALSE(Active("Store"));

    // Later prizes pay 20 to 29; a second launch leaves the name pool alone.
    for (int i = 0; i < 20; ++i) G()->PrizeClaimed(false);
    const int later = Saver::GetInt("Currency") - 50;
    EXPECT_GE(later, 20 * 20);
    EXPECT_LE(later, 20 * 29);
    Sports::NextR();
    const int left = Sports::NumRs();
    Saver::Save();
    Launch();
    EXPECT_EQ(Sports::NumRs(), left);  // not seeded again
}

// The store's countdown reads the saved next-prize time against the wall clock.
TEST_F(CareerMenuTest, PrizeTextCountsDownToClaim) {
    struct Case { double secondsLeft; const char* text; };
    for (const Case& c : {Case{545.7, "09:06"}, Case{60, "01:00"}, Case{9.99, "00:10"}})
        EXPECT_EQ(Menus::PrizeCountdownText(c.secondsLeft, 3600), c.text) << c.secondsLeft;

    LaunchReturning();
    Saver::Set("NextPrize", engine::DateTime::Make(2026, 12, 23, 15, 13, 12));
    Saver::Set("LastPrize", engine::DateTime::Make(2026, 12, 23, 14, 13, 12));
    Run("press TickerGetMore\ndate 12/23/2026 3:04:05 PM\nseconds 0.3\n");
    G()->StopRoutine("PrizeCounter");
    G()->StartRoutine("PrizeCounter", G()->PrizeCounter());
    Run("seconds 1.01\n");  // 545.7 seconds left at the game's tick
    EXPECT_NEAR(Menus::TimeUntilNextPrize, 545.7, 1.05);  // either counter's last tick
    const std::string shown = Text("StorePrizeTimer");
    EXPECT_TRUE(shown == "09:05" || shown == "09:06" || shown == "09:07") << shown;

    Saver::Set("NextPrize", engine::WallClock::Now());
    Saver::Set("LastPrize", engine::WallClock::Now().AddSeconds(-3601));
    Run("seconds 1.01\n");
    EXPECT_EQ(Text("StorePrizeTimer"), "CLAIM");
    EXPECT_LE(Menus::TimeUntilNextPrize, 0);
}

// 18 achievements, 3 a page: the totals, the slots of a page, and the page held in 0..5.
TEST_F(CareerMenuTest, AchievementsScreenPagesAndCounts) {
    // Complete ones, as the store holds them: done and reported, so the start-up's friend
    // report (no friends yet) leaves them alone. The start reads them from the store.
    LaunchReturning();
    for (int i : {0, 2, 4, 17}) {
        Saver::Set(App::Achievements[size_t(i)].ID, 100.0f);
        Saver::Set(App::Achievements[size_t(i)].ID + "LocalReported", true);
    }
    Saver::Set(App::Achievements[1].ID, 75.5f);
    Saver::Save();
    Launch();
    Run("press MainTrophies\npress AccoladesAchievements\nframes 3\n");
    ASSERT_TRUE(Active("Achievements"));
    EXPECT_EQ(Text("AchievementsAllTrophies"), "TROPHIES: 4/18");
    EXPECT_EQ(Text("AchievementsAllProgress"), "COMPLETION: 22%");
    EXPECT_EQ(Text("AchievementsTitle0"), "BABY STEPS");
    EXPECT_EQ(Text("AchievementsDescription1"), "WIN A PLAYOFF");
    EXPECT_EQ(Text("AchievementsPayout1"), "+250");
    EXPECT_EQ(Text("AchievementsProgress1"), "76%");
    EXPECT_EQ(Run("color AchievementsProgress1\n"), "color AchievementsProgress1 0.49 1 0 0.95\n");
    EXPECT_FALSE(Active("AchievementsCoin0"));  // complete: no coin, payout or progress
    EXPECT_FALSE(Active("AchievementsProgress0"));
    EXPECT_TRUE(Active("AchievementsCoin1"));
    EXPECT_EQ(Run("color AchievementsTitle1\n"), "color AchievementsTitle1 0.4 0.4 0.4 1\n");
    EXPECT_EQ(Run("color AchievementsArrowLeft\n"), "color AchievementsArrowLeft 1 1 1 0.2\n");

    Run("press AchievementsArrowLeft\nframes 3\n");
    EXPECT_EQ(G()->AchievementsPage, 0);
    for (int i = 0; i < 7; ++i) Run("press AchievementsArrowRight\n");
    Run("frames 3\n");
    EXPECT_EQ(G()->AchievementsPage, 5);
    EXPECT_EQ(Text("AchievementsTitle2"), "UNSTOPPABLE");
    EXPECT_EQ(Run("color AchievementsArrowRight\n"), "color AchievementsArrowRight 1 1 1 0.2\n");
    EXPECT_EQ(Run("color AchievementsArrowLeft\n"), "color AchievementsArrowLeft 1 1 1 0.5\n");
    EXPECT_EQ(Run("color AchievementsTrophy2\n"), "color AchievementsTrophy2 0.5 0.5 0.5 0.5\n");
}

// Each main-menu and ticker button opens its screen; the play buttons need a name first.
TEST_F(CareerMenuTest, ButtonsLeadToTheirScreens) {
    LaunchReturning();
    Saver::Set("code", "QX7K2");
    struct Case { const char* button; const char* screen; };
    for (const Case& c : {Case{"MainTrophies", "Accolades"}, Case{"TickerGetMore", "Store"}, Case{"TickerFriend", "Friend"},
                          Case{"MainPlay", "Play"}, Case{"MainGames", "More"}}) {
        Run(std::string("press ") + c.button + "\nframes 2\n");
        EXPECT_TRUE(Active(c.screen)) << c.button;
        for (const char* other : {"Play", "Store", "Friend", "Accolades", "More", "Achievements"}) {
            if (std::string(other) != c.screen) {
                EXPECT_FALSE(Active(other)) << c.button << " left " << other;
            }
        }
    }
    EXPECT_EQ(Text("FriendMyBoxCode"), "QX7K2");
    EXPECT_TRUE(Saver::GetBoolean("SeenMoreApps1"));
    Run("press MainPlay\nframes 2\n");  // the menus are reset: the badge stays off all the same
    EXPECT_FALSE(engine::Engine::FindIncludingInactive("MainMoreBadge")->Get<engine::Image>()->enabled);

    Menus::PlayerName = "";
    Run("press PlaySeason\nframes 2\n");
    EXPECT_FALSE(G()->IsSeason);
    EXPECT_TRUE(Active("Login"));  // a name first
    Menus::Menu->Hid("Login");
    Run("key done\nframes 2\n");
    Menus::PlayerName = "Kicker";
    Run("press PlaySeason\nframes 2\n");
    EXPECT_TRUE(G()->IsSeason);
    Run("press MainPlay\npress PlayPlayoffs\nframes 2\n");
    EXPECT_FALSE(G()->IsSeason);
    EXPECT_TRUE(G()->IsPlayoffs);

    // The pause popup: resume only closes it; quit goes back to the menus.
    G()->ShowPausePopup();
    EXPECT_EQ(Text("PopupTwo1Text"), "QUIT");
    EXPECT_EQ(Text("PopupTwo2Text"), "RESUME");
    Run("press PopupTwo2\nframes 2\n");
    EXPECT_FALSE(Active("Popup"));
    G()->ShowPausePopup();
    Menus::LastMode = 5;
    Run("press PopupTwo1\nseconds 2\n");
    EXPECT_EQ(Menus::GameMode, 0);
    EXPECT_EQ(Menus::LastMode, 0);  // a fresh mode change ran
}
