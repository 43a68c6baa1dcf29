// Saved and outside data the career must survive: a hand-edited save that still verifies
// (unreadable numbers, grades, clubs, items and counters out of range), names with control
// characters from the server, and the career's own loose ends: spending shown on the ticker,
// the season-over popup of a quit match, and the scene's level curve.
#include <gtest/gtest.h>

#include "career_fixture.h"
#include "game_state.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/headless_runner.h"
#include "career/equipment.h"
#include "career/progress.h"
#include "career/saver.h"
#include "career/sports.h"
#include "framework/loc.h"
#include "framework/menus.h"
#include "match/game.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/widgets.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

size_t WarningsNaming(const std::string& what) {
    size_t n = 0;
    for (const auto& line : Log::Lines())
        n += line.level == LogLevel::Warning && line.text.find(what) != std::string::npos;
    return n;
}

// ---- the data script alone ----

using CareerDataFaultTest = CareerTest;

// A stored season whose numbers do not read, or read outside the league, is ended with one
// warning instead of throwing or indexing past the tables.
TEST_F(CareerDataFaultTest, ADamagedStoredSeasonIsEndedNotPlayed) {
    struct Case {
        const char* name;
        std::function<void()> spoil;  // replaces one stored value of a good season
    };
    auto text = [](const char* key, const char* value) { return [=] { Saver::Set(key, std::string(value)); }; };
    const std::vector<Case> cases = {
        {"week with a letter", text("snwe", "5x")},
        {"week far ahead", [] { Saver::Set("snwe", 1000); }},
        {"club with a letter", text("snmt", "a")},
        {"club outside the league", [] { Saver::Set("snmt", -2); }},
        {"schedule with a letter", text("snsc", "4,4,6,x,7,8,9,10,11,12,13,14,15,1,2,3,0,0,0")},
        {"schedule too short", text("snsc", "4,4,6")},
        {"schedule past the league", text("snsc", "4,4,6,6,7,7,8,9,10,11,12,13,14,15,1,99,0,0,0")},
        {"wins with a blank", text("twns", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sports->Ssn_New(5);
        c.spoil();
        Log::Clear();
        EXPECT_NO_THROW(sports->Ssn_Load());
        EXPECT_FALSE(sports->Ssn_InProgress());
        EXPECT_EQ(sports->Ssn_CurWeek(), 0);
        EXPECT_GE(sports->myTeam, 0);
        EXPECT_LT(sports->myTeam, 16);
        EXPECT_GE(WarningsNaming(""), 1u);
        EXPECT_NO_THROW(sports->Ssn_GameFinished(false));  // nothing to record, no crash
    }
    // An unreadable club ends the season whichever club it was: read as club 0 it would
    // otherwise hand the player another club's season.
    for (int team = 0; team < 16; ++team) {
        sports->Ssn_New(team);
        Saver::Set("snmt", std::string("a"));
        sports->Ssn_Load();
        EXPECT_FALSE(sports->Ssn_InProgress()) << "club " << team;
    }
    // A club number outside the league picks no division page past the last one.
    Saver::Set("snmt", 70);
    EXPECT_EQ(sports->Ssn_YourTeam(), 15);
}

TEST_F(CareerDataFaultTest, StoredGradesItemsRoundsAndGoldAreHeldToTheirRanges) {
    const auto& eq = sports->Equipment;
    // The grade -4 verifies in the file; unheld it made a NaN price ("--2147483648").
    for (int32_t stored : {-4, std::numeric_limits<int32_t>::min(), 7, std::numeric_limits<int32_t>::max()}) {
        SCOPED_TRACE(stored);
        Saver::Set(UpgradeLevelKey(0, 0, 0), stored);
        const int32_t grade = GetEquipmentUpgradeLevel(0, 0, 0);
        EXPECT_EQ(grade, stored < 0 ? 0 : kMaxUpgradeGrade);
        const int32_t price = EquipmentUpgradePrice(0, grade, eq[0].UpgradeCategories[0].UpgradeCostScale);
        EXPECT_GT(price, 0);
        EXPECT_LE(EquipmentStatsCalculate(eq, 0, 0, 0), 1.0f);
        EXPECT_GE(EquipmentStatsCalculate(eq, 0, 0, 0), 0.0f);
    }
    // Prices stay whole and positive whatever they are asked for.
    EXPECT_EQ(EquipmentUpgradePrice(0, -4, 150), EquipmentUpgradePrice(0, 0, 150));
    EXPECT_GT(EquipmentUpgradePrice(std::numeric_limits<int>::max(), 3, std::numeric_limits<int32_t>::max()), 0);

    Saver::Set("CurrentEquipment0", -3);
    EXPECT_EQ(CurrentEquipment(0), 0);

    Saver::Set("plrn", 1000);
    EXPECT_EQ(Sports::Plf_GetRound(), 4);
    Saver::Set("plrn", std::numeric_limits<int32_t>::max());
    EXPECT_NO_THROW(sports->Plf_Win());  // the championship: the run starts over
    EXPECT_EQ(Sports::Plf_GetRound(), 0);

    Saver::Set("Currency", "8 1");  // verifies: same first character, same length
    EXPECT_EQ(Progression::GetCurrency(), 0);
    EXPECT_EQ(Progression::AddCurrency(-5), 0);
    Saver::Set("Currency", std::numeric_limits<int32_t>::max());
    EXPECT_EQ(Progression::AddCurrency(std::numeric_limits<int32_t>::max()), std::numeric_limits<int32_t>::max());

    // Counters that go up by one a match, and the pay they drive, cannot wrap around.
    const Game::GameOverRewards r = Game::GameOverSums(true, 3, 1, std::numeric_limits<int>::max(), 100,
                                                       std::numeric_limits<int>::min(), false);
    EXPECT_EQ(r.streakGold, 10);
    EXPECT_EQ(r.popularityXP, 200);
}

// The name pool's server answer is outside text: a line feed inside a name used to turn the
// whole stored pool into "0" after a save; control characters go before anything is stored.
TEST_F(CareerDataFaultTest, NamesFromTheServerLoseTheirControlCharacters) {
    Saver::Set("randos", "Ann");
    Sports::TakeNames({"1", "Bo\nb,\x01\x1b[31mCy\x7f,\t,Di\xC2\x85z,\r\n"});
    EXPECT_EQ(Saver::Get("randos"), "Ann,Bob,[31mCy,Diz");
    Saver::Save();
    Saver::ResetForTests();
    EXPECT_EQ(Saver::Get("randos"), "Ann,Bob,[31mCy,Diz");
    EXPECT_EQ(Sports::NumRs(), 4);

    // The opponent matchmaking found for the ladder, stored in the bracket.
    sports->Plf_Load();
    sports->Plf_FoundPerson("Ev\ne,\x07" "Fay");
    sports->Plf_Load();
    EXPECT_EQ(sports->plf_names[0], "EveFay");
}

// ---- the whole game ----

// The game scene on the headless runtime, from a save file written beforehand, with the
// framework's scene settings optionally changed (a copy of the assets folder whose camera
// file carries them).
class CareerGameFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = game_state::TestDataFolder("qv-career-faults-");
        game_state::Reset();
        MatchState::GameMode = MatchState::LastMode = MatchState::NextMode = 0;
        MatchState::IsTutorial = false;
        MatchState::TutorialAllow = "";
        Saver::Open();
        Saver::Set("ViewedMenuTutorial", true);  // a returning player
    }
    void TearDown() override {
        runner.reset();
        Menus::ResetForTests();
        Saver::ResetForTests();
        Progression::Curve = LevelCurve{};
        fs::remove_all(dir);
        if (!assets.empty()) fs::remove_all(assets);
    }
    // Saves what the test stored and starts the game scene; `menusSettings` are added to the
    // framework's scene settings.
    void Launch(const std::string& menusSettings = "") {
        Saver::Save();
        Saver::ResetForTests();
        headless::Options o;
        o.assetsDir = menusSettings.empty() ? std::string(QV_ASSETS_DIR) : CopyAssets(menusSettings);
        o.pictureDirs = {std::string(QV_GENERATED_DIR) + "/pictures"};
        o.soundDirs = {std::string(QV_GENERATED_DIR) + "/sounds"};
        o.scenes = {"scenes/game.json"};
        o.dataDir = dir.string();
        runner = std::make_unique<headless::Runner>(o);
        const std::string out = Run("screen 960 640 163\nseed 5\nstart\nseconds 2\n");
        ASSERT_NE(Menus::Menu, nullptr) << out;
        game = Engine::Find("Camera")->Get<Game>();
        sports = Engine::Find("Camera")->Get<Sports>();
        ASSERT_TRUE(game && sports);
        Menus::PlayerName = "Kicker";
    }
    std::string CopyAssets(const std::string& menusSettings) {
        assets = fs::temp_directory_path() / ("qv-career-assets-" + std::to_string(::getpid()));
        fs::remove_all(assets);
        fs::create_directories(assets);
        const fs::path from(QV_ASSETS_DIR);
        for (const auto& e : fs::directory_iterator(from))
            if (e.path().filename() != "scenes") fs::create_symlink(e.path(), assets / e.path().filename());
        fs::create_directories(assets / "scenes" / "game");
        for (const auto& e : fs::directory_iterator(from / "scenes"))
            if (e.is_regular_file()) fs::create_symlink(e.path(), assets / "scenes" / e.path().filename());
        for (const auto& e : fs::directory_iterator(from / "scenes" / "game"))
            if (e.path().filename() != "camera.json")
                fs::create_symlink(e.path(), assets / "scenes" / "game" / e.path().filename());
        std::ifstream in(from / "scenes" / "game" / "camera.json");
        std::stringstream text;
        text << in.rdbuf();
        std::string camera = text.str();
        const std::string anchor = R"("settings": {"TapSound": "Tap", "BackSound": "Back")";
        const size_t at = camera.find(anchor);
        EXPECT_NE(at, std::string::npos) << "the camera file's framework settings moved";
        if (at != std::string::npos) camera.insert(at + anchor.size(), ", " + menusSettings);
        std::ofstream(assets / "scenes" / "game" / "camera.json") << camera;
        return assets.string();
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
    std::string PopupHead() { return Menus::Menu->PopupHeadText ? Menus::Menu->PopupHeadText->text : ""; }

    fs::path dir, assets;
    std::unique_ptr<headless::Runner> runner;
    Game* game = nullptr;
    Sports* sports = nullptr;
};

// Values a player's edit leaves verifying: each keeps its first character and the body its
// length. The game starts, and every screen reading them works, with one warning per key.
TEST_F(CareerGameFaultTest, ATamperedSaveThatStillVerifiesStartsAndPlays) {
    Saver::Set("Currency", std::string("8 1"));
    Saver::Set("snwe", std::string("1x"));
    Saver::Set("snmt", std::string("a"));
    Saver::Set("friends", std::string("2 "));
    Saver::Set("CurrentEquipment0", 99);          // a ball that does not exist
    Saver::Set("n3d2er2sa", std::string("5e3"));  // the experience total
    Launch();
    EXPECT_EQ(TextOf("TickerCurrency"), "0");
    EXPECT_EQ(TextOf("TickerFriends"), "0");
    EXPECT_EQ(WarningsNaming("'Currency'"), 1u);
    EXPECT_EQ(Saver::GetInt("CurrentEquipment0"), 0) << "the start-up equips a ball that exists";

    // Inside button presses: the season screens and the equipment screen.
    Press("MainPlay");
    Press("PlaySeason");
    EXPECT_TRUE(Shown("SeasonN")) << "an unreadable week is no season";
    Press("SeasonNTeamButton6");
    EXPECT_TRUE(Shown("SeasonR"));
    Saver::Set("UpgradeLevel0_0_1", std::string("1 2"));  // spoiled while the game runs
    Press("MainEquipment");
    Press("EquipmentUpgrade1");
    EXPECT_TRUE(Shown("Equipment"));
    EXPECT_EQ(TextOf("EquipmentUpgradeValue1"), "C") << "grade D (0) previews C";
    EXPECT_EQ(WarningsNaming("'UpgradeLevel0_0_1'"), 1u);
}

// Spending goes through AddCurrency like earning does, so the ticker is never stale: from
// 3000 gold an upgrade leaves 2908 and an unlock 2408, on every screen. A stored grade of -4
// is held to grade D: the price is the real one and the purchase is not free.
TEST_F(CareerGameFaultTest, SpendingShowsOnTheTickerAndAnEditedGradeIsHeld) {
    Saver::Set("Currency", 3000);
    Saver::Set("UpgradeLevel0_0_0", -4);
    Launch();
    EXPECT_EQ(TextOf("TickerCurrency"), "3000");
    Press("MainEquipment");
    Press("EquipmentUpgrade0");
    EXPECT_EQ(TextOf("EquipmentUpgradeCost0"), "-92");
    Press("EquipmentUpgrade0");
    EXPECT_EQ(Saver::GetInt("Currency"), 2908);
    EXPECT_EQ(GetEquipmentUpgradeLevel(0, 0, 0), 1);
    EXPECT_EQ(TextOf("TickerCurrency"), "2908");

    Press("EquipmentArrowRight");
    Press("EquipmentUnlock");
    Press("PopupTwo1");
    Run("frames 3\n");
    EXPECT_EQ(Saver::GetInt("Currency"), 2408);
    EXPECT_TRUE(ItemUnlocked(0, 1));
    EXPECT_EQ(TextOf("TickerCurrency"), "2408");
    Press("MainPlay");
    EXPECT_EQ(TextOf("TickerCurrency"), "2408");
}

// Pause, then quit, in week 16 of a season that cannot reach the playoffs: the menus come
// back and the "S_Sorry" popup stays up until the player closes it.
TEST_F(CareerGameFaultTest, TheSeasonQuitPopupIsShownOnceTheMenusAreBack) {
    Launch();
    Press("MainPlay");
    Press("PlaySeason");
    Press("SeasonNTeamButton0");
    for (int week = 1; week <= 15; ++week) sports->Ssn_GameFinished(false);
    game->ShowSeason();
    Press("SeasonRPlay");
    Run("seconds 6\n");
    ASSERT_NE(MatchState::GameMode, 0);
    Press("Pause");
    ASSERT_EQ(Menus::PopupInstance, "Paused");
    Press("PopupTwo1");
    Run("seconds 3\n");
    EXPECT_EQ(MatchState::GameMode, 0);
    EXPECT_EQ(Saver::GetInt("snwe"), 0);
    EXPECT_TRUE(Shown("SeasonN"));
    ASSERT_TRUE(Shown("Popup"));
    EXPECT_EQ(PopupHead(), "TOUGH LUCK");
    Run("seconds 3\n");
    EXPECT_TRUE(Shown("Popup")) << "nothing takes it away behind the player's back";
}

// The framework's level-curve fields in the scene decide the curve the ticker shows.
TEST_F(CareerGameFaultTest, TheScenesLevelCurveIsTheOneInForce) {
    Saver::Set(Progression::kExperienceKey, 200);
    Launch(R"("kMaxLevel": 50, "kFactor": 10, "ExperienceFunction": true)");
    EXPECT_EQ(Progression::Curve.kMaxLevel, 50);
    EXPECT_EQ(Progression::Curve.kFactor, 10);
    EXPECT_TRUE(Progression::Curve.ExperienceFunction);
    // The power curve: level 1 takes 150, level 2 another 439.
    EXPECT_EQ(Progression::Level(), 2);
    EXPECT_EQ(TextOf("TickerLevel"), Loc::L("Level") + " 2");
    runner.reset();
    Menus::ResetForTests();
    fs::remove_all(assets);

    // Numbers the curve cannot carry are held to what it can.
    Launch(R"("kMaxLevel": 0, "kFactor": 2000000000)");
    EXPECT_EQ(Progression::Curve.kMaxLevel, 1);
    EXPECT_EQ(Progression::Curve.kFactor, Progression::kHighestFactor);
    EXPECT_FALSE(Progression::Curve.ExperienceFunction);
    EXPECT_EQ(Progression::Level(), 1);
}

}  // namespace
