#include "app/desktop/meshes.h"

#include <algorithm>
#include <cmath>

#include "app/desktop/gl.h"
#include "platform/log.h"

namespace desktop {
using engine::kPi;
using engine::Vec3;

void MeshData::Add(Vec3 p, Vec3 n, float u, float v) {
    float f[kVertexFloats] = {p.x, p.y, p.z, n.x, n.y, n.z, u, v, 1, 1, 1, 1};
    vertices.insert(vertices.end(), f, f + kVertexFloats);
}

namespace {
constexpr int kAround = 28;  // segments around a round mesh

struct ProfilePoint {
    float r, h;    // distance from the axis, height along it
    float nr, nh;  // outward normal in the (r, h) plane
    float v;       // texture coordinate along the axis
};

// A surface of revolution around y from a profile running bottom to top.
void Lathe(MeshData& m, const std::vector<ProfilePoint>& profile) {
    uint32_t base = uint32_t(m.VertexCount());
    for (const auto& p : profile)
        for (int j = 0; j <= kAround; ++j) {
            float a = 2 * kPi * float(j) / kAround;
            float c = std::cos(a), s = std::sin(a);
            m.Add({p.r * c, p.h, p.r * s}, Vec3{p.nr * c, p.nh, p.nr * s}.Normalized(), float(j) / kAround, p.v);
        }
    for (size_t i = 0; i + 1 < profile.size(); ++i)
        for (int j = 0; j < kAround; ++j) {
            uint32_t a = base + uint32_t(i * (kAround + 1) + j), b = a + kAround + 1;
            m.indices.insert(m.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
}

// A flat round cap at height h facing up (+1) or down (-1).
void Disc(MeshData& m, float radius, float h, float facing) {
    uint32_t centre = uint32_t(m.VertexCount());
    m.Add({0, h, 0}, {0, facing, 0}, 0.5f, 0.5f);
    for (int j = 0; j <= kAround; ++j) {
        float a = 2 * kPi * float(j) / kAround;
        m.Add({radius * std::cos(a), h, radius * std::sin(a)}, {0, facing, 0}, 0.5f + 0.5f * std::cos(a),
              0.5f + 0.5f * std::sin(a));
    }
    for (int j = 0; j < kAround; ++j) {
        uint32_t a = centre + 1 + uint32_t(j);
        if (facing > 0) m.indices.insert(m.indices.end(), {centre, a + 1, a});
        else m.indices.insert(m.indices.end(), {centre, a, a + 1});
    }
}

// Half a sphere's profile from angle t0 to t1 (0 = bottom pole, π = top pole).
void Arc(std::vector<ProfilePoint>& out, float radius, float centreH, float t0, float t1, int steps, float v0, float v1) {
    for (int i = 0; i <= steps; ++i) {
        float f = float(i) / float(steps), t = t0 + (t1 - t0) * f;
        out.push_back({radius * std::sin(t), centreH - radius * std::cos(t), std::sin(t), -std::cos(t), v0 + (v1 - v0) * f});
    }
}

// The football's profile: a spheroid drawn slightly to points at the tips; normals from the
// profile's own slope.
std::vector<ProfilePoint> BallProfile() {
    const int steps = 24;
    std::vector<ProfilePoint> p;
    for (int i = 0; i <= steps; ++i) {
        float t = kPi * float(i) / float(steps);
        float s = std::max(0.0f, std::sin(t));  // sin π is a hair below zero in floats
        p.push_back({0.3f * std::pow(s, 0.8f), -0.5f * std::cos(t), 0, 0, float(i) / float(steps)});
    }
    for (size_t i = 0; i < p.size(); ++i) {
        const auto& a = p[i == 0 ? 0 : i - 1];
        const auto& b = p[i + 1 < p.size() ? i + 1 : i];
        float dr = b.r - a.r, dh = b.h - a.h, len = std::sqrt(dr * dr + dh * dh);
        p[i].nr = len > 0 ? dh / len : 0;
        p[i].nh = len > 0 ? -dr / len : 0;
    }
    p.front().nr = 0, p.front().nh = -1;
    p.back().nr = 0, p.back().nh = 1;
    return p;
}

// Lathe and Disc wind their triangles the other way round from Box and Quad; turning them
// gives every mesh one rule (counter-clockwise on screen seen from outside, as the game's
// left-handed axes show it), which lets the renderer skip faces turned away.
void Rewind(MeshData& m) {
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) std::swap(m.indices[i + 1], m.indices[i + 2]);
}

void Box(MeshData& m) {
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vec3& n : normals) {
        // Two axes across the face, so that u runs along `a` and v along `b`.
        Vec3 b = std::fabs(n.y) > 0.5f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
        Vec3 a = engine::Cross(n, b);
        uint32_t base = uint32_t(m.VertexCount());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (auto& c : corners) m.Add(n * 0.5f + a * (0.5f * c[0]) + b * (0.5f * c[1]), n, 0.5f + 0.5f * c[0], 0.5f + 0.5f * c[1]);
        m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
}
}  // namespace

MeshData BuildMesh(const std::string& name) {
    MeshData m;
    if (name == "box") {
        Box(m);
    } else if (name == "plane") {
        // A grid, so that light and fog worked out per vertex follow the distance.
        const float half = 100, tile = 10;
        const int cells = 20;
        for (int r = 0; r <= cells; ++r)
            for (int c = 0; c <= cells; ++c) {
                float x = -half + 2 * half * float(c) / cells, z = -half + 2 * half * float(r) / cells;
                m.Add({x, 0, z}, {0, 1, 0}, x / tile, z / tile);
            }
        for (int r = 0; r < cells; ++r)
            for (int c = 0; c < cells; ++c) {
                uint32_t a = uint32_t(r * (cells + 1) + c), b = a + cells + 1;
                m.indices.insert(m.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
            }
    } else if (name == "quad") {
        // A grid rather than two triangles, so that a flag drawn on it can wave.
        const int cols = 16, rows = 4;
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c <= cols; ++c) {
                float u = float(c) / cols, v = float(r) / rows;
                m.Add({u - 0.5f, v - 0.5f, 0}, {0, 0, -1}, u, v);
            }
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                uint32_t a = uint32_t(r * (cols + 1) + c), b = a + cols + 1;
                m.indices.insert(m.indices.end(), {a, a + 1, b + 1, a, b + 1, b});
            }
    } else if (name == "sphere") {
        std::vector<ProfilePoint> p;
        Arc(p, 0.5f, 0, 0, kPi, 18, 0, 1);
        Lathe(m, p);
        Rewind(m);
    } else if (name == "capsule") {
        std::vector<ProfilePoint> p;
        Arc(p, 0.5f, -0.5f, 0, kPi / 2, 8, 0, 0.25f);
        Arc(p, 0.5f, 0.5f, kPi / 2, kPi, 8, 0.75f, 1);
        Lathe(m, p);
        Rewind(m);
    } else if (name == "cylinder") {
        Lathe(m, {{0.5f, -1, 1, 0, 0}, {0.5f, 1, 1, 0, 1}});
        Disc(m, 0.5f, 1, 1);
        Disc(m, 0.5f, -1, -1);
        Rewind(m);
    } else if (name == "ball") {
        Lathe(m, BallProfile());
        Rewind(m);
        // Lay the long axis along z, the way the ball flies toward the posts.
        for (size_t i = 0; i < m.vertices.size(); i += kVertexFloats)
            for (int k : {0, 3}) {
                float y = m.vertices[i + k + 1], z = m.vertices[i + k + 2];
                m.vertices[i + k + 1] = -z;
                m.vertices[i + k + 2] = y;
            }
    }
    return m;
}

void SetVertexLayout() {
    const GLsizei stride = kVertexFloats * sizeof(float);
    const GLint sizes[4] = {3, 3, 2, 4};
    size_t offset = 0;
    for (GLuint i = 0; i < 4; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
        offset += size_t(sizes[i]) * sizeof(float);
    }
}

MeshCache::~MeshCache() { Clear(); }

const GpuMesh* MeshCache::Get(const std::string& name) {
    auto it = meshes_.find(name);
    if (it != meshes_.end()) return it->second.indexCount > 0 ? &it->second : nullptr;
    MeshData data = BuildMesh(name);
    GpuMesh& g = meshes_[name];
    if (data.indices.empty()) {
        engine::Log::Warning("No mesh named \"" + name + "\"; it is not drawn");
        return nullptr;
    }
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.vertices.size() * sizeof(float)), data.vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &g.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(data.indices.size() * sizeof(uint32_t)), data.indices.data(),
                 GL_STATIC_DRAW);
    SetVertexLayout();
    glBindVertexArray(0);
    g.indexCount = int(data.indices.size());
    g.closed = name != "quad" && name != "plane";
    return &g;
}

void MeshCache::Clear() {
    for (auto& [name, g] : meshes_) {
        if (g.vbo) glDeleteBuffers(1, &g.vbo);
        if (g.ibo) glDeleteBuffers(1, &g.ibo);
        if (g.vao) glDeleteVertexArrays(1, &g.vao);
    }
    meshes_.clear();
}

}  // namespace desktop
