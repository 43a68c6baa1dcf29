#include "app/desktop/window.h"

#include <SDL.h>

#include <algorithm>
#include <fstream>

#include <fmt/format.h>

#include "app/desktop/gl.h"
#include "platform/log.h"
#include "platform/text.h"

// The PNG writer's code lives in this file only (screenshots).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace desktop {

Window::~Window() { Close(); }

bool Window::Open(const WindowOptions& o, std::string& error) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("SDL video: ") + SDL_GetError();
        return false;
    }
    // ES 3.0 is what WebGL2 offers, so the desktop draws with what a browser build will have.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // High-density displays get a drawable of their full pixel count; input and layout read
    // the drawable's size, never the window's.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | (o.resizable ? SDL_WINDOW_RESIZABLE : 0) |
                   (o.hidden ? SDL_WINDOW_HIDDEN : 0);
    int x = int(SDL_WINDOWPOS_CENTERED), y = int(SDL_WINDOWPOS_CENTERED), w = o.width, h = o.height;
    int display = 0;
    if (o.x >= 0 && o.y >= 0) {
        // A remembered place counts only while a display still shows the window's top left.
        SDL_Point corner{o.x + 16, o.y + 16};
        for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
            SDL_Rect b;
            if (SDL_GetDisplayBounds(d, &b) == 0 && SDL_PointInRect(&corner, &b)) {
                x = o.x, y = o.y, display = d;
                break;
            }
        }
    }
    SDL_Rect usable;
    if (o.fitDisplay && SDL_GetDisplayUsableBounds(display, &usable) == 0) {
        // Room for the window's frame and title bar.
        FitInside(w, h, usable.w * 95 / 100, usable.h * 90 / 100);
        if (x != int(SDL_WINDOWPOS_CENTERED)) {
            x = std::clamp(x, usable.x, std::max(usable.x, usable.x + usable.w - w));
            y = std::clamp(y, usable.y, std::max(usable.y, usable.y + usable.h - h));
        }
    }
    window_ = SDL_CreateWindow(o.title.c_str(), x, y, w, h, flags);
    if (!window_) {
        error = std::string("SDL window: ") + SDL_GetError();
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        error = std::string("OpenGL ES 3.0 context: ") + SDL_GetError();
        Close();
        return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    const char* missing = nullptr;
    if (!gl::Load(&missing)) {
        error = std::string("OpenGL entry point missing: ") + (missing ? missing : "?");
        Close();
        return false;
    }
    vsync_ = o.vsync && SDL_GL_SetSwapInterval(1) == 0;
    if (!o.vsync) SDL_GL_SetSwapInterval(0);
    // Small enough for any laptop, large enough that the menus still read.
    if (o.resizable) SDL_SetWindowMinimumSize(window_, 480, 320);
    NoteWindowed();
    if (o.fullscreen) SetFullscreen(true);
    return true;
}

void Window::SetFullscreen(bool on) {
    if (!window_ || on == Fullscreen()) return;
    if (on) NoteWindowed();
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool Window::Fullscreen() const {
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void Window::NoteWindowed() {
    if (!window_ || Fullscreen()) return;
    Uint32 f = SDL_GetWindowFlags(window_);
    if (f & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) return;  // the restored size is the one to keep
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.width, &windowed_.height);
}

WindowPlacement Window::Placement() const {
    WindowPlacement p = windowed_;
    p.fullscreen = Fullscreen();
    return p;
}

void FitInside(int& width, int& height, int availW, int availH) {
    if (availW <= 0 || availH <= 0 || width <= 0 || height <= 0) return;
    if (width <= availW && height <= availH) return;
    double scale = std::min(double(availW) / double(width), double(availH) / double(height));
    width = std::max(1, int(double(width) * scale));
    height = std::max(1, int(double(height) * scale));
}

bool LoadPlacement(const std::string& path, WindowPlacement& p) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    std::getline(in, line);
    const auto w = engine::text::Words(line);
    auto num = [&](size_t i, int low, int high) {
        return w.size() == 5 ? engine::text::ParseInt(w[i], low, high) : std::nullopt;
    };
    auto x = num(0, -100000, 100000), y = num(1, -100000, 100000), width = num(2, 64, 16384), height = num(3, 64, 16384),
         full = num(4, 0, 1);
    if (!x || !y || !width || !height || !full) {
        engine::Log::Warning("window placement " + path + " unreadable: the window opens at its default size");
        return false;
    }
    p = {*x, *y, *width, *height, *full == 1};
    return true;
}

bool SavePlacement(const std::string& path, const WindowPlacement& p) {
    if (p.width <= 0 || p.height <= 0) return false;
    std::ofstream out(path, std::ios::trunc);
    out << fmt::format("{} {} {} {} {}\n", p.x, p.y, p.width, p.height, p.fullscreen ? 1 : 0);
    return bool(out);
}

void Window::Close() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    context_ = nullptr;
    window_ = nullptr;
}

unsigned Window::id() const { return window_ ? SDL_GetWindowID(window_) : 0; }

void Window::DrawableSize(int& width, int& height) const {
    width = height = 0;
    if (window_) SDL_GL_GetDrawableSize(window_, &width, &height);
}

float Window::Dpi() const {
    float ddpi = 0;
    int display = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
    if (SDL_GetDisplayDPI(display < 0 ? 0 : display, &ddpi, nullptr, nullptr) != 0 || ddpi <= 0) return 96.0f;
    return ddpi;
}

void Window::SetSize(int width, int height) {
    if (window_) SDL_SetWindowSize(window_, width, height);
}

// The frame is handed to the driver before the swap: a swap of an offscreen (pbuffer)
// surface does nothing, and llvmpipe would otherwise hold every frame's draws, tens of
// megabytes, until its own buffers fill.
void Window::Swap() {
    if (!window_) return;
    glFlush();
    SDL_GL_SwapWindow(window_);
}

bool Window::ReadRgb(std::vector<unsigned char>& rgb, int& width, int& height) const {
    if (!context_) return false;
    DrawableSize(width, height);
    if (width <= 0 || height <= 0) return false;
    std::vector<unsigned char> rgba(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL rows start at the bottom; files and tests want the top row first.
    rgb.resize(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        const unsigned char* src = &rgba[size_t(height - 1 - y) * size_t(width) * 4];
        unsigned char* dst = &rgb[size_t(y) * size_t(width) * 3];
        for (int x = 0; x < width; ++x) {
            dst[x * 3 + 0] = src[x * 4 + 0];
            dst[x * 3 + 1] = src[x * 4 + 1];
            dst[x * 3 + 2] = src[x * 4 + 2];
        }
    }
    return true;
}

bool SavePng(const std::string& path, const std::vector<unsigned char>& rgb, int width, int height) {
    if (rgb.size() < size_t(width) * size_t(height) * 3) return false;
    return stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

}  // namespace desktop
