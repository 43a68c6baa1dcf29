#include "career/saver.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/device.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/text.h"

std::unordered_map<std::string, std::string> Saver::myData;
std::string Saver::fileName = "faults.def";
int32_t Saver::saverState = 0;
const std::string Saver::SettingsDeviceID = "k7E30B9A41DC";
int32_t Saver::ShowDebug = 0;
std::string Saver::ThePath;
bool Saver::TestFailBeforeRename = false;

namespace {

// Fixed scrambler constants; changing them orphans every save file.
constexpr int64_t kIntAdd = 23;        // integers are stored as (v + kIntAdd) * kIntMul
constexpr int64_t kIntMul = 7;
constexpr float kFloatAdd = 11.0f;     // floats are stored as (v + kFloatAdd) * kFloatMul
constexpr float kFloatMul = 4.0f;
constexpr int kBoolLow = 100;          // booleans draw from [kBoolLow, kBoolHigh) before parity
constexpr int kBoolHigh = 999;
constexpr int kKeyOut = 41;            // key scrambling offset
constexpr int kKeyBack = 9483;         // its inverse offset (also keeps long keys non-negative)
constexpr uint32_t kVerify[5] = {31, 17, 3, 7, 1009};

constexpr char kSeparator = '`';
constexpr char kSeparatorStandIn = char(30);  // a scrambled key never holds the separator
constexpr std::string_view kEscapedSeparator = "-_-_X_-_-";

const engine::DateTime kDefaultDate = engine::DateTime::Make(2011, 1, 1, 1, 0, 0);

// The first character of a text as a UTF-16 code unit (a high surrogate above the BMP), which
// is the unit the verification number has always summed.
uint32_t FirstCodeUnit(std::string_view s) {
    const unsigned char b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return b0;
    size_t len;
    uint32_t cp;
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; }
    else return 0xFFFD;
    if (s.size() < len) return 0xFFFD;
    for (size_t k = 1; k < len; ++k) {
        const unsigned char b = static_cast<unsigned char>(s[k]);
        if ((b & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (b & 0x3F);
    }
    return cp >= 0x10000 ? 0xD800 + ((cp - 0x10000) >> 10) : cp;
}

// The length of UTF-8 text in UTF-16 code units: one per sequence, two for four-byte ones.
uint32_t Utf16Length(std::string_view s) {
    uint32_t n = 0;
    for (char ch : s) {
        const unsigned char b = static_cast<unsigned char>(ch);
        if ((b & 0xC0) != 0x80) n += b >= 0xF0 ? 2 : 1;
    }
    return n;
}

// The character-code sum of the fixed device text, where every verification sum starts.
uint32_t DeviceIdSum() {
    uint32_t sum = 0;
    for (char ch : Saver::SettingsDeviceID) sum += static_cast<unsigned char>(ch);
    return sum;
}

// The verification number of a body, in 32-bit arithmetic that wraps around.
int32_t VerificationNumber(uint32_t sum, uint32_t chunks, uint32_t length) {
    uint32_t v = sum * kVerify[0] + (chunks * kVerify[1] + kVerify[2]) * (length + kVerify[3]) +
                 kVerify[4];
    return static_cast<int32_t>(v);
}

// Replaces every non-overlapping occurrence of `from`, left to right.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
        out.append(text.substr(pos, hit - pos));
        out.append(to);
    }
    out.append(text.substr(pos));
    return out;
}

// The form a value takes in the file: a value with a line feed would break the two-line
// format and is written as "0"; grave accents would break the chunks and are spelled out.
std::string EscapeValue(const std::string& value) {
    if (value.find('\n') != std::string::npos) return "0";
    return ReplaceAll(value, std::string_view(&kSeparator, 1), kEscapedSeparator);
}

std::string FilePath(bool backup) {
    std::string dir = Saver::ThePath.empty() ? engine::Device::PrivateFilesDir() : Saver::ThePath;
    return dir + "/" + (backup ? "2" : "") + Saver::fileName;
}

// Keys whose unreadable value was already reported, so a value read every frame warns once.
std::set<std::string>& WarnedKeys() {
    static std::set<std::string> keys;
    return keys;
}

