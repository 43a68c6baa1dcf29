// The save store: value encodings, the two-line file, verification and backup, development
// build rejection, and that a save interrupted before it lands leaves the old file loadable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "career/saver.h"
#include "platform/datetime.h"
#include "platform/device.h"
#include "platform/log.h"

namespace fs = std::filesystem;

namespace {

// Exercises the save store from outside: tests set values, save, drop the in-memory table and open
// the files again, then compare what comes back or look at the raw bytes. The store is
// process-wide state, so the fixture gives each test its own directory and resets the store, the
// device flags and the log. A list of damage functions, each spoiling a good file in one way, is
// run through several tests to check the fallback to the backup, the empty start and the keeping
// of a rejected file. Failed writes are provoked by a hook before the rename, a missing folder and
// a full device.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Binary mode keeps line feeds and other bytes exactly as given, which matters because the tests
// compare and verify whole files byte for byte.
void WriteText(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// The body line of a save file's text (the second line, without its line feed).
std::string BodyOf(const std::string& text) {
    size_t a = text.find('\n');
    size_t b = text.find('\n', a + 1);
    // For "12\nabc\n", a is 2 and b is 6, so this takes 3 characters from position 3: "abc".
    return text.substr(a + 1, b - a - 1);
}

// Keeps the verification number of the old text and swaps the body under it, so the number no
// longer belongs to what follows.
std::string WithBody(const std::string& text, const std::string& body) {
    return text.substr(0, text.find('\n')) + "\n" + body + "\n";
}

class SaverTest : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        // The test name and a random number keep directories apart when several test processes run
        // at once.
        dir = fs::temp_directory_path() /
              fmt::format("qv_saver_{}_{}",
                          ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                          std::random_device{}());
        fs::remove_all(dir);
        fs::create_directories(dir);
        engine::Device::SetPrivateFilesDir(dir.string());
        engine::Device::SetDevelopmentBuild(false);
        engine::Device::ResetQuit();
        engine::Log::SetEcho(false);
        engine::Log::Clear();
        Saver::ResetForTests();
    }

    void TearDown() override {
        Saver::ResetForTests();
        engine::Device::SetDevelopmentBuild(false);
        engine::Device::ResetQuit();
        engine::Device::SetPrivateFilesDir("");
        engine::Log::SetEcho(true);
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of teardown.
        fs::remove_all(dir, ec);
    }

    fs::path MainFile() const { return dir / "faults.def"; }
    fs::path BackupFile() const { return dir / "2faults.def"; }

    // Forgets the table and opens the files again, as the next run of the game would.
    static void Reload() {
        // The reset must come first: opening over a filled table can leave old values in place, as
        // FailedReadKeepsWhatTheTableHeld shows.
        Saver::ResetForTests();
        Saver::Open();
    }
};

TEST_F(SaverTest, FileIsTwoLinesWithScrambledKeys) {
    Saver::Set("Gold", 1500);
    Saver::Set("PlayerName", std::string("Kicker"));
    Saver::Save();
    std::string text = ReadText(MainFile());
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_EQ(text.back(), '\n');
    std::string first = text.substr(0, text.find('\n'));
    // The first line has to parse as an int, since it carries the verification number.
    EXPECT_NO_THROW((void)std::stoi(first));
    std::string body = BodyOf(text);
    EXPECT_EQ(std::count(body.begin(), body.end(), '`'), 3);  // 4 chunks for 2 entries
    EXPECT_EQ(body.find("Gold"), std::string::npos);
    EXPECT_EQ(body.find("PlayerName"), std::string::npos);
    EXPECT_EQ(body.find("1500"), std::string::npos);  // numbers are stored scrambled
    EXPECT_NE(body.find("Kicker"), std::string::npos);
    // State 1 means table and file agree: it is seen after a save that landed and after a load
    // that verified. With a change still unsaved, another test sees 2.
    EXPECT_EQ(Saver::saverState, 1);
}

