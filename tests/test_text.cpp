// The one strict reader of outside text.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/log.h"
#include "platform/text.h"

using namespace engine;

TEST(TextTest, WholeNumbersMustFillTheTextAndFitTheRange) {
    struct Case { const char* text; std::optional<int32_t> want; };
    // The lowest int32 is written as -2147483647 - 1 because 2147483648 alone doesn't fit an int,
    // so a plain minus would negate a wider type.
    const Case cases[] = {
        {"42", 42}, {"-7", -7}, {"+7", 7}, {"0", 0}, {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1}, {"2147483648", std::nullopt}, {"", std::nullopt},
        {"8 1", std::nullopt}, {" 1", std::nullopt}, {"1abc", std::nullopt}, {"1.9", std::nullopt},
        {"+-5", std::nullopt}, {"-", std::nullopt}, {"0x10", std::nullopt}, {"1e3", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(text::ParseInt(c.text), c.want) << c.text;
    // Both bounds are inclusive, and a value past them is refused, not clamped: with 0 to 4, 5
    // gives nullopt and 4 passes.
    EXPECT_EQ(text::ParseInt("5", 0, 4), std::nullopt);
    EXPECT_EQ(text::ParseInt("4", 0, 4), 4);
}

TEST(TextTest, FloatsAreFiniteInvariantAndWhole) {
    EXPECT_EQ(text::ParseFloat("1.5"), 1.5f);
    EXPECT_EQ(text::ParseFloat("-0.25"), -0.25f);
    EXPECT_EQ(text::ParseFloat("1e3"), 1000.0f);
    // 1e39 is beyond the largest float, about 3.4e38. A leading plus is refused here, though
    // ParseInt accepts "+7".
    for (const char* bad : {"nan", "inf", "-inf", "1e39", "1,5", "", "1.5 ", " 1.5", "abc", "+1"})
        EXPECT_EQ(text::ParseFloat(bad), std::nullopt) << bad;
    EXPECT_EQ(text::ParseFloat("1e30", -1e4f, 1e4f), std::nullopt);
    EXPECT_EQ(text::ParseDouble("1e300"), 1e300);
}

TEST(TextTest, DefaultsWarnOnceNamingWhatWasRead) {
    // The log is shared, so it is emptied first; the count below then covers just these three
    // reads, of which "12" adds no line.
    Log::Clear();
    EXPECT_EQ(text::IntOr("snmt", 0, "Currency"), 0);
    EXPECT_EQ(text::FloatOr("nan", 0, 1, 0.5f, "Power"), 0.5f);
    EXPECT_EQ(text::IntOr("12", 0, "Currency"), 12);
    ASSERT_EQ(Log::Lines().size(), 2u);
    EXPECT_NE(Log::Lines()[0].text.find("Currency"), std::string::npos);
    EXPECT_EQ(Log::Lines()[0].level, LogLevel::Warning);
    EXPECT_EQ(text::Clamp(-4, 0, 5, "grade"), 0);
    // NaN has no nearest bound, so it yields the fourth argument, while 1e30 lands on the upper
    // bound.
    EXPECT_EQ(text::ToInt(std::nanf(""), 0, 10, 3), 3);
    EXPECT_EQ(text::ToInt(1e30f, 0, 10), 10);
    EXPECT_EQ(text::ToInt(-1e30f, 0, 10), 0);
}

TEST(TextTest, SplittingKeepsEmptyPiecesAndTrailingNumbersReadTwoDigits) {
    EXPECT_EQ(text::Split("a,,b,", ','), (std::vector<std::string>{"a", "", "b", ""}));
    // A longer separator matches as a whole, so the single commas stay inside their pieces.
    EXPECT_EQ(text::Split("1,2,,3,4", ",,"), (std::vector<std::string>{"1,2", "3,4"}));
    EXPECT_EQ(text::Split("", ':'), (std::vector<std::string>{""}));
    EXPECT_EQ(text::Words("  a \t bb  "), (std::vector<std::string>{"a", "bb"}));
    EXPECT_EQ(text::Trim(" \r\nx y\t"), "x y");
    EXPECT_EQ(text::TrailingNumber("SeasonNTeamButton12"), 12);
    EXPECT_EQ(text::TrailingNumber("Up3"), 3);
    // -1 means no trailing digits.
    EXPECT_EQ(text::TrailingNumber("Up"), -1);
}

TEST(TextTest, ControlCharactersAndBrokenBytesLeaveNames) {
    EXPECT_EQ(text::StripControl("Ann\nBell\t\x7f"), "AnnBell");
    EXPECT_EQ(text::StripControl("你好\xc2\x85!"), "你好!");       // U+0085 is a C1 control
    EXPECT_EQ(text::StripControl("ok\xe4\xbd"), "ok");            // a cut character
    // C0 AF would decode to 0x2F, the slash; both bytes go and x stays.
    EXPECT_EQ(text::StripControl("\xc0\xafx"), "x");              // an overlong slash
}
