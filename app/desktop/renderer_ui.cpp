// The widget half of the renderer: images and texts of the screen-space canvases over the
// whole window, and those of world canvases through the camera each canvas names.
#include <algorithm>
#include <cmath>

#include "app/desktop/gl.h"
#include "app/desktop/renderer.h"
#include "app/desktop/shaders.h"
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

// Queues one widget quad. A quad joins an earlier run of its picture when nothing queued
// after that run overlaps it on screen, so that order only changes where it cannot be seen
// and a list of rows costs a few draws rather than a few per row.
void Renderer::AddQuad(const CameraView& v, const Mat4& frame, Rect r, const GpuTexture* tex, Color c) {
    const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    WidgetQuad q;
    q.texture = tex->id;
    q.box[0] = q.box[1] = 1e30f, q.box[2] = q.box[3] = -1e30f;
    bool behind = false;
    for (int i = 0; i < 6; ++i) {
        const float* k = corners[i];
        Vec3 p = frame.Point({r.x + r.width * k[0], r.y + r.height * k[1], 0});
        float u = tex->u0 + (tex->u1 - tex->u0) * k[0], w = tex->v0 + (tex->v1 - tex->v0) * k[1];
        float vert[kVertexFloats] = {p.x, p.y, p.z, 0, 0, -1, u, w, c.r, c.g, c.b, c.a};
        std::copy_n(vert, kVertexFloats, &q.vertices[size_t(i) * kVertexFloats]);
        // Where the corner lands on screen (clip space), for the overlap test.
        const float* m = v.viewProj.m;
        float cx = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], cy = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
        float cw = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
        if (cw <= 1e-6f) behind = true;
        else {
            cx /= cw, cy /= cw;
            q.box[0] = std::min(q.box[0], cx), q.box[1] = std::min(q.box[1], cy);
            q.box[2] = std::max(q.box[2], cx), q.box[3] = std::max(q.box[3], cy);
        }
    }
    if (behind) q.box[0] = q.box[1] = -1e30f, q.box[2] = q.box[3] = 1e30f;  // overlaps all
    auto overlaps = [](const float* a, const float* b) {
        return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
    };
    // Look back over a bounded number of runs: enough for a menu page, cheap for any tree.
    int join = -1;
    for (int i = int(widgetRuns_.size()) - 1, looked = 0; i >= 0 && looked < 48; --i, ++looked) {
        WidgetRun& run = widgetRuns_[size_t(i)];
        if (run.texture == q.texture) {
            join = i;
            break;
        }
        if (overlaps(run.box, q.box)) break;
    }
    if (join < 0) {
        join = int(widgetRuns_.size());
        widgetRuns_.push_back({q.texture, {1e30f, 1e30f, -1e30f, -1e30f}, 0, 0});
    }
    WidgetRun& run = widgetRuns_[size_t(join)];
    run.box[0] = std::min(run.box[0], q.box[0]), run.box[1] = std::min(run.box[1], q.box[1]);
    run.box[2] = std::max(run.box[2], q.box[2]), run.box[3] = std::max(run.box[3], q.box[3]);
    run.count += 6;
    q.run = join;
    widgetQuads_.push_back(q);
}

// Draws the queued widgets: their vertices laid out run by run in one upload, then one call
// per run.
void Renderer::FlushWidgets(const CameraView& v) {
    if (widgetRuns_.empty()) return;
    int first = 0;
    for (WidgetRun& run : widgetRuns_) {
        run.first = first;
        first += run.count;
    }
    widgetVertices_.resize(size_t(first) * kVertexFloats);
    std::vector<int> fill(widgetRuns_.size(), 0);
    for (const WidgetQuad& q : widgetQuads_) {
        size_t at = size_t(widgetRuns_[size_t(q.run)].first + fill[size_t(q.run)]) * kVertexFloats;
        std::copy(std::begin(q.vertices), std::end(q.vertices), widgetVertices_.begin() + std::ptrdiff_t(at));
        fill[size_t(q.run)] += 6;
    }
    UploadDynamic(widgetVertices_);
    SurfaceStyle s;
    s.blend = Blend::Alpha;
    GpuTexture any;
    s.texture = &any;  // every widget picture takes the textured program
    UseSurface(v, Mat4{}, s, true);
    for (const WidgetRun& run : widgetRuns_) {
        glBindTexture(GL_TEXTURE_2D, run.texture);
        glDrawArrays(GL_TRIANGLES, run.first, run.count);
    }
    widgetQuads_.clear();
    widgetRuns_.clear();
}

