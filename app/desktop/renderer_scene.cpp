// The 3D half of the renderer: programs, cameras, the sky, meshes, trails and particles.
#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "app/desktop/gl.h"
#include "app/desktop/renderer.h"
#include "app/desktop/shaders.h"
#include "framework/settings.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/time.h"

namespace desktop {
using namespace engine;

namespace {
// Links a program from the two stages, each preceded by `defines` (after the #version line).
unsigned Compile(const char* vs, const char* fs, const std::string& defines, std::string& error) {
    // GLSL wants #version on the very first line, so the defines can only come after it. The head
    // and the body go in as two strings that GL joins, which lets one body serve all variants. A
    // failed stage appends its log to `error` and returns 0.
    auto stage = [&](GLenum kind, const char* body) -> GLuint {
        GLuint s = glCreateShader(kind);
        std::string head = "#version 300 es\n" + defines;
        const char* parts[2] = {head.c_str(), body};
        glShaderSource(s, 2, parts, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[2048] = {};
            glGetShaderInfoLog(s, sizeof log, nullptr, log);
            error += log;
            glDeleteShader(s);
            return 0;
        }
        return s;
    };
    // Both stages are compiled before either is tested, so one run reports the errors of both.
    GLuint v = stage(GL_VERTEX_SHADER, vs), f = stage(GL_FRAGMENT_SHADER, fs);
    if (!v || !f) return 0;
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // An attached shader is only marked for deletion here; it goes when the program does, so
    // nobody has to keep the two names.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error += log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// The smaller picture of the 3D scene stretched over the window: one texel read a pixel and
// nothing else, the cheapest full-window pass the rasteriser can draw.
const char* kScaleVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec2 aUv;
out vec2 vUv;
void main() { vUv = aUv; gl_Position = vec4(aPos.xy, 0.0, 1.0); }
)";
const char* kScaleFs = R"(
precision mediump float;
uniform sampler2D uTex;
in vec2 vUv;
out vec4 fragColor;
void main() { fragColor = vec4(texture(uTex, vUv).rgb, 1.0); }
)";

Vec3 Mix(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
// A layer outside 0 to 31 has no bit in the mask and counts as seen by every camera; testing the
// range first also keeps the shift defined. Layer 5 is seen when bit 5 (value 32) is set.
bool OnLayer(const Camera* c, const Object* o) { return o->layer < 0 || o->layer > 31 || (c->cullingMask >> o->layer) & 1; }
}  // namespace

// Starts from a lit, opaque surface and lets the shader name change it, so a name not listed here
// is drawn lit and opaque. Without a material the surface is light grey, untextured and lit.
SurfaceStyle StyleOf(const Material* m, TextureCache& textures) {
    SurfaceStyle s;
    s.lit = true;
    if (!m) {
        s.color = {0.8f, 0.8f, 0.8f, 1};
        return s;
    }
    s.color = m->color;
    s.texture = textures.Picture(m->texture);
    const std::string& k = m->shader;
    if (k == "unlit") s.lit = false;
    else if (k == "transparent") s.lit = false, s.blend = Blend::Alpha;
    else if (k == "additive") s.lit = false, s.blend = Blend::Additive;
    else if (k == "shadow") s.lit = false, s.blend = Blend::Alpha, s.shadow = true;
    else if (k == "flag") {
        s.flag = s.twoSided = true;
        // The wind is a four-float parameter: kept as a colour-typed parameter, or its first
        // component alone as a float.
        Color w = m->GetColor("_Wind");
        // An all-zero colour is taken to mean that the parameter is not kept as a colour, and the
        // single float then fills the first component.
        if (w == Color{0, 0, 0, 0}) w.r = m->GetFloat("_Wind");
        s.wind[0] = w.r, s.wind[1] = w.g, s.wind[2] = w.b, s.wind[3] = w.a;
        s.flutter = m->GetFloat("_WindEdgeFlutter");
        s.flutterFreq = m->GetFloat("_WindEdgeFlutterFreqScale");
    }
    // Texture repeat and offset, as "_TilingX/Y" and "_OffsetX/Y" float parameters.
    s.tiling[0] = m->GetFloat("_TilingX", 1);
    s.tiling[1] = m->GetFloat("_TilingY", 1);
    s.tiling[2] = m->GetFloat("_OffsetX", 0);
    s.tiling[3] = m->GetFloat("_OffsetY", 0);
    return s;
}

// Thresholds rather than exact levels, so the values between the popup's steps work too: 2 draws
// as low, 4 as medium.
PictureQuality QualityOf(int level) {
    PictureQuality q;
    q.samples = level >= 5 ? 4 : 0;
    q.shadows = q.crowd = level >= 3;
    q.trilinear = level >= 5;
    return q;
}

float RenderScaleOf(int level, int width, int height, double budget) {
    // The top level is exempt only while no explicit budget is given. A window with no area
    // returns here, before its pixel count is divided by.
    if ((level >= 5 && budget <= 0) || width <= 0 || height <= 0) return 1;
    if (budget <= 0) budget = level >= 3 ? 1280.0 * 720.0 : 960.0 * 540.0;
    // The scale applies to both sides, hence the square root of the pixel ratio. At 1920 × 1080
    // and medium, 921600 / 2073600 is 0.444, its root 0.667, cut to 0.66: a picture of 1267 × 713.
    // At 3840 × 2160 and low the root is 0.25 and the floor of one half takes over, so there the
    // picture is larger than the budget.
    const double pixels = double(width) * double(height);
    if (pixels <= budget) return 1;
    // Hundredths, so that a window resized by a pixel keeps its picture's size.
    return std::max(0.5f, float(std::floor(std::sqrt(budget / pixels) * 100.0) / 100.0));
}

Renderer::~Renderer() { Shutdown(); }

bool Renderer::Init(std::string& error) {
    // The plain and the textured variants are built now, so that a broken shader shows at
    // start-up; the others when a surface first needs them.
    for (unsigned variant : {0u, shaders::kTextured, shaders::kTextured | shaders::kFog})
        if (!ProgramFor(variant)) {
            error = "shader: " + shaderError_;
            return false;
        }
    // A sampler bound to a texture unit overrides the texture's own filter and wrap settings. The
    // same picture can thus repeat on a mesh and be clamped in a widget without its state being
    // changed between draws.
    glGenSamplers(1, &repeatSampler_);
    glSamplerParameteri(repeatSampler_, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(repeatSampler_, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glSamplerParameteri(repeatSampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(repeatSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Below the top quality the nearer mipmap level alone: half the texel reads of a pixel.
    glGenSamplers(1, &linearSampler_);
    glSamplerParameteri(linearSampler_, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(linearSampler_, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glSamplerParameteri(linearSampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glSamplerParameteri(linearSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Widgets: no repeat (edges would bleed) and no mipmaps (texts have none).
    glGenSamplers(1, &clampSampler_);
    glSamplerParameteri(clampSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(clampSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(clampSampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(clampSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Widget layers are laid over the window texel for pixel.
    glGenSamplers(1, &layerSampler_);
    glSamplerParameteri(layerSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(layerSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(layerSampler_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(layerSampler_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (!texts_.Init(error)) return false;
    // Set last: until then Render, DrawScreenQuads and Shutdown return at once.
    ready_ = true;
    return true;
}

// Needs the GL context still current, as everything it releases is a GL object. Clearing ready_
// makes a second call do nothing, so an explicit Shutdown followed by the destructor works.
void Renderer::Shutdown() {
    if (!ready_) return;
    texts_.Shutdown();
    textures_.Clear();
    meshes_.Clear();
    glDeleteSamplers(1, &repeatSampler_);
    glDeleteSamplers(1, &clampSampler_);
    glDeleteSamplers(1, &layerSampler_);
    glDeleteSamplers(1, &linearSampler_);
    DropLayers(true);
    ReleaseMultisample();
    ReleaseScaled();
    if (scaleProgram_) glDeleteProgram(scaleProgram_), scaleProgram_ = 0;
    ReleaseCrowd();
    for (const DynamicBuffer& d : dynamic_) {
        glDeleteBuffers(1, &d.vbo);
        glDeleteVertexArrays(1, &d.vao);
    }
    dynamic_.clear();
    for (Program& p : programs_) {
        if (p.id) glDeleteProgram(p.id);
        // Resetting the whole entry also puts `pass` back to -1, so a program built later into
        // this slot uploads its shared uniforms again.
        p = {};
    }
    ready_ = false;
}

// World matrix of an object: its parent's world matrix times its own local one, found by walking
// up the parents. Results are kept for the frame, so children of one parent share the work; Render
// empties the cache, and a transform changed after its first lookup in a frame shows in the next.
// The returned reference survives later insertions, because an unordered_map does not move its
// elements.
const Mat4& Renderer::ModelOf(Object* o) {
    auto it = models_.find(o);
    if (it != models_.end()) return it->second;
    const Transform& t = o->transform;
    Mat4 local = Mat4::TRS(t.localPosition, t.localRotation, t.localScale);
    Mat4 m = o->parent() ? ModelOf(o->parent()) * local : local;
    return models_[o] = m;
}

// Sorts the enabled components of both scenes into one list per kind. The lists hold bare pointers
// that are valid for this frame's drawing only, which is why they are rebuilt each time.
void Renderer::CollectFrame() {
    cameras_.clear();
    renderers_.clear();
    trails_.clear();
    particles_.clear();
    lightColor_ = {0, 0, 0};
    // The values for a scene without a directional light: no light colour and full ambient. The
    // first directional light found replaces both, and further ones are ignored.
    ambient_ = {1, 1, 1};
    bool lightFound = false;
    for (Scene* s : {Engine::ActiveScene(), Engine::PersistentScene()}) {
        if (!s) continue;
        s->ForEach([&](Object* o) {
            if (o->components().empty() || !o->activeInHierarchy()) return;
            for (auto& c : o->components()) {
                Component* comp = c.get();
                if (comp->IsDestroyed() || !comp->enabled) continue;
                if (auto* cam = dynamic_cast<Camera*>(comp)) cameras_.push_back(cam);
                else if (auto* r = dynamic_cast<MeshRenderer*>(comp)) renderers_.push_back(r);
                else if (auto* t = dynamic_cast<TrailRenderer*>(comp)) trails_.push_back(t);
                else if (auto* p = dynamic_cast<ParticleSystem*>(comp)) particles_.push_back(p);
                else if (auto* l = dynamic_cast<Light*>(comp); l && l->directional && !lightFound) {
                    // The light shines along its forward; surfaces facing against it are lit.
                    lightFound = true;
                    lightDir_ = -(o->transform.rotation() * Vec3{0, 0, 1}).Normalized();
                    lightColor_ = Vec3{l->color.r, l->color.g, l->color.b} * l->intensity;
                    ambient_ = Vec3{0.42f, 0.45f, 0.5f};
                }
            }
        });
    }
    // Stable, so cameras of equal depth keep the order they were collected in, the active scene's
    // before the persistent one's, and do not swap from frame to frame.
    std::stable_sort(cameras_.begin(), cameras_.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
}

Renderer::CameraView Renderer::ViewOf(Camera* c) const {
    CameraView v{};
    v.camera = c;
    const Rect& vp = c->viewport;
    // Edges are rounded, and the size is the difference of two rounded edges, so neighbouring
    // viewports meet without a gap or an overlap. In a window 101 wide the halves meet at 50.5,
    // rounded to 51: the left one is 51 wide, the right one 50.
    auto px = [](float f, int size) { return std::clamp(int(std::lround(f * float(size))), 0, size); };
    v.x = px(vp.x, screenW_);
    v.y = px(vp.y, screenH_);
    // At least one pixel, which keeps the aspect ratio below from dividing by zero.
    v.w = std::max(1, px(vp.x + vp.width, screenW_) - v.x);
    v.h = std::max(1, px(vp.y + vp.height, screenH_) - v.y);
    float aspect = float(v.w) / float(v.h);
    Object* o = c->object();
    Quat q = o->transform.rotation();
    v.eye = o->transform.position();
    v.right = q * Vec3{1, 0, 0};
    v.up = q * Vec3{0, 1, 0};
    v.forward = q * Vec3{0, 0, 1};
    // The near plane is kept above zero and the far plane beyond it, since both projections divide
    // by the distance between them.
    float nearClip = std::max(c->nearClip, 1e-3f), farClip = std::max(c->farClip, nearClip + 1e-3f);
    Mat4 proj = c->orthographic ? Mat4::Ortho(-c->orthographicSize * aspect, c->orthographicSize * aspect,
                                              -c->orthographicSize, c->orthographicSize, nearClip, farClip)
                                : Mat4::Perspective(c->fieldOfView, aspect, nearClip, farClip);
    v.viewProj = proj * Mat4::View(v.eye, q);
    Vec3 bg{c->background.r, c->background.g, c->background.b};
    // The sky's two colours come from the background: the zenith is a darker version, the horizon
    // lies 55 per cent of the way to a pale blue white. A red of 0.2 becomes 0.164 at the zenith
    // and about 0.60 at the horizon.
    v.zenith = bg * 0.82f;
    v.horizon = Mix(bg, Vec3{0.93f, 0.95f, 1.0f}, 0.55f);
    // Zero for orthographic cameras, which makes UseSurface choose a program without fog for them.
    v.fogDensity = c->orthographic ? 0.0f : 0.0025f;
    return v;
}

// Books the time since the previous EndPass under `name`, so each call has to follow the work it
// names. glFinish is needed because GL calls return before their drawing is done. Repeated names
// add up, over one frame and over many.
void Renderer::EndPass(const std::string& name) {
    if (!passTiming_) return;
    glFinish();
    double now = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    double spent = now - passStart_;
    passStart_ = now;
    for (auto& [n, ms] : passTimes_)
        if (n == name) {
            ms += spent;
            return;
        }
    passTimes_.emplace_back(name, spent);
}

void Renderer::Render(int width, int height) {
    if (!ready_) return;
    if (passTiming_) {
        glFinish();
        passStart_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    screenW_ = width;
    screenH_ = height;
    quality_ = QualityOf(Settings::Quality);
    models_.clear();
    // Hands out the dynamic buffers from the first again; those made in earlier frames are reused
    // in the same order.
    dynamicNext_ = 0;
    CollectFrame();
    CollectWidgets();
    // The 3D cameras drawn before the first menu camera go into a smaller picture when the
    // window is large for the quality (multisampled there if the quality asks); it is scaled
    // up into the window before the menus draw over it at the window's own pixels.
    size_t scene = 0;
    const float scale = RenderScaleOf(Settings::Quality, width, height, pixelBudget_);
    // Counts the leading perspective cameras. The cameras are already sorted by depth, so a
    // perspective camera that comes after an orthographic one is drawn at the window's own size.
    if (scale < 1)
        while (scene < cameras_.size() && !cameras_[scene]->orthographic) ++scene;
    const int sw = std::max(1, int(std::lround(float(width) * scale)));
    const int sh = std::max(1, int(std::lround(float(height) * scale)));
    const bool scaled = scene > 0 && BindScaled(sw, sh, quality_.samples > 1 ? quality_.samples : 0);
    if (scaled) {
        target_ = scaled_.fbo;
    } else {
        // Back to plain drawing, also when the smaller picture was refused. `scene` is zeroed for
        // that case, and target_ stays 0, the window, if multisampling is off or refused too.
        scene = 0;
        target_ = quality_.samples > 1 && BindMultisample(width, height, quality_.samples) ? msaa_.fbo : 0;
        if (!target_) glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // With scaling, what follows the 3D cameras goes straight into the window; the samples then
    // belong to the smaller picture alone.
    const unsigned frameTarget = scaled ? 0 : target_;
    drawW_ = scaled ? sw : width;
    drawH_ = scaled ? sh : height;
    sceneW_ = drawW_, sceneH_ = drawH_;
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, drawW_, drawH_);
    // Black where no camera draws; not needed when the first camera clears the whole window.
    bool covered = false;
    // Compared in window pixels even while drawing into the smaller picture, because ViewOf works
    // in those; DrawCamera converts them later. A first camera that clears depth only would leave
    // the old colours standing, so it does not count as covering.
    if (!cameras_.empty() && !cameras_.front()->clearDepthOnly) {
        CameraView first = ViewOf(cameras_.front());
        covered = first.x == 0 && first.y == 0 && first.w == width && first.h == height;
    }
    if (!covered) {
        // glClear leaves the depth buffer alone while depth writes are masked off, so the mask has
        // to be opened first.
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    EndPass("clear");
    // All views are built before any is drawn, since the occluders of a camera come from what
    // later cameras will lay over it.
    std::vector<CameraView> views;
    for (Camera* c : cameras_) views.push_back(ViewOf(c));
    CollectOccluders(views);
    for (size_t i = 0; i < views.size(); ++i) {
        // The switch to the window happens just before the first camera that is not part of the
        // smaller picture. The test after the loop handles the frame in which every camera was
        // part of it, as `i` does not reach that index here.
        if (scaled && i == scene) ScaleUp(frameTarget);
        DrawCamera(views[i], i);
    }
    if (scaled && scene == views.size()) ScaleUp(frameTarget);
    glDisable(GL_SCISSOR_TEST);
    DrawOverlay(width, height);
    EndPass("overlay");
    // Nonzero here means the multisampled framebuffer: ScaleUp has already set target_ to 0 on the
    // scaled path.
    if (target_) {
        // Empties GL's error queue, so that the check after the two copies speaks for the copies
        // alone.
        while (glGetError() != GL_NO_ERROR) {
        }
        // The samples resolved into a picture of the same format, then that copied into the
        // window's (whose format may differ: only a one-sample copy may convert).
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, msaa_.resolveFbo);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, msaa_.resolveFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (glGetError() != GL_NO_ERROR) {
            Log::Warning("Multisampling: the driver cannot resolve into the window; drawn without it");
            // Remembered, so later frames go straight into the window instead of failing and
            // warning again.
            msaa_.refused = true;
            ReleaseMultisample();
        }
        target_ = 0;
        EndPass("resolve");
    }
    DropLayers(false);
    texts_.EndFrame();
    textures_.EndFrame();
    glBindVertexArray(0);
}

// Works in window pixels through an orthographic view, without a depth test, so a later picture
// covers an earlier one. Quads without a texture are left out. It puts depth testing, depth writes
// and blending back at the end.
void Renderer::DrawScreenQuads(const std::vector<ScreenQuad>& quads, int width, int height) {
    if (!ready_ || quads.empty()) return;
    CameraView v{};
    v.viewProj = Mat4::Ortho(0, float(width), 0, float(height), -1, 1);
    v.w = width, v.h = height;
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    // A new pass number makes the programs take this view's matrix; without it they would keep the
    // last camera's.
    ++pass_;
    for (const ScreenQuad& q : quads)
        if (q.texture) AddQuad(v, Mat4{}, q.rect, q.texture, q.color);
    FlushWidgets(v);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
}

bool Renderer::BindMultisample(int width, int height, int samples) {
    if (msaa_.refused) return false;
    // The buffers are kept between frames and rebuilt only when the size or the sample count
    // changes.
    if (msaa_.fbo && (msaa_.w != width || msaa_.h != height || msaa_.samples != samples)) ReleaseMultisample();
    if (!msaa_.fbo) {
        glGenFramebuffers(1, &msaa_.fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, msaa_.fbo);
        glGenRenderbuffers(1, &msaa_.color);
        glBindRenderbuffer(GL_RENDERBUFFER, msaa_.color);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaa_.color);
        glGenRenderbuffers(1, &msaa_.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, msaa_.depth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaa_.depth);
        bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glGenFramebuffers(1, &msaa_.resolveFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, msaa_.resolveFbo);
        glGenRenderbuffers(1, &msaa_.resolved);
        glBindRenderbuffer(GL_RENDERBUFFER, msaa_.resolved);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaa_.resolved);
        complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        if (!complete) {
            Log::Warning(fmt::format("Multisampling: the driver refuses {} samples; drawn without", samples));
            msaa_.refused = true;
            ReleaseMultisample();
            return false;
        }
        // Recorded only once both framebuffers are complete; these are the values the next call
        // compares with.
        msaa_.w = width, msaa_.h = height, msaa_.samples = samples;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, msaa_.fbo);
    return true;
}

// Two layouts. Without samples the cameras draw directly into the texture that is scaled up later.
// With samples they draw into a multisampled renderbuffer, and the texture hangs on a second
// framebuffer into which ScaleUp resolves them. Returns with the drawing framebuffer bound.
bool Renderer::BindScaled(int width, int height, int samples) {
    if (scaled_.refused) return false;
    if (scaled_.fbo && (scaled_.w != width || scaled_.h != height || scaled_.samples != samples)) ReleaseScaled();
    if (!scaled_.fbo) {
        // No samples asked of the multisample storage is a plain picture.
        auto storage = [&](GLenum format) {
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
        };
        // The picture scaled up is a texture: drawn as one opaque quad, far cheaper on a
        // software rasteriser than a smoothing copy.
        auto picture = [&](unsigned& texture) {
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        };
        glGenFramebuffers(1, &scaled_.fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, scaled_.fbo);
        if (samples) {
            glGenRenderbuffers(1, &scaled_.color);
            glBindRenderbuffer(GL_RENDERBUFFER, scaled_.color);
            storage(GL_RGBA8);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, scaled_.color);
        } else {
            picture(scaled_.picture);
        }
        glGenRenderbuffers(1, &scaled_.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, scaled_.depth);
        storage(GL_DEPTH_COMPONENT24);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, scaled_.depth);
        bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (complete && samples) {
            glGenFramebuffers(1, &scaled_.resolveFbo);
            glBindFramebuffer(GL_FRAMEBUFFER, scaled_.resolveFbo);
            picture(scaled_.picture);
            complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!complete) {
            Log::Warning("Render scale: the driver refuses the smaller picture; the scene is drawn 1:1");
            scaled_.refused = true;
            ReleaseScaled();
            return false;
        }
        scaled_.w = width, scaled_.h = height, scaled_.samples = samples;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, scaled_.fbo);
    return true;
}

void Renderer::ReleaseScaled() {
    if (scaled_.fbo) glDeleteFramebuffers(1, &scaled_.fbo);
    if (scaled_.color) glDeleteRenderbuffers(1, &scaled_.color);
    if (scaled_.depth) glDeleteRenderbuffers(1, &scaled_.depth);
    if (scaled_.resolveFbo) glDeleteFramebuffers(1, &scaled_.resolveFbo);
    if (scaled_.picture) glDeleteTextures(1, &scaled_.picture);
    // The refusal has to outlive the reset; otherwise the next frame would try again, and fail and
    // warn again.
    bool refused = scaled_.refused;
    scaled_ = {};
    scaled_.refused = refused;
}

// Ends the 3D part of the frame: resolves the samples if there are any, turns all further drawing
// to `into`, and lays the smaller picture over it.
void Renderer::ScaleUp(unsigned into) {
    EndPass("3D scene before scaling");
    // The smaller picture covers the whole frame (black where no camera drew), so the
    // window needs no clear of its own; the cameras after clear the depth they use.
    glDisable(GL_SCISSOR_TEST);
    if (scaled_.samples) {  // the samples resolved at the smaller size first
        glBindFramebuffer(GL_READ_FRAMEBUFFER, scaled_.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scaled_.resolveFbo);
        glBlitFramebuffer(0, 0, scaled_.w, scaled_.h, 0, 0, scaled_.w, scaled_.h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    target_ = into;
    glBindFramebuffer(GL_FRAMEBUFFER, target_);
    // From here SetViewport maps viewports 1:1, so the cameras that follow land on the window's
    // own pixels.
    drawW_ = screenW_, drawH_ = screenH_;
    glViewport(0, 0, screenW_, screenH_);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    if (!scaleProgram_) {
        // Built on the first scaled frame, so a run that never scales does not compile it.
        scaleProgram_ = Compile(kScaleVs, kScaleFs, "", shaderError_);
        if (!scaleProgram_) Log::Warning("Render scale: " + shaderError_);
    }
    glUseProgram(scaleProgram_);
    glUniform1i(glGetUniformLocation(scaleProgram_, "uTex"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scaled_.picture);
    glBindSampler(0, clampSampler_);  // smoothed between the smaller picture's pixels
    // Two triangles over the whole of clip space, each corner with its texture coordinate: (-1,
    // -1) takes (0, 0) and (1, 1) takes (1, 1).
    const float corners[6][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, -1, 0, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
    std::vector<float> quad;
    for (auto& k : corners) {
        // Filled out to the shared 12-float layout so that the dynamic buffers can carry it; the
        // scaling shader reads just the position and the texture coordinate.
        float f[kVertexFloats] = {k[0], k[1], 0, 0, 0, -1, k[2], k[3], 1, 1, 1, 1};
        quad.insert(quad.end(), f, f + kVertexFloats);
    }
    DrawDynamic(quad, GL_TRIANGLES);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    EndPass("scale up");
}

void Renderer::SetViewport(const CameraView& v, bool scissor) {
    // Scales edges, not sizes, for the same reason as in ViewOf. With 1920 drawn at 1267, the
    // middle at 960 becomes 633.5, rounded to 634: the left half is 634 wide and the right half
    // 633.
    auto x = [&](int p) { return drawW_ == screenW_ ? p : int(std::lround(double(p) * drawW_ / screenW_)); };
    auto y = [&](int p) { return drawH_ == screenH_ ? p : int(std::lround(double(p) * drawH_ / screenH_)); };
    const int x0 = x(v.x), y0 = y(v.y), w = std::max(1, x(v.x + v.w) - x0), h = std::max(1, y(v.y + v.h) - y0);
    glViewport(x0, y0, w, h);
    if (scissor) glScissor(x0, y0, w, h);
}

void Renderer::ReleaseMultisample() {
    // Unbinds the framebuffer before deleting it, leaving the window bound for whatever comes
    // next.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (msaa_.fbo) glDeleteFramebuffers(1, &msaa_.fbo);
    if (msaa_.color) glDeleteRenderbuffers(1, &msaa_.color);
    if (msaa_.depth) glDeleteRenderbuffers(1, &msaa_.depth);
    if (msaa_.resolveFbo) glDeleteFramebuffers(1, &msaa_.resolveFbo);
    if (msaa_.resolved) glDeleteRenderbuffers(1, &msaa_.resolved);
    // Kept across the reset, as in ReleaseScaled.
    bool refused = msaa_.refused;
    msaa_ = {};
    msaa_.refused = refused;
}

Renderer::Program* Renderer::ProgramFor(unsigned variant) {
    // The mask keeps the index inside the eight slots. A failed build leaves the id at 0, so the
    // caller gets null and the next request compiles again.
    Program& p = programs_[variant & 7];
    if (p.id) return &p;
    std::string defines;
    if (variant & shaders::kTextured) defines += "#define TEXTURED 1\n";
    if (variant & shaders::kBlob) defines += "#define BLOB 1\n";
    if (variant & shaders::kFog) defines += "#define FOG 1\n";
    p.id = Compile(shaders::kSurfaceVertex, shaders::kSurfaceFragment, defines, shaderError_);
    if (!p.id) return nullptr;
    // Must list the names in the order of the Uniform enum, as they are matched by position alone.
    // A uniform that a variant does not use gets location -1, which GL ignores when it is set.
    static const char* const names[kUniforms] = {
        "uModel", "uViewProj", "uNormalMat", "uMode", "uTime", "uWind", "uFlutter", "uFlutterFreq", "uTiling", "uColor",
        "uLit", "uTwoSided", "uAdditive", "uLightDir", "uLightColor", "uAmbient", "uCamPos", "uFogColor", "uFogDensity",
        "uTex"};
    for (int i = 0; i < kUniforms; ++i) p.loc[i] = glGetUniformLocation(p.id, names[i]);
    // glUniform1i writes to the program in use, so the program is made current first. The sampler
    // unit is 0 throughout and is not set again.
    glUseProgram(p.id);
    glUniform1i(p.loc[uTex], 0);
    return &p;
}

// Puts everything for one draw in place: program, uniforms, texture, sampler, blending and depth
// writes. Each call sets blending and depth writes anew, so a caller that wants something else has
// to change it after this call and before drawing.
void Renderer::UseSurface(const CameraView& v, const Mat4& model, const SurfaceStyle& s, bool widget) {
    float fogDensity = widget ? 0.0f : v.fogDensity;
    // A textured opaque mesh under a perspective camera takes textured plus fog; a shadow without
    // a picture takes the blob. Additive surfaces get no fog variant, because their result is
    // added to what lies behind, which has its own fog.
    unsigned variant = (s.texture ? shaders::kTextured : 0) | (s.shadow && !s.texture ? shaders::kBlob : 0) |
                       (fogDensity > 0 && s.blend != Blend::Additive ? shaders::kFog : 0);
    Program* p = ProgramFor(variant);
    if (!p) return;
    const int* u = p->loc;
    glUseProgram(p->id);
    // What is the same for every draw of a camera pass is set once per pass and program.
    if (p->pass != pass_) {
        // pass_ goes up for each camera, so the first draw with a program in a pass uploads these
        // and later draws skip them. Anything that varies from mesh to mesh must stay outside this
        // block.
        p->pass = pass_;
        glUniformMatrix4fv(u[uViewProj], 1, GL_FALSE, v.viewProj.m);
        glUniform1f(u[uTime], Time::TimeF());
        glUniform3f(u[uLightDir], lightDir_.x, lightDir_.y, lightDir_.z);
        glUniform3f(u[uLightColor], lightColor_.x, lightColor_.y, lightColor_.z);
        glUniform3f(u[uAmbient], ambient_.x, ambient_.y, ambient_.z);
        glUniform3f(u[uCamPos], v.eye.x, v.eye.y, v.eye.z);
        glUniform3f(u[uFogColor], v.horizon.x, v.horizon.y, v.horizon.z);
    }
    glUniformMatrix4fv(u[uModel], 1, GL_FALSE, model.m);
    // The normal matrix serves lighting alone, so its cost is spared for unlit surfaces.
    if (s.lit) {
        float nm[9];
        NormalMatrix(model, nm);
        glUniformMatrix3fv(u[uNormalMat], 1, GL_FALSE, nm);
    }
    glUniform1i(u[uMode], s.flag ? 1 : 0);
    if (s.flag) {
        glUniform4f(u[uWind], s.wind[0], s.wind[1], s.wind[2], s.wind[3]);
        glUniform1f(u[uFlutter], s.flutter);
        glUniform1f(u[uFlutterFreq], s.flutterFreq);
    }
    glUniform4f(u[uTiling], s.tiling[0], s.tiling[1], s.tiling[2], s.tiling[3]);
    glUniform4f(u[uColor], s.color.r, s.color.g, s.color.b, s.color.a);
    glUniform1i(u[uLit], s.lit ? 1 : 0);
    glUniform1i(u[uTwoSided], s.twoSided ? 1 : 0);
    glUniform1i(u[uAdditive], s.blend == Blend::Additive ? 1 : 0);
    glUniform1f(u[uFogDensity], fogDensity);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s.texture ? s.texture->id : 0);
    glBindSampler(0, widget ? clampSampler_ : quality_.trilinear ? repeatSampler_ : linearSampler_);
    if (s.blend == Blend::Opaque) {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    } else {
        // See-through surfaces are still tested against depth but do not write it, so they cannot
        // hide others drawn after them.
        glEnable(GL_BLEND);
        // Additive drawing leaves the target's alpha as it is. Ordinary blending adds up coverage
        // instead: 0.5 drawn over 0.5 gives 0.5 + 0.5 × 0.5 = 0.75, where the colour's own factors
        // would give 0.5.
        if (s.blend == Blend::Additive) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
    }
}

// One mesh; closed meshes of one-sided materials skip the faces turned away from the camera,
// which would otherwise be shaded and then covered.
void Renderer::DrawMesh(const CameraView& v, MeshRenderer* r, const SurfaceStyle& s) {
    const GpuMesh* mesh = meshes_.Get(r->mesh);
    // An unknown mesh name draws nothing.
    if (!mesh) return;
    UseSurface(v, ModelOf(r->object()), s);
    if (mesh->closed && !s.twoSided) glEnable(GL_CULL_FACE);
    else glDisable(GL_CULL_FACE);
    glBindVertexArray(mesh->vao);
    glDrawElements(GL_TRIANGLES, mesh->indexCount, GL_UNSIGNED_INT, nullptr);
    // Culling is left off for the draws after this one, whose strips and quads may turn either
    // side to the camera.
    glDisable(GL_CULL_FACE);
}

// Each upload of the frame goes to a buffer of its own: refilling a buffer that an earlier
// draw of the same frame still reads makes the driver finish everything drawn so far first
// (on llvmpipe, storing and reloading the whole framebuffer).
void Renderer::UploadDynamic(const std::vector<float>& vertices) {
    // The pool grows to the largest number of uploads seen in one frame and is freed in Shutdown.
    if (dynamicNext_ == dynamic_.size()) {
        DynamicBuffer d;
        glGenVertexArrays(1, &d.vao);
        glBindVertexArray(d.vao);
        glGenBuffers(1, &d.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, d.vbo);
        // The vertex array remembers the buffer bound at this moment, so this has to follow both
        // binds; later frames need only bind the array again.
        SetVertexLayout();
        dynamic_.push_back(d);
    }
    const DynamicBuffer& d = dynamic_[dynamicNext_++];
    glBindVertexArray(d.vao);
    glBindBuffer(GL_ARRAY_BUFFER, d.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STREAM_DRAW);
}

void Renderer::DrawDynamic(const std::vector<float>& vertices, unsigned mode) {
    // Returns before taking a buffer, so an empty list costs no place in the pool.
    if (vertices.empty()) return;
    UploadDynamic(vertices);
    glDrawArrays(mode, 0, GLsizei(vertices.size() / kVertexFloats));
}

// The sky: a grid over the viewport whose corners carry the gradient from the horizon up to
// the zenith, by how far the view direction through each corner points upward. A grid of
// coloured corners costs the pixels nothing beyond their colour, and cells wholly below the
// horizon are left out: they would be the horizon colour the camera cleared to.
void Renderer::DrawSky(const CameraView& v) {
    const Camera* c = v.camera;
    // Half the height and width of the view at distance 1. A 60 degree field of view gives 0.577,
    // and at 16:9 a half width of 1.026.
    float ty = std::tan(c->fieldOfView * 0.5f * kDeg2Rad), tx = ty * float(v.w) / float(v.h);
    constexpr int kCols = 8, kRows = 32;
    // The upward part of the view direction at each grid corner, worked out once because
    // neighbouring cells share corners.
    float ups[kRows + 1][kCols + 1];
    for (int j = 0; j <= kRows; ++j)
        for (int i = 0; i <= kCols; ++i) {
            float nx = -1 + 2 * float(i) / kCols, ny = -1 + 2 * float(j) / kRows;
            ups[j][i] = (v.forward + v.right * (nx * tx) + v.up * (ny * ty)).Normalized().y;
        }
    auto corner = [&](int i, int j) {
        float nx = -1 + 2 * float(i) / kCols, ny = -1 + 2 * float(j) / kRows;
        // The power below 1 makes the colour change fastest just above the horizon: an upward part
        // of 0.1 is already 28 per cent of the way to the zenith. Corners below the horizon clamp
        // to its colour.
        Vec3 col = Mix(v.horizon, v.zenith, std::pow(Clamp01(ups[j][i]), 0.55f));
        // The depth of 0.9999 lies just short of the far plane, so the sky passes over cleared
        // pixels and fails behind the opaque meshes drawn before it.
        float f[kVertexFloats] = {nx, ny, 0.9999f, 0, 0, -1, 0, 0, col.x, col.y, col.z, 1};
        skyVertices_.insert(skyVertices_.end(), f, f + kVertexFloats);
    };
    skyVertices_.clear();
    for (int j = 0; j < kRows; ++j)
        for (int i = 0; i < kCols; ++i) {
            if (std::max({ups[j][i], ups[j][i + 1], ups[j + 1][i], ups[j + 1][i + 1]}) <= 0) continue;
            for (auto [di, dj] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}}) corner(i + di, j + dj);
        }
    if (skyVertices_.empty()) return;
    SurfaceStyle s;
    // Passing true for `widget` turns the fog off, and with no texture that selects variant 0, the
    // very program whose mode the next line changes.
    UseSurface(v, Mat4{}, s, true);
    if (Program* p = ProgramFor(0)) glUniform1i(p->loc[uMode], 2);
    // UseSurface has just turned depth writes on for an opaque style; the sky must not write
    // depth, so this comes after it.
    glDepthMask(GL_FALSE);
    DrawDynamic(skyVertices_, GL_TRIANGLES);
}

// Draws one camera in a fixed order, each step relying on the depth or colour left by those
// before: clear, occluders, crowd, opaque meshes, sky, shadows, see-through surfaces, world
// canvases.
void Renderer::DrawCamera(const CameraView& v, size_t order) {
    Camera* c = v.camera;
    ++pass_;
    // Opaque meshes first, then ground shadows, then everything see-through from far to near.
    struct Late {
        // Exactly one of the three pointers is set in each entry; it tells the loop at the end
        // which kind to draw.
        float distance;
        MeshRenderer* mesh;
        TrailRenderer* trail;
        ParticleSystem* particles;
        SurfaceStyle style;
    };
    std::vector<Late> late, opaque;
    std::vector<std::pair<MeshRenderer*, SurfaceStyle>> shadows;
    for (MeshRenderer* r : renderers_) {
        Object* o = r->object();
        if (!OnLayer(c, o) || !meshes_.Get(r->mesh)) continue;
        SurfaceStyle s = StyleOf(r->material.get(), textures_);
        float distance = (o->transform.position() - v.eye).Length();
        // Shadow surfaces go into their own list before the blend test, since they too are alpha
        // blended and would otherwise be sorted in with the rest.
        if (s.shadow) shadows.emplace_back(r, s);
        else (s.blend != Blend::Opaque ? late : opaque).push_back({distance, r, nullptr, nullptr, s});
    }
    for (TrailRenderer* t : trails_)
        if (OnLayer(c, t->object()) && t->points().size() >= 2)
            late.push_back({(t->points().back().position - v.eye).Length(), nullptr, t, nullptr, {}});
    for (ParticleSystem* p : particles_)
        if (OnLayer(c, p->object()) && !p->particles().empty())
            late.push_back({(p->object()->transform.position() - v.eye).Length(), nullptr, nullptr, p, {}});

    // A camera that only adds widgets or see-through surfaces over the cameras before it (the
    // menu camera, the wind arrow's) needs no depth: against a freshly cleared depth buffer
    // every such pixel would pass anyway, and they are drawn from far to near.
    bool depth = !c->clearDepthOnly || !opaque.empty() || !shadows.empty();
    // Judged in window pixels, like the view itself, so it holds for the smaller picture too.
    bool whole = v.x == 0 && v.y == 0 && v.w == screenW_ && v.h == screenH_;
    SetViewport(v, !whole);
    if (whole) glDisable(GL_SCISSOR_TEST);  // whole-window clears take the rasteriser's fast path
    else glEnable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    // Only a perspective camera that clears the colour gets a sky; one that adds to an earlier
    // picture would paint over it.
    bool sky = !c->clearDepthOnly && !c->orthographic;
    if (!c->clearDepthOnly) {
        // Under a sky, what nothing covers below the horizon is the horizon's colour.
        Vec3 bg = sky ? v.horizon : Vec3{c->background.r, c->background.g, c->background.b};
        glClearColor(bg.x, bg.y, bg.z, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else if (depth) {
        // Fresh depth, so this camera's meshes lie over those of earlier cameras however near
        // those were.
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    EndPass("camera clear");
    if (depth) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Has to follow the clear and come before the meshes: the depth laid down here is what makes
    // pixels under later widgets fail their test.
    if (depth) DrawOccluders(v, order);
    EndPass("hidden by widgets");

    // The crowd's front rows before the stands behind them.
    if (quality_.crowd && !c->orthographic && depth) DrawCrowd(v);
    // Near to far, so that hidden pixels fail the depth test before they are shaded.
    std::stable_sort(opaque.begin(), opaque.end(), [](const Late& a, const Late& b) { return a.distance < b.distance; });
    for (const Late& l : opaque) {
        DrawMesh(v, l.mesh, l.style);
        EndPass("opaque " + l.mesh->object()->name);
    }
    // The sky behind everything opaque: only the pixels nothing covers are shaded.
    if (sky) DrawSky(v);
    EndPass("sky");
    // After the opaque meshes, because the shadows are blended onto the field and need its colour
    // and depth in place.
    if (quality_.shadows && !c->orthographic) DrawPlanarShadows(v);
    EndPass("planar shadows");
    for (auto& [r, s] : shadows) DrawMesh(v, r, s);
    // Blending depends on order, so the farthest is drawn first, the reverse of the opaque list.
    std::stable_sort(late.begin(), late.end(), [](const Late& a, const Late& b) { return a.distance > b.distance; });
    for (const Late& l : late) {
        if (l.trail) DrawTrail(v, *l.trail);
        else if (l.particles) DrawParticles(v, *l.particles);
        else DrawMesh(v, l.mesh, l.style);
    }
    EndPass("shadows and see-through");
    DrawWorldCanvases(v, depth);
    EndPass("world canvases");
    // The state the next camera starts from; its clear needs depth writes to be on.
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// A ribbon through the trail's points that turns to face the camera, narrowing and fading
// from the newest point to the oldest.
void Renderer::DrawTrail(const CameraView& v, TrailRenderer& t) {
    const auto& pts = t.points();
    SurfaceStyle s = StyleOf(t.material.get(), textures_);
    if (!t.material) s.color = {1, 1, 1, 0.55f};
    // The ribbon's vertices carry their own fading alpha, so lighting, waving and the blob are
    // turned off and an opaque material is blended instead.
    s.lit = s.flag = s.shadow = false;
    if (s.blend == Blend::Opaque) s.blend = Blend::Alpha;
    double now = Time::Now();
    float life = t.time > 0 ? t.time : 1;
    MeshData strip;
    size_t n = pts.size();
    for (size_t i = 0; i < n; ++i) {
        Vec3 p = pts[i].position;
        // The direction at a point runs from the point before it to the one after, which smooths
        // the corners; the two ends use themselves in place of the missing neighbour.
        Vec3 dir = pts[std::min(i + 1, n - 1)].position - pts[i > 0 ? i - 1 : 0].position;
        // At right angles to both the trail and the line to the eye, which is what turns the
        // ribbon's flat side to the camera.
        Vec3 side = Cross(dir, v.eye - p).Normalized();
        // Age as a share of the lifetime. With a life of 2 seconds, a point 0.5 old has 0.25; a
        // width going from 0.4 to 0 is then 0.3, half of it on each side, and the alpha is 0.75.
        float f = Clamp01(float(now - pts[i].born) / life);
        float half = 0.5f * (t.startWidth + (t.endWidth - t.startWidth) * f);
        for (float sign : {-1.0f, 1.0f}) {
            strip.Add(p + side * (half * sign), {0, 1, 0}, f, sign > 0 ? 1.0f : 0.0f);
            // Alpha is the last float in the layout, and so the last one in the list right after
            // Add. Nothing may be appended between the two lines.
            strip.vertices[strip.vertices.size() - 1] = 1 - f;  // alpha
        }
    }
    UseSurface(v, Mat4{}, s);
    DrawDynamic(strip.vertices, GL_TRIANGLE_STRIP);
}

// Camera-facing squares, coloured over their life when the system asks for it.
void Renderer::DrawParticles(const CameraView& v, ParticleSystem& ps) {
    SurfaceStyle s;
    // A system without a picture, or with one that cannot be had, uses the generated dot.
    s.texture = textures_.Picture(ps.texture.empty() ? "generated/dot" : ps.texture);
    if (!s.texture) s.texture = textures_.Picture("generated/dot");
    s.blend = Blend::Alpha;
    MeshData quads;
    for (const auto& p : ps.particles()) {
        Color c = ps.startColor;
        if (ps.colorOverLifetimeEnabled) {
            // A particle without a lifetime takes the gradient's end, which also avoids dividing
            // by zero.
            Color g = ps.colorOverLifetime.Evaluate(p.life > 0 ? p.age / p.life : 1);
            c = {c.r * g.r, c.g * g.g, c.b * g.b, c.a * g.a};
        }
        // Half the size along the camera's own axes, so the square is `size` across and faces the
        // camera however the system is turned.
        Vec3 r = v.right * (p.size * 0.5f), u = v.up * (p.size * 0.5f);
        const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
        for (auto& k : corners) {
            quads.Add(p.position + r * k[0] + u * k[1], {0, 0, -1}, 0.5f + 0.5f * k[0], 0.5f + 0.5f * k[1]);
            // The colour is the last four of the twelve floats that Add has just appended. The
            // pointer is taken anew for each vertex, as the next Add may move the list.
            float* col = &quads.vertices[quads.vertices.size() - 4];
            col[0] = c.r, col[1] = c.g, col[2] = c.b, col[3] = c.a;
        }
    }
    // All the squares of a system go out in one draw, in the order the system holds them; they are
    // not sorted among themselves.
    UseSurface(v, Mat4{}, s);
    DrawDynamic(quads.vertices, GL_TRIANGLES);
}

}  // namespace desktop
