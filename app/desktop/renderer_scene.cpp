// The 3D half of the renderer: programs, cameras, the sky, meshes, trails and particles.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/desktop/gl.h"
#include "app/desktop/renderer.h"
#include "app/desktop/shaders.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/time.h"

namespace desktop {
using namespace engine;

namespace {
unsigned Compile(const char* vs, const char* fs, std::string& error) {
    auto stage = [&](GLenum kind, const char* src) -> GLuint {
        GLuint s = glCreateShader(kind);
        glShaderSource(s, 1, &src, nullptr);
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
    GLuint v = stage(GL_VERTEX_SHADER, vs), f = stage(GL_FRAGMENT_SHADER, fs);
    if (!v || !f) return 0;
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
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

Vec3 Mix(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
bool OnLayer(const Camera* c, const Object* o) { return o->layer < 0 || o->layer > 31 || (c->cullingMask >> o->layer) & 1; }
}  // namespace

int Renderer::Program::U(const char* name) {
    auto it = uniforms.find(name);
    if (it != uniforms.end()) return it->second;
    int loc = glGetUniformLocation(id, name);
    uniforms[name] = loc;
    return loc;
}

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

Renderer::~Renderer() { Shutdown(); }

bool Renderer::Init(std::string& error) {
    const char* simpleFs = "#version 300 es\nprecision mediump float;\nin vec2 vUv;\nuniform vec4 uColor;\nuniform sampler2D uTex;\nout vec4 fragColor;\nvoid main(){ fragColor = uColor XS; }\n";
    std::string sf = simpleFs; auto at = sf.find("XS"); sf.replace(at, 2, getenv("XS") ? getenv("XS") : "");
    surface_.id = Compile(shaders::kSurfaceVertex, getenv("XS") ? sf.c_str() : shaders::kSurfaceFragment, error);
    sky_.id = Compile(shaders::kSkyVertex, shaders::kSkyFragment, error);
    if (!surface_.id || !sky_.id) {
        error = "shader: " + error;
        return false;
    }
    glGenVertexArrays(1, &dynamicVao_);
    glBindVertexArray(dynamicVao_);
    glGenBuffers(1, &dynamicVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, dynamicVbo_);
    SetVertexLayout();
    glBindVertexArray(0);
    glGenSamplers(1, &repeatSampler_);
    glSamplerParameteri(repeatSampler_, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(repeatSampler_, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glSamplerParameteri(repeatSampler_, GL_TEXTURE_MIN_FILTER, getenv("XF") ? atoi(getenv("XF")) : GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(repeatSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Widgets: no repeat (edges would bleed) and no mipmaps (texts have none).
    glGenSamplers(1, &clampSampler_);
    glSamplerParameteri(clampSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(clampSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(clampSampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(clampSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (!texts_.Init(error)) return false;
    ready_ = true;
    return true;
}

void Renderer::Shutdown() {
    if (!ready_) return;
    texts_.Shutdown();
    textures_.Clear();
    meshes_.Clear();
    glDeleteSamplers(1, &repeatSampler_);
    glDeleteSamplers(1, &clampSampler_);
    glDeleteBuffers(1, &dynamicVbo_);
    glDeleteVertexArrays(1, &dynamicVao_);
    glDeleteProgram(surface_.id);
    glDeleteProgram(sky_.id);
    surface_ = {};
    sky_ = {};
    ready_ = false;
}

const Mat4& Renderer::ModelOf(Object* o) {
    auto it = models_.find(o);
    if (it != models_.end()) return it->second;
    const Transform& t = o->transform;
    Mat4 local = Mat4::TRS(t.localPosition, t.localRotation, t.localScale);
    Mat4 m = o->parent() ? ModelOf(o->parent()) * local : local;
    return models_[o] = m;
}

void Renderer::CollectFrame() {
    cameras_.clear();
    renderers_.clear();
    trails_.clear();
    particles_.clear();
    lightColor_ = {0, 0, 0};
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
    std::stable_sort(cameras_.begin(), cameras_.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
}

Renderer::CameraView Renderer::ViewOf(Camera* c) const {
    CameraView v{};
    v.camera = c;
    const Rect& vp = c->viewport;
    auto px = [](float f, int size) { return std::clamp(int(std::lround(f * float(size))), 0, size); };
    v.x = px(vp.x, screenW_);
    v.y = px(vp.y, screenH_);
    v.w = std::max(1, px(vp.x + vp.width, screenW_) - v.x);
    v.h = std::max(1, px(vp.y + vp.height, screenH_) - v.y);
    float aspect = float(v.w) / float(v.h);
    Object* o = c->object();
    Quat q = o->transform.rotation();
    v.eye = o->transform.position();
    v.right = q * Vec3{1, 0, 0};
    v.up = q * Vec3{0, 1, 0};
    v.forward = q * Vec3{0, 0, 1};
    float nearClip = std::max(c->nearClip, 1e-3f), farClip = std::max(c->farClip, nearClip + 1e-3f);
    Mat4 proj = c->orthographic ? Mat4::Ortho(-c->orthographicSize * aspect, c->orthographicSize * aspect,
                                              -c->orthographicSize, c->orthographicSize, nearClip, farClip)
                                : Mat4::Perspective(c->fieldOfView, aspect, nearClip, farClip);
    v.viewProj = proj * Mat4::View(v.eye, q);
    Vec3 bg{c->background.r, c->background.g, c->background.b};
    v.zenith = bg * 0.82f;
    v.horizon = Mix(bg, Vec3{0.93f, 0.95f, 1.0f}, 0.55f);
    v.fogDensity = c->orthographic ? 0.0f : 0.0025f;
    return v;
}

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
    models_.clear();
    CollectFrame();
    CollectWidgets();
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    EndPass("clear");
    for (Camera* c : cameras_) DrawCamera(ViewOf(c));
    glDisable(GL_SCISSOR_TEST);
    DrawOverlay(width, height);
    EndPass("overlay");
    texts_.EndFrame();
    glBindVertexArray(0);
}

void Renderer::UseSurface(const CameraView& v, const Mat4& model, const SurfaceStyle& s, bool widget) {
    Program& p = surface_;
    glUseProgram(p.id);
    glUniformMatrix4fv(p.U("uModel"), 1, GL_FALSE, model.m);
    glUniformMatrix4fv(p.U("uViewProj"), 1, GL_FALSE, v.viewProj.m);
    float nm[9];
    NormalMatrix(model, nm);
    glUniformMatrix3fv(p.U("uNormalMat"), 1, GL_FALSE, nm);
    glUniform1i(p.U("uMode"), s.flag ? 1 : 0);
    glUniform1f(p.U("uTime"), Time::TimeF());
    glUniform4f(p.U("uWind"), s.wind[0], s.wind[1], s.wind[2], s.wind[3]);
    glUniform1f(p.U("uFlutter"), s.flutter);
    glUniform1f(p.U("uFlutterFreq"), s.flutterFreq);
    glUniform4f(p.U("uTiling"), s.tiling[0], s.tiling[1], s.tiling[2], s.tiling[3]);
    glUniform4f(p.U("uColor"), s.color.r, s.color.g, s.color.b, s.color.a);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s.texture ? s.texture->id : 0);
    glBindSampler(0, widget ? clampSampler_ : repeatSampler_);
    glUniform1i(p.U("uTex"), 0);
    glUniform1i(p.U("uUseTex"), s.texture ? 1 : 0);
    glUniform1i(p.U("uLit"), s.lit ? 1 : 0);
    glUniform1i(p.U("uTwoSided"), s.twoSided ? 1 : 0);
    glUniform1i(p.U("uShadow"), s.shadow ? 1 : 0);
    glUniform1i(p.U("uAdditive"), s.blend == Blend::Additive ? 1 : 0);
    glUniform3f(p.U("uLightDir"), lightDir_.x, lightDir_.y, lightDir_.z);
    glUniform3f(p.U("uLightColor"), lightColor_.x, lightColor_.y, lightColor_.z);
    glUniform3f(p.U("uAmbient"), ambient_.x, ambient_.y, ambient_.z);
    glUniform3f(p.U("uCamPos"), v.eye.x, v.eye.y, v.eye.z);
    glUniform3f(p.U("uFogColor"), v.horizon.x, v.horizon.y, v.horizon.z);
    glUniform1f(p.U("uFogDensity"), widget ? 0.0f : v.fogDensity);
    if (s.blend == Blend::Opaque) {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    } else {
        glEnable(GL_BLEND);
        if (s.blend == Blend::Additive) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
    }
}

void Renderer::DrawDynamic(const std::vector<float>& vertices, unsigned mode) {
    if (vertices.empty()) return;
    glBindVertexArray(dynamicVao_);
    glBindBuffer(GL_ARRAY_BUFFER, dynamicVbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STREAM_DRAW);
    glDrawArrays(mode, 0, GLsizei(vertices.size() / kVertexFloats));
}

void Renderer::DrawSky(const CameraView& v) {
    const Camera* c = v.camera;
    float ty = std::tan(c->fieldOfView * 0.5f * kDeg2Rad), tx = ty * float(v.w) / float(v.h);
    MeshData quad;
    for (auto [nx, ny] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}})
        quad.Add({nx, ny, 0}, v.forward + v.right * (nx * tx) + v.up * (ny * ty), 0, 0);
    glUseProgram(sky_.id);
    glUniform3f(sky_.U("uZenith"), v.zenith.x, v.zenith.y, v.zenith.z);
    glUniform3f(sky_.U("uHorizon"), v.horizon.x, v.horizon.y, v.horizon.z);
    glDisable(GL_BLEND);
    glDepthMask(GL_FALSE);
    DrawDynamic(quad.vertices, GL_TRIANGLE_STRIP);
}

void Renderer::DrawCamera(const CameraView& v) {
    Camera* c = v.camera;
    glViewport(v.x, v.y, v.w, v.h);
    glEnable(GL_SCISSOR_TEST);
    glScissor(v.x, v.y, v.w, v.h);
    glDepthMask(GL_TRUE);
    if (c->clearDepthOnly) {
        glClear(GL_DEPTH_BUFFER_BIT);
    } else {
        glClearColor(c->background.r, c->background.g, c->background.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    EndPass("camera clear");
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);

    // Opaque meshes first, then ground shadows, then everything see-through from far to near.
    struct Late {
        float distance;
        MeshRenderer* mesh;
        TrailRenderer* trail;
        ParticleSystem* particles;
    };
    std::vector<Late> late, opaque;
    std::vector<std::pair<MeshRenderer*, SurfaceStyle>> shadows;
    for (MeshRenderer* r : renderers_) {
        Object* o = r->object();
        if (!OnLayer(c, o) || !meshes_.Get(r->mesh)) continue;
        SurfaceStyle s = StyleOf(r->material.get(), textures_);
        float distance = (o->transform.position() - v.eye).Length();
        if (s.shadow) shadows.emplace_back(r, s);
        else (s.blend != Blend::Opaque ? late : opaque).push_back({distance, r, nullptr, nullptr});
    }
    // Near to far, so that hidden pixels fail the depth test before they are shaded.
    std::stable_sort(opaque.begin(), opaque.end(), [](const Late& a, const Late& b) { return a.distance < b.distance; });
    for (const Late& l : opaque) {
        UseSurface(v, ModelOf(l.mesh->object()), StyleOf(l.mesh->material.get(), textures_));
        const GpuMesh* mesh = meshes_.Get(l.mesh->mesh);
        glBindVertexArray(mesh->vao);
        glDrawElements(GL_TRIANGLES, mesh->indexCount, GL_UNSIGNED_INT, nullptr);
        EndPass("opaque " + l.mesh->object()->name);
    }
    // The sky behind everything opaque: only the pixels nothing covers are shaded.
    if (!c->clearDepthOnly && !c->orthographic) DrawSky(v);
    EndPass("sky");
    for (auto& [r, s] : shadows) {
        UseSurface(v, ModelOf(r->object()), s);
        const GpuMesh* mesh = meshes_.Get(r->mesh);
        glBindVertexArray(mesh->vao);
        glDrawElements(GL_TRIANGLES, mesh->indexCount, GL_UNSIGNED_INT, nullptr);
    }
    for (TrailRenderer* t : trails_)
        if (OnLayer(c, t->object()) && t->points().size() >= 2)
            late.push_back({(t->points().back().position - v.eye).Length(), nullptr, t, nullptr});
    for (ParticleSystem* p : particles_)
        if (OnLayer(c, p->object()) && !p->particles().empty())
            late.push_back({(p->object()->transform.position() - v.eye).Length(), nullptr, nullptr, p});
    std::stable_sort(late.begin(), late.end(), [](const Late& a, const Late& b) { return a.distance > b.distance; });
    for (const Late& l : late) {
        if (l.trail) DrawTrail(v, *l.trail);
        else if (l.particles) DrawParticles(v, *l.particles);
        else {
            UseSurface(v, ModelOf(l.mesh->object()), StyleOf(l.mesh->material.get(), textures_));
            const GpuMesh* mesh = meshes_.Get(l.mesh->mesh);
            glBindVertexArray(mesh->vao);
            glDrawElements(GL_TRIANGLES, mesh->indexCount, GL_UNSIGNED_INT, nullptr);
        }
    }
    EndPass("shadows and see-through");
    DrawWorldCanvases(v);
    EndPass("world canvases");
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// A ribbon through the trail's points that turns to face the camera, narrowing and fading
// from the newest point to the oldest.
void Renderer::DrawTrail(const CameraView& v, TrailRenderer& t) {
    const auto& pts = t.points();
    SurfaceStyle s = StyleOf(t.material.get(), textures_);
    if (!t.material) s.color = {1, 1, 1, 0.55f};
    s.lit = s.flag = s.shadow = false;
    if (s.blend == Blend::Opaque) s.blend = Blend::Alpha;
    double now = Time::Now();
    float life = t.time > 0 ? t.time : 1;
    MeshData strip;
    size_t n = pts.size();
    for (size_t i = 0; i < n; ++i) {
        Vec3 p = pts[i].position;
        Vec3 dir = pts[std::min(i + 1, n - 1)].position - pts[i > 0 ? i - 1 : 0].position;
        Vec3 side = Cross(dir, v.eye - p).Normalized();
        float f = Clamp01(float(now - pts[i].born) / life);
        float half = 0.5f * (t.startWidth + (t.endWidth - t.startWidth) * f);
        for (float sign : {-1.0f, 1.0f}) {
            strip.Add(p + side * (half * sign), {0, 1, 0}, f, sign > 0 ? 1.0f : 0.0f);
            strip.vertices[strip.vertices.size() - 1] = 1 - f;  // alpha
        }
    }
    UseSurface(v, Mat4{}, s);
    DrawDynamic(strip.vertices, GL_TRIANGLE_STRIP);
}

// Camera-facing squares, coloured over their life when the system asks for it.
void Renderer::DrawParticles(const CameraView& v, ParticleSystem& ps) {
    SurfaceStyle s;
    s.texture = textures_.Picture(ps.texture.empty() ? "generated/dot" : ps.texture);
    if (!s.texture) s.texture = textures_.Picture("generated/dot");
    s.blend = Blend::Alpha;
    MeshData quads;
    for (const auto& p : ps.particles()) {
        Color c = ps.startColor;
        if (ps.colorOverLifetimeEnabled) {
            Color g = ps.colorOverLifetime.Evaluate(p.life > 0 ? p.age / p.life : 1);
            c = {c.r * g.r, c.g * g.g, c.b * g.b, c.a * g.a};
        }
        Vec3 r = v.right * (p.size * 0.5f), u = v.up * (p.size * 0.5f);
        const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
        for (auto& k : corners) {
            quads.Add(p.position + r * k[0] + u * k[1], {0, 0, -1}, 0.5f + 0.5f * k[0], 0.5f + 0.5f * k[1]);
            float* col = &quads.vertices[quads.vertices.size() - 4];
            col[0] = c.r, col[1] = c.g, col[2] = c.b, col[3] = c.a;
        }
    }
    UseSurface(v, Mat4{}, s);
    DrawDynamic(quads.vertices, GL_TRIANGLES);
}

}  // namespace desktop
