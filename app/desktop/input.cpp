/*
 * Turns SDL mouse, touch and key events into the game's queued input, with positions in drawable
 * pixels and y counted up from the bottom. The left mouse button doubles as a finger under its own
 * pointer id, while real fingers get small ids kept in fingers_ from touch to lift. Presses and
 * releases go to both Input and the UI. SyncKeyboard keeps SDL's text input in step with the
 * game's keyboard, and CancelFingers drops whatever is held.
 */
#include "app/desktop/input.h"

#include <SDL.h>

#include "platform/input.h"
#include "platform/widgets.h"

namespace desktop {
using namespace engine;

void InputPump::Handle(const SDL_Event& e, int width, int height, int windowW, int windowH) {
    // Pixels per window unit. With a drawable of 2560 × 1440 in a window of 1280 × 720 both are 2,
    // and the mouse at (100, 50) becomes (200, 1440 - 100) = (200, 1340). An unknown window size
    // counts as a scale of 1.
    float sx = windowW > 0 ? float(width) / float(windowW) : 1, sy = windowH > 0 ? float(height) / float(windowH) : 1;
    auto mousePos = [&](int x, int y) { return Vec2{float(x) * sx, float(height) - float(y) * sy}; };
    switch (e.type) {
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // a finger, already seen as one
            // Queued with or without a button, so hovering is seen; the finger's move goes out
            // only while the button is held.
            Input::QueueMouse(mousePos(e.motion.x, e.motion.y), mouseHeld_);
            if (mouseHeld_) Input::QueueMove(kMousePointer, mousePos(e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            Vec2 p = mousePos(e.button.x, e.button.y);
            // Also drops a release without a press, such as the one that follows when
            // CancelFingers has already ended the hold.
            if (down == mouseHeld_) break;  // a second press without a release between
            mouseHeld_ = down;
            Input::QueueMouse(p, down);
            // The held button is also a finger, so that the match's swipes (which read the
            // touches) kick with the mouse as they do with a finger.
            if (down) Input::QueueDown(kMousePointer, p), UI::PointerDown(kMousePointer, p);
            else Input::QueueUp(kMousePointer, p), UI::PointerUp(kMousePointer, p);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // SDL gives touches as fractions of the window from its top left: (0.25, 0.25) on 2000
            // × 1000 pixels is (500, 750).
            Vec2 p{e.tfinger.x * float(width), (1 - e.tfinger.y) * float(height)};
            long long sdlId = static_cast<long long>(e.tfinger.fingerId);
            if (e.type == SDL_FINGERDOWN) {
                // SDL's ids can be any 64-bit number; the game expects small ones, as phones
                // give: the smallest id not held by another finger.
                auto held = [&](int k) {
                    for (auto& f : fingers_)
                        if (f.second == k) return true;
                    return false;
                };
                // With ids 0 and 1 held, lifting 0 frees it and the next finger down gets 0 again,
                // not 2.
                int id = 0;
                while (held(id)) ++id;
                fingers_[sdlId] = id;
                Input::QueueDown(id, p);
                UI::PointerDown(id, p);
                break;
            }
            auto it = fingers_.find(sdlId);
            // A finger cancelled while still on the glass is no longer in the map, so its moves
            // and its lift are ignored until it touches again.
            if (it == fingers_.end()) break;
            if (e.type == SDL_FINGERMOTION) {
                Input::QueueMove(it->second, p);
            } else {
                Input::QueueUp(it->second, p);
                UI::PointerUp(it->second, p);
                // Erased last, since the calls above still read the id through the iterator.
                fingers_.erase(it);
            }
            break;
        }
        case SDL_KEYDOWN:
            // Tested ahead of the keyboard, so Escape acts as the back key even while text is
            // being typed.
            if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) {
                if (!e.key.repeat) Input::QueueBackKey();
            } else if (Keyboard::Visible()) {
                // Repeats are let through, so a held Backspace goes on deleting.
                if (e.key.keysym.sym == SDLK_BACKSPACE) Keyboard::Backspace();
                else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) Keyboard::Submit();
            }
            break;
        case SDL_TEXTINPUT:
            if (Keyboard::Visible()) Keyboard::Type(e.text.text);
            break;
        default:
            break;
    }
}

void InputPump::SyncKeyboard() {
    bool want = Keyboard::Visible();
    // SDL is called only when the state changes, not once per turn.
    if (want == textInput_) return;
    textInput_ = want;
    if (want) SDL_StartTextInput();
    else SDL_StopTextInput();
}

// Ends each held pointer with a cancel instead of a lift: no UI::PointerUp is sent, so an
// interrupted press isn't reported to the UI as a release.
void InputPump::CancelFingers() {
    for (auto& [sdlId, id] : fingers_) Input::QueueCancel(id);
    fingers_.clear();
    if (mouseHeld_) Input::QueueCancel(kMousePointer);
    // With this cleared, the button's real release later on is dropped by Handle.
    mouseHeld_ = false;
}

}  // namespace desktop
