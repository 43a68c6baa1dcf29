// Screen scaling of the old-style menus: every image and text is placed again for the actual
// screen from its authored layout, anchored to the edge or centre its name asks for, and
// every picture is loaded in the variant of the screen and the language. Also the text
// wrapping helpers and the new-UI safe area.
#include <cmath>
#include <limits>
#include <optional>

#include "framework/loc.h"
#include "framework/menus.h"
#include "framework/safe_area.h"
#include "framework/settings.h"
#include "launch/app.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "platform/unicode.h"

using namespace engine;

namespace {
float Round(float v) { return std::nearbyint(v); }  // ties to even
int Half(int n) { return n / 2; }

// A rounded layout number as an int: screens and sizes from outside can be anything, so the
// number is held to what an int holds.
int RoundToInt(float v) {
    return engine::text::ToInt(Round(v), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

struct Anchors {
    std::optional<int> ax, ay;
    bool any() const { return ax.has_value() || ay.has_value(); }
};

// The reference half-sizes of the authored screen.
float RefHalfWidth() { return App::IsPortrait ? 320.0f : 480.0f; }
float RefHalfHeight() { return App::IsPortrait ? 480.0f : 320.0f; }
}  // namespace

// The picture in the variant of this screen, from the language's folder first.
std::string Menus::FindPicture(const std::string& name) const {
    const std::string& suffix = Settings::Suffix;
    const std::string& lang = Settings::Language;
    if (lang != "English") {
        std::string base = "Localization/" + lang + "/" + name;
        if (Resources::PictureExists(base + suffix)) return base + suffix;
        if (suffix == "@2x~ipad" && Resources::PictureExists(base + "@2x")) return base + "@2x";
    }
    if (Resources::PictureExists(name + suffix)) return name + suffix;
    if (suffix == "@2x~ipad" && Resources::PictureExists(name + "@2x")) return name + "@2x";
    return "";
}

void Menus::ResizeTexture(Object* Target) {
    std::vector<std::string> tokens = NameTokens(Target->name);
    if (tokens[0] == "EXIT" || tokens[0] == "DARK") {  // full-screen tap catchers
        Target->rect.sizeDelta = {float(Device::ScreenWidth()) + 20, float(Device::ScreenHeight()) + 20};
        return;
    }
    bool scroll = false;
    for (size_t i = 1; i < tokens.size(); ++i)
        if (!tokens[i].empty() && tokens[i][0] == 'S') scroll = true;

    // The picture an image names itself wins; an ancestor's quoted picture only dresses an
    // image that names none (a frame's 'Panel' must not repaint the icons inside it).
    std::string picture = tokens[0];
    bool quoted = false;
    Anchors anchors;
    for (Object* level = Target; level; level = level->parent()) {
        std::vector<std::string> toks = NameTokens(level->name);
        bool gave = false, quotedHere = false;
        for (size_t i = 1; i < toks.size(); ++i) {
            const std::string& tok = toks[i];
            if (!tok.empty() && tok[0] == '\'') {
                if (!quoted) picture = tok.size() >= 2 ? tok.substr(1, tok.size() - 2) : "";
                quotedHere = true;
                continue;
            }
            std::vector<std::string> parts = engine::text::Split(tok, ',');
            if (auto ax = engine::text::ParseInt(parts[0])) {
                anchors.ax = ax;
                anchors.ay = parts.size() > 1 ? engine::text::ParseInt(parts[1]) : std::nullopt;
                gave = true;
            }
        }
        quoted = quoted || quotedHere;
        if (gave) break;
    }
    if (picture == "MORE") picture = MorePictureName(Target);

    Image* img = Target->Get<Image>();
    // On a new layout what the game set since the last one stays: a picture other than the
    // one laid out, and a size other than the one laid out (scaled with the screen).
    const size_t slot = size_t(OriginalTextureIndex);
    const bool again = relayoutOnly_ && slot < laidOut_.size();
    const bool gamePicture = again && img && img->picture != laidOut_[slot].picture;
    const Vec2 current = Target->rect.sizeDelta;
    std::string laidPicture = img ? img->picture : std::string();
    if (!scroll && img && !picture.empty()) {
        laidPicture = FindPicture(picture);
        if (!gamePicture) {
            img->picture = laidPicture;
            if (img->picture.empty()) Log::Error("Couldn't find texture with name: " + picture);
        }
    }

    if (size_t(OriginalTextureIndex) >= OriginalTexturePositions.size()) {
        Log::Warning("No authored layout for image \"" + tokens[0] + "\"; it keeps its place");
        return;
    }
    float s = GuiScale();
    Vec2 recorded = OriginalTexturePositions[size_t(OriginalTextureIndex)];
    Vec2 size = OriginalTextureSizes[size_t(OriginalTextureIndex)];
    ++OriginalTextureIndex;
    Target->transform.SetPosition({recorded.x * s, recorded.y * s, 0});
    Target->transform.localPosition.z = 0;
    Target->rect.sizeDelta = size;

    float S = Settings::Scale;
    float w = size.x, h = size.y;
    int hw = RoundToInt(w * 0.5f), hh = RoundToInt(h * 0.5f);
    Vec2 scaled{S * w * 0.5f, S * h * 0.5f};
    Target->rect.sizeDelta = scaled;
    if (again) {
        const float ratio = laidOutScale_ > 0 ? S / laidOutScale_ : 1.0f;
        if (current.x != laidOut_[slot].size.x) Target->rect.sizeDelta.x = current.x * ratio;
        if (current.y != laidOut_[slot].size.y) Target->rect.sizeDelta.y = current.y * ratio;
    }
    if (laidOut_.size() <= slot) laidOut_.resize(slot + 1);
    laidOut_[slot] = {laidPicture, scaled};
    int SW = RoundToInt(ScreenSafeArea.width), SH = RoundToInt(ScreenSafeArea.height);

    // One axis: c is the current coordinate in menu units, R the reference half-size.
    auto place = [&](int a, float c, float R, int screen, int half, float sizeNew) -> std::optional<float> {
        if (a == 1) return float(Half(screen)) - S * (R - c - float(half)) * 0.5f - sizeNew * 0.5f;
        if (a == 0) return S * (c + float(Half(half))) * 0.5f - sizeNew * 0.25f;
        if (a == -1) return -float(Half(screen)) - S * (-R - c) * 0.5f;
        return std::nullopt;
    };
    Vec3 p = Target->transform.position();
    if (anchors.ax)
        if (auto x = place(*anchors.ax, p.x / s, RefHalfWidth(), SW, hw, scaled.x)) p.x = *x * s;
    if (anchors.ay)
        if (auto y = place(*anchors.ay, p.y / s, RefHalfHeight(), SH, hh, scaled.y)) p.y = *y * s;
    Target->transform.SetPosition(p);

    if (FirstMenuInitialization && img) ImagesArray.push_back(Target->GetRef<Image>());
}

void Menus::ResizeText(Object* Target) {
    std::vector<std::string> tokens = NameTokens(Target->name);
    Anchors anchors;
    if (tokens.size() > 1) {
        for (const std::string& part : engine::text::Split(tokens[1], ',')) {
            auto v = engine::text::ParseInt(part);
            if (!v) continue;
            if (!anchors.ax) anchors.ax = v;
            else if (!anchors.ay) anchors.ay = v;
        }
    }
    if (!anchors.ax) {
        for (Object* level = Target->parent(); level; level = level->parent()) {
            std::vector<std::string> toks = NameTokens(level->name);
            if (toks.size() < 2) continue;
            std::vector<std::string> parts = engine::text::Split(toks[1], ',');
            if (parts.size() >= 2 && engine::text::ParseInt(parts[1])) {
                anchors.ax = engine::text::ParseInt(parts[0]);
                anchors.ay = engine::text::ParseInt(parts[1]);
                break;
            }
        }
    }
    Text* text = Target->Get<Text>();
    if (text) text->text = Loc::ReplaceInlineKeys(text->text);

    if (size_t(OriginalTextIndex) >= OriginalTextPositions.size()) {
        Log::Warning("No authored layout for text \"" + tokens[0] + "\"; it keeps its place");
        return;
    }
    float s = GuiScale();
    Vec2 recorded = OriginalTextPositions[size_t(OriginalTextIndex)];
    int font = OriginalTextSizes[size_t(OriginalTextIndex)];
    ++OriginalTextIndex;
    Target->transform.SetPosition({recorded.x * s, recorded.y * s, 0});
    Target->transform.localPosition.z = 0;
    float S = Settings::Scale;
    if (text) text->fontSize = RoundToInt(S * float(font) * 0.5f);
    // The box a text wraps in grows with its font, as an image's size does: a label that
    // fits on one line at one screen size fits on one line at every other.
    if (size_t(OriginalTextIndex - 1) < OriginalTextBoxes.size())
        Target->rect.sizeDelta = OriginalTextBoxes[size_t(OriginalTextIndex - 1)] * (S * 0.5f);

    int SW = RoundToInt(ScreenSafeArea.width), SH = RoundToInt(ScreenSafeArea.height);
    auto place = [&](int a, float c, float R, int screen) -> std::optional<float> {
        if (a == 1) return float(Half(screen)) + S * (R - c) * (-0.5f);
        if (a == 0) return S * c * 0.5f;
        if (a == -1) return -float(Half(screen)) + S * (-R - c) * (-0.5f);
        return std::nullopt;
    };
    Vec3 p = Target->transform.position();
    if (anchors.ax)
        if (auto x = place(*anchors.ax, p.x / s, RefHalfWidth(), SW)) p.x = *x * s;
    if (anchors.ay)
        if (auto y = place(*anchors.ay, p.y / s, RefHalfHeight(), SH)) p.y = *y * s;
    Target->transform.SetPosition(p);
}

// Images without a picture are not drawn (their own canvas is off); they still take touches.
void Menus::UpdateOldUIVisibility() {
    for (size_t i = 0; i < ImagesArrayBuiltin.size() && i < ImageCanvasesArray.size(); ++i) {
        Image* img = ImagesArrayBuiltin[i].get();
        Canvas* canvas = ImageCanvasesArray[i].get();
        if (!img || !canvas) continue;
        bool has = !img->picture.empty();
        if (has && !canvas->enabled) canvas->enabled = true;
        else if (!has && canvas->enabled) canvas->enabled = false;
    }
}

Routine Menus::DetectResolutionChanges() {
    if (NewUI) co_return;
    LastScreenWidth = Device::ScreenWidth();
    LastScreenHeight = Device::ScreenHeight();
    while (true) {
        if (Device::ScreenWidth() != LastScreenWidth || Device::ScreenHeight() != LastScreenHeight)
            object()->SendMessage("ResolutionChanged", {}, Receiver::Optional);
        LastScreenWidth = Device::ScreenWidth();
        LastScreenHeight = Device::ScreenHeight();
        co_await NextFrame();
    }
}

// Lays the old-style menus out again for a new screen size, from the authored layout; the
// pictures and sizes the game changed since the last layout are kept.
void Menus::ResolutionChanged() {
    if (!GUI || NewUI) return;
    laidOutScale_ = Settings::Scale;
    Settings::GetScale();
    ScreenSafeArea = ::SafeArea::GetSafeArea();
    FitMenuCamera();
    OriginalTextureIndex = 0;
    OriginalTextIndex = 0;
    for (size_t i = 0; i < MenusObjects.size(); ++i)
        if (Object* o = MenusObjects[i].get()) o->name = OriginalMenuNames[i];
    relayoutOnly_ = true;
    TraverseMenuHierarchy(GUI.get());
    relayoutOnly_ = false;
    for (auto& r : MenusObjects)
        if (Object* o = r.get()) o->name = NameTokens(o->name)[0];
}

// The menu camera shows the "GUI" canvas pixel for pixel: one menu unit is one pixel.
void Menus::FitMenuCamera() {
    if (GUICamera && GUICamera->orthographic)
        GUICamera->orthographicSize = float(Device::ScreenHeight()) * GuiScale() * 0.5f;
}

void Menus::ApplySafeAreaToRootChildren() {
    if (!NewUI) return;
    Rect area = ::SafeArea::GetSafeArea();
    float W = float(Device::ScreenWidth()), H = float(Device::ScreenHeight());
    if (W <= 0 || H <= 0) return;
    for (Object* c : NewUI->children()) {
        if (c->tag == "SafeAreaSkip" || (FadeMenu && c == FadeMenu.get())) continue;
        c->rect.anchorMin = {area.x / W, area.y / H};
        c->rect.anchorMax = {(area.x + area.width) / W, (area.y + area.height) / H};
    }
}

void Menus::LocalizeMaterials() {
    Scene* scene = object() ? object()->scene() : nullptr;
    if (!scene) return;
    for (const std::string& name : LocalizedMaterials) {
        auto it = scene->materials.find(name);
        if (it == scene->materials.end() || !it->second) continue;
        std::string current = it->second->texture;
        std::string file = current.substr(current.find_last_of('/') == std::string::npos ? 0 : current.find_last_of('/') + 1);
        std::string path = "Localization/" + Settings::Language + "/" + file;
        if (Resources::PictureExists(path)) it->second->texture = path;
    }
}

// Breaks a text into lines of about LineLength characters, before blanks.
std::string Menus::BreakText(const std::string& text, int LineLength) {
    std::u32string t = Unicode::ToUtf32(text);
    if (LineLength <= 0) return text;
    size_t limit = size_t(LineLength);
    size_t lineStart = 0;
    while (limit < t.size()) {
        size_t found = std::u32string::npos;
        for (size_t i = std::min(limit, t.size() - 1) + 1; i-- > lineStart + 1;)
            if (t[i] == U' ') {
                found = i;
                break;
            }
        if (found != std::u32string::npos) {
            t.insert(found, 1, U'\n');
            lineStart = found + 1;  // the blank opens the next line
            limit = found + size_t(LineLength);
        } else {
            limit += size_t(LineLength);
        }
    }
    return Unicode::ToUtf8(t);
}

std::string Menus::VerticalText(const std::string& TheText) {
    std::u32string t = Unicode::ToUtf32(TheText), out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (i) out += U'\n';
        out += t[i];
    }
    return Unicode::ToUtf8(out);
}