// One image or text in `rect` (units of the frame: pixels on screen, rect units in the world).
void Renderer::DrawWidget(const Widget& w, const CameraView& v, const Mat4& frame, Rect rect) {
    Object* o = w.object;
    float alpha = UI::EffectiveAlpha(o);
    if (alpha <= 0) return;
    bool onScreen = w.camera == nullptr;
    if (Image* img = o->Get<Image>(); img && img->enabled && !img->picture.empty()) {
        if (const GpuTexture* tex = textures_.Picture(img->picture, false))
            AddQuad(v, frame, rect, tex, {img->color.r, img->color.g, img->color.b, img->color.a * alpha});
    }
    if (Text* t = o->Get<Text>(); t && t->enabled && !t->text.empty()) {
        const GpuTexture* tex = texts_.Get(*t, std::max(0.0f, rect.width));
        if (!tex) return;
        float tw = float(tex->width), th = float(tex->height);
        int col = int(t->alignment) % 3, row = int(t->alignment) / 3;  // row 0 upper, 2 lower
        float x = col == 0 ? rect.x : col == 1 ? rect.x + (rect.width - tw) / 2 : rect.x + rect.width - tw;
        float y = row == 0 ? rect.y + rect.height - th : row == 1 ? rect.y + (rect.height - th) / 2 : rect.y;
        if (onScreen) x = std::round(x), y = std::round(y);  // whole pixels keep small text sharp
        AddQuad(v, frame, {x, y, tw, th}, tex, {1, 1, 1, t->color.a * alpha});
    }
}

void Renderer::DrawWorldCanvases(const CameraView& v, bool depth) {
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
    // Widgets over a scene drawn by other cameras (no depth of their own) can be kept as a
    // layer; widgets among this camera's own surfaces are drawn with them.
    if (!depth && !widgetQuads_.empty() && DrawLayer(v)) {
        widgetQuads_.clear();
        widgetRuns_.clear();
        return;
    }
    FlushWidgets(v);
}

// What the queued widgets look like, as a number: their vertices, pictures and order.
uint64_t Renderer::WidgetSignature(const CameraView& v) const {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](const void* data, size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    int size[2] = {v.w, v.h};
    mix(size, sizeof size);
    for (const WidgetQuad& q : widgetQuads_) {
        mix(&q.texture, sizeof q.texture);
        mix(&q.run, sizeof q.run);
        mix(q.vertices, sizeof q.vertices);
    }
    return h;
}

