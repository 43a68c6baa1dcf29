// The game's language files and the list of their keys (assets/Localization/KEYS.md), for
// the tests that check shown texts: load a language the way the game does, read a file's
// raw lines, and read the key list.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/loc.h"
#include "framework/settings.h"
#include "platform/resources.h"

namespace language_files {

inline std::filesystem::path Folder() { return std::filesystem::path(QV_ASSETS_DIR) / "Localization"; }

inline std::filesystem::path File(const std::string& language) {
    return Folder() / language / "Localizable.txt";
}

inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// One language's dictionary (keys lower-cased) as the game loads it: by the interface
// language from the assets folder. The loader's own state is put back afterwards.
inline std::unordered_map<std::string, std::string> Load(const std::string& language) {
    const std::string oldRoot = engine::Resources::Root();
    const std::string oldLanguage = Settings::Language;
    auto oldDictionary = Loc::LocalizationDictionary;
    engine::Resources::SetRoot(QV_ASSETS_DIR);
    Settings::Language = language;
    Loc::LoadResource();
    auto loaded = Loc::LocalizationDictionary;
    Loc::LocalizationDictionary = std::move(oldDictionary);
    Settings::Language = oldLanguage;
    engine::Resources::SetRoot(oldRoot);
    return loaded;
}

// One row of the key list: the key as written, its kind (button, head, text...) and where
// the game shows it.
struct ListedKey {
    std::string key, kind, usedBy;
};

// The rows of the key table in KEYS.md: lines that start with "| `"; the key is the text
// between the first pair of backquotes.
inline std::vector<ListedKey> ListedKeys() {
    std::vector<ListedKey> keys;
    for (const std::string& line : Lines(ReadText(Folder() / "KEYS.md"))) {
        if (line.rfind("| `", 0) != 0) continue;
        size_t end = line.find('`', 3);
        if (end == std::string::npos) continue;
        std::vector<std::string> cells;
        size_t pos = end + 1;
        while ((pos = line.find('|', pos)) != std::string::npos && pos + 1 < line.size()) {
            size_t next = line.find('|', pos + 1);
            std::string cell = line.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
            cell.erase(0, cell.find_first_not_of(' '));
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
            pos = next == std::string::npos ? line.size() : next;
        }
        keys.push_back({line.substr(3, end - 3), cells.size() > 0 ? cells[0] : "", cells.size() > 1 ? cells[1] : ""});
    }
    return keys;
}

}  // namespace language_files
