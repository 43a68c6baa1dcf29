// The equipment screen as a player meets it in the real game scene: paging through the balls,
// unlocking one with and without enough gold, the two-press upgrade, the statistics shown, the
// ball's wind factor following the ball in use, and the side drawers.
#include <gtest/gtest.h>

#include "game_state.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

#include "app/headless_runner.h"
#include "career/equipment.h"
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

namespace fs = std::filesystem;
namespace Engine = engine::Engine;

namespace {
// The ball table's base statistics, written out here so that a change of the table or of the
// screen's arithmetic shows up as a failure rather than being mirrored.
struct Ball {
    const char* name;
    float stat0, stat1;
    int price;
};
const Ball kBalls[] = {{"ROOKIE", 0.43f, 0.43f, 0},          {"SIDEWINDER", 0.52f, 0.48f, 500},
                       {"BLUE STREAK", 0.56f, 0.56f, 2500},  {"THUNDERHEAD", 0.64f, 0.60f, 5000},
                       {"NIGHT COMET", 0.70f, 0.68f, 12000}, {"GOLD RUSH", 0.78f, 0.76f, 20000}};

float Resistance(float a, float b) { return (a + b) * -0.5f * 0.7f + 1.0f; }
}  // namespace

class EquipmentScreenTest : public ::testing::Test {
protected:
    fs::path data;
    std::unique_ptr<headless::Runner> runner;

    void SetUp() override {
        data = game_state::TestDataFolder("qv-equipment-");
        game_state::Reset();
        engine::Device::SetId("equipment-test-device");
    }
    void TearDown() override {
        runner.reset();
        Menus::ResetForTests();
        Saver::ResetForTests();
        fs::remove_all(data);
    }
    // A returning player (tutorial seen) with this much gold opens the equipment screen.
    // `seed` sets further save values before the game starts.
    void OpenEquipment(int gold, const std::function<void()>& seed = {}) {
        Saver::Set("LaunchedBefore", true);
        Saver::Set("ViewedMenuTutorial", true);
        Saver::Set("PlayerName", std::string("Kicker"));
        Saver::Set("Currency", int32_t(gold));
        if (seed) seed();
        headless::Options o;
        o.assetsDir = QV_ASSETS_DIR;
        o.scenes = {"scenes/game.json"};
        o.dataDir = data.string();
        runner = std::make_unique<headless::Runner>(o);
        Run("screen 960 640 160\nstart\nseconds 2\n");
        ASSERT_NE(G(), nullptr) << "the game scene did not load";
        Press("MainEquipment");
        Run("seconds 3\n");
        ASSERT_TRUE(Active("Equipment"));
    }
    std::string Run(const std::string& script) { return game_state::RunScript(*runner, script); }
    void Press(const std::string& name) { Run("press " + name + "\nframes 2\n"); }
    Game* G() {
        engine::Object* cam = Engine::Find("Camera");
        return cam ? cam->Get<Game>() : nullptr;
    }
    engine::Object* Obj(const std::string& name) { return Engine::FindIncludingInactive(name); }
    bool Active(const std::string& name) {
        engine::Object* o = Obj(name);
        return o && o->activeInHierarchy();
    }
    std::string TextOf(const std::string& name) {
        engine::Object* o = Obj(name);
        engine::Text* t = o ? o->Get<engine::Text>() : nullptr;
        return t ? t->text : "<no text " + name + ">";
    }
    float Width(const std::string& name) {
        engine::Object* o = Obj(name);
        return o ? o->rect.sizeDelta.x : -1;
    }
    float MenuX(const std::string& name) { return Obj(name)->transform.position().x / Menus::Menu->GuiScale(); }
    int Gold() { return Saver::GetInt("Currency"); }
    float S() { return Settings::Scale; }
};