void WarnUnreadable(const std::string& key, std::string_view stored, const char* kind) {
    if (!WarnedKeys().insert(key).second) return;
    engine::Log::Warning(fmt::format("Saver: '{}' holds '{}', which is not {}; using 0", key, stored.substr(0, 64), kind));
}

// How one attempt to load a file ended.
enum class Loaded {
    Verified,  // the table now holds the file
    Missing,   // no file (a first launch): nothing to keep
    Damaged,   // a file that did not read or verify: it must not be overwritten unseen
};

// A development build stops on a rejected file so that whoever broke it sees what it held.
void ReportRejected(const char* code, bool openBackup, const std::string& text) {
    if (!engine::Device::IsDevelopmentBuild()) return;
    engine::Log::Error(std::string(code) + (openBackup ? "True" : "False") + ": " + text);
    engine::Device::Quit();
}

// A read failure: optional debug line; the table and saverState stay as they were.
Loaded FailedRead(const std::string& message) {
    if (Saver::ShowDebug > 0) engine::Log::Info("Error: " + message);
    return Loaded::Damaged;
}

// Loads one file into the table (see Saver::Open for what each failure leaves behind).
Loaded LoadFile(bool backup) {
    const std::string path = FilePath(backup);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        if (Saver::ShowDebug > 0) engine::Log::Info("Error: Could not open file '" + path + "'");
        return Loaded::Missing;
    }
    std::string text, error;
    if (!engine::files::ReadWholeFile(path, text, &error)) return FailedRead(error);

    const size_t eol = text.find('\n');
    const std::optional<int32_t> stored =
        engine::text::ParseInt(engine::text::Trim(std::string_view(text).substr(0, eol)));
    if (!stored) {
        ReportRejected("SaverFailed000", backup, text);
        Saver::myData.clear();
        return Loaded::Damaged;
    }
    if (eol == std::string::npos || eol + 1 >= text.size()) return FailedRead("The second line is missing");
    const size_t eol2 = text.find('\n', eol + 1);
    const std::string_view body =
        std::string_view(text).substr(eol + 1, eol2 == std::string::npos ? eol2 : eol2 - eol - 1);
    const std::vector<std::string> chunks = engine::text::Split(body, kSeparator);

    // Entries go to a scratch table, so a file that breaks off midway leaves the store as it was.
    std::unordered_map<std::string, std::string> loaded;
    uint32_t sum = DeviceIdSum();
    for (size_t i = 0; i + 1 < chunks.size(); i += 2) {
        const std::string& value = chunks[i + 1];
        if (value.empty()) return FailedRead(fmt::format("Chunk {} has no first character", i + 1));
        sum += FirstCodeUnit(value);
        loaded[Saver::defuscate(chunks[i])] = value.size() > 8 ? ReplaceAll(value, kEscapedSeparator, "`") : value;
    }

    const uint32_t length = Utf16Length(body);
    const int32_t computed = VerificationNumber(sum, uint32_t(chunks.size()), length);
    if (computed != *stored) {
        if (Saver::ShowDebug > 0)
            engine::Log::Info(fmt::format(
                "Failed Verify: key ({}) chunks ({}) length ({}) gives ({}), file has ({})",
                int32_t(sum), chunks.size(), length, computed, *stored));
        ReportRejected("SaverFailed111", backup, text);
        Saver::myData.clear();
        if (backup) Saver::saverState = 1;  // a rejected backup still opens the store, empty
        return Loaded::Damaged;
    }
    if (Saver::ShowDebug > 0) engine::Log::Info("Passed Verify");
    Saver::myData = std::move(loaded);
    Saver::saverState = 1;
    WarnedKeys().clear();
    return Loaded::Verified;
}

// A damaged file that nothing could be loaded from is kept under another name before the
// next save writes the new player's table over it.
void KeepDamaged(bool backup) {
    const std::string path = FilePath(backup);
    const std::string kept = engine::files::MoveAside(path, ".rejected");
    if (kept.empty())
        engine::Log::Warning(fmt::format("Saver: '{}' did not load and could not be moved aside", path));
    else
        engine::Log::Warning(fmt::format("Saver: '{}' did not load; it is kept as '{}'", path, kept));
}

}  // namespace