// Players' existing files must keep loading: the scrambler constants, the verification
// number (which counts the body in UTF-16 units) and the number forms are fixed for good.
TEST_F(SaverTest, FileBytesStayCompatible) {
    // These three characters take 3 + 4 + 2 = 9 bytes but 1 + 2 + 1 = 4 UTF-16 units. With the
    // four key characters and the separator, the body is 14 bytes but 9 units, so a count in bytes
    // would give another verification number.
    Saver::Set("Name", "\xE2\x9A\xBD\xF0\x9F\x98\x80\xC3\xA9");  // U+26BD U+1F600 U+00E9
    Saver::Save();
    EXPECT_EQ(ReadText(MainFile()),
              "332402\n=P\\T`\xE2\x9A\xBD\xF0\x9F\x98\x80\xC3\xA9\n");
    Saver::Set("Gold", 1500);
    Saver::Set("Volume", 0.5f);
    // Get hands back the stored text without decoding it, so these strings pin the scrambled forms
    // themselves.
    EXPECT_EQ(Saver::Get("Gold"), "10661");
    EXPECT_EQ(Saver::Get("Volume"), "46");
}

TEST_F(SaverTest, TextValuesSurviveSaveAndLoad) {
    struct Case {
        const char* key;
        std::string value, loaded;
    };
    // Grave accents separate the chunks and a line feed ends the body, so neither can stand in a
    // value as it is. An accent travels as a nine-character marker, which is why a value that
    // holds the marker comes back as an accent. A value with a line feed is given up and comes
    // back as "0".
    const Case cases[] = {
        {"plain", "hello world", "hello world"},
        {"grave", "a`b", "a`b"},
        {"graves", "``", "``"},
        {"graveEdges", "`mid`", "`mid`"},
        {"marker", "-_-_X_-_-", "`"},            // the escape itself reads back as an accent
        {"shortMarker", "-_-_X_-_", "-_-_X_-_"},  // 8 characters are never unescaped
        {"embedded", "x-_-_X_-_-y", "x`y"},
        {"lineFeed", "two\nlines", "0"},
        {"lineFeedAndGrave", "a`\nb", "0"},
        {"carriageReturn", "a\rb", "a\rb"},
        {"accents", "Jos\xC3\xA9 N\xC3\xBA\xC3\xB1""ez", "Jos\xC3\xA9 N\xC3\xBA\xC3\xB1""ez"},
        {"astral", "\xF0\x9F\x8F\x88 goal", "\xF0\x9F\x8F\x88 goal"},
        {"list", "1,2,3,4", "1,2,3,4"},
        {"", "empty key", "empty key"},
    };
    // The values go into one body together, so a separator that slipped through in one of them
    // would shift the entries after it.
    for (const Case& c : cases) Saver::Set(c.key, c.value);
    Saver::Save();
    Reload();
    ASSERT_EQ(Saver::saverState, 1) << "the file failed its own verification";
    // Equal sizes show that no value was split into extra entries and that no entry was lost.
    EXPECT_EQ(Saver::myData.size(), std::size(cases));
    for (const Case& c : cases) EXPECT_EQ(Saver::Get(c.key), c.loaded) << "key " << c.key;
}

TEST_F(SaverTest, EmptyOrNullTextRemovesTheKey) {
    Saver::Set("Name", std::string("Ann"));
    Saver::Set("Team", "Owls");
    Saver::Set("Name", std::string());
    // The cast picks the text overload for a null pointer; null is treated like empty text and
    // removes the key.
    Saver::Set("Team", static_cast<const char*>(nullptr));
    EXPECT_EQ(Saver::Get("Name"), "");
    EXPECT_EQ(Saver::Get("Team"), "");
    EXPECT_TRUE(Saver::myData.empty());
    // The table is empty again, yet the sets and removals still count as changes to be saved.
    EXPECT_TRUE(Saver::needsSave());
}

