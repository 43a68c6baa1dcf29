// The hidden window every desktop test suite draws in: SDL's offscreen video, its dummy sound
// driver and two llvmpipe threads (CTest sets the same; this holds when a binary is run by hand).
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/desktop/frontend.h"

namespace desktop_test {

// SDL started and a hidden width x height window opened, or a test failure and nullptr.
inline std::unique_ptr<desktop::Frontend> OpenWindow(int width, int height, bool audio = false) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        ADD_FAILURE() << SDL_GetError();
        return nullptr;
    }
    auto fe = std::make_unique<desktop::Frontend>();
    desktop::FrontendOptions o;
    o.window.width = width;
    o.window.height = height;
    o.window.hidden = true;
    o.window.vsync = false;
    o.audio = audio;
    std::string error;
    if (!fe->Open(o, error)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    return fe;
}

}  // namespace desktop_test
