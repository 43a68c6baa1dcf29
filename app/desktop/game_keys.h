// The desktop's keys in the game: Escape pauses a match (or closes its pause popup) instead of
// ending the application, and quitting (the back key in the menus, the window's close button)
// asks the player first with the menus' own two-button popup.
#pragma once

namespace desktop {

// Escape in the game. True when it was taken here: the settings popup closes; in a match the
// pause popup opens (or closes again, resuming); in the menus the quit question goes up (or,
// when up, is answered "no").
// False: Escape is the plain back key (no menus, or a scene that takes the back key itself).
bool TakeEscape();
// Holds a quit until the player says yes: true when the question went up (or is up already)
// and the quit must wait; false once the player said yes, or with no menus to ask with.
bool AskBeforeQuit();
bool QuitQuestionOpen();  // the quit question is on the screen
void ForgetQuitAnswer();  // a new game asks again
}  // namespace desktop
