/*
 * Keeps the facts about the device in plain process-wide variables: front ends write them through
 * the setters, and the game reads them through the getters. The private files directory is worked
 * out anew on each call, so a changed override or package name takes effect at once. A single
 * random generator serves both Range overloads, which is why one Seed call makes the two
 * repeatable together.
 */
#include "platform/device.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <utility>

#include "platform/files.h"
#include "platform/log.h"

namespace engine {
namespace {
int g_width = 960, g_height = 640;
float g_dpi = 163.0f;
// While this is false, Safe() is computed from the current screen size and follows SetScreen; once
// set, g_safe stays as given even if the screen changes.
bool g_safeSet = false;
SafeArea g_safe;
std::string g_id = "headless-device";
std::string g_language = "English";
bool g_dev = false;
bool g_quit = false;
std::string g_filesOverride;
std::string g_package = "com.quorvane.football";

std::mt19937& Generator() {
    static std::mt19937 gen{std::random_device{}()};
    return gen;
}
}  // namespace

namespace Device {
int ScreenWidth() { return g_width; }
int ScreenHeight() { return g_height; }
float Dpi() { return g_dpi; }
SafeArea Safe() {
    if (g_safeSet) return g_safe;
    return SafeArea{0, 0, float(g_width), float(g_height)};
}
const std::string& Id() { return g_id; }
const std::string& SystemLanguage() { return g_language; }
bool IsDevelopmentBuild() { return g_dev; }

std::string PrivateFilesDir() {
    std::filesystem::path dir;
    if (!g_filesOverride.empty()) {
        dir = g_filesOverride;
    } else {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        // An empty variable counts as unset; joined as it is, it would give a folder relative to
        // the working directory.
        if (xdg && *xdg) dir = std::filesystem::path(xdg) / g_package;
        else if (home && *home) dir = std::filesystem::path(home) / ".local" / "share" / g_package;
        else dir = std::filesystem::path(".") / g_package;
    }
    std::error_code ec;
    // A failure stays in ec and the path is returned all the same, so callers notice it when they
    // open a file there.
    std::filesystem::create_directories(dir, ec);
    return dir.string();
}

void SetScreen(int width, int height, float dpi) {
    g_width = width;
    g_height = height;
    g_dpi = dpi;
}
void SetSafeArea(SafeArea area) {
    g_safe = area;
    g_safeSet = true;
}
void SetId(std::string id) { g_id = std::move(id); }

void UseKeptId(const std::string& file, const std::string& prefix) {
    std::string id;
    if (files::ReadWholeFile(file, id)) {
        // The length must match exactly: a 4-character prefix needs 36 characters, so even a
        // trailing newline makes the id malformed.
        bool ok = id.size() == prefix.size() + 32 && id.compare(0, prefix.size(), prefix) == 0;
        for (size_t i = prefix.size(); ok && i < id.size(); ++i)
            ok = (id[i] >= '0' && id[i] <= '9') || (id[i] >= 'a' && id[i] <= 'f');
        if (ok) {
            g_id = id;
            return;
        }
        Log::Warning("Device: the kept device id is malformed; a new one is made");
    }
    unsigned char bytes[16];
    if (::getentropy(bytes, sizeof bytes) != 0) {
        Log::Warning("Device: no random bytes for a device id; the build's default id stays");
        return;
    }
    static const char* const kHex = "0123456789abcdef";
    id = prefix;
    // High half first: the byte 0x3f adds "3f".
    for (unsigned char b : bytes) id += kHex[b >> 4], id += kHex[b & 15];
    std::string error;
    // An id that cannot be kept still serves this run.
    if (!files::WriteFileSafely(file, id, &error)) Log::Warning("Device: the device id could not be kept: " + error);
    g_id = id;
}
void SetSystemLanguage(std::string language) { g_language = std::move(language); }
void SetDevelopmentBuild(bool on) { g_dev = on; }
void SetPrivateFilesDir(std::string dir) { g_filesOverride = std::move(dir); }
void SetPackageName(std::string package) { g_package = std::move(package); }
void Quit() { g_quit = true; }
bool QuitRequested() { return g_quit; }
void ResetQuit() { g_quit = false; }
}  // namespace Device

namespace Random {
float Range(float a, float b) {
    if (b <= a) return a;
    std::uniform_real_distribution<float> d(a, b);
    float v = d(Generator());
    // Rounding in float can land past the end of the range, so the result is capped at b.
    return v > b ? b : v;
}
int Range(int a, int b) {
    if (b <= a) return a;
    // This distribution includes both ends, hence b - 1: Range(0, 3) gives 0, 1 or 2.
    std::uniform_int_distribution<int> d(a, b - 1);
    return d(Generator());
}
void Seed(unsigned seed) { Generator().seed(seed); }
}  // namespace Random

}  // namespace engine
