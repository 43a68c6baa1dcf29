// Draws whatever scene the engine holds: every enabled camera by depth (sky, meshes,
// shadows, transparent and additive surfaces, trails, particles, then the world canvases it
// draws), and after all cameras the screen-space canvases by sorting order.
#pragma once
#include <cstdint>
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

// What a picture quality level turns on (the settings popup's low 1, medium 3, high 5).
struct PictureQuality {
    int samples = 0;         // multisampling of the whole picture, resolved before it is shown
    bool shadows = false;    // the posts' and flags' shadows on the field, away from the sun
    bool crowd = false;      // the stands' front rows as figures before the painted crowd
    bool trilinear = false;  // blending between mipmap levels (the field's far stripes)
};
PictureQuality QualityOf(int level);
// The share of the window's width and height the cameras' 3D scenes are drawn at before they
// are scaled up into the window (the menus' cameras, widgets and texts always at the window's
// own pixels): 1 while the window holds no more pixels than the quality's budget (low 960 x
// 540, medium 1280 x 720, high none: its samples are resolved 1:1), else as much as keeps the
// scene inside that budget, never below half. Scaling up costs about one full-window pass, so
// it pays where it saves more than that: a match at 1920 x 1080 on llvmpipe is about 40 per
// cent faster at half the width and height, hardly faster at two thirds. A `budget` above 0 (pixels) replaces the
// quality's at every quality (the browser's, chosen by the pixel count alone).
float RenderScaleOf(int level, int width, int height, double budget = 0);

// The clip whose playing sets the crowd's front rows jumping (the game's cheer on a make).
inline constexpr const char* kCheerClip = "CrowdCheer";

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
    // Whether surfaces under opaque widgets of later cameras are left undrawn (the default);
    // off draws them anyway, which must give the same picture (the tests compare).
    void SetSkipHidden(bool on) { skipHidden_ = on; }
    // The pixels the 3D scene may take at any quality (0: the quality's budget, RenderScaleOf).
    void SetPixelBudget(double pixels) { pixelBudget_ = pixels; }
    const std::vector<std::pair<std::string, double>>& PassTimes() const { return passTimes_; }
    // Pictures in drawable pixels from the bottom left, laid in order over the frame drawn so
    // far (the advert's cover); each picture is tinted by its colour.
    struct ScreenQuad {
        engine::Rect rect;
        const GpuTexture* texture;
        engine::Color color;
    };
    void DrawScreenQuads(const std::vector<ScreenQuad>& quads, int width, int height);
    // The crowd cheers from now: the figures of the front rows jump for a few seconds.
    void Cheer();
    const PictureQuality& quality() const { return quality_; }  // this frame's
    int multisamples() const { return msaa_.samples; }           // 0 while not multisampling
    // The width and height the last frame's 3D scene was drawn at (the window's while 1:1).
    int sceneWidth() const { return sceneW_; }
    int sceneHeight() const { return sceneH_; }

