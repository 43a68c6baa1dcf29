// The rules the game and the server share: escaping, vcodes, friend codes, the name filter.
#include <gtest/gtest.h>

#include <set>

#include "services/protocol.h"

using namespace protocol;

// Each row runs both ways, so a pair must round-trip. A blank becomes a plus sign, which is why a
// literal plus has to become %2b: left as it is, it would come back as a blank.
TEST(ProtocolEscaping, EscapesExactlyTheListedBytes) {
    struct Case {
        const char* plain;
        const char* escaped;
    };
    const Case cases[] = {
        {"abc_XYZ.09", "abc_XYZ.09"},
        {"a b", "a+b"},
        {"@&;:<>=?'/\\!#%+$,{}|^[]\"`", "%40%26%3b%3a%3c%3e%3d%3f%27%2f%5c%21%23%25%2b%24%2c%7b%7d%7c%5e%5b%5d%22%60"},
        {"-*()~", "-*()~"},
        {"\t\x7f", "%09%7f"},
        {"\xc3\xa9", "%c3%a9"},  // UTF-8 bytes, lower-case hex
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeURL(c.plain), c.escaped) << c.plain;
        // UnescapeURL answers an optional; an empty one equals no string, so a refusal fails here
        // even for the row whose text is "".
        EXPECT_EQ(UnescapeURL(c.escaped), std::string(c.plain)) << c.escaped;
    }
}

TEST(ProtocolEscaping, UnescapingAcceptsEitherCaseAndRefusesBrokenSequences) {
    EXPECT_EQ(UnescapeURL("%C3%A9%2C+x"), std::string("\xc3\xa9, x"));
    // A percent sign needs two hex digits after it: these have none, one, two wrong ones, a wrong
    // second one, and none after good text.
    for (const char* broken : {"%", "%4", "%zz", "a%4g", "ok%"}) {
        EXPECT_FALSE(UnescapeURL(broken).has_value()) << broken;
        // The fallback is the whole input unchanged, not the part decoded before the error.
        EXPECT_EQ(UnescapeURLOr(broken), broken) << broken;
    }
    EXPECT_EQ(UnescapeURLOr("50%+off"), "50% off");
}

TEST(ProtocolVcode, FormulasWrapAndDependOnEveryInput) {
    // Fixed values: the game and the server must compute the same numbers forever.
    EXPECT_EQ(ClaimVcode(16), ClaimVcodeFor("abcdefgh12345678"));
    // The 4 is the length of "dev1"; the code goes in as the sum of its characters.
    EXPECT_EQ(FriendVcodeFor("dev1", "ABC234"), FriendVcode(4, 'A' + 'B' + 'C' + '2' + '3' + '4'));
    // The tag arrives already escaped and is measured as it stands: "Bo+B" counts 4, while
    // escaping it again would make it "Bo%2bB" and count 6. The game's name counts 16.
    EXPECT_EQ(ScoreVcodeFor("Bo+B", "FootballQuorvane", 3, 12), ScoreVcode(4, 16, 3, 12));
    // Each pair from here differs in one argument, so a formula that ignored that argument would
    // fail.
    EXPECT_NE(ClaimVcode(16), ClaimVcode(17));
    EXPECT_NE(FriendVcode(4, 400), FriendVcode(5, 400));
    EXPECT_NE(FriendVcode(4, 400), FriendVcode(4, 401));
    EXPECT_NE(ScoreVcode(4, 16, 3, 12), ScoreVcode(4, 16, 3, 13));
    EXPECT_NE(ScoreVcode(4, 16, 3, 12), ScoreVcode(4, 16, 4, 12));
    EXPECT_NE(ScoreVcode(4, 16, 3, 12), ScoreVcode(5, 16, 3, 12));
    EXPECT_NE(ScoreVcode(4, 16, 3, 12), ScoreVcode(4, 15, 3, 12));
    // Extreme inputs wrap instead of overflowing, and the text is signed decimal.
    const int32_t big = ScoreVcode(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX);
    EXPECT_EQ(VcodeText(big), std::to_string(big));
    EXPECT_EQ(VcodeText(-5), "-5");
    // The escaped id's length counts: a blank escapes to one character, a colon to three.
    EXPECT_EQ(ClaimVcodeFor("a b"), ClaimVcode(3));
    EXPECT_EQ(ClaimVcodeFor("a:b"), ClaimVcode(5));
}

TEST(ProtocolVcode, MeasuresInUtf16Units) {
    EXPECT_EQ(Utf16Length("abc"), 3);
    EXPECT_EQ(Utf16Length("\xc3\xa9"), 1);          // é
    EXPECT_EQ(Utf16Length("\xf0\x9f\x98\x80"), 2);  // an emoji is a surrogate pair
    EXPECT_EQ(Utf16Sum("AB"), 'A' + 'B');
    // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give 0xD83D and its lower ten,
    // 0x200, give 0xDE00.
    EXPECT_EQ(Utf16Sum("\xf0\x9f\x98\x80"), 0xD83D + 0xDE00);
}

TEST(ProtocolFriendCode, AlphabetHasNoLookAlikes) {
    EXPECT_EQ(kFriendCodeAlphabet.size(), 32u);
    for (char c : std::string("0O1I")) EXPECT_EQ(kFriendCodeAlphabet.find(c), std::string_view::npos) << c;
    std::set<std::string> codes;
    // Six characters of 32 symbols hold 30 bits, so (1 << 30) - 1 is the largest number with a
    // code of its own; 31 and 32 lie on either side of a carry.
    for (uint64_t n : {0ull, 1ull, 31ull, 32ull, 12345678ull, (1ull << 30) - 1}) {
        const std::string code = FriendCodeFromNumber(n);
        EXPECT_TRUE(IsFriendCode(code)) << code;
        codes.insert(code);
    }
    // The set drops duplicates, so six entries mean no two numbers shared a code.
    EXPECT_EQ(codes.size(), 6u);
    // In turn: too short, too long, a letter outside the alphabet, lower case, a blank.
    for (const char* bad : {"ABC12", "ABC1234", "ABCO23", "abc234", "ABC 23"}) EXPECT_FALSE(IsFriendCode(bad)) << bad;
}

TEST(ProtocolNames, FilterKeepsOneCleanLine) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Bob", "Bob"},
        {"  Big   Kicker ", "Big Kicker"},
        {"a,b:c", "abc"},
        {"tab\there\nnew", "tabherenew"},
        {"\xff\xfeok", "ok"},                                // invalid UTF-8 dropped
        {"\xc3\xa9\xc3\xa9\xc3\xa9", "\xc3\xa9\xc3\xa9\xc3\xa9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRST"},  // 20 code points
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FilterName(c.in), c.out) << c.in;
    // The limit counts code points, not bytes: four two-byte letters cut to 3 leave six bytes.
    EXPECT_EQ(FilterName("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 3), "\xc3\xa9\xc3\xa9\xc3\xa9");
}
