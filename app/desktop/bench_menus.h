// The bench's stand-in for the game's old-style menus: a tree of about 300 images and 100
// texts on world canvases, drawn by an orthographic menu camera over whatever 3D scene is
// loaded, so the renderer's cost per widget shows in the frame rate.
#pragma once

namespace desktop {

// Adds the menu tree to the active scene; false (with the reason logged) when there is none.
bool AddBenchMenus();
// Moves the one counter that changes while a menu is open (a coin total), as a live menu would.
void TickBenchMenus(long frame);

}  // namespace desktop
