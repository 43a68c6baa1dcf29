// What the game may ask of the device it runs on: screen, density, safe area, identity,
// language, build flavour, the application's private files directory, and quitting.
// Front ends (headless runtime, desktop) fill this before the first scene starts.
#pragma once
#include <string>

namespace engine {

struct SafeArea {
    float x = 0, y = 0, width = 0, height = 0;  // pixels, origin bottom-left like touches
};

namespace Device {
int ScreenWidth();
int ScreenHeight();
float Dpi();                 // 0 when the device does not report a density
SafeArea Safe();             // the whole screen unless the front end says otherwise
const std::string& Id();     // a stable identifier of this device
const std::string& SystemLanguage();  // English name of the system language, e.g. "English"
bool IsDevelopmentBuild();
std::string PrivateFilesDir();  // created on demand; see SetPrivateFilesDir

void SetScreen(int width, int height, float dpi);
void SetSafeArea(SafeArea area);
void SetId(std::string id);
// Makes this installation a device of its own: the id kept in `file` when it is `prefix` and
// 32 lower-case hex digits, else (first start, or a damaged file: one warning) a new one of
// 16 random bytes, kept there. Front ends that serve real players call it at start; without
// it every copy of the game would share the build's one default id.
void UseKeptId(const std::string& file, const std::string& prefix);
void SetSystemLanguage(std::string language);
void SetDevelopmentBuild(bool on);
// Overrides the private files directory (tests point it at a temporary folder). Without an
// override it is $XDG_DATA_HOME/<package> (or ~/.local/share/<package>).
void SetPrivateFilesDir(std::string dir);
void SetPackageName(std::string package);  // the app's package id, used for the default dir

void Quit();                 // asks the front end to end the application after this frame
bool QuitRequested();
void ResetQuit();
}  // namespace Device

// The platform's random generator. Seeded once per run; tests may reseed for repeatable runs.
namespace Random {
float Range(float a, float b);  // uniform in [a, b]
int Range(int a, int b);        // uniform in [a, b), a when b <= a
void Seed(unsigned seed);
}  // namespace Random

}  // namespace engine
