// Draws whatever scene the engine holds: every enabled camera by depth (sky, meshes,
// shadows, transparent and additive surfaces, trails, particles, then the world canvases it
// draws), and after all cameras the screen-space canvases by sorting order.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include "app/desktop/mat.h"
#include "app/desktop/meshes.h"
#include "app/desktop/text.h"
#include "app/desktop/textures.h"
#include "platform/media.h"
#include "platform/widgets.h"

namespace desktop {

// How one surface is drawn: the material's shader kind turned into GL state.
enum class Blend { Opaque, Alpha, Additive };
struct SurfaceStyle {
    engine::Color color{1, 1, 1, 1};
    const GpuTexture* texture = nullptr;
    bool lit = false, twoSided = false, shadow = false, flag = false;
    Blend blend = Blend::Opaque;
    float tiling[4] = {1, 1, 0, 0};
    float wind[4] = {0, 0, 0, 0};
    float flutter = 0, flutterFreq = 0;
};
SurfaceStyle StyleOf(const engine::Material* m, class TextureCache& textures);

class Renderer {
public:
    Renderer() = default;
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    bool Init(std::string& error);  // needs a current GL context
    void Shutdown();
    void Render(int width, int height);  // one frame into the bound framebuffer
    TextureCache& textures() { return textures_; }
    TextCache& texts() { return texts_; }
    // Debug timing for the bench: with it on, every pass ends in glFinish and its time is
    // added to that pass's total (milliseconds), so a slow pass shows by name.
    void SetPassTiming(bool on) { passTiming_ = on; }
    const std::vector<std::pair<std::string, double>>& PassTimes() const { return passTimes_; }

private:
    struct Program {
        unsigned id = 0;
        std::unordered_map<std::string, int> uniforms;
        int U(const char* name);
    };
    struct CameraView {
        engine::Camera* camera;
        Mat4 viewProj;
        engine::Vec3 eye, right, up, forward;
        engine::Vec3 horizon, zenith;  // sky colours, the fog takes the horizon's
        float fogDensity;
        int x, y, w, h;                // viewport pixels
    };
    struct Widget {
        engine::Object* object;
        engine::Canvas* canvas;
        engine::Camera* camera;  // the camera of a world canvas
    };

    // renderer_scene.cpp
    void CollectFrame();
    CameraView ViewOf(engine::Camera* c) const;
    void DrawCamera(const CameraView& v);
    void DrawSky(const CameraView& v);
    void DrawTrail(const CameraView& v, engine::TrailRenderer& t);
    void DrawParticles(const CameraView& v, engine::ParticleSystem& p);
    // Sets the surface program for one draw; `widget` picks the sampler for widget pictures.
    void UseSurface(const CameraView& v, const Mat4& model, const SurfaceStyle& s, bool widget = false);
    void DrawDynamic(const std::vector<float>& vertices, unsigned mode);
    const Mat4& ModelOf(engine::Object* o);
    void EndPass(const std::string& name);  // pass timing only
    // renderer_ui.cpp
    void CollectWidgets();
    void DrawWidget(const Widget& w, const CameraView& v, const Mat4& frame, engine::Rect rect);
    void DrawWorldCanvases(const CameraView& v);
    void DrawOverlay(int width, int height);
    void DrawQuad(const CameraView& v, const Mat4& frame, engine::Rect r, const GpuTexture* tex, engine::Color c);

    Program surface_, sky_;
    unsigned dynamicVao_ = 0, dynamicVbo_ = 0, repeatSampler_ = 0, clampSampler_ = 0;
    MeshCache meshes_;
    TextureCache textures_;
    TextCache texts_;
    bool ready_ = false;
    bool passTiming_ = false;
    double passStart_ = 0;
    std::vector<std::pair<std::string, double>> passTimes_;

    // This frame's scene.
    std::vector<engine::Camera*> cameras_;
    std::vector<engine::MeshRenderer*> renderers_;
    std::vector<engine::TrailRenderer*> trails_;
    std::vector<engine::ParticleSystem*> particles_;
    std::vector<Widget> overlay_, worldWidgets_;
    std::unordered_map<engine::Object*, Mat4> models_;
    engine::Vec3 lightDir_{0, 1, 0}, lightColor_{0, 0, 0}, ambient_{1, 1, 1};
    int screenW_ = 0, screenH_ = 0;
};

}  // namespace desktop