// ---- typed reads ----

// The raw stored text of a key, whatever type wrote it.
std::string Saver::Get(const std::string& key) {
    VerifySaver();
    auto it = myData.find(key);
    return it == myData.end() ? std::string() : it->second;
}

// A stored integer. Stored forms are computed in 64 bits, so every 32-bit value survives. A
// value that does not read (an edited file still verifies: only the first character of each
// value is counted) gives 0 and one warning naming the key.
int32_t Saver::GetInt(const std::string& key) {
    if (std::optional<int32_t> v = TryGetInt(key)) return *v;
    auto it = myData.find(key);
    if (it != myData.end()) WarnUnreadable(key, it->second, "a stored 32-bit whole number");
    return 0;
}

// The stored integer, or none when the key is absent or its text does not decode to 32 bits.
std::optional<int32_t> Saver::TryGetInt(const std::string& key) {
    VerifySaver();
    auto it = myData.find(key);
    if (it == myData.end()) return std::nullopt;
    const std::optional<int64_t> stored = engine::text::ParseInt64(it->second);
    if (!stored) return std::nullopt;
    const int64_t value = *stored / kIntMul - kIntAdd;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(value);
}

// A stored integer held within [low, high]: a value outside (an edited file) is held to the
// nearer end, reported once and stored back, so every later read agrees with this one.
int32_t Saver::GetIntIn(const std::string& key, int32_t low, int32_t high) {
    const int32_t value = GetInt(key);
    if (value >= low && value <= high) return value;
    const int32_t held = engine::text::Clamp(value, low, high, fmt::format("Saver: '{}'", key));
    Set(key, held);
    return held;
}

// A stored float; an unreadable or non-finite value gives 0 and one warning naming the key.
float Saver::GetFloat(const std::string& key) {
    VerifySaver();
    auto it = myData.find(key);
    if (it == myData.end()) return 0.0f;
    const std::optional<float> stored = engine::text::ParseFloat(it->second);
    if (!stored) {
        WarnUnreadable(key, it->second, "a stored number");
        return 0.0f;
    }
    const float value = *stored / kFloatMul - kFloatAdd;
    if (!std::isfinite(value)) {
        WarnUnreadable(key, it->second, "a stored number");
        return 0.0f;
    }
    return value;
}

// A stored boolean: odd numbers are true.
bool Saver::GetBoolean(const std::string& key) {
    return GetInt(key) % 2 == 1;
}

// A stored date and time; the game's epoch when absent or unreadable.
engine::DateTime Saver::GetDate(const std::string& key) {
    std::string text = Get(key);
    engine::DateTime value;
    if (text.empty() || !engine::ParseEnUs(text, value)) return kDefaultDate;
    return value;
}

// ---- writes ----

// Stores a text; an empty text removes the key.
void Saver::Set(const std::string& key, const std::string& text) {
    VerifySaver();
    WarnedKeys().erase(key);
    if (text.empty()) myData.erase(key);
    else myData[key] = text;
    saverState = 2;
}

// Stores a C text; a null pointer removes the key like an empty text.
void Saver::Set(const std::string& key, const char* text) {
    Set(key, text ? std::string(text) : std::string());
}

// Stores an integer in its scrambled form.
void Saver::Set(const std::string& key, int32_t value) {
    Set(key, fmt::format("{}", (int64_t(value) + kIntAdd) * kIntMul));
}

// Stores a boolean as a fresh random number whose parity is the value.
void Saver::Set(const std::string& key, bool value) {
    int r = engine::Random::Range(kBoolLow, kBoolHigh);
    if ((r % 2 == 1) != value) r += 1;
    Set(key, int32_t(r));
}

// Stores a float in its scrambled form, as the shortest text that reads back the same.
void Saver::Set(const std::string& key, float value) {
    Set(key, fmt::format("{}", (value + kFloatAdd) * kFloatMul));
}

// Stores a date and time as its "en-US" text.
void Saver::Set(const std::string& key, const engine::DateTime& value) {
    Set(key, engine::FormatEnUs(value));
}

void Saver::SetFloat(const std::string& key, float value) { Set(key, value); }

