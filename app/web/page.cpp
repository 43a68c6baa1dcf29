#include "app/web/page.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstdlib>

#include "app/desktop/game_keys.h"
#include "app/web/typing.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/text.h"
#include "platform/unicode.h"
#include "platform/widgets.h"

using namespace engine;

// The shell's listeners: the browser's back button (a history entry of our own is kept on
// top, so that back stays in the game), the window's focus, and the hidden input. A tap on
// the page while the game's keyboard is open focuses the input from within the tap itself,
// which is when phones agree to show their keyboard.
EM_JS(void, qv_page_listen, (), {
    var input = document.getElementById("qv-text");
    Module.qvKeyboardOpen = false;
    history.pushState({qv: 1}, "");
    window.addEventListener("popstate", function() {
        history.pushState({qv: 1}, "");
        Module.ccall("qv_page_back", null, [], []);
    });
    window.addEventListener("focus", function() { Module.ccall("qv_page_focus", null, ["number"], [1]); });
    window.addEventListener("blur", function() { Module.ccall("qv_page_focus", null, ["number"], [0]); });
    if (!input) return;
    var tap = function() {
        if (Module.qvKeyboardOpen && document.activeElement !== input) input.focus();
    };
    window.addEventListener("touchend", tap, {capture: true});
    window.addEventListener("mouseup", tap, {capture: true});
    input.addEventListener("input", function() { Module.ccall("qv_page_typed", null, ["string"], [input.value]); });
    input.addEventListener("keydown", function(e) {
        if (e.key === "Enter") {
            e.preventDefault();
            Module.ccall("qv_page_submit", null, [], []);
        }
    });
});

EM_JS(void, qv_page_keyboard, (int open, const char* text), {
    var input = document.getElementById("qv-text");
    Module.qvKeyboardOpen = !!open;
    if (!input) return;
    if (open) {
        input.value = UTF8ToString(text);
        input.focus();
    } else if (document.activeElement === input) {
        input.blur();
    }
});

EM_JS(int, qv_page_input_focused, (), {
    var input = document.getElementById("qv-text");
    return input && document.activeElement === input ? 1 : 0;
});

// The safe area's insets in CSS pixels (top, right, bottom, left), from the shell's probe
// element padded by env(safe-area-inset-*).
EM_JS(void, qv_page_safe_insets, (float* out), {
    var probe = document.getElementById("qv-safe");
    var s = probe ? getComputedStyle(probe) : null;
    var v = s ? [s.paddingTop, s.paddingRight, s.paddingBottom, s.paddingLeft] : [0, 0, 0, 0];
    for (var i = 0; i < 4; ++i) HEAPF32[(out >> 2) + i] = parseFloat(v[i]) || 0;
});

// The page address's "scale" (as in "?scale=0.5"), or "" without one.
EM_JS(char*, qv_page_scale_param, (), {
    var v = new URLSearchParams(location.search).get("scale") || "";
    var size = lengthBytesUTF8(v) + 1;
    var p = _malloc(size);
    stringToUTF8(v, p, size);
    return p;
});

// A phone's CSS pixel is about 1/160 inch, a desktop browser's 1/96.
EM_JS(int, qv_page_touch_device, (), {
    return (navigator.maxTouchPoints > 0 && window.matchMedia && matchMedia("(pointer: coarse)").matches) ? 1 : 0;
});

namespace web {
namespace {
constexpr const char* kCanvas = "#canvas";

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* user) {
    Page& page = *static_cast<Page*>(user);
    const int phase = type == EMSCRIPTEN_EVENT_TOUCHSTART ? 0
                      : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? 1
                      : type == EMSCRIPTEN_EVENT_TOUCHEND ? 2 : 3;
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (t.isChanged) page.Finger(phase, t.identifier, float(t.targetX), float(t.targetY));
    }
    return EM_TRUE;  // no mouse events made up from the touches, no scrolling or zooming
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* user) {
    if (e->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) return EM_FALSE;
    const int phase = type == EMSCRIPTEN_EVENT_MOUSEDOWN ? 0 : type == EMSCRIPTEN_EVENT_MOUSEMOVE ? 1 : 2;
    // The canvas fills the page from its top-left corner: client coordinates are the canvas's.
    static_cast<Page*>(user)->Mouse(phase, float(e->clientX), float(e->clientY));
    return phase == 0 ? EM_TRUE : EM_FALSE;
}