TEST_F(SaverTest, KeyScramblingIsInvertibleAndAvoidsSeparators) {
    // Keys up to 40 characters are tried in case the scrambling depends on position or length.
    for (int length = 1; length <= 40; ++length) {
        for (int c = 32; c <= 125; ++c) {
            std::string key(static_cast<size_t>(length), static_cast<char>(c));
            // The result stays within codes 32 to 125. For c = 32 and length 1 it is 32 + 225 % 94
            // = 69, an 'E'. Since 7 and 94 share no factor, the 94 values of c give 94 different
            // first characters, so even one-character keys cover the whole range.
            key[0] = char(32 + (c * 7 + length) % 94);  // mix characters within one key
            std::string scrambled = Saver::obfuscate(key);
            ASSERT_EQ(scrambled.size(), key.size());
            ASSERT_EQ(scrambled.find('`'), std::string::npos);
            ASSERT_EQ(scrambled.find('\n'), std::string::npos);
            ASSERT_EQ(Saver::defuscate(scrambled), key) << "length " << length << " code " << c;
        }
    }
}

TEST_F(SaverTest, IntegersRoundTripAcrossTheWholeRange) {
    // The two limits are here because scrambled arithmetic done in 32 bits could overflow on them.
    const int32_t values[] = {0, 1, -1, 7, -23, 1000000, std::numeric_limits<int32_t>::max(),
                              std::numeric_limits<int32_t>::min()};
    for (int32_t v : values) Saver::Set(fmt::format("i{}", v), v);
    // The stored text must differ from the plain decimal; GetInt is what undoes the scrambling.
    EXPECT_NE(Saver::Get("i7"), "7");
    Saver::Save();
    Reload();
    for (int32_t v : values) EXPECT_EQ(Saver::GetInt(fmt::format("i{}", v)), v);
}

TEST_F(SaverTest, FloatsAreStoredAsShortestTextAndReadBack) {
    // The tolerance used below grows with the value: 0.000016 at 0 and about 0.099 at 98765.43.
    const float values[] = {0.0f, 0.5f, -3.25f, 1234.5f, 0.1f, -0.7f, 98765.43f};
    for (float v : values) Saver::Set(fmt::format("f{}", v), v);
    Saver::SetFloat("viaSetFloat", 2.75f);
    Saver::Save();
    Reload();
    for (float v : values) {
        std::string key = fmt::format("f{}", v);
        std::string raw = Saver::Get(key);
        // fmt prints the shortest text that reads back as the same float, so printing the parsed
        // number gives the raw text again only if that was already shortest. "46" passes, while
        // "46.0" would print as "46" and fail.
        EXPECT_EQ(fmt::format("{}", std::stof(raw)), raw) << "not the shortest form: " << raw;
        // The decimal mark must be a point, since a comma would not parse in the same way
        // everywhere.
        EXPECT_EQ(raw.find(','), std::string::npos);
        // The scrambling adds and multiplies in single precision, so allow its rounding.
        EXPECT_NEAR(Saver::GetFloat(key), v, 1e-6f * (std::fabs(v) + 16.0f)) << key;
    }
    EXPECT_FLOAT_EQ(Saver::GetFloat("viaSetFloat"), 2.75f);
}

TEST_F(SaverTest, SetIntRoundsHalvesToEven) {
    struct Case {
        float in;
        int32_t out;
    };
    // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. NaN becomes 0, and values
    // beyond the int32 range are held at its limits.
    const Case cases[] = {{0.5f, 0},   {1.5f, 2},    {2.5f, 2},     {3.5f, 4},   {-0.5f, 0},
                          {-2.5f, -2}, {-3.5f, -4},  {2.4999f, 2},  {2.6f, 3},   {-7.2f, -7},
                          {NAN, 0},    {1e10f, std::numeric_limits<int32_t>::max()},
                          {-1e10f, std::numeric_limits<int32_t>::min()}};
    for (const Case& c : cases) {
        Saver::SetInt("k", c.in);
        EXPECT_EQ(Saver::GetInt("k"), c.out) << "from " << c.in;
    }
}