// A fresh store: the free ball is on show, unlocked, equipped, with grade "D" everywhere and
// its statistics as numbers and bars; the match takes its wind factor.
TEST_F(EquipmentScreenTest, FreshStoreShowsTheFreeBallWithItsStatistics) {
    OpenEquipment(0);
    EXPECT_EQ(TextOf("EquipmentName"), "ROOKIE");
    EXPECT_EQ(TextOf("EquipmentStatName0"), "STABILITY");
    EXPECT_EQ(TextOf("EquipmentStatName1"), "CONTROL");
    EXPECT_EQ(TextOf("EquipmentStatValue0"), "430");
    EXPECT_EQ(TextOf("EquipmentStatValue1"), "430");
    ASSERT_FLOAT_EQ(S(), 2.0f);
    EXPECT_NEAR(Width("EquipmentFill0"), 0.43f * 158.5f * 2, 1e-3);
    EXPECT_FALSE(Active("EquipmentUnlock"));
    EXPECT_FALSE(Active("EquipmentUnlockCost"));
    EXPECT_FALSE(Active("EquipmentUnlockDrawer"));
    for (int u = 0; u < 3; ++u) {
        SCOPED_TRACE(u);
        EXPECT_TRUE(Active("EquipmentUpgrade" + std::to_string(u)));
        EXPECT_EQ(TextOf("EquipmentUpgradeValue" + std::to_string(u)), "D");
        EXPECT_FALSE(Active("EquipmentUpgradeOverlay" + std::to_string(u)));
    }
    EXPECT_EQ(Saver::GetInt("CurrentEquipment0"), 0);
    EXPECT_FLOAT_EQ(G()->YourResistance, Resistance(0.43f, 0.43f));
    EXPECT_NEAR(G()->YourResistance, 0.699f, 1e-4);
}

// Paging wraps at both ends; a locked ball shows its price and no upgrade slots, and the ball
// in use stays the last unlocked one shown. Paging onto an unlocked ball equips it.
TEST_F(EquipmentScreenTest, PagingShowsLockedBallsAndEquipsUnlockedOnes) {
    OpenEquipment(0, [] { Saver::Set("UnlockedEquipment0_2", true); });
    struct Step {
        const char* press;
        int shown;
        bool locked;
        int equipped;
    };
    const Step steps[] = {
        {"EquipmentArrowLeft", 5, true, 0},   // wraps from the first to the last
        {"EquipmentArrowRight", 0, false, 0},  // and back
        {"EquipmentArrowRight", 1, true, 0},
        {"EquipmentArrowRight", 2, false, 2},  // bought earlier: now in use
        {"EquipmentArrowRight", 3, true, 2},
        {"EquipmentArrowRight", 4, true, 2},
        {"EquipmentArrowRight", 5, true, 2},
        {"EquipmentArrowRight", 0, false, 0},  // wraps after the last
    };
    for (const Step& s : steps) {
        Press(s.press);
        const Ball& b = kBalls[s.shown];
        SCOPED_TRACE(b.name);
        EXPECT_EQ(TextOf("EquipmentName"), b.name);
        EXPECT_EQ(TextOf("EquipmentStatValue0"), std::to_string(int(std::nearbyint(b.stat0 * 1000))));
        EXPECT_EQ(TextOf("EquipmentStatValue1"), std::to_string(int(std::nearbyint(b.stat1 * 1000))));
        EXPECT_NEAR(Width("EquipmentFill1"), b.stat1 * 158.5f * 2, 1e-3);
        EXPECT_EQ(Active("EquipmentUnlock"), s.locked);
        EXPECT_EQ(Active("EquipmentUnlockDrawer"), s.locked);
        if (s.locked) {
            EXPECT_EQ(TextOf("EquipmentUnlockCost"), "-" + std::to_string(b.price));
        }
        for (int u = 0; u < 3; ++u) {
            EXPECT_EQ(Active("EquipmentUpgrade" + std::to_string(u)), !s.locked);
            EXPECT_EQ(Active("EquipmentUpgradeValue" + std::to_string(u)), !s.locked);
        }
        EXPECT_EQ(Saver::GetInt("CurrentEquipment0"), s.equipped);
        const Ball& inUse = kBalls[s.equipped];
        EXPECT_FLOAT_EQ(G()->YourResistance, Resistance(inUse.stat0, inUse.stat1));
    }
}

// Unlocking with exactly the price: the question, then "yes" takes all the gold, stores the
// unlock, redraws the screen with the ball unlocked and equips it.
TEST_F(EquipmentScreenTest, UnlockWithEnoughGoldBuysAndEquipsTheBall) {
    OpenEquipment(500);
    Press("EquipmentArrowRight");
    Press("EquipmentUnlock");
    ASSERT_TRUE(Active("Popup"));
    EXPECT_EQ(Menus::PopupInstance, "Equipment0_1");
    EXPECT_EQ(TextOf("PopupHeadText"), "UNLOCK");
    EXPECT_EQ(Gold(), 500);  // nothing is bought before the answer
    Press("PopupTwo1");
    EXPECT_FALSE(Active("Popup"));
    EXPECT_EQ(Gold(), 0);
    EXPECT_TRUE(Saver::GetBoolean("UnlockedEquipment0_1"));
    EXPECT_EQ(TextOf("EquipmentName"), "SIDEWINDER");
    EXPECT_FALSE(Active("EquipmentUnlock"));
    EXPECT_TRUE(Active("EquipmentUpgrade0"));
    EXPECT_EQ(Saver::GetInt("CurrentEquipment0"), 1);
    EXPECT_FLOAT_EQ(G()->YourResistance, Resistance(0.52f, 0.48f));
    // Paging away and back: the bought ball stays unlocked.
    Press("EquipmentArrowLeft");
    Press("EquipmentArrowRight");
    EXPECT_FALSE(Active("EquipmentUnlock"));
}

