// The full-screen advert of the stand-in advert SDK, drawn over the game while one shows:
// our own house art and text, an "Advertisement" label with the unit's kind, and a close
// button at the top right (mouse, touch or Escape). A rewarded video's button counts down
// ("Reward in 12") and works only once the video has run its length; an interstitial's works
// after kInterstitialCloseDelay seconds. While the advert is up, no pointer or key reaches
// the game.
#pragma once
#include <optional>
#include <string>

#include "app/desktop/textures.h"
#include "platform/ads_sdk.h"
#include "platform/math.h"

union SDL_Event;

namespace desktop {
class Renderer;

// Seconds an interstitial stays on before its close button works.
constexpr float kInterstitialCloseDelay = 2.0f;

// Where the advert's parts lie, in drawable pixels from the bottom left.
struct AdvertLayout {
    engine::Rect close, art, label, countdown, tagline, progress;
    float textSize = 0;  // pixels of the label's and countdown's font
};
AdvertLayout LayoutAdvert(int width, int height);

// Whether the close button works now.
bool AdvertClosable(const engine::AdOnScreen& ad);
// The text beside the close button: the seconds until the reward or until the button works,
// or nothing once it does.
std::string AdvertCountdown(const engine::AdOnScreen& ad);
std::string AdvertLabel(const engine::AdOnScreen& ad);  // "Advertisement · Rewarded video"

class AdvertOverlay {
public:
    ~AdvertOverlay();
    // The advert on the screen of the stand-in SDK now, if one shows (never for another SDK).
    static std::optional<engine::AdOnScreen> Showing();
    // Notes whether an advert shows; true on the turn one has just come up (the fingers and
    // the mouse button held under it must be let go).
    bool Sync();
    bool Active() const { return active_; }
    // While an advert shows, takes every pointer and key event (true): a release on the close
    // button, a tap on it or Escape closes the advert when it may be closed. `width` ×
    // `height` is the drawable size, `windowW` × `windowH` the window's.
    bool Handle(const SDL_Event& e, int width, int height, int windowW, int windowH);
    // Draws the advert over the frame drawn so far.
    void Draw(Renderer& renderer, int width, int height);
    // Ends the advert at once, closable or not: the player is leaving the game and the quit
    // question must not wait under it.
    void Dismiss();
    void Release();  // its pictures, while the GL context is still current

private:
    bool OnClose(float x, float y, int width, int height) const;  // window pixels from the top left
    void TryClose();
    bool active_ = false;
    bool pressedOnClose_ = false;
    GpuTexture plain_, art_;
};

}  // namespace desktop
