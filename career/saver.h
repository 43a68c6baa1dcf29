// The save store: every persistent value of the game (gold, experience, season, playoffs,
// equipment, settings, prize times, achievement progress, tunes) under its own text key, in
// one process-wide table that is loaded from "faults.def" in the private files directory and
// written back when a caller asks, with a backup copy "2faults.def".
//
// The file is two lines: a verification number, then the scrambled keys and encoded values
// joined by grave accents. Keys are scrambled and numbers stored in a scrambled form so that
// a casual edit is noticed; this keeps honest players honest and is not protection against a
// determined one.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/datetime.h"

class Saver {
public:
    // ---- state (class-wide, there is no instance) ----
    static std::unordered_map<std::string, std::string> myData;  // key -> stored (encoded) text
    static std::string fileName;           // "faults.def"; the backup is "2" + fileName
    static int32_t saverState;             // 0 not opened, 1 opened and unchanged, 2 changed
    static const std::string SettingsDeviceID;  // seeds the verification number; never changes
    static int32_t ShowDebug;              // above 0: the store logs its internals
    static std::string ThePath;            // directory of the save files, set by every open

    // ---- typed reads (each opens the store on first use) ----
    static std::string Get(const std::string& key);          // raw stored text, "" when absent
    // A stored value that does not read as its type (a hand-edited file can still verify)
    // gives the type's default and one warning naming the key; nothing is thrown.
    static int32_t GetInt(const std::string& key);           // 0 when absent or unreadable
    static std::optional<int32_t> TryGetInt(const std::string& key);  // none when absent or unreadable
    static float GetFloat(const std::string& key);           // 0 when absent or unreadable
    static bool GetBoolean(const std::string& key);          // false when absent or unreadable
    // GetInt held within [low, high], for values that index a table, pick a picture or drive
    // a price or a loop; a value outside is held to the nearer end, logged and stored back.
    static int32_t GetIntIn(const std::string& key, int32_t low, int32_t high);
    static engine::DateTime GetDate(const std::string& key); // 1/1/2011 1:00:00 AM by default

    // ---- writes (each marks the store changed; nothing reaches the disk before Save) ----
    static void Set(const std::string& key, const std::string& text);  // "" removes the key
    static void Set(const std::string& key, const char* text);         // null or "" removes
    static void Set(const std::string& key, int32_t value);
    static void Set(const std::string& key, bool value);  // fresh random number of that parity
    static void Set(const std::string& key, float value);
    static void Set(const std::string& key, const engine::DateTime& value);  // "en-US" text
    static void SetFloat(const std::string& key, float value);
    static void SetInt(const std::string& key, float value);  // nearest whole, ties to even

    // ---- file ----
    static void Open();                   // the main file
    static void Open(bool OpenBackup);    // main or backup; a rejected main falls back, and a
                                          // damaged file nothing replaced is kept as ".rejected"
    static void Save();                   // the main file
    static void Save(bool IsBackup);      // main or backup; a failure logs one warning
    static void VerifySaver();            // opens when not opened yet
    static bool isOpen();
    static bool needsSave();
    static std::string GetPath();

    // ---- key scrambling (exact inverses for key characters of code 32 to 125) ----
    static std::string obfuscate(std::string_view key);
    static std::string defuscate(std::string_view scrambled);

    // ---- tests ----
    static void ResetForTests();          // empty table, not opened, hooks off
    // When set, Save writes the temporary file and then stops short of the rename, as a
    // process killed mid-save would; the previous save file must stay intact.
    static bool TestFailBeforeRename;
};
