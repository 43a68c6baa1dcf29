// Gold, experience and levels on both curves, the level-up message, and the popularity
// read-out of the ticker.
#include "career/progress.h"
#include "career_fixture.h"
#include "platform/script.h"

namespace {

// Stands in for the game script's receiver of "GainedLevel".
struct LevelListener : engine::Script {
    const char* TypeName() const override { return "LevelListener"; }
    std::vector<int> levels;
    // Every call is kept, so a test can check both how often a level-up was announced and with
    // which level.
    void GainedLevel(int level) { levels.push_back(level); }
    const engine::MessageTable& Messages() const override {
        static const auto table = engine::MessagesOf<LevelListener>().On("GainedLevel", &LevelListener::GainedLevel).Build();
        return table;
    }
};

using CareerProgressTest = CareerTest;

TEST_F(CareerProgressTest, TheDefaultCurveMatchesItsTellingRows) {
    // Each total is the sum of the amounts before it: 100, then 100 + 119 = 219, then 219 + 265 =
    // 484. Changing one amount therefore moves every later total.
    struct Row {
        int level, toComplete;
        int64_t totalOnReaching;
    } rows[] = {
        {1, 100, 0},          {2, 119, 100},         {3, 265, 219},         {4, 468, 484},
        {5, 728, 952},        {10, 2820, 8256},      {50, 52500, 942708},   {98, 118705, 5202039},
        {99, 200000, 5320744}, {100, 120000, 5520744},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Progression::ExperienceForCompletingLevel(r.level), r.toComplete) << "level " << r.level;
        EXPECT_EQ(Progression::TotalExperienceAtLevel(r.level), r.totalOnReaching) << "level " << r.level;
    }
}

// The curve is chosen by a flag on the object passed as second argument; without one the default
// curve applies. The rows fit 150 times the level to the power 1.55, rounded to nearest: level 2
// gives 439.2 and so 439, level 100 gives 188838.8 and so 188839.
TEST_F(CareerProgressTest, ThePowerCurveNeedsItsOwnAmounts) {
    LevelCurve power;
    power.ExperienceFunction = true;
    struct Row {
        int level, toComplete;
    } rows[] = {{0, 0}, {1, 150}, {2, 439}, {10, 5322}, {100, 188839}};
    for (const auto& r : rows)
        EXPECT_EQ(Progression::ExperienceForCompletingLevel(r.level, power), r.toComplete) << "level " << r.level;
}

TEST_F(CareerProgressTest, LevelsAndProgressFollowTheTotal) {
    // The rows sit on both sides of the thresholds: 99 is still level 1, 100 is level 2 with no
    // progress. Negative totals count as a fresh start. At level 100 the progress stays at 1,
    // whatever is added.
    struct Case {
        int64_t total;
        int level;
        float progress;
    } cases[] = {
        {-5, 1, 0.0f},      {0, 1, 0.0f},         {99, 1, 0.99f},       {100, 2, 0.0f},
        {219, 3, 0.0f},     {5320743, 98, 118704.0f / 118705.0f},       {5320744, 99, 0.0f},
        {5520743, 99, 199999.0f / 200000.0f},     {5520744, 100, 1.0f}, {99999999, 100, 1.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Progression::LevelFor(c.total), c.level) << c.total;
        EXPECT_FLOAT_EQ(Progression::ProgressFor(c.total), c.progress) << c.total;
    }
}

