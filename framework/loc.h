// Loc: the one dictionary of shown texts, loaded from the language file of the interface
// language. Keys are case-insensitive; values keep their case. Texts may carry placeholders
// ("_XXX_", "_YYY_", "_ZZZ_") and menu texts name their keys inline between double quotes.
#pragma once
#include <string>
#include <unordered_map>

class Loc {
public:
    Loc() = delete;

    static inline std::unordered_map<std::string, std::string> LocalizationDictionary{};
    static inline bool ShowWarnings = false;

    static void LoadResource();                          // the file of Settings::Language
    static void LoadResource(const std::string& value);  // the file at this resource path
    // Empties the dictionary and fills it from the text of one language file; `name` is the
    // file's resource name for the duplicate-key warning.
    static void LoadLanguage(const std::string& asset, const std::string& name = "");

    static std::string L(const std::string& key);
    static std::string L(const std::string& key, const std::string& Rep0);
    static std::string L(const std::string& key, const std::string& Rep0, const std::string& Rep1);
    static std::string L(const std::string& key, const std::string& Rep0, const std::string& Rep1,
                         const std::string& Rep2);
    static std::string ReplaceValue(const std::string& WorkingString, const std::string& Rep0);
    static std::string ReplaceValue(const std::string& WorkingString, const std::string& Rep0, const std::string& Rep1);
    static std::string ReplaceValue(const std::string& WorkingString, const std::string& Rep0, const std::string& Rep1,
                                    const std::string& Rep2);
    static std::string ReplaceValueExecute(const std::string& WorkingString, const std::string& OriginalBit,
                                           const std::string& ReplacementBit);
    static bool ContainsL(const std::string& key);

    // Replaces every key quoted inline in a menu text by its localized text, upper-casing the
    // whole text when the key is written in capitals.
    static std::string ReplaceInlineKeys(std::string text);
};
