/*
 * Queue calls from the front end store raw input, and BeginFrame turns it into the state that the
 * getters return until its next call. Touch events wait in g_queue, pass through the per-finger
 * records in g_fingers and come out as g_touches. Mouse buttons have their own queue, while the
 * mouse position is readable as soon as it is reported. The on-screen keyboard is separate: a
 * status and a text that change directly in each call, without BeginFrame.
 */
#include "platform/input.h"

#include <algorithm>
#include <deque>
#include <map>

namespace engine {

namespace {
enum class RawKind { Down, Move, Up, Cancel };
struct RawEvent {
    RawKind kind;
    int finger;
    Vec2 pos;
};

struct Finger {
    Touch touch;
    // False only in a record the lookup in BeginFrame has just created, which is how a Move, Up or
    // Cancel without a Down is recognised.
    bool live = false;
    // Set in the frame that reports the end, so the record survives that frame and is erased at
    // the start of the next.
    bool endedLastFrame = false;
};

std::deque<RawEvent> g_queue;
std::map<int, Finger> g_fingers;
std::vector<Touch> g_touches;
bool g_backQueued = false, g_back = false;
Vec2 g_mouse{};
bool g_mouseHeld = false, g_mouseWasHeld = false, g_mousePresent = false;
bool g_mouseDownFrame = false, g_mouseUpFrame = false;
std::deque<bool> g_mouseButtons;  // button changes in arrival order
}  // namespace

namespace Input {
void QueueDown(int f, Vec2 p) { g_queue.push_back({RawKind::Down, f, p}); }
void QueueMove(int f, Vec2 p) { g_queue.push_back({RawKind::Move, f, p}); }
void QueueUp(int f, Vec2 p) { g_queue.push_back({RawKind::Up, f, p}); }
void QueueCancel(int f) { g_queue.push_back({RawKind::Cancel, f, {}}); }
void QueueBackKey() { g_backQueued = true; }
void QueueMouse(Vec2 p, bool down) {
    g_mouse = p;
    g_mousePresent = true;
    // Compares with the newest queued state, or the held one when nothing waits, so repeated
    // reports add nothing. With the button up, the reports down, down, up queue just true, false:
    // pressed in one frame, released in the next.
    if (g_mouseButtons.empty() ? down != g_mouseHeld : down != g_mouseButtons.back()) g_mouseButtons.push_back(down);
}

const std::vector<Touch>& Touches() { return g_touches; }
int TouchCount() { return int(g_touches.size()); }
bool BackKeyPressed() { return g_back; }
Vec2 MousePosition() { return g_mouse; }
bool MouseButton() { return g_mouseHeld; }
bool MouseButtonDown() { return g_mouseDownFrame; }
bool MouseButtonUp() { return g_mouseUpFrame; }
bool MousePresent() { return g_mousePresent; }

// Applies queued events, at most one begin or end per finger per frame.
void BeginFrame(float frameTime) {
    for (auto it = g_fingers.begin(); it != g_fingers.end();)
        it = it->second.endedLastFrame ? g_fingers.erase(it) : std::next(it);
    std::map<int, bool> changed;  // fingers whose phase changed this frame
    std::map<int, Vec2> moved;
    std::deque<RawEvent> later;
    std::map<int, bool> deferred;  // fingers whose later events wait for the next frame
    while (!g_queue.empty()) {
        RawEvent e = g_queue.front();
        g_queue.pop_front();
        // A Move passes even after a phase change, unless an earlier event of its finger was put
        // off. Down, Up, Down queued together give Began, Ended and Began over three frames.
        if (deferred[e.finger] || (changed[e.finger] && e.kind != RawKind::Move)) {
            later.push_back(e);  // a second begin/end (and what follows it) waits a frame
            deferred[e.finger] = true;
            continue;
        }
        Finger& f = g_fingers[e.finger];
        switch (e.kind) {
            case RawKind::Down:
                f = Finger{};
                f.live = true;
                f.touch.fingerId = e.finger;
                f.touch.position = e.pos;
                f.touch.phase = TouchPhase::Began;
                changed[e.finger] = true;
                break;
            case RawKind::Move:
                if (f.live) moved[e.finger] = e.pos;
                else g_fingers.erase(e.finger);
                break;
            case RawKind::Up:
            case RawKind::Cancel:
                if (!f.live) {
                    g_fingers.erase(e.finger);
                    break;
                }
                // A Cancel carries no position, so the finger ends where it was last known to be.
                if (e.kind == RawKind::Up) moved[e.finger] = e.pos;
                f.touch.phase = e.kind == RawKind::Up ? TouchPhase::Ended : TouchPhase::Canceled;
                f.endedLastFrame = true;
                changed[e.finger] = true;
                break;
        }
    }
    // The queue is empty here, so the events put off keep their order and come before whatever
    // arrives next.
    g_queue = std::move(later);
    g_touches.clear();
    for (auto& [id, f] : g_fingers) {
        if (!f.live) continue;
        Vec2 before = f.touch.position;
        auto m = moved.find(id);
        // A finger that began this frame is reported at its Down position with a zero delta.
        bool began = changed[id] && f.touch.phase == TouchPhase::Began;
        if (m != moved.end() && !began) f.touch.position = m->second;
        f.touch.deltaPosition = began ? Vec2{} : f.touch.position - before;
        // Also replaces last frame's Began. A Move to the same position still counts as
        // Stationary.
        if (!changed[id]) {
            f.touch.phase = (f.touch.deltaPosition.x != 0 || f.touch.deltaPosition.y != 0) ? TouchPhase::Moved
                                                                                              : TouchPhase::Stationary;
        }
        f.touch.deltaTime = frameTime;
        g_touches.push_back(f.touch);
    }
    // Several presses between two frames count as one.
    g_back = g_backQueued;
    g_backQueued = false;
    g_mouseWasHeld = g_mouseHeld;
    // Takes one change per frame, so a quick click still shows both its down and its up.
    if (!g_mouseButtons.empty()) {
        g_mouseHeld = g_mouseButtons.front();
        g_mouseButtons.pop_front();
    }
    g_mouseDownFrame = g_mouseHeld && !g_mouseWasHeld;
    g_mouseUpFrame = !g_mouseHeld && g_mouseWasHeld;
}

// Queued events go too. A finger still held is ignored until its next Down.
void Reset() {
    g_queue.clear();
    g_fingers.clear();
    g_touches.clear();
    g_back = g_backQueued = false;
    g_mouseButtons.clear();
    g_mouseHeld = g_mouseWasHeld = g_mouseDownFrame = g_mouseUpFrame = false;
    g_mousePresent = false;
}
}  // namespace Input

namespace Keyboard {
namespace {
Status g_status = Status::Hidden;
std::string g_text;
bool g_supported = true;
}  // namespace
void Open(const std::string& text, bool, const std::string&) {
    g_text = text;
    g_status = Status::Visible;
}
void Close() {
    // Done and Canceled outlast a Close, so the game can still read how the input ended.
    if (g_status == Status::Visible) g_status = Status::Hidden;
}
bool Visible() { return g_status == Status::Visible; }
Status GetStatus() { return g_status; }
const std::string& Text() { return g_text; }
void SetText(const std::string& text) { g_text = text; }
bool Supported() { return g_supported; }
void SetSupported(bool on) { g_supported = on; }
void Type(const std::string& utf8) {
    if (g_status == Status::Visible) g_text += utf8;
}
void Backspace() {
    if (g_status != Status::Visible || g_text.empty()) return;
    // UTF-8 continuation bytes have the top bits 10. For "aé" (61 C3 A9) the index steps from A9
    // back to C3, and the erase leaves "a".
    size_t i = g_text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(g_text[i]) & 0xC0) == 0x80) --i;  // start of the last character
    g_text.erase(i);
}
void Submit() {
    if (g_status == Status::Visible) g_status = Status::Done;
}
void Cancel() {
    if (g_status == Status::Visible) g_status = Status::Canceled;
}
}  // namespace Keyboard

}  // namespace engine
