// Dates and the wall clock: the "en-US" text form both ways, calendar arithmetic, and the
// clock override the headless runtime drives.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "platform/datetime.h"

using engine::DateTime;

namespace {

// Checks DateTime from three sides: text, calendar and the current time. The text tests feed
// tables of strings and values through FormatEnUs and ParseEnUs, and the calendar tests compare
// results of arithmetic with dates built by Make. The wall clock tests set an override, step it
// with Advance and read it back through Now and UtcNow. That override is shared by the whole
// process, so their fixture clears it after each test.
TEST(DateTimeText, FormatsAndParsesBackTheGeneralForm) {
    struct Case {
        DateTime value;
        const char* text;
    };
    // Hour 15 prints as 3 PM, while hours 0 and 12 both print as 12 and differ only in the marker.
    // Month, day and hour carry no leading zero, minutes and seconds have two digits, and year 33
    // is padded to 0033.
    const Case cases[] = {
        {DateTime::Make(2011, 1, 1, 1, 0, 0), "1/1/2011 1:00:00 AM"},
        {DateTime::Make(2026, 12, 23, 15, 4, 5), "12/23/2026 3:04:05 PM"},
        {DateTime::Make(2020, 6, 15, 12, 0, 0), "6/15/2020 12:00:00 PM"},   // noon
        {DateTime::Make(2020, 6, 15, 0, 0, 0), "6/15/2020 12:00:00 AM"},    // midnight
        {DateTime::Make(1999, 12, 31, 23, 59, 59), "12/31/1999 11:59:59 PM"},
        {DateTime::Make(2024, 2, 29, 11, 59, 9), "2/29/2024 11:59:09 AM"},
        {DateTime::Make(33, 3, 7, 8, 9, 10), "3/7/0033 8:09:10 AM"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::FormatEnUs(c.value), c.text);
        DateTime parsed;
        ASSERT_TRUE(engine::ParseEnUs(c.text, parsed)) << c.text;
        EXPECT_EQ(parsed, c.value) << c.text;
    }
    // Milliseconds are not part of the text.
    EXPECT_EQ(engine::FormatEnUs(DateTime::Make(2011, 1, 1, 1, 0, 0, 999)), "1/1/2011 1:00:00 AM");
}

TEST(DateTimeText, AcceptsTheOtherCultureForms) {
    struct Case {
        const char* text;
        DateTime value;
    };
    // Without a marker the hour is read on the 24-hour clock, so 13:05:09 stands. With one, 12 am
    // becomes hour 0 and 1 PM becomes hour 13. Outer blanks, leading zeros, lower case and a
    // missing space before the marker are accepted.
    const Case cases[] = {
        {"  1/1/2011 1:00:00 AM \t", DateTime::Make(2011, 1, 1, 1, 0, 0)},
        {"1/1/2011", DateTime::Make(2011, 1, 1)},
        {" 07/04/2012 ", DateTime::Make(2012, 7, 4)},
        {"1/2/2011 13:05:09", DateTime::Make(2011, 1, 2, 13, 5, 9)},
        {"1/2/2011 0:00:00", DateTime::Make(2011, 1, 2, 0, 0, 0)},
        {"1/2/2011 23:59:59", DateTime::Make(2011, 1, 2, 23, 59, 59)},
        {"12/31/1999 12:30:00 am", DateTime::Make(1999, 12, 31, 0, 30, 0)},
        {"12/31/1999 12:30:00 pm", DateTime::Make(1999, 12, 31, 12, 30, 0)},
        {"1/1/2011 1:00:00PM", DateTime::Make(2011, 1, 1, 13, 0, 0)},
        {"2/29/2000 09:00:00 AM", DateTime::Make(2000, 2, 29, 9, 0, 0)},
    };
    for (const Case& c : cases) {
        DateTime parsed;
        ASSERT_TRUE(engine::ParseEnUs(c.text, parsed)) << c.text;
        EXPECT_EQ(parsed, c.value) << c.text;
    }
}

TEST(DateTimeText, RejectsEverythingElse) {
    // Near misses of the accepted forms: 1900 divides by 100 but not by 400, so it has no 29
    // February, and a marker limits the hour, so 13 PM fails although 13:05:09 alone parses.
    const char* bad[] = {
        "",                        "   ",
        "2/30/2011",               "2/29/2011",
        "2/29/1900",               "4/31/2011 1:00:00 AM",
        "13/1/2011",               "0/1/2011",
        "1/0/2011",                "1/32/2011",
        "1/1/11",                  "1/1/20111",
        "1/1/0000",                "001/1/2011",
        "1/1/2011 13:00:00 PM",    "1/1/2011 24:00:00",
        "1/1/2011 1:60:00 AM",     "1/1/2011 1:00:60 AM",
        "1/1/2011 1:00 AM",        "1/1/2011 1:00:00 XM",
        "1/1/2011 1:00:00 AM x",   "1/1/2011 1:00:00.5 AM",
        "1/1/2011x",               "2011-01-01",
        "1-1-2011",                "1/1/2011T1:00:00",
        "Jan 1 2011",              "1/1/2011 -1:00:00",
    };
    // An arbitrary valid date that shows whether a failed parse wrote to its output, which must
    // keep its old value.
    const DateTime untouched = DateTime::Make(1987, 6, 5, 4, 3, 2);
    for (const char* text : bad) {
        DateTime out = untouched;
        EXPECT_FALSE(engine::ParseEnUs(text, out)) << '"' << text << '"';
        EXPECT_EQ(out, untouched) << text;
    }
}

TEST(DateTimeCalendar, ArithmeticCrossesDaysMonthsAndLeapYears) {
    const DateTime newYearsEve = DateTime::Make(2023, 12, 31, 23, 59, 30);
    // 30 of the 45 seconds reach midnight and the other 15 fall in the new year.
    EXPECT_EQ(newYearsEve.AddSeconds(45), DateTime::Make(2024, 1, 1, 0, 0, 15));
    EXPECT_EQ(DateTime::Make(2024, 2, 28, 12).AddDays(1), DateTime::Make(2024, 2, 29, 12));
    EXPECT_EQ(DateTime::Make(2023, 2, 28, 12).AddDays(1), DateTime::Make(2023, 3, 1, 12));
    // One hour back from 1:00 is midnight; the remaining half second crosses into the previous
    // year and leaves 500 milliseconds.
    EXPECT_EQ(DateTime::Make(2011, 1, 1, 1).AddSeconds(-3600.5),
              DateTime::Make(2010, 12, 31, 23, 59, 59, 500));
    EXPECT_DOUBLE_EQ(DateTime::Make(2011, 1, 2, 1) - DateTime::Make(2011, 1, 1, 1), 86400.0);
    // Differences are signed seconds with fractions: 0.25 - 1 = -0.75.
    EXPECT_DOUBLE_EQ(DateTime::Make(2011, 1, 1, 0, 0, 0, 250) - DateTime::Make(2011, 1, 1, 0, 0, 1),
                     -0.75);

    EXPECT_LT(DateTime::Make(2011, 1, 1), DateTime::Make(2011, 1, 1, 0, 0, 0, 1));
    EXPECT_GT(DateTime::Make(2012, 1, 1), DateTime::Make(2011, 12, 31, 23, 59, 59));
    EXPECT_NE(DateTime::Make(2011, 1, 1), DateTime::Make(2011, 1, 2));

    // Day counts agree with the calendar far from the epoch, on both sides of it.
    const DateTime dates[] = {DateTime::Make(1, 1, 1), DateTime::Make(1600, 2, 29, 6),
                              DateTime::Make(1969, 12, 31, 23, 59, 59, 999),
                              DateTime::Make(1970, 1, 1), DateTime::Make(9999, 12, 31, 23, 59, 59)};
    for (const DateTime& d : dates)
        EXPECT_EQ(DateTime::FromEpochMilliseconds(d.ToEpochMilliseconds()), d)
            << engine::FormatEnUs(d);
    // Pins the unit and the starting day, which the round trips above cannot: two conversions with
    // the same shift would still undo each other. One day is 24 * 3600 * 1000 milliseconds.
    EXPECT_EQ(DateTime::Make(1970, 1, 2).ToEpochMilliseconds(), 86400000);
}

TEST(DateTimeCalendar, DayOfWeekAndValidity) {
    EXPECT_EQ(DateTime::Make(2011, 1, 1).DayOfWeek(), 6);     // Saturday
    EXPECT_EQ(DateTime::Make(2026, 12, 23).DayOfWeek(), 3);   // Wednesday
    EXPECT_EQ(DateTime::Make(1, 1, 1).DayOfWeek(), 1);        // Monday
    // The day before 1 January 1970, a Thursday, so a negative day count must still give
    // Wednesday.
    EXPECT_EQ(DateTime::Make(1969, 12, 31).DayOfWeek(), 3);
    EXPECT_TRUE(DateTime::Make(2000, 2, 29).IsValid());
    EXPECT_FALSE(DateTime::Make(1900, 2, 29).IsValid());
    // Make keeps an out-of-range hour as given and does not roll it into the next day, so IsValid
    // can refuse it.
    EXPECT_FALSE(DateTime::Make(2011, 1, 1, 24).IsValid());
    EXPECT_FALSE(DateTime::Make(2011, 1, 1, 0, 0, 0, 1000).IsValid());
}

class WallClockTest : public ::testing::Test {
protected:
    // Runs even when an assertion ends the test early, so no override reaches later tests.
    void TearDown() override { engine::WallClock::ClearOverride(); }
};

TEST_F(WallClockTest, OverrideFollowsTheVirtualClock) {
    const DateTime start = DateTime::Make(2011, 1, 1, 23, 59, 59);
    engine::WallClock::SetOverride(start);
    EXPECT_TRUE(engine::WallClock::HasOverride());
    EXPECT_EQ(engine::WallClock::Now(), start);
    // A frame is about 16.67 ms. Rounding each step to 17 ms would give 1.02 s after 60 frames, so
    // the fractions have to be carried along.
    for (int frame = 0; frame < 60; ++frame) engine::WallClock::Advance(1.0 / 60.0);
    EXPECT_EQ(engine::WallClock::Now(), DateTime::Make(2011, 1, 2, 0, 0, 0));
    // 216000 steps make one hour; with 17 ms steps the clock would be 72 seconds ahead.
    for (int frame = 0; frame < 60 * 3600; ++frame) engine::WallClock::Advance(1.0 / 60.0);
    EXPECT_EQ(engine::WallClock::Now(), DateTime::Make(2011, 1, 2, 1, 0, 0)) << "frame steps drifted";

    // UTC keeps the device's own offset from the overridden local time.
    std::time_t t = std::time(nullptr);
    // Both forms come from the same instant t, so their difference is purely the zone offset, such
    // as 7200 seconds two hours east of UTC. tm counts years from 1900 and months from 0, hence
    // the additions below.
    std::tm local{}, utc{};
    localtime_r(&t, &local);
    gmtime_r(&t, &utc);
    const double offset = DateTime::Make(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                         local.tm_hour, local.tm_min, local.tm_sec) -
                          DateTime::Make(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                                         utc.tm_hour, utc.tm_min, utc.tm_sec);
    EXPECT_NEAR(engine::WallClock::Now() - engine::WallClock::UtcNow(), offset, 1.0);

    // Setting again starts over from the new time.
    engine::WallClock::SetOverride(start);
    EXPECT_EQ(engine::WallClock::Now(), start);
}

TEST_F(WallClockTest, WithoutOverrideItIsTheDeviceClock) {
    // Set first so that ClearOverride has something to remove.
    engine::WallClock::SetOverride(DateTime::Make(2011, 1, 1));
    engine::WallClock::ClearOverride();
    EXPECT_FALSE(engine::WallClock::HasOverride());
    // A million seconds is more than 11 days, so a step that counted would far exceed the
    // tolerance below.
    engine::WallClock::Advance(1e6);  // ignored without an override

    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    const DateTime device = DateTime::Make(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                           local.tm_hour, local.tm_min, local.tm_sec);
    // The 5 seconds cover the dropped fraction of a second and the time between the two clock
    // reads.
    EXPECT_NEAR(engine::WallClock::Now() - device, 0.0, 5.0);
    EXPECT_TRUE(engine::WallClock::Now().IsValid());
    EXPECT_TRUE(engine::WallClock::UtcNow().IsValid());
}

}  // namespace
