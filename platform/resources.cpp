/*
 * Finds game files by name, reads picture sizes and sound lengths straight from their headers, and
 * keeps a small JSON preferences store. Picture and sound lookups share one search, which returns
 * an empty string on a miss, and the size and length readers stop on that. The search folders are
 * shared state and no result is cached, so a changed folder takes effect at the next lookup.
 * Preferences are loaded once into memory; getters read that copy, while setters and deletions
 * change it and then write the whole file.
 */
#include "platform/resources.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/device.h"
#include "platform/files.h"
#include "platform/log.h"

namespace engine {
namespace fs = std::filesystem;

namespace {
std::string g_root = "assets";
std::vector<std::string> g_pictureRoots;
std::vector<std::string> g_soundRoots;

// Binary mode keeps line endings as stored. An empty file still counts as read; out is left alone
// when the file can't be opened.
bool ReadFile(const fs::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// Searches the added roots (last added first), then the assets folder's own subfolder.
std::string FindFile(const std::vector<std::string>& roots, const char* assetsSub, const std::string& name,
                     const char* ext) {
    if (name.empty()) return "";
    // With an error code, is_regular_file answers false for a path it can't examine instead of
    // throwing.
    std::error_code ec;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        // The extension is appended as text, so a dot in the name survives: "a.b" becomes
        // "a.b.png".
        fs::path p = fs::path(*it) / (name + ext);
        if (fs::is_regular_file(p, ec)) return p.string();
    }
    fs::path p = fs::path(g_root) / assetsSub / (name + ext);
    return fs::is_regular_file(p, ec) ? p.string() : "";
}

// Least significant byte first: 10 27 00 00 (hex) gives 10000. The top byte is widened to unsigned
// before its shift, since 128 or more would not fit a signed int.
uint32_t Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint32_t Be32(const unsigned char* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
}  // namespace

namespace Resources {
void SetRoot(std::string dir) { g_root = std::move(dir); }
const std::string& Root() { return g_root; }

std::optional<std::string> LoadText(const std::string& path) {
    // The first file that opens wins, even an empty one, so a .txt hides a .json of the same name.
    for (const char* ext : {".txt", ".json", ".bytes", ""}) {
        std::string text;
        if (ReadFile(fs::path(g_root) / (path + ext), text)) return text;
    }
    return std::nullopt;
}

void AddPictureRoot(std::string dir) { g_pictureRoots.push_back(std::move(dir)); }

std::string PictureFile(const std::string& path) { return FindFile(g_pictureRoots, "pictures", path, ".png"); }

bool PictureExists(const std::string& path) { return !PictureFile(path).empty(); }

bool PictureSize(const std::string& path, int& width, int& height) {
    std::string file = PictureFile(path);
    if (file.empty()) return false;
    std::ifstream in(file, std::ios::binary);
    // A PNG opens with an 8-byte signature, then the IHDR chunk's length and type (8 bytes), which
    // puts the width at 16 and the height at 20, both big-endian.
    unsigned char head[24];
    if (!in.read(reinterpret_cast<char*>(head), 24)) return false;
    if (head[0] != 0x89 || head[1] != 'P' || head[2] != 'N' || head[3] != 'G') return false;
    width = int(Be32(head + 16));
    height = int(Be32(head + 20));
    return true;
}

void AddSoundRoot(std::string dir) { g_soundRoots.push_back(std::move(dir)); }

// The assets root stays, so lookups still reach its own subfolders.
void ClearSearchRoots() {
    g_pictureRoots.clear();
    g_soundRoots.clear();
}

std::string SoundFile(const std::string& clip) { return FindFile(g_soundRoots, "sounds", clip, ".wav"); }

// Reads the length from the WAV header: data bytes over the byte rate.
float SoundLength(const std::string& clip) {
    std::string file = SoundFile(clip);
    if (file.empty()) return 0;
    std::ifstream in(file, std::ios::binary);
    unsigned char riff[12];
    if (!in.read(reinterpret_cast<char*>(riff), 12) || std::string(reinterpret_cast<char*>(riff), 4) != "RIFF") return 0;
    uint32_t byteRate = 0;
    // Bounds the walk through the chunks, so a malformed file can't keep it going.
    for (int guard = 0; guard < 64; ++guard) {
        unsigned char chunk[8];
        if (!in.read(reinterpret_cast<char*>(chunk), 8)) return 0;
        std::string id(reinterpret_cast<char*>(chunk), 4);
        uint32_t size = Le32(chunk + 4);
        if (id == "fmt ") {
            std::vector<unsigned char> fmtChunk(size);
            if (!in.read(reinterpret_cast<char*>(fmtChunk.data()), size) || size < 16) return 0;
            byteRate = Le32(fmtChunk.data() + 8);
        } else if (id == "data") {
            // The samples are never read: 88200 data bytes at 176400 bytes per second give 0.5.
            // Data met before any format chunk gives 0.
            return byteRate ? float(size) / float(byteRate) : 0;
        } else {
            // RIFF pads odd chunks with a byte their size leaves out: size 5 skips 6.
            in.seekg(size + (size & 1), std::ios::cur);
        }
    }
    return 0;
}
}  // namespace Resources

namespace Prefs {
namespace {
bool g_loaded = false;
nlohmann::json g_store;

// The preferences as last written, read from the private directory on first use.
nlohmann::json& Current() {
    if (!g_loaded) {
        // Set before reading, so a missing file is not looked for again on every call.
        g_loaded = true;
        std::string text;
        // Parsing with exceptions off yields a discarded value on bad JSON. That, or a root that
        // isn't an object, becomes an empty object, which the keyed access below relies on.
        g_store = ReadFile(fs::path(Device::PrivateFilesDir()) / "prefs.json", text)
                      ? nlohmann::json::parse(text, nullptr, false)
                      : nlohmann::json::object();
        if (g_store.is_discarded() || !g_store.is_object()) g_store = nlohmann::json::object();
    }
    return g_store;
}
}  // namespace

// Written like the save store: a temporary file, flushed, then renamed over the old one, so a
// full disk or a crash keeps the previous preferences whole. Texts that are not valid UTF-8
// are written with replacement characters rather than failing the whole file.
void Save() {
    const std::string path = (fs::path(Device::PrivateFilesDir()) / "prefs.json").string();
    const std::string text = Current().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string error;
    // A failed write is only logged; the new value stays in memory and getters keep returning it
    // until a reload.
    if (!files::WriteFileSafely(path, text, &error)) Log::Warning("Preferences were not saved: " + error);
}
void SetString(const std::string& key, const std::string& value) {
    Current()[key] = value;
    Save();
}
std::string GetString(const std::string& key, const std::string& fallback) {
    auto& s = Current();
    auto it = s.find(key);
    return it != s.end() && it->is_string() ? it->get<std::string>() : fallback;
}
void SetInt(const std::string& key, int value) {
    Current()[key] = value;
    Save();
}
int GetInt(const std::string& key, int fallback) {
    auto& s = Current();
    auto it = s.find(key);
    if (it == s.end() || !it->is_number_integer()) return fallback;
    // The parser stores non-negative integers as unsigned, so they are compared as such; read as
    // signed, a huge one could turn negative and pass. 3000000000 exceeds the int maximum and
    // gives the fallback.
    if (it->is_number_unsigned()) {
        const auto v = it->get<uint64_t>();
        return v <= uint64_t(std::numeric_limits<int>::max()) ? int(v) : fallback;
    }
    const auto v = it->get<int64_t>();  // a hand-edited file may hold anything
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max() ? int(v) : fallback;
}
void SetFloat(const std::string& key, float value) {
    Current()[key] = value;
    Save();
}
float GetFloat(const std::string& key, float fallback) {
    auto& s = Current();
    auto it = s.find(key);
    // Integers are accepted too, so a value stored by SetInt can be read here.
    if (it == s.end() || !it->is_number()) return fallback;
    const double v = it->get<double>();
    // Checked while still a double, because narrowing a value outside float's range is undefined;
    // 1e300 gives the fallback.
    return std::isfinite(v) && std::fabs(v) <= double(std::numeric_limits<float>::max()) ? float(v) : fallback;
}
bool HasKey(const std::string& key) { return Current().contains(key); }
void DeleteKey(const std::string& key) {
    Current().erase(key);
    Save();
}
void DeleteAll() {
    Current() = nlohmann::json::object();
    Save();
}
// The old copy is replaced at the next access, which reads the file again.
void Reload() { g_loaded = false; }
}  // namespace Prefs

}  // namespace engine
