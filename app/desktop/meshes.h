// The procedural meshes a MeshRenderer names, built once and kept on the GPU. Sizes follow
// the usual unit primitives so scenes scale them: box 1 × 1 × 1; sphere 1 across; ball an
// American football 1 long on z and 0.6 across; cylinder and capsule 2 tall on y and 1
// across; quad 1 × 1 facing -z; plane 200 × 200 on the ground, its texture repeating every
// 10 units (a field tile).
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/math.h"

namespace desktop {

// Vertex layout shared by every draw: position, normal, texture coordinate, colour.
constexpr int kVertexFloats = 12;

struct MeshData {
    std::vector<float> vertices;     // kVertexFloats per vertex
    std::vector<uint32_t> indices;   // triangles
    void Add(engine::Vec3 p, engine::Vec3 n, float u, float v);
    size_t VertexCount() const { return vertices.size() / kVertexFloats; }
};

// Builds a named mesh on the CPU; empty when the name is not a procedural mesh.
MeshData BuildMesh(const std::string& name);

struct GpuMesh {
    unsigned vao = 0, vbo = 0, ibo = 0;
    int indexCount = 0;
    bool closed = false;  // a solid: its faces turned away from the camera are never seen
};

class MeshCache {
public:
    ~MeshCache();
    const GpuMesh* Get(const std::string& name);  // null for names without a mesh
    void Clear();

private:
    std::unordered_map<std::string, GpuMesh> meshes_;
};

// Binds the shared vertex layout to the currently bound array buffer.
void SetVertexLayout();

}  // namespace desktop
