// The framework inside the game's own scene: open popups and the loading overlay stop the
// buttons behind them, and a window resize lays the menus out again without undoing what the
// game set at run time.
#include <gtest/gtest.h>

#include "game_state.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "app/headless_runner.h"
#include "career/saver.h"
#include "framework/menus.h"
#include "framework/settings.h"
#include "match/game.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/widgets.h"

namespace fs = std::filesystem;
namespace Engine = engine::Engine;

namespace {
class FrameworkGameSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = game_state::TestDataFolder("qv-framework-game-");
        game_state::Reset();
        engine::Device::SetId("framework-game-test-device");
    }
    void TearDown() override {
        runner.reset();
        Menus::ResetForTests();
        Saver::ResetForTests();
        fs::remove_all(data);
    }
    // Starts the game; a returning player unless `firstStart`.
    void Launch(bool firstStart = false) {
        if (!firstStart) {
            Saver::Set("LaunchedBefore", true);
            Saver::Set("ViewedMenuTutorial", true);
            Saver::Set("PlayerName", std::string("Kicker"));
        }
        Saver::Set("Currency", int32_t(100));
        headless::Options o;
        o.assetsDir = QV_ASSETS_DIR;
        o.scenes = {"scenes/game.json"};
        o.dataDir = data.string();
        runner = std::make_unique<headless::Runner>(o);
        Run("screen 960 640 160\nstart\nseconds 3\n");
        ASSERT_NE(G(), nullptr) << "the game scene did not load";
    }
    std::string Run(const std::string& script) { return game_state::RunScript(*runner, script); }
    void Press(const std::string& name) { Run("press " + name + "\nframes 2\n"); }
    Game* G() {
        engine::Object* cam = Engine::Find("Camera");
        return cam ? cam->Get<Game>() : nullptr;
    }
    Menus& M() { return *Menus::Menu; }
    engine::Object* Obj(const std::string& name) { return Engine::FindIncludingInactive(name); }
    bool Active(const std::string& name) {
        engine::Object* o = Obj(name);
        return o && o->activeInHierarchy();
    }
    // The pictures and sizes of every image under a menu, by object name.
    std::map<std::string, std::pair<std::string, engine::Vec2>> Images(const std::string& menu) {
        std::map<std::string, std::pair<std::string, engine::Vec2>> out;
        std::function<void(engine::Object*)> walk = [&](engine::Object* o) {
            for (engine::Object* c : o->children()) {
                if (auto* img = c->Get<engine::Image>()) out[c->name] = {img->picture, c->rect.sizeDelta};
                walk(c);
            }
        };
        walk(Obj(menu));
        return out;
    }
    fs::path data;
    std::unique_ptr<headless::Runner> runner;
};
}  // namespace

// The welcome popup of the first start takes the tap on the ticker's "get more" behind it.
TEST_F(FrameworkGameSceneTest, TheWelcomePopupStopsTheTickerBehindIt) {
    Launch(true);
    ASSERT_TRUE(Active("Popup"));
    Press("TickerGetMore");
    EXPECT_FALSE(Active("Store"));
    EXPECT_TRUE(Active("Popup"));
}

// "Not enough gold" and the dark loading overlay take the taps that land on the buttons
// behind them; the popup's own buttons still answer.
TEST_F(FrameworkGameSceneTest, PopupsAndTheLoadingOverlayStopTheButtonsBehind) {
    Launch();
    auto screens = [this] {
        std::string shown;
        for (const char* s : {"Store", "Equipment", "Play", "Accolades", "Main"})
            if (Active(s)) shown += std::string(s) + " ";
        return shown;
    };
    const std::string before = screens();
    M().Popup2("Not enough gold", "Get more now?", "UnlockNotEnough");
    for (const char* behind : {"TickerGetMore", "MainEquipment", "MainTrophies"}) {
        Press(behind);
        Run("seconds 1\n");
        EXPECT_TRUE(Active("Popup")) << behind;
        EXPECT_EQ(screens(), before) << behind;
    }
    Press("PopupTwo2");
    EXPECT_FALSE(Active("Popup"));

    M().LoadingDark("Connecting to store");
    Press("MainEquipment");
    Run("seconds 2\n");
    EXPECT_FALSE(Active("Equipment"));
    M().Hid("Loading");
    Press("MainEquipment");
    Run("seconds 2\n");
    EXPECT_TRUE(Active("Equipment"));
}

// After a resize the ticker's level bar keeps the width the game gave it (scaled with the
// screen), and the equipment screen keeps the pictures the game chose for the ball shown.
TEST_F(FrameworkGameSceneTest, AResizeKeepsWhatTheGameSet) {
    Launch();
    G()->AddXP(30);
    engine::Object* fill = Obj("TickerLevelFill");
    const float S = Settings::Scale;
    const float bar = fill->rect.sizeDelta.x;
    ASSERT_GT(bar, 0);
    ASSERT_LT(bar, 51 * S);  // part of a level

    Press("MainEquipment");
    Run("seconds 2\n");
    Press("EquipmentArrowRight");
    Press("EquipmentArrowRight");
    const auto before = Images("Equipment");

    engine::Device::SetScreen(1920, 1080, 160);
    M().ResolutionChanged();
    const float S2 = Settings::Scale;
    ASSERT_NE(S2, S);
    EXPECT_FLOAT_EQ(fill->rect.sizeDelta.x, bar * S2 / S);
    const auto after = Images("Equipment");
    for (const auto& [name, was] : before) {
        EXPECT_EQ(after.at(name).first, was.first) << name;
        EXPECT_FLOAT_EQ(after.at(name).second.x, was.second.x * S2 / S) << name;
    }
    // And back: the game's width returns exactly.
    engine::Device::SetScreen(960, 640, 160);
    M().ResolutionChanged();
    EXPECT_FLOAT_EQ(fill->rect.sizeDelta.x, bar);
}

// The framework knows the game script on its own object once the scene has started.
TEST_F(FrameworkGameSceneTest, TheFrameworkBindsTheGameScriptOfItsObject) {
    Launch(true);
    ASSERT_TRUE(Menus::GameScript);
    EXPECT_STREQ(Menus::GameScript->TypeName(), "Game");
    EXPECT_EQ(Menus::GameScript->object(), Menus::Menu->object());
}
