// The desktop window: an SDL window with an OpenGL ES 3.0 context, its size in pixels and
// the display's density, buffer swaps and frame read-back for screenshots.
#pragma once
#include <string>
#include <vector>

struct SDL_Window;

namespace desktop {

struct WindowOptions {
    int width = 1280, height = 720;
    bool resizable = true;
    bool vsync = true;
    bool hidden = false;  // tests and screenshots need no visible window
    std::string title = "Football Quorvane";
};

class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool Open(const WindowOptions& options, std::string& error);  // also loads the GL entry points
    void Close();
    bool IsOpen() const { return window_ != nullptr; }
    SDL_Window* sdl() const { return window_; }
    unsigned id() const;                  // SDL window id, to match window events

    void DrawableSize(int& width, int& height) const;  // pixels
    float Dpi() const;                    // the display's density; 96 when it does not say
    void SetSize(int width, int height);
    bool vsync() const { return vsync_; } // the driver honours the swap interval
    void Swap();

    // The frame just drawn (before Swap), as RGB rows from the top; false without a context.
    bool ReadRgb(std::vector<unsigned char>& rgb, int& width, int& height) const;

private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool vsync_ = false;
};

// Writes RGB rows (top first) as a PNG file.
bool SavePng(const std::string& path, const std::vector<unsigned char>& rgb, int width, int height);

}  // namespace desktop
