#include "app/desktop/text.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fmt/format.h>

#include "app/desktop/gl.h"
#include "platform/resources.h"
#include "platform/text.h"

// The rasteriser's code lives in this file only; the fonts it reads are the game's own
// (Debian's packages, named by assets/fonts.txt).
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

namespace desktop {
using engine::Clamp01;
using engine::Color;

// A font file held in memory with the rasteriser's view of it.
struct TextCache::Face {
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    int ascender = 0, descender = 0, lineGap = 0, unitsPerEm = 0;  // font units
    // The glyphs drawn so far, by size, glyph and style.
    std::unordered_map<uint64_t, std::unique_ptr<Glyph>> glyphs;
};

// A glyph's coverage with its style applied (synthetic bold widens it, italic slants it),
// placed relative to the pen on the baseline; `advance` is the pen's step in whole pixels.
struct TextCache::Glyph {
    int width = 0, height = 0, left = 0, top = 0;  // top: rows above the baseline (negative: below)
    int advance = 0;
    std::vector<uint8_t> coverage;
};

namespace {
using Face = TextCache::Face;
using Glyph = TextCache::Glyph;

constexpr float kItalicSlant = 0.207f;  // about 12 degrees
constexpr size_t kMaxGlyphsPerFace = 6000;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#rrggbb" or "#rrggbbaa", or one of the common colour names.
bool ParseColor(const std::string& s, Color& c) {
    static const std::map<std::string, Color> names = {
        {"white", {1, 1, 1, 1}},    {"black", {0, 0, 0, 1}},      {"red", {1, 0, 0, 1}},
        {"green", {0, 0.5f, 0, 1}}, {"blue", {0, 0, 1, 1}},       {"yellow", {1, 1, 0, 1}},
        {"orange", {1, 0.65f, 0, 1}}, {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"lime", {0, 1, 0, 1}}};
    if (auto it = names.find(s); it != names.end()) {
        c = it->second;
        return true;
    }
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
    float v[4] = {1, 1, 1, 1};
    for (size_t i = 1, k = 0; i < s.size(); i += 2, ++k) {
        int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        v[k] = float(hi * 16 + lo) / 255.0f;
    }
    c = {v[0], v[1], v[2], v[3]};
    return true;
}

// Next UTF-8 code point from s at i (advances i); invalid bytes read as themselves.
uint32_t NextCodePoint(const std::string& s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i++]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
    for (int k = 0; k < extra && i < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return cp;
}

// Font units to whole pixels, rounded up (as 26.6 fixed-point metrics are).
int CeilPixels(int units, int size, int unitsPerEm) {
    return int(std::ceil(double(units) * double(size) / double(unitsPerEm) - 1e-6));
}

// The face's line metrics at `size` pixels per em: the hhea ascender, descender and gap.
struct LineMetrics {
    int ascent, descent, height, lineSkip;
};
LineMetrics MetricsOf(const Face& f, int size) {
    return {CeilPixels(f.ascender, size, f.unitsPerEm), CeilPixels(f.descender, size, f.unitsPerEm),
            CeilPixels(f.ascender - f.descender, size, f.unitsPerEm),
            CeilPixels(f.ascender - f.descender + f.lineGap, size, f.unitsPerEm)};
}

bool Provides(const Face& f, uint32_t cp) { return stbtt_FindGlyphIndex(&f.info, int(cp)) != 0; }

// The style a word is drawn in: a face, its size, and the styles the face lacks drawn by hand.
struct Style {
    Face* face = nullptr;
    int size = 0;
    bool bold = false, italic = false;  // synthetic
};

int BoldWidth(int size) { return std::max(1, size / 16); }

const Glyph& GlyphOf(const Style& s, uint32_t cp) {
    Face& f = *s.face;
    const int index = stbtt_FindGlyphIndex(&f.info, int(cp));
    const uint64_t key = (uint64_t(uint32_t(s.size)) << 34) | (uint64_t(uint32_t(index)) << 2) |
                         (s.bold ? 2u : 0u) | (s.italic ? 1u : 0u);
    auto it = f.glyphs.find(key);
    if (it != f.glyphs.end()) return *it->second;
    auto g = std::make_unique<Glyph>();
    const float scale = stbtt_ScaleForMappingEmToPixels(&f.info, float(s.size));
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&f.info, index, &advance, &bearing);
    g->advance = int(std::lround(float(advance) * scale));
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&f.info, index, scale, scale, &x0, &y0, &x1, &y1);
    int w = x1 - x0, h = y1 - y0;
    std::vector<uint8_t> cov;
    if (w > 0 && h > 0) {
        cov.assign(size_t(w) * size_t(h), 0);
        stbtt_MakeGlyphBitmap(&f.info, cov.data(), w, h, w, scale, scale, index);
    }
    int left = x0, top = -y0;
    if (s.bold && w > 0) {
        // Widened to the right by the stroke's extra width, as an emboldened outline is.
        const int extra = BoldWidth(s.size);
        std::vector<uint8_t> wide(size_t(w + extra) * size_t(h), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k <= extra; ++k) {
                    uint8_t& d = wide[size_t(y) * size_t(w + extra) + size_t(x + k)];
                    d = std::max(d, cov[size_t(y) * size_t(w) + size_t(x)]);
                }
        cov.swap(wide);
        w += extra;
    }
    if (s.bold) g->advance += BoldWidth(s.size);
    if (s.italic && w > 0) {
        // Each row slides right by its height over the baseline (left below it).
        auto shift = [&](int row) { return float(top - row) * kItalicSlant - 0.5f * kItalicSlant; };
        const float lo = std::min(shift(0), shift(h - 1)), hi = std::max(shift(0), shift(h - 1));
        const int from = int(std::floor(lo)), nw = w + int(std::ceil(hi)) - from + 1;
        std::vector<uint8_t> slanted(size_t(nw) * size_t(h), 0);
        for (int y = 0; y < h; ++y) {
            const float sx = shift(y) - float(from);
            const int whole = int(std::floor(sx));
            const float frac = sx - float(whole);
            for (int x = 0; x < w; ++x) {
                const float c = cov[size_t(y) * size_t(w) + size_t(x)];
                if (c == 0) continue;
                uint8_t* row = &slanted[size_t(y) * size_t(nw)];
                const int at = x + whole;
                if (at >= 0 && at < nw) row[at] = uint8_t(std::min(255.0f, float(row[at]) + c * (1 - frac)));
                if (at + 1 >= 0 && at + 1 < nw) row[at + 1] = uint8_t(std::min(255.0f, float(row[at + 1]) + c * frac));
            }
        }
        cov.swap(slanted);
        left += from;
        w = nw;
    }
    g->width = w, g->height = h, g->left = left, g->top = top;
    g->coverage = std::move(cov);
    return *(f.glyphs[key] = std::move(g));
}

