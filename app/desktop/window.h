// The desktop window: an SDL window with an OpenGL ES 3.0 context, its size in pixels and
// the display's density, buffer swaps and frame read-back for screenshots.
#pragma once
#include <string>
#include <vector>

struct SDL_Window;

namespace desktop {

struct WindowOptions {
    int width = 1280, height = 720;
    int x = -1, y = -1;         // screen position; -1: centred on the first display
    bool resizable = true;
    bool vsync = true;
    bool hidden = false;        // tests and screenshots need no visible window
    bool fullscreen = false;    // the whole display (at the desktop's own mode)
    bool fitDisplay = false;    // shrink (keeping the aspect) to fit the display it opens on
    std::string title = "Football Quorvane";
};

// Where the player left the window: position and size in screen coordinates, fullscreen or
// not. Kept in a one-line file of the player's files, "x y width height fullscreen".
struct WindowPlacement {
    int x = -1, y = -1, width = 0, height = 0;
    bool fullscreen = false;
};
// The placement in `path`; nothing (and one warning naming the file) when it is malformed,
// nothing without a warning when there is no file yet.
bool LoadPlacement(const std::string& path, WindowPlacement& p);
bool SavePlacement(const std::string& path, const WindowPlacement& p);
// A window of `width` × `height` made to fit inside `availW` × `availH` (a display's usable
// area less a margin for the frame), keeping its aspect; unchanged when it fits already.
void FitInside(int& width, int& height, int availW, int availH);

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
    void SetFullscreen(bool on);          // the whole display, at the desktop's mode
    bool Fullscreen() const;
    // The window's place for the next start: its last windowed size and position, and
    // whether it is fullscreen now.
    WindowPlacement Placement() const;
    void NoteWindowed();                  // a move or resize: remember it unless fullscreen
    bool vsync() const { return vsync_; } // the driver honours the swap interval
    void Swap();

    // The frame just drawn (before Swap), as RGB rows from the top; false without a context.
    bool ReadRgb(std::vector<unsigned char>& rgb, int& width, int& height) const;

private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool vsync_ = false;
    WindowPlacement windowed_;            // the last size and place while not fullscreen
};

// Writes RGB rows (top first) as a PNG file.
bool SavePng(const std::string& path, const std::vector<unsigned char>& rgb, int width, int height);

}  // namespace desktop