TEST_F(CareerProgressTest, ALevelUpIsAnnouncedOnceWithTheFinalLevel) {
    auto* listener = engine::Engine::Find("Camera")->Add<LevelListener>();
    EXPECT_EQ(Progression::AddExperience(0), 0);
    EXPECT_TRUE(listener->levels.empty());
    EXPECT_EQ(Progression::AddExperience(99), 99);
    EXPECT_TRUE(listener->levels.empty());
    // 99 + 901 = 1000, and level 5 begins at 952. The levels 2 to 4 passed on the way are not
    // announced, and the progress is the remaining 48 of the 728 that level 5 needs.
    EXPECT_EQ(Progression::AddExperience(901), 1000);  // 1 -> 5 in one add
    EXPECT_EQ(listener->levels, std::vector<int>{5});
    EXPECT_EQ(Progression::Level(), 5);
    EXPECT_FLOAT_EQ(Progression::Progress(), 48.0f / 728.0f);
    EXPECT_EQ(Saver::GetInt(Progression::kExperienceKey), 1000);
    // The literal pins the key itself: under a changed key, experience stored earlier would no
    // longer be found.
    EXPECT_EQ(Progression::kExperienceKey, "n3d2er2sa");

    engine::Engine::Find("Camera")->RemoveComponent(listener);
    // The log is cleared so that only the next add is judged. It brings the total to 11000, which
    // is level 10, so there is a level-up that finds no receiver.
    engine::Log::Clear();
    Progression::AddExperience(10000);  // nobody listens: that is fine
    EXPECT_FALSE(engine::Log::Contains("GainedLevel"));
}

TEST_F(CareerProgressTest, GoldIsAddedSpentAndSavedAtOnce) {
    EXPECT_EQ(Progression::GetCurrency(), 0);
    EXPECT_EQ(Progression::AddCurrency(250), 250);
    // Spending 300 out of 250 ends at 0 and reports no failure, so the caller has to compare the
    // price with the balance first.
    EXPECT_EQ(Progression::AddCurrency(-300), 0);  // callers check before spending; never below 0
    EXPECT_FALSE(Saver::needsSave());
    Saver::ResetForTests();
    EXPECT_EQ(Progression::GetCurrency(), 0);
    // 2147483000 + 1000 would overflow a 32-bit int, so the sum has to be held at the maximum
    // rather than wrap to a negative balance.
    Saver::Set("Currency", 2147483000);
    EXPECT_EQ(Progression::AddCurrency(1000), 2147483647);  // held within 32 bits
    // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    // Added to the full balance it gives -1, which is held at 0.
    EXPECT_EQ(Progression::AddCurrency(-2147483647 - 1), 0);
    Saver::Set("Currency", -40);  // an edited balance reads as none
    EXPECT_EQ(Progression::GetCurrency(), 0);
    // The stored -40 is raised to 0 before the sum; adding to the raw value would give -30 and
    // lose the 10.
    EXPECT_EQ(Progression::AddCurrency(10), 10);
}

TEST_F(CareerProgressTest, PopularityIsHeldToAPercentageAndColouredRedToGreen) {
    struct Stored {
        int stored, shown;
    } stored[] = {{0, 0}, {57, 57}, {140, 100}, {-5, 0}};
    for (const auto& s : stored) {
        Saver::Set("Popularity", s.stored);
        EXPECT_EQ(Progression::PopularityTotal(), s.shown) << s.stored;
    }
    EXPECT_EQ(Progression::PopularityText(0), "0%");
    // Up to 50 red stays full while green rises, so 25 gives green 0.5; above 50 green stays full
    // while red falls, so 75 gives red 0.5. The opacity does not change.
    struct Shade {
        int p;
        engine::Color c;
    } shades[] = {
        {0, {1, 0, 0, 0.95f}},  {25, {1, 0.5f, 0, 0.95f}}, {50, {1, 1, 0, 0.95f}},
        {75, {0.5f, 1, 0, 0.95f}}, {100, {0, 1, 0, 0.95f}},
    };
    for (const auto& s : shades) EXPECT_EQ(Progression::PopularityColor(s.p), s.c) << s.p;

    // The three figures measure one friend count against goals of 1, 5 and 20: one friend is 100,
    // 20 and 5 percent.
    const auto one = Progression::FriendAchievementPercents(1);
    EXPECT_FLOAT_EQ(one[0], 100);
    EXPECT_FLOAT_EQ(one[1], 20);
    EXPECT_FLOAT_EQ(one[2], 5);
    EXPECT_FLOAT_EQ(Progression::FriendAchievementPercents(5)[1], 100);
    EXPECT_FLOAT_EQ(Progression::FriendAchievementPercents(20)[2], 100);
}

}  // namespace
