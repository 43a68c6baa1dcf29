/*
 * Defines and fills the table of OpenGL function pointers that the header declares. The header's
 * one list is expanded twice here, first into null globals, then inside gl::Load into a lookup of
 * each name through SDL. In the browser the functions are linked in, so Load has nothing to do and
 * succeeds.
 */
#include "app/desktop/gl.h"

#ifdef __EMSCRIPTEN__

namespace gl {
bool Load(const char**) { return true; }
}  // namespace gl

#else
#include <SDL.h>

#define QV_GL_DEFINE(type, name) type name = nullptr;
// Null until gl::Load has run, so a GL call made earlier jumps through a null pointer.
QV_GL_FUNCTIONS(QV_GL_DEFINE)
#undef QV_GL_DEFINE

namespace gl {

bool Load(const char** missing) {
    bool ok = true;
// The first failure sets ok to false, which keeps later ones from overwriting the name. The loop
// goes on regardless, so the remaining pointers are still filled. The name is a string literal and
// outlives the call; `missing` may be null, and is left untouched on success.
#define QV_GL_LOAD(type, name)                                               \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));             \
    if (!name && ok) {                                                       \
        ok = false;                                                          \
        if (missing) *missing = #name;                                       \
    }
    QV_GL_FUNCTIONS(QV_GL_LOAD)
#undef QV_GL_LOAD
    return ok;
}

}  // namespace gl
#endif
