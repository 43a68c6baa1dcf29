#include "app/desktop/text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "app/desktop/gl.h"
#include "platform/resources.h"
#include "platform/text.h"

namespace desktop {
using engine::Clamp01;
using engine::Color;

namespace {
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

struct Placed {
    std::string text;
    TTF_Font* font;
    int style;
    SDL_Color color;
    int x, width;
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

TextCache::~TextCache() { Shutdown(); }

bool TextCache::Init(std::string& error) {
    if (!TTF_WasInit() && TTF_Init() != 0) {
        error = std::string("SDL_ttf: ") + TTF_GetError();
        return false;
    }
    files_ = FindFonts();
    if (files_.regular.empty()) {
        error = "no font found (install fonts-dejavu-core)";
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
    for (auto& [key, f] : fonts_)
        if (f) TTF_CloseFont(f);
    fonts_.clear();
    ready_ = false;
}

TTF_Font* TextCache::Font(const std::string& file, int size) {
    if (file.empty()) return nullptr;
    auto key = std::make_pair(file, size);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(file.c_str(), size);
    fonts_[key] = f;
    return f;
}

bool TextCache::Render(const engine::Text& t, float wrapWidth, Pixels& out) {
    if (!ready_ || t.text.empty()) return false;
    int size = std::clamp(t.fontSize, 4, 400);
    TTF_Font* regular = Font(files_.regular, size);
    TTF_Font* bold = files_.bold.empty() ? regular : Font(files_.bold, size);
    TTF_Font* fallback = Font(files_.fallback, size);
    if (!regular) return false;
    SDL_Color base{uint8_t(std::lround(Clamp01(t.color.r) * 255)), uint8_t(std::lround(Clamp01(t.color.g) * 255)),
                   uint8_t(std::lround(Clamp01(t.color.b) * 255)), 255};

    // Cut the runs into words (each with its trailing blanks) and line breaks, then place
    // them on lines no wider than the wrap width.
    std::vector<std::vector<Placed>> lines(1);
    int x = 0;
    auto place = [&](const std::string& word, const TextRun& run) {
        TTF_Font* font = run.bold ? bold : regular;
        int style = (run.bold && font == regular ? TTF_STYLE_BOLD : 0) | (run.italic ? TTF_STYLE_ITALIC : 0);
        // Characters the Latin face lacks (Chinese) come from the fallback face.
        for (size_t i = 0; fallback && i < word.size();)
            if (!TTF_GlyphIsProvided32(font, NextCodePoint(word, i))) {
                font = fallback;
                style |= run.bold ? TTF_STYLE_BOLD : 0;
                break;
            }
        TTF_SetFontStyle(font, style);
        int w = 0, h = 0;
        TTF_SizeUTF8(font, word.c_str(), &w, &h);
        std::string trimmed = word.substr(0, word.find_last_not_of(' ') + 1);
        int inkW = 0;
        TTF_SizeUTF8(font, trimmed.c_str(), &inkW, &h);
        TTF_SetFontStyle(font, 0);
        if (wrapWidth > 0 && x > 0 && float(x + inkW) > wrapWidth) {
            lines.emplace_back();
            x = 0;
        }
        SDL_Color c = run.hasColor ? SDL_Color{uint8_t(std::lround(Clamp01(run.color.r) * 255)),
                                               uint8_t(std::lround(Clamp01(run.color.g) * 255)),
                                               uint8_t(std::lround(Clamp01(run.color.b) * 255)),
                                               uint8_t(std::lround(Clamp01(run.color.a) * 255))}
                                   : base;
        lines.back().push_back({word, font, style, c, x, w});
        x += w;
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

    int lineH = TTF_FontLineSkip(regular), height = lineH * int(lines.size()), width = 0;
    std::vector<int> widths;
    for (auto& line : lines) {
        int w = 0;
        for (auto& p : line) w = std::max(w, p.x + p.width);
        // Blanks at the end of a line take no room for alignment.
        if (!line.empty()) {
            auto& last = line.back();
            std::string trimmed = last.text.substr(0, last.text.find_last_not_of(' ') + 1);
            int tw = 0, th = 0;
            TTF_SetFontStyle(last.font, last.style);
            TTF_SizeUTF8(last.font, trimmed.c_str(), &tw, &th);
            TTF_SetFontStyle(last.font, 0);
            w = last.x + tw;
        }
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
            TTF_SetFontStyle(p.font, p.style);
            SDL_Surface* s = TTF_RenderUTF8_Blended(p.font, p.text.c_str(), p.color);
            TTF_SetFontStyle(p.font, 0);
            if (!s) continue;
            SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);
            SDL_FreeSurface(s);
            if (!conv) continue;
            SDL_LockSurface(conv);
            // Lines of the fallback face may be taller; keep them on the line's baseline area.
            int top = int(li) * lineH + std::min(0, (lineH - conv->h) / 2);
            for (int y = 0; y < conv->h; ++y) {
                int ty = top + y;
                if (ty < 0 || ty >= out.height) continue;
                const uint8_t* src = static_cast<const uint8_t*>(conv->pixels) + size_t(y) * size_t(conv->pitch);
                for (int xx = 0; xx < conv->w; ++xx) {
                    int tx = offset + p.x + xx;
                    if (tx < 0 || tx >= out.width) continue;
                    uint8_t* dst = &out.rgba[(size_t(ty) * size_t(out.width) + size_t(tx)) * 4];
                    // Neighbouring words may overlap by a pixel: keep the more opaque one.
                    if (src[xx * 4 + 3] > dst[3]) std::copy_n(src + xx * 4, 4, dst);
                }
            }
            SDL_UnlockSurface(conv);
            SDL_FreeSurface(conv);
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
        if (e.page < 0 && e.texture.id && frame_ - e.firstUsed >= kSettleFrames) MoveToPage(e);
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
