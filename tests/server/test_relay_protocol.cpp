// The live relay's frames, as both the relay and the game read and write them.
#include <gtest/gtest.h>

#include "services/relay_protocol.h"

using namespace relay;

// Accepted texts go through ParseFrame and back through Format, so a frame must survive the round
// trip byte for byte; refused ones must yield no frame at all.
TEST(RelayProtocol, FramesAreReadStrictly) {
    struct Case {
        std::string_view text;
        // When false, verb and arg below are not compared.
        bool ok;
        const char* verb;
        const char* arg;
    };
    const Case cases[] = {
        {"leave", true, "leave", ""},
        {"find 3", true, "find", "3"},
        {"send 1 a b  c", true, "send", "1 a b  c"},  // the argument keeps its blanks
        {"msg \xc3\xa9", true, "msg", "\xc3\xa9"},
        {"", false, "", ""},
        {" find 3", false, "", ""},
        {"find  3", true, "find", " 3"},  // one blank separates; the rest is the argument's
        {"find ", false, "", ""},
        {"Find 3", false, "", ""},
        {"find\t3", false, "", ""},
        {"find3", false, "", ""},
        {"abcdefghijklmnopq", false, "", ""},  // 17 letters
        {"msg \xff", false, "", ""},           // invalid UTF-8
        {"msg \xc0\xaf", false, "", ""},       // overlong
        {"msg \xed\xa0\x80", false, "", ""},   // surrogate
        {"msg \xe2\x82", false, "", ""},       // cut short
    };
    for (const Case& c : cases) {
        const auto frame = ParseFrame(c.text);
        // ASSERT ends the whole test at the first wrong verdict, so the cases after it do not run.
        ASSERT_EQ(frame.has_value(), c.ok) << c.text;
        if (!frame) continue;
        EXPECT_EQ(frame->verb, c.verb);
        EXPECT_EQ(frame->arg, c.arg);
        // An empty argument must add no blank: "leave" comes back as "leave", since a trailing
        // blank as in "find " is refused above.
        EXPECT_EQ(Format(frame->verb, frame->arg), c.text);
    }
}

TEST(RelayProtocol, ArgumentsOfTheVerbs) {
    EXPECT_TRUE(IsGcid("0123456789abcdef"));
    // In turn: capitals, 15 digits, 17 digits, a letter past f, nothing.
    for (const char* bad : {"0123456789ABCDEF", "0123456789abcde", "0123456789abcdef0", "0123456789abcdeg", ""})
        EXPECT_FALSE(IsGcid(bad)) << bad;

    EXPECT_EQ(ParseMode("1"), 1);
    EXPECT_EQ(ParseMode("999"), 999);
    // 0 and 1000 lie just outside the accepted ends 1 and 999; the others are not plain decimal
    // digits.
    for (const char* bad : {"0", "1000", "-1", "+2", " 2", "2 ", "", "0x1", "1.0"})
        EXPECT_FALSE(ParseMode(bad).has_value()) << bad;

    const auto hello = ParseHello("dev%20one abc123");
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->device, "dev one");
    EXPECT_EQ(hello->secret, "abc123");
    // The blank inside the device id is written as a plus, so the only raw blank left after the
    // verb separates device from secret.
    EXPECT_EQ(FormatHello("dev one", "abc123"), "hello dev+one abc123");
    EXPECT_EQ(ParseHello(ParseFrame(FormatHello("d&v", "s"))->arg)->device, "d&v");
    for (const char* bad : {"dev", "dev  sec", "dev sec x", " sec", "dev ", "%zz sec", "dev s\x01", "dev s\xc3\xa9"})
        EXPECT_FALSE(ParseHello(bad).has_value()) << bad;
    // The letter itself is allowed in a secret; 129 of them are too many.
    EXPECT_FALSE(ParseHello("dev " + std::string(129, 'a')).has_value());

    const auto send = ParseSend("0 x y");
    ASSERT_TRUE(send);
    EXPECT_FALSE(send->important);
    EXPECT_EQ(send->payload, "x y");
    // The first blank separates, the second is the payload; "1 " below has nothing after its
    // separator and is refused.
    EXPECT_TRUE(ParseSend("1  ")->important);  // a payload of one blank is still a payload
    EXPECT_EQ(FormatSend(true, "p q"), "send 1 p q");
    for (const char* bad : {"1", "1 ", "2 x", "1x", "x 1", "10 x", ""})
        EXPECT_FALSE(ParseSend(bad).has_value()) << bad;
}
