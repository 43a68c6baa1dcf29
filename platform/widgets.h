// User-interface widgets: canvases, images, texts, buttons, text fields, sliders and canvas
// groups. State only; the front end draws them and feeds pointer events through UI::.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/scene.h"

namespace engine {

class Camera;

class Canvas : public Component, public Configurable {
public:
    const char* TypeName() const override { return "Canvas"; }
    int sortingOrder = 0;
    // overlay: screen space, rect in pixels; camera: placed in the world and drawn by `camera`
    // (the old-style menus draw every item's canvas through the menu camera).
    bool screenSpace = true;
    std::string cameraName;        // the camera that draws a world canvas
    Camera* camera() const;
    void Configure(const ComponentConfig& cfg) override;
};

class Image : public Component, public Configurable {
public:
    const char* TypeName() const override { return "Image"; }
    std::string picture;   // picture path; "" draws nothing (a tap catcher still takes taps)
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;
    void Configure(const ComponentConfig& cfg) override;
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

class Text : public Component, public Configurable {
public:
    const char* TypeName() const override { return "Text"; }
    std::string text;      // may hold <b>..</b> and <color=#rrggbb[aa]>..</color> mark-up
    Color color{1, 1, 1, 1};
    int fontSize = 24;
    std::string font = "default";
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool richText = true;
    bool raycastTarget = false;
    void Configure(const ComponentConfig& cfg) override;
};

class Button : public Component, public Configurable {
public:
    const char* TypeName() const override { return "Button"; }
    bool interactable = true;
    std::vector<std::function<void()>> onClick;
    void AddListener(std::function<void()> f) { onClick.push_back(std::move(f)); }
    void Click();  // what a tap on an interactable button does
    void Configure(const ComponentConfig& cfg) override;
};

class TextField : public Component, public Configurable {
public:
    const char* TypeName() const override { return "TextField"; }
    std::string text;
    int characterLimit = 0;  // 0: no limit
    bool interactable = true;
    std::vector<std::function<void(const std::string&)>> onValueChanged;
    void SetText(std::string t);  // notifies listeners when it changes
    void Configure(const ComponentConfig& cfg) override;
};

class Slider : public Component, public Configurable {
public:
    const char* TypeName() const override { return "Slider"; }
    float minValue = 0, maxValue = 1;
    float value() const { return value_; }
    void SetValue(float v);  // clamped; notifies listeners when it changes
    std::vector<std::function<void(float)>> onValueChanged;
    void Configure(const ComponentConfig& cfg) override;

private:
    float value_ = 0;
};

class CanvasGroup : public Component, public Configurable {
public:
    const char* TypeName() const override { return "CanvasGroup"; }
    float alpha = 1;
    bool blocksRaycasts = true;
    bool interactable = true;
    void Configure(const ComponentConfig& cfg) override;
};

namespace UI {
// Screen rectangle (pixels, origin bottom-left) of a widget on a screen-space canvas.
Rect ScreenRect(const Object* o);
// The canvas an object draws on (its own or its nearest ancestor's).
Canvas* CanvasOf(const Object* o);
// Where a player would touch an object: the screen point of its centre (a widget's through its
// canvas, a world-canvas object's through that canvas's camera); false without one.
bool ScreenPointOf(Object* o, Vec2& point);
// Topmost widget under a screen point that takes pointer input, or null.
Object* WidgetAt(Vec2 screen);
bool IsPointerOverWidget(Vec2 screen);
// Taps on screen-space widgets: the front end calls these for the pointer.
void PointerDown(int pointerId, Vec2 screen);
void PointerUp(int pointerId, Vec2 screen);
// Alpha and input blocking from the canvas groups above an object.
float EffectiveAlpha(const Object* o);
}  // namespace UI

void RegisterWidgetComponents();

}  // namespace engine
