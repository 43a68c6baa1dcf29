// Equipment: the ball table's statistics and wind factors, grades, upgrade prices, unlocks
// and the purchase decisions the equipment screen relies on.
#include <cmath>

#include "career/equipment.h"
#include "career/progress.h"
#include "career_fixture.h"

namespace {

using CareerEquipmentTest = CareerTest;

// Purchases here take their gold straight from the store; the screen passes its AddCurrency.
const SpendGold Spend = [](int32_t change) { Progression::AddCurrency(change); };

TEST_F(CareerEquipmentTest, AFreshStoreHasTheFreeBallInUseAtGradeDEverywhere) {
    const auto& eq = sports->Equipment;
    ASSERT_EQ(eq.size(), 1u);
    ASSERT_EQ(eq[0].Items.size(), 6u);
    ASSERT_GE(eq[0].StatNames.size(), 2u);
    EXPECT_EQ(CurrentEquipment(0), 0);
    EXPECT_TRUE(ItemUnlocked(0, 0));
    // Balls 1 to 5 start locked: on a fresh store, only the free ball 0 counts as unlocked.
    for (int item = 1; item < 6; ++item) EXPECT_FALSE(ItemUnlocked(0, item)) << item;
    for (size_t c = 0; c < eq[0].UpgradeCategories.size(); ++c)
        EXPECT_STREQ(GradeLetter(GetEquipmentUpgradeLevel(0, 0, int(c))), "D");
    const auto& base = eq[0].Items[0].BaseStats;
    // The factor is 1 minus 0.7 times the mean of the two statistics, so better statistics mean
    // less wind. With 0.43 and 0.43 the sum 0.86 gives -0.301, hence 0.699.
    EXPECT_FLOAT_EQ(BallResistance(eq, 0), (base[0] + base[1]) * -0.5f * 0.7f + 1.0f);
}

TEST_F(CareerEquipmentTest, GradesAddTheirCategoryAmountsToTheStatistics) {
    const auto& eq = sports->Equipment;
    const auto& cats = eq[0].UpgradeCategories;
    // Ball 2 is still locked here: grades are stored and counted without an unlock. Category 1 is
    // left at grade 0, so it must add nothing to the sum below.
    StoreEquipmentUpgradeLevel(0, 2, 0, 3);
    StoreEquipmentUpgradeLevel(0, 2, 2, 1);
    for (int stat = 0; stat < 2; ++stat) {
        const float expected = eq[0].Items[2].BaseStats[size_t(stat)] + 3 * cats[0].UpgradeAmount[size_t(stat)] +
                               1 * cats[2].UpgradeAmount[size_t(stat)];
        EXPECT_FLOAT_EQ(EquipmentStatsCalculate(eq, 0, 2, stat), expected) << stat;
        // Other items keep their own grades.
        EXPECT_FLOAT_EQ(EquipmentStatsCalculate(eq, 0, 3, stat), eq[0].Items[3].BaseStats[size_t(stat)]);
    }
    // Each of the three indices is tested alone with the other two valid. An index past its table
    // yields 0 instead of reading beyond the end.
    EXPECT_EQ(EquipmentStatsCalculate(eq, 1, 0, 0), 0.0f);   // no such kind
    EXPECT_EQ(EquipmentStatsCalculate(eq, 0, 6, 0), 0.0f);   // no such item
    EXPECT_EQ(EquipmentStatsCalculate(eq, 0, 0, 7), 0.0f);   // no such statistic
}

TEST_F(CareerEquipmentTest, WindFactorsFallBallByBallFromTheFreeOneToTheFullyUpgradedLast) {
    const auto& eq = sports->Equipment;
    EXPECT_NEAR(BallResistance(eq, 0), 0.70f, 0.01f);
    // No grade is stored yet, so this compares base statistics alone. The margin of 0.03 keeps
    // neighbouring balls clearly apart: ball 1 has 1 - 0.35 x 1.00 = 0.65 against 0.699 for ball
    // 0.
    for (int item = 1; item < 6; ++item)
        EXPECT_LT(BallResistance(eq, item), BallResistance(eq, item - 1) - 0.03f) << item;
    for (int item = 0; item < 6; ++item)
        for (int c = 0; c < 3; ++c) StoreEquipmentUpgradeLevel(0, item, c, kMaxUpgradeGrade);
    EXPECT_NEAR(BallResistance(eq, 5), 0.35f, 0.01f);
    // 0.3 is the factor of a ball with both statistics at 1.0 (1 - 0.7), so this floor goes
    // together with the upper limit of 1.0 checked next.
    EXPECT_GE(BallResistance(eq, 5), 0.3f);
    for (int item = 0; item < 6; ++item)
        for (int stat = 0; stat < 2; ++stat) EXPECT_LE(EquipmentStatsCalculate(eq, 0, item, stat), 1.0f);
}

TEST_F(CareerEquipmentTest, UpgradePricesFollowThePowerTermPlusTheHalvedCostScale) {
    // The price is ((item + 2) x (grade + 3))^1.6 plus scale x (item + 1) / 2, with the fraction
    // dropped. The halving is whole-number division, so scales 150 and 151 both add 75 for ball 0.
    // The multiplication comes first: ball 1 at 151 adds 302 / 2 = 151 to 33.63, giving 184, where
    // halving first would give 183.
    struct Case {
        int item, grade, scale, price;
    } cases[] = {
        {0, 0, 0, 17},   {0, 1, 0, 27},   {0, 2, 0, 39},     // 17.58, 27.86, 39.81
        {5, 0, 0, 130},  {5, 1, 0, 206},  {5, 2, 0, 295},    // 130.48, 206.75, 295.47
        {0, 0, 150, 92}, {0, 0, 151, 92}, {1, 0, 151, 184},
        {5, 2, 250, 1045},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EquipmentUpgradePrice(c.item, c.grade, c.scale), c.price)
            << c.item << "/" << c.grade << "/" << c.scale;
}

TEST_F(CareerEquipmentTest, GradeLettersAndColours) {
    // Grades outside 0 to 3 give an empty letter and a fully transparent colour, so they draw
    // nothing.
    struct Case {
        int grade;
        const char* letter;
        engine::Color color;
    } cases[] = {
        {0, "D", {1, 0, 0, 1}},     {1, "C", {1, 0.5f, 0, 1}}, {2, "B", {0.5f, 1, 0, 1}},
        {3, "A", {0, 1, 0, 1}},     {4, "", {0, 0, 0, 0}},     {-1, "", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(GradeLetter(c.grade), c.letter) << c.grade;
        EXPECT_EQ(GradeColor(c.grade), c.color) << c.grade;
    }
}

TEST_F(CareerEquipmentTest, UnlockingBallOneWithExactlyItsPriceLeavesNoGold) {
    const std::string name = EquipmentUnlockName(0, 1);
    EXPECT_EQ(name, "Equipment0_1");
    Progression::AddCurrency(499);
    EXPECT_EQ(UnlockTry(name).outcome, PurchaseOutcome::NotEnoughGold);
    // The confirming call checks the balance itself, so skipping or ignoring the answer of
    // UnlockTry cannot buy the ball one gold short.
    EXPECT_EQ(UnlockConfirm(name, Spend).outcome, PurchaseOutcome::NotEnoughGold);
    EXPECT_FALSE(ItemUnlocked(0, 1));
    EXPECT_EQ(Progression::GetCurrency(), 499);

    Progression::AddCurrency(1);
    // UnlockTry only reports the price and the need for an answer; the gold is taken by
    // UnlockConfirm.
    const Purchase ask = UnlockTry(name);
    EXPECT_EQ(ask.outcome, PurchaseOutcome::NeedsConfirm);
    EXPECT_EQ(ask.price, 500);
    EXPECT_EQ(UnlockConfirm(name, Spend).outcome, PurchaseOutcome::Bought);
    EXPECT_EQ(Progression::GetCurrency(), 0);
    EXPECT_TRUE(Unlocked(name));
    EXPECT_TRUE(ItemUnlocked(0, 1));

    Progression::AddCurrency(5000);
    EXPECT_EQ(UnlockConfirm(name, Spend).outcome, PurchaseOutcome::AlreadyOwned);  // no second charge
    EXPECT_EQ(Progression::GetCurrency(), 5000);

    // Saved: a restart still knows the ball and the balance.
    Saver::ResetForTests();
    // The test makes no Save call of its own, so the purchase and AddCurrency must have stored
    // their results themselves.
    EXPECT_TRUE(ItemUnlocked(0, 1));
    EXPECT_EQ(Progression::GetCurrency(), 5000);
}

TEST_F(CareerEquipmentTest, AnUnlockWithoutARecordCostsNothingAndNeverUnlocks) {
    EXPECT_EQ(UnlockValue("Equipment0_9"), 0);
    // A missing record reads as price 0, which any balance covers. The outcome must therefore be
    // Unavailable, or an unknown name would be bought for nothing.
    EXPECT_EQ(UnlockConfirm("Equipment0_9", Spend).outcome, PurchaseOutcome::Unavailable);
    EXPECT_FALSE(Unlocked("Equipment0_9"));
    EXPECT_TRUE(engine::Log::Contains("Equipment0_9 does not exist in the App.Unlocks register"));
    EXPECT_EQ(UnlockValue("Equipment0_5"), 20000);
}

TEST_F(CareerEquipmentTest, AFirstPressPreviewsASecondBuysAndGradeAIgnoresPresses) {
    const auto& eq = sports->Equipment;
    const int32_t price0 = EquipmentUpgradePrice(0, 0, eq[0].UpgradeCategories[1].UpgradeCostScale);
    // The 10 left over after one purchase is below the next grade's price, whose power term alone
    // is 27.86; the NotEnoughGold case further down relies on this.
    Progression::AddCurrency(price0 + 10);

    // The fifth argument is the category now previewed, -1 for none. The caller keeps it: a press
    // buys only when it equals the pressed category, and otherwise asks for confirmation.
    Purchase p = EquipmentUpgradePress(eq, 0, 0, 1, -1, Spend);
    EXPECT_EQ(p.outcome, PurchaseOutcome::NeedsConfirm);
    EXPECT_EQ(p.price, price0);
    EXPECT_EQ(EquipmentUpgradePress(eq, 0, 0, 2, 1, Spend).outcome, PurchaseOutcome::NeedsConfirm);  // moves the preview
    EXPECT_EQ(Progression::GetCurrency(), price0 + 10);

    p = EquipmentUpgradePress(eq, 0, 0, 1, 1, Spend);
    EXPECT_EQ(p.outcome, PurchaseOutcome::Bought);
    EXPECT_EQ(GetEquipmentUpgradeLevel(0, 0, 1), 1);
    EXPECT_EQ(Progression::GetCurrency(), 10);
    // The purchase has already written its changes, so no save is left pending.
    EXPECT_EQ(Saver::needsSave(), false);

    p = EquipmentUpgradePress(eq, 0, 0, 1, 1, Spend);
    EXPECT_EQ(p.outcome, PurchaseOutcome::NotEnoughGold);
    EXPECT_EQ(p.grade, 1);
    EXPECT_EQ(GetEquipmentUpgradeLevel(0, 0, 1), 1);

    StoreEquipmentUpgradeLevel(0, 0, 1, 3);
    // Ample gold makes sure that the refusals below come from the top grade, the locked ball or
    // the missing category, and not from the balance.
    Progression::AddCurrency(100000);
    EXPECT_EQ(EquipmentUpgradePress(eq, 0, 0, 1, 1, Spend).outcome, PurchaseOutcome::AlreadyOwned);
    EXPECT_EQ(GetEquipmentUpgradeLevel(0, 0, 1), 3);
    // Category and preview match, so on an unlocked ball this press would buy.
    EXPECT_EQ(EquipmentUpgradePress(eq, 0, 3, 0, 0, Spend).outcome, PurchaseOutcome::Unavailable);  // locked
    EXPECT_EQ(EquipmentUpgradePress(eq, 0, 0, 3, 3, Spend).outcome, PurchaseOutcome::Unavailable);  // no category
}

TEST_F(CareerEquipmentTest, TheBallInUseIsStoredByKindAndSaved) {
    // Ball 4 was never unlocked in this test: SelectEquipment stores the choice without checking
    // ownership, and CurrentEquipment returns it as it is.
    SelectEquipment(0, 4);
    EXPECT_EQ(Saver::GetInt("CurrentEquipment0"), 4);
    // The key's parts are kind, item and category in that order; changing it would lose the grades
    // in existing saves.
    EXPECT_EQ(UpgradeLevelKey(0, 4, 2), "UpgradeLevel0_4_2");
    Saver::ResetForTests();
    EXPECT_EQ(CurrentEquipment(0), 4);
}

}  // namespace
