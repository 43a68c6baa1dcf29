// SDL events into the engine's input: the mouse (and its taps on widgets as pointer 999),
// touch-screen fingers, Escape as the back key, and typing into the on-screen keyboard.
// Positions become pixels with the origin bottom-left.
#pragma once
#include <map>

union SDL_Event;

namespace desktop {

constexpr int kMousePointer = 999;  // the pointer id of the mouse, as the touch layer knows it

class InputPump {
public:
    // Handles one event; `width` × `height` is the drawable size and `windowW` × `windowH`
    // the window's size in screen coordinates (they differ on high-density displays).
    void Handle(const SDL_Event& e, int width, int height, int windowW, int windowH);
    // Starts or stops SDL text input as the game opens and closes its keyboard.
    void SyncKeyboard();
    // Ends every finger still down (focus lost: no Up will follow).
    void CancelFingers();

private:
    bool mouseHeld_ = false;
    bool textInput_ = false;
    std::map<long long, int> fingers_;  // SDL finger id → the id the game sees
};

}  // namespace desktop
