// Touch input, the mouse, the back key and the on-screen keyboard. Front ends queue raw
// events; the frame loop turns them into this frame's touches, one phase change per finger
// per frame, so a tap that begins and ends between two frames is still seen as Began, then
// Ended.
#pragma once
#include <string>
#include <vector>

#include "platform/math.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position{};       // pixels, origin bottom-left
    Vec2 deltaPosition{};  // since the previous frame
    float deltaTime = 0;   // since the finger last changed
    TouchPhase phase = TouchPhase::Began;
    int tapCount = 1;
};

namespace Input {
// Front end side: raw events in arrival order.
void QueueDown(int fingerId, Vec2 position);
void QueueMove(int fingerId, Vec2 position);
void QueueUp(int fingerId, Vec2 position);
void QueueCancel(int fingerId);
void QueueBackKey();
void QueueMouse(Vec2 position, bool buttonDown);  // the mouse as the desktop reports it

// Game side: this frame's state.
const std::vector<Touch>& Touches();
int TouchCount();
bool BackKeyPressed();            // the back key (Escape on the desktop) went down this frame
Vec2 MousePosition();
bool MouseButton();               // held
bool MouseButtonDown();           // went down this frame
bool MouseButtonUp();             // went up this frame
bool MousePresent();              // a mouse has reported since start

// Frame loop side.
void BeginFrame(float frameTime);
void Reset();
}  // namespace Input

// The platform's on-screen keyboard. The game opens it; the front end (or the headless
// runtime's input script) types into it and closes it.
namespace Keyboard {
enum class Status { Hidden, Visible, Done, Canceled };
void Open(const std::string& text, bool singleLine = true, const std::string& placeholder = "");
void Close();                    // the game closes it
bool Visible();
Status GetStatus();
const std::string& Text();
void SetText(const std::string& text);  // the game replaces what is typed
bool Supported();                // the device has an on-screen keyboard
void SetSupported(bool on);

// Front end side.
void Type(const std::string& utf8);     // appends typed text
void Backspace();                        // removes the last character (UTF-8 aware)
void Submit();                           // Done
void Cancel();
}  // namespace Keyboard

}  // namespace engine