// A word laid out on its own: its glyphs' places from the pen's start and its extent, as the
// word's own picture would be (ink left of the pen moves the picture's start right).
struct WordLayout {
    struct At {
        const Glyph* glyph;
        int x;
    };
    std::vector<At> glyphs;
    int minX = 0, maxX = 0;  // ink and pen extent
    int width() const { return maxX - minX; }
};

WordLayout LayOut(const Style& s, const std::string& word) {
    WordLayout l;
    const float scale = stbtt_ScaleForMappingEmToPixels(&s.face->info, float(s.size));
    int x = 0, prev = 0;
    for (size_t i = 0; i < word.size();) {
        const uint32_t cp = NextCodePoint(word, i);
        const int index = stbtt_FindGlyphIndex(&s.face->info, int(cp));
        if (prev) x += int(std::lround(float(stbtt_GetGlyphKernAdvance(&s.face->info, prev, index)) * scale));
        prev = index;
        const Glyph& g = GlyphOf(s, cp);
        l.glyphs.push_back({&g, x});
        if (g.width > 0) {
            l.minX = std::min(l.minX, x + g.left);
            l.maxX = std::max(l.maxX, x + g.left + g.width);
        }
        x += g.advance;
    }
    l.maxX = std::max(l.maxX, x);
    return l;
}

