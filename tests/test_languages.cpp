// The language files: every language the game offers loads through the game's loader, all
// of them hold the same keys with real, filled-in texts, and they match the key list that
// the code and the scene draw from.
#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "career/equipment.h"
#include "language_files.h"
#include "launch/app.h"
#include "platform/log.h"
#include "platform/unicode.h"

using namespace engine;
namespace lf = language_files;

namespace {

using Dictionary = std::unordered_map<std::string, std::string>;

// Every offered language, loaded once for the whole suite.
const std::map<std::string, Dictionary>& Loaded() {
    static const std::map<std::string, Dictionary> all = [] {
        std::map<std::string, Dictionary> m;
        for (const std::string& language : App::SupportedLanguages) m[language] = lf::Load(language);
        return m;
    }();
    return all;
}

const Dictionary& English() { return Loaded().at("English"); }

std::string Lower(const std::string& s) { return Unicode::ToLower(s); }

bool IsCjk(char32_t c) { return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF); }

// Screen columns of a text: a Chinese character or full-width mark takes two.
size_t Columns(const std::string& text) {
    size_t n = 0;
    for (char32_t c : Unicode::ToUtf32(text)) n += (IsCjk(c) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x3000 && c <= 0x303F)) ? 2 : 1;
    return n;
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
    return n;
}

}  // namespace

TEST(Languages, EveryOfferedLanguageLoadsCleanlyThroughTheGameLoader) {
    for (const std::string& language : App::SupportedLanguages) {
        SCOPED_TRACE(language);
        Log::TakeLines();
        Dictionary d = lf::Load(language);
        std::vector<LogLine> lines = Log::TakeLines();
        for (const LogLine& l : lines) ADD_FAILURE() << "loading logged: " << l.text;  // missing file, duplicates
        EXPECT_GT(d.size(), 100u);
    }
}

// The loader silently skips a line with a stray quote and cuts a text at an inner quote, so
// each line must be a comment without quotes or exactly one pair, in clean UTF-8.
TEST(Languages, EveryLineIsACommentOrOneWellFormedPair) {
    const std::regex pair(R"re(^"([^"]+)" = "([^"]*)";$)re");
    for (const std::string& language : App::SupportedLanguages) {
        SCOPED_TRACE(language);
        std::string text = lf::ReadText(lf::File(language));
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.rfind("\xEF\xBB\xBF", 0), 0u) << "byte-order mark would become part of the first line";
        EXPECT_EQ(text.find('\r'), std::string::npos);
        EXPECT_EQ(Unicode::ToUtf32(text).find(char32_t(0xFFFD)), std::u32string::npos) << "invalid UTF-8";
        size_t pairs = 0;
        std::vector<std::string> lines = lf::Lines(text);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].find('"') == std::string::npos) continue;
            ++pairs;
            EXPECT_TRUE(std::regex_match(lines[i], pair)) << "line " << i + 1 << ": " << lines[i];
        }
        EXPECT_EQ(pairs, Loaded().at(language).size()) << "every pair line gives one key";
    }
}

TEST(Languages, EveryLanguageHasExactlyTheKeysOfEnglish) {
    for (const auto& [language, d] : Loaded()) {
        SCOPED_TRACE(language);
        for (const auto& [key, value] : English())
            EXPECT_TRUE(d.count(key)) << "missing " << key;
        for (const auto& [key, value] : d)
            EXPECT_TRUE(English().count(key)) << "not in English: " << key;
    }
}

// The code joins texts with its own blanks and punctuation and fills "_XXX_", "_YYY_" and
// "_ZZZ_" itself, so a text must carry the same placeholders as the English one, no edge
// blanks, and no backslash (no escapes are read, it would show as written).
TEST(Languages, TextsAreFilledAndKeepTheirPlaceholders) {
    for (const auto& [language, d] : Loaded()) {
        SCOPED_TRACE(language);
        for (const auto& [key, value] : d) {
            SCOPED_TRACE(key);
            EXPECT_FALSE(value.empty());
            EXPECT_NE(value.front(), ' ');
            EXPECT_NE(value.back(), ' ');
            EXPECT_EQ(value.find('\\'), std::string::npos);
            EXPECT_EQ(value.find('\t'), std::string::npos);
            auto en = English().find(key);
            if (en == English().end()) continue;
            for (const char* placeholder : {"_XXX_", "_YYY_", "_ZZZ_"})
                EXPECT_EQ(Count(value, placeholder), Count(en->second, placeholder)) << placeholder;
        }
    }
}

