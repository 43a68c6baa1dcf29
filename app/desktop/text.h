// Widget texts: the rich-text mark-up (<b>, <i>, <color=#rrggbb[aa]> and their closing tags),
// word wrapping to the widget's width, lines on "\n", alignment, and a cache of rendered texts
// as GL textures that forgets texts not drawn for a while. Texts that stay the same for a
// while move onto shared pages, so that a menu's labels draw together. Glyphs are rasterised
// from the font files with stb_truetype, the same on the desktop and in the browser.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/desktop/textures.h"
#include "platform/math.h"
#include "platform/widgets.h"

namespace desktop {

// One stretch of text with one style.
struct TextRun {
    std::string text;
    bool bold = false, italic = false;
    bool hasColor = false;
    engine::Color color{};
    bool operator==(const TextRun&) const = default;
};

// Splits mark-up into styled runs. Tags that are not well formed, and closing tags without
// an opening one, stay in the text as typed; `rich` false takes the whole text literally.
std::vector<TextRun> ParseMarkup(const std::string& text, bool rich = true);

// Finds the fonts: the Latin face (regular and bold) and the Chinese fallback, as
// assets/fonts.txt names them (the Debian packages' paths when it does not).
struct FontFiles {
    std::string regular, bold, fallback;
};
FontFiles FindFonts();

class TextCache {
public:
    TextCache();
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;
    bool Init(std::string& error);
    void Shutdown();

    // The text widget rendered in its own colours (runs without a colour take the widget's,
    // at full alpha; the widget's alpha is the caller's to apply), wrapped to `wrapWidth`
    // pixels (0: no wrapping). Null for an empty text.
    const GpuTexture* Get(const engine::Text& text, float wrapWidth);
    // Renders to pixels only (tests, and the cache's own work).
    bool Render(const engine::Text& text, float wrapWidth, Pixels& out);
    void EndFrame();  // forgets textures not drawn in the last few seconds of frames
    // The memory the cache holds outside the GPU: the font files read and the pixels of texts
    // not yet on the GPU for good (the memory figures of the bench, and tests).
    size_t HeldBytes() const;

    struct Face;   // a loaded font file (text.cpp)
    struct Glyph;  // one styled glyph's coverage (text.cpp)

private:
    Face* LoadFace(const std::string& file);
    struct Entry {
        GpuTexture texture;
        long lastUsed = 0, firstUsed = 0;
        int page = -1;  // the shared page it lies on, or -1 for a texture of its own
        Pixels pixels;  // kept until it moves onto a page
    };
    // A shared page filled shelf by shelf; emptied (and refilled) once none of its texts is left.
    struct Page {
        unsigned id = 0;
        int x = 0, shelfY = 0, shelfH = 0, live = 0;
    };
    bool MoveToPage(Entry& e);
    void Release(Entry& e);
    FontFiles files_;
    std::map<std::string, std::unique_ptr<Face>> faces_;  // by file; null: unreadable
    std::unordered_map<std::string, Entry> cache_;
    std::vector<Page> pages_;
    long frame_ = 0;
    bool ready_ = false;
};

}  // namespace desktop
