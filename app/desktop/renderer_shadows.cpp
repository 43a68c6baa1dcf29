// The stadium's extras of the better picture qualities: the shadows the posts and flags cast
// on the field, away from the sun, and the stands' front rows as low figures (two opaque
// quads each, drawn before the stands so the paint behind them is never shaded) that stand
// out of the painted crowd and jump when it cheers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/desktop/gl.h"
#include "app/desktop/renderer.h"
#include "app/desktop/shaders.h"
#include "platform/engine.h"
#include "platform/math.h"
#include "platform/time.h"

namespace desktop {
using namespace engine;

namespace {
constexpr float kShadowAlpha = 0.32f;
constexpr float kShadowLift = 0.02f;     // above the field, so the shadow never fights it
constexpr float kLargestCaster = 12.0f;  // larger meshes (the stands, the walls) cast none
constexpr float kCheerSeconds = 4.0f;    // the front rows jump this long after a cheer
constexpr float kHop = 0.45f;            // and this high at first
constexpr int kFrontRows = 3;
constexpr float kClearOfField = 2.2f;    // the rows start this high above the field

// Flattens world points onto the plane y = `ground` along the light: each point moves along
// the direction toward the sun until it reaches the plane.
Mat4 PlanarProjection(Vec3 towardSun, float ground) {
    Mat4 m;
    float ax = towardSun.x / towardSun.y, az = towardSun.z / towardSun.y;
    m.at(0, 1) = -ax, m.at(0, 3) = ax * ground;
    m.at(1, 1) = 0, m.at(1, 3) = ground + kShadowLift;
    m.at(2, 1) = -az, m.at(2, 3) = az * ground;
    return m;
}

// The largest edge of a mesh's world box, for a unit-sized procedural mesh under `model`.
float WorldSize(const Mat4& model) {
    float size = 0;
    for (int c = 0; c < 3; ++c) {
        Vec3 axis{model.at(0, c), model.at(1, c), model.at(2, c)};
        size = std::max(size, axis.Length());
    }
    return size;
}

// A shirt colour: the home side's, the visitors', or a plain one, a little lighter or darker.
Color ShirtColour(uint32_t draw) {
    static const Color kShirts[] = {{0.85f, 0.12f, 0.12f, 1}, {0.1f, 0.25f, 0.75f, 1}, {0.95f, 0.8f, 0.15f, 1},
                                    {0.92f, 0.92f, 0.92f, 1}, {0.15f, 0.55f, 0.2f, 1},  {0.2f, 0.2f, 0.22f, 1},
                                    {0.95f, 0.5f, 0.1f, 1},   {0.55f, 0.2f, 0.6f, 1}};
    Color c = kShirts[draw % 8];
    float shade = 0.8f + 0.4f * float((draw >> 3) % 16) / 15.0f;
    return {std::min(c.r * shade, 1.0f), std::min(c.g * shade, 1.0f), std::min(c.b * shade, 1.0f), 1};
}

const Color kSkins[] = {{0.96f, 0.8f, 0.66f, 1}, {0.84f, 0.62f, 0.45f, 1}, {0.6f, 0.42f, 0.3f, 1}, {0.4f, 0.27f, 0.2f, 1}};

uint32_t NextDraw(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}
}  // namespace

void Renderer::Cheer() { cheerStart_ = Time::Now(); }

void Renderer::DrawPlanarShadows(const CameraView& v) {
    if (lightDir_.y < 0.1f || lightColor_.Length() <= 0) return;  // no sun, or one too low
    // The field: the ground plane the shadows fall on.
    const Object* field = nullptr;
    for (MeshRenderer* r : renderers_)
        if (r->mesh == "plane" && (!field || r->object()->transform.position().y < field->transform.position().y))
            field = r->object();
    if (!field) return;
    const float ground = field->transform.position().y;
    const Mat4 flatten = PlanarProjection(lightDir_, ground);
    bool any = false;
    for (MeshRenderer* r : renderers_) {
        Object* o = r->object();
        // The balls' shadows are the game's own (a blob under each); the field casts none.
        if (r->mesh == "plane" || r->mesh == "ball") continue;
        if (o->layer >= 0 && o->layer <= 31 && !((v.camera->cullingMask >> o->layer) & 1)) continue;
        SurfaceStyle s = StyleOf(r->material.get(), textures_);
        if (s.blend != Blend::Opaque || s.shadow || (!s.lit && !s.flag)) continue;
        const Mat4& model = ModelOf(o);
        if (WorldSize(model) > kLargestCaster || model.at(1, 3) < ground) continue;
        const GpuMesh* mesh = meshes_.Get(r->mesh);
        if (!mesh) continue;
        SurfaceStyle shade;
        shade.color = {0, 0, 0, kShadowAlpha};
        shade.blend = Blend::Alpha;
        shade.flag = s.flag;  // a flag's shadow waves with it
        std::copy(std::begin(s.wind), std::end(s.wind), shade.wind);
        shade.flutter = s.flutter, shade.flutterFreq = s.flutterFreq;
        UseSurface(v, flatten * model, shade);
        if (!any) {
            // Each shadow pixel is darkened once: the first shadow there takes the depth of
            // the plane, and any other shadow over it is not nearer.
            glDepthMask(GL_TRUE);
            glDepthFunc(GL_LESS);
            glDisable(GL_CULL_FACE);
            any = true;
        }
        glDepthMask(GL_TRUE);
        glBindVertexArray(mesh->vao);
        glDrawElements(GL_TRIANGLES, mesh->indexCount, GL_UNSIGNED_INT, nullptr);
    }
    if (any) {
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
    }
}

void Renderer::DrawCrowd(const CameraView& v) {
    for (auto& [stand, rows] : crowds_) rows.used = false;
    const double now = Time::Now();
    const float cheer = float(now - cheerStart_);
    const float hop = cheer >= 0 && cheer < kCheerSeconds ? kHop * (1 - cheer / kCheerSeconds) : 0.0f;
    float ground = -1e9f;  // the field's height, when there is a field
    for (MeshRenderer* r : renderers_)
        if (r->mesh == "plane") ground = std::max(ground, r->object()->transform.position().y);
    for (MeshRenderer* r : renderers_) {
        if (!r->material || r->material->texture != "generated/crowd" || r->mesh != "box") continue;
        Object* o = r->object();
        if (o->layer >= 0 && o->layer <= 31 && !((v.camera->cullingMask >> o->layer) & 1)) continue;
        const Mat4& model = ModelOf(o);
        // A stand wholly behind the camera (the one at its back) is not drawn at all.
        bool seen = false;
        for (float lx : {-0.5f, 0.5f})
            for (float ly : {-0.5f, 0.5f}) seen = seen || Dot(model.Point({lx, ly, -0.5f}) - v.eye, v.forward) > 0;
        if (!seen) continue;
        uint64_t placement = 1469598103934665603ull;
        for (float f : model.m) {
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            placement = (placement ^ bits) * 1099511628211ull;
        }
        CrowdRows& rows = crowds_[o];
        rows.used = true;
        if (!rows.vao || rows.placement != placement) {
            // The figures stand upright on the front face of the stand (its local -z side),
            // in rows from the top down, so that nearer rows are drawn over farther ones.
            Vec3 along{model.at(0, 0), model.at(1, 0), model.at(2, 0)};
            Vec3 out = -Vec3{model.at(0, 2), model.at(1, 2), model.at(2, 2)}.Normalized();
            float width = along.Length();
            along = along.Normalized();
            const float spacing = 0.9f, figureW = 0.75f, figureH = 1.5f;
            int perRow = std::max(1, int(width / spacing));
            // The rows begin where the stand rises clear of the field and the wall before it
            // (the part below is never seen).
            const float slope = std::max(1.0f, Vec3{model.at(0, 1), model.at(1, 1), model.at(2, 1)}.Length());
            const float bottom = model.Point({0, -0.5f, -0.5f}).y, top = model.Point({0, 0.5f, -0.5f}).y;
            float firstRow = -0.5f;
            if (top > bottom && ground + kClearOfField > bottom)
                firstRow = std::min(0.4f, -0.5f + (ground + kClearOfField - bottom) / (top - bottom));
            MeshData data;
            uint32_t draw = uint32_t(placement);
            for (int row = kFrontRows - 1; row >= 0; --row) {
                float ly = firstRow + (0.35f + float(row)) * 1.3f / slope;
                for (int i = 0; i < perRow; ++i) {
                    float lx = -0.5f + (float(i) + 0.5f + 0.3f * float(row % 2)) / float(perRow);
                    if (lx > 0.5f) continue;
                    Vec3 base = model.Point({lx, ly, -0.5f}) + out * 0.25f;
                    Color c = ShirtColour(NextDraw(draw));
                    float phase = float(NextDraw(draw) % 1000) / 1000.0f;
                    float h = figureH * (0.9f + 0.2f * float(NextDraw(draw) % 100) / 100.0f);
                    // A body narrowing to the feet and a head turned as a diamond: two
                    // opaque quads, the shirt's colour and a skin tone.
                    const Color skin = kSkins[NextDraw(draw) % 4];
                    const float shape[2][4][2] = {{{-0.33f, 0}, {0.33f, 0}, {0.5f, 0.72f}, {-0.5f, 0.72f}},
                                                  {{0, 0.7f}, {0.22f, 0.84f}, {0, 0.98f}, {-0.22f, 0.84f}}};
                    for (int part = 0; part < 2; ++part) {
                        uint32_t first = uint32_t(data.VertexCount());
                        const Color& tint = part == 0 ? c : skin;
                        for (auto& k : shape[part]) {
                            data.Add(base + along * (k[0] * figureW) + Vec3{0, k[1] * h, 0}, {phase, 0, 0}, 0, 0);
                            float* col = &data.vertices[data.vertices.size() - 4];
                            col[0] = tint.r, col[1] = tint.g, col[2] = tint.b, col[3] = 1;
                        }
                        for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) data.indices.push_back(first + k);
                    }
                }
            }
            if (!rows.vao) {
                glGenVertexArrays(1, &rows.vao);
                glGenBuffers(1, &rows.vbo);
                glGenBuffers(1, &rows.ibo);
            }
            glBindVertexArray(rows.vao);
            glBindBuffer(GL_ARRAY_BUFFER, rows.vbo);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.vertices.size() * sizeof(float)), data.vertices.data(),
                         GL_STATIC_DRAW);
            SetVertexLayout();
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, rows.ibo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(data.indices.size() * sizeof(uint32_t)),
                         data.indices.data(), GL_STATIC_DRAW);
            rows.indexCount = int(data.indices.size());
            rows.placement = placement;
        }
        SurfaceStyle s;
        s.color = {0.92f, 0.92f, 0.92f, 1};
        UseSurface(v, Mat4{}, s);
        if (Program* p = ProgramFor(v.fogDensity > 0 ? shaders::kFog : 0)) {
            glUniform1i(p->loc[uMode], 3);
            glUniform1f(p->loc[uFlutter], hop);
        }
        glDisable(GL_CULL_FACE);
        glBindVertexArray(rows.vao);
        glDrawElements(GL_TRIANGLES, rows.indexCount, GL_UNSIGNED_INT, nullptr);
    }
    for (auto it = crowds_.begin(); it != crowds_.end();) {
        if (it->second.used) {
            ++it;
            continue;
        }
        glDeleteVertexArrays(1, &it->second.vao);
        glDeleteBuffers(1, &it->second.vbo);
        glDeleteBuffers(1, &it->second.ibo);
        it = crowds_.erase(it);
    }
}

void Renderer::ReleaseCrowd() {
    for (auto& [stand, rows] : crowds_) {
        glDeleteVertexArrays(1, &rows.vao);
        glDeleteBuffers(1, &rows.vbo);
        glDeleteBuffers(1, &rows.ibo);
    }
    crowds_.clear();
}

}  // namespace desktop
