/*
 * Draws a full-screen advert over the game and decides when the player may close it. The advert's
 * state stays with the desktop SDK and is asked for afresh through Showing; the overlay keeps only
 * whether one was up at the last Sync and whether the current press began on the close button.
 * Sync has to run regularly, because Handle lets events through to the game until it has noticed
 * the advert. Drawing and hit testing both take their boxes from LayoutAdvert, so the button is
 * pressed where it is seen. Textures are made on the first Draw and must go through Release while
 * the GL context lives.
 */
#include "app/desktop/advert_overlay.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/desktop/gl.h"
#include "app/desktop/renderer.h"
#include "framework/loc.h"

namespace desktop {
using namespace engine;

namespace {

// A text of the language files, or its English words while no language is loaded.
std::string Say(const std::string& key, const std::string& english, const std::string& value = "") {
    return Loc::ContainsL(key) ? Loc::L(key, value) : Loc::ReplaceValue(english, value);
}

// Our own promotion: an evening sky over a striped field, the posts and a ball in flight.
Pixels HouseArt() {
    Pixels p;
    p.width = 256, p.height = 128;
    p.rgba.resize(size_t(p.width) * size_t(p.height) * 4);
    auto put = [&](int x, int y, float r, float g, float b) {
        // Shapes may reach over the edge of the picture; pixels outside it are dropped rather than
        // written past the buffer.
        if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
        uint8_t* px = &p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
        px[0] = uint8_t(std::clamp(r, 0.0f, 1.0f) * 255), px[1] = uint8_t(std::clamp(g, 0.0f, 1.0f) * 255);
        px[2] = uint8_t(std::clamp(b, 0.0f, 1.0f) * 255), px[3] = 255;
    };
    // Rows count from the top here, so the sky fills rows 0 to 83 and the field the rest.
    const int horizon = 84;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            if (y < horizon) {
                float t = float(y) / float(horizon);
                put(x, y, 0.10f + 0.75f * t, 0.16f + 0.45f * t, 0.42f + 0.12f * t);
            } else {
                // Bands of six rows: 84 to 89 give 0 and stay plain, 90 to 95 give 1 and are
                // lighter.
                float stripe = ((y - horizon) / 6) % 2 ? 0.06f : 0.0f;
                put(x, y, 0.12f + stripe, 0.52f + stripe, 0.18f + stripe);
            }
        }
    // The posts: two uprights on a crossbar, on a single stem.
    auto bar = [&](int x0, int y0, int x1, int y1) {
        // The end column and row are left out, so bar(126, 62, 130, ...) is four pixels wide.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) put(x, y, 0.98f, 0.84f, 0.16f);
    };
    bar(126, 62, 130, horizon + 6);
    bar(104, 60, 152, 64);
    bar(104, 14, 108, 64);
    bar(148, 14, 152, 64);
    // The ball on its way between the uprights.
    for (int y = -6; y <= 6; ++y)
        for (int x = -9; x <= 9; ++x)
            if (float(x * x) / 81.0f + float(y * y) / 36.0f <= 1.0f)
                put(160 + x, 34 + y, y == 0 && std::abs(x) < 5 ? 0.95f : 0.55f, y == 0 && std::abs(x) < 5 ? 0.95f : 0.27f,
                    y == 0 && std::abs(x) < 5 ? 0.95f : 0.10f);
    return p;
}

Text MakeText(const std::string& s, float size, Color color) {
    Text t;
    t.text = s;
    t.fontSize = std::max(8, int(std::lround(size)));
    t.color = color;
    t.richText = true;
    return t;
}

}  // namespace

// Everything scales with the shorter side through the button's size. At 1920 x 1080 the button is
// 97.2 pixels and the margin 38.9, which puts the close box at x 1783.9, y 943.9, measured from
// the bottom left. The label and countdown boxes overlap in the middle; the texts keep apart by
// being set to opposite sides.
AdvertLayout LayoutAdvert(int width, int height) {
    const float w = float(width), h = float(height), unit = std::min(w, h);
    AdvertLayout l;
    const float button = std::clamp(unit * 0.09f, 28.0f, 120.0f), margin = button * 0.4f;
    l.close = {w - margin - button, h - margin - button, button, button};
    l.textSize = button * 0.42f;
    l.label = {margin, l.close.y, w * 0.5f, button};
    l.countdown = {w * 0.4f, l.close.y, l.close.x - margin * 0.5f - w * 0.4f, button};
    // The art keeps its 2:1 shape in the middle of what is left.
    float artW = std::min(w * 0.72f, (h - 4 * button) * 2.0f);
    // In a window lower than four buttons the width above turns negative; the floor keeps the
    // art's box a real one.
    artW = std::max(artW, 16.0f);
    l.art = {(w - artW) / 2, (h - artW / 2) / 2 + button * 0.3f, artW, artW / 2};
    l.tagline = {margin, l.art.y - button * 1.4f, w - 2 * margin, button};
    l.progress = {0, 0, w, std::max(4.0f, unit * 0.012f)};
    return l;
}

