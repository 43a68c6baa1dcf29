#include "app/desktop/window.h"

#include <SDL.h>
#include <SDL_image.h>

#include "app/desktop/gl.h"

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
    Uint32 flags = SDL_WINDOW_OPENGL | (o.resizable ? SDL_WINDOW_RESIZABLE : 0) | (o.hidden ? SDL_WINDOW_HIDDEN : 0);
    window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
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
    return true;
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

void Window::Swap() {
    if (window_) SDL_GL_SwapWindow(window_);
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
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(rgb.data()), width, height, 24,
                                                        width * 3, SDL_PIXELFORMAT_RGB24);
    if (!s) return false;
    bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace desktop
