// The localization dictionary: the language file format, case-insensitive keys, duplicates,
// placeholders and inline keys in menu texts.
#include <gtest/gtest.h>

#include "framework/loc.h"
#include "framework/settings.h"
#include "platform/log.h"
#include "platform/resources.h"

using namespace engine;

namespace {
class LocTest : public ::testing::Test {
protected:
    void SetUp() override {
        Resources::SetRoot(QV_TEST_DATA);
        Log::SetEcho(false);
        Log::Clear();
        Settings::Language = "English";
        Loc::LoadResource();
    }
    void TearDown() override {
        Loc::LocalizationDictionary.clear();
        Loc::ShowWarnings = false;
        Settings::Language = "";
    }
};
}  // namespace

TEST_F(LocTest, KeysIgnoreCaseAndMissingKeysComeBackAsPassed) {
    for (const char* k : {"Play", "PLAY", "play"}) EXPECT_EQ(Loc::L(k), "Play") << k;
    EXPECT_TRUE(Loc::ContainsL("pLaY"));
    EXPECT_EQ(Loc::L("Not There"), "Not There");
    EXPECT_FALSE(Log::Contains("Couldn't find key"));
    Loc::ShowWarnings = true;
    EXPECT_EQ(Loc::L("nOt"), "nOt");
    EXPECT_TRUE(Log::Contains("Couldn't find key nOt in language dictionary"));
}

TEST_F(LocTest, FileFormatDuplicatesAndBrokenLines) {
    EXPECT_EQ(Loc::L("Dup"), "first");
    EXPECT_TRUE(Log::Contains("Duplicate key 'DUP' in language file 'Localization/English/Localizable' detected."));
    EXPECT_TRUE(Log::Contains("Error: An item with the same key has already been added. - Key is: dup"));
    EXPECT_EQ(Loc::L("Half"), "no value");      // three quotes: the value runs to the end of the line
    EXPECT_FALSE(Loc::ContainsL("TwoQuotes"));  // a key without a value is no entry
    EXPECT_FALSE(Loc::ContainsL("// Test strings (English)"));
    // Another language replaces the whole dictionary.
    Settings::Language = "French";
    Loc::LoadResource();
    EXPECT_EQ(Loc::L("Play"), "Jouer");
    EXPECT_EQ(Loc::L("Greeting"), "Greeting");
    // A missing file keeps what was loaded.
    Settings::Language = "German";
    Loc::LoadResource();
    EXPECT_TRUE(Log::Contains("Missing localization file!"));
    EXPECT_EQ(Loc::L("Play"), "Jouer");
    Loc::LoadResource("Localization/None/None");
    EXPECT_TRUE(Log::Contains("Missing localization file at Localization/None/None. Did you mean to use the "
                              "no-argument version of LoadResource()?"));
    Loc::LoadResource("Localization/Spanish/Localizable");
    EXPECT_EQ(Loc::L("Play"), "Jugar");
}

// Files written on any system load every entry: LF, CR LF and a lone CR all end a line.
TEST_F(LocTest, EveryLineEndEndsALine) {
    struct Case { const char* name; const char* file; };
    for (const Case& c : {Case{"LF", "\"A\" = \"1\";\n\"B\" = \"2\";\n\"C\" = \"3\";"},
                          Case{"CR LF", "\"A\" = \"1\";\r\n\"B\" = \"2\";\r\n\"C\" = \"3\";\r\n"},
                          Case{"CR", "\"A\" = \"1\";\r\"B\" = \"2\";\r\r\"C\" = \"3\";\r"},
                          Case{"mixed", "// notes\r\"A\" = \"1\";\r\n\"B\" = \"2\";\n\"C\" = \"3"}}) {
        Loc::LoadLanguage(c.file, c.name);
        EXPECT_EQ(Loc::LocalizationDictionary.size(), 3u) << c.name;
        EXPECT_EQ(Loc::L("A") + Loc::L("B") + Loc::L("C"), "123") << c.name;
    }
}

TEST_F(LocTest, Placeholders) {
    EXPECT_EQ(Loc::L("Greeting", "Ana"), "Hello Ana, Ana!");
    EXPECT_EQ(Loc::L("Score", "3", "2"), "3 to 2");
    EXPECT_EQ(Loc::L("Three", "a", "b", "c"), "a/b/c");
    Log::Clear();
    EXPECT_EQ(Loc::L("Greeting", "Ana", "Bo"), "Hello Ana, Ana!");
    EXPECT_TRUE(Log::Contains("Couldn't find _YYY_ in: Hello Ana, Ana!"));
}

TEST_F(LocTest, InlineKeysInMenuTexts) {
    struct Case { const char* in; const char* out; };
    for (Case c : {Case{"\"Play\"", "Play"}, Case{"\"PLAY\"", "PLAY"}, Case{"\"Play\" or \"No\"", "Play or no"},
                   Case{"\"YES\" \"Play\"", "YES PLAY"}, Case{"say \"Play", "say \"Play"}, Case{"\"\"", ""},
                   Case{"\"Unknown\" key", "Unknown key"}, Case{"plain", "plain"}}) {
        EXPECT_EQ(Loc::ReplaceInlineKeys(c.in), c.out) << c.in;
    }
    // A value that brings its own key back ends after the pass that changes nothing.
    Loc::LocalizationDictionary["loop"] = "\"Loop\"";
    EXPECT_EQ(Loc::ReplaceInlineKeys("\"Loop\""), "\"Loop\"");
    // One that brings it back with more around it stops after a bounded number of passes.
    Loc::LocalizationDictionary["grow"] = "\"Grow\"+";
    const std::string grown = Loc::ReplaceInlineKeys("\"Grow\"");
    EXPECT_EQ(grown.rfind("\"Grow\"+", 0), 0u);
    EXPECT_LT(grown.size(), 100u);
    EXPECT_TRUE(Log::Contains("Inline keys of a menu text do not settle"));
}

TEST_F(LocTest, CapitalKeysUpperCaseAccentedLetters) {
    Settings::Language = "French";
    Loc::LoadResource();
    EXPECT_EQ(Loc::ReplaceInlineKeys("\"ELEVE\""), "ÉLÈVE ÉTÉ");
    EXPECT_EQ(Loc::ReplaceInlineKeys("\"Eleve\""), "élève été");
    Settings::Language = "Spanish";
    Loc::LoadResource();
    EXPECT_EQ(Loc::ReplaceInlineKeys("\"NINO\"!"), "NIÑO AÑO!");
}
