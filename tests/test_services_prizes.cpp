// The timed free prize on the framework's side: the store's countdown by the device clock,
// the claim answer read strictly, and the prize slots held to what they can hold.
#include "framework_fixture.h"

#include <limits>
#include <string>
#include <vector>

#include "match/game.h"
#include "platform/datetime.h"

using namespace engine;

namespace {
class PrizeTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        Start(0);
        WallClock::SetOverride(DateTime::Make(2026, 12, 24, 18, 0, 0));
    }
    void TearDown() override {
        WallClock::ClearOverride();
        FrameworkTest::TearDown();
    }
    Text* Timer() { return Obj("StorePrizeTimer")->Get<Text>(); }
    Text* Label() { return Obj("StoreNextLabel")->Get<Text>(); }
};
}  // namespace

TEST(PrizeCountdown, MinutesAndSecondsWithLeadingZerosAndHoursForLongPeriods) {
    struct Case { double left; int period; const char* text; };
    for (const Case& c : {Case{128, 3600, "02:08"}, Case{125.6, 3600, "02:06"}, Case{545.7, 3600, "09:06"},
                          Case{3600, 3600, "60:00"}, Case{59.6, 3600, "01:00"}, Case{0.4, 3600, "00:00"},
                          Case{3725, 7200, "1:02:05"}, Case{7200, 7200, "2:00:00"}, Case{9, 7200, "0:00:09"},
                          Case{-5, 3600, "00:00"}, Case{1e30, 7200, "99999:00:00"}})
        EXPECT_EQ(Menus::PrizeCountdownText(c.left, c.period), c.text) << c.left << " of " << c.period;
}

// The store's text once a second: half opacity while counting with its caption, "CLAIM"
// alone at full opacity once the period has passed.
TEST_F(PrizeTest, TheStoreCountsDownByTheDeviceClock) {
    // Saved dates keep whole seconds.
    struct Case { int period; double sinceLastClaim; const char* text; float opacity; bool caption; };
    for (const Case& c : {Case{3600, 3600 - 125, "02:05", 0.5f, true}, Case{3600, 3472, "02:08", 0.5f, true},
                          Case{7200, 7200 - 3725, "1:02:05", 0.5f, true}, Case{3600, 3601, "CLAIM", 1, false},
                          Case{3600, 0, "60:00", 0.5f, true}}) {
        M().TimeBetweenPrizes = c.period;
        Saver::Set("LastPrize", WallClock::Now().AddSeconds(-c.sinceLastClaim));
        M().UpdatePrizeCounter();
        EXPECT_EQ(Timer()->text, c.text) << c.sinceLastClaim;
        EXPECT_FLOAT_EQ(Timer()->color.a, c.opacity) << c.sinceLastClaim;
        EXPECT_EQ(Label()->enabled, c.caption) << c.sinceLastClaim;
        EXPECT_NEAR(Menus::TimeSinceLastPrize, c.sinceLastClaim, 0.01);
        if (c.caption) EXPECT_NEAR(Menus::TimeUntilNextPrize, c.period - c.sinceLastClaim, 0.01);
    }
    // The counter ticks by itself once a second; with no claim ever the missing date is
    // years in the past.
    Saver::Set("LastPrize", WallClock::Now().AddSeconds(-3000));
    Run("seconds 1.1\n");
    EXPECT_EQ(Timer()->text.substr(0, 3), "09:");
    Saver::Set("LastPrize", "");
    Run("seconds 1\n");
    EXPECT_EQ(Timer()->text, "CLAIM");
}

// Only the whole text "1" grants the prize; a refusal or a malformed answer leaves the dates
// alone, and a malformed one is named in one warning.
TEST_F(PrizeTest, TheClaimAnswerIsReadStrictly) {
    struct Case { std::vector<std::string> answer; bool granted; bool warns; };
    for (const Case& c : {Case{{"1abc"}, false, true}, Case{{" 1.9"}, false, true}, Case{{"1.0"}, false, true},
                          Case{{""}, false, true}, Case{{}, false, true}, Case{{"0"}, false, false},
                          Case{{"2", "1"}, false, false}, Case{{"1", "x"}, true, false}}) {
        Saver::Set("LastPrize", "");
        Log::Clear();
        M().Loading("Connecting to store");
        M().DataLoaded(c.answer);
        EXPECT_FALSE(Active("Loading"));
        EXPECT_EQ(!Saver::Get("LastPrize").empty(), c.granted) << (c.answer.empty() ? "(none)" : c.answer[0]);
        EXPECT_EQ(Log::Contains("Prize claim answer, field 0"), c.warns) << (c.answer.empty() ? "(none)" : c.answer[0]);
        M().HidRec("Popup");
    }
}

// A slot edited below 0 pays nothing and is cleared; the store is saved once.
TEST_F(PrizeTest, PrizeSlotsBelowZeroAreClearedWithoutPaying) {
    Saver::Set("PDelivery2", -40);
    Saver::Set("PDelivery7", std::numeric_limits<int32_t>::min());
    Log::Clear();
    M().ProcessRemotePrizes();
    EXPECT_EQ(Saver::GetInt("PDelivery2"), 0);
    EXPECT_EQ(Saver::GetInt("PDelivery7"), 0);
    EXPECT_TRUE(Log::Contains("PDelivery2"));
}

// Without the game script to pay them, gifts wait in their slots rather than being cleared.
TEST_F(PrizeTest, GiftsWaitInTheirSlotsWhileNothingCanPayThem) {
    ASSERT_EQ(Obj("Camera")->Get<Game>(), nullptr);
    Saver::Set("PDelivery0", 100);
    Saver::Set("PDelivery3", 5);
    M().ProcessRemotePrizes();
    EXPECT_EQ(Saver::GetInt("PDelivery0"), 100);
    EXPECT_EQ(Saver::GetInt("PDelivery3"), 5);
}