// A text left in English, or Chinese written in traditional characters, is a missed
// translation. Only a few words are the same in Spanish as in English.
TEST(Languages, TranslationsAreWrittenInTheirOwnLanguage) {
    const std::map<std::string, std::set<std::string>> sameAsEnglish = {
        {"Spanish", {"ballcontrol", "no", "error", "popular"}}, {"French", {}}, {"Chinese", {}}};
    // Characters that only traditional Chinese uses, among the common ones of game texts.
    const std::u32string traditional = U"們個這為賽對戰勝獎開關時間後選擇號碼員連線錯誤載與級經驗遊戲鎖幣說話讓還請輸淨東車長";
    for (const auto& [language, allowed] : sameAsEnglish) {
        SCOPED_TRACE(language);
        const Dictionary& d = Loaded().at(language);
        for (const auto& [key, value] : d) {
            SCOPED_TRACE(key);
            auto en = English().find(key);
            if (en != English().end() && value == en->second) {
                EXPECT_TRUE(allowed.count(key)) << "same as English: " << value;
            }
            std::u32string chars = Unicode::ToUtf32(value);
            bool cjk = std::any_of(chars.begin(), chars.end(), IsCjk);
            if (language == "Chinese") {
                EXPECT_TRUE(cjk) << value;
                for (char32_t c : chars)
                    EXPECT_EQ(traditional.find(c), std::u32string::npos) << "traditional character in " << value;
            } else {
                EXPECT_FALSE(cjk) << value;
            }
        }
    }
}

// Popup and screen buttons are 120 points wide and show their label in upper case.
TEST(Languages, ButtonLabelsStayShort) {
    size_t buttons = 0;
    for (const lf::ListedKey& row : lf::ListedKeys()) {
        if (row.kind != "button") continue;
        ++buttons;
        for (const auto& [language, d] : Loaded()) {
            auto it = d.find(Lower(row.key));
            if (it == d.end()) continue;  // reported by the key-list test
            EXPECT_LE(Columns(Unicode::ToUpper(it->second)), 18u) << language << " " << row.key << ": " << it->second;
        }
    }
    EXPECT_GT(buttons, 10u);
}

TEST(Languages, KeyListAndFilesNameTheSameKeys) {
    std::vector<lf::ListedKey> rows = lf::ListedKeys();
    ASSERT_FALSE(rows.empty());
    std::set<std::string> listed;
    const std::set<std::string> kinds = {"button", "head", "text", "label", "status", "speech", "loading", "name", "mail"};
    for (const lf::ListedKey& row : rows) {
        EXPECT_TRUE(listed.insert(Lower(row.key)).second) << "listed twice (keys ignore case): " << row.key;
        EXPECT_TRUE(kinds.count(row.kind)) << row.key << " has kind '" << row.kind << "'";
        EXPECT_FALSE(row.usedBy.empty()) << row.key;
        EXPECT_TRUE(English().count(Lower(row.key))) << "listed but not in the files: " << row.key;
    }
    for (const auto& [key, value] : English()) EXPECT_TRUE(listed.count(key)) << "in the files but not listed: " << key;
}

// The app's tables and the equipment table hold keys that are looked up at run time. The
// leaderboard and achievement texts are replaced in place once the framework starts, so an
// entry already turned into a shown text counts as well.
TEST(Languages, KeysOfTheGameTablesAreInEveryLanguage) {
    std::set<std::string> shownTexts;
    for (const auto& [language, d] : Loaded())
        for (const auto& [key, value] : d) shownTexts.insert(value);
    std::vector<std::string> keys;
    for (const LeaderboardClass& board : App::Leaderboards) keys.push_back(board.Name);
    for (const AchievementClass& a : App::Achievements) {
        keys.push_back(a.Name);
        keys.push_back(a.Description);
    }
    size_t tableKeys = keys.size();
    for (const EquipmentData& kind : DefaultEquipment())
        for (const std::string& stat : kind.StatNames) keys.push_back(stat);
    EXPECT_GT(keys.size(), tableKeys);
    for (size_t i = 0; i < keys.size(); ++i) {
        bool key = English().count(Lower(keys[i])) > 0;
        EXPECT_TRUE(key || (i < tableKeys && shownTexts.count(keys[i]))) << "no texts for " << keys[i];
    }
}

// Menu texts name keys inline; a key written in capitals shows its text upper-cased, in
// every language, with accents kept.
TEST(Languages, InlineMenuKeysShowTheLanguageText) {
    auto saved = Loc::LocalizationDictionary;
    struct Case {
        const char* language;
        const char* menuText;
        const char* shown;
    } cases[] = {
        {"English", "\"Play\"", "Play"},
        {"Spanish", "\"PLAY\"", "JUGAR"},
        {"French", "\"Equipment\"", "Équipement"},
        {"French", "\"EQUIPMENT\"", "ÉQUIPEMENT"},
        {"Chinese", "\"S_NewSeason\"", "新赛季"},
    };
    for (const Case& c : cases) {
        Loc::LocalizationDictionary = Loaded().at(c.language);
        EXPECT_EQ(Loc::ReplaceInlineKeys(c.menuText), c.shown) << c.language << " " << c.menuText;
    }
    Loc::LocalizationDictionary = std::move(saved);
}