TEST_F(SaverTest, BooleansKeepParityAndChangeTheirText) {
    // A fixed seed makes the numbers drawn for the booleans the same on each run.
    engine::Random::Seed(1234);
    for (bool value : {true, false}) {
        std::set<std::string> texts;
        for (int i = 0; i < 20; ++i) {
            Saver::Set("flag", value);
            int32_t n = Saver::GetInt("flag");
            EXPECT_GE(n, 100);
            EXPECT_LE(n, 999);
            // An odd number stands for true and an even one for false, so 351 would read as true
            // and 350 as false.
            EXPECT_EQ(n % 2 == 1, value);
            EXPECT_EQ(Saver::GetBoolean("flag"), value);
            texts.insert(Saver::Get("flag"));
        }
        EXPECT_GT(texts.size(), 1u) << "a boolean should not always write the same number";
    }
}

// A player's edit keeps the file verifying when each value keeps its first character and the
// body its length ("8 1" for "801"): such values read as the type's default, with one warning
// naming the key however often they are read, and never throw.
TEST_F(SaverTest, NumberReadsOfUnreadableTextGiveTheDefaultAndOneWarning) {
    // The list mixes stray letters, inner and outer spaces, a hex prefix, a double sign, a number
    // too long for an integer, the special float words and a second decimal point.
    const char* unreadable[] = {"kick", "8 1", "1e5", " 161", "161 ", "0x10", "+-7", "99999999999999999999",
                                "nan", "inf", "1.5.2"};
    for (const char* text : unreadable) {
        SCOPED_TRACE(text);
        engine::Log::Clear();
        // The text overload stores the string without number scrambling, so the readers meet
        // exactly these characters.
        Saver::Set("value", text);
        // The starting values differ from the defaults, so the checks below fail if a read does
        // not assign its result.
        int32_t i = -1;
        float f = -1;
        bool b = true;
        for (int read = 0; read < 3; ++read) {
            EXPECT_NO_THROW(i = Saver::GetInt("value"));
            EXPECT_NO_THROW(b = Saver::GetBoolean("value"));
        }
        EXPECT_EQ(i, 0);
        EXPECT_FALSE(b);
        // These two are valid floats though not valid integers, so GetFloat may return something
        // other than 0 and is just required not to throw.
        const bool isFloat = std::string(text) == "1e5" || std::string(text) == "99999999999999999999";
        EXPECT_NO_THROW(f = Saver::GetFloat("value"));
        if (!isFloat) {
            EXPECT_EQ(f, 0.0f);
        }
        size_t warnings = 0;
        for (const auto& line : engine::Log::Lines())
            if (line.level == engine::LogLevel::Warning && line.text.find("'value'") != std::string::npos) ++warnings;
        // Three rounds of integer and boolean reads plus one float read share a single warning, so
        // the store remembers per key that it has warned, not per reader type.
        EXPECT_EQ(warnings, 1u);
    }
    // A stored integer beyond 32 bits once decoded is unreadable too.
    Saver::Set("huge", "99999999999999");
    // The digits are well formed, so it is the range check after decoding that turns this into 0.
    EXPECT_EQ(Saver::GetInt("huge"), 0);
    // Setting the key again reads normally and would warn afresh if spoiled again.
    Saver::Set("value", 801);
    EXPECT_EQ(Saver::GetInt("value"), 801);
}