EM_BOOL OnKey(int, const EmscriptenKeyboardEvent* e, void* user) {
    Page& page = *static_cast<Page*>(user);
    const std::string key = e->key;
    if (key == "Escape") {
        if (!e->repeat) page.Back();
        return EM_TRUE;
    }
    // While the hidden input has the focus it does the typing itself.
    if (!Keyboard::Visible() || qv_page_input_focused()) return EM_FALSE;
    if (key == "Backspace") Keyboard::Backspace();
    else if (key == "Enter") Keyboard::Submit();
    else if (Unicode::Length(key) == 1 && !e->ctrlKey && !e->metaKey) Keyboard::Type(key);
    else return EM_FALSE;
    return EM_TRUE;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* user) {
    static_cast<Page*>(user)->Visibility(!e->hidden);
    return EM_FALSE;
}
}  // namespace

Page& ThePage() {
    static Page page;
    return page;
}

bool Page::Open(std::string& error) {
    EmscriptenWebGLContextAttributes a;
    emscripten_webgl_init_context_attributes(&a);
    a.majorVersion = 2;
    a.minorVersion = 0;
    a.alpha = EM_FALSE;
    a.depth = EM_TRUE;
    a.stencil = EM_FALSE;
    a.antialias = EM_FALSE;
    a.premultipliedAlpha = EM_FALSE;
    a.preserveDrawingBuffer = EM_FALSE;
    a.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl = emscripten_webgl_create_context(kCanvas, &a);
    if (gl <= 0 || emscripten_webgl_make_context_current(gl) != EMSCRIPTEN_RESULT_SUCCESS) {
        error = "this browser has no WebGL 2";
        return false;
    }
    emscripten_set_touchstart_callback(kCanvas, this, EM_TRUE, OnTouch);
    emscripten_set_touchmove_callback(kCanvas, this, EM_TRUE, OnTouch);
    emscripten_set_touchend_callback(kCanvas, this, EM_TRUE, OnTouch);
    emscripten_set_touchcancel_callback(kCanvas, this, EM_TRUE, OnTouch);
    emscripten_set_mousedown_callback(kCanvas, this, EM_TRUE, OnMouse);
    // Moves and the release anywhere on the page: a drag may leave the canvas.
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnMouse);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnKey);
    emscripten_set_visibilitychange_callback(this, EM_TRUE, OnVisibility);
    qv_page_listen();
    Keyboard::SetSupported(qv_page_touch_device() != 0);
    // A slow device may draw fewer pixels than it has: "?scale=0.5" draws at half the pixel
    // ratio, stretched to the screen.
    char* scale = qv_page_scale_param();
    if (scale && scale[0]) renderScale_ = text::FloatOr(scale, 0.25f, 1.0f, 1.0f, "The page's scale");
    std::free(scale);
    FollowScreen();
    return true;
}

bool Page::FollowScreen() {
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size(kCanvas, &cssW, &cssH);
    const float ratio = float(emscripten_get_device_pixel_ratio());
    const float drawn = (ratio > 0 ? ratio : 1) * renderScale_;
    float safe[4];
    qv_page_safe_insets(safe);
    const bool same = float(cssW) == cssW_ && float(cssH) == cssH_ && drawn == ratio_ &&
                      std::equal(safe, safe + 4, safe_);
    if (same || cssW <= 0 || cssH <= 0) return false;
    cssW_ = float(cssW), cssH_ = float(cssH), ratio_ = (ratio > 0 ? ratio : 1) * renderScale_;
    std::copy(safe, safe + 4, safe_);
    width_ = std::max(1, int(std::lround(cssW_ * ratio_)));
    height_ = std::max(1, int(std::lround(cssH_ * ratio_)));
    emscripten_set_canvas_element_size(kCanvas, width_, height_);
    const float inch = qv_page_touch_device() ? 160.0f : 96.0f;
    Device::SetScreen(width_, height_, inch * ratio_);
    // The safe area in pixels from the bottom left, as the touches are.
    const float sx = float(width_) / cssW_, sy = float(height_) / cssH_;
    SafeArea area;
    area.x = safe_[3] * sx;
    area.y = safe_[2] * sy;
    area.width = std::max(1.0f, float(width_) - (safe_[1] + safe_[3]) * sx);
    area.height = std::max(1.0f, float(height_) - (safe_[0] + safe_[2]) * sy);
    Device::SetSafeArea(area);
    return true;
}