// Stores a float rounded to the nearest integer, halves to even; beyond the 32-bit range it
// saturates and a NaN stores 0, where a bare conversion would be undefined.
void Saver::SetInt(const std::string& key, float value) {
    float r = std::nearbyint(value);
    int32_t v;
    if (std::isnan(r)) v = 0;
    else if (r >= 2147483648.0f) v = std::numeric_limits<int32_t>::max();
    else if (r < -2147483648.0f) v = std::numeric_limits<int32_t>::min();
    else v = static_cast<int32_t>(r);
    Set(key, v);
}

// ---- file ----

void Saver::Open() { Open(false); }

// Loads the main or backup file into the table, falling back to the backup when the main
// file is missing, unreadable or fails verification. A damaged file that neither it nor its
// backup could stand in for is moved aside ("faults.def.rejected"), so that the first save of
// the fresh table does not destroy what the player had.
void Saver::Open(bool OpenBackup) {
    ThePath = engine::Device::PrivateFilesDir();
    const Loaded result = LoadFile(OpenBackup);
    if (OpenBackup) {
        if (result == Loaded::Damaged) KeepDamaged(true);
        return;
    }
    if (result == Loaded::Verified) return;
    const Loaded backup = LoadFile(true);
    if (backup == Loaded::Damaged) KeepDamaged(true);
    if (result == Loaded::Damaged && backup != Loaded::Verified) KeepDamaged(false);
}

void Saver::Save() { Save(false); }

// Writes the whole table to the main or backup file. A failed write leaves both the previous
// file and saverState as they were; the player sees nothing, the log gets one warning.
void Saver::Save(bool IsBackup) {
    // Saving a store that was never opened would write an empty table over the player's file.
    VerifySaver();
    uint32_t sum = DeviceIdSum();
    std::string body;
    bool first = true;
    for (const auto& [key, value] : myData) {
        std::string escaped = EscapeValue(value);
        if (!first) body += kSeparator;
        first = false;
        body += obfuscate(key);
        body += kSeparator;
        body += escaped;
        sum += FirstCodeUnit(escaped);
    }
    const int32_t number =
        VerificationNumber(sum, uint32_t(2 * myData.size()), Utf16Length(body));
    std::string error;
    if (!engine::files::WriteFileSafely(FilePath(IsBackup), fmt::format("{}\n{}\n", number, body), &error,
                                        TestFailBeforeRename)) {
        engine::Log::Warning("Saver: the save did not reach the disk: " + error);
        return;
    }
    saverState = 1;
    if (ShowDebug > 0)
        engine::Log::Info(fmt::format("Saved {} chunks (length: {}) with key ({}) producing hash ({})",
                                      myData.size(), Utf16Length(body), int32_t(sum), number));
}

// Opens the store on its first use, and again after every open that failed.
void Saver::VerifySaver() {
    if (saverState == 0) Open();
}

bool Saver::isOpen() { return saverState > 0; }
bool Saver::needsSave() { return saverState == 2; }
std::string Saver::GetPath() { return ThePath; }

// ---- key scrambling ----

// Scrambles a key into the printable range, never producing the chunk separator.
std::string Saver::obfuscate(std::string_view key) {
    const int length = int(key.size());
    std::string out(key.size(), ' ');
    for (size_t i = 0; i < key.size(); ++i) {
        int c = static_cast<unsigned char>(key[i]);
        int code = (length + c + kKeyOut) % 94 + 32;
        out[i] = code == kSeparator ? kSeparatorStandIn : char(code);
    }
    return out;
}

// Recovers a key scrambled by obfuscate.
std::string Saver::defuscate(std::string_view scrambled) {
    const int length = int(scrambled.size());
    std::string out(scrambled.size(), ' ');
    for (size_t i = 0; i < scrambled.size(); ++i) {
        int c = static_cast<unsigned char>(scrambled[i]);
        if (c == kSeparatorStandIn) c = kSeparator;
        out[i] = char((c - length + kKeyBack) % 94 + 32);
    }
    return out;
}

// ---- tests ----

void Saver::ResetForTests() {
    myData.clear();
    saverState = 0;
    ShowDebug = 0;
    ThePath.clear();
    TestFailBeforeRename = false;
    WarnedKeys().clear();
}