TEST_F(SaverTest, GetIntInHoldsOutOfRangeValuesOnceAndStoresThemBack) {
    Saver::Set("grade", -4);
    EXPECT_EQ(Saver::GetIntIn("grade", 0, 3), 0);
    // A plain GetInt now sees 0 and not -4, which shows that the held value replaced the stored
    // one.
    EXPECT_EQ(Saver::GetInt("grade"), 0);
    Saver::Set("grade", 7);
    EXPECT_EQ(Saver::GetIntIn("grade", 0, 3), 3);
    EXPECT_EQ(Saver::GetIntIn("grade", 0, 3), 3);
    Saver::Set("grade", 2);
    // Cleared so that the warnings from the two out-of-range values above are not counted.
    engine::Log::Clear();
    EXPECT_EQ(Saver::GetIntIn("grade", 0, 3), 2);
    // A missing key reads as 0, which lies below 1, so the lower end comes back.
    EXPECT_EQ(Saver::GetIntIn("missing", 1, 5), 1);
    size_t warnings = 0;
    for (const auto& line : engine::Log::Lines()) warnings += line.level == engine::LogLevel::Warning;
    EXPECT_EQ(warnings, 1u);  // only the missing key, held to the range's lower end
}

TEST_F(SaverTest, DatesRoundTripInUsText) {
    const engine::DateTime when = engine::DateTime::Make(2026, 12, 23, 15, 4, 5);
    Saver::Set("PrizeTime", when);
    Saver::Set("Garbled", "not a date");
    // US text uses the month first and a 12-hour clock: hour 15 becomes 3 PM, with no leading zero
    // on the hour but two digits for minutes and seconds.
    EXPECT_EQ(Saver::Get("PrizeTime"), "12/23/2026 3:04:05 PM");
    Saver::Save();
    Reload();
    EXPECT_EQ(Saver::GetDate("PrizeTime"), when);
    // Text that is no date gives the same default as a missing key, 1 January 2011 at 1:00 AM.
    EXPECT_EQ(Saver::GetDate("Garbled"), engine::DateTime::Make(2011, 1, 1, 1, 0, 0));
}

TEST_F(SaverTest, NoFilesGiveDefaultsAndRetryOpening) {
    EXPECT_EQ(Saver::GetInt("Gold"), 0);
    EXPECT_FLOAT_EQ(Saver::GetFloat("Volume"), 0.0f);
    EXPECT_FALSE(Saver::GetBoolean("Sound"));
    EXPECT_EQ(Saver::Get("Name"), "");
    EXPECT_EQ(engine::FormatEnUs(Saver::GetDate("Prize")), "1/1/2011 1:00:00 AM");
    // The reads above found no file, and the store stays closed so that a later access tries
    // again.
    EXPECT_FALSE(Saver::isOpen());
    EXPECT_EQ(Saver::GetPath(), dir.string());

    // A file that turns up later is picked up by the next access.
    Saver::Set("Gold", 42);
    Saver::Save();
    Saver::ResetForTests();
    // No Open call comes before this read: the access itself loads the file.
    EXPECT_EQ(Saver::GetInt("Gold"), 42);
    EXPECT_TRUE(Saver::isOpen());
    // Values filled in by loading do not count as changes.
    EXPECT_FALSE(Saver::needsSave());
}

TEST_F(SaverTest, EmptyTableFailsVerificationAndOpensEmpty) {
    Saver::Save();
    // The backup is written empty as well, so the fallback has nothing better to offer.
    Saver::Save(true);
    EXPECT_EQ(BodyOf(ReadText(MainFile())), "");
    Saver::ResetForTests();
    Saver::ShowDebug = 1;
    Saver::Open();
    EXPECT_TRUE(engine::Log::Contains("Failed Verify: "));
    // Splitting an empty body still gives one chunk, of length 0, which is why the message says 1.
    EXPECT_TRUE(engine::Log::Contains("chunks (1) length (0)"));
    EXPECT_TRUE(Saver::isOpen());
    EXPECT_TRUE(Saver::myData.empty());
}

// Each way a main file can be damaged, and that the backup then stands in for it.
struct Damage {
    const char* name;
    // Takes the whole text of a good file, both lines, and returns the damaged text; writing it
    // back is up to the test.
    std::function<std::string(const std::string&)> apply;
};