// "No" on the question, and any other answer, buy nothing.
TEST_F(EquipmentScreenTest, DecliningTheUnlockBuysNothing) {
    OpenEquipment(3000);
    Press("EquipmentArrowRight");
    Press("EquipmentUnlock");
    Press("PopupTwo2");
    Run("seconds 1\n");
    EXPECT_EQ(Gold(), 3000);
    EXPECT_FALSE(Saver::GetBoolean("UnlockedEquipment0_1"));
    EXPECT_TRUE(Active("EquipmentUnlock"));
    EXPECT_EQ(Saver::GetInt("CurrentEquipment0"), 0);
    // A later unrelated press does not complete the old question either.
    Press("EquipmentArrowRight");
    Press("EquipmentArrowLeft");
    EXPECT_EQ(Gold(), 3000);
    EXPECT_FALSE(Saver::GetBoolean("UnlockedEquipment0_1"));
}

// One gold short: the "NotEnough" offer, whose first button opens the store; nothing changes.
TEST_F(EquipmentScreenTest, UnlockWithoutEnoughGoldOffersTheStore) {
    OpenEquipment(499);
    Press("EquipmentArrowRight");
    Press("EquipmentUnlock");
    ASSERT_TRUE(Active("Popup"));
    EXPECT_EQ(Menus::PopupInstance, "UnlockNotEnough");
    EXPECT_EQ(TextOf("PopupHeadText"), "NOT ENOUGH GOLD");
    Press("PopupTwo1");
    EXPECT_TRUE(Active("Store"));
    EXPECT_FALSE(Active("Equipment"));
    EXPECT_EQ(Gold(), 499);
    EXPECT_FALSE(Saver::GetBoolean("UnlockedEquipment0_1"));
    EXPECT_EQ(Saver::GetInt("CurrentEquipment0"), 0);
}

// The first press on a category previews the next grade with its price and flashes; a press on
// another category moves the preview; a second press on the same one buys it.
TEST_F(EquipmentScreenTest, TwoPressUpgradePreviewsThenBuys) {
    OpenEquipment(1000);
    Press("EquipmentUpgrade1");  // Grip: control only
    EXPECT_TRUE(Active("EquipmentUpgradeOverlay1"));
    Press("EquipmentUpgrade0");  // Laces: stability only
    EXPECT_FALSE(Active("EquipmentUpgradeOverlay1"));
    EXPECT_FALSE(Active("EquipmentUpgradeCost1"));
    EXPECT_EQ(TextOf("EquipmentUpgradeValue1"), "D");
    EXPECT_TRUE(Active("EquipmentUpgradeOverlay0"));
    EXPECT_TRUE(Active("EquipmentUpgradeCoin0"));
    EXPECT_TRUE(Active("EquipmentUpgradeDark0"));
    // (0 + 2)^1.6 x (0 + 3)^1.6 = 17.58, plus 150 x 1 / 2 = 75.
    EXPECT_EQ(TextOf("EquipmentUpgradeCost0"), "-92");
    EXPECT_EQ(TextOf("EquipmentUpgradeValue0"), "C");  // the grade on offer
    EXPECT_TRUE(Active("EquipmentUpgradeArrow0"));
    EXPECT_TRUE(Active("EquipmentStatUpgradeValue0"));
    EXPECT_EQ(TextOf("EquipmentStatUpgradeValue0"), "40");
    EXPECT_NEAR(Width("EquipmentUpgradeFill0"), (0.43f + 0.04f) * 158.5f * 2, 1e-3);
    EXPECT_FALSE(Active("EquipmentUpgradeArrow1"));  // control does not change
    EXPECT_FALSE(Active("EquipmentUpgradeFill1"));
    EXPECT_EQ(Gold(), 1000);

    // The overlay blinks every 0.3 seconds while the preview lasts.
    Run("seconds 0.35\n");
    EXPECT_FALSE(Active("EquipmentUpgradeOverlay0"));
    Run("seconds 0.3\n");
    EXPECT_TRUE(Active("EquipmentUpgradeOverlay0"));

    Press("EquipmentUpgrade0");
    EXPECT_EQ(Gold(), 908);
    EXPECT_EQ(Saver::GetInt("UpgradeLevel0_0_0"), 1);
    EXPECT_EQ(TextOf("EquipmentUpgradeValue0"), "C");
    EXPECT_EQ(TextOf("EquipmentStatValue0"), "470");
    EXPECT_FALSE(Active("EquipmentUpgradeOverlay0"));
    EXPECT_FALSE(Active("EquipmentUpgradeArrow0"));
    EXPECT_EQ(G()->EquipmentUpgradeHighlighted, -1);
    EXPECT_FLOAT_EQ(G()->YourResistance, Resistance(0.43f + 0.04f, 0.43f));
    Run("seconds 1\n");
    EXPECT_FALSE(Active("EquipmentUpgradeOverlay0"));  // the flashing ended with the purchase

    // The next grade costs more: (2)^1.6 x (4)^1.6 = 27.86, plus 75.
    Press("EquipmentUpgrade0");
    EXPECT_EQ(TextOf("EquipmentUpgradeCost0"), "-102");
}

