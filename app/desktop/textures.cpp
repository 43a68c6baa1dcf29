/*
 * Turns a picture's name into a GL texture and keeps it for later frames. Pixels come from a PNG
 * on disk or, failing that, from one of four painted pictures; either way they travel as top-first
 * RGBA rows to the upload, which flips them for GL. The cache holds one entry per name, including
 * names that gave nothing, and stamps each request with the frame number so that idle textures can
 * be dropped. Uploading and deleting are GL calls, so the context must be current for them, also
 * when a filled cache is destroyed.
 */
#include "app/desktop/textures.h"

#include <algorithm>
#include <cmath>

#include "app/desktop/gl.h"
#include "platform/log.h"
#include "platform/resources.h"

// The decoder's code lives in this file only. The game's pictures are PNGs it rasterised
// itself at build time.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace desktop {

namespace {
// The shifts carry high bits down, which matters because Noise keeps only the low 16 bits.
// Unsigned arithmetic wraps, so overflow here is well defined.
uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}
// A value from 0 to 1 fixed by the cell and the seed, so a picture comes out the same at each
// start.
float Noise(int x, int y, uint32_t seed) { return float(Hash(uint32_t(x) * 73856093U ^ uint32_t(y) * 19349663U ^ seed) & 0xffff) / 65535.0f; }

// Does not check x and y: the caller sizes p.rgba first and stays inside it. Adding 0.5 before the
// cast rounds to nearest, so 0.5 is stored as 128.
void Put(Pixels& p, int x, int y, float r, float g, float b, float a = 1) {
    uint8_t* d = &p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
    d[0] = uint8_t(std::clamp(r, 0.0f, 1.0f) * 255 + 0.5f);
    d[1] = uint8_t(std::clamp(g, 0.0f, 1.0f) * 255 + 0.5f);
    d[2] = uint8_t(std::clamp(b, 0.0f, 1.0f) * 255 + 0.5f);
    d[3] = uint8_t(std::clamp(a, 0.0f, 1.0f) * 255 + 0.5f);
}

// One 10 × 10 unit tile of the field: two mowing stripes and a yard line every 5 units.
// The picture carries the grass colour, so its material stays white and the lines stay white.
void Field(Pixels& p, bool fine) {
    // The finer field (higher quality levels) has twice the texels, blades of grass in its
    // noise and the mower's crosswise passes over the lengthwise bands.
    const int n = fine ? 512 : 256;
    p.width = p.height = n;
    p.rgba.assign(size_t(n * n * 4), 0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float v = float(y) / float(n);  // along the field
            bool light = v < 0.5f;
            // Both sizes look up the coarse noise on the same 256-cell grid, so they share one
            // mottling: x = 511 of 512 falls in cell 255.
            int gx = x * 256 / n, gy = y * 256 / n;
            float noise = Noise(gx, gy, 7) * 0.10f + Noise(gx / 4, gy / 4, 11) * 0.08f;
            if (fine) noise = noise * 0.7f + Noise(x, y, 13) * 0.06f;
            float shade = (light ? 1.0f : 0.84f) - noise;
            if (fine && (x / (n / 8)) % 2) shade *= 0.95f;
            float line = 0;
            // The 1.0 carries the line at v = 0 over the seam between tiles. With 256 rows, rows
            // 0, 1 and 255 are fully line, rows 2 and 254 half, and row 3 not at all.
            for (float at : {0.0f, 0.5f, 1.0f})
                line = std::max(line, 1.0f - std::clamp((std::fabs(v - at) * float(n) - 1.5f * float(n) / 256.0f), 0.0f, 1.0f));
            float r = shade * 0.22f, g = shade * 0.52f, b = shade * 0.17f;
            // Flipped so that v = 0 lands in the last row, which UploadTexture makes the bottom of
            // the texture.
            Put(p, x, n - 1 - y, r + (0.95f - r) * line, g + (0.95f - g) * line, b + (0.95f - b) * line);
        }
}

