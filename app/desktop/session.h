// The game in the window: starting and stopping it, one turn of the window's frame loop,
// the old-style menus' watch for a new window size, and mouse events pushed into SDL's queue
// (the bench and the tests play the game through them as a player's mouse would).
#pragma once
#include <functional>
#include <string>

#include "app/headless_runner.h"

namespace engine {
class Object;
}

namespace desktop {
class Frontend;

// Resources, component types, the scene list and the first scene, on the device clock (or,
// for the bench and the tests, on the virtual one). False, with the log's reasons in `error`,
// when the first scene does not load. `beforeScene` runs just before it loads (with the data
// folder set: the save store can be prepared there).
bool StartGame(const headless::Options& o, bool virtualClock, std::string& error,
               const std::function<void()>& beforeScene = {});
void StopGame();

// The stand-in advert SDK of the desktop game: the environment's QV_ADS_SETTINGS, then
// `settings` (the --ads option, "fill_rate=0.5 rewarded_seconds=10") over them. With
// `playerCloses` each advert stays up at its end until the player closes it.
void UseAdsSettings(const std::string& settings, bool playerCloses);

// One turn of the window's loop: the window's events, `dt` seconds of the game, the sound and
// (unless the game is paused) a drawn frame. False once the window or the game asks to quit.
bool PlayFrame(Frontend& fe, float dt);

// Keeps the old-style menus laid out for the window: whenever a menu framework starts, its
// resolution watch starts with it.
void WatchResolution();

// The centre of a widget in window coordinates (from the top left), as the mouse would click
// it; false when it is not on the screen.
bool WindowPointOf(const engine::Object* widget, Frontend& fe, int& x, int& y);
// Mouse events into SDL's queue, in window coordinates.
void PushMouseButton(bool down, int x, int y);
void PushMouseMotion(int x, int y);

// A mouse click on the named active widget, each of its two events followed by `frame`
// (one turn of the caller's loop); false when there is no such widget on the screen.
bool ClickWidget(const std::string& name, Frontend& fe, const std::function<void()>& frame);
// From the main menu of a returning player (name chosen, tutorial seen) into the countdown of
// a season match, by mouse clicks; false, naming the widget, when one is missing.
bool StartSeasonMatch(Frontend& fe, const std::function<void()>& frame, std::string& missing);
// Marks the save store as a returning player's, so the game opens on its main menu.
void PrepareReturningPlayer(const std::string& name);
}  // namespace desktop
