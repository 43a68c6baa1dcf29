// The widget half of the renderer: images and texts of the screen-space canvases over the
// whole window, and those of world canvases through the camera each canvas names.
#include <algorithm>
#include <cmath>

#include "app/desktop/gl.h"
#include "app/desktop/renderer.h"
#include "platform/engine.h"

namespace desktop {
using namespace engine;

void Renderer::CollectWidgets() {
    overlay_.clear();
    worldWidgets_.clear();
    std::unordered_map<Canvas*, Camera*> cameraOf;
    for (Scene* s : {Engine::ActiveScene(), Engine::PersistentScene()}) {
        if (!s) continue;
        s->ForEach([&](Object* o) {
            Image* img = o->Get<Image>();
            Text* txt = o->Get<Text>();
            if ((!img || !img->enabled) && (!txt || !txt->enabled)) return;
            if (!o->activeInHierarchy()) return;
            Canvas* canvas = UI::CanvasOf(o);
            if (!canvas || !canvas->enabled) return;
            if (canvas->screenSpace) {
                overlay_.push_back({o, canvas, nullptr});
                return;
            }
            auto it = cameraOf.find(canvas);
            if (it == cameraOf.end()) it = cameraOf.emplace(canvas, canvas->camera()).first;
            if (it->second) worldWidgets_.push_back({o, canvas, it->second});
        });
    }
    // Canvases by sorting order; within one order the tree order stays (stable sort).
    auto bySorting = [](const Widget& a, const Widget& b) { return a.canvas->sortingOrder < b.canvas->sortingOrder; };
    std::stable_sort(overlay_.begin(), overlay_.end(), bySorting);
    std::stable_sort(worldWidgets_.begin(), worldWidgets_.end(), bySorting);
}

void Renderer::DrawQuad(const CameraView& v, const Mat4& frame, Rect r, const GpuTexture* tex, Color c) {
    MeshData quad;
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (auto& k : corners)
        quad.Add(frame.Point({r.x + r.width * k[0], r.y + r.height * k[1], 0}), {0, 0, -1}, k[0], k[1]);
    SurfaceStyle s;
    s.color = c;
    s.texture = tex;
    s.blend = Blend::Alpha;
    UseSurface(v, Mat4{}, s, true);
    DrawDynamic(quad.vertices, GL_TRIANGLE_STRIP);
}

// One image or text in `rect` (units of the frame: pixels on screen, rect units in the world).
void Renderer::DrawWidget(const Widget& w, const CameraView& v, const Mat4& frame, Rect rect) {
    Object* o = w.object;
    float alpha = UI::EffectiveAlpha(o);
    if (alpha <= 0) return;
    bool onScreen = w.camera == nullptr;
    if (Image* img = o->Get<Image>(); img && img->enabled && !img->picture.empty()) {
        if (const GpuTexture* tex = textures_.Picture(img->picture))
            DrawQuad(v, frame, rect, tex, {img->color.r, img->color.g, img->color.b, img->color.a * alpha});
    }
    if (Text* t = o->Get<Text>(); t && t->enabled && !t->text.empty()) {
        const GpuTexture* tex = texts_.Get(*t, std::max(0.0f, rect.width));
        if (!tex) return;
        float tw = float(tex->width), th = float(tex->height);
        int col = int(t->alignment) % 3, row = int(t->alignment) / 3;  // row 0 upper, 2 lower
        float x = col == 0 ? rect.x : col == 1 ? rect.x + (rect.width - tw) / 2 : rect.x + rect.width - tw;
        float y = row == 0 ? rect.y + rect.height - th : row == 1 ? rect.y + (rect.height - th) / 2 : rect.y;
        if (onScreen) x = std::round(x), y = std::round(y);  // whole pixels keep small text sharp
        DrawQuad(v, frame, {x, y, tw, th}, tex, {1, 1, 1, t->color.a * alpha});
    }
}

void Renderer::DrawWorldCanvases(const CameraView& v) {
    glDepthMask(GL_FALSE);
    for (const Widget& w : worldWidgets_) {
        if (w.camera != v.camera) continue;
        Object* o = w.object;
        if (o->layer >= 0 && o->layer <= 31 && !((v.camera->cullingMask >> o->layer) & 1)) continue;
        // The rect's size in its own units, placed at the object with the object's world
        // rotation and scale.
        Vec2 size = o->rect.sizeDelta, pivot = o->rect.pivot;
        DrawWidget(w, v, ModelOf(o), {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y});
    }
}

void Renderer::DrawOverlay(int width, int height) {
    if (overlay_.empty()) return;
    CameraView ov{};
    ov.viewProj = Mat4::Ortho(0, float(width), 0, float(height), -1, 1);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    for (const Widget& w : overlay_) DrawWidget(w, ov, Mat4{}, UI::ScreenRect(w.object));
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

}  // namespace desktop
