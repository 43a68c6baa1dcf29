/*
 * Reads widget settings, tells listeners about changed values, lays out rectangles and turns
 * pointer presses into button clicks. PointerDown hit-tests the scene with WidgetAt and remembers
 * the result per pointer id; PointerUp tests again and clicks when both ends lie on one button.
 * The hit test relies on CanvasOf, BlocksInput and ScreenRect, which walk up the parents on each
 * call, so they follow the current tree with nothing cached. The Configure methods pass the
 * present value as the fallback, so a widget can be configured again with only some of its
 * settings.
 */
#include "platform/widgets.h"

#include <algorithm>
#include <map>

#include "platform/engine.h"
#include "platform/media.h"
#include "platform/unicode.h"

namespace engine {

// The camera is looked up by name on each call and no pointer is kept, so the result can change
// between calls. It is null for an empty name, an unknown object or an object without a Camera.
Camera* Canvas::camera() const {
    if (cameraName.empty()) return nullptr;
    Object* o = Engine::FindIncludingInactive(cameraName);
    return o ? o->Get<Camera>() : nullptr;
}

void Canvas::Configure(const ComponentConfig& cfg) {
    sortingOrder = cfg.Int("sortingOrder", sortingOrder);
    // The present mode is turned back into its word to serve as the fallback. A word other than
    // "overlay" selects the camera mode.
    screenSpace = cfg.String("renderMode", screenSpace ? "overlay" : "camera") == "overlay";
    cameraName = cfg.String("camera", cameraName);
    enabled = cfg.Bool("enabled", enabled);
}

void Image::Configure(const ComponentConfig& cfg) {
    picture = cfg.String("picture", picture);
    color = cfg.Col("color", color);
    raycastTarget = cfg.Bool("raycastTarget", raycastTarget);
    enabled = cfg.Bool("enabled", enabled);
}

// Names must match exactly, including case; an unknown or empty one gives the fallback, so the
// alignment stays as it was.
static TextAnchor ParseAnchor(const std::string& s, TextAnchor fallback) {
    static const std::map<std::string, TextAnchor> names = {
        {"UpperLeft", TextAnchor::UpperLeft},       {"UpperCenter", TextAnchor::UpperCenter},
        {"UpperRight", TextAnchor::UpperRight},     {"MiddleLeft", TextAnchor::MiddleLeft},
        {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
        {"LowerLeft", TextAnchor::LowerLeft},       {"LowerCenter", TextAnchor::LowerCenter},
        {"LowerRight", TextAnchor::LowerRight}};
    auto it = names.find(s);
    return it == names.end() ? fallback : it->second;
}

void Text::Configure(const ComponentConfig& cfg) {
    text = cfg.String("text", text);
    color = cfg.Col("color", color);
    fontSize = cfg.Int("fontSize", fontSize);
    font = cfg.String("font", font);
    alignment = ParseAnchor(cfg.String("alignment"), alignment);
    richText = cfg.Bool("richText", richText);
    raycastTarget = cfg.Bool("raycastTarget", raycastTarget);
    enabled = cfg.Bool("enabled", enabled);
}

void Button::Click() {
    if (!interactable || !enabled) return;
    auto listeners = onClick;  // a listener may add listeners
    for (auto& f : listeners) f();
}
void Button::Configure(const ComponentConfig& cfg) { interactable = cfg.Bool("interactable", interactable); }

void TextField::SetText(std::string t) {
    // The limit counts characters: cutting bytes would split a character in half.
    if (characterLimit > 0 && Unicode::Length(t) > size_t(characterLimit)) t = Unicode::Left(t, size_t(characterLimit));
    if (t == text) return;
    text = std::move(t);
    // The loop runs over a copy, so a listener can add another without invalidating it. The new
    // text is stored before the calls, so a listener that sets the same text again returns at the
    // comparison above instead of recursing. If a listener sets a different text, the ones after
    // it receive that newer text.
    auto listeners = onValueChanged;
    for (auto& f : listeners) f(text);
}
void TextField::Configure(const ComponentConfig& cfg) {
    text = cfg.String("text", text);
    characterLimit = cfg.Int("characterLimit", characterLimit);
    interactable = cfg.Bool("interactable", interactable);
}

void Slider::SetValue(float v) {
    // Clamping comes before the comparison: with a maximum of 1 and the value already at 1,
    // setting 3 notifies nobody.
    v = Clamp(v, minValue, maxValue);
    if (v == value_) return;
    value_ = v;
    auto listeners = onValueChanged;
    for (auto& f : listeners) f(value_);
}
void Slider::Configure(const ComponentConfig& cfg) {
    minValue = cfg.Float("min", minValue);
    maxValue = cfg.Float("max", maxValue);
    // The limits are read first so that the value is clamped to the new range: with min 0 and max
    // 10, a configured 12 becomes 10. Listeners are not called.
    value_ = Clamp(cfg.Float("value", value_), minValue, maxValue);
}

void CanvasGroup::Configure(const ComponentConfig& cfg) {
    alpha = cfg.Float("alpha", alpha);
    blocksRaycasts = cfg.Bool("blocksRaycasts", blocksRaycasts);
    interactable = cfg.Bool("interactable", interactable);
}

namespace UI {

Canvas* CanvasOf(const Object* o) {
    for (; o; o = o->parent())
        if (Canvas* c = o->Get<Canvas>()) return c;
    return nullptr;
}

// Fails only for a null object or a world canvas whose camera cannot be found. An object with no
// canvas at all takes the same rectangle path as one on an overlay canvas.
bool ScreenPointOf(Object* o, Vec2& point) {
    if (!o) return false;
    Canvas* c = CanvasOf(o);
    if (c && !c->screenSpace) {
        Camera* cam = c->camera();
        if (!cam) return false;
        Vec3 s = cam->WorldToScreenPoint(o->transform.position());
        point = {s.x, s.y};
        return true;
    }
    Rect r = ScreenRect(o);
    point = {r.x + r.width / 2, r.y + r.height / 2};
    return true;
}

Rect ScreenRect(const Object* o) {
    if (!o) return {};
    // The canvas itself covers the screen; below it each rect sits in its parent's rect.
    if (o->Get<Canvas>() || !o->parent() || !o->hasRect)
        return {0, 0, float(Engine::ScreenWidth()), float(Engine::ScreenHeight())};
    Rect p = ScreenRect(o->parent());
    const RectLayout& r = o->rect;
    // Equal anchors give a fixed size, separate ones stretch with the parent. In an 800 by 600
    // parent at the origin, both anchors and the pivot at (0.5, 0.5), sizeDelta (200, 100) and
    // anchoredPosition (0, -50) put the pivot at (400, 250) and the rectangle at (300, 200), 200
    // by 100. With x anchors 0 and 1, a sizeDelta.x of -20 gives a width of 780.
    float ax0 = p.x + p.width * r.anchorMin.x, ax1 = p.x + p.width * r.anchorMax.x;
    float ay0 = p.y + p.height * r.anchorMin.y, ay1 = p.y + p.height * r.anchorMax.y;
    float w = (ax1 - ax0) + r.sizeDelta.x;
    float h = (ay1 - ay0) + r.sizeDelta.y;
    // The anchored position is the pivot's offset from the anchor point the pivot names.
    float refX = ax0 + (ax1 - ax0) * r.pivot.x, refY = ay0 + (ay1 - ay0) * r.pivot.y;
    float px = refX + r.anchoredPosition.x, py = refY + r.anchoredPosition.y;
    return {px - w * r.pivot.x, py - h * r.pivot.y, w, h};
}

// Alphas multiply from the object upwards: two nested groups at 0.5 give 0.25, and no group gives
// 1.
float EffectiveAlpha(const Object* o) {
    float a = 1;
    for (; o; o = o->parent())
        if (auto* g = o->Get<CanvasGroup>()) a *= g->alpha;
    return a;
}

// One group that does not block, at any height, lets the pointer through; a blocking group nested
// inside it cannot undo that.
static bool BlocksInput(const Object* o) {
    for (; o; o = o->parent())
        if (auto* g = o->Get<CanvasGroup>())
            if (!g->blocksRaycasts) return false;
    return true;
}

// Draw order of widgets: canvases by sorting order, then tree order within a canvas. The
// last drawn widget under the pointer is the topmost.
Object* WidgetAt(Vec2 screen) {
    Scene* s = Engine::ActiveScene();
    if (!s) return nullptr;
    Object* best = nullptr;
    int bestOrder = 0;
    long index = 0, bestIndex = -1;
    s->ForEach([&](Object* o) {
        // Counted before any test, so the index is the object's place in the whole walk, skipped
        // objects included.
        ++index;
        if (!o->activeInHierarchy()) return;
        bool target = false;
        if (auto* img = o->Get<Image>()) target = img->enabled && img->raycastTarget;
        if (auto* txt = o->Get<Text>()) target = target || (txt->enabled && txt->raycastTarget);
        if (!target) return;
        Canvas* c = CanvasOf(o);
        // Widgets on world canvases, or on no canvas, are never hit here, since ScreenRect is a
        // screen position only for overlay canvases.
        if (!c || !c->enabled || !c->screenSpace || !BlocksInput(o)) return;
        if (!ScreenRect(o).Contains(screen)) return;
        // Sorting order beats tree position: order 1 at index 3 wins over order 0 at index 9. With
        // equal orders the later object wins.
        if (!best || c->sortingOrder > bestOrder || (c->sortingOrder == bestOrder && index > bestIndex)) {
            best = o;
            bestOrder = c->sortingOrder;
            bestIndex = index;
        }
    });
    return best;
}

bool IsPointerOverWidget(Vec2 screen) { return WidgetAt(screen) != nullptr; }

namespace {
std::map<int, Ref<Object>> g_pressed;  // pointer id → widget it went down on
// Climbing to the nearest button lets a press on its label and a release on its background count
// as the same button.
Button* ButtonOf(Object* o) {
    for (; o; o = o->parent())
        if (auto* b = o->Get<Button>()) return b;
    return nullptr;
}
}  // namespace

void PointerDown(int pointerId, Vec2 screen) {
    Object* o = WidgetAt(screen);
    // A press on nothing is stored as an empty reference, which also replaces any press left over
    // under this id.
    g_pressed[pointerId] = o ? o->ref() : Ref<Object>{};
}

void PointerUp(int pointerId, Vec2 screen) {
    auto it = g_pressed.find(pointerId);
    if (it == g_pressed.end()) return;
    Object* down = it->second.get();
    // The pointer is taken out before the erase, which invalidates the iterator. The entry is gone
    // before listeners run, so a second release of this id does nothing.
    g_pressed.erase(it);
    Object* up = WidgetAt(screen);
    if (!down || !up) return;
    Button* b = ButtonOf(down);
    if (b && b == ButtonOf(up)) b->Click();  // a click is a press and release on the same button
}

}  // namespace UI

void RegisterWidgetComponents() {
    // Each string equals the class's TypeName(), so a rename has to change both.
    ComponentRegistry::Register<Canvas>("Canvas");
    ComponentRegistry::Register<Image>("Image");
    ComponentRegistry::Register<Text>("Text");
    ComponentRegistry::Register<Button>("Button");
    ComponentRegistry::Register<TextField>("TextField");
    ComponentRegistry::Register<Slider>("Slider");
    ComponentRegistry::Register<CanvasGroup>("CanvasGroup");
}

}  // namespace engine