// FailedReadKeepsWhatTheTableHeld picks "value emptied" by its index 6, so a new entry belongs at
// the end unless that index changes too.
const Damage kDamages[] = {
    {"number changed",
     [](const std::string& t) {
         // Adds 1 to the number and leaves the body alone, so the file is well formed and fails on
         // the comparison.
         return std::to_string(std::stoll(t.substr(0, t.find('\n'))) + 1) + t.substr(t.find('\n'));
     }},
    {"number unreadable", [](const std::string& t) { return "x" + t; }},
    {"second line missing", [](const std::string& t) { return t.substr(0, t.find('\n') + 1); }},
    {"key lengthened", [](const std::string& t) { return WithBody(t, "Q" + BodyOf(t)); }},
    {"body lengthened", [](const std::string& t) { return WithBody(t, BodyOf(t) + "7"); }},
    {"first character of a value",
     [](const std::string& t) {
         std::string body = BodyOf(t);
         size_t v = body.find('`') + 1;
         // Falls back to 'B' when the character is already 'A', so the text changes in either
         // case.
         body[v] = body[v] == 'A' ? 'B' : 'A';
         return WithBody(t, body);
     }},
    {"value emptied",
     [](const std::string& t) {
         std::string body = BodyOf(t);
         size_t a = body.find('`'), b = body.find('`', a + 1);
         // With a single entry there is no second accent and b is npos; the count is then huge and
         // erase stops at the end of the body, which still empties the value.
         return WithBody(t, body.erase(a + 1, b - a - 1));
     }},
};

TEST_F(SaverTest, DamagedMainFileBringsTheBackupIn) {
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.name);
        Saver::ResetForTests();
        Saver::Set("Gold", 100);
        Saver::Set("Name", std::string("Backup"));
        // Backup and main hold different values, so what is read later tells which file it came
        // from.
        Saver::Save(true);
        Saver::Set("Gold", 200);
        Saver::Set("Name", std::string("Main"));
        Saver::Save();

        WriteText(MainFile(), d.apply(ReadText(MainFile())));
        Reload();
        EXPECT_EQ(Saver::GetInt("Gold"), 100);
        EXPECT_EQ(Saver::Get("Name"), "Backup");
        EXPECT_FALSE(engine::Device::QuitRequested());  // a release build carries on
    }
}

TEST_F(SaverTest, DamagedMainAndBackupOpenEmpty) {
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.name);
        Saver::ResetForTests();
        Saver::Set("Gold", 100);
        Saver::Set("Name", std::string("Both"));
        Saver::Save(true);
        // Both files hold the same table here and get the same damage, so neither can stand in for
        // the other.
        Saver::Save();
        WriteText(MainFile(), d.apply(ReadText(MainFile())));
        WriteText(BackupFile(), d.apply(ReadText(BackupFile())));
        Reload();
        EXPECT_EQ(Saver::GetInt("Gold"), 0);
        EXPECT_EQ(Saver::Get("Name"), "");
        EXPECT_TRUE(Saver::myData.empty());
    }
}

TEST_F(SaverTest, FailedReadKeepsWhatTheTableHeld) {
    Saver::Set("Gold", 100);
    Saver::Set("Name", std::string("Held"));
    Saver::Save();
    const Damage& emptied = kDamages[6];
    WriteText(MainFile(), emptied.apply(ReadText(MainFile())));
    Saver::ShowDebug = 1;
    // Opened without a reset, so the table still holds the values from before. A read that breaks
    // off must not leave it half replaced or empty.
    Saver::Open();  // main breaks off midway and there is no backup
    EXPECT_TRUE(engine::Log::Contains("Error: "));
    EXPECT_EQ(Saver::GetInt("Gold"), 100);
    EXPECT_EQ(Saver::Get("Name"), "Held");
}