struct Placed {
    Style style;
    WordLayout layout;
    uint8_t color[4];
    int x;
    int inkWidth;  // without its trailing blanks
};
}  // namespace

std::vector<TextRun> ParseMarkup(const std::string& text, bool rich) {
    std::vector<TextRun> runs;
    TextRun cur;
    int bold = 0, italic = 0;
    std::vector<Color> colors;
    auto flush = [&] {
        if (!cur.text.empty()) runs.push_back(cur);
        cur.text.clear();
    };
    auto restyle = [&] {
        cur.bold = bold > 0;
        cur.italic = italic > 0;
        cur.hasColor = !colors.empty();
        cur.color = colors.empty() ? Color{} : colors.back();
    };
    for (size_t i = 0; i < text.size();) {
        if (!rich || text[i] != '<') {
            cur.text += text[i++];
            continue;
        }
        size_t close = text.find('>', i);
        std::string tag = close == std::string::npos ? "" : text.substr(i + 1, close - i - 1);
        bool known = true;
        Color c;
        if (tag == "b") flush(), ++bold;
        else if (tag == "i") flush(), ++italic;
        else if (tag == "/b" && bold > 0) flush(), --bold;
        else if (tag == "/i" && italic > 0) flush(), --italic;
        else if (tag == "/color" && !colors.empty()) flush(), colors.pop_back();
        else if (tag.rfind("color=", 0) == 0 && ParseColor(tag.substr(6), c)) flush(), colors.push_back(c);
        else known = false;
        if (!known) {
            cur.text += text[i++];
            continue;
        }
        restyle();
        i = close + 1;
    }
    flush();
    return runs;
}

