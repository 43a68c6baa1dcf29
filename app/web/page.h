// The page the game runs in: the canvas (id "canvas", filling the screen at the device's
// pixel ratio), its WebGL 2 context, the touches, mouse and keys on it, the back key
// (Escape and the browser's back button), the hidden text input (id "qv-text") that brings up
// a phone's keyboard while the game's keyboard is open, the safe area, and the page's
// visibility and focus as the engine's pause and focus.
#pragma once
#include <map>
#include <string>

namespace web {

constexpr int kMousePointer = 999;  // the pointer id of the mouse, as the touch layer knows it

class Page {
public:
    // Makes the WebGL 2 context on the canvas and hooks the page's events; false with a
    // reason when the browser has no WebGL 2.
    bool Open(std::string& error);
    // Follows the canvas's size, the pixel ratio and the safe area into the device's screen
    // (the menus' resolution watch lays them out again); true when something changed.
    bool FollowScreen();
    void SyncKeyboard();  // focuses or leaves the hidden input as the game's keyboard opens and closes
    int width() const { return width_; }
    int height() const { return height_; }
    float pixelRatio() const { return ratio_; }
    float renderScale() const { return renderScale_; }  // the page's "scale", 1 without one

    // The page's events (html5 callbacks and the shell's listeners).
    void Finger(int phase, long id, float cssX, float cssY);  // 0 down, 1 move, 2 up, 3 cancel
    void Mouse(int phase, float cssX, float cssY);            // 0 down, 1 move, 2 up
    void Back();                                               // Escape or the browser's back
    void Typed(const std::string& value);                      // the hidden input's whole value
    void Visibility(bool visible);
    void Focus(bool focused);
    void CancelFingers();

private:
    float ToX(float cssX) const;
    float ToY(float cssY) const;
    int width_ = 0, height_ = 0;
    float cssW_ = 0, cssH_ = 0, ratio_ = 1;  // ratio_: pixels drawn per CSS pixel
    float renderScale_ = 1;                  // of the device's pixel ratio (the page's "scale")
    float safe_[4] = {-1, -1, -1, -1};  // CSS pixels: top, right, bottom, left
    bool mouseHeld_ = false;
    bool keyboardOpen_ = false;
    std::string typed_;                 // the hidden input's value as last seen
    std::map<long, int> fingers_;       // the browser's touch id -> the id the game sees
};

Page& ThePage();

}  // namespace web