private:
    // The surface program's uniforms, looked up once when a variant is linked.
    enum Uniform {
        uModel, uViewProj, uNormalMat, uMode, uTime, uWind, uFlutter, uFlutterFreq, uTiling, uColor, uLit,
        uTwoSided, uAdditive, uLightDir, uLightColor, uAmbient, uCamPos, uFogColor, uFogDensity, uTex, kUniforms
    };
    struct Program {
        unsigned id = 0;
        int loc[kUniforms] = {};
        long pass = -1;  // the camera pass whose shared uniforms it holds
    };
    // The widget batch: quads, each in a run of one picture; a run's `count` vertices are
    // drawn from `first`, and `box` bounds its quads on screen.
    struct WidgetQuad {
        unsigned texture;
        int run;
        float box[4];
        float vertices[6 * kVertexFloats];
    };
    struct WidgetRun {
        unsigned texture;
        float box[4];
        int first, count;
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
    // The fully opaque part of a widget picture, in window pixels, and the place in the
    // frame's drawing order of what draws it (a camera's index, or the camera count for the
    // screen canvases): what cameras drawn before that draw there can never be seen.
    struct Occluder {
        float x[4], y[4];
        size_t order;
    };

    // renderer_scene.cpp
    void CollectFrame();
    CameraView ViewOf(engine::Camera* c) const;
    void DrawCamera(const CameraView& v, size_t order);
    void DrawSky(const CameraView& v);
    void DrawTrail(const CameraView& v, engine::TrailRenderer& t);
    void DrawParticles(const CameraView& v, engine::ParticleSystem& p);
    // Sets the surface program for one draw; `widget` picks the sampler for widget pictures.
    void UseSurface(const CameraView& v, const Mat4& model, const SurfaceStyle& s, bool widget = false);
    Program* ProgramFor(unsigned variant);  // built on first use
    void DrawMesh(const CameraView& v, engine::MeshRenderer* r, const SurfaceStyle& s);
    void UploadDynamic(const std::vector<float>& vertices);  // binds a fresh buffer holding them
    void DrawDynamic(const std::vector<float>& vertices, unsigned mode);
    const Mat4& ModelOf(engine::Object* o);
    void EndPass(const std::string& name);  // pass timing only
    // The multisampled framebuffer the frame draws into at the quality that asks for it;
    // false (and drawn straight into the window) when the driver refuses it.
    bool BindMultisample(int width, int height, int samples);
    void ReleaseMultisample();
    // The smaller picture the leading 3D cameras draw into when the render scale is below 1;
    // false (and drawn 1:1) when the driver refuses it.
    bool BindScaled(int width, int height, int samples);
    void ReleaseScaled();
    void ScaleUp(unsigned into);  // the smaller picture laid over the whole frame, smoothed
    // A camera's viewport (and scissor) on the surface being drawn into.
    void SetViewport(const CameraView& v, bool scissor);
    // renderer_shadows.cpp
    void DrawPlanarShadows(const CameraView& v);  // the small opaque meshes, flattened on the field
    void DrawCrowd(const CameraView& v);          // the front rows of every stand
    void ReleaseCrowd();
    // renderer_ui.cpp
    void CollectWidgets();
    void DrawWidget(const Widget& w, const CameraView& v, const Mat4& frame, engine::Rect rect);
    void DrawWorldCanvases(const CameraView& v, bool depth);
    // A menu camera's widgets kept as one picture while they stay the same from frame to
    // frame: drawn once into it, then laid over the scene in one pass.
    struct Layer {
        unsigned fbo = 0, texture = 0;
        int w = 0, h = 0;
        uint64_t signature = 0;
        bool ready = false, used = false;
        int box[4] = {0, 0, 0, 0};  // the pixels its widgets cover: x0, y0, x1, y1 (exclusive)
    };
    uint64_t WidgetSignature(const CameraView& v) const;
    bool DrawLayer(const CameraView& v);  // false: draw the widgets directly this frame
    void DropLayers(bool all);
    void DrawOverlay(int width, int height);
    void CollectOccluders(const std::vector<CameraView>& views);
    void DrawOccluders(const CameraView& v, size_t order);  // into depth only
    // Widgets are gathered into one vertex batch per camera pass and drawn with one call per
    // run of quads sharing a picture.
    void AddQuad(const CameraView& v, const Mat4& frame, engine::Rect r, const GpuTexture* tex, engine::Color c);
    void FlushWidgets(const CameraView& v);

    Program programs_[8];  // by variant bits (shaders.h)
    long pass_ = 0;
    std::string shaderError_;
    struct DynamicBuffer {
        unsigned vao = 0, vbo = 0;
    };
    std::vector<DynamicBuffer> dynamic_;  // vertices made this frame, one buffer per upload
    size_t dynamicNext_ = 0;
    unsigned repeatSampler_ = 0, clampSampler_ = 0;
    MeshCache meshes_;
    TextureCache textures_;
    TextCache texts_;
    bool ready_ = false;
    bool passTiming_ = false, skipHidden_ = true;
    double passStart_ = 0;
    std::vector<std::pair<std::string, double>> passTimes_;

    // This frame's scene.
    std::vector<engine::Camera*> cameras_;
    std::vector<engine::MeshRenderer*> renderers_;
    std::vector<engine::TrailRenderer*> trails_;
    std::vector<engine::ParticleSystem*> particles_;
    std::vector<Widget> overlay_, worldWidgets_;
    std::vector<Occluder> occluders_;
    std::unordered_map<engine::Camera*, Layer> layers_;
    unsigned layerSampler_ = 0;
    std::vector<float> occluderVertices_;
    std::unordered_map<engine::Object*, Mat4> models_;
    std::vector<float> widgetVertices_, skyVertices_;
    std::vector<WidgetQuad> widgetQuads_;
    std::vector<WidgetRun> widgetRuns_;
    engine::Vec3 lightDir_{0, 1, 0}, lightColor_{0, 0, 0}, ambient_{1, 1, 1};
    PictureQuality quality_;
    unsigned target_ = 0;  // the framebuffer this frame draws into (0: the window's)
    struct Multisample {
        unsigned fbo = 0, color = 0, depth = 0;
        unsigned resolveFbo = 0, resolved = 0;  // one sample a pixel, in the same format
        int w = 0, h = 0, samples = 0;
        bool refused = false;  // the driver would not: drawn without, said once
    } msaa_;
    unsigned linearSampler_ = 0;  // the repeat sampler without blending between mipmaps
    // The figures of one stand, built in world space once for where the stand stands.
    struct CrowdRows {
        unsigned vao = 0, vbo = 0, ibo = 0;
        int indexCount = 0;
        uint64_t placement = 0;
        bool used = false;
    };
    std::unordered_map<const engine::Object*, CrowdRows> crowds_;
    double cheerStart_ = -1e9;  // game time of the last cheer
    int screenW_ = 0, screenH_ = 0;
    int drawW_ = 0, drawH_ = 0;    // the surface being drawn into (the window's size while 1:1)
    int sceneW_ = 0, sceneH_ = 0;  // what the last frame's 3D scene was drawn at
    double pixelBudget_ = 0;
    unsigned scaleProgram_ = 0;  // draws the smaller picture over the window (built on first use)
    struct Scaled {
        unsigned fbo = 0, color = 0, depth = 0;
        unsigned resolveFbo = 0;  // while multisampled: the samples resolved into the picture
        unsigned picture = 0;     // the texture scaled up into the window
        int w = 0, h = 0, samples = 0;
        bool refused = false;
    } scaled_;
};

}  // namespace desktop
