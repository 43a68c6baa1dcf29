// Pictures as GL textures: files found through Resources::PictureFile, decoded with
// stb_image once and kept; names under "generated/" are drawn in code when no file exists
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
    int width = 0, height = 0;               // pixels of the picture
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;    // where it lies in the texture (a shared page)
    // A centred rectangle (u0, v0, u1, v1) where every sample drawn is fully opaque, when the
    // picture has one: what a widget covers there hides whatever was drawn under it.
    bool hasOpaque = false;
    float opaque[4] = {0, 0, 0, 0};
    bool mipmapped = false;  // has its smaller copies (a picture drawn by meshes)
};


// RGBA pixels, rows from the top.
struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// Finds the largest centred inset of the picture whose pixels are all opaque, less one pixel
// all round so that filtered samples inside it read opaque pixels only. False when none.
bool OpaqueInset(const Pixels& p, float out[4]);

// Reads a PNG file into RGBA pixels; false, with the decoder's reason, when it cannot.
bool ReadPicture(const std::string& file, Pixels& out, std::string& error);

// Draws a "generated/..." picture; false for names it does not know.
bool GeneratePicture(const std::string& name, Pixels& out);

// Uploads pixels (rows from the top) so that texture v = 0 is the bottom row, as meshes expect.
GpuTexture UploadTexture(const Pixels& p, bool mipmaps);

class TextureCache {
public:
    ~TextureCache();
    // Null when there is no such picture. Widgets draw pictures at their size and need no
    // smaller copies (`mipmaps` false: a third less memory); the first mesh or particle to
    // draw a picture has them made.
    const GpuTexture* Picture(const std::string& path, bool mipmaps = true);
    void Clear();
    // Once a frame: forgets the pictures not drawn in the last kForgetFrames frames (the
    // launch scene's splash, a screen long left), which are read again if they come back.
    void EndFrame();
    size_t Loaded() const;  // pictures on the GPU now
    static constexpr long kForgetFrames = 600;

private:
    std::unordered_map<std::string, GpuTexture> textures_;  // id 0: known to be missing
    std::unordered_map<std::string, long> lastUsed_;        // the frame each was last asked for
    long frame_ = 0;
};

}  // namespace desktop