// Lays the camera's widget layer over the window when the widgets are those of the frame
// before: the first such frame draws them into the layer (premultiplied by their alpha, as
// blending onto clear black leaves them), later ones only lay it over. A frame whose widgets
// changed draws them directly, so that moving menus cost no more than before.
bool Renderer::DrawLayer(const CameraView& v) {
    Layer& l = layers_[v.camera];
    l.used = true;
    uint64_t signature = WidgetSignature(v);
    if (signature != l.signature) {
        l.signature = signature;
        l.ready = false;
        return false;
    }
    if (!l.ready) {
        // Only the part of the window the widgets cover is kept and laid over it: a match's
        // score bar need not cost a whole window of blending, nor a whole window of memory.
        float b[4] = {1, 1, -1, -1};
        for (const WidgetQuad& q : widgetQuads_)
            b[0] = std::min(b[0], q.box[0]), b[1] = std::min(b[1], q.box[1]), b[2] = std::max(b[2], q.box[2]),
            b[3] = std::max(b[3], q.box[3]);
        auto pixel = [](float ndc, int size, bool up) {
            float f = std::clamp((ndc + 1) * 0.5f, 0.0f, 1.0f) * float(size);
            return std::clamp(int(up ? std::ceil(f) + 1 : std::floor(f) - 1), 0, size);
        };
        l.box[0] = pixel(b[0], v.w, false), l.box[1] = pixel(b[1], v.h, false);
        l.box[2] = pixel(b[2], v.w, true), l.box[3] = pixel(b[3], v.h, true);
        const int bw = l.box[2] - l.box[0], bh = l.box[3] - l.box[1];
        if (bw <= 0 || bh <= 0) {
            l.ready = true;
            return true;  // nothing on the screen
        }
        if (l.w != bw || l.h != bh) {
            if (!l.fbo) glGenFramebuffers(1, &l.fbo), glGenTextures(1, &l.texture);
            glBindTexture(GL_TEXTURE_2D, l.texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, bw, bh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glBindFramebuffer(GL_FRAMEBUFFER, l.fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, l.texture, 0);
            bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
            glBindFramebuffer(GL_FRAMEBUFFER, target_);
            if (!complete) return false;
            l.w = bw, l.h = bh;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, l.fbo);
        // The camera's whole viewport shifted so that the box's corner is the layer's: every
        // widget lands on the layer's texel of its window pixel.
        glViewport(-l.box[0], -l.box[1], v.w, v.h);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        CameraView inLayer = v;
        inLayer.x = inLayer.y = 0;
        FlushWidgets(inLayer);
        glBindFramebuffer(GL_FRAMEBUFFER, target_);
        SetViewport(v, false);
        if (v.x != 0 || v.y != 0 || v.w != screenW_ || v.h != screenH_) glEnable(GL_SCISSOR_TEST);
        l.ready = true;
    }
    if (l.box[2] <= l.box[0] || l.box[3] <= l.box[1]) return true;  // nothing on the screen
    std::vector<float> quad;
    const int corners[6][2] = {{0, 1}, {2, 1}, {2, 3}, {0, 1}, {2, 3}, {0, 3}};
    for (auto& k : corners) {
        // Whole pixels at both ends keep the layer's texels on the window's pixels.
        float u = float(l.box[k[0]]) / float(v.w), t = float(l.box[k[1]]) / float(v.h);
        float tu = k[0] == 0 ? 0.0f : 1.0f, tv = k[1] == 1 ? 0.0f : 1.0f;
        float f[kVertexFloats] = {u * 2 - 1, t * 2 - 1, 0, 0, 0, -1, tu, tv, 1, 1, 1, 1};
        quad.insert(quad.end(), f, f + kVertexFloats);
    }
    GpuTexture layer;
    layer.id = l.texture;
    SurfaceStyle s;
    s.texture = &layer;
    s.blend = Blend::Alpha;
    UseSurface(v, Mat4{}, s, true);
    if (Program* p = ProgramFor(shaders::kTextured)) glUniform1i(p->loc[uMode], 2);
    glBindSampler(0, layerSampler_);
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    DrawDynamic(quad, GL_TRIANGLES);
    return true;
}

// Forgets the layers of cameras that drew no widgets this frame (or all of them).
void Renderer::DropLayers(bool all) {
    for (auto it = layers_.begin(); it != layers_.end();) {
        if (all || !it->second.used) {
            if (it->second.fbo) glDeleteFramebuffers(1, &it->second.fbo);
            if (it->second.texture) glDeleteTextures(1, &it->second.texture);
            it = layers_.erase(it);
        } else {
            it->second.used = false;
            ++it;
        }
    }
}

// The opaque parts of the pictures that later cameras and the screen canvases will draw
// over everything: an opaque picture (its colour and canvas groups at full alpha) whose
// corners all land inside its camera's viewport.
void Renderer::CollectOccluders(const std::vector<CameraView>& views) {
    occluders_.clear();
    if (!skipHidden_) return;
    auto add = [&](const Widget& w, const Mat4& toClip, const Mat4& frame, Rect rect, size_t order,
                   const CameraView* view) {
        Image* img = w.object->Get<Image>();
        if (!img || !img->enabled || img->picture.empty() || img->color.a < 1) return;
        const GpuTexture* tex = textures_.Picture(img->picture, false);
        if (!tex || !tex->hasOpaque || UI::EffectiveAlpha(w.object) < 1) return;
        Occluder oc;
        oc.order = order;
        const float corners[4][2] = {{tex->opaque[0], tex->opaque[1]}, {tex->opaque[2], tex->opaque[1]},
                                     {tex->opaque[2], tex->opaque[3]}, {tex->opaque[0], tex->opaque[3]}};
        for (int i = 0; i < 4; ++i) {
            Vec3 p = frame.Point({rect.x + rect.width * corners[i][0], rect.y + rect.height * corners[i][1], 0});
            const float* m = toClip.m;
            float cx = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], cy = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
            float cz = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14], cw = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
            if (cw <= 1e-6f) return;
            cx /= cw, cy /= cw, cz /= cw;
            if (cx < -1 || cx > 1 || cy < -1 || cy > 1 || cz < -1 || cz > 1) return;  // clipped: not whole
            int vx = view ? view->x : 0, vy = view ? view->y : 0;
            int vw = view ? view->w : screenW_, vh = view ? view->h : screenH_;
            oc.x[i] = float(vx) + (cx + 1) * 0.5f * float(vw);
            oc.y[i] = float(vy) + (cy + 1) * 0.5f * float(vh);
        }
        occluders_.push_back(oc);
    };
    if (views.size() < 1) return;
    for (const Widget& w : worldWidgets_) {
        for (size_t i = 1; i < views.size(); ++i)  // the first camera hides nothing before it
            if (views[i].camera == w.camera) {
                Object* o = w.object;
                if (o->layer >= 0 && o->layer <= 31 && !((w.camera->cullingMask >> o->layer) & 1)) break;
                Vec2 size = o->rect.sizeDelta, pivot = o->rect.pivot;
                add(w, views[i].viewProj, ModelOf(o), {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y}, i,
                    &views[i]);
                break;
            }
    }
    Mat4 pixels = Mat4::Ortho(0, float(screenW_), 0, float(screenH_), -1, 1);
    for (const Widget& w : overlay_) add(w, pixels, Mat4{}, UI::ScreenRect(w.object), views.size(), nullptr);
}