float Page::ToX(float cssX) const { return cssW_ > 0 ? cssX * float(width_) / cssW_ : cssX; }
float Page::ToY(float cssY) const { return cssH_ > 0 ? float(height_) - cssY * float(height_) / cssH_ : cssY; }

void Page::Finger(int phase, long id, float cssX, float cssY) {
    const Vec2 p{ToX(cssX), ToY(cssY)};
    if (phase == 0) {
        if (fingers_.count(id)) return;
        // The browser's ids may be any number; the game expects small ones, as phones give:
        // the smallest id not held by another finger.
        auto held = [&](int k) {
            for (auto& f : fingers_)
                if (f.second == k) return true;
            return false;
        };
        int mine = 0;
        while (held(mine)) ++mine;
        fingers_[id] = mine;
        Input::QueueDown(mine, p);
        UI::PointerDown(mine, p);
        return;
    }
    auto it = fingers_.find(id);
    if (it == fingers_.end()) return;
    if (phase == 1) {
        Input::QueueMove(it->second, p);
        return;
    }
    if (phase == 2) {
        Input::QueueUp(it->second, p);
        UI::PointerUp(it->second, p);
    } else {
        Input::QueueCancel(it->second);
    }
    fingers_.erase(it);
}

void Page::Mouse(int phase, float cssX, float cssY) {
    const Vec2 p{ToX(cssX), ToY(cssY)};
    if (phase == 1) {
        Input::QueueMouse(p, mouseHeld_);
        if (mouseHeld_) Input::QueueMove(kMousePointer, p);
        return;
    }
    const bool down = phase == 0;
    if (down == mouseHeld_) return;  // a second press without a release between
    mouseHeld_ = down;
    Input::QueueMouse(p, down);
    // The held button is also a finger, so that the match's swipes (which read the touches)
    // kick with the mouse as they do with a finger.
    if (down) Input::QueueDown(kMousePointer, p), UI::PointerDown(kMousePointer, p);
    else Input::QueueUp(kMousePointer, p), UI::PointerUp(kMousePointer, p);
}

void Page::Back() {
    // As on the desktop: the pause button in a match, the quit question in the menus, the
    // plain back key for a scene that takes it itself.
    if (!desktop::TakeEscape()) Input::QueueBackKey();
}

void Page::Typed(const std::string& value) {
    if (!Keyboard::Visible()) return;
    // What changed since the last value: characters taken off the end, then typed ones.
    const TextEdit edit = EditBetween(typed_, value);
    for (size_t i = 0; i < edit.backspaces; ++i) Keyboard::Backspace();
    if (!edit.typed.empty()) Keyboard::Type(edit.typed);
    typed_ = value;
}

void Page::SyncKeyboard() {
    const bool open = Keyboard::Visible();
    if (open == keyboardOpen_) return;
    keyboardOpen_ = open;
    typed_ = open ? Keyboard::Text() : std::string();
    qv_page_keyboard(open ? 1 : 0, typed_.c_str());
}

void Page::Visibility(bool visible) {
    // A hidden page (another tab, the phone's home screen) is the application paused.
    if (!visible) {
        CancelFingers();
        Engine::SetFocused(false);
        Engine::SetPaused(true);
    } else {
        Engine::SetPaused(false);
        Engine::SetFocused(true);
    }
}

void Page::Focus(bool focused) {
    if (!focused) CancelFingers();
    Engine::SetFocused(focused);
}

void Page::CancelFingers() {
    for (auto& [browserId, id] : fingers_) Input::QueueCancel(id);
    fingers_.clear();
    if (mouseHeld_) Input::QueueCancel(kMousePointer);
    mouseHeld_ = false;
}

}  // namespace web

extern "C" {
EMSCRIPTEN_KEEPALIVE void qv_page_back() { web::ThePage().Back(); }
EMSCRIPTEN_KEEPALIVE void qv_page_focus(int focused) { web::ThePage().Focus(focused != 0); }
EMSCRIPTEN_KEEPALIVE void qv_page_typed(const char* value) { web::ThePage().Typed(value ? value : ""); }
EMSCRIPTEN_KEEPALIVE void qv_page_submit() {
    if (engine::Keyboard::Visible()) engine::Keyboard::Submit();
}
}