// Rows of seated spectators: concrete steps with heads and shirts in a few team colours.
void Crowd(Pixels& p) {
    p.width = 256;
    p.height = 128;
    p.rgba.assign(size_t(p.width * p.height * 4), 0);
    const float shirts[][3] = {{0.85f, 0.12f, 0.1f}, {0.95f, 0.95f, 0.95f}, {0.1f, 0.2f, 0.6f},
                               {0.95f, 0.75f, 0.1f}, {0.15f, 0.15f, 0.18f}, {0.2f, 0.55f, 0.25f}};
    const int row = 16, seat = 8;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            int ry = y % row, sx = x % seat, r = y / row, s = x / seat;
            float g = 0.38f + 0.08f * float(ry) / row;  // the step, lighter toward its edge
            float cr = g, cg = g, cb = g + 0.02f;
            // Hashed from the row and seat, not the pixel, so all 8 × 16 pixels of a seat agree on
            // who sits there.
            uint32_t who = Hash(uint32_t(r * 977 + s * 31 + 5));
            bool seated = (who & 7) != 0;
            if (seated) {
                const float* shirt = shirts[(who >> 3) % 6];
                float dx = float(sx) - 3.5f;
                if (ry >= 9 && ry < 15 && std::fabs(dx) < 3.2f) cr = shirt[0], cg = shirt[1], cb = shirt[2];
                float hx = dx, hy = float(ry) - 6.0f;
                // A head of radius about 2.2 covers rows 4 to 8, just above the shirt, which
                // starts at row 9.
                if (hx * hx + hy * hy < 5.0f) {
                    float skin = 0.45f + 0.4f * float((who >> 8) & 3) / 3.0f;
                    cr = skin, cg = skin * 0.75f, cb = skin * 0.6f;
                }
            }
            float n = Noise(x, y, 3) * 0.06f;
            Put(p, x, y, cr - n, cg - n, cb - n);
        }
}

// A soft white dot for particles without a picture.
void Dot(Pixels& p) {
    p.width = p.height = 64;
    p.rgba.assign(size_t(64 * 64 * 4), 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Measured from pixel centres, which keeps the dot symmetric: x = 31 and x = 32 give
            // -1/64 and 1/64.
            float dx = (float(x) + 0.5f) / 32 - 1, dy = (float(y) + 0.5f) / 32 - 1;
            float a = std::clamp(1 - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            // The colour stays white even where alpha is 0, so filtering blends no dark fringe
            // into the rim.
            Put(p, x, y, 1, 1, 1, a * a);
        }
}

}  // namespace

bool ReadPicture(const std::string& file, Pixels& out, std::string& error) {
    int w = 0, h = 0, channels = 0;
    // Asking for 4 channels makes the decoder fill in alpha 255 when the file has none.
    unsigned char* data = stbi_load(file.c_str(), &w, &h, &channels, 4);  // bytes R, G, B, A
    if (!data) {
        const char* why = stbi_failure_reason();
        error = why ? why : "unreadable";
        return false;
    }
    out.width = w;
    out.height = h;
    out.rgba.assign(data, data + size_t(w) * size_t(h) * 4);
    stbi_image_free(data);
    return true;
}

bool GeneratePicture(const std::string& name, Pixels& out) {
    if (name == "generated/field") Field(out, false);
    else if (name == "generated/field-fine") Field(out, true);
    else if (name == "generated/crowd") Crowd(out);
    else if (name == "generated/dot") Dot(out);
    else return false;
    return true;
}

GpuTexture UploadTexture(const Pixels& p, bool mipmaps) {
    GpuTexture t;
    // An empty picture keeps id 0, which TextureCache::Picture reports as missing.
    if (p.width <= 0 || p.height <= 0) return t;
    std::vector<uint8_t> flipped(p.rgba.size());
    size_t row = size_t(p.width) * 4;
    for (int y = 0; y < p.height; ++y)
        std::copy_n(&p.rgba[size_t(y) * row], row, &flipped[size_t(p.height - 1 - y) * row]);
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, p.width, p.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    // GL's default minifying filter expects mipmaps; without this call a texture that has none
    // would be incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    t.width = p.width;
    t.height = p.height;
    return t;
}

