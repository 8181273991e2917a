#include "platform/Platform.h"
#include "PlatformInternal.h"

#include <SDL.h>
#include <SDL_opengl.h>

namespace platform {

class Window {
public:
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    int backingWidth = 0;
    int backingHeight = 0;
    // The copy of the picture that is scaled to the drawable.
    GLuint scaleFramebuffer = 0;
    GLuint scaleRenderbuffer = 0;
    int scaleWidth = 0;
    int scaleHeight = 0;
};

namespace {

struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;

    bool Load() {
        genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glGenFramebuffers"));
        deleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glDeleteFramebuffers"));
        bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBindFramebuffer"));
        genRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(SDL_GL_GetProcAddress("glGenRenderbuffers"));
        deleteRenderbuffers =
            reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(SDL_GL_GetProcAddress("glDeleteRenderbuffers"));
        bindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(SDL_GL_GetProcAddress("glBindRenderbuffer"));
        renderbufferStorage =
            reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(SDL_GL_GetProcAddress("glRenderbufferStorage"));
        framebufferRenderbuffer =
            reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(SDL_GL_GetProcAddress("glFramebufferRenderbuffer"));
        blitFramebuffer = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBlitFramebuffer"));
        return genFramebuffers && deleteFramebuffers && bindFramebuffer && genRenderbuffers && deleteRenderbuffers &&
               bindRenderbuffer && renderbufferStorage && framebufferRenderbuffer && blitFramebuffer;
    }
};

FramebufferCalls* Calls() {
    static FramebufferCalls calls;
    static const bool loaded = calls.Load();
    return loaded ? &calls : nullptr;
}

void ReleaseScaleBuffer(Window* window) {
    FramebufferCalls* gl = window->scaleFramebuffer ? Calls() : nullptr;
    if (!gl) return;
    gl->deleteFramebuffers(1, &window->scaleFramebuffer);
    gl->deleteRenderbuffers(1, &window->scaleRenderbuffer);
    window->scaleFramebuffer = window->scaleRenderbuffer = 0;
    window->scaleWidth = window->scaleHeight = 0;
}

// Stretches the backing-size picture over the whole drawable (through a copy:
// a framebuffer cannot be blitted onto itself).
void ScaleToDrawable(Window* window) {
    const int bw = window->backingWidth, bh = window->backingHeight;
    if (bw <= 0 || bh <= 0) return;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window->window, &dw, &dh);
    if (dw <= 0 || dh <= 0 || (dw == bw && dh == bh)) return;
    FramebufferCalls* gl = Calls();
    if (!gl) return;
    GLint readBinding = 0, drawBinding = 0, renderbufferBinding = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
    if (window->scaleWidth != bw || window->scaleHeight != bh) {
        ReleaseScaleBuffer(window);
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbufferBinding);
        gl->genRenderbuffers(1, &window->scaleRenderbuffer);
        gl->bindRenderbuffer(GL_RENDERBUFFER, window->scaleRenderbuffer);
        gl->renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, bw, bh);
        gl->bindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbufferBinding));
        gl->genFramebuffers(1, &window->scaleFramebuffer);
        gl->bindFramebuffer(GL_FRAMEBUFFER, window->scaleFramebuffer);
        gl->framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, window->scaleRenderbuffer);
        window->scaleWidth = bw;
        window->scaleHeight = bh;
    }
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    gl->bindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl->bindFramebuffer(GL_DRAW_FRAMEBUFFER, window->scaleFramebuffer);
    gl->blitFramebuffer(0, 0, bw, bh, 0, 0, bw, bh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl->bindFramebuffer(GL_READ_FRAMEBUFFER, window->scaleFramebuffer);
    gl->bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl->blitFramebuffer(0, 0, bw, bh, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    gl->bindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBinding));
    gl->bindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawBinding));
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

} // namespace

Window* CreateGLWindow(const WindowDesc& desc) {
    if (!Init()) return nullptr;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL;
    if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (desc.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN;

    auto* out = new Window;
    out->window = SDL_CreateWindow(desc.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   desc.width, desc.height, flags);
    if (!out->window) {
        SetLastError(std::string("window creation failed: ") + SDL_GetError());
        delete out;
        return nullptr;
    }
    out->context = SDL_GL_CreateContext(out->window);
    if (!out->context) {
        SetLastError(std::string("OpenGL context creation failed: ") + SDL_GetError());
        SDL_DestroyWindow(out->window);
        delete out;
        return nullptr;
    }
    SDL_GL_MakeCurrent(out->window, out->context);
    SDL_GL_SetSwapInterval(desc.swapInterval);
    return out;
}

SDL_Window* NativeWindow(Window* window) { return window ? window->window : nullptr; }

void DestroyWindow(Window* window) {
    if (!window) return;
    if (window->context && window->scaleFramebuffer) {
        SDL_GL_MakeCurrent(window->window, window->context);
        ReleaseScaleBuffer(window);
    }
    if (window->context) SDL_GL_DeleteContext(window->context);
    if (window->window) SDL_DestroyWindow(window->window);
    delete window;
}

void MakeCurrent(Window* window) {
    if (window) SDL_GL_MakeCurrent(window->window, window->context);
}

void Present(Window* window) {
    if (!window) return;
    ScaleToDrawable(window);
    SDL_GL_SwapWindow(window->window);
}

void SetBackingSize(Window* window, int width, int height) {
    if (!window) return;
    window->backingWidth = width;
    window->backingHeight = height;
}

void GetWindowSize(const Window* window, int& width, int& height) {
    width = height = 0;
    if (window) SDL_GetWindowSize(window->window, &width, &height);
}

void GetDrawableSize(const Window* window, int& width, int& height) {
    width = height = 0;
    if (window) SDL_GL_GetDrawableSize(window->window, &width, &height);
}

void* GetGLProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

bool LoadGLEntryPoints(const GLEntryPoint* table, std::size_t count) {
    bool ok = true;
    for (std::size_t i = 0; i < count; ++i) {
        *table[i].slot = GetGLProcAddress(table[i].name);
        if (!*table[i].slot && table[i].required && ok) {
            SetLastError(std::string("missing OpenGL entry point: ") + table[i].name);
            ok = false;
        }
    }
    return ok;
}

} // namespace platform