bool AdvertClosable(const AdOnScreen& ad) {
    constexpr float kSlack = 1e-3f;  // the SDK's own slack on frame times adding up
    if (ad.kind == AdKind::Rewarded) return ad.elapsed + kSlack >= ad.duration;
    // An interstitial shorter than the close delay can be closed as soon as it has run out.
    return ad.elapsed + kSlack >= std::min(kInterstitialCloseDelay, ad.duration);
}

std::string AdvertCountdown(const AdOnScreen& ad) {
    if (AdvertClosable(ad)) return "";
    if (ad.kind == AdKind::Rewarded) {
        // Rounded up with the same slack as AdvertClosable: of 15 seconds, 3.2 elapsed reads 12,
        // and 2.9999 elapsed also reads 12, not 13. The floor of 1 keeps a zero from showing while
        // the button is still dead.
        int left = std::max(1, int(std::ceil(ad.duration - ad.elapsed - 1e-3f)));
        return Say("AdRewardIn", "Reward in _XXX_", std::to_string(left));
    }
    int left = std::max(1, int(std::ceil(std::min(kInterstitialCloseDelay, ad.duration) - ad.elapsed - 1e-3f)));
    return Say("AdCloseIn", "Close in _XXX_", std::to_string(left));
}

std::string AdvertLabel(const AdOnScreen& ad) {
    std::string kind = ad.kind == AdKind::Rewarded ? Say("AdRewardedVideo", "Rewarded video")
                                                   : Say("AdInterstitial", "Interstitial");
    // The two escaped bytes are the middle dot in UTF-8, independent of how the compiler reads the
    // source.
    return Say("Advertisement", "Advertisement") + " \xC2\xB7 " + kind;
}

AdvertOverlay::~AdvertOverlay() = default;  // textures go in Release, with the context

std::optional<AdOnScreen> AdvertOverlay::Showing() {
    if (auto* sdk = dynamic_cast<DesktopAdsSdk*>(&Ads::Get())) return sdk->ShowingAdvert();
    return std::nullopt;
}

bool AdvertOverlay::Sync() {
    bool was = active_;
    active_ = Showing().has_value();
    // An advert can end without a release on the button; a press left over from it must not count
    // towards the next one.
    if (!active_) pressedOnClose_ = false;
    return active_ && !was;
}

bool AdvertOverlay::OnClose(float x, float y, int width, int height) const {
    Rect c = LayoutAdvert(width, height).close;
    // A little grace round the button: a finger is wider than a mouse.
    float grace = c.width * 0.25f;
    // Events measure y from the top, the layout from the bottom.
    float fromBottom = float(height) - y;
    return x >= c.x - grace && x <= c.x + c.width + grace && fromBottom >= c.y - grace &&
           fromBottom <= c.y + c.height + grace;
}

// A press that comes too early is simply ignored and the advert stays up.
void AdvertOverlay::TryClose() {
    auto ad = Showing();
    if (!ad || !AdvertClosable(*ad)) return;
    Dismiss();
}

void AdvertOverlay::Dismiss() {
    if (auto* sdk = dynamic_cast<DesktopAdsSdk*>(&Ads::Get())) sdk->CloseShowingAdvert();
    // Cleared here rather than at the next Sync, so that events handled in between already reach
    // the game.
    active_ = pressedOnClose_ = false;
}