bool OpaqueInset(const Pixels& p, float out[4]) {
    int w = p.width, h = p.height;
    if (w < 4 || h < 4) return false;
    // Counts of see-through pixels over every top-left rectangle, so that each inset is
    // checked in constant time.
    std::vector<int> sum(size_t(w + 1) * size_t(h + 1), 0);
    // The table has an extra row and column of zeros, so the sums at the top and left edges need
    // no special case.
    auto at = [&](int x, int y) -> int& { return sum[size_t(y) * size_t(w + 1) + size_t(x)]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            at(x + 1, y + 1) = at(x, y + 1) + at(x + 1, y) - at(x, y) +
                               (p.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] < 255 ? 1 : 0);
    for (int k = 0; 2 * (k + 1) < std::min(w, h); ++k) {
        int x0 = k, y0 = k, x1 = w - k, y1 = h - k;
        // The number of see-through pixels in the inset. As k grows from 0, the first inset with
        // none is the largest.
        if (at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0) != 0) continue;
        int in = k + 1;  // one pixel more: a filtered sample reads its neighbours
        out[0] = float(in) / float(w), out[1] = float(in) / float(h);
        // The inset is symmetric, so it holds for the flipped texture too. A fully opaque 64 × 64
        // picture gives 1/64 to 63/64.
        out[2] = 1 - out[0], out[3] = 1 - out[1];
        return true;
    }
    return false;
}

TextureCache::~TextureCache() { Clear(); }

// The pointer refers to the entry in textures_: it survives later insertions, but not Clear or the
// EndFrame that drops the picture.
const GpuTexture* TextureCache::Picture(const std::string& path, bool mipmaps) {
    if (path.empty()) return nullptr;
    lastUsed_[path] = frame_;
    auto it = textures_.find(path);
    if (it != textures_.end()) {
        GpuTexture& t = it->second;
        if (t.id && mipmaps && !t.mipmapped) {
            glBindTexture(GL_TEXTURE_2D, t.id);
            glGenerateMipmap(GL_TEXTURE_2D);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            t.mipmapped = true;
        }
        return t.id ? &t : nullptr;
    }
    Pixels px;
    std::string file = engine::Resources::PictureFile(path);
    std::string error;
    bool ok = !file.empty() && ReadPicture(file, px, error);
    if (!file.empty() && !ok) engine::Log::Warning("Picture \"" + file + "\" could not be read: " + error);
    if (!ok) ok = GeneratePicture(path, px);
    // The entry is made even on failure. Its id 0 stops later calls from trying the file and
    // logging the warning again, until Clear.
    GpuTexture& t = textures_[path];
    if (ok) {
        t = UploadTexture(px, mipmaps);
        t.mipmapped = mipmaps;
        t.hasOpaque = OpaqueInset(px, t.opaque);
    }
    return t.id ? &t : nullptr;
}

void TextureCache::Clear() {
    for (auto& [path, t] : textures_)
        if (t.id) glDeleteTextures(1, &t.id);
    textures_.clear();
    lastUsed_.clear();
}

void TextureCache::EndFrame() {
    ++frame_;
    // A picture last used in frame 5 therefore survives the look at frame 600 (age 595) and goes
    // at 660 (age 655).
    if (frame_ % 60) return;  // a look once a second is enough
    for (auto it = textures_.begin(); it != textures_.end();) {
        auto used = lastUsed_.find(it->first);
        // Entries with id 0 are never stale: they hold no GPU memory and remember that the picture
        // is missing.
        bool stale = it->second.id && (used == lastUsed_.end() || frame_ - used->second > kForgetFrames);
        if (!stale) {
            ++it;
            continue;
        }
        glDeleteTextures(1, &it->second.id);
        if (used != lastUsed_.end()) lastUsed_.erase(used);
        it = textures_.erase(it);
    }
}

size_t TextureCache::Loaded() const {
    size_t n = 0;
    for (const auto& [path, t] : textures_) n += t.id != 0;
    return n;
}

}  // namespace desktop
