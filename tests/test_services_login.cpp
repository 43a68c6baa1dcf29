// The player's name: suggested on the first match mode, typed on the name screen, saved.
#include <gtest/gtest.h>

#include <map>

#include "game_state.h"

#include <cctype>
#include <filesystem>
#include <sstream>

#include <unistd.h>

#include "app/headless_runner.h"
#include "career/saver.h"
#include "framework/loc.h"
#include "framework/menus.h"
#include "framework/settings.h"
#include "match/game.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/widgets.h"

namespace fs = std::filesystem;

namespace {
// The runner stays null until Launch, which lets a test put values in the save store before the
// game starts. Run dereferences it, so Launch must come first.
class LoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = game_state::TestDataFolder("qv-login-");
        game_state::Reset();
    }
    void TearDown() override {
        // The runner goes first, so no scene is still alive when the static state is reset and its
        // data folder is deleted.
        runner.reset();
        Menus::ResetForTests();
        Saver::ResetForTests();
        engine::Device::SetSystemLanguage("English");
        fs::remove_all(data);
    }
    // The language and the two flags are set before the runner exists, because the start script
    // runs inside this method and would miss a later change.
    void Launch(const std::string& language) {
        engine::Device::SetSystemLanguage(language);
        Saver::Set("LaunchedBefore", true);
        Saver::Set("ViewedMenuTutorial", true);
        headless::Options o;
        o.assetsDir = QV_ASSETS_DIR;
        o.scenes = {"scenes/game.json"};
        o.dataDir = data.string();
        runner = std::make_unique<headless::Runner>(o);
        Run("screen 960 640 163\nstart\nseconds 2\n");
    }
    std::string Run(const std::string& script) { return game_state::RunScript(*runner, script); }
    std::string TextOf(const std::string& name) {
        engine::Object* o = engine::Engine::FindIncludingInactive(name);
        engine::Text* t = o ? o->Get<engine::Text>() : nullptr;
        return t ? t->text : "<none>";
    }
    // A name that matches no object also counts as inactive, so EXPECT_FALSE holds for a screen
    // that does not exist.
    bool Active(const std::string& name) {
        engine::Object* o = engine::Engine::FindIncludingInactive(name);
        return o && o->activeInHierarchy();
    }
    fs::path data;
    std::unique_ptr<headless::Runner> runner;
};
}  // namespace

TEST_F(LoginTest, AMatchModeWithoutANameOpensTheNameScreenWithASavedSuggestion) {
    Launch("English");
    Run("press MainPlay\nframes 2\npress PlaySeason\nframes 2\n");
    ASSERT_TRUE(Active("Login"));
    const std::string suggested = Saver::Get("PlayerName");
    // An ASSERT, because the index reads below would run out of range on a string shorter than
    // two.
    ASSERT_GE(suggested.size(), 6u);
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(suggested[suggested.size() - 1])));
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(suggested[suggested.size() - 2])));
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(suggested[0])));
    EXPECT_EQ(TextOf("LoginName"), Menus::KeyboardName(suggested));  // shown through the name filter

    // Three letters are refused, five are taken.
    Run("key backspace\n");
    // With the press before the loop this is one more than the name has bytes, so the box is empty
    // before "Bob" is typed.
    for (size_t i = 0; i < suggested.size(); ++i) Run("key backspace\n");
    Run("type Bob\nframes 2\nkey done\nframes 2\npress LoginSubmit\nframes 2\n");
    EXPECT_TRUE(Active("Login"));
    EXPECT_EQ(TextOf("LoginError"), Loc::L("MinCharacters") + ": 4");
    EXPECT_EQ(Saver::Get("PlayerName"), suggested);
    // Enter (the keyboard's Done) submits as the button does.
    Run("press LoginNameBox\nframes 2\ntype by\nframes 2\nkey done\nframes 2\n");
    EXPECT_FALSE(Active("Login"));
    // The refused "Bob" stayed in the box, so typing "by" made five letters, past the minimum of
    // 4.
    EXPECT_EQ(Saver::Get("PlayerName"), "Bobby");
    EXPECT_EQ(Menus::PlayerName, "Bobby");

    // With the name taken, the season the player asked for opens.
    EXPECT_TRUE(Active("SeasonN"));
}

// Each match mode asks for a name first, and none of them starts until one is chosen; then
// the one the player pressed starts.
TEST_F(LoginTest, EveryMatchModeAsksForANameFirst) {
    const std::map<std::string, std::string> screenAfter = {
        {"PlayExhibition", "Loading"}, {"PlaySeason", "SeasonN"}, {"PlayPlayoffs", "Playoffs"}};
    for (const char* button : {"PlayExhibition", "PlaySeason", "PlayPlayoffs"}) {
        Launch("English");
        Run(std::string("press MainPlay\nframes 2\npress ") + button + "\nframes 2\n");
        EXPECT_TRUE(Active("Login")) << button;
        Game* game = engine::Engine::Find("Camera")->Get<Game>();
        ASSERT_NE(game, nullptr);
        EXPECT_FALSE(game->IsSeason) << button;
        EXPECT_FALSE(game->IsPlayoffs) << button;
        EXPECT_FALSE(Active("SeasonN")) << button;
        EXPECT_FALSE(Active("Loading")) << button << ": no search for an opponent";
        Run("seconds 1\nkey cancel\nframes 2\n");
        EXPECT_TRUE(Active("Login")) << button << ": a cancelled keyboard submits nothing";
        // Nothing was typed, so the button submits the saved suggestion as it stands.
        Run("press LoginSubmit\nframes 2\n");
        EXPECT_FALSE(Active("Login")) << button;
        EXPECT_TRUE(Active(screenAfter.at(button))) << button << " starts once the name is taken";
        // SetUp runs once per test, not per pass. Without this cleanup the name saved here would
        // still be there for the next button, and its name screen would not be asked for.
        runner.reset();
        Menus::ResetForTests();
        Saver::ResetForTests();
        fs::remove_all(data);
        fs::create_directories(data);
    }
}

TEST_F(LoginTest, OtherLanguagesSuggestTheirWordForPlayerAndASavedNameStays) {
    Launch("French");
    Menus::Menu->Login();
    const std::string suggested = Saver::Get("PlayerName");
    // rfind with position 0 can only match at the start, so this checks for a prefix.
    EXPECT_EQ(suggested.rfind(Loc::L("Player"), 0), 0u) << suggested;
    // Both sizes count bytes, so accented letters do not upset the sum: a word of 6 bytes must
    // give 8.
    EXPECT_EQ(suggested.size(), Loc::L("Player").size() + 2);
    Menus::Menu->Login();
    EXPECT_EQ(Saver::Get("PlayerName"), suggested);  // never replaced by a new suggestion
}

// A saved name is outside text: control characters an edit put in it are dropped at start.
TEST_F(LoginTest, ASavedNameLosesItsControlCharacters) {
    // The literal is split because a hex escape takes in every hex digit after it: "\x1bby" would
    // read the first b as part of the number. Tab, escape and delete go, and five of the eight
    // characters remain.
    Saver::Set("PlayerName", std::string("Bo\tb\x1b" "by\x7f"));
    Launch("English");
    EXPECT_EQ(Menus::PlayerName, "Bobby");
}
