// The scores and achievement progress the game records in the save store: counters that
// never wrap, stored values an edit made impossible held to their range, progress in percent.
#include <gtest/gtest.h>

#include "game_state.h"

#include <cmath>
#include <filesystem>
#include <limits>

#include "career/saver.h"
#include "framework/menus.h"
#include "launch/app.h"
#include "platform/log.h"

namespace {
// Gives each test its own data folder and freshly reset game state. The achievement and
// leaderboard tables and the saver are static, so teardown clears them by hand; otherwise progress
// from one test would carry into the next.
class ScoresTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = game_state::TestDataFolder("qv-scores-");
        game_state::Reset();
    }
    void TearDown() override {
        for (auto& a : App::Achievements) a.Progress = 0, a.LocalReported = false;
        for (auto& b : App::Leaderboards) b.Score = 0;
        Saver::ResetForTests();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};
}  // namespace

TEST_F(ScoresTest, CountersAndBestValuesStayWithinTheirRange) {
    constexpr int32_t kMost = std::numeric_limits<int32_t>::max();
    struct Case { const char* id; int32_t stored; bool best; int32_t value; int32_t now; };
    // A negative stored count is treated as zero before adding, so -7 plus 1 gives 1, not -6. A
    // sum below zero ends at 0 (10 - 50), and one past the int32 maximum stays there.
    for (const Case& c : {Case{"friends", 0, false, 1, 1}, Case{"gamesPlayed", -7, false, 1, 1},
                          Case{"totalWins", kMost, false, 1, kMost}, Case{"totalWins", 10, false, -50, 0},
                          Case{"highestScore", 15, true, 12, 15}, Case{"highestScore", 15, true, 18, 18},
                          Case{"level", -4, true, 3, 3}}) {
        Saver::Set(c.id, c.stored);
        // Score adds the value to what is stored, while HighScore keeps the larger of the two: 12
        // against 15 leaves 15.
        c.best ? Menus::HighScore(c.id, c.value) : Menus::Score(c.id, c.value);
        EXPECT_EQ(Saver::GetInt(c.id), c.now) << c.id << " from " << c.stored;
    }
    Menus::Score("noSuchBoard");
    EXPECT_EQ(Saver::Get("noSuchBoard"), "");
}

TEST_F(ScoresTest, AchievementProgressIsHeldToPercentAndEndsAtOneHundred) {
    Menus menus;  // the report needs no scene
    // NaN compares false with everything, so a plain range check would let it through; it has to
    // be saved as 0.
    menus.Achievement("playAMatch", std::nanf(""));
    EXPECT_EQ(Saver::GetFloat("playAMatch"), 0);
    menus.Achievement("playAMatch", 40);
    EXPECT_EQ(Saver::GetFloat("playAMatch"), 40);
    // Reaching 100 also sets the done flag, saved under the id with "LocalReported" appended.
    menus.Achievement("playAMatch", 150);
    EXPECT_EQ(Saver::GetFloat("playAMatch"), 100);
    EXPECT_TRUE(Saver::GetBoolean("playAMatchLocalReported"));
    menus.Achievement("playAMatch", 50);  // done: no longer changes
    EXPECT_EQ(Saver::GetFloat("playAMatch"), 100);
}
