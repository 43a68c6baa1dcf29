// OpenGL ES 3.0 entry points of the renderer. On the desktop they are loaded at run time
// through SDL (no loader library); in the browser WebGL 2 provides them as plain functions.
// Include this instead of <GLES3/gl3.h>; call gl::Load once a context is current.
#pragma once
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
// Has to come before the include. With 0 the Khronos header gives the constants, the types and the
// PFN...PROC pointer typedefs but no function prototypes. With prototypes, glClear would already
// be declared as a function, and the pointer variable of the same name declared below would clash
// with it. For the same reason a source file must not include <GLES3/gl3.h> itself ahead of this
// header: the prototypes would then be in, and its include guard would turn the include here into
// nothing.
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

// Every function the renderer calls: X(type, name).
#define QV_GL_FUNCTIONS(X)                                                                   \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                               \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                                 \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                                     \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                     \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                           \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                                         \
    X(PFNGLBINDSAMPLERPROC, glBindSampler)                                                   \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                                                   \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                           \
    X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                                       \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                                           \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                                     \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                             \
    X(PFNGLCLEARPROC, glClear)                                                               \
    X(PFNGLCLEARCOLORPROC, glClearColor)                                                     \
    X(PFNGLCOLORMASKPROC, glColorMask)                                                       \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                               \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                               \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                                 \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                               \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                                     \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                               \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                                   \
    X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers)                                             \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                                 \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                             \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                                     \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                                       \
    X(PFNGLDEPTHMASKPROC, glDepthMask)                                                       \
    X(PFNGLDISABLEPROC, glDisable)                                                           \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray)                         \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                                     \
    X(PFNGLDRAWELEMENTSPROC, glDrawElements)                                                 \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)                           \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                                 \
    X(PFNGLENABLEPROC, glEnable)                                                             \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                           \
    X(PFNGLFINISHPROC, glFinish)                                                             \
    X(PFNGLFLUSHPROC, glFlush)                                                               \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                                     \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                           \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                                             \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                                         \
    X(PFNGLGENSAMPLERSPROC, glGenSamplers)                                                   \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                                                   \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                           \
    X(PFNGLGETERRORPROC, glGetError)                                                         \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                                       \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                                 \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                                         \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                                   \
    X(PFNGLGETSTRINGPROC, glGetString)                                                       \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                     \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                                   \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                                   \
    X(PFNGLREADPIXELSPROC, glReadPixels)                                                     \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample)             \
    X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)                                       \
    X(PFNGLSCISSORPROC, glScissor)                                                           \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                                 \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                                     \
    X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                                               \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                               \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                                       \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                                       \
    X(PFNGLUNIFORM3FPROC, glUniform3f)                                                       \
    X(PFNGLUNIFORM4FPROC, glUniform4f)                                                       \
    X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv)                                         \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                                         \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                     \
    X(PFNGLVERTEXATTRIB4FPROC, glVertexAttrib4f)                                             \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                                   \
    X(PFNGLVIEWPORTPROC, glViewport)

// Turns each list entry into a declaration: X(PFNGLCLEARPROC, glClear) becomes `extern
// PFNGLCLEARPROC glClear;`. gl.cpp expands the same list to define the pointers and to load them,
// so a new GL function needs just one new line in the list, with a backslash at its end unless it
// is the last. A call to a function left out of the list still compiles for the browser, where the
// real prototypes are visible, but fails on the desktop as an undeclared name.
#define QV_GL_DECLARE(type, name) extern type name;
// The pointers sit at global scope under the plain GL names, so a call such as glClear(mask) reads
// the same on the desktop, where it goes through the pointer, and in the browser, where it is a
// real function. There is one set for the whole program, filled from whichever context was current
// at gl::Load. The type must match the name in each entry, since the loader casts the address to
// it unchecked and a mismatch would only show when the function is called.
QV_GL_FUNCTIONS(QV_GL_DECLARE)
#undef QV_GL_DECLARE
#endif

namespace gl {
// Loads every entry point from the current context; false (naming the first missing one in
// `missing`) when the driver lacks one. In the browser there is nothing to load.
bool Load(const char** missing = nullptr);
}  // namespace gl
