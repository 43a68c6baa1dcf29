// The URL opener's policy (only our schemes leave the game), the recorder that stands in for
// the system in tests, and the installed-app query.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/links.h"
#include "platform/log.h"

using namespace engine;

namespace {

// Exercises the link layer without handing anything to the system: a recorder installed before
// each test collects the URLs that would be opened, and the tests compare that list, the return
// values and the log. The recorder, the log and the installed-app list are shared static state, so
// the fixture resets them around each test. The recorder also captures this fixture, so it must be
// removed before the fixture is destroyed.
class LinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        Links::SetRecorder([this](const std::string& url) { opened_.push_back(url); });
        Log::Clear();
    }
    void TearDown() override {
        Links::SetRecorder(nullptr);
        Links::ClearInstalledAppsForTests();
    }
    std::vector<std::string> opened_;
};

TEST_F(LinksTest, OnlyKnownSchemesAreOpened) {
    struct Case {
        std::string url;
        bool opens;
    } cases[] = {
        {"https://play.google.com/store/apps/details?id=com.quorvane.football", true},
        {"http://example.com/", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"mailto:?subject=Hi&body=a%20b", true},
        {"sms:?body=hello", true},
        {"market://details?id=x", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"intent://x#Intent;end", false},
        {"-https://example.com", false},
        {"/usr/bin/xcalc", false},
        {"", false},
        {"mailto:?subject=Hi&body=code\n\niOS: x", true},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        EXPECT_EQ(Links::OpenURL(c.url), c.opens) << c.url;
        if (c.opens) expected.push_back(c.url);
    }
    // Compares order and exact text: the seven accepted URLs arrive as passed in, so the last
    // mailto keeps its raw newlines, and a refused URL leaves no entry.
    EXPECT_EQ(opened_, expected);
    // One logged refusal is enough to satisfy this, not one per refused URL.
    EXPECT_TRUE(Log::Contains("refused"));
}

// Escaping works byte by byte and leaves existing escapes and delimiters alone: %20 does not
// become %2520, a newline becomes %0A, and the two UTF-8 bytes C3 BC become %C3%BC.
TEST_F(LinksTest, SystemFormEncodesWhatCannotStandInAUri) {
    struct Case {
        std::string url, system;
    } cases[] = {
        {"https://example.com/a?b=c&d=%20e#f", "https://example.com/a?b=c&d=%20e#f"},
        {"mailto:?subject=Hi&body=a\n\niOS: x", "mailto:?subject=Hi&body=a%0A%0AiOS:%20x"},
        {"sms:?body=\"x\" <y> `z` \\ {|}^", "sms:?body=%22x%22%20%3Cy%3E%20%60z%60%20%5C%20%7B%7C%7D%5E"},
        {"https://example.com/J\xC3\xBCrgen\x7F", "https://example.com/J%C3%BCrgen%7F"},
    };
    for (const auto& c : cases) EXPECT_EQ(Links::ToSystemURL(c.url), c.system) << c.url;
}

TEST_F(LinksTest, InstalledAppsComeFromTheTestListOnDesktop) {
    // Relies on no earlier test having left a list behind, which the teardown ensures.
    EXPECT_FALSE(Links::IsAppInstalled("com.quorvane.other"));
    Links::SetInstalledAppsForTests({"com.quorvane.other"});
    EXPECT_TRUE(Links::IsAppInstalled("com.quorvane.other"));
    EXPECT_FALSE(Links::IsAppInstalled("com.quorvane.third"));
}

}  // namespace