FontFiles FindFonts() {
    FontFiles f;
    std::error_code ec;
    // assets/fonts.txt names the files by role: "Regular", "Bold", "Chinese".
    std::ifstream list(std::filesystem::path(engine::Resources::Root()) / "fonts.txt");
    std::string line;
    while (std::getline(list, line)) {
        const auto words = engine::text::Words(line);
        if (words.size() < 2 || words[0][0] == '#') continue;
        const std::string& role = words[0];
        const std::string& file = words[1];
        if (!std::filesystem::is_regular_file(file, ec)) continue;
        if (role == "Regular") f.regular = file;
        else if (role == "Bold") f.bold = file;
        else if (role == "Chinese") f.fallback = file;
    }
    auto first = [&](std::string& slot, std::initializer_list<const char*> candidates) {
        for (const char* c : candidates)
            if (slot.empty() && std::filesystem::is_regular_file(c, ec)) slot = c;
    };
    first(f.regular, {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
    first(f.bold, {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"});
    first(f.fallback, {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"});
    return f;
}

TextCache::TextCache() = default;
TextCache::~TextCache() { Shutdown(); }

bool TextCache::Init(std::string& error) {
    files_ = FindFonts();
    if (files_.regular.empty() || !LoadFace(files_.regular)) {
        error = files_.regular.empty() ? "no font found (install fonts-dejavu-core)"
                                       : "the font " + files_.regular + " could not be read";
        return false;
    }
    ready_ = true;
    return true;
}

void TextCache::Shutdown() {
    for (auto& [key, e] : cache_)
        if (e.texture.id && e.page < 0) glDeleteTextures(1, &e.texture.id);
    cache_.clear();
    for (Page& p : pages_) glDeleteTextures(1, &p.id);
    pages_.clear();
    faces_.clear();
    ready_ = false;
}

TextCache::Face* TextCache::LoadFace(const std::string& file) {
    if (file.empty()) return nullptr;
    auto it = faces_.find(file);
    if (it != faces_.end()) return it->second.get();
    auto face = std::make_unique<Face>();
    // Read at its size: grown a character at a time, a 5 MB face would hold 8 MB.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const std::streamoff bytes = in ? std::streamoff(in.tellg()) : 0;
    face->data.resize(bytes > 0 ? size_t(bytes) : 0);
    in.seekg(0);
    if (bytes > 0 && !in.read(reinterpret_cast<char*>(face->data.data()), bytes)) face->data.clear();
    // A collection's first face (the fallback is a .ttc).
    const int offset = face->data.empty() ? -1 : stbtt_GetFontOffsetForIndex(face->data.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&face->info, face->data.data(), offset)) {
        faces_[file] = nullptr;
        return nullptr;
    }
    stbtt_GetFontVMetrics(&face->info, &face->ascender, &face->descender, &face->lineGap);
    // The em square's size in font units, from the 'head' table (offset 18).
    const uint32_t head = uint32_t(face->info.head);
    face->unitsPerEm = head ? (face->data[head + 18] << 8) | face->data[head + 19] : 2048;
    if (face->unitsPerEm <= 0) face->unitsPerEm = 2048;
    return (faces_[file] = std::move(face)).get();
}

bool TextCache::Render(const engine::Text& t, float wrapWidth, Pixels& out) {
    if (!ready_ || t.text.empty()) return false;
    // A long session's rare glyphs are forgotten between texts, never while one is laid out
    // (its words hold their glyphs).
    for (auto& [file, face] : faces_)
        if (face && face->glyphs.size() >= kMaxGlyphsPerFace) face->glyphs.clear();
    const int size = std::clamp(t.fontSize, 4, 400);
    Face* regular = LoadFace(files_.regular);
    Face* bold = files_.bold.empty() ? nullptr : LoadFace(files_.bold);
    if (!regular) return false;
    // The fallback (Chinese, 5 MB) is read only once a text needs a character DejaVu lacks.
    Face* fallback = nullptr;
    bool fallbackTried = false;
    auto toByte = [](float v) { return uint8_t(std::lround(Clamp01(v) * 255)); };
    const uint8_t base[4] = {toByte(t.color.r), toByte(t.color.g), toByte(t.color.b), 255};

    // Cut the runs into words (each with its trailing blanks) and line breaks, then place
    // them on lines no wider than the wrap width.
    std::vector<std::vector<Placed>> lines(1);
    int x = 0;
    auto place = [&](const std::string& word, const TextRun& run) {
        Style s{run.bold && bold ? bold : regular, size, run.bold && !bold, run.italic};
        // Characters the Latin face lacks (Chinese) come from the fallback face.
        for (size_t i = 0; i < word.size();)
            if (!Provides(*s.face, NextCodePoint(word, i))) {
                if (!fallbackTried) fallback = LoadFace(files_.fallback), fallbackTried = true;
                if (fallback) s.face = fallback, s.bold = run.bold;
                break;
            }
        WordLayout layout = LayOut(s, word);
        const std::string trimmed = word.substr(0, word.find_last_not_of(' ') + 1);
        const int inkW = LayOut(s, trimmed).width();
        if (wrapWidth > 0 && x > 0 && float(x + inkW) > wrapWidth) {
            lines.emplace_back();
            x = 0;
        }
        Placed p{s, std::move(layout), {base[0], base[1], base[2], base[3]}, x, inkW};
        if (run.hasColor)
            p.color[0] = toByte(run.color.r), p.color[1] = toByte(run.color.g), p.color[2] = toByte(run.color.b),
            p.color[3] = toByte(run.color.a);
        x += p.layout.width();
        lines.back().push_back(std::move(p));
    };
    for (const TextRun& run : ParseMarkup(t.text, t.richText)) {
        std::string word;
        for (size_t i = 0; i < run.text.size(); ++i) {
            char ch = run.text[i];
            if (ch == '\n') {
                if (!word.empty()) place(word, run);
                word.clear();
                lines.emplace_back();
                x = 0;
                continue;
            }
            word += ch;
            bool endOfWord = ch == ' ' && (i + 1 == run.text.size() || run.text[i + 1] != ' ');
            // Chinese has no blanks between words: any character may start a new line.
            if (endOfWord || static_cast<unsigned char>(ch) >= 0xE0) {
                if (static_cast<unsigned char>(ch) >= 0xE0) {
                    size_t len = static_cast<unsigned char>(ch) >= 0xF0 ? 4 : 3;
                    word += run.text.substr(i + 1, len - 1);
                    i += len - 1;
                }
                place(word, run);
                word.clear();
            }
        }
        if (!word.empty()) place(word, run);
    }

    const LineMetrics lm = MetricsOf(*regular, size);
    const int lineH = lm.lineSkip, height = lineH * int(lines.size());
    int width = 0;
    std::vector<int> widths;
    for (auto& line : lines) {
        int w = 0;
        for (auto& p : line) w = std::max(w, p.x + p.layout.width());
        // Blanks at the end of a line take no room for alignment.
        if (!line.empty()) w = line.back().x + line.back().inkWidth;
        widths.push_back(w);
        width = std::max(width, w);
    }
    if (width <= 0 || height <= 0) return false;
    int hAlign = int(t.alignment) % 3;  // 0 left, 1 centre, 2 right
    out.width = width + 2;              // room for italic and bold overhang
    out.height = height;
    out.rgba.assign(size_t(out.width) * size_t(out.height) * 4, 0);
    for (size_t li = 0; li < lines.size(); ++li) {
        int offset = hAlign == 0 ? 0 : hAlign == 1 ? (width - widths[li]) / 2 : width - widths[li];
        for (auto& p : lines[li]) {
            // A taller face (the fallback) keeps to the line's baseline area.
            const LineMetrics m = MetricsOf(*p.style.face, size);
            const int baseline = int(li) * lineH + std::min(0, (lineH - m.height) / 2) + m.ascent;
            const int startX = offset + p.x - p.layout.minX;
            for (const auto& at : p.layout.glyphs) {
                const Glyph& g = *at.glyph;
                for (int y = 0; y < g.height; ++y) {
                    const int ty = baseline - g.top + y;
                    if (ty < 0 || ty >= out.height) continue;
                    for (int gx = 0; gx < g.width; ++gx) {
                        const int tx = startX + at.x + g.left + gx;
                        if (tx < 0 || tx >= out.width) continue;
                        const unsigned c = g.coverage[size_t(y) * size_t(g.width) + size_t(gx)];
                        if (!c) continue;
                        const uint8_t a = uint8_t((c * p.color[3] + 127) / 255);
                        uint8_t* dst = &out.rgba[(size_t(ty) * size_t(out.width) + size_t(tx)) * 4];
                        // Neighbouring words may overlap by a pixel: keep the more opaque one.
                        if (a > dst[3]) dst[0] = p.color[0], dst[1] = p.color[1], dst[2] = p.color[2], dst[3] = a;
                    }
                }
            }
        }
    }
    return true;
}

namespace {
constexpr int kPageSize = 1024, kMaxPages = 4;
constexpr long kSettleFrames = 30;  // a text this old is not a counter that changes every frame
}  // namespace

const GpuTexture* TextCache::Get(const engine::Text& t, float wrapWidth) {
    if (!ready_ || t.text.empty()) return nullptr;
    std::string key = fmt::format("{}|{}|{}|{:.3f},{:.3f},{:.3f}|{}|{}|{}", t.text, t.fontSize, t.font, t.color.r,
                                  t.color.g, t.color.b, int(t.alignment), int(wrapWidth), t.richText);
    auto it = cache_.find(key);
    if (it != cache_.end()) {
        Entry& e = it->second;
        e.lastUsed = frame_;
        // A text that stays on a texture of its own (too big for a page, or no room) lets
        // go of its pixels: they are on the GPU already.
        if (e.page < 0 && e.texture.id && !e.pixels.rgba.empty() && frame_ - e.firstUsed >= kSettleFrames &&
            !MoveToPage(e))
            e.pixels = {};
        return e.texture.id ? &e.texture : nullptr;
    }
    Entry e;
    e.lastUsed = e.firstUsed = frame_;
    if (Render(t, wrapWidth, e.pixels)) {
        e.texture = UploadTexture(e.pixels, false);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    auto& slot = cache_[key] = std::move(e);
    return slot.texture.id ? &slot.texture : nullptr;
}

// Copies a text onto a shared page with a clear pixel all round (so that filtering at its
// edges reads nothing of its neighbours) and drops its own texture. False, and no change,
// when it does not fit.
bool TextCache::MoveToPage(Entry& e) {
    int w = e.pixels.width + 2, h = e.pixels.height + 2;
    if (w > kPageSize / 2 || h > kPageSize / 4) return false;  // big texts keep their texture
    auto fits = [&](Page& p) {
        if (p.x + w > kPageSize) p.x = 0, p.shelfY += p.shelfH, p.shelfH = 0;
        return p.shelfY + h <= kPageSize;
    };
    int index = -1;
    for (size_t i = 0; i < pages_.size() && index < 0; ++i)
        if (fits(pages_[i])) index = int(i);
    if (index < 0) {
        if (int(pages_.size()) >= kMaxPages) return false;
        Page p;
        glGenTextures(1, &p.id);
        glBindTexture(GL_TEXTURE_2D, p.id);
        std::vector<uint8_t> clear(size_t(kPageSize) * kPageSize * 4, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kPageSize, kPageSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, clear.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        pages_.push_back(p);
        index = int(pages_.size()) - 1;
    }
    Page& p = pages_[size_t(index)];
    // Rows from the bottom, as the texture is read (v = 0 at the bottom of the text).
    std::vector<uint8_t> block(size_t(w) * size_t(h) * 4, 0);
    for (int y = 0; y < e.pixels.height; ++y)
        std::copy_n(&e.pixels.rgba[size_t(y) * size_t(e.pixels.width) * 4], size_t(e.pixels.width) * 4,
                    &block[(size_t(h - 2 - y) * size_t(w) + 1) * 4]);
    glBindTexture(GL_TEXTURE_2D, p.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, p.x, p.shelfY, w, h, GL_RGBA, GL_UNSIGNED_BYTE, block.data());
    glDeleteTextures(1, &e.texture.id);
    const float s = 1.0f / kPageSize;
    e.texture.id = p.id;
    e.texture.u0 = float(p.x + 1) * s, e.texture.u1 = float(p.x + 1 + e.pixels.width) * s;
    e.texture.v0 = float(p.shelfY + 1) * s, e.texture.v1 = float(p.shelfY + 1 + e.pixels.height) * s;
    e.page = index;
    e.pixels = {};
    p.x += w;
    p.shelfH = std::max(p.shelfH, h);
    ++p.live;
    return true;
}

size_t TextCache::HeldBytes() const {
    size_t bytes = 0;
    for (const auto& [file, face] : faces_)
        if (face) bytes += face->data.capacity();
    for (const auto& [key, e] : cache_) bytes += e.pixels.rgba.capacity();
    return bytes;
}

void TextCache::Release(Entry& e) {
    if (e.page < 0) {
        if (e.texture.id) glDeleteTextures(1, &e.texture.id);
        return;
    }
    Page& p = pages_[size_t(e.page)];
    if (--p.live == 0) p.x = p.shelfY = p.shelfH = 0;
}

void TextCache::EndFrame() {
    ++frame_;
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (frame_ - it->second.lastUsed > 120) {
            Release(it->second);
            it = cache_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace desktop
