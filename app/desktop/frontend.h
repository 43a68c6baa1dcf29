// The desktop front end as one piece: the window, the renderer, input and sound, and the
// application events (size, focus, pause) passed on to the engine. The executable and the
// tests both drive the game through it.
#pragma once
#include <string>

#include "app/desktop/advert_overlay.h"
#include "app/desktop/audio.h"
#include "app/desktop/input.h"
#include "app/desktop/renderer.h"
#include "app/desktop/window.h"

union SDL_Event;

namespace desktop {

struct FrontendOptions {
    WindowOptions window;
    bool audio = true;         // open the mixer (a failure to open it only costs the sound)
    bool followWindow = true;  // the window's size and density become the device's screen
};

class Frontend {
public:
    Frontend() = default;
    ~Frontend();
    Frontend(const Frontend&) = delete;
    Frontend& operator=(const Frontend&) = delete;

    bool Open(const FrontendOptions& options, std::string& error);
    void Close();

    bool PumpEvents();                  // handles pending events; false once asked to quit
    void HandleEvent(const SDL_Event& e);
    void Draw();                        // renders the engine's scenes into the window
    void Present() { window_.Swap(); }
    // The frame's sound into the mixer (the crowd's cheer also sets the stands jumping).
    void UpdateAudio();
    bool Screenshot(const std::string& pngPath);  // draws the current frame and writes it

    Window& window() { return window_; }
    Renderer& renderer() { return renderer_; }
    Mixer& mixer() { return mixer_; }
    AdvertOverlay& advert() { return advert_; }
    bool quitRequested() const { return quit_; }
    // The quit came from the system (a signal, a log-out: SDL_QUIT without the window's close
    // button in the same events), not from the player: no question, the game ends.
    bool quitFromSystem() const { return quitFromSystem_; }
    void CancelQuit() { quit_ = quitFromSystem_ = false; }  // the player chose to stay

private:
    void ApplyScreen();
    FrontendOptions options_;
    Window window_;
    Renderer renderer_;
    Mixer mixer_;
    AdvertOverlay advert_;  // over the game while the advert SDK shows one
    InputPump input_;
    bool quit_ = false;
    bool quitFromSystem_ = false;
    bool closeSeen_ = false;  // the window's close button in this turn's events
};

}  // namespace desktop
