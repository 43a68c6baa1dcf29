// Game resources by path without extension, below the assets folder (text files, pictures,
// sounds), and the platform's small preferences store.
#pragma once
#include <optional>
#include <string>

namespace engine {

namespace Resources {
void SetRoot(std::string assetsDir);  // the front end points this at the game's assets
const std::string& Root();
// "Localization/English/Localizable" finds Localizable.txt (then .json, .bytes, no extension).
std::optional<std::string> LoadText(const std::string& path);
// Pictures are PNG files; the generated ones live in the build's picture folder, which the
// front end adds with AddPictureRoot.
void AddPictureRoot(std::string dir);
bool PictureExists(const std::string& path);
std::string PictureFile(const std::string& path);  // full file name, "" when missing
bool PictureSize(const std::string& path, int& width, int& height);
// Sounds are WAV files under sounds/ in a picture-like search path (AddSoundRoot).
void AddSoundRoot(std::string dir);
void ClearSearchRoots();  // forget every added picture and sound folder (a new run starts clean)
std::string SoundFile(const std::string& clip);
float SoundLength(const std::string& clip);  // seconds; 0 when the clip is unknown
}  // namespace Resources

// The platform's preferences: a few keys that live outside the save store.
namespace Prefs {
void SetString(const std::string& key, const std::string& value);
std::string GetString(const std::string& key, const std::string& fallback = "");
void SetInt(const std::string& key, int value);
int GetInt(const std::string& key, int fallback = 0);
void SetFloat(const std::string& key, float value);
float GetFloat(const std::string& key, float fallback = 0);
bool HasKey(const std::string& key);
void DeleteKey(const std::string& key);
void DeleteAll();
void Save();    // written at once by every setter too; kept for symmetry with the store
void Reload();  // forget the cached copy (tests that change the private directory)
}  // namespace Prefs

}  // namespace engine
