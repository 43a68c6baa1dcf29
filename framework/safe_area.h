// The screen area that menus lay themselves out in, and the one-component setters that the
// whole game uses to change one axis or one colour channel and keep the others.
#pragma once
#include <cmath>

#include "platform/device.h"
#include "platform/math.h"
#include "platform/media.h"
#include "platform/object.h"
#include "platform/widgets.h"

// Reports the screen area for menu layout and changes single components of positions, angles,
// scales, sizes and colours. SafeArea reads the screen size on each call and stores nothing, so
// its answers follow what the device reports at that moment. CustomExtensions is stateless too and
// writes straight into the object, layout, image, text or material it is given.
class SafeArea {
public:
    // The whole screen: this game lays out over every pixel.
    static engine::Rect GetSafeArea() {
        return {0, 0, float(engine::Device::ScreenWidth()), float(engine::Device::ScreenHeight())};
    }
    // A screen of the tall phone shape (about 2.17 : 1) in either orientation.
    static bool IsiPhoneXAspectRatio() {
        float W = float(engine::Device::ScreenWidth()), H = float(engine::Device::ScreenHeight());
        // Without a usable size the ratios below would divide by zero.
        if (W <= 0 || H <= 0) return false;
        // 10 * 2436 / 1125 is 21.65 and rounds to 22, so ratios from about 2.15 to 2.25 match. A
        // screen of 2340 by 1080 gives 21.67 and matches; 1920 by 1080 gives 17.8, rounds to 18
        // and does not. The second test swaps the sides for portrait.
        long want = std::lrint(10.0 * 2436.0 / 1125.0);
        return std::lrint(W / H * 10) == want || std::lrint(H / W * 10) == want;
    }
};

// The pointers are used without a test, so callers have to pass existing objects.
class CustomExtensions {
public:
    using Object = engine::Object;
    // The world position is reached through a getter and a setter: the vector is read, one axis
    // replaced and all three written back. Without SetPosition the change would stay in the local
    // copy p.
    static void positionX(Object* o, float v) { auto p = o->transform.position(); p.x = v; o->transform.SetPosition(p); }
    static void positionY(Object* o, float v) { auto p = o->transform.position(); p.y = v; o->transform.SetPosition(p); }
    static void positionZ(Object* o, float v) { auto p = o->transform.position(); p.z = v; o->transform.SetPosition(p); }
    // The local position is a plain field, so one axis is written in place.
    static void localPositionX(Object* o, float v) { o->transform.localPosition.x = v; }
    static void localPositionY(Object* o, float v) { o->transform.localPosition.y = v; }
    static void localPositionZ(Object* o, float v) { o->transform.localPosition.z = v; }
    static void eulerAnglesX(Object* o, float v) { auto e = o->transform.eulerAngles(); e.x = v; o->transform.SetEulerAngles(e); }
    static void eulerAnglesY(Object* o, float v) { auto e = o->transform.eulerAngles(); e.y = v; o->transform.SetEulerAngles(e); }
    static void eulerAnglesZ(Object* o, float v) { auto e = o->transform.eulerAngles(); e.z = v; o->transform.SetEulerAngles(e); }
    static void localEulerAnglesX(Object* o, float v) { auto e = o->transform.localEulerAngles(); e.x = v; o->transform.SetLocalEulerAngles(e); }
    static void localEulerAnglesY(Object* o, float v) { auto e = o->transform.localEulerAngles(); e.y = v; o->transform.SetLocalEulerAngles(e); }
    static void localEulerAnglesZ(Object* o, float v) { auto e = o->transform.localEulerAngles(); e.z = v; o->transform.SetLocalEulerAngles(e); }
    static void localScaleX(Object* o, float v) { o->transform.localScale.x = v; }
    static void localScaleY(Object* o, float v) { o->transform.localScale.y = v; }
    static void localScaleZ(Object* o, float v) { o->transform.localScale.z = v; }
    // The layout comes by reference, so the caller's own RectLayout changes.
    static void anchoredPositionX(engine::RectLayout& r, float v) { r.anchoredPosition.x = v; }
    static void anchoredPositionY(engine::RectLayout& r, float v) { r.anchoredPosition.y = v; }
    static void sizeDeltaX(engine::RectLayout& r, float v) { r.sizeDelta.x = v; }
    static void sizeDeltaY(engine::RectLayout& r, float v) { r.sizeDelta.y = v; }
    static void colorR(engine::Image* i, float v) { i->color.r = v; }
    static void colorG(engine::Image* i, float v) { i->color.g = v; }
    static void colorB(engine::Image* i, float v) { i->color.b = v; }
    static void colorA(engine::Image* i, float v) { i->color.a = v; }
    static void colorR(engine::Text* t, float v) { t->color.r = v; }
    static void colorG(engine::Text* t, float v) { t->color.g = v; }
    static void colorB(engine::Text* t, float v) { t->color.b = v; }
    static void colorA(engine::Text* t, float v) { t->color.a = v; }
    // This writes to the material itself, so whatever else points to the same material changes
    // colour with it.
    static void colorR(engine::Material* m, float v) { m->color.r = v; }
    static void colorG(engine::Material* m, float v) { m->color.g = v; }
    static void colorB(engine::Material* m, float v) { m->color.b = v; }
    static void colorA(engine::Material* m, float v) { m->color.a = v; }
};
