// Every text the code or the game scene asks the localizer for has a line in every language.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "language_files.h"
#include "launch/app.h"

namespace fs = std::filesystem;

namespace {
// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes of UTF-8 text can be where char is signed.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// String literals passed straight to the localizer in the game's sources: Loc::L("Key"...),
// Localize("Key").
std::set<std::string> KeysInCode() {
    // Looks only at the .cpp and .h files directly inside each folder, not in folders below it. A
    // set is used because the same key is often asked for in several places.
    std::set<std::string> keys;
    const fs::path root = fs::path(QV_ASSETS_DIR).parent_path();
    for (const char* folder : {"framework", "match", "career", "services", "ads", "launch"}) {
        if (!fs::exists(root / folder)) continue;
        for (const auto& e : fs::directory_iterator(root / folder)) {
            if (e.path().extension() != ".cpp" && e.path().extension() != ".h") continue;
            std::string text = language_files::ReadText(e.path());
            for (const std::string call : {"Loc::L(\"", "Localize(\""}) {
                for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
                    // The call text ends with the opening quote, so the key starts right after it.
                    // With Loc::L("Gold") found at 100, the start is 108, the end is 112 and the
                    // key is "Gold". Calls that pass a variable do not match and are not
                    // collected.
                    size_t start = at + call.size(), end = text.find('"', start);
                    if (end != std::string::npos) keys.insert(text.substr(start, end - start));
                }
            }
        }
    }
    return keys;
}

// Inline keys of the scene's texts: every run between a pair of double quotes.
void CollectSceneKeys(const nlohmann::json& j, std::set<std::string>& keys) {
    // Walks the whole document, so texts in nested children and components are found at any depth.
    if (j.is_object()) {
        if (j.value("type", std::string()) == "Text" && j.contains("text") && j["text"].is_string()) {
            std::string t = j["text"].get<std::string>();
            // In the text "Best": 10 "Goals" the quotes at 0 and 5 give Best. The search goes on
            // after 5, so the part between the two pairs is not taken for a key, and 11 and 17
            // give Goals. An empty pair is skipped and a quote without a partner ends the loop.
            for (size_t open = t.find('"'); open != std::string::npos;) {
                size_t close = t.find('"', open + 1);
                if (close == std::string::npos) break;
                if (close > open + 1) keys.insert(t.substr(open + 1, close - open - 1));
                open = t.find('"', close + 1);
            }
        }
        for (auto& [k, v] : j.items()) CollectSceneKeys(v, keys);
    } else if (j.is_array()) {
        for (auto& v : j) CollectSceneKeys(v, keys);
    }
}

std::set<std::string> KeysInScene() {
    std::set<std::string> keys;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(QV_ASSETS_DIR) / "scenes")) {
        if (e.path().extension() != ".json") continue;
        // The last argument turns parse exceptions off, so malformed text gives a discarded value,
        // which adds no keys.
        auto doc = nlohmann::json::parse(language_files::ReadText(e.path()), nullptr, false);
        if (!doc.is_discarded()) CollectSceneKeys(doc, keys);
    }
    return keys;
}
}  // namespace

TEST(LanguageCoverage, EveryKeyTheGameAsksForIsInEveryLanguage) {
    std::set<std::string> wanted = KeysInCode();
    // A wrong path or an empty scan would leave few keys to look for and let the test pass for
    // nothing, so it stops here unless more than ten were found.
    ASSERT_GT(wanted.size(), 10u) << "the source scan found too little to be trusted";
    std::set<std::string> scene = KeysInScene();
    wanted.insert(scene.begin(), scene.end());
    for (const auto& a : App::Achievements) {
        wanted.insert(a.Name);
        wanted.insert(a.Description);
    }
    for (const std::string& language : App::SupportedLanguages) {
        // Keys are looked up in lower case, so the dictionary must hold them that way. Each
        // missing key is reported with its language, and the loop goes on to list the rest.
        auto dictionary = language_files::Load(language);
        for (const std::string& key : wanted)
            EXPECT_TRUE(dictionary.count(Lower(key))) << language << " lacks \"" << key << "\"";
    }
}