// The second press without the gold: the "NotEnough" offer, and nothing bought.
TEST_F(EquipmentScreenTest, UpgradeWithoutEnoughGoldOffersTheStore) {
    OpenEquipment(91);
    Press("EquipmentUpgrade0");
    EXPECT_EQ(TextOf("EquipmentUpgradeCost0"), "-92");
    EXPECT_FALSE(Active("Popup"));
    Press("EquipmentUpgrade0");
    ASSERT_TRUE(Active("Popup"));
    EXPECT_EQ(Menus::PopupInstance, "UnlockNotEnough");
    EXPECT_EQ(Gold(), 91);
    EXPECT_EQ(Saver::GetInt("UpgradeLevel0_0_0"), 0);
    Press("PopupTwo1");
    EXPECT_TRUE(Active("Store"));
    EXPECT_EQ(Gold(), 91);
    EXPECT_EQ(Saver::GetInt("UpgradeLevel0_0_0"), 0);
}

// A category at grade "A" ignores presses; the upgrades bought for a ball show on it and count
// in the wind factor once it is in use.
TEST_F(EquipmentScreenTest, TopGradeIgnoresPressesAndBoughtGradesCount) {
    OpenEquipment(5000, [] {
        Saver::Set("UpgradeLevel0_0_0", int32_t(3));
        Saver::Set("UpgradeLevel0_0_2", int32_t(2));
    });
    EXPECT_EQ(TextOf("EquipmentUpgradeValue0"), "A");
    EXPECT_EQ(TextOf("EquipmentUpgradeValue2"), "B");
    // 0.43 + 3 x 0.04 + 2 x 0.015 and 0.43 + 2 x 0.015.
    const float s0 = 0.43f + 3 * 0.04f + 2 * 0.015f, s1 = 0.43f + 2 * 0.015f;
    EXPECT_EQ(TextOf("EquipmentStatValue0"), "580");
    EXPECT_EQ(TextOf("EquipmentStatValue1"), "460");
    EXPECT_NEAR(G()->YourResistance, Resistance(s0, s1), 1e-6);
    for (int i = 0; i < 2; ++i) Press("EquipmentUpgrade0");
    EXPECT_FALSE(Active("EquipmentUpgradeOverlay0"));
    EXPECT_EQ(Gold(), 5000);
    EXPECT_EQ(Saver::GetInt("UpgradeLevel0_0_0"), 3);
}

// The screen's drawer slides out and the others back; the store closes the side drawers and
// opens the ticker's store tab.
TEST_F(EquipmentScreenTest, DrawersFollowTheScreenOnShow) {
    OpenEquipment(0);
    Game* g = G();
    ASSERT_NE(g->DrawerOpen, g->DrawerClosed);
    EXPECT_NEAR(MenuX("Drawer1"), float(g->DrawerOpen), 1e-3);
    for (const char* closed : {"Drawer0", "Drawer2", "Drawer3"}) EXPECT_NEAR(MenuX(closed), float(g->DrawerClosed), 1e-3) << closed;
    // Right after the press: on its way, between both ends (250 x 2 units a second).
    Run("press TickerGetMore\n");
    const float mid = MenuX("Drawer1");
    EXPECT_LT(std::min(g->DrawerOpen, g->DrawerClosed), mid);
    EXPECT_GT(std::max(g->DrawerOpen, g->DrawerClosed), mid);
    Run("seconds 3\n");
    for (const char* d : {"Drawer0", "Drawer1", "Drawer2", "Drawer3"}) EXPECT_NEAR(MenuX(d), float(g->DrawerClosed), 1e-3) << d;
    EXPECT_NEAR(MenuX("DrawerTickerLeft"), -169 * S(), 1e-3);
    EXPECT_NEAR(MenuX("DrawerTickerRight"), 153.5f * S(), 1e-3);
}
