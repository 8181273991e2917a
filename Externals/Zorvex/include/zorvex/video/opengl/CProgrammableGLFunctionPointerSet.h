/*
 * Keeps one list of OpenGL entry points and turns it into a table of typed function pointers. The
 * list is an X-macro: it applies a macro handed to it to each name with a flag telling whether the
 * driver can do without that entry point. The class below expands the list to declare its slots,
 * so the list is the one place to edit when a call is added. Slots start out null and must be
 * filled by load() before use, and an optional slot needs a null test even after load() returned
 * true.
 */
#pragma once
// The OpenGL entry points the programmable driver calls, looked up through
// the platform layer once a context is current. Every call of the driver
// goes through this table, so a test can put a recording function in any
// slot.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

namespace zorvex::video::detail {

// X(name, required): the slot `name` holds gl<name>.
#define ZORVEX_GL_ENTRY_POINTS(X)                                                                  \
    X(Enable, true) X(Disable, true) X(BlendEquation, true) X(BlendFunc, true) X(BlendColor, true) \
    X(ColorMask, true) X(ClearColor, true) X(CullFace, true) X(FrontFace, true)                    \
    X(DepthFunc, true) X(DepthMask, true) X(ClearDepth, true) X(DepthRange, true)                  \
    X(LineWidth, true) X(PointSize, true) X(PolygonMode, true) X(PolygonOffset, true)              \
    X(SampleCoverage, true) X(Scissor, true) X(StencilFunc, true) X(StencilOp, true)               \
    X(StencilMask, true) X(ClearStencil, true) X(Viewport, true) X(Clear, true) X(Flush, true)     \
    X(ReadPixels, true) X(PixelStorei, true) X(GetString, true) X(GetIntegerv, true)               \
    X(GetFloatv, true) X(GetError, true) X(BindBuffer, true) X(GenBuffers, true)                   \
    X(DeleteBuffers, true) X(BufferData, true) X(MapBuffer, true) X(UnmapBuffer, true)             \
    X(GenTextures, true) X(DeleteTextures, true) X(BindTexture, true) X(ActiveTexture, true)       \
    X(TexParameteri, true) X(TexParameterf, true) X(TexImage2D, true) X(TexSubImage2D, true)       \
    X(TexImage3D, true) X(TexSubImage3D, true) X(CompressedTexImage2D, true)                      \
    X(CompressedTexSubImage2D, true) X(CopyTexSubImage2D, true) X(GenerateMipmapEXT, false)       \
    X(CompressedTexImage3D, false) X(CompressedTexSubImage3D, false)                              \
    X(GenFramebuffersEXT, false) X(DeleteFramebuffersEXT, false) X(BindFramebufferEXT, false)      \
    X(FramebufferTexture2DEXT, false) X(FramebufferRenderbufferEXT, false)                        \
    X(CheckFramebufferStatusEXT, false) X(GenRenderbuffersEXT, false)                             \
    X(DeleteRenderbuffersEXT, false) X(BindRenderbufferEXT, false)                                \
    X(RenderbufferStorageEXT, false) X(DrawBuffers, false)                                        \
    X(CreateShader, true) X(ShaderSource, true)                                                   \
    X(CompileShader, true) X(GetShaderiv, true) X(GetShaderInfoLog, true) X(DeleteShader, true)    \
    X(CreateProgram, true) X(AttachShader, true) X(LinkProgram, true) X(GetProgramiv, true)        \
    X(GetProgramInfoLog, true) X(DeleteProgram, true) X(UseProgram, true)                         \
    X(GetActiveAttrib, true) X(GetAttribLocation, true) X(GetActiveUniform, true)                 \
    X(GetUniformLocation, true) X(Uniform1f, true) X(Uniform1i, true) X(Uniform2fv, true)          \
    X(Uniform2iv, true) X(Uniform3fv, true) X(Uniform4fv, true) X(Uniform4iv, true)                \
    X(Uniform1fv, true) X(Uniform1iv, true) X(Uniform3iv, true)                                    \
    X(UniformMatrix4fv, true) X(VertexAttrib4f, true) X(VertexAttribPointer, true)                \
    X(EnableVertexAttribArray, true) X(DisableVertexAttribArray, true) X(DrawElements, true)       \
    X(DrawArrays, true)

class CProgrammableGLFunctionPointerSet
{
public:
// Turns X(Enable, true) into a member named Enable of type pointer to glEnable, initially null.
// Taking the type from the header's prototype keeps slot and entry point in step, and a misspelt
// name fails to compile. This is why GL_GLEXT_PROTOTYPES must be defined before the GL headers are
// included. decltype does not evaluate its operand, so no link-time reference to the function
// arises. The required flag plays no part in the declaration.
#define ZORVEX_GL_SLOT(name, required) decltype(&::gl##name) name = nullptr;
    // The slots become public members in list order. The list macro stays defined after this
    // header, while the slot macro is removed, so other code can expand the same list with a macro
    // of its own.
    ZORVEX_GL_ENTRY_POINTS(ZORVEX_GL_SLOT)
#undef ZORVEX_GL_SLOT

    // Fills every slot from the current context; false when a required
    // entry point is missing (optional ones stay null).
    bool load();
};

} // namespace zorvex::video::detail