TEST_F(SaverTest, DevelopmentBuildLogsRejectedFileAndQuits) {
    struct Case {
        const char* name;
        std::string text;
        const char* line;
    };
    // In the logged tag, 000 marks a first line that is no number and 111 a number that does not
    // match the body. The word after it says whether the file was the backup.
    const Case cases[] = {
        {"unreadable number", "oops\nbody\n", "SaverFailed000False: oops\nbody\n"},
        {"wrong number", "12\nbody\n", "SaverFailed111False: 12\nbody\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Saver::ResetForTests();
        engine::Log::Clear();
        engine::Device::ResetQuit();
        engine::Device::SetDevelopmentBuild(true);
        WriteText(MainFile(), c.text);
        WriteText(BackupFile(), "bad backup\n\n");
        Saver::Open();
        EXPECT_TRUE(engine::Log::Contains(c.line));
        EXPECT_TRUE(engine::Log::Contains("SaverFailed000True: bad backup\n\n"));
        EXPECT_TRUE(engine::Device::QuitRequested());
        EXPECT_TRUE(Saver::myData.empty());

        engine::Device::SetDevelopmentBuild(false);
        engine::Device::ResetQuit();
        engine::Log::Clear();
        Saver::ResetForTests();
        // The same two bad files are still on the disk, so the missing tag and the missing quit
        // request come from the build flag alone.
        Saver::Open();
        EXPECT_FALSE(engine::Log::Contains("SaverFailed"));
        EXPECT_FALSE(engine::Device::QuitRequested());
    }
}

TEST_F(SaverTest, DebugOutputDescribesSaveAndVerify) {
    Saver::ShowDebug = 1;
    Saver::Set("A", 1);
    Saver::Set("B", std::string("two"));
    Saver::Save();
    // This message counts entries: two keys give 2, although the body holds four chunks.
    EXPECT_TRUE(engine::Log::Contains("Saved 2 chunks (length: "));
    EXPECT_TRUE(engine::Log::Contains(") producing hash ("));
    Reload();
    Saver::ShowDebug = 1;
    Saver::Open();
    EXPECT_TRUE(engine::Log::Contains("Passed Verify"));
}

TEST_F(SaverTest, SaveInterruptedBeforeRenameKeepsPreviousFile) {
    for (bool backup : {false, true}) {
        SCOPED_TRACE(backup ? "backup" : "main");
        const fs::path file = backup ? BackupFile() : MainFile();
        Saver::ResetForTests();
        Saver::Set("Gold", 100);
        Saver::Save(backup);
        const std::string before = ReadText(file);

        Saver::Set("Gold", 999);
        // Makes the save stop after the temporary file is written and before it is renamed over
        // the real one, as a crash at that moment would.
        Saver::TestFailBeforeRename = true;
        Saver::Save(backup);
        EXPECT_EQ(ReadText(file), before);
        EXPECT_TRUE(Saver::needsSave()) << "an unfinished save must not count as saved";

        Saver::ResetForTests();
        // Opens the file under test directly, so the backup pass does not go through the main file
        // first.
        Saver::Open(backup);
        EXPECT_EQ(Saver::GetInt("Gold"), 100);

        // The leftover temporary file does not get in the way of the next real save.
        Saver::Set("Gold", 999);
        Saver::Save(backup);
        Saver::ResetForTests();
        Saver::Open(backup);
        EXPECT_EQ(Saver::GetInt("Gold"), 999);
    }
}

// A save that cannot be written (a missing folder, a full disk) keeps the previous file whole
// and saverState as it was; the player sees nothing, the log gets one warning per failure.
TEST_F(SaverTest, FailedSavesKeepThePreviousFileAndWarnOncePerFailure) {
    Saver::Set("Gold", 5);
    // The folder does not exist, so the temporary file cannot even be created.
    Saver::ThePath = (dir / "gone" / "deeper").string();
    engine::Log::Clear();
    Saver::Save();
    // State 2 is what the Set left behind; the failed save must not move it to 1.
    EXPECT_EQ(Saver::saverState, 2);
    ASSERT_EQ(engine::Log::Lines().size(), 1u);
    EXPECT_EQ(engine::Log::Lines()[0].level, engine::LogLevel::Warning);
    EXPECT_FALSE(fs::exists(MainFile()));

    // A full disk: the temporary file lands on a device that takes nothing.
    ASSERT_TRUE(fs::exists("/dev/full"));
    Saver::ThePath = dir.string();
    Saver::Save();
    const std::string before = ReadText(MainFile());
    Saver::Set("Gold", 6);
    engine::Log::Clear();
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The link has the name of the temporary file, so the save writes into the full device. It
        // is made anew on each pass because the failed save removes it, and create_symlink would
        // throw if it were still there.
        fs::create_symlink("/dev/full", dir / "faults.def.tmp");
        Saver::Save();
        EXPECT_FALSE(fs::exists(dir / "faults.def.tmp")) << "a failed save leaves no temporary file";
    }
    EXPECT_EQ(ReadText(MainFile()), before);
    EXPECT_TRUE(Saver::needsSave());
    size_t warnings = 0;
    for (const auto& line : engine::Log::Lines()) warnings += line.level == engine::LogLevel::Warning;
    EXPECT_EQ(warnings, 2u);
    EXPECT_TRUE(engine::Log::Contains("No space left on device"));
    Reload();
    EXPECT_EQ(Saver::GetInt("Gold"), 5);
}

