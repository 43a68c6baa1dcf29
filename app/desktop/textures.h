// Pictures as GL textures: files found through Resources::PictureFile, loaded with
// SDL_image once and kept; names under "generated/" are drawn in code when no file exists
// (the field tile, the crowd, a soft particle dot), so the demo looks like a stadium before
// the game's art is built.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace desktop {

struct GpuTexture {
    unsigned id = 0;
    int width = 0, height = 0;
};

// RGBA pixels, rows from the top.
struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// Draws a "generated/..." picture; false for names it does not know.
bool GeneratePicture(const std::string& name, Pixels& out);

// Uploads pixels (rows from the top) so that texture v = 0 is the bottom row, as meshes expect.
GpuTexture UploadTexture(const Pixels& p, bool mipmaps);

class TextureCache {
public:
    ~TextureCache();
    const GpuTexture* Picture(const std::string& path);  // null when there is no such picture
    void Clear();

private:
    std::unordered_map<std::string, GpuTexture> textures_;  // id 0: known to be missing
};

}  // namespace desktop
