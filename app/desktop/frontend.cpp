/*
 * Ties the window, renderer, sound, advert and input together and turns SDL events into engine
 * calls. Open brings the parts up in order, window first, and Close takes them down with the
 * window last. Each turn PumpEvents drains the SDL queue through HandleEvent, which passes an
 * event down a chain (application, window, fullscreen key, advert, Escape, game input) until one
 * stage takes it. Draw renders into the window without showing it; Present swaps. The quit flags
 * live on across turns until CancelQuit.
 */
#include "app/desktop/frontend.h"

#include <SDL.h>

#include <vector>

#include "app/desktop/game_keys.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/media.h"

namespace desktop {
using namespace engine;

// Close therefore also runs after an explicit Close or a failed Open, so closing each part has to
// be harmless when repeated.
Frontend::~Frontend() { Close(); }

bool Frontend::Open(const FrontendOptions& options, std::string& error) {
    // Kept before anything opens, because ApplyScreen reads followWindow here and again at every
    // later resize.
    options_ = options;
    if (!window_.Open(options.window, error)) return false;
    if (!renderer_.Init(error)) {
        Close();
        return false;
    }
    if (options.audio) {
        std::string audioError;
        mixer_.Open(audioError);  // a failure is the mixer's one warning: the game plays silent
    }
    SDL_StopTextInput();  // typing goes to the game only while its keyboard is open
    // Gives the device its size before the first frame instead of waiting for a resize event.
    ApplyScreen();
    return true;
}

void Frontend::Close() {
    mixer_.Close();
    // The advert and the renderer let go of their resources while the window still exists, so
    // window_.Close has to stay last.
    if (window_.IsOpen()) advert_.Release();
    renderer_.Shutdown();
    window_.Close();
}

void Frontend::ApplyScreen() {
    if (!options_.followWindow) return;
    int w = 0, h = 0;
    window_.DrawableSize(w, h);
    // A window without area leaves the last good screen size in place, so the game never lays
    // itself out for zero pixels.
    if (w > 0 && h > 0) Device::SetScreen(w, h, window_.Dpi());
}

bool Frontend::PumpEvents() {
    SDL_Event e;
    // Reset per turn, so that a close button pressed in an earlier turn, and then cancelled, can't
    // disguise a later system quit as the player's.
    closeSeen_ = false;
    // An advert that has just come up takes the pointer: a swipe under way ends here.
    if (advert_.Sync()) input_.CancelFingers();
    while (SDL_PollEvent(&e)) HandleEvent(e);
    input_.SyncKeyboard();
    // quit_ isn't cleared here: after a quit this stays false on each call until CancelQuit.
    return !quit_;
}

void Frontend::HandleEvent(const SDL_Event& e) {
    if (e.type == SDL_QUIT) {
        quit_ = true;
        // SDL follows the close of the last window with SDL_QUIT, so the close event has already
        // set closeSeen_ when the player's own quit arrives here.
        if (!closeSeen_) quitFromSystem_ = true;
        return;
    }
    if (e.type == SDL_APP_WILLENTERBACKGROUND) {
        Engine::SetFocused(false);
        Engine::SetPaused(true);
        return;
    }
    if (e.type == SDL_APP_DIDENTERFOREGROUND) {
        // The reverse of the order on the way to the background: unpaused first, then focused.
        Engine::SetPaused(false);
        Engine::SetFocused(true);
        return;
    }
    if (e.type == SDL_WINDOWEVENT) {
        if (e.window.windowID != window_.id()) return;
        switch (e.window.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                ApplyScreen();
                window_.NoteWindowed();
                break;
            case SDL_WINDOWEVENT_MOVED: window_.NoteWindowed(); break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                // A finger or button released while another window has the focus may never be
                // reported, so held pointers are cancelled now.
                input_.CancelFingers();
                Engine::SetFocused(false);
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: Engine::SetFocused(true); break;
            case SDL_WINDOWEVENT_MINIMIZED: Engine::SetPaused(true); break;
            case SDL_WINDOWEVENT_RESTORED: Engine::SetPaused(false); break;
            case SDL_WINDOWEVENT_CLOSE:
                quit_ = closeSeen_ = true;
                break;
            default: break;
        }
        return;
    }
    if (e.type == SDL_KEYDOWN && !e.key.repeat) {
        const SDL_Keycode k = e.key.keysym.sym;
        const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        // Key repeats are kept out above, so holding F11 toggles once. Returning keeps Alt+Enter
        // from also submitting the text being typed.
        if (k == SDLK_F11 || (alt && (k == SDLK_RETURN || k == SDLK_KP_ENTER))) {
            window_.SetFullscreen(!window_.Fullscreen());
            return;
        }
    }
    // Both sizes are passed on because mouse events come in window units while the game works in
    // drawable pixels; on a high-density display the two differ.
    int w = 0, h = 0, ww = 0, wh = 0;
    window_.DrawableSize(w, h);
    if (window_.sdl()) SDL_GetWindowSize(window_.sdl(), &ww, &wh);
    if (advert_.Handle(e, w, h, ww, wh)) return;  // nothing under the advert hears it
    // When TakeEscape declines, the event falls through to input_, which queues it as the back
    // key. Repeats of a held Escape skip TakeEscape, and input_ drops them too.
    if (e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.sym == SDLK_ESCAPE && TakeEscape()) return;
    input_.Handle(e, w, h, ww, wh);
}

void Frontend::UpdateAudio() {
    // Runs before the branch below, so the stands jump even when there is no sound device.
    for (const PlayedSound& p : Audio::Played())
        if (p.clip == kCheerClip) renderer_.Cheer();
    if (mixer_.IsOpen()) mixer_.Update();
    else Audio::TakePlayed();  // heard by no one, and not kept for ever
}

void Frontend::Draw() {
    int w = 0, h = 0;
    window_.DrawableSize(w, h);
    renderer_.Render(w, h);
    advert_.Draw(renderer_, w, h);
}

bool Frontend::Screenshot(const std::string& pngPath) {
    Draw();
    std::vector<unsigned char> rgb;
    int w = 0, h = 0;
    // Draw hasn't swapped, so the frame just rendered is the one read back. If reading fails, no
    // picture is written.
    return window_.ReadRgb(rgb, w, h) && SavePng(pngPath, rgb, w, h);
}

}  // namespace desktop
