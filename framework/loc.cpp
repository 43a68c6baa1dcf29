#include "framework/loc.h"

#include <optional>
#include <vector>

#include "framework/settings.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "platform/unicode.h"

using namespace engine;

namespace {
// The lines of a file written on any system: CR LF, a lone CR and LF all end a line.
std::vector<std::string> Lines(const std::string& asset) {
    std::string lf;
    lf.reserve(asset.size());
    for (size_t i = 0; i < asset.size(); ++i) {
        if (asset[i] != '\r') lf += asset[i];
        else if (i + 1 >= asset.size() || asset[i + 1] != '\n') lf += '\n';
    }
    return engine::text::Split(lf, '\n');
}
}  // namespace

void Loc::LoadResource() {
    const std::string& lang = Settings::Language;
    std::string first = "Localization/" + lang + "/" + lang;
    std::string second = "Localization/" + lang + "/Localizable";
    if (auto text = Resources::LoadText(first)) {
        LoadLanguage(*text, first);
    } else if (auto text2 = Resources::LoadText(second)) {
        LoadLanguage(*text2, second);
    } else {
        Log::Error("Missing localization file!");
    }
}

void Loc::LoadResource(const std::string& value) {
    if (auto text = Resources::LoadText(value)) {
        LoadLanguage(*text, value);
    } else {
        Log::Error("Missing localization file at " + value +
                   ". Did you mean to use the no-argument version of LoadResource()?");
    }
}

// One pair per line that has at least the key's two quotes; other lines are comments.
void Loc::LoadLanguage(const std::string& asset, const std::string& name) {
    LocalizationDictionary.clear();
    for (const std::string& line : Lines(asset)) {
        if (line.find('"') == std::string::npos) continue;
        // The parts between double quotes: part 1 is the key, part 3 the value.
        std::vector<std::string> parts = engine::text::Split(line, '"');
        // One or two quotes give no value to go with the key: no entry.
        if (parts.size() < 4) continue;
        std::string key = parts[1];
        std::string value = parts[3];  // up to the fourth quote, or the end of the line
        std::string lower = Unicode::ToLower(key);
        if (LocalizationDictionary.count(lower)) {
            Log::Warning("Duplicate key '" + key + "' in language file '" + name + "' detected.");
            Log::Error("Error: An item with the same key has already been added. - Key is: " + lower);
            continue;
        }
        LocalizationDictionary.emplace(lower, value);
    }
}

std::string Loc::L(const std::string& key) {
    auto it = LocalizationDictionary.find(Unicode::ToLower(key));
    if (it != LocalizationDictionary.end()) return it->second;
    if (ShowWarnings) Log::Warning("Couldn't find key " + key + " in language dictionary");
    return key;
}
std::string Loc::L(const std::string& key, const std::string& Rep0) { return ReplaceValue(L(key), Rep0); }
std::string Loc::L(const std::string& key, const std::string& Rep0, const std::string& Rep1) {
    return ReplaceValue(L(key), Rep0, Rep1);
}
std::string Loc::L(const std::string& key, const std::string& Rep0, const std::string& Rep1, const std::string& Rep2) {
    return ReplaceValue(L(key), Rep0, Rep1, Rep2);
}

std::string Loc::ReplaceValue(const std::string& w, const std::string& Rep0) {
    return ReplaceValueExecute(w, "_XXX_", Rep0);
}
std::string Loc::ReplaceValue(const std::string& w, const std::string& Rep0, const std::string& Rep1) {
    return ReplaceValueExecute(ReplaceValue(w, Rep0), "_YYY_", Rep1);
}
std::string Loc::ReplaceValue(const std::string& w, const std::string& Rep0, const std::string& Rep1,
                              const std::string& Rep2) {
    return ReplaceValueExecute(ReplaceValue(w, Rep0, Rep1), "_ZZZ_", Rep2);
}

std::string Loc::ReplaceValueExecute(const std::string& WorkingString, const std::string& OriginalBit,
                                     const std::string& ReplacementBit) {
    if (OriginalBit.empty() || WorkingString.find(OriginalBit) == std::string::npos) {
        Log::Error("Couldn't find " + OriginalBit + " in: " + WorkingString);
        return WorkingString;
    }
    std::string out;
    size_t pos = 0;
    for (size_t hit; (hit = WorkingString.find(OriginalBit, pos)) != std::string::npos; pos = hit + OriginalBit.size())
        out += WorkingString.substr(pos, hit - pos) + ReplacementBit;
    return out + WorkingString.substr(pos);
}

bool Loc::ContainsL(const std::string& key) { return LocalizationDictionary.count(Unicode::ToLower(key)) > 0; }

// Each pass replaces the first quoted key everywhere; a pass that changes nothing (an unpaired
// quote, or a value that is its own key) ends the substitution. A language file whose value
// brings its quoted key back with more around it would grow the text for ever: the passes
// are bounded, far above the few keys a menu text holds.
std::string Loc::ReplaceInlineKeys(std::string text) {
    constexpr int kMostPasses = 64;
    for (int pass = 0;; ++pass) {
        if (pass == kMostPasses) {
            Log::Warning("Inline keys of a menu text do not settle; the text is left as it is: " + text.substr(0, 64));
            break;
        }
        size_t a = text.find('"');
        if (a == std::string::npos) break;
        size_t b = text.find('"', a + 1);
        if (b == std::string::npos) break;
        std::string key = text.substr(a + 1, b - a - 1);
        std::string quoted = "\"" + key + "\"";
        std::string value = L(key);
        std::string next;
        size_t pos = 0;
        for (size_t hit; (hit = text.find(quoted, pos)) != std::string::npos; pos = hit + quoted.size())
            next += text.substr(pos, hit - pos) + value;
        next += text.substr(pos);
        std::u32string k = Unicode::ToUtf32(key);
        if (k.size() >= 2) {
            std::string second = Unicode::ToUtf8(std::u32string_view(k).substr(1, 1));
            if (Unicode::ToUpper(second) == second) next = Unicode::ToUpper(next);
        }
        if (next == text) break;
        text = std::move(next);
    }
    return text;
}