// A main file that fails verification with no good backup is moved aside before the new
// player's first save, so what it held is still on the disk.
TEST_F(SaverTest, ADamagedMainWithoutAGoodBackupIsKeptAside) {
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.name);
        // Emptying the folder lets the names of the kept files start again without a number for
        // each kind of damage.
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        Saver::ResetForTests();
        Saver::Set("Gold", 700);
        Saver::Save();
        const std::string damaged = d.apply(ReadText(MainFile()));
        WriteText(MainFile(), damaged);
        Reload();
        EXPECT_EQ(Saver::GetInt("Gold"), 0);
        Saver::Set("Gold", 1);
        // This save would overwrite the damaged main file, so the store has to move it aside
        // first.
        Saver::Save();
        EXPECT_EQ(ReadText(dir / "faults.def.rejected"), damaged);
        EXPECT_TRUE(engine::Log::Contains("faults.def.rejected"));

        // A second damaged file does not replace the first one kept.
        WriteText(MainFile(), damaged);
        Reload();
        Saver::Save();
        // The name without a number is taken, so the second file gets the suffix .1 and the first
        // stays as it was.
        EXPECT_EQ(ReadText(dir / "faults.def.rejected.1"), damaged);
    }
    // A good backup stands in: nothing is moved.
    for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    Saver::ResetForTests();
    Saver::Set("Gold", 9);
    Saver::Save(true);
    // One line that is no number fails the check, and the backup holding 9 is loaded in its place.
    WriteText(MainFile(), "garbage\n");
    Reload();
    EXPECT_EQ(Saver::GetInt("Gold"), 9);
    EXPECT_FALSE(fs::exists(dir / "faults.def.rejected"));
}

TEST_F(SaverTest, SaveBeforeAnyAccessKeepsTheFileContent) {
    Saver::Set("Gold", 300);
    Saver::Save();
    Saver::ResetForTests();
    // The table has not been loaded at this point, so the save has to open the existing file
    // first; otherwise an empty table would go into the backup.
    Saver::Save(true);  // e.g. the timed backup firing before anything was read
    Reload();
    EXPECT_EQ(Saver::GetInt("Gold"), 300);
    Saver::ResetForTests();
    // Reads the backup itself, to show that it received the loaded value and that the main file
    // was not merely left alone.
    Saver::Open(true);
    EXPECT_EQ(Saver::GetInt("Gold"), 300);
}

}  // namespace