bool AdvertOverlay::Handle(const SDL_Event& e, int width, int height, int windowW, int windowH) {
    if (!active_) return false;
    auto toPixels = [&](float wx, float wy, float& x, float& y) {
        // Mouse positions come in window units, which differ from drawable pixels on high-density
        // screens: with a 800 wide window and a 1600 wide drawable, 100 becomes 200.
        x = windowW > 0 ? wx * float(width) / float(windowW) : wx;
        y = windowH > 0 ? wy * float(height) / float(windowH) : wy;
    };
    float x = 0, y = 0;
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // SDL can also report a touch as a mouse event; the finger cases handle the touch
            // itself, so its copy is swallowed here and not counted twice.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return true;
            toPixels(float(e.button.x), float(e.button.y), x, y);
            // Closing takes a press and a release that both land on the button; sliding off before
            // letting go cancels it.
            if (e.type == SDL_MOUSEBUTTONDOWN) pressedOnClose_ = OnClose(x, y, width, height);
            else if (pressedOnClose_ && OnClose(x, y, width, height)) TryClose();
            else pressedOnClose_ = false;
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
            // SDL gives finger positions as fractions of the window, so the drawable size alone
            // scales them.
            x = e.tfinger.x * float(width), y = e.tfinger.y * float(height);
            if (e.type == SDL_FINGERDOWN) pressedOnClose_ = OnClose(x, y, width, height);
            else if (pressedOnClose_ && OnClose(x, y, width, height)) TryClose();
            else pressedOnClose_ = false;
            return true;
        case SDL_KEYDOWN:
            // Key repeats don't count, or an Escape held down from earlier would close the advert
            // the moment it may be closed.
            if ((e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) && !e.key.repeat) TryClose();
            return true;
        case SDL_MOUSEMOTION:
        case SDL_MOUSEWHEEL:
        case SDL_FINGERMOTION:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING:
            return true;
        default:
            return false;  // window and application events go on as ever
    }
}

void AdvertOverlay::Draw(Renderer& renderer, int width, int height) {
    auto ad = Showing();
    if (!ad || width <= 0 || height <= 0) return;
    // Both textures are made and released together, so the id of one stands for both. The white
    // one is tinted by each quad's colour to give the flat areas.
    if (!plain_.id) {
        Pixels white;
        white.width = white.height = 4;
        white.rgba.assign(4 * 4 * 4, 255);
        plain_ = UploadTexture(white, false);
        art_ = UploadTexture(HouseArt(), false);
    }
    const AdvertLayout l = LayoutAdvert(width, height);
    // Quads are collected from back to front; the backdrop has to come first and the cross after
    // its button.
    std::vector<Renderer::ScreenQuad> quads;
    quads.push_back({{0, 0, float(width), float(height)}, &plain_, {0.05f, 0.07f, 0.13f, 1}});
    quads.push_back({l.art, &art_, {1, 1, 1, 1}});
    // Texts centred, or set to one side, in their boxes.
    auto text = [&](const std::string& s, Rect box, float size, Color color, int side) {
        Text t = MakeText(s, size, color);
        const GpuTexture* tex = renderer.texts().Get(t, box.width);
        if (!tex) return;
        float tw = float(tex->width), th = float(tex->height);
        float x = side < 0 ? box.x : side > 0 ? box.x + box.width - tw : box.x + (box.width - tw) / 2;
        // Whole pixel positions keep the glyphs from being blurred by filtering.
        quads.push_back({{std::round(x), std::round(box.y + (box.height - th) / 2), tw, th}, tex, {1, 1, 1, 1}});
    };
    text(AdvertLabel(*ad), l.label, l.textSize, {0.75f, 0.79f, 0.88f, 1}, -1);
    text("<b>" + Say("AdHouse", "Every kick counts. Play the new season!") + "</b>", l.tagline, l.textSize * 1.5f,
         {1, 1, 1, 1}, 0);
    const bool closable = AdvertClosable(*ad);
    text(AdvertCountdown(*ad), l.countdown, l.textSize, {1, 0.86f, 0.35f, 1}, 1);
    // The close button: a pale square with a dark cross once it works, a dim one before.
    quads.push_back({l.close, &plain_, closable ? Color{0.95f, 0.96f, 0.98f, 1} : Color{0.4f, 0.43f, 0.5f, 0.6f}});
    text("<b>X</b>", l.close, l.close.height * 0.6f, closable ? Color{0.08f, 0.1f, 0.16f, 1} : Color{0.2f, 0.22f, 0.28f, 1},
         0);
    // How much of the advert has run.
    float run = ad->duration > 0 ? std::clamp(ad->elapsed / ad->duration, 0.0f, 1.0f) : 1.0f;
    // At 3 of 15 seconds the bar covers a fifth of the width; an advert with no duration shows it
    // full.
    quads.push_back({{0, 0, l.progress.width * run, l.progress.height}, &plain_, {1, 0.78f, 0.2f, 1}});
    renderer.DrawScreenQuads(quads, width, height);
}

void AdvertOverlay::Release() {
    for (GpuTexture* t : {&plain_, &art_})
        if (t->id) {
            // Resetting the handle makes a second Release harmless and lets a later Draw upload
            // the pictures again.
            glDeleteTextures(1, &t->id);
            *t = {};
        }
}

}  // namespace desktop