// Marks in the depth buffer, before a camera draws, the pixels that opaque widgets drawn
// after it will cover, so its surfaces there fail the depth test instead of being shaded.
void Renderer::DrawOccluders(const CameraView& v, size_t order) {
    occluderVertices_.clear();
    for (const Occluder& oc : occluders_) {
        if (oc.order <= order) continue;
        for (int i : {0, 1, 2, 0, 2, 3}) {
            float nx = (oc.x[i] - float(v.x)) / float(v.w) * 2 - 1, ny = (oc.y[i] - float(v.y)) / float(v.h) * 2 - 1;
            float f[kVertexFloats] = {nx, ny, -1, 0, 0, -1, 0, 0, 1, 1, 1, 1};
            occluderVertices_.insert(occluderVertices_.end(), f, f + kVertexFloats);
        }
    }
    if (occluderVertices_.empty()) return;
    SurfaceStyle s;
    UseSurface(v, Mat4{}, s, true);
    if (Program* p = ProgramFor(0)) glUniform1i(p->loc[uMode], 2);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_ALWAYS);
    DrawDynamic(occluderVertices_, GL_TRIANGLES);
    glDepthFunc(GL_LEQUAL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void Renderer::DrawOverlay(int width, int height) {
    if (overlay_.empty()) return;
    CameraView ov{};
    ov.viewProj = Mat4::Ortho(0, float(width), 0, float(height), -1, 1);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    ++pass_;
    for (const Widget& w : overlay_) DrawWidget(w, ov, Mat4{}, UI::ScreenRect(w.object));
    FlushWidgets(ov);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

}  // namespace desktop
