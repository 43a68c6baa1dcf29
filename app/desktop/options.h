// The desktop's settings popup ("Options" in the game scene): sound and music through the
// framework's switches, the language (the four, applied at once), picture quality,
// fullscreen and quit. Its buttons are the desktop's: the scene keeps them hidden ("OptionsOpen"
// on the main menu, "OptionsPause" on the pause popup) and the desktop shows them.
#pragma once
#include <string>

namespace desktop {

// Keeps the settings beside whichever menus the engine holds: installs the popup's handler on
// each new menus object and shows its buttons on the main menu and the pause popup.
void WatchOptions();
// The player's stored choices (language, quality) applied before the first scene loads;
// without a stored quality, DefaultQuality of the screen.
void ApplyStoredOptions();
// The picture quality a player starts with: the highest that still draws a match at 60 frames
// a second on a software renderer (Mesa's llvmpipe, two threads): medium below 1920 × 1080,
// low from there. High (multisampled) is the player's own choice.
int DefaultQuality(int width, int height);
// The text on a settings button, as the popup shows it now ("" when it is not there).
std::string OptionsLabel(const std::string& button);
// The language after `language` in the popup's cycle (English, Spanish, French, Chinese).
std::string NextLanguage(const std::string& language);
}  // namespace desktop
